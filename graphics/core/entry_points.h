// The driver's entry points as the engine calls them through the table handed over by
// DrvEnableDriver. Each one checks its device context first (ERROR_INVALID_PARAMETER and the
// failure value of its type when the context is not valid).
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::render {

// The table handed to the engine, and its length.
extern const DRVFN kDriverFunctions[];
extern const ULONG kDriverFunctionCount;

DHPDEV DrvEnablePDEV(DEVMODEW* devmode, PWSTR logAddress, ULONG cPatterns, HSURF* patterns,
                     ULONG cjCaps, ULONG* devCaps, ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev,
                     PWSTR deviceName, HANDLE printer);
void DrvCompletePDEV(DHPDEV pdev, HDEV hdev);
BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev);
void DrvDisablePDEV(DHPDEV pdev);
HSURF DrvEnableSurface(DHPDEV pdev);
void DrvDisableSurface(DHPDEV pdev);

// Entry points built elsewhere (document and page, drawing, text, fonts, escapes).
BOOL DrvCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dstRect,
                 POINTL* srcPoint);
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin, MIX mix);
BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* origin, LINEATTRS* line, MIX mix);
BOOL DrvStartDoc(SURFOBJ* surface, PWSTR docName, DWORD jobId);
BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags);
BOOL DrvStartPage(SURFOBJ* surface);
BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
               POINTL* brushOrigin, ROP4 rop);
BOOL DrvStretchBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* adjust, POINTL* halftoneOrigin, RECTL* dstRect, RECTL* srcRect,
                   POINTL* maskPoint, ULONG mode);
IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                      PVOID buffer, ULONG size);
BOOL DrvSendPage(SURFOBJ* surface);
BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin,
                 MIX mix, FLONG options);
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin,
                          MIX mix, FLONG options);
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* xlate, ULONG hatch);
ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out);
ULONG DrvGetGlyphMode(DHPDEV pdev, FONTOBJ* font);
BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                           ULONG count);
ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG cjIn, PVOID in,
                        ULONG cjOut, PVOID out);
BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin);
BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin);
ULONG DrvDitherColor(DHPDEV pdev, ULONG mode, ULONG rgb, ULONG* dither);

// DrvQueryFontData's failure value.
constexpr LONG FD_ERROR = -1;
// DrvDitherColor: let the engine halftone the colour.
constexpr ULONG DCR_HALFTONE = 2;

}  // namespace pallux::render
