// divmaker's resource ids: the names its .rc and its code share, with the values the program's
// templates, strings and menus have always had.
#pragma once

// Strings.
#define IDS_OUT_OF_RANGE 8
#define IDS_NOT_A_NUMBER 9
#define IDS_ABOUT_ITEM 101
#define IDS_SAVE_CHANGES 102
#define IDS_DELETE_TABS 103
#define IDS_APP_TITLE 104
#define IDS_TAB 105
#define IDS_PRINTER_INFO_CAPTION 106
#define IDS_PRINTER_INFO 107
#define IDS_CANNOT_OPEN 110
#define IDS_CANNOT_SAVE 111
#define IDS_FILE_ACCESS 112
#define IDS_FILE_FORMAT 113
#define IDS_CANNOT_OPEN_PRINTER 114
#define IDS_NO_SUCH_PRINTER 115
#define IDS_PRINTER_ERROR 116

// Dialogs, the menu, the keys, the icon and the font kinds' pictures.
#define IDD_ABOUTBOX 100
#define IDD_DIVMAKER 102
#define IDD_PRINT 1538
#define IDI_DIVMAKER 128
#define IDR_MENU 129
#define IDB_FONT_KINDS 130
#define IDR_ACCELERATORS 138

// The editor's controls.
#define IDC_TAB_LIST 1000
#define IDC_TABS_PER_SET 1001
#define IDC_OFFSET 1002
#define IDC_PAPER 1003
#define IDC_TOP 1004
#define IDC_TOP_SPIN 1005
#define IDC_BOTTOM 1006
#define IDC_BOTTOM_SPIN 1007
#define IDC_GAP 1008
#define IDC_GAP_SPIN 1009
#define IDC_UNIT 1010
#define IDC_TEXT 1011
#define IDC_FACE 1012
#define IDC_SIZE 1013
#define IDC_DIRECTION 1014
#define IDC_BOLD 1015
#define IDC_ITALIC 1016
#define IDC_UNDERLINE 1017
#define IDC_PREVIEW 1018
#define IDC_SHIFT 1019
#define IDC_SHIFT_SPIN 1020

// The About box's icon.
#define IDC_ABOUT_ICON 1086

// The print dialog's controls: the ids the system's print dialog gives its own, so that it
// fills and reads them on this template.
#define IDC_PRINT_PROPERTIES 1025
#define IDC_PRINT_TO_FILE 1040
#define IDC_PRINT_COLLATE 1041
#define IDC_PRINT_ALL 1056
#define IDC_PRINT_PAGES 1058
#define IDC_PRINT_RANGE_GROUP 1072
#define IDC_PRINT_COPIES_GROUP 1073
#define IDC_PRINT_PRINTER_GROUP 1075
#define IDC_PRINT_COLLATE_ICON 1086
#define IDC_PRINT_FROM_LABEL 1089
#define IDC_PRINT_TO_LABEL 1090
#define IDC_PRINT_COPIES_LABEL 1092
#define IDC_PRINT_PRINTER_LABEL 1093
#define IDC_PRINT_TYPE_LABEL 1094
#define IDC_PRINT_STATUS_LABEL 1095
#define IDC_PRINT_COMMENT_LABEL 1096
#define IDC_PRINT_WHERE_LABEL 1097
#define IDC_PRINT_TYPE 1098
#define IDC_PRINT_STATUS 1099
#define IDC_PRINT_COMMENT 1100
#define IDC_PRINT_WHERE 1101
#define IDC_PRINT_PRINTERS 1139
#define IDC_PRINT_FROM 1152
#define IDC_PRINT_TO 1153
#define IDC_PRINT_COPIES 1154

// Commands: the menu's, the tab menu's and the system menu's About item.
#define IDM_ABOUTBOX 16
#define ID_TAB_INSERT 32769
#define ID_TAB_DELETE 32770
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_FILE_SAVE_AS 57604
#define ID_FILE_PRINT 57607
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP 57666
// Escape is translated into this command, which nothing handles: Escape never closes the editor.
#define ID_ESCAPE 6
