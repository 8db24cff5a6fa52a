// Resource and control ids of divmaker.
#pragma once

namespace pallux::tabsheet {

// The same names are macros in tabsheet/res/resource.h, with equal values. A changed id has to be
// changed in both, and that header must not be included before this one: its macros would turn
// this declaration into "int 8 = 8".
inline constexpr int IDS_OUT_OF_RANGE = 8;
inline constexpr int IDS_NOT_A_NUMBER = 9;
inline constexpr int IDS_ABOUT_ITEM = 101;
inline constexpr int IDS_SAVE_CHANGES = 102;
inline constexpr int IDS_DELETE_TABS = 103;
inline constexpr int IDS_APP_TITLE = 104;
inline constexpr int IDS_TAB = 105;
inline constexpr int IDS_PRINTER_INFO_CAPTION = 106;
inline constexpr int IDS_PRINTER_INFO = 107;
inline constexpr int IDS_CANNOT_OPEN = 110;
inline constexpr int IDS_CANNOT_OPEN_PRINTER = 114;
inline constexpr int IDS_NO_SUCH_PRINTER = 115;
inline constexpr int IDS_PRINTER_ERROR = 116;
inline constexpr int IDS_CANNOT_SAVE = 111;
inline constexpr int IDS_FILE_ACCESS = 112;
inline constexpr int IDS_FILE_FORMAT = 113;

// Numbers may repeat across resource types: 102 is both this editor dialog's neighbour
// IDS_DELETE_TABS minus one, IDS_SAVE_CHANGES, and the dialog IDD_DIVMAKER, without a clash.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_DIVMAKER = 102;
inline constexpr int IDD_PRINT = 1538;
inline constexpr int IDR_MENU = 129;
inline constexpr int IDR_ACCELERATORS = 138;
inline constexpr int IDB_FONT_KINDS = 130;
inline constexpr int IDI_DIVMAKER = 128;

// Each spin control's id is one above that of its field, as with IDC_TOP 1004 and IDC_TOP_SPIN
// 1005.
inline constexpr int IDC_TAB_LIST = 1000;
inline constexpr int IDC_TABS_PER_SET = 1001;
inline constexpr int IDC_OFFSET = 1002;
inline constexpr int IDC_PAPER = 1003;
inline constexpr int IDC_TOP = 1004;
inline constexpr int IDC_TOP_SPIN = 1005;
inline constexpr int IDC_BOTTOM = 1006;
inline constexpr int IDC_BOTTOM_SPIN = 1007;
inline constexpr int IDC_GAP = 1008;
inline constexpr int IDC_GAP_SPIN = 1009;
inline constexpr int IDC_UNIT = 1010;
inline constexpr int IDC_TEXT = 1011;
inline constexpr int IDC_FACE = 1012;
inline constexpr int IDC_SIZE = 1013;
inline constexpr int IDC_DIRECTION = 1014;
inline constexpr int IDC_BOLD = 1015;
inline constexpr int IDC_ITALIC = 1016;
inline constexpr int IDC_UNDERLINE = 1017;
inline constexpr int IDC_PREVIEW = 1018;
inline constexpr int IDC_SHIFT = 1019;
inline constexpr int IDC_SHIFT_SPIN = 1020;
// Control ids need to be unique only within one dialog; the print template uses 1086 as well.
inline constexpr int IDC_ABOUT_ICON = 1086;

inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP = 57666;
// Above 32767, so these ids would turn negative in a signed 16-bit variable.
inline constexpr int ID_TAB_INSERT = 32769;
inline constexpr int ID_TAB_DELETE = 32770;
// Windows uses the low four bits of system menu commands itself, so an id added there needs them
// clear, as in 16 (0x10).
inline constexpr int IDM_ABOUTBOX = 16;

}  // namespace pallux::tabsheet
