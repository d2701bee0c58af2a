#pragma once
// The observers that turn engine events into messages posted to the dialog.
// Each posts to the window its CWnd holds at the moment of the post, and
// owns nothing.
#include "engine/IObserver.h"
#include "framework/CWnd.h"

// A connection check: UM_CHECK_RESULT 1 when the printer answered, then the
// verdict.
class CConnectionObserver : public IObserver {
public:
    explicit CConnectionObserver(CWnd* pWnd) : m_pWnd(pWnd) {}
    void OnBegin() override;
    void OnProgress(int percent) override;
    void OnEnd(int result) override;

    CWnd* m_pWnd;
};

// The firmware transfer: progress positions 10 to 59, then 60.
class CUpdateObserver : public IObserver {
public:
    explicit CUpdateObserver(CWnd* pWnd) : m_pWnd(pWnd) {}
    void OnBegin() override;
    void OnProgress(int percent) override;
    void OnEnd(int result) override;

    CWnd* m_pWnd;
};

// The printer's replace phase: progress positions 70 to 95, then 100.
class CReplaceObserver : public IObserver {
public:
    explicit CReplaceObserver(CWnd* pWnd) : m_pWnd(pWnd) {}
    void OnBegin() override;
    void OnProgress(int percent) override;
    void OnEnd(int result) override;

    CWnd* m_pWnd;
};
