#include "framework/Elevation.h"

#include "framework/ScopedHandle.h"

namespace {

int g_nTestElevated = -1;

// The token's user is LocalSystem (S-1-5-18).
bool IsLocalSystem(HANDLE token)
{
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
        return false;
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof(system);
    return CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize) &&
           EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, system);
}

}  // namespace

bool ProcessIsElevated()
{
    if (g_nTestElevated >= 0)
        return g_nTestElevated == 1;
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return false;
    CKernelHandle token(opened);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
        elevation.TokenIsElevated)
        return true;
    return IsLocalSystem(token.Get());
}

void SetProcessElevatedForTests(int elevated) { g_nTestElevated = elevated; }
