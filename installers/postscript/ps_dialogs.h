// t1fontd's dialogs: installed fonts, edit font and the hooked install dialog.
#pragma once

#include "platform/ui/core/winuser.h"

namespace pallux::installers {

INT_PTR CALLBACK PsFontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PsEditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PsInstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int PsInstallFontCmnDlg(HWND owner, LPSTR path, int room);
int EnterPsInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags);

}  // namespace pallux::installers
