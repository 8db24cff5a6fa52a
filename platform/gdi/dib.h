// Device-independent bitmaps handed in by programs (BITMAPINFO and bits): their header checked
// and read once, for the bitmap calls and the blits.
#pragma once

#include <optional>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace pallux::gdi {

struct DibFormat {
  LONG width = 0;
  LONG height = 0;  // rows, positive
  bool topDown = false;
  WORD bitsPerPixel = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};   // BI_BITFIELDS only
  std::vector<RGBQUAD> colors;  // up to 8 bits a pixel, resolved to colours

  std::size_t stride() const {
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
  }
  PixelFormat pixels() const;
};

// The format of a DIB: a header of at least 40 bytes, one plane, 1, 4, 8, 16, 24 or 32 bits,
// BI_RGB or BI_BITFIELDS (16 and 32 bits); DIB_PAL_COLORS tables are indexes into `palette`.
// Nothing (ERROR_INVALID_PARAMETER set) for anything else or a bitmap too large to address.
std::optional<DibFormat> readDibFormat(const BITMAPINFO* info, UINT usage, const Palette& palette);

}  // namespace pallux::gdi
