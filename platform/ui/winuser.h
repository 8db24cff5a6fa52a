// Windows, window classes, window procedures, the per-thread message queue and window timers.
// A window handle is a value from the window table, never a pointer; windows are hidden
// message-only objects for now. Each thread that creates a window or reads messages has its own
// queue; a thread with a Qt event dispatcher waits inside Qt's loop so Qt events keep flowing.
#pragma once

#include "platform/base/wintypes.h"

struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using ATOM = WORD;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Window long indexes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// Styles used by the suite's hidden windows.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_INVALID_MESSAGE = 1002;
constexpr DWORD ERROR_INVALID_INDEX_WINDOW = 1413;

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3)))

// Window classes and windows. The system class "EDIT" is always registered.
PALLUX_EXPORT ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass);
PALLUX_EXPORT BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
PALLUX_EXPORT HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                          DWORD style, int x, int y, int width, int height,
                                          HWND parent, HMENU menu, HINSTANCE instance,
                                          LPVOID param);
PALLUX_EXPORT BOOL WINAPI DestroyWindow(HWND hwnd);
PALLUX_EXPORT BOOL WINAPI IsWindow(HWND hwnd);
PALLUX_EXPORT LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PALLUX_EXPORT LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam);
PALLUX_EXPORT LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
PALLUX_EXPORT LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
PALLUX_EXPORT BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);
PALLUX_EXPORT int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
PALLUX_EXPORT DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
PALLUX_EXPORT DWORD WINAPI GetCurrentThreadId();

// Messages.
PALLUX_EXPORT BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PALLUX_EXPORT BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam,
                                             LPARAM lParam);
PALLUX_EXPORT LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PALLUX_EXPORT BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PALLUX_EXPORT BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax,
                                       UINT removeMsg);
PALLUX_EXPORT BOOL WINAPI TranslateMessage(const MSG* msg);
PALLUX_EXPORT LRESULT WINAPI DispatchMessageA(const MSG* msg);
PALLUX_EXPORT void WINAPI PostQuitMessage(int exitCode);

// Window timers: WM_TIMER is made when the queue is otherwise empty and the timer is due on the
// platform clock; one WM_TIMER per timer at a time.
PALLUX_EXPORT UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
PALLUX_EXPORT BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

namespace pallux::ui {

// The 32-bit handle value of a window, and back (for records that keep 32-bit handle fields).
inline std::uint32_t handleValue(HWND hwnd) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hwnd));
}
inline HWND toHwnd(std::uint32_t value) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

// Number of windows alive in the process (tests check that nothing leaked).
PALLUX_API std::size_t windowCount();

}  // namespace pallux::ui
