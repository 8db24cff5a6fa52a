// fontvault's dialog procedures, one file each in this folder, by template (res/resource.h):
//   IDD_FONTS           FontDlgFn          fonts_dialog.cpp
//   IDD_EDIT_FONT       EditFontDlgProc    edit_font_dialog.cpp (also IDD_FONT_NAME)
//   IDD_INSTALL_FONTS   InstallFontHook    install_font_dialog.cpp
//   IDD_CONFIGURE       ConfigDlgProc      configure_dialog.cpp
//   IDD_MACROS          MacroDlgFn         macros_dialog.cpp
//   IDD_EDIT_MACRO      EditMacroDlgProc   edit_macro_dialog.cpp (also IDD_MACRO_NAME)
//   IDD_INSTALL_MACROS  InstallMacroHook   install_macro_dialog.cpp
//   IDD_ABOUT           AboutInstDlgProc   ../../common/dialogs/about_dialog.cpp
#pragma once

#include "installers/common/records.h"
#include "installers/pcl/res/resource.h"
#include "platform/ui/core/winuser.h"

namespace pallux::installers {

INT_PTR CALLBACK FontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int InstallFontCmnDlg(HWND owner, LPSTR path, int room);
INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK MacroDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK EditMacroDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK InstallMacroHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int InstallMacroCmnDlg(HWND owner, LPSTR path, int room);
int FillMacroBox(HWND dialog, int control);
// Macro names: 0 plain, 1 not (double-byte or control characters); 1 clean, 0 a reserved
// character (blank or \ / : * ? " < > |).
int MacroNameIsPlain(const char* name);
int MacroNameHasNoReserved(const char* name);

// The data folder of the metric files of fonts of that type (host or printer disk).
DWORD PclMetricFolder(int type);

int EnterPclInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags);

}  // namespace pallux::installers
