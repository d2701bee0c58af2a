/*
 * Requests Winsock 1.1, filling a local structure when the caller passes none.
 */
#include <winsock2.h>

#include "framework/AfxInit.h"

void AfxEnableControlContainer() {}

BOOL AfxSocketInit(WSADATA* data)
{
    WSADATA local;
    return WSAStartup(MAKEWORD(1, 1), data ? data : &local) == 0;
}
