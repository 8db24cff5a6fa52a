// Menus and accelerator tables. A menu handle is a value from the menu table and works without
// any window (a host can build a menu for another module and read it back); TrackPopupMenu shows
// it as a Qt pop-up menu for an owner window. Menu texts are kept in UTF-16; the A forms convert
// with the ANSI code page. Thread-safe.
#pragma once

class QMenuBar;

#include "platform/base/wintypes.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/winuser.h"

struct HACCEL__;
using HACCEL = HACCEL__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

// Menu flags (InsertMenu, AppendMenu, ModifyMenu, GetMenuState, ...).
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;

constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_BITMAP = 0x0004;
constexpr UINT MFT_MENUBARBREAK = 0x0020;
constexpr UINT MFT_MENUBREAK = 0x0040;
constexpr UINT MFT_OWNERDRAW = 0x0100;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFT_RIGHTORDER = 0x2000;
constexpr UINT MFT_RIGHTJUSTIFY = 0x4000;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = 0x0003;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MFS_HILITE = 0x0080;
constexpr UINT MFS_DEFAULT = 0x1000;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_INVALID_ACCEL_HANDLE = 1403;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOA = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;

struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
static_assert(sizeof(ACCEL) == 6);
using LPACCEL = ACCEL*;

// Menus.
PALLUX_EXPORT HMENU WINAPI CreateMenu();
PALLUX_EXPORT HMENU WINAPI CreatePopupMenu();
// Destroys the menu and its submenus.
PALLUX_EXPORT BOOL WINAPI DestroyMenu(HMENU menu);
PALLUX_EXPORT BOOL WINAPI IsMenu(HMENU menu);
// Template layouts of the resource compiler (MENU and MENUEX).
PALLUX_EXPORT HMENU WINAPI LoadMenuA(HINSTANCE instance, LPCSTR name);
PALLUX_EXPORT HMENU WINAPI LoadMenuW(HINSTANCE instance, LPCWSTR name);
PALLUX_EXPORT HMENU WINAPI LoadMenuIndirectA(const void* menuTemplate);
PALLUX_EXPORT HMENU WINAPI LoadMenuIndirectW(const void* menuTemplate);

// item: a position with MF_BYPOSITION (-1 appends), else a command id (submenus are searched;
// the new item goes before it). MF_POPUP: newItem is the submenu's handle.
PALLUX_EXPORT BOOL WINAPI InsertMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newItem,
                                      LPCSTR text);
PALLUX_EXPORT BOOL WINAPI InsertMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem,
                                      LPCWSTR text);
PALLUX_EXPORT BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text);
PALLUX_EXPORT BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR newItem, LPCWSTR text);
PALLUX_EXPORT BOOL WINAPI ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newItem,
                                      LPCSTR text);
PALLUX_EXPORT BOOL WINAPI ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem,
                                      LPCWSTR text);
// RemoveMenu keeps a removed submenu alive; DeleteMenu destroys it.
PALLUX_EXPORT BOOL WINAPI RemoveMenu(HMENU menu, UINT item, UINT flags);
PALLUX_EXPORT BOOL WINAPI DeleteMenu(HMENU menu, UINT item, UINT flags);
PALLUX_EXPORT BOOL WINAPI InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition,
                                          LPCMENUITEMINFOA info);
PALLUX_EXPORT BOOL WINAPI InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition,
                                          LPCMENUITEMINFOW info);
PALLUX_EXPORT BOOL WINAPI GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition,
                                           LPMENUITEMINFOA info);
PALLUX_EXPORT BOOL WINAPI GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition,
                                           LPMENUITEMINFOW info);
PALLUX_EXPORT BOOL WINAPI SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition,
                                           LPCMENUITEMINFOA info);
PALLUX_EXPORT BOOL WINAPI SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition,
                                           LPCMENUITEMINFOW info);

// The previous state (MF_GRAYED / MF_DISABLED bits, MF_CHECKED), -1 when there is no such item.
PALLUX_EXPORT BOOL WINAPI EnableMenuItem(HMENU menu, UINT item, UINT enable);
PALLUX_EXPORT DWORD WINAPI CheckMenuItem(HMENU menu, UINT item, UINT check);
PALLUX_EXPORT BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check,
                                             UINT flags);
PALLUX_EXPORT int WINAPI GetMenuItemCount(HMENU menu);
// -1 for a submenu or no item; 0 for a separator.
PALLUX_EXPORT UINT WINAPI GetMenuItemID(HMENU menu, int position);
// Text length without the terminator; a null buffer asks for the length.
PALLUX_EXPORT int WINAPI GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount,
                                        UINT flags);
PALLUX_EXPORT int WINAPI GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount,
                                        UINT flags);
// The item's MF_ flags; for a submenu its item count in bits 8 to 15 and MF_POPUP.
PALLUX_EXPORT UINT WINAPI GetMenuState(HMENU menu, UINT item, UINT flags);
PALLUX_EXPORT HMENU WINAPI GetSubMenu(HMENU menu, int position);
PALLUX_EXPORT BOOL WINAPI SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
PALLUX_EXPORT UINT WINAPI GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);

// Shows the menu as a pop-up at the screen point. The owner gets WM_INITMENUPOPUP (sent) before
// each menu opens unless TPM_NONOTIFY. TPM_RETURNCMD: the chosen command, 0 when none;
// otherwise the command is posted to the owner as WM_COMMAND and the result is TRUE.
PALLUX_EXPORT BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                                         HWND owner, const RECT* rect);
PALLUX_EXPORT BOOL WINAPI TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                                           const TPMPARAMS* params);

// Menu bars of top-level windows. The bar is a Qt menu bar along the top of the window; its
// pop-up menus ask the window to prepare them (WM_INITMENUPOPUP) and post WM_COMMAND. The window
// owns its menu: it is destroyed with the window.
PALLUX_EXPORT BOOL WINAPI SetMenu(HWND hwnd, HMENU menu);
PALLUX_EXPORT HMENU WINAPI GetMenu(HWND hwnd);
// Shows the bar again after its menu changed.
PALLUX_EXPORT BOOL WINAPI DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu (Restore, Move, Size, Minimize, Maximize, Close),
// made on first use; revert TRUE drops the copy and returns null. Alt+Space opens it on a window
// with a widget; a chosen item is sent as WM_SYSCOMMAND.
PALLUX_EXPORT HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert);

constexpr DWORD ERROR_CHILD_WINDOW_MENU = 1436;

// Accelerator tables.
PALLUX_EXPORT HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
PALLUX_EXPORT HACCEL WINAPI LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
PALLUX_EXPORT HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count);
PALLUX_EXPORT HACCEL WINAPI CreateAcceleratorTableW(LPACCEL entries, int count);
PALLUX_EXPORT BOOL WINAPI DestroyAcceleratorTable(HACCEL table);
// A null destination asks for the entry count; else copies at most count entries.
PALLUX_EXPORT int WINAPI CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
PALLUX_EXPORT int WINAPI CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
// A key message (WM_KEYDOWN / WM_SYSKEYDOWN for virtual keys, WM_CHAR / WM_SYSCHAR for
// characters) that matches an entry, with the modifiers of GetKeyState, is sent to the window as
// WM_COMMAND with the command and 1 in the high word; TRUE then, else FALSE.
PALLUX_EXPORT int WINAPI TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg);
PALLUX_EXPORT int WINAPI TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg);

// The key state as of the last keyboard message this thread took from its queue: the high bit
// set while the key is down, the low bit toggled by each press.
PALLUX_EXPORT SHORT WINAPI GetKeyState(int virtualKey);

namespace pallux::ui {

// Menus and accelerator tables alive in the process (tests check that nothing leaked).
PALLUX_API std::size_t menuCount();
PALLUX_API std::size_t acceleratorTableCount();
// Opens the window's system menu at its top-left corner as Alt+Space does; the chosen item is
// sent as WM_SYSCOMMAND. False when the window has none to show.
PALLUX_API bool openSystemMenu(HWND hwnd);
// The Qt menu bar of a window (null when it has none), for tests and the window layer.
PALLUX_API QMenuBar* menuBarOf(HWND hwnd);
// The height the window's menu bar takes above its client area (0 without a bar).
PALLUX_API int menuBarHeight(HWND hwnd);

}  // namespace pallux::ui
