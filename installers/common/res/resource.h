// Resource ids that both installer libraries carry, or that the code they share names. Each
// library's res/resource.h includes this file and adds its own; the values are the libraries'
// resource numbers.
#pragma once

// A control without an id.
#define IDC_STATIC -1

// Dialog templates.
#define IDD_FONT_NAME 7        // a nameless font named before it is installed
#define IDD_ABOUT 20           // fontvault's about box
#define IDD_MACROS 103         // fontvault's installed macros
#define IDD_FONTS 106          // installed fonts
#define IDD_EDIT_FONT 109      // an installed font edited
#define IDD_CONFIGURE 110      // fontvault's printer information file (shared mode)
#define IDD_INSTALL_FONTS 112  // the font install dialog, a template of the open dialog

// The installed-items dialogs (fonts and macros).
#define IDC_DOWNLOAD 1009
#define IDC_HELP_BUTTON 1012
#define IDC_STATUS 1019  // also the install dialogs' status line
#define IDC_EDIT_ITEM 1022
#define IDC_INSTALL 1024
#define IDC_FONT_LIST 1029  // also the install dialog's list of fonts offered
#define IDC_UPDATE 1037
#define IDC_DELETE 1041
#define IDC_CONFIGURE 1047

// The edit and name dialogs.
#define IDC_FILE 171
#define IDC_DESCRIPTION 172
#define IDC_NAME 173
#define IDC_ITEM_ID 174
#define IDC_ROMAN 177  // the family radios, in this order
#define IDC_SWISS 178
#define IDC_MODERN 179
#define IDC_SCRIPT 180
#define IDC_DECORATIVE 181
#define IDC_IGNORE 182
#define IDC_STARTUP 1007
#define IDC_RESIDENT 1038

// The about box.
#define IDC_ABOUT_TITLE 26
#define IDC_ABOUT_VERSION 27

// The install dialogs' own controls.
#define IDC_CLOSE 3
#define IDC_DISK_RADIO 1010
#define IDC_INSTALL_SOURCE 1026
#define IDC_HOST_RADIO 1027
#define IDC_HOST_FOLDER 1041
#define IDC_HOST_BROWSE 1043
// The open dialog's own controls in those templates, at the ids it gives them.
#define IDC_OPEN_NETWORK 1037
#define IDC_OPEN_HELP 1038
#define IDC_READ_ONLY 1040
#define IDC_CURRENT_FOLDER 1088
#define IDC_FILE_TYPES_LABEL 1089
#define IDC_FILE_NAME_LABEL 1090
#define IDC_DRIVES_LABEL 1091
#define IDC_FILE_LIST 1120
#define IDC_FOLDERS 1121
#define IDC_FILE_TYPES 1136
#define IDC_DRIVES 1137
#define IDC_FILE_NAME 1152

// Strings. Where the two libraries' texts differ under one id, the name says what both are.
#define IDS_NO_MEMORY 1
#define IDS_BOLD 26
#define IDS_ITALIC 27
#define IDS_PORTRAIT 28
#define IDS_LANDSCAPE 29
#define IDS_ORIENTATIONS 38
#define IDS_TYPEFACE 306  // typeface names: IDS_TYPEFACE + the PCL typeface number
#define IDS_NAMELESS_FONT 599
#define IDS_NAME_NEEDED 600
#define IDS_DOWNLOAD_FAILED 640
#define IDS_DOWNLOADED 641
#define IDS_DOWNLOADING 642
#define IDS_PCL_FONTS 652
#define IDS_METRIC_FILE_FAILED 654
#define IDS_DELETE_HOST_FONT 656
#define IDS_DELETE_DISK_FONT 657
#define IDS_DELETE_FONT_CAPTION 658
#define IDS_PCL_MACROS 664
#define IDS_FOLDER_FAILED 670
#define IDS_METRIC_COPY_FAILED 672
#define IDS_HOST 674
#define IDS_PRINTER_DISK 675
#define IDS_ALWAYS_RESIDENT 676
#define IDS_RESIDENT 677
#define IDS_CARTRIDGE 678
#define IDS_SCALABLE 679
#define IDS_INSTALLED 680
#define IDS_FONT_ON_HOST 681
#define IDS_FONT_ON_DISK 682
#define IDS_INSTALL_FONTS_CAPTION 686
#define IDS_INSTALLER_CAPTION 687
#define IDS_FONT_DOWNLOAD_REFUSED 688
#define IDS_FONT_CHANGE_REFUSED 689
#define IDS_FONT_DELETE_REFUSED 690
#define IDS_INSTALL_DONE 691
#define IDS_MACRO_DELETE_REFUSED 693
#define IDS_MACRO_DOWNLOAD_REFUSED 694
#define IDS_MACRO_CHANGE_REFUSED 696
#define IDS_READ_ERROR 698
#define IDS_EDIT_FONT_CAPTION 701
#define IDS_PROGRAM_CAPTION 702
#define IDS_ALREADY_RUNNING 703
#define IDS_INFO_FILE_CAPTION 704
#define IDS_CHOOSE_INFO_FILE 707
#define IDS_CREATE_INFO_FILE 708
#define IDS_INFO_FILE_FAILED 709
#define IDS_ID_USED 711
#define IDS_ID_USED_CAPTION 712
#define IDS_NO_INFO_FILE_RIGHTS 716
#define IDS_VERSION 721  // fontvault's about box; t1fontd has another text under this id
#define IDS_UPDATE_CAPTION 722
#define IDS_UPDATE_DONE 723
#define IDS_NO_DISK_RIGHTS 724
#define IDS_REPLACE_FONT 726

// The manifest and the version information.
#define IDR_MANIFEST 1
