#pragma once
// One line of an unattended run, built once and written two ways: as the
// text line of the output and the log,
//   failed 1107 step=block block=500 acknowledged=499 text="ESC b Return Code Error"
// and, with /json, as one JSON object on the output,
//   {"event":"failed","stringId":1107,"step":"block","block":500,"acknowledged":499,
//    "text":"ESC b Return Code Error"}
// Numbers are JSON numbers (a version as the number it is, 0x2520 = 9504),
// texts are escaped. In the text line every value of Text, Quoted and List
// comes from outside the tool (a serial, a path, a failure text) and is
// written as LineValue (framework/LineValue.h) writes it, so that it cannot
// end the line or begin one of its own; Word is for the tool's own words
// alone.
#include <string>
#include <vector>

#include "framework/CString.h"

class CRunEvent {
public:
    // The step; `stringId`, when given, is the id of the string that the
    // dialog would show ("stringId" in JSON).
    explicit CRunEvent(const char* event, unsigned stringId = 0);

    CRunEvent& Hex(const char* name, unsigned value);     // model=0x0580 | "model":1408
    CRunEvent& Number(const char* name, unsigned value);  // block=500 | "block":500
    CRunEvent& Text(const char* name, const CString& value);    // path=... | "path":"..."
    CRunEvent& Quoted(const char* name, const CString& value);  // text="..." | "text":"..."
    CRunEvent& Bare(const char* name, unsigned value);          // 0 | "code":0
    CRunEvent& Word(const wchar_t* word);                       // no-answer | (nothing)
    CRunEvent& JsonText(const char* name, const CString& value);  // (nothing) | "name":"..."
    CRunEvent& JsonBool(const char* name, bool value);            // (nothing) | "name":true
    // serials=a,b | "serials":["a","b"]
    CRunEvent& List(const char* name, const std::vector<CString>& values);

    // Whether a field of that name was added (in either form).
    bool Has(const char* name) const;

    CString TextLine() const { return m_strText; }  // without its line end
    std::string JsonLine() const;                   // UTF-8, without its line end

private:
    struct Field {
        std::string name;
        enum { NUMBER, TEXT, BOOLEAN, LIST } kind;
        unsigned number;
        std::string text;  // UTF-8
        std::vector<std::string> list;  // UTF-8, with LIST
    };
    // " name=textForm", or " textForm" without a name.
    void Add(const char* name, const wchar_t* textForm);
    CRunEvent& AddNumber(const char* name, const wchar_t* format, unsigned value, bool named);

    std::string m_event;
    CString m_strText;
    std::vector<Field> m_fields;
};
