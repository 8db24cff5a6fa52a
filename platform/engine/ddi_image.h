// Colour translation objects: how the engine tells a driver to map the colours of a source
// bitmap into the device's colours during a blit. The driver reads the source palette
// (XLATEOBJ_cGetPalette), translates single colours (XLATEOBJ_iXlate) or reads the index vector
// (XLATEOBJ_piVector) of an indexed source.
#pragma once

#include <optional>

#include "platform/engine/winddi.h"

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;  // entries of pulXlate (XO_TABLE)
  ULONG* pulXlate;
};

// XLATEOBJ.flXlate.
constexpr FLONG XO_TRIVIAL = 0x00000001;
constexpr FLONG XO_TABLE = 0x00000002;
constexpr FLONG XO_TO_MONO = 0x00000004;

// Which palette XLATEOBJ_cGetPalette reads.
constexpr ULONG XO_SRCPALETTE = 1;
constexpr ULONG XO_DESTPALETTE = 2;

// The image of one source colour (an index, or a packed colour of the source's palette type) in
// the destination: an index of an indexed destination, else a packed colour.
PALLUX_EXPORT ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* xlate, ULONG color);
// Copies up to cPal entries of the source or destination palette (0x00BBGGRR for indexed
// palettes) and gives the number copied; with no buffer, the number of entries there are. 0 for
// a palette that is not indexed or a bad request.
PALLUX_EXPORT ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* xlate, ULONG iPal, ULONG cPal,
                                                ULONG* pPal);
// The translation vector of an indexed source (cEntries entries), or null.
PALLUX_EXPORT ULONG* WINAPI XLATEOBJ_piVector(XLATEOBJ* xlate);

namespace pallux::engine {

// One side of a translation: an engine palette's mode (PAL_INDEXED, PAL_RGB, PAL_BGR,
// PAL_BITFIELDS) and its entries (indexed) or masks (bit fields).
struct XlatePalette {
  ULONG mode = PAL_RGB;
  const ULONG* colors = nullptr;
  ULONG count = 0;
};

// The translation the engine hands to a blit from source to destination: trivial when both
// sides are the same, with an index vector when the source is indexed. Freed by deleteXlate.
PALLUX_API XLATEOBJ* createXlate(const XlatePalette& source, const XlatePalette& destination);
PALLUX_API void deleteXlate(XLATEOBJ* xlate);
// The value of a colour 0x00BBGGRR in a palette, when the palette has that very colour (a
// translation there and back gives it again); none when its nearest is another colour.
PALLUX_API std::optional<ULONG> exactColor(const XlatePalette& palette, ULONG rgb);

}  // namespace pallux::engine
