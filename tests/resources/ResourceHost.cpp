// A program that does nothing but carry the tool's resources, so their tests
// can read them from a built executable before the tool itself exists.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
