// The program's entry point: runs the application object's InitInstance,
// in which the whole program runs, and ends the process with the exit code
// of its ExitInstance.
#include <windows.h>

#include "framework/CWinApp.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    DWORD exitCode = 0;
    if (CWinApp* app = AfxGetApp()) {
        app->InitInstance();
        exitCode = app->ExitInstance();
    }
    // Ending here rather than returning from WinMain: returning would run the
    // static destructors while a worker thread that outlived the main window
    // may still use static objects. ExitProcess ends the other threads before
    // anything is torn down.
    ExitProcess(exitCode);
}
