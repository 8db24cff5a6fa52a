// Device contexts for programs, printer side: a printer device context has the engine
// (platform/engine) host the printer's driver. Win32 semantics: handles,
// BOOL/int results with the last error set, A and W forms. The plain value records (points,
// rectangles, sizes, colours, logical fonts) come from platform/base/windef.h, what the engine
// and drivers share with GDI (bitmap and palette handles, character sets, stretch modes, colour
// adjustment, font types) from platform/base/gdidef.h.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/gdidef.h"
#include "platform/base/windef.h"
#include "platform/base/wintypes.h"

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

// Printer device contexts. The driver ("WINSPOOL", the printer driver's name or null) is not
// looked at, but "DISPLAY" is refused; the device is the printer's name; the device settings
// default to the printer's. Null on failure with the last error.
PALLUX_EXPORT HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output,
                                   const DEVMODEW* initData);
PALLUX_EXPORT HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output,
                                   const void* initData /* DEVMODEA */);
// A memory device context drawing on its own bitmap (one monochrome pixel until a bitmap is
// selected); `dc` may be null (the screen). Null when `dc` names no device context.
PALLUX_EXPORT HDC WINAPI CreateCompatibleDC(HDC dc);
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

// ---------------------------------------------------------------------------------------------
// Drawing: GDI objects (pens, brushes, regions, bitmaps), the device context's drawing state,
// lines, curves and shapes, paths, clipping, mapping modes and world transforms. Coordinates are
// logical units unless a call says device units; results follow Win32 (FALSE, null, ERROR or
// CLR_INVALID with the last error).

// Any GDI object; the handles of each kind convert to it.
using HGDIOBJ = void*;
struct HPEN__;
using HPEN = HPEN__*;
struct HRGN__;
using HRGN = HRGN__*;
using FLOAT = float;

// World transform: x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORM {
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
};
static_assert(sizeof(XFORM) == 24);

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width, y unused
  COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;  // hatch style, pattern bitmap handle or packed DIB
};

// A pen made by ExtCreatePen; elpStyleEntry holds elpNumEntries user-style lengths.
struct EXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Device-independent bitmap header: 40 bytes, followed by the colour table and the rows
// (bottom-up for a positive height, each row padded to 32 bits).
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline HGDIOBJ const HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(-1));

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_EXTPEN = 11;

// Stock objects (GetStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Pen styles: the style, end cap, join and type fields of a pen's style word.
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_USERSTYLE = 7;
constexpr UINT PS_ALTERNATE = 8;
constexpr UINT PS_STYLE_MASK = 0x0000000F;
constexpr UINT PS_ENDCAP_ROUND = 0x00000000;
constexpr UINT PS_ENDCAP_SQUARE = 0x00000100;
constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
constexpr UINT PS_ENDCAP_MASK = 0x00000F00;
constexpr UINT PS_JOIN_ROUND = 0x00000000;
constexpr UINT PS_JOIN_BEVEL = 0x00001000;
constexpr UINT PS_JOIN_MITER = 0x00002000;
constexpr UINT PS_JOIN_MASK = 0x0000F000;
constexpr UINT PS_COSMETIC = 0x00000000;
constexpr UINT PS_GEOMETRIC = 0x00010000;
constexpr UINT PS_TYPE_MASK = 0x000F0000;

// Brush styles and hatches.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Binary raster operations (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Pattern raster operations (PatBlt).
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// Mapping modes, graphics modes and world-transform changes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;

// Region results and combine modes.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Path point types (GetPath).
constexpr BYTE PT_CLOSEFIGURE = 0x01;
constexpr BYTE PT_LINETO = 0x02;
constexpr BYTE PT_BEZIERTO = 0x04;
constexpr BYTE PT_MOVETO = 0x06;

// Objects.
PALLUX_EXPORT HPEN WINAPI CreatePen(int style, int width, COLORREF color);
PALLUX_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
PALLUX_EXPORT HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                                       DWORD styleCount, const DWORD* styles);
PALLUX_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color);
PALLUX_EXPORT HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color);
PALLUX_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
PALLUX_EXPORT HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
PALLUX_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
// A bitmap in memory: rows of `bitsPerPixel` padded to 16 bits, top row first.
PALLUX_EXPORT HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                                          const void* bits);
PALLUX_EXPORT HGDIOBJ WINAPI GetStockObject(int index);
PALLUX_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ object);
PALLUX_EXPORT int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
PALLUX_EXPORT int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
PALLUX_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ object);
PALLUX_EXPORT HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
PALLUX_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);

// Drawing state.
PALLUX_EXPORT int WINAPI SaveDC(HDC dc);
PALLUX_EXPORT BOOL WINAPI RestoreDC(HDC dc, int saved);
PALLUX_EXPORT int WINAPI SetROP2(HDC dc, int rop2);
PALLUX_EXPORT int WINAPI GetROP2(HDC dc);
PALLUX_EXPORT int WINAPI SetPolyFillMode(HDC dc, int mode);
PALLUX_EXPORT int WINAPI GetPolyFillMode(HDC dc);
PALLUX_EXPORT int WINAPI SetBkMode(HDC dc, int mode);
PALLUX_EXPORT int WINAPI GetBkMode(HDC dc);
PALLUX_EXPORT COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
PALLUX_EXPORT COLORREF WINAPI GetBkColor(HDC dc);
PALLUX_EXPORT COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
PALLUX_EXPORT COLORREF WINAPI GetTextColor(HDC dc);
PALLUX_EXPORT BOOL WINAPI SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI GetBrushOrgEx(HDC dc, POINT* origin);
PALLUX_EXPORT int WINAPI SetArcDirection(HDC dc, int direction);
PALLUX_EXPORT int WINAPI GetArcDirection(HDC dc);

// Lines, curves and shapes.
PALLUX_EXPORT BOOL WINAPI MoveToEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC dc, POINT* position);
PALLUX_EXPORT BOOL WINAPI LineTo(HDC dc, int x, int y);
PALLUX_EXPORT BOOL WINAPI Polyline(HDC dc, const POINT* points, int count);
PALLUX_EXPORT BOOL WINAPI PolylineTo(HDC dc, const POINT* points, DWORD count);
PALLUX_EXPORT BOOL WINAPI PolyPolyline(HDC dc, const POINT* points, const DWORD* counts,
                                       DWORD polylines);
PALLUX_EXPORT BOOL WINAPI PolyBezier(HDC dc, const POINT* points, DWORD count);
PALLUX_EXPORT BOOL WINAPI PolyBezierTo(HDC dc, const POINT* points, DWORD count);
PALLUX_EXPORT BOOL WINAPI Polygon(HDC dc, const POINT* points, int count);
PALLUX_EXPORT BOOL WINAPI PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
PALLUX_EXPORT BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
PALLUX_EXPORT BOOL WINAPI RoundRect(HDC dc, int left, int top, int right, int bottom, int width,
                                    int height);
PALLUX_EXPORT BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
PALLUX_EXPORT BOOL WINAPI Arc(HDC dc, int left, int top, int right, int bottom, int xStart,
                              int yStart, int xEnd, int yEnd);
PALLUX_EXPORT BOOL WINAPI ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart,
                                int yStart, int xEnd, int yEnd);
PALLUX_EXPORT BOOL WINAPI Pie(HDC dc, int left, int top, int right, int bottom, int xStart,
                              int yStart, int xEnd, int yEnd);
PALLUX_EXPORT BOOL WINAPI Chord(HDC dc, int left, int top, int right, int bottom, int xStart,
                                int yStart, int xEnd, int yEnd);
PALLUX_EXPORT int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
PALLUX_EXPORT int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
PALLUX_EXPORT BOOL WINAPI FillRgn(HDC dc, HRGN region, HBRUSH brush);
PALLUX_EXPORT BOOL WINAPI FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
PALLUX_EXPORT BOOL WINAPI PaintRgn(HDC dc, HRGN region);
PALLUX_EXPORT BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Paths.
PALLUX_EXPORT BOOL WINAPI BeginPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI EndPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI AbortPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI CloseFigure(HDC dc);
PALLUX_EXPORT BOOL WINAPI StrokePath(HDC dc);
PALLUX_EXPORT BOOL WINAPI FillPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI StrokeAndFillPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI SelectClipPath(HDC dc, int mode);
PALLUX_EXPORT BOOL WINAPI FlattenPath(HDC dc);
PALLUX_EXPORT BOOL WINAPI WidenPath(HDC dc);
// The points (logical units) and types of the closed path; the count, or -1.
PALLUX_EXPORT int WINAPI GetPath(HDC dc, POINT* points, BYTE* types, int size);
PALLUX_EXPORT HRGN WINAPI PathToRegion(HDC dc);

// Regions (device units when selected as a clip, logical units when filled).
PALLUX_EXPORT HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
PALLUX_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
PALLUX_EXPORT HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom);
PALLUX_EXPORT HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width,
                                             int height);
PALLUX_EXPORT HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int mode);
PALLUX_EXPORT HRGN WINAPI CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons,
                                               int mode);
PALLUX_EXPORT int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
PALLUX_EXPORT int WINAPI OffsetRgn(HRGN region, int x, int y);
PALLUX_EXPORT BOOL WINAPI PtInRegion(HRGN region, int x, int y);
PALLUX_EXPORT int WINAPI GetRgnBox(HRGN region, RECT* box);
PALLUX_EXPORT BOOL WINAPI EqualRgn(HRGN region1, HRGN region2);
PALLUX_EXPORT int WINAPI SelectClipRgn(HDC dc, HRGN region);
PALLUX_EXPORT int WINAPI ExtSelectClipRgn(HDC dc, HRGN region, int mode);
PALLUX_EXPORT int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PALLUX_EXPORT int WINAPI ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PALLUX_EXPORT int WINAPI OffsetClipRgn(HDC dc, int x, int y);
PALLUX_EXPORT int WINAPI GetClipBox(HDC dc, RECT* box);
// 1 with the clip region copied into `region`, 0 without a clip region, -1 on error.
PALLUX_EXPORT int WINAPI GetClipRgn(HDC dc, HRGN region);

// Mapping modes and world transforms.
PALLUX_EXPORT int WINAPI SetMapMode(HDC dc, int mode);
PALLUX_EXPORT int WINAPI GetMapMode(HDC dc);
PALLUX_EXPORT BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI GetWindowOrgEx(HDC dc, POINT* origin);
PALLUX_EXPORT BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
PALLUX_EXPORT BOOL WINAPI GetWindowExtEx(HDC dc, SIZE* extent);
PALLUX_EXPORT BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI GetViewportOrgEx(HDC dc, POINT* origin);
PALLUX_EXPORT BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
PALLUX_EXPORT BOOL WINAPI GetViewportExtEx(HDC dc, SIZE* extent);
PALLUX_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old);
PALLUX_EXPORT BOOL WINAPI ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom,
                                           SIZE* old);
PALLUX_EXPORT BOOL WINAPI ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom,
                                             SIZE* old);
PALLUX_EXPORT int WINAPI SetGraphicsMode(HDC dc, int mode);
PALLUX_EXPORT int WINAPI GetGraphicsMode(HDC dc);
PALLUX_EXPORT BOOL WINAPI SetWorldTransform(HDC dc, const XFORM* xform);
PALLUX_EXPORT BOOL WINAPI ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);
PALLUX_EXPORT BOOL WINAPI GetWorldTransform(HDC dc, XFORM* xform);
PALLUX_EXPORT BOOL WINAPI LPtoDP(HDC dc, POINT* points, int count);
PALLUX_EXPORT BOOL WINAPI DPtoLP(HDC dc, POINT* points, int count);

// ---------------------------------------------------------------------------------------------
// Bitmaps, palettes and blits. An HBITMAP holds device-independent bits (1, 4, 8, 16, 24 or 32
// bits a pixel, rows padded to 32 bits, with a colour table up to 8 bits); a bitmap made by
// CreateBitmap without a colour table is monochrome (0 black, 1 white) and takes the text and
// background colours when it is drawn on a colour device.

// Stretch-mode aliases of the older names.
constexpr int STRETCH_ANDSCANS = 1;
constexpr int STRETCH_ORSCANS = 2;
constexpr int STRETCH_DELETESCANS = 3;
constexpr int STRETCH_HALFTONE = 4;

// Raster operations (ROP3 codes with their operation index in bits 16 to 23).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATPAINT = 0x00FB0A09;
// A MaskBlt ROP4: the foreground ROP3 where the mask has a 1 bit, the background one elsewhere.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) {
  return ((back << 8) & 0xFF000000u) | fore;
}

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};

constexpr DWORD OBJ_PAL = 5;
constexpr int DEFAULT_PALETTE = 15;
constexpr DWORD CBM_INIT = 0x04;  // CreateDIBitmap: initialise the bits from the DIB
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// Bitmaps. The bits of CreateBitmap, SetBitmapBits and GetBitmapBits are rows padded to 16 bits,
// top row first; the DIB calls take rows padded to 32 bits, bottom row first unless the height
// is negative. DIB_PAL_COLORS colour tables are 16-bit indexes into the device context's
// selected palette.
PALLUX_EXPORT HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap);
PALLUX_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
PALLUX_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init,
                                            const void* bits, const BITMAPINFO* info, UINT usage);
// A bitmap whose bits the caller reads and writes at *bits; file-mapping sections are not
// supported (section must be null).
PALLUX_EXPORT HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                              void** bits, HANDLE section, DWORD offset);
// The scan lines copied (0 on failure). With no bits and biBitCount 0 the header is filled in.
PALLUX_EXPORT int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                                   BITMAPINFO* info, UINT usage);
PALLUX_EXPORT int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                                   const BITMAPINFO* info, UINT usage);
PALLUX_EXPORT LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
PALLUX_EXPORT LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);

// Palettes.
PALLUX_EXPORT HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
PALLUX_EXPORT HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// The number of entries mapped into the device's palette.
PALLUX_EXPORT UINT WINAPI RealizePalette(HDC dc);
PALLUX_EXPORT UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                            PALETTEENTRY* entries);

// Blits. Coordinates are logical units of each device context; a negative width or height of
// the destination or source mirrors the picture on that axis.
PALLUX_EXPORT BOOL WINAPI BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc,
                                 int ySrc, DWORD rop);
PALLUX_EXPORT BOOL WINAPI StretchBlt(HDC dc, int x, int y, int width, int height, HDC source,
                                     int xSrc, int ySrc, int widthSrc, int heightSrc, DWORD rop);
PALLUX_EXPORT BOOL WINAPI MaskBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc,
                                  int ySrc, HBITMAP mask, int xMask, int yMask, DWORD rop4);
// The scan lines drawn, 0 on failure. ySrc counts from the bottom row of a bottom-up DIB.
PALLUX_EXPORT int WINAPI StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc,
                                       int ySrc, int widthSrc, int heightSrc, const void* bits,
                                       const BITMAPINFO* info, UINT usage, DWORD rop);
// Copies scan lines start .. start + lines - 1 of a DIB (counted from its bottom row) without
// scaling: width and height are device pixels. The scan lines drawn, 0 on failure.
PALLUX_EXPORT int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height,
                                           int xSrc, int ySrc, UINT start, UINT lines,
                                           const void* bits, const BITMAPINFO* info, UINT usage);
// The previous mode, 0 on failure.
PALLUX_EXPORT int WINAPI SetStretchBltMode(HDC dc, int mode);
PALLUX_EXPORT int WINAPI GetStretchBltMode(HDC dc);
// Used when the device context halftones (stretch mode HALFTONE).
PALLUX_EXPORT BOOL WINAPI SetColorAdjustment(HDC dc, const COLORADJUSTMENT* adjustment);
PALLUX_EXPORT BOOL WINAPI GetColorAdjustment(HDC dc, COLORADJUSTMENT* adjustment);
// A pixel of the bitmap selected into a memory device context; CLR_INVALID elsewhere.
PALLUX_EXPORT COLORREF WINAPI GetPixel(HDC dc, int x, int y);
// The colour set, or CLR_INVALID (-1) on failure.
PALLUX_EXPORT COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);

// Text: logical fonts, text state, metrics, measuring and drawing. A font's height is in
// logical units: negative for the em height, positive for the cell height (em plus internal
// leading), 0 for the default size. Escapements are tenths of a degree counterclockwise on the
// device.

using LPINT = INT*;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);

// The metrics EnumFontFamiliesEx hands its callback: the text metrics and the font signature.
struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};
struct NEWTEXTMETRICW {
  TEXTMETRICW tm;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
struct NEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
};
struct NEWTEXTMETRICA {
  TEXTMETRICA tm;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
struct NEWTEXTMETRICEXA {
  NEWTEXTMETRICA ntmTm;
  FONTSIGNATURE ntmFontSig;
};

constexpr int LF_FULLFACESIZE = 64;
struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
};
struct ENUMLOGFONTEXA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
  BYTE elfScript[LF_FACESIZE];
};

using FONTENUMPROCW = int(CALLBACK*)(const LOGFONTW* font, const TEXTMETRICW* metrics,
                                     DWORD fontType, LPARAM param);
using FONTENUMPROCA = int(CALLBACK*)(const LOGFONTA* font, const TEXTMETRICA* metrics,
                                     DWORD fontType, LPARAM param);

constexpr DWORD OBJ_FONT = 6;

// Stock fonts (GetStockObject).
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE DEFAULT_PITCH = 0x00;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
// TEXTMETRIC.tmPitchAndFamily: the low bit set means a variable pitch; the vector and TrueType
// bits say what the font is.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// Text alignment (SetTextAlign).
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;
constexpr UINT TA_MASK = TA_BASELINE | TA_CENTER | TA_UPDATECP | TA_RTLREADING;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_RTLREADING = 0x0080;
constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
constexpr UINT ETO_PDY = 0x2000;

// DrawText formats.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;

// Fonts.
PALLUX_EXPORT HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
PALLUX_EXPORT HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
PALLUX_EXPORT HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation,
                                       int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                                       DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                                       DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
PALLUX_EXPORT HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation,
                                       int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                                       DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                                       DWORD quality, DWORD pitchAndFamily, LPCSTR face);
// Families of the device context's device: the installed faces (and the names that stand in
// for common faces) on every device context, and a printer's own device fonts on its device
// context. The callback's last answer, or 1 when nothing matched.
PALLUX_EXPORT int WINAPI EnumFontFamiliesExW(HDC dc, const LOGFONTW* font, FONTENUMPROCW proc,
                                             LPARAM param, DWORD flags);
PALLUX_EXPORT int WINAPI EnumFontFamiliesExA(HDC dc, const LOGFONTA* font, FONTENUMPROCA proc,
                                             LPARAM param, DWORD flags);

// Text state.
PALLUX_EXPORT UINT WINAPI SetTextAlign(HDC dc, UINT align);
PALLUX_EXPORT UINT WINAPI GetTextAlign(HDC dc);
PALLUX_EXPORT int WINAPI SetTextCharacterExtra(HDC dc, int extra);
PALLUX_EXPORT int WINAPI GetTextCharacterExtra(HDC dc);

// Metrics and measuring (logical units).
PALLUX_EXPORT BOOL WINAPI GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
PALLUX_EXPORT BOOL WINAPI GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
PALLUX_EXPORT int WINAPI GetTextFaceW(HDC dc, int count, LPWSTR face);
PALLUX_EXPORT int WINAPI GetTextFaceA(HDC dc, int count, LPSTR face);
PALLUX_EXPORT BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
PALLUX_EXPORT BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
// How many characters fit in maxExtent (when fit is given) and the extent of each prefix.
PALLUX_EXPORT BOOL WINAPI GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent,
                                                LPINT fit, LPINT dx, SIZE* size);
PALLUX_EXPORT BOOL WINAPI GetTextExtentExPointA(HDC dc, LPCSTR text, int count, int maxExtent,
                                                LPINT fit, LPINT dx, SIZE* size);
PALLUX_EXPORT BOOL WINAPI GetCharWidth32W(HDC dc, UINT first, UINT last, LPINT widths);
PALLUX_EXPORT BOOL WINAPI GetCharWidth32A(HDC dc, UINT first, UINT last, LPINT widths);

// Drawing text.
PALLUX_EXPORT BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
PALLUX_EXPORT BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
PALLUX_EXPORT BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect,
                                      LPCWSTR text, UINT count, const INT* dx);
PALLUX_EXPORT BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect,
                                      LPCSTR text, UINT count, const INT* dx);
// The height of the text drawn (logical units), 0 on failure. A count of -1 takes the text up
// to its terminating zero.
PALLUX_EXPORT int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
PALLUX_EXPORT int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
