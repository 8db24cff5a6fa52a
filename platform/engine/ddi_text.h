// The text records of the driver interface: the font object of a text call (FONTOBJ) with its
// glyphs (GLYPHDATA, GLYPHBITS, or outlines as PATHOBJ), the string object (STROBJ) with the
// glyph positions (GLYPHPOS), and the engine services that read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_font.h"
#include "platform/engine/winddi.h"

// FONTOBJ.flFontType.
constexpr FLONG FO_TYPE_RASTER = 0x00000001;
constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG FO_EM_HEIGHT = 0x00008000;
constexpr FLONG FO_VERT_FACE = 0x00800000;
constexpr FLONG FO_DBCS_FONT = 0x01000000;

struct FONTOBJ {
  ULONG iUniq;  // unique for the font's realization (face, size, transform)
  ULONG iFace;  // the face index, 1-based; 0 is never a face
  ULONG cxMax;  // widest glyph, device pixels
  FLONG flFontType;
  ULONG_PTR iTTUniq;  // the same for every realization of one font file
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;  // the driver's
  PVOID pvProducer;  // the font driver's
};

// FONTOBJ_cGetGlyphs modes.
constexpr ULONG FO_HGLYPHS = 0;
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

// A glyph image: rows of 1-bit pixels, top row first, each padded to a byte, the most
// significant bit leftmost; ptlOrigin is the top-left pixel relative to the glyph's origin.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};

union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;  // the outline, 28.4 device coordinates relative to the glyph's origin
};

// 32.32 fixed point.
struct POINTQF {
  std::int64_t x;
  std::int64_t y;
};

struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;          // advance along the baseline, 28.4
  FIX fxA;          // from the origin to the ink's leading edge
  FIX fxAB;         // from the origin to the ink's trailing edge
  FIX fxInkTop;     // ink above the baseline (upwards positive)
  FIX fxInkBottom;  // ink bottom, the same sense
  RECTL rclInk;     // relative to the origin, device pixels
  POINTQF ptqD;     // the advance vector
};

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;  // the glyph's image, when the engine has made it
  POINTL ptl;      // the glyph's origin, device pixels
};

// STROBJ.flAccel.
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000400;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;  // fixed advance of every glyph, 0 when they differ
  RECTL rclBkGround;
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;  // the text, null for glyph-index text
};

// The font's transform from its notional space (font units, y downwards) to device pixels.
PALLUX_EXPORT XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* font);
PALLUX_EXPORT IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* font);
// The glyph's data in *glyphData (kept by the font object): its image in FO_GLYPHBITS mode,
// its outline in FO_PATHOBJ mode. 1 for the one glyph asked for, 0 on failure (last error).
PALLUX_EXPORT ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count,
                                              HGLYPH* glyphs, PVOID* glyphData);
// The font's TrueType file as the engine holds it (its size in *size); null for a font that
// has none.
PALLUX_EXPORT PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size);

// Starts the enumeration of the string's glyph positions over.
PALLUX_EXPORT void WINAPI STROBJ_vEnumStart(STROBJ* str);
// The next batch of positions: TRUE while more follow.
PALLUX_EXPORT BOOL WINAPI STROBJ_bEnum(STROBJ* str, ULONG* count, GLYPHPOS** positions);

// The string's code page, 0 for the system's ANSI code page.
PALLUX_EXPORT DWORD WINAPI STROBJ_dwGetCodePage(STROBJ* str);

// ---- Device fonts: what the engine asks a driver about its own fonts ----

// DrvQueryFontTree modes.
constexpr ULONG QFT_LIGATURES = 1;
constexpr ULONG QFT_KERNPAIRS = 2;
constexpr ULONG QFT_GLYPHSET = 3;
// DrvQueryFontData modes.
constexpr ULONG QFD_GLYPHANDBITMAP = 1;
constexpr ULONG QFD_GLYPHANDOUTLINE = 2;
constexpr ULONG QFD_MAXEXTENTS = 3;
// DrvQueryAdvanceWidths modes.
constexpr ULONG QAW_GETWIDTHS = 0;
constexpr ULONG QAW_GETEASYWIDTHS = 1;
// FONTOBJ types the font escapes tell apart (the font object's flFontType): RASTER_FONTTYPE,
// DEVICE_FONTTYPE and TRUETYPE_FONTTYPE are shared with GDI's font enumeration (gdidef.h).
constexpr FLONG FO_CFF = 0x00100000;

struct POINTE {
  FLOATL x;
  FLOATL y;
};

struct FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
};

// A device font's extents at one transform.
struct FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;  // unit vector along the baseline
  POINTE pteSide;  // unit vector up the ascender
  LONG lD;         // fixed advance, 0 for proportional fonts
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124);
static_assert(offsetof(FD_DEVICEMETRICS, cxMax) == 64);
static_assert(offsetof(FD_DEVICEMETRICS, lNonLinearExtLeading) == 92);

// The engine's text renderer: the opaque rectangle filled with the opaque brush, the extra
// rectangles and the glyphs' images with the foreground brush, all within the clip, on a surface
// with bits.
PALLUX_EXPORT BOOL WINAPI EngTextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip,
                                     RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
                                     BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                BRUSHOBJ*, POINTL*, MIX);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV, ULONG_PTR file, ULONG face, ULONG_PTR* id);
using PFN_DrvDestroyFont = void (*)(FONTOBJ*);
using PFN_DrvQueryFontTree = PVOID (*)(DHPDEV, ULONG_PTR file, ULONG face, ULONG mode,
                                       ULONG_PTR* id);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV, FONTOBJ*, ULONG mode, HGLYPH* glyphs,
                                           PVOID widths, ULONG count);
