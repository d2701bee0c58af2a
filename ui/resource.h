#pragma once
// Resource identifiers shared by the resource script and the code; the
// string ids live in engine/StringIds.h, which the engine loads from too.
#include "engine/StringIds.h"

#define IDD_KDX_UPDATE_DIALOG   102
#define IDR_MAINFRAME           128

#define IDC_START_BUTTON        1002
#define IDC_VERSION_LABEL       1004
#define IDC_DESCRIPTION         1005
#define IDC_PROGRESS            1006
#define IDC_MESSAGE             1007

// Controls that the code never addresses (the two group boxes).
#ifndef IDC_STATIC
#define IDC_STATIC              (-1)
#endif
