#include "engine/HistoryJson.h"

#include <windows.h>

#include <cstring>

#include "framework/Utf8.h"

namespace {

void AppendEscaped(std::string& out, const std::string& utf8)
{
    out += '"';
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char DIGITS[] = "0123456789abcdef";
                out += "\\u00";
                out += DIGITS[c >> 4];
                out += DIGITS[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A reader over one line; every Read* returns false on anything unexpected.
class CLineReader {
public:
    explicit CLineReader(const std::string& line) : m_line(line) {}

    void SkipSpace()
    {
        while (m_nAt < m_line.size() && (m_line[m_nAt] == ' ' || m_line[m_nAt] == '\t' ||
                                         m_line[m_nAt] == '\r'))
            ++m_nAt;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_nAt < m_line.size() && m_line[m_nAt] == c) {
            ++m_nAt;
            return true;
        }
        return false;
    }
    bool AtEnd()
    {
        SkipSpace();
        return m_nAt == m_line.size();
    }

    bool ReadString(std::string& value)
    {
        if (!Take('"'))
            return false;
        value.clear();
        while (m_nAt < m_line.size()) {
            const char c = m_line[m_nAt++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (m_nAt >= m_line.size())
                return false;
            const char e = m_line[m_nAt++];
            switch (e) {
            case '"': case '\\': case '/': value += e; break;
            case 'b': value += '\b'; break;
            case 'f': value += '\f'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case 'u': {
                uint32_t code;
                if (!ReadHex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    uint32_t low;
                    if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 ||
                        low >= 0xE000)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(value, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;  // the line ended inside the string
    }

    // A number, true, false or null, kept as written.
    bool ReadBare(std::string& value)
    {
        SkipSpace();
        const size_t start = m_nAt;
        while (m_nAt < m_line.size() && std::strchr("0123456789+-.eEtruefalsn", m_line[m_nAt]))
            ++m_nAt;
        value = m_line.substr(start, m_nAt - start);
        if (value == "true" || value == "false" || value == "null")
            return true;
        if (value.empty() || !std::strchr("-0123456789", value[0]))
            return false;
        return value.find_first_not_of("0123456789+-.eE") == std::string::npos &&
               value.find_first_of("0123456789") != std::string::npos;
    }

    char Peek()
    {
        SkipSpace();
        return m_nAt < m_line.size() ? m_line[m_nAt] : '\0';
    }

private:
    bool ReadHex4(uint32_t& code)
    {
        if (m_nAt + 4 > m_line.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_line[m_nAt++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= c - '0';
            else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
            else return false;
        }
        return true;
    }

    const std::string& m_line;
    size_t m_nAt = 0;
};

}  // namespace

const std::string& JsonFields::operator[](const char* key) const
{
    static const std::string NONE;
    for (const auto& field : m_fields)
        if (field.first == key)
            return field.second;
    return NONE;
}

bool JsonFields::Has(const char* key) const
{
    for (const auto& field : m_fields)
        if (field.first == key)
            return true;
    return false;
}

void JsonFields::Set(const std::string& key, const std::string& value)
{
    for (auto& field : m_fields)
        if (field.first == key) {
            field.second = value;
            return;
        }
    m_fields.emplace_back(key, value);
}

void CJsonLine::Key(const char* key)
{
    if (!m_strBody.empty())
        m_strBody += ',';
    AppendEscaped(m_strBody, key);
    m_strBody += ':';
}

CJsonLine& CJsonLine::Text(const char* key, const wchar_t* value)
{
    Key(key);
    AppendEscaped(m_strBody, Utf8Of(value));
    return *this;
}

CJsonLine& CJsonLine::Utf8Text(const char* key, const char* value)
{
    Key(key);
    AppendEscaped(m_strBody, value);
    return *this;
}

CJsonLine& CJsonLine::TextOrNull(const char* key, const wchar_t* value)
{
    return value && *value ? Text(key, value) : Null(key);
}

CJsonLine& CJsonLine::Number(const char* key, uint64_t value)
{
    Key(key);
    m_strBody += std::to_string(value);
    return *this;
}

CJsonLine& CJsonLine::Flag(const char* key, bool value)
{
    Key(key);
    m_strBody += value ? "true" : "false";
    return *this;
}

CJsonLine& CJsonLine::Null(const char* key)
{
    Key(key);
    m_strBody += "null";
    return *this;
}

std::string CJsonLine::Finish() const { return "{" + m_strBody + "}\n"; }

bool ParseJsonLine(const std::string& line, JsonFields& fields)
{
    fields.Clear();
    CLineReader reader(line);
    if (!reader.Take('{'))
        return false;
    if (reader.Take('}'))
        return reader.AtEnd();
    for (;;) {
        std::string key, value;
        if (!reader.ReadString(key) || !reader.Take(':'))
            return false;
        const bool isString = reader.Peek() == '"';
        if (!(isString ? reader.ReadString(value) : reader.ReadBare(value)))
            return false;
        fields.Set(key, value);
        if (reader.Take('}'))
            return reader.AtEnd();
        if (!reader.Take(','))
            return false;
    }
}
