// t1fontd's dialog procedures, one file each in this folder, by template (res/resource.h):
//   IDD_FONTS           PsFontDlgFn         fonts_dialog.cpp
//   IDD_EDIT_FONT       PsEditFontDlgProc   edit_font_dialog.cpp (also IDD_FONT_NAME)
//   IDD_INSTALL_FONTS   PsInstallFontHook   install_font_dialog.cpp
#pragma once

#include "installers/postscript/res/resource.h"
#include "platform/ui/core/winuser.h"

namespace pallux::installers {

INT_PTR CALLBACK PsFontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PsEditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PsInstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int PsInstallFontCmnDlg(HWND owner, LPSTR path, int room);

// The data folder of the metric files of fonts of that type (host or printer disk).
DWORD PsMetricFolder(int type);

int EnterPsInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags);

}  // namespace pallux::installers
