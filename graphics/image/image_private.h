// What the image writers share: reading pixels of a described bitmap, gray levels and the
// PackBits form with or without the trailing zeros.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "graphics/image/image.h"

namespace pallux::render {

// The first byte of row r of the source rectangle.
inline const BYTE* SourceRow(const BitmapDesc& bitmap, const ImageRect& source, LONG r) {
  return bitmap.scan0 + static_cast<std::ptrdiff_t>(source.y + r) * bitmap.stride;
}

// Palette index of pixel x of a row of 1, 4 or 8 bits.
BYTE PixelIndex(const BYTE* row, int bitsPerPixel, LONG x);
// Colour 0x00BBGGRR of pixel x of a 16 (5-6-5), 24 or 32-bit row (blue, green, red bytes).
ULONG PixelRgb(const BYTE* row, int bitsPerPixel, LONG x);
// Entry i of the palette, black when there is none.
ULONG PaletteEntry(const BitmapDesc& bitmap, ULONG index);
// The gray of a colour: through the job's tone curve, unless the engine already adjusted the
// colours for a blit it halftoned.
BYTE GrayOf(const PDEV* pdev, ULONG rgb);
// The gray of pixel x of any supported row.
BYTE PixelGray(const PDEV* pdev, const BitmapDesc& bitmap, const BYTE* row, LONG x);

// `count` items of `bits` bits from bit `first` of the row, moved to start at the most
// significant bit of out.
void ExtractBits(const BYTE* row, LONG first, LONG count, int bits, BYTE* out);

// PackBits (PCL method 2 form); the trailing zero bytes are dropped unless kept.
int PackBitsRow(const BYTE* row, int n, BYTE* out, bool keepTrailingZeros);

// Zero-filled scratch memory, null when it cannot be had.
inline std::unique_ptr<BYTE[]> ScratchBytes(std::size_t size) {
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size == 0 ? 1 : size]());
}

constexpr BYTE kLastByteMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

}  // namespace pallux::render
