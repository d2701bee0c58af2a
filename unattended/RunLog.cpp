#include "unattended/RunLog.h"

#include "framework/CString.h"
#include "framework/UtcTimeText.h"
#include "framework/Utf8.h"

bool CRunLog::Open(const wchar_t* path)
{
    // FILE_APPEND_DATA alone: every write goes to the end, also when another
    // run appends to the same file meanwhile.
    m_file.Reset(NullIfInvalid(CreateFileW(path, FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    return m_file.Get() != nullptr;
}

bool CRunLog::Append(const wchar_t* line)
{
    if (!m_file.Get())
        return true;
    CString stamped;
    stamped.Format(L"%ls %ls\r\n", UtcNowText().GetString(), line);
    const std::string bytes = Utf8Of(stamped);
    DWORD written = 0;
    return WriteFile(m_file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size() && FlushFileBuffers(m_file.Get());
}
