#include "unattended/RunEvent.h"

#include "framework/LineValue.h"
#include "framework/Utf8.h"
#include "history/HistoryJson.h"

CRunEvent::CRunEvent(const char* event, unsigned stringId)
    : m_event(event), m_strText(WideOfUtf8(event))
{
    if (stringId) {
        CString id;
        id.Format(L" %u", stringId);
        m_strText += id;
        m_fields.push_back({"stringId", Field::NUMBER, stringId, std::string(), {}});
    }
}

void CRunEvent::Add(const char* name, const wchar_t* textForm)
{
    m_strText += CString(L" ");
    if (name) {
        m_strText += WideOfUtf8(name);
        m_strText += CString(L"=");
    }
    m_strText += CString(textForm);
}

CRunEvent& CRunEvent::AddNumber(const char* name, const wchar_t* format, unsigned value,
                                bool named)
{
    CString text;
    text.Format(format, value);
    Add(named ? name : nullptr, text);
    m_fields.push_back({name, Field::NUMBER, value, std::string(), {}});
    return *this;
}

CRunEvent& CRunEvent::Hex(const char* name, unsigned value)
{
    return AddNumber(name, L"0x%04X", value, true);
}

CRunEvent& CRunEvent::Number(const char* name, unsigned value)
{
    return AddNumber(name, L"%u", value, true);
}

CRunEvent& CRunEvent::Bare(const char* name, unsigned value)
{
    return AddNumber(name, L"%u", value, false);
}

CRunEvent& CRunEvent::Text(const char* name, const CString& value)
{
    Add(name, LineValue(value));
    return JsonText(name, value);
}

CRunEvent& CRunEvent::Quoted(const char* name, const CString& value)
{
    Add(name, QuotedLineValue(value));
    return JsonText(name, value);
}

CRunEvent& CRunEvent::Word(const wchar_t* word)
{
    Add(nullptr, word);
    return *this;
}

CRunEvent& CRunEvent::JsonText(const char* name, const CString& value)
{
    m_fields.push_back({name, Field::TEXT, 0, Utf8Of(value), {}});
    return *this;
}

CRunEvent& CRunEvent::JsonBool(const char* name, bool value)
{
    m_fields.push_back({name, Field::BOOLEAN, value ? 1u : 0u, std::string(), {}});
    return *this;
}

CRunEvent& CRunEvent::List(const char* name, const std::vector<CString>& values)
{
    CString joined;
    Field field = {name, Field::LIST, 0, std::string(), {}};
    for (const CString& value : values) {
        if (!field.list.empty())
            joined += CString(L",");
        joined += LineValue(value);
        field.list.push_back(Utf8Of(value));
    }
    Add(name, joined);
    m_fields.push_back(field);
    return *this;
}

bool CRunEvent::Has(const char* name) const
{
    for (const Field& field : m_fields)
        if (field.name == name)
            return true;
    return false;
}

std::string CRunEvent::JsonLine() const
{
    CJsonLine json;
    json.Utf8Text("event", m_event);
    for (const Field& field : m_fields) {
        switch (field.kind) {
        case Field::NUMBER:
            json.Number(field.name.c_str(), field.number);
            break;
        case Field::TEXT:
            json.Utf8Text(field.name.c_str(), field.text);
            break;
        case Field::BOOLEAN:
            json.Flag(field.name.c_str(), field.number != 0);
            break;
        case Field::LIST:
            json.Utf8TextList(field.name.c_str(), field.list);
            break;
        }
    }
    std::string line = json.Finish();
    line.pop_back();  // its "\n": the run ends its lines itself
    return line;
}
