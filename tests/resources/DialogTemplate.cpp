#include "DialogTemplate.h"

#include <cstring>
#include <stdexcept>

namespace {

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    template <typename T> T read()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return value;
    }

    std::wstring string()
    {
        std::wstring text;
        for (wchar_t c = read<uint16_t>(); c != 0; c = read<uint16_t>()) text += c;
        return text;
    }

    NameOrOrdinal nameOrOrdinal()
    {
        need(2);
        if (m_bytes[m_offset] == 0xFF && m_bytes[m_offset + 1] == 0xFF) {
            m_offset += 2;
            return L"#" + std::to_wstring(read<uint16_t>());
        }
        return string();
    }

    void skip(size_t count)
    {
        need(count);
        m_offset += count;
    }

    // Every control starts on a four-byte boundary of the template.
    void alignToDword() { m_offset = (m_offset + 3) & ~size_t{3}; }

    size_t offset() const { return m_offset; }

private:
    void need(size_t count) const
    {
        if (m_offset + count > m_bytes.size())
            throw std::runtime_error("dialog template ends early");
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_offset = 0;
};

} // namespace

DialogTemplate parseDialogTemplate(const std::vector<uint8_t>& bytes)
{
    Reader in(bytes);
    DialogTemplate t{};
    t.version = in.read<uint16_t>();
    t.signature = in.read<uint16_t>();
    t.helpId = in.read<uint32_t>();
    t.exStyle = in.read<uint32_t>();
    t.style = in.read<uint32_t>();
    uint16_t count = in.read<uint16_t>();
    t.x = in.read<int16_t>();
    t.y = in.read<int16_t>();
    t.cx = in.read<int16_t>();
    t.cy = in.read<int16_t>();
    t.menu = in.nameOrOrdinal();
    t.windowClass = in.nameOrOrdinal();
    t.caption = in.string();
    // The font block is there only with DS_SETFONT (or DS_SHELLFONT).
    if (t.style & 0x40) {
        t.pointSize = in.read<uint16_t>();
        t.weight = in.read<uint16_t>();
        t.italic = in.read<uint8_t>();
        t.charset = in.read<uint8_t>();
        t.typeface = in.string();
    }
    for (uint16_t i = 0; i < count; ++i) {
        in.alignToDword();
        DialogControl c{};
        c.helpId = in.read<uint32_t>();
        c.exStyle = in.read<uint32_t>();
        c.style = in.read<uint32_t>();
        c.x = in.read<int16_t>();
        c.y = in.read<int16_t>();
        c.cx = in.read<int16_t>();
        c.cy = in.read<int16_t>();
        c.id = in.read<uint32_t>();
        c.windowClass = in.nameOrOrdinal();
        c.text = in.nameOrOrdinal();
        c.extraCount = in.read<uint16_t>();
        in.skip(c.extraCount);
        t.controls.push_back(c);
    }
    t.bytesRead = in.offset();
    return t;
}
