// Entry points whose work lives in the drawing, text, font and escape code. Until that
// code is in, each checks its device context and then declines cleanly (ERROR_NOT_SUPPORTED and
// the failure value of its type).
#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"

namespace pallux::render {

namespace {

// FALSE-style result after the context check: ERROR_INVALID_PARAMETER for a bad context, else
// ERROR_NOT_SUPPORTED.
template <typename T>
T decline(const void* pdev, T failure) {
  EngSetLastError(PdevIsValid(pdev) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
  return failure;
}

}  // namespace

BOOL DrvTextOut(SURFOBJ* surface, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                POINTL*, MIX) {
  return decline(PdevOfSurface(surface), FALSE);
}

IFIMETRICS* DrvQueryFont(DHPDEV pdev, ULONG_PTR, ULONG, ULONG_PTR*) {
  return decline<IFIMETRICS*>(pdev, nullptr);
}

PVOID DrvQueryFontTree(DHPDEV pdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  return decline<PVOID>(pdev, nullptr);
}

LONG DrvQueryFontData(DHPDEV pdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  return decline(pdev, FD_ERROR);
}

ULONG DrvGetGlyphMode(DHPDEV pdev, FONTOBJ*) {
  return decline<ULONG>(pdev, 0);
}

BOOL DrvQueryAdvanceWidths(DHPDEV pdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
  return decline(pdev, FALSE);
}

ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  return decline<ULONG>(PdevOfSurface(surface), 0);
}

ULONG DrvDitherColor(DHPDEV pdev, ULONG, ULONG, ULONG*) {
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return DCR_HALFTONE;
}

}  // namespace pallux::render
