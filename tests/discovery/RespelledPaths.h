#pragma once
// Wine's SetupAPI spells every interface path it derives from a device id in
// lower case, so a printer published under "\\?\USB#..." cannot be made
// there. While one of these lives, the interface paths that the real
// SetupDiGetDeviceInterfaceDetailW reports to this program are respelled:
// in every path that contains `marker`, `from` is replaced by `to` (of the
// same length). Only one may live at a time.
class RespelledPaths {
public:
    RespelledPaths(const wchar_t* marker, const wchar_t* from, const wchar_t* to);
    ~RespelledPaths();
    RespelledPaths(const RespelledPaths&) = delete;
    RespelledPaths& operator=(const RespelledPaths&) = delete;
    bool IsActive() const { return m_active; }

private:
    bool m_active;
};
