// Ids shared by the French test module's resources and the tests.
#pragma once

#define IDS_GREETING 1
#define IDS_ACCENTS 17
#define IDS_EMPTY_SLOT 18
#define IDS_LAST (0xFFFF)
#define IDR_METRICS 5
#define RT_FONTMETRICS 8373
#define IDD_FONTS 106
#define IDR_TOOLS 200
#define IDR_KEYS 201
#define IDI_APP 128
#define IDC_DRAG 129
#define IDB_PALETTE 130
#define IDB_PHOTO 131
#define ID_TOOL_STATWATCH 40001
#define ID_TOOL_README 40002
#define ID_TOOL_GAMMA 40011
#define IDD_TOOLS 107
#define IDC_TOOLS_ICON 1086
