// tonecurve's resource ids: the names its .rc and its code share, with the values the program's
// templates and strings have always had.
#pragma once

// Strings.
#define IDS_ABOUT_ITEM 101
#define IDS_PROFILE_MEDIUM 105
#define IDS_PROFILE_LIGHT 106
#define IDS_PROFILE_DARK 107
#define IDS_DELETE_BUILT_IN 108
#define IDS_APP_TITLE 109
#define IDS_REPLACE 110
#define IDS_NO_BACKSLASH 111
#define IDS_REPLACE_BUILT_IN 112
#define IDS_NO_FULL_ACCESS 113
#define IDS_WRITE_FAILED 114
#define IDS_CANNOT_OPEN_PRINTER 115

// Dialogs, the icon and the preview's pictures.
#define IDD_ABOUTBOX 100
#define IDD_TONECURVE 102
#define IDI_TONECURVE 128
#define IDB_RAMP 129
#define IDB_SAMPLE 130
#define IDB_MEASURE 134

// The editor's controls.
#define IDC_APPLY 1000
#define IDC_PREVIEW 1001
#define IDC_GAMMA 1002
#define IDC_GAMMA_LABEL 1003
#define IDC_BRIGHTNESS 1004
#define IDC_CONTRAST 1005
#define IDC_BRIGHTNESS_LABEL 1007
#define IDC_CONTRAST_LABEL 1008
#define IDC_FACTORY_DEFAULT 1016
#define IDC_SAVE 1065
#define IDC_PROFILES 1440
#define IDC_PROFILE_NAME 1442
#define IDC_LOAD 1449
#define IDC_DELETE 1644

// Commands: the Help button's, which reaches the application object, and the system menu's
// About item.
#define ID_HELP 57670
#define IDM_ABOUTBOX 16
