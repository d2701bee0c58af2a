#pragma once
// Message maps: a static table per class from a message (or a command and
// its notification code) to a member function, chained to the base class's
// table. CWnd::OnWndMsg is the one function that walks them.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_MESSAGE(WM_APP, OnApp)
//       ON_BN_CLICKED(IDC_GO, OnGo)
//   END_MESSAGE_MAP()
//
// The derived class's entries are looked at first, so an entry there hides
// one for the same message in a base class.
#include <windows.h>

class CWnd;

// The handler kinds, one per signature.
enum AfxSig : int {
    AfxSig_end = 0,  // ends a table
    AfxSig_v_v,      // void f()
    AfxSig_l_wl,     // LRESULT f(WPARAM, LPARAM)
    AfxSig_h_v,      // HCURSOR f()
};

// The handler of an entry, read through the member that its kind names.
union AfxHandler {
    void (CWnd::*v_v)();
    LRESULT (CWnd::*l_wl)(WPARAM, LPARAM);
    HCURSOR (CWnd::*h_v)();
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // the message; WM_COMMAND for commands
    UINT nCode;     // the notification code of a command
    UINT nID;       // the control or command id of a command
    AfxSig nSig;
    AfxHandler pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The entry builders. A pointer to a member of a class derived from CWnd
// converts to the same member of CWnd, through which it is called on the
// derived object.
template <class T>
AFX_MSGMAP_ENTRY AfxMapMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM))
{
    AFX_MSGMAP_ENTRY entry{message, 0, 0, AfxSig_l_wl, {}};
    entry.pfn.l_wl = static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(handler);
    return entry;
}

template <class T>
AFX_MSGMAP_ENTRY AfxMapVoid(UINT message, UINT code, UINT id, void (T::*handler)())
{
    AFX_MSGMAP_ENTRY entry{message, code, id, AfxSig_v_v, {}};
    entry.pfn.v_v = static_cast<void (CWnd::*)()>(handler);
    return entry;
}

template <class T>
AFX_MSGMAP_ENTRY AfxMapCursor(UINT message, HCURSOR (T::*handler)())
{
    AFX_MSGMAP_ENTRY entry{message, 0, 0, AfxSig_h_v, {}};
    entry.pfn.h_v = static_cast<HCURSOR (CWnd::*)()>(handler);
    return entry;
}

// In the class: declares the table and its accessor (leaves the class's
// access at protected).
#define DECLARE_MESSAGE_MAP()                                \
protected:                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();            \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                              \
    {                                                                            \
        using ThisClass [[maybe_unused]] = theClass;                             \
        using TheBaseClass = baseClass;                                          \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                  \
            {0, 0, 0, AfxSig_end, {}}};                               \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                       \
    }

// LRESULT OnXxx(WPARAM, LPARAM) for any message.
#define ON_MESSAGE(message, memberFxn) AfxMapMessage<ThisClass>(message, &ThisClass::memberFxn),
// void memberFxn() for a button click or a command (notification code 0).
#define ON_COMMAND(id, memberFxn) AfxMapVoid<ThisClass>(WM_COMMAND, 0, id, &ThisClass::memberFxn),
#define ON_BN_CLICKED(id, memberFxn) \
    AfxMapVoid<ThisClass>(WM_COMMAND, BN_CLICKED, id, &ThisClass::memberFxn),
// void OnPaint()
#define ON_WM_PAINT() AfxMapVoid<ThisClass>(WM_PAINT, 0, 0, &ThisClass::OnPaint),
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() AfxMapCursor<ThisClass>(WM_QUERYDRAGICON, &ThisClass::OnQueryDragIcon),
