#pragma once
// Resource identifiers shared by the resource script and the code.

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

#define IDS_MESSAGE_BOX_CAPTION 1009
#define IDS_TOOL_TITLE          1010
#define IDS_DESCRIPTION         1011
#define IDS_NO_PRINTER          1101
#define IDS_CHECKING            1102
#define IDS_UPDATE_READY        1103
#define IDS_UPDATING            1104
#define IDS_COMPLETED           1105
#define IDS_UP_TO_DATE          1106
#define IDS_UPDATE_FAILED       1107
