// fontvault's resource ids: those it shares with t1fontd, and its own.
#pragma once

#include "../../common/res/resource.h"

// Dialog templates.
#define IDD_EDIT_MACRO 105
#define IDD_MACRO_NAME 111
#define IDD_INSTALL_MACROS 114

// The macro dialogs.
#define IDC_MACRO_LIST 1039
// Hidden with the destination radios for model 24; the install template has no such control.
#define IDC_DISK_LABEL 1053

// The font install dialog.
#define IDC_DISK_NAME 1015

// The Configure dialog.
#define IDC_ABOUT 1013
#define IDC_INFO_NONE 1044
#define IDC_INFO_BROWSE 1049
#define IDC_INFO_PATH 1050

// Strings.
#define IDS_MACRO_NAME_CHARACTERS 2
#define IDS_MACRO_NAME_INVALID 3
#define IDS_INFO_FILE_FILTER 648
#define IDS_INFO_FILE_TITLE 649
#define IDS_FONT_DOWNLOAD_ASK 659
#define IDS_DELETE_HOST_MACRO 660
#define IDS_DELETE_DISK_MACRO 661
#define IDS_DELETE_MACRO_CAPTION 662
#define IDS_MACRO_DOWNLOAD_ASK 663
#define IDS_CREATE_FOLDER 669
#define IDS_MACRO_ON_HOST 683
#define IDS_MACRO_ON_DISK 684
#define IDS_INSTALL_MACROS_CAPTION 685
#define IDS_MACRO_INSTALLER_CAPTION 697
#define IDS_MACRO_DELETE_FAILED 699
#define IDS_FONT_READ_ERROR 700
#define IDS_TEMP_FILE_FAILED 717
#define IDS_MACRO_DOWNLOAD_CAPTION 719
#define IDS_FONT_DOWNLOAD_CAPTION 720
#define IDS_INSTALL_FAILED 725
