// An oleacc.dll of no use to anybody, planted beside the live region's test
// program as a download folder may hold one beside the tool: the tool must
// never load it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
