#pragma once
// Start-up helpers of the framework.
#include <winsock2.h>
#include <windows.h>

// Prepares the hosting of ActiveX controls in dialogs. Programs on this
// framework host none, so there is nothing to prepare.
void AfxEnableControlContainer();

// Starts Windows Sockets 1.1 for the process (never shut down: the process
// end releases it). FALSE when it cannot be started.
BOOL AfxSocketInit(WSADATA* data = nullptr);
