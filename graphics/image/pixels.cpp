// Pixels of a described bitmap and their gray levels.
#include <cstring>

#include "graphics/core/pdev.h"
#include "graphics/gray/gray.h"
#include "graphics/image/image_private.h"
#include "platform/base/bytes.h"

namespace pallux::render {

// Reads pixels, palette colours and bit ranges from bitmap rows and turns colours into gray. Rows
// of up to 8 bits go through an index and the palette, deeper ones straight to a colour; both meet
// as a value with red in the low byte before the gray is taken. Packed pixels start at the most
// significant bit, so pixel 0 of a 1-bit row is bit 7. Positions are not checked against the row
// width; the caller keeps them inside.
BYTE PixelIndex(const BYTE* row, int bitsPerPixel, LONG x) {
  switch (bitsPerPixel) {
    case 1:
      return static_cast<BYTE>((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      return static_cast<BYTE>((x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    default:
      return row[x];
  }
}

ULONG PixelRgb(const BYTE* row, int bitsPerPixel, LONG x) {
  if (bitsPerPixel == 16) {
    const unsigned p = base::loadLe16(row + 2 * x);
    // Scaling by 255 / 31 takes the full 31 to 255, which a shift by 3 would leave at 248; 16
    // becomes 131.
    const ULONG r = ((p >> 11) & 0x1F) * 255 / 31;
    const ULONG g = ((p >> 5) & 0x3F) * 255 / 63;
    const ULONG b = (p & 0x1F) * 255 / 31;
    return r | (g << 8) | (b << 16);
  }
  const BYTE* p = row + static_cast<std::ptrdiff_t>(x) * (bitsPerPixel / 8);
  return p[2] | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[0]) << 16);
}

ULONG PaletteEntry(const BitmapDesc& bitmap, ULONG index) {
  if (bitmap.palette == nullptr || index >= bitmap.paletteCount) return 0;
  return bitmap.palette[index] & 0xFFFFFF;
}

BYTE GrayOf(const PDEV* pdev, ULONG rgb) {
  const auto r = static_cast<BYTE>(rgb & 0xFF);
  const auto g = static_cast<BYTE>((rgb >> 8) & 0xFF);
  const auto b = static_cast<BYTE>((rgb >> 16) & 0xFF);
  if (pdev->blitState == 0) return RgbToGray(pdev, r, g, b);
  // The weights add up to 100, so white stays 255; red 200, green 100, blue 50 give 12450 / 100 =
  // 124.
  return static_cast<BYTE>((30 * r + 59 * g + 11 * b) / 100);
}

BYTE PixelGray(const PDEV* pdev, const BitmapDesc& bitmap, const BYTE* row, LONG x) {
  if (bitmap.bitsPerPixel <= 8)
    return GrayOf(pdev, PaletteEntry(bitmap, PixelIndex(row, bitmap.bitsPerPixel, x)));
  return GrayOf(pdev, PixelRgb(row, bitmap.bitsPerPixel, x));
}

// For 10 one-bit items from bit 3, shift is 3 and two bytes come out: the first joins 5 bits of
// in[0] with 3 of in[1], the second is in[1] moved up with zeros behind. Bits after the last item
// are not cleared in general.
void ExtractBits(const BYTE* row, LONG first, LONG count, int bits, BYTE* out) {
  const LONG startBit = first * bits;
  const LONG totalBits = count * bits;
  const LONG bytes = (totalBits + 7) / 8;
  const int shift = static_cast<int>(startBit % 8);
  const BYTE* in = row + startBit / 8;
  if (shift == 0) {
    if (bytes > 0) std::memcpy(out, in, static_cast<std::size_t>(bytes));
    return;
  }
  // The byte after the last one holding a wanted bit is not read.
  const LONG lastIn = (startBit + totalBits - 1) / 8 - startBit / 8;
  for (LONG i = 0; i < bytes; ++i) {
    const unsigned hi = in[i];
    const unsigned lo = i + 1 <= lastIn ? in[i + 1] : 0;
    out[i] = static_cast<BYTE>((hi << shift) | (lo >> (8 - shift)));
  }
}

bool PaletteIsBlackWhite(const BitmapDesc& bitmap) {
  // A missing or short palette passes as black and white, and PaletteStartsWithWhite then answers
  // false, so index 0 is taken as black.
  if (bitmap.paletteCount < 2 || bitmap.palette == nullptr) return true;
  const ULONG a = bitmap.palette[0] & 0xFFFFFF;
  const ULONG b = bitmap.palette[1] & 0xFFFFFF;
  return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

bool PaletteStartsWithWhite(const BitmapDesc& bitmap) {
  return bitmap.paletteCount >= 2 && bitmap.palette != nullptr &&
         (bitmap.palette[0] & 0xFFFFFF) == 0xFFFFFF;
}

}  // namespace pallux::render
