// PostScript images: the procedures ImGray, ImIndex and ImRGB of the procedure set, their data
// RunLength-encoded (unless the image mode says not to) and in ASCII85 (unless the job is
// binary).
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/image/image_private.h"
#include "graphics/output/encoders.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {

namespace {

// Sends a rectangle of a bitmap to the job as one PostScript image. The depth, the palette and
// allowColor pick the image kind; a matching head goes out, then each row is converted into one
// reused buffer, run-length coded if wanted, and written. The colour order of 24 and 32-bit rows
// is settled once, before the rows, so that the translation is called per pixel only where no
// fixed byte order will do. Every return of 0 comes before the image head, so a refused image is
// never left half begun.
enum class PsKind { Indexed, Gray8, Gray1, Rgb };

// How the colours of 24 and 32-bit rows reach the RGB bytes.
enum class RgbOrder { Exchanged, AsStored, Translated };

// Translates one full byte at each of the four positions and looks where it comes out. 0xFF giving
// 0xFF0000 and the reverse, with green kept and the top byte dropped, is a plain swap of red and
// blue. No translation counts as that swap too, since the rows hold blue, green, red.
RgbOrder probeTranslation(XLATEOBJ* xlate) {
  if (xlate == nullptr) return RgbOrder::Exchanged;
  const ULONG probes[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  ULONG images[4];
  for (int i = 0; i < 4; ++i) images[i] = XLATEOBJ_iXlate(xlate, probes[i]);
  if (images[0] == 0xFF0000 && images[1] == 0xFF00 && images[2] == 0xFF && images[3] == 0)
    return RgbOrder::Exchanged;
  // The top byte must survive as well: a translation that keeps the three colours but clears
  // 0xFF000000 falls through to Translated, which gives the same bytes by a call per pixel.
  if (std::memcmp(images, probes, sizeof probes) == 0) return RgbOrder::AsStored;
  return RgbOrder::Translated;
}

}  // namespace

int EmitImagePs(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                const ImageRect* dest, XLATEOBJ* xlate, DWORD rop3, bool allowColor) {
  if (pdev == nullptr || bitmap == nullptr || source == nullptr || dest == nullptr ||
      bitmap->scan0 == nullptr)
    return 0;
  const int bpp = bitmap->bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    PsLineNote(pdev, " DIB-???bpp");
    return 0;
  }
  // An indexed bitmap of 4 or 8 bits means nothing without its colours.
  if (bpp > 1 && bpp <= 8 && (bitmap->paletteCount == 0 || bitmap->palette == nullptr)) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  bool runLength = priv.ImageMode != 3 && priv.ImageMode != 19;
  const bool ascii85 = (priv.JobFlags & 0x1) == 0;
  // The inversion is passed to the image head alone; the row data below are the same with or
  // without it.
  const bool invert = rop3 == kRopNotSrcCopy;
  const LONG w = source->width;
  const LONG h = source->height;

  PsKind kind;
  // A 1-bit bitmap without a palette counts as black and white and lands here; one with two other
  // colours is treated like the deeper indexed bitmaps.
  if (bpp == 1 && PaletteIsBlackWhite(*bitmap))
    kind = PsKind::Gray1;
  else if (bpp <= 8)
    kind = allowColor ? PsKind::Indexed : PsKind::Gray8;
  else
    kind = allowColor ? PsKind::Rgb : PsKind::Gray8;
  if (kind == PsKind::Rgb) runLength = false;

  // Bytes of one converted row.
  LONG rowBytes = 0;
  switch (kind) {
    case PsKind::Indexed:
      rowBytes = (w * bpp + 7) / 8;
      break;
    case PsKind::Gray1:
      rowBytes = (w + 7) / 8;
      break;
    case PsKind::Gray8:
      rowBytes = w;
      break;
    case PsKind::Rgb:
      rowBytes = 3 * w;
      break;
  }
  auto row = ScratchBytes(static_cast<std::size_t>(rowBytes));
  if (row == nullptr) return 0;
  std::unique_ptr<BYTE[]> coded;
  // One length byte for every 128 data bytes and a little over: 300 bytes give 300 + 2 + 2 = 304.
  const int codedRoom = static_cast<int>(rowBytes) + static_cast<int>(rowBytes) / 128 + 2;
  if (runLength) {
    // Twice the row is the larger size except for rows under 2 bytes: 1 byte gives 2 against 3.
    // The encoder is later told this same size, so both expressions must change together.
    coded = ScratchBytes(static_cast<std::size_t>(std::max(2 * rowBytes, LONG{codedRoom})));
    // Without room for the encoder the data go plain.
    if (coded == nullptr) runLength = false;
  }

  // The widths and heights are written as they are: a mirrored destination has a negative
  // width, which scales the image over to the left.
  const LONG dw = dest->width;
  const LONG dh = dest->height;
  // Filled in only after the buffers are had, because a failed allocation clears runLength and the
  // head must describe the data that really follow.
  const PsImagePlace at{runLength, ascii85, w, h, dw, dh, dest->x, dest->y};
  switch (kind) {
    case PsKind::Indexed:
      PsBeginIndexedImage(pdev, at, std::span<const ULONG>(bitmap->palette, bitmap->paletteCount),
                          bpp, invert);
      break;
    case PsKind::Gray8:
      PsBeginGrayImage(pdev, at, 8, invert);
      break;
    case PsKind::Gray1:
      // A white-first palette and an inverting copy cancel out: true != true gives false.
      PsBeginGrayImage(pdev, at, 1, PaletteStartsWithWhite(*bitmap) != invert);
      break;
    case PsKind::Rgb:
      PsBeginRgbImage(pdev, at, invert);
      break;
  }

  const RgbOrder order =
      kind == PsKind::Rgb && bpp >= 24 ? probeTranslation(xlate) : RgbOrder::Exchanged;
  BYTE* out = row.get();
  for (LONG r = 0; r < h; ++r) {
    const BYTE* in = SourceRow(*bitmap, *source, r);
    switch (kind) {
      case PsKind::Indexed:
        ExtractBits(in, source->x, w, bpp, out);
        break;
      case PsKind::Gray1:
        ExtractBits(in, source->x, w, 1, out);
        // Clears the neighbouring pixels that came along in the last byte: 10 pixels take 2 bytes,
        // and mask 0xC0 keeps the top 2 bits. Full bytes must skip this, as entry 0 of the table
        // would wipe them.
        if (w % 8 != 0) out[rowBytes - 1] &= kLastByteMask[w % 8];
        break;
      case PsKind::Gray8:
        for (LONG x = 0; x < w; ++x) out[x] = PixelGray(pdev, *bitmap, in, source->x + x);
        break;
      case PsKind::Rgb:
        for (LONG x = 0; x < w; ++x) {
          const LONG sx = source->x + x;
          BYTE* o = out + 3 * x;
          if (bpp == 16) {
            const ULONG c = PixelRgb(in, 16, sx);
            o[0] = static_cast<BYTE>(c & 0xFF);
            o[1] = static_cast<BYTE>((c >> 8) & 0xFF);
            o[2] = static_cast<BYTE>((c >> 16) & 0xFF);
            continue;
          }
          const BYTE* p = in + static_cast<std::ptrdiff_t>(sx) * (bpp / 8);
          switch (order) {
            case RgbOrder::Exchanged:
              o[0] = p[2];
              o[1] = p[1];
              o[2] = p[0];
              break;
            case RgbOrder::AsStored:
              o[0] = p[0];
              o[1] = p[1];
              o[2] = p[2];
              break;
            case RgbOrder::Translated: {
              // Byte 0 goes lowest, the layout the probes assumed, so red is read back from the
              // low byte of the result.
              ULONG value =
                  p[0] | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16);
              const ULONG c = XLATEOBJ_iXlate(xlate, value);
              o[0] = static_cast<BYTE>(c & 0xFF);
              o[1] = static_cast<BYTE>((c >> 8) & 0xFF);
              o[2] = static_cast<BYTE>((c >> 16) & 0xFF);
              break;
            }
          }
        }
        break;
    }
    if (runLength) {
      const int n = EncRunLength(out, static_cast<int>(rowBytes), coded.get(),
                                 static_cast<int>(std::max(2 * rowBytes, LONG{codedRoom})), false);
      PsImageData(pdev, ascii85, coded.get(), n);
    } else {
      PsImageData(pdev, ascii85, out, static_cast<int>(rowBytes));
    }
    PsImageRowEnd(pdev, ascii85);
  }
  PsEndImage(pdev, runLength, ascii85);
  return 1;
}

}  // namespace pallux::render
