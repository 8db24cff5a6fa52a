// The graphics engine as a printer driver sees it: the records of the driver interface (enable
// data, the entry-point table, device capabilities, surfaces, palettes, glyph sets) and the
// engine services (Eng...). These are in-memory records of one process, so pointers keep their
// native size; GDIINFO keeps its 304-byte layout because drivers copy it by size.
#pragma once

#include <cstddef>

#include "platform/base/devmode.h"
#include "platform/base/gdidef.h"
#include "platform/base/windef.h"
#include "platform/base/wintypes.h"

using FLONG = ULONG;
using PVOID = void*;
// Entries are stored as a generic function pointer and cast back to their own type.
using PFN = void (*)();
using HGLYPH = ULONG;
using LDECI4 = LONG;
using FIX = LONG;
using MIX = ULONG;
using ROP4 = ULONG;
using IDENT = ULONG;
using PWSTR = WCHAR*;
using PDWORD = DWORD*;
using PULONG = ULONG*;

// Engine-side handles: values from the engine's handle tables. DHPDEV and DHSURF are the
// driver's own pointers, handed back to it unchanged.
struct HSURF__;
using HSURF = HSURF__*;
struct HDEV__;
using HDEV = HDEV__*;
struct DHPDEV__;
using DHPDEV = DHPDEV__*;
struct DHSURF__;
using DHSURF = DHSURF__*;
using HDRVOBJ = HANDLE;

constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
constexpr ULONG DDI_DRIVER_VERSION_SP3 = 0x00020003;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;
// The version this engine announces to DrvEnableDriver.
constexpr ULONG ENGINE_DDI_VERSION = DDI_DRIVER_VERSION_NT5;

// DrvQueryDriverInfo query.
constexpr DWORD DRVQUERY_USERMODE = 1;

// Driver function indexes (DRVFN.iFunc).
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvOffset = 6;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvSetPointerShape = 29;
constexpr ULONG INDEX_DrvMovePointer = 30;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvSynchronize = 38;
constexpr ULONG INDEX_DrvSaveScreenBits = 40;
constexpr ULONG INDEX_DrvGetModes = 41;
constexpr ULONG INDEX_DrvFree = 42;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvQueryFontCaps = 44;
constexpr ULONG INDEX_DrvLoadFontFile = 45;
constexpr ULONG INDEX_DrvUnloadFontFile = 46;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
constexpr ULONG INDEX_DrvQueryFontFile = 51;
constexpr ULONG INDEX_DrvMovePanning = 52;
constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
constexpr ULONG INDEX_DrvSetPixelFormat = 54;
constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
constexpr ULONG INDEX_DrvSwapBuffers = 56;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_LAST = 89;

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

// Colour description of the device (CIE chromaticities, gammas, dye mixes).
struct CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};

struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

// Device capabilities the driver fills at DrvEnablePDEV. The three halftone pattern fields
// are 32-bit values (unused by this engine) so the record keeps its 304 bytes.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  ULONG pHTPatA;
  ULONG pHTPatB;
  ULONG pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
static_assert(sizeof(GDIINFO) == 304);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, szlPhysSize) == 96);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, ulDevicePelsDPI) == 228);
static_assert(offsetof(GDIINFO, flShadeBlend) == 292);

constexpr ULONG GDI_DRIVER_VERSION = 0x4000;
constexpr ULONG DT_RASPRINTER_TECH = 2;
constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x00000002;
constexpr ULONG HT_FORMAT_1BPP = 0;
constexpr ULONG HT_FORMAT_32BPP = 7;
constexpr ULONG HT_PATSIZE_DEFAULT = 7;
constexpr ULONG PRIMARY_ORDER_ABC = 0;

// Device information the driver fills at DrvEnablePDEV.
struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

// Graphics caps (DEVINFO.flGraphicsCaps).
constexpr FLONG GCAPS_BEZIERS = 0x00000001;
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_VECTORFONT = 0x00000200;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_ASYNCCHANGE = 0x00000800;
constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;
constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
constexpr FLONG GCAPS_ARBRUSHOPAQUE = 0x00008000;

// Bitmap formats.
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
// Bits per pixel of a bitmap format, 0 for an unknown one.
constexpr ULONG BitsPerPixelOfFormat(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
    default:
      return 0;
  }
}
// EngCreateBitmap flags.
constexpr FLONG BMF_TOPDOWN = 0x0001;
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;

// Surface types (SURFOBJ.iType).
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

// Drawing calls a driver hooks (EngAssociateSurface).
constexpr FLONG HOOK_BITBLT = 0x00000001;
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;

// A surface as the engine lends it to the driver (EngLockSurface, or the pso of an entry
// point). pvScan0 is the first scan line in memory order; lDelta is negative for bottom-up.
struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// Palettes.
struct PALOBJ {
  ULONG ulReserved;
};
constexpr ULONG PAL_INDEXED = 0x00000001;
constexpr ULONG PAL_BITFIELDS = 0x00000002;
constexpr ULONG PAL_RGB = 0x00000004;
constexpr ULONG PAL_BGR = 0x00000008;

// Dither formats (DEVINFO.iDitherFormat) share the BMF_ values.

// Glyph sets: runs of consecutive UTF-16 characters, each with its glyph handles.
struct WCRUN {
  WCHAR wcLow;
  USHORT cGlyphs;
  HGLYPH* phg;
};

struct FD_GLYPHSET {
  ULONG cjThis;
  FLONG flAccel;
  ULONG cGlyphsSupported;
  ULONG cRuns;
  WCRUN awcrun[1];
};
constexpr FLONG GS_UNICODE_HANDLES = 0x00000001;
constexpr FLONG GS_8BIT_HANDLES = 0x00000002;
constexpr FLONG GS_16BIT_HANDLES = 0x00000004;

// Objects the drawing entry points receive; this engine does not hand them out yet, so they
// are declared for the entry points' signatures only.
struct CLIPOBJ;
struct XLATEOBJ;
struct BRUSHOBJ;
struct PATHOBJ;
struct STROBJ;
struct FONTOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct IFIMETRICS;
struct GLYPHDATA;
struct FD_DEVICEMETRICS;
struct TREE;

// DrvEndDoc flag.
constexpr FLONG ED_ABORTDOC = 0x00000001;

// EngAllocMem flag.
constexpr ULONG FL_ZERO_MEMORY = 0x00000001;

// The driver entry points the engine calls (a driver exports the first three and hands the
// rest over in its DRVFN table).
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD query, PVOID buffer, DWORD cbBuf, PDWORD needed);
using PFN_DrvEnableDriver = BOOL (*)(ULONG engineVersion, ULONG cj, DRVENABLEDATA* data);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* devmode, PWSTR logAddress, ULONG cPatterns,
                                     HSURF* patterns, ULONG cjCaps, ULONG* devCaps /* GDIINFO */,
                                     ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, PWSTR deviceName,
                                     HANDLE printer);
using PFN_DrvCompletePDEV = void (*)(DHPDEV pdev, HDEV hdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV oldPdev, DHPDEV newPdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV pdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV pdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV pdev);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, PWSTR docName, DWORD jobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* origin);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* origin);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut,
                                PVOID out);

// Engine services.

// Palettes: PAL_INDEXED takes cColors entries (0x00BBGGRR); PAL_BITFIELDS the three masks;
// PAL_RGB and PAL_BGR nothing more. Null with ERROR_INVALID_PARAMETER on a bad mode.
PALLUX_EXPORT HPALETTE WINAPI EngCreatePalette(ULONG mode, ULONG cColors, ULONG* colors,
                                               FLONG flRed, FLONG flGreen, FLONG flBlue);
PALLUX_EXPORT BOOL WINAPI EngDeletePalette(HPALETTE palette);

// An engine-managed bitmap. width is the scan-line size in bytes (0: computed, rows padded to
// 32 bits); bits, when given, is the caller's memory (kept by the caller). Rows are bottom-up
// unless BMF_TOPDOWN. The memory is zeroed unless BMF_NOZEROINIT.
PALLUX_EXPORT HBITMAP WINAPI EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags,
                                             PVOID bits);
// A surface the driver draws itself (no bits).
PALLUX_EXPORT HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat);
// Ties a surface to a device and says which drawing calls the driver hooks.
PALLUX_EXPORT BOOL WINAPI EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks);
// The engine renders a page on this surface band by band (DrvStartBanding / DrvNextBand).
PALLUX_EXPORT BOOL WINAPI EngMarkBandingSurface(HSURF surface);
PALLUX_EXPORT BOOL WINAPI EngDeleteSurface(HSURF surface);
// Bitmaps are surfaces: an HBITMAP from EngCreateBitmap is also an HSURF.
PALLUX_EXPORT SURFOBJ* WINAPI EngLockSurface(HSURF surface);
PALLUX_EXPORT void WINAPI EngUnlockSurface(SURFOBJ* surface);
// Fills the rectangle (clipped to the bitmap) with the colour index. A device surface has no
// bits here (the driver draws it), so erasing it does nothing and succeeds.
PALLUX_EXPORT BOOL WINAPI EngEraseSurface(SURFOBJ* surface, RECTL* rect, ULONG color);

// The glyph set of an 8-bit code page (0: the system's ANSI code page) for cChars codes from
// firstChar: glyph handles are the codes; each code maps to its UTF-16 character. Freed with
// EngFreeMem. Null on failure.
PALLUX_EXPORT FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT codePage, INT firstChar, INT cChars);

PALLUX_EXPORT PVOID WINAPI EngAllocMem(ULONG flags, ULONG cjMemSize, ULONG tag);
PALLUX_EXPORT void WINAPI EngFreeMem(PVOID memory);

// Output to the printer's current job (the spooler's WritePrinter).
PALLUX_EXPORT BOOL WINAPI EngWritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf,
                                          LPDWORD written);
// The spooler's GetPrinterDataW.
PALLUX_EXPORT DWORD WINAPI EngGetPrinterData(HANDLE printer, LPWSTR valueName, LPDWORD type,
                                             LPBYTE data, DWORD nSize, LPDWORD needed);
PALLUX_EXPORT void WINAPI EngSetLastError(ULONG error);
