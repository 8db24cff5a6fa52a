// Windows of other processes: FindWindow looks for a top-level window by class and title in
// this process and then in the other processes of the same user on the same root, and
// SendMessage with WM_COPYDATA reaches a window of another process synchronously (its thread
// runs the window procedure; the result comes back). Processes meet over Unix sockets in the
// root's run folder ("run/windows", mode 0700); a peer of another user is refused both ways.
// Window handles carry their process's slot in the high bits, so they stay unique across
// processes and fit in 32 bits.
#pragma once

#include "platform/ui/core/winuser.h"

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  LPVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// className / windowName null: any. The class compares without regard to case, the title
// exactly. Null when none is found (last error 2).
PALLUX_EXPORT HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
PALLUX_EXPORT HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName);
