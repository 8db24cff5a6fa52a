// Device contexts for programs, printer side: a printer device context loads the printer's
// driver module and drives it through the engine (platform/engine). Win32 semantics: handles,
// BOOL/int results with the last error set, A and W forms. Also the plain GDI value records
// (rectangles, points, logical fonts) the engine and drivers share. POINT lives with the window
// layer (platform/ui/winuser.h).
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/wintypes.h"

struct HDC__;
using HDC = HDC__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

using COLORREF = DWORD;

struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECTL) == 16);

struct POINTL {
  LONG x;
  LONG y;
};
static_assert(sizeof(POINTL) == 8);

struct SIZEL {
  LONG cx;
  LONG cy;
};
static_assert(sizeof(SIZEL) == 8);

constexpr int LF_FACESIZE = 32;

// Logical font, UTF-16 face name: 92 bytes.
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfCharSet) == 23);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGEUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OEM_CHARSET = 255;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

// Pitch and family.
constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// GetDeviceCaps indexes.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

constexpr int DT_RASPRINTER = 2;

// Escapes the engine answers itself; everything else goes to the driver's DrvEscape.
constexpr int QUERYESCSUPPORT = 8;

struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
};
struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};

// Printer device contexts. The driver is "WINSPOOL" or null, the device the printer's name;
// the device settings default to the printer's. Null on failure with the last error.
PALLUX_EXPORT HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output,
                                   const DEVMODEW* initData);
PALLUX_EXPORT HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output,
                                   const void* initData /* DEVMODEA */);
// Ends a document still open (as AbortDoc), then disables the driver's device context.
PALLUX_EXPORT BOOL WINAPI DeleteDC(HDC dc);
// Swaps in a new driver device context built from the settings, carrying the job over.
// Returns the device context, or null.
PALLUX_EXPORT HDC WINAPI ResetDCW(HDC dc, const DEVMODEW* initData);

// The job id (> 0), or SP_ERROR (-1) with the last error.
PALLUX_EXPORT int WINAPI StartDocW(HDC dc, const DOCINFOW* docInfo);
PALLUX_EXPORT int WINAPI StartDocA(HDC dc, const DOCINFOA* docInfo);
PALLUX_EXPORT int WINAPI StartPage(HDC dc);
PALLUX_EXPORT int WINAPI EndPage(HDC dc);
PALLUX_EXPORT int WINAPI EndDoc(HDC dc);
PALLUX_EXPORT int WINAPI AbortDoc(HDC dc);

constexpr int SP_ERROR = -1;

// Escapes go to the driver's DrvEscape when it has one (0 when it does not: not supported).
PALLUX_EXPORT int WINAPI Escape(HDC dc, int escape, int cbIn, LPCSTR in, LPVOID out);
PALLUX_EXPORT int WINAPI ExtEscape(HDC dc, int escape, int cbIn, LPCSTR in, int cbOut, LPSTR out);

PALLUX_EXPORT int WINAPI GetDeviceCaps(HDC dc, int index);
