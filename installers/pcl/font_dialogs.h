// fontvault's dialogs: installed fonts, edit font, the hooked install dialog, Configure, and the
// macro dialogs.
#pragma once

#include "installers/common/records.h"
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

int EnterPclInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags);

}  // namespace pallux::installers
