// Message boxes and beeps. A message box is a Qt message box with the Windows icon, button set
// and default button, or, when a test has set an answerer, the answerer's reply: the one seam
// through which tests see and answer every box.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/ui/core/winuser.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_MODEMASK = 0x3000;
constexpr UINT MB_HELP = 0x4000;
constexpr UINT MB_NOFOCUS = 0x8000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x20000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_RIGHT = 0x80000;
constexpr UINT MB_RTLREADING = 0x100000;

constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Modal; returns the button pressed (IDOK .. IDCONTINUE), Escape and the close box giving
// Cancel where there is one (OK for a lone OK button). 0 with the last error set for a button set
// that does not exist or when no window can be shown. A null caption is "Erreur". The owner may
// be null.
PALLUX_EXPORT int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
PALLUX_EXPORT int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// type: 0xFFFFFFFF the simple beep, or an MB_ICON* value for the sound of that kind of box.
PALLUX_EXPORT BOOL WINAPI MessageBeep(UINT type);

namespace pallux::ui {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
};

// The answerer gets each box's request and returns the button to answer with. An empty function
// restores the real boxes. Process-wide. A program started by a test honours the environment
// variable PALLUX_MESSAGE_BOX_ANSWER (a button id) when no answerer is set: every box is written
// to the debugger output as "MessageBox: <caption>: <text>" and answered with that button.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
PALLUX_API void setMessageBoxAnswerer(MessageBoxAnswerer answerer);

// Beeps go to the listener when one is set, else to the desktop's bell through Qt.
using BeepListener = std::function<void(UINT type)>;
PALLUX_API void setBeepListener(BeepListener listener);

}  // namespace pallux::ui
