// Resource identifiers of the gallery's dialogs and controls.
#pragma once

// Each id that kDialogs uses must be nonzero, since idOf returns 0 for an unknown name.
#define IDD_CHOOSER 100
#define IDD_CONTROLS 101
#define IDD_OWNERDRAW 102
#define IDD_COMMON 103
#define IDD_PAINTING 104
#define IDD_MENU 105
#define IDD_JAPANESE 106

#define IDR_GALLERY_MENU 200
#define IDM_OPEN 201
#define IDM_CLOSE 202
#define IDM_ABOUT 203

#define IDC_NAMES 1000
#define IDC_LIST 1001
#define IDC_COMBO 1002
#define IDC_LISTVIEW 1003
#define IDC_TRACKBAR 1004
#define IDC_UPDOWN 1005
#define IDC_EDIT 1006
#define IDC_CHECK 1007
// Keep the radio ids consecutive: CheckRadioButton clears the whole range from first to last
// before checking one.
#define IDC_RADIO1 1008
#define IDC_RADIO2 1009
#define IDC_OWNERLIST 1010
#define IDC_OWNERCOMBO 1011
#define IDC_OWNERBUTTON 1012
#define IDC_CANVAS 1013
#define IDC_SCROLL 1014
