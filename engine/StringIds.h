#pragma once
// The ids of the string table. Plain #defines, because the resource script
// reads them too (through ui/resource.h). Here rather than beside the
// dialog's control ids because the engine loads one of them (the update
// failure's text) and the engine never includes a header of ui/.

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
