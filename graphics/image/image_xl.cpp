// PCL XL images: one bit per pixel in the gray colour space, each row run-length coded (or all
// rows plain when the image mode asks for no compression).
#include <cstring>

#include "graphics/core/pdev.h"
#include "graphics/image/image_private.h"
#include "graphics/output/writer.h"
#include "graphics/pclxl/pclxl.h"

namespace pallux::render {

namespace {

constexpr BYTE kXlGray = 1;
constexpr BYTE kXlNoCompression = 0;
constexpr BYTE kXlRleCompression = 1;
constexpr BYTE kXlOpaque = 0;

}  // namespace

int EmitImageXl(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                const ImageRect* dest, DWORD rop3) {
  if (pdev == nullptr || bitmap == nullptr || source == nullptr || dest == nullptr ||
      bitmap->scan0 == nullptr || source->width < 0 || source->height < 0)
    return 0;
  if (bitmap->bitsPerPixel != 1) return 0;
  const LONG w = source->width;
  const int rowBytes = static_cast<int>((w + 7) / 8);
  const int padded = (rowBytes + 3) & ~3;
  auto row = ScratchBytes(static_cast<std::size_t>(padded));
  if (row == nullptr) return 0;
  // The last 16 rows and their coding: a dithered enlarged picture repeats its rows 16 rows on,
  // as its dither does, and a row like the one 16 before is coded as that one was.
  constexpr LONG kRemembered = 16;
  std::unique_ptr<BYTE[]> earlier;
  std::unique_ptr<BYTE[]> coded;
  int codedLength[kRemembered] = {};
  // Each coded row follows its ReadImage head, and goes with it in one write.
  const int room = kXlReadImageHeadBytes + RasterCodedRoom(padded);
  const bool plain = pdev->settings.priv.ImageMode == 3;
  if (!plain) {
    earlier = ScratchBytes(static_cast<std::size_t>(padded) * kRemembered);
    coded = ScratchBytes(static_cast<std::size_t>(room) * kRemembered);
    if (earlier == nullptr || coded == nullptr) return 0;
  }

  DrawnState& drawn = pdev->xl.drawn;
  if (drawn.sourceTransparency == 0) {
    XlSetSourceTxMode(pdev, kXlOpaque);
    drawn.sourceTransparency = 1;
  }
  if (drawn.patternTransparency == 0) {
    XlSetPaintTxMode(pdev, kXlOpaque);
    drawn.patternTransparency = 1;
  }
  const DWORD rop = (rop3 >> 16) & 0xFF;
  if (rop != pdev->xl.rop || pdev->xl.ropResend != 0) {
    XlSetRop(pdev, static_cast<BYTE>(rop));
    pdev->xl.rop = rop;
    pdev->xl.ropResend = 0;
  }
  XlSetColorSpace(pdev, kXlGray);
  XlSetCursor(pdev, static_cast<SHORT>(dest->x), static_cast<SHORT>(dest->y));
  XlBeginImage(pdev, static_cast<WORD>(w), static_cast<WORD>(source->height),
               static_cast<WORD>(dest->width), static_cast<WORD>(dest->height));

  // In the gray space 0 is black: a palette of white then black is turned round.
  const bool invert = bitmap->paletteCount >= 2 && bitmap->palette != nullptr &&
                      (bitmap->palette[0] & 0xFFFFFF) == 0xFFFFFF &&
                      (bitmap->palette[1] & 0xFFFFFF) == 0;
  const auto takeRow = [&](LONG r) {
    ExtractBits(SourceRow(*bitmap, *source, r), source->x, w, 1, row.get());
    if (invert)
      for (int i = 0; i < rowBytes; ++i) row[i] = static_cast<BYTE>(~row[i]);
  };
  if (plain) {
    XlReadImage(pdev, 0, static_cast<WORD>(source->height), kXlNoCompression,
                static_cast<DWORD>(padded) * static_cast<DWORD>(source->height));
    for (LONG r = 0; r < source->height; ++r) {
      takeRow(r);
      XlWriteData(pdev, row.get(), static_cast<std::size_t>(padded));
    }
  } else {
    for (LONG r = 0; r < source->height; ++r) {
      takeRow(r);
      const auto slot = static_cast<std::size_t>(r % kRemembered);
      BYTE* before = earlier.get() + slot * static_cast<std::size_t>(padded);
      BYTE* code = coded.get() + slot * static_cast<std::size_t>(room);
      if (r < kRemembered ||
          std::memcmp(before, row.get(), static_cast<std::size_t>(padded)) != 0) {
        std::memcpy(before, row.get(), static_cast<std::size_t>(padded));
        const int n = PackBitsRow(row.get(), padded, code + kXlReadImageHeadBytes, true);
        codedLength[slot] = XlEncodeReadImage(code, static_cast<WORD>(r), 1, kXlRleCompression,
                                              static_cast<DWORD>(n)) +
                            n;
      } else {
        code[1] = static_cast<BYTE>(r);
        code[2] = static_cast<BYTE>(r >> 8);
      }
      XlWriteData(pdev, code, static_cast<std::size_t>(codedLength[slot]));
    }
  }
  XlEndImage(pdev);
  return 1;
}

}  // namespace pallux::render
