// Icons, cursors and bitmaps from resources and files: LoadIcon, LoadCursor, LoadBitmap,
// LoadImage, DestroyIcon, DestroyCursor. An HICON / HCURSOR is a value from the icon table (a
// picture, and a hot spot for cursors); an HBITMAP one from the GDI bitmap table
// (platform/gdi/bitmap.h). The system's icons (IDI_*) and cursors (IDC_*) are plain pictures
// drawn once per process; cursors also carry the Qt cursor shape that stands for them.
#pragma once

#include <QImage>

#include "platform/base/wintypes.h"
#include "platform/loader/resource.h"
#include "platform/ui/core/winuser.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

// The system's icons and cursors (null instance).
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_VGACOLOR = 0x0080;
constexpr UINT LR_LOADMAP3DCOLORS = 0x1000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;
constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;

// The big icon size (SM_CXICON / SM_CYICON) and the cursor size.
constexpr int kSystemIconSize = 32;

// Shared: the same resource gives the same handle; DestroyIcon leaves it alive.
PALLUX_EXPORT HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
PALLUX_EXPORT HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name);
PALLUX_EXPORT HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
PALLUX_EXPORT HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name);
// A new bitmap each call, in the colours of the resource; free it with pallux::gdi::deleteBitmap
// (the GDI's DeleteObject).
PALLUX_EXPORT HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
PALLUX_EXPORT HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// type IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR. cx / cy 0: the image's own size, or the
// system size with LR_DEFAULTSIZE; else the image of the group nearest that size, scaled to it.
// LR_LOADFROMFILE: name is a file (.bmp, .ico, .cur, .png). LR_SHARED: as LoadIcon. The
// colour options are accepted and change nothing.
PALLUX_EXPORT HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                                       UINT flags);
PALLUX_EXPORT HANDLE WINAPI LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                                       UINT flags);
// Drawing icons through a device context (its mapping and clip), their transparent parts left
// as they were. DrawIconEx: cx / cy 0 is the icon's own size, or the system size with
// DI_DEFAULTSIZE; DI_MASK draws the mask (black where the icon is, white elsewhere), DI_IMAGE
// the picture on black, DI_NORMAL the icon. The step and the flicker-free brush are ignored.
constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_COMPAT = 0x0004;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
PALLUX_EXPORT BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);
PALLUX_EXPORT BOOL WINAPI DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step,
                                     HBRUSH flickerFree, UINT flags);
PALLUX_EXPORT BOOL WINAPI DestroyIcon(HICON icon);
PALLUX_EXPORT BOOL WINAPI DestroyCursor(HCURSOR cursor);
// The application's cursor over all its windows (null or the arrow: each window's own); the
// one set before. The hourglass (IDC_WAIT) is how a program shows it is busy.
PALLUX_EXPORT HCURSOR WINAPI SetCursor(HCURSOR cursor);
PALLUX_EXPORT HCURSOR WINAPI GetCursor();

namespace pallux::ui {

struct IconPicture {
  QImage image;  // ARGB32, transparent where the icon is
  int hotX = 0;  // cursors
  int hotY = 0;
  bool cursor = false;
  int cursorShape = -1;  // a Qt::CursorShape for the system cursors, else -1
};

// The picture behind an icon or cursor handle; false for a handle that names none.
PALLUX_API bool iconPicture(HICON icon, IconPicture* picture);
// The picture of an icon, cursor or bitmap handle (IMAGE_ICON, IMAGE_CURSOR, IMAGE_BITMAP).
PALLUX_API bool pictureOf(HANDLE image, UINT type, QImage* picture);
// Icons and cursors alive that are not shared (tests check that nothing leaked).
PALLUX_API std::size_t ownedIconCount();

}  // namespace pallux::ui
