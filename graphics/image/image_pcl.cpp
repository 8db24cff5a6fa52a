// PCL raster graphics: a 1-bit bitmap row for row as it is, or any bitmap scaled to its
// destination by the driver and dithered to one bit per pixel, each row compressed with the
// method that suits it.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/gray/gray.h"
#include "graphics/image/image_private.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/pcl5.h"
#include "platform/base/muldiv.h"

namespace pallux::render {

namespace {

// The ink block has room for 16 rows of one byte per destination pixel. Rows kept for a later
// image are fewer, since a full block is flushed at once.
constexpr int kInkBlockRows = 16;
// The raster operation a PCL page works with outside images.
constexpr int kRopDefault = 252;

// The rows of one image: the seed row, the coded row and whether compression is on.
class RowWriter {
 public:
  RowWriter(PDEV* pdev, int n) : pdev_(pdev), n_(n) {
    compress_ = pdev->settings.priv.ImageMode != 3;
    if (compress_) {
      seed_ = ScratchBytes(static_cast<std::size_t>(n));
      coded_ = ScratchBytes(static_cast<std::size_t>(RasterCodedRoom(n)));
      // Running out of memory here is no failure: the rows then go out plain, without a method
      // number.
      if (seed_ == nullptr || coded_ == nullptr) compress_ = false;
    }
  }

  // Sends a row of n bytes; with packBitsFallback a row the chooser leaves plain goes PackBits
  // when that is shorter.
  void send(BYTE* row, bool packBitsFallback) {
    if (!compress_) {
      put(0, row, n_);
      return;
    }
    int method = RasterChooseCompression(row, n_, seed_.get(), n_);
    int count = n_;
    const BYTE* data = row;
    if (method == 3) {
      // The coder overwrites the seed, so the chooser must have compared the row with the old one
      // first.
      count = RasterCompressDeltaRow(n_, row, seed_.get(), coded_.get());
      data = coded_.get();
    } else if (method == 2 || packBitsFallback) {
      const int packed = RasterCompressPackBits(n_, row, coded_.get());
      // A row the chooser gave to PackBits is packed whatever its length; one left plain must gain
      // by it. With n_ = 100, a packed length of 99 is taken, while 100 leaves the row plain with
      // method 0.
      if (method == 2 || packed < n_) {
        method = 2;
        count = packed;
        data = coded_.get();
      }
    }
    put(method, data, count);
    // The printer's seed is the row it has just decoded.
    std::memcpy(seed_.get(), row, static_cast<std::size_t>(n_));
  }

 private:
  void put(int method, const BYTE* data, int count) {
    // The last method is kept in pdev and outlives this writer, so a run of rows coded alike names
    // its method at most once.
    if (compress_ && static_cast<DWORD>(method) != pdev_->pcl5.lastRasterMethod) {
      Pcl5RasterRow(pdev_, method, data, count);
      pdev_->pcl5.lastRasterMethod = static_cast<DWORD>(method);
    } else {
      Pcl5RasterRow(pdev_, std::nullopt, data, count);
    }
  }

  PDEV* pdev_;
  int n_;
  bool compress_ = false;
  std::unique_ptr<BYTE[]> seed_;
  std::unique_ptr<BYTE[]> coded_;
};

// Makes source and pattern opaque, then opens the raster. Carried rows belong right above dest, so
// the raster starts that much higher: dest.y = 100, height = 50 and carried = 2 open 52 rows at y
// = 98. endRaster must follow.
void beginRaster(PDEV* pdev, const ImageRect& dest, DWORD rop3, LONG carried) {
  Pcl5UsePcl(pdev, pdev->pcl5);
  DrawnState& drawn = pdev->pcl5.drawn;
  if (drawn.sourceTransparency == 0) {
    Pcl5SourceTransparency(pdev, false);
    drawn.sourceTransparency = 1;
  }
  if (drawn.patternTransparency == 0) {
    Pcl5PatternOpaque(pdev);
    drawn.patternTransparency = 1;
  }
  // The operation code is bits 16 to 23 of rop3: 0xCC0020 gives 0xCC, which is 204.
  Pcl5Rop(pdev, static_cast<int>((rop3 >> 16) & 0xFF));
  if (pdev->pcl5.pixelPlacement != 0) {
    Pcl5PixelPlacementGrid(pdev);
    pdev->pcl5.pixelPlacement = 0;
  }
  Pcl5RasterBegin(pdev, static_cast<int>(pdev->settings.pub.dmPrintQuality), dest.width,
                  dest.height + carried, dest.x, dest.y - carried);
}

// Puts back the raster operation and source transparency used outside images. The recorded 0 makes
// the next beginRaster send the opaque setting again; pattern transparency stays as it was set.
void endRaster(PDEV* pdev) {
  Pcl5Rop(pdev, kRopDefault);
  Pcl5SourceTransparency(pdev, true);
  pdev->pcl5.drawn.sourceTransparency = 0;
  Pcl5RasterEnd(pdev);
}

bool whiteThenBlack(const BitmapDesc& bitmap) {
  return bitmap.paletteCount >= 2 && bitmap.palette != nullptr &&
         (bitmap.palette[0] & 0xFFFFFF) == 0xFFFFFF && (bitmap.palette[1] & 0xFFFFFF) == 0;
}

int rowsAsGiven(PDEV* pdev, const BitmapDesc& bitmap, const ImageRect& source,
                const ImageRect& dest, DWORD rop3) {
  const LONG w = source.width;
  const int n = static_cast<int>((w + 7) / 8);
  auto row = ScratchBytes(static_cast<std::size_t>(n));
  if (row == nullptr) return 0;
  RowWriter writer(pdev, n);
  // The printer takes 1 as black.
  const bool invert = !whiteThenBlack(bitmap);
  beginRaster(pdev, dest, rop3, 0);
  for (LONG r = 0; r < source.height; ++r) {
    ExtractBits(SourceRow(bitmap, source, r), source.x, w, 1, row.get());
    if (invert)
      for (int i = 0; i < n; ++i) row[i] = static_cast<BYTE>(~row[i]);
    writer.send(row.get(), false);
  }
  endRaster(pdev);
  return 1;
}

// How often source row r is used when sourceHeight rows fill destHeight.
LONG rowUses(LONG r, LONG sourceHeight, LONG destHeight) {
  // The rounded ends of neighbouring rows are subtracted, so the uses add up to destHeight. For 4
  // rows into 2 the ends are 0, 1, 1, 2, 2: rows 0 and 2 are used once, rows 1 and 3 not at all.
  if (sourceHeight == destHeight) return 1;
  return MulDiv(r + 1, destHeight, sourceHeight) - MulDiv(r, destHeight, sourceHeight);
}

int scaledRoad(PDEV* pdev, const BitmapDesc& bitmap, const ImageRect& source, const ImageRect& dest,
               DWORD rop3) {
  const LONG dw = dest.width;
  const LONG sw = source.width;
  const LONG sh = source.height;
  // The loops below run left to right, so a mirrored destination is refused before anything is
  // sent.
  if (dw <= 0 || dest.height < 0) return 0;
  const int n = static_cast<int>((dw + 7) / 8);
  const BYTE lastMask = kLastByteMask[dw % 8];

  // Destination column m shows source column columns[m].
  auto columnsMemory =
      std::unique_ptr<LONG[]>(new (std::nothrow) LONG[static_cast<std::size_t>(dw)]);
  if (columnsMemory == nullptr) return 0;
  LONG* columns = columnsMemory.get();
  // Rounds down, with the product in 64 bits so that large sizes do not overflow a LONG. For
  // source.x = 10, sw = 3 and dw = 6 the columns are 10, 10, 11, 11, 12, 12.
  for (LONG m = 0; m < dw; ++m)
    columns[m] =
        source.x + (sw == dw ? m : static_cast<LONG>(static_cast<std::int64_t>(m) * sw / dw));

  const bool bilevel = bitmap.bitsPerPixel == 1 && PaletteIsBlackWhite(bitmap);
  if (bilevel) {
    auto row = ScratchBytes(static_cast<std::size_t>(n));
    if (row == nullptr) return 0;
    RowWriter writer(pdev, n);
    // 1 means black: index 1 is black when the palette starts with white.
    const bool invert = !PaletteStartsWithWhite(bitmap);
    beginRaster(pdev, dest, rop3, 0);
    for (LONG r = 0; r < sh; ++r) {
      const LONG uses = rowUses(r, sh, dest.height);
      if (uses <= 0) continue;
      const BYTE* in = SourceRow(bitmap, source, r);
      std::memset(row.get(), 0, static_cast<std::size_t>(n));
      for (LONG m = 0; m < dw; ++m) {
        // Comparing with invert flips pixel by pixel, so the padding bits past column dw keep the
        // 0 from memset.
        const bool bit = (PixelIndex(in, 1, columns[m]) != 0) != invert;
        if (bit) row[m / 8] = static_cast<BYTE>(row[m / 8] | (0x80 >> (m % 8)));
      }
      for (LONG k = 0; k < uses; ++k) writer.send(row.get(), true);
    }
    endRaster(pdev);
    return 1;
  }

  // Ink levels of the palette entries.
  BYTE inkOfIndex[256] = {};
  // Gray is worked out once per palette entry. Ink is its complement: gray 0 becomes 255, full
  // ink.
  if (bitmap.bitsPerPixel <= 8)
    for (ULONG i = 0; i < (1u << bitmap.bitsPerPixel); ++i)
      inkOfIndex[i] = static_cast<BYTE>(255 - GrayOf(pdev, PaletteEntry(bitmap, i)));

  // Rows an earlier image left undithered are the first rows of this one's first block when it
  // continues that image's destination; otherwise they are dropped.
  PDEV::ImageCarry& carry = pdev->imageCarry;
  LONG carried = 0;
  std::unique_ptr<BYTE[]> block;
  // The width must match because the kept block is indexed in rows of dw bytes. An image at y =
  // 100 with height 2 is continued by one at y = 102.
  if (pdev->pclRaster != nullptr && carry.rows > 0 && carry.x == dest.x && carry.width == dw &&
      dest.y == carry.y + carry.height) {
    carried = static_cast<LONG>(carry.rows);
    block = std::move(pdev->pclRaster);
  } else {
    pdev->pclRaster.reset();
    carry.rows = 0;
    block = ScratchBytes(static_cast<std::size_t>(kInkBlockRows) * static_cast<std::size_t>(dw));
    if (block == nullptr) return 0;
  }
  carry.rows = 0;

  RowWriter writer(pdev, n);
  beginRaster(pdev, dest, rop3, carried);
  LONG filled = carried;
  // Dithers the gathered rows in place: they still start dw bytes apart, but the first n bytes of
  // a row now hold its packed bits.
  const auto flush = [&]() {
    GrayBlock gray;
    gray.width = dw;
    gray.height = filled;
    gray.stride = dw;
    gray.bits = block.get();
    gray.bitsPerPixel = 8;
    DitherTo1bpp(pdev, &gray);
    for (LONG i = 0; i < filled; ++i) {
      BYTE* row = block.get() + static_cast<std::ptrdiff_t>(i) * dw;
      // Clears the padding bits of the last byte; when dw is a multiple of 8 there are none and
      // the byte is kept whole.
      row[n - 1] = static_cast<BYTE>(row[n - 1] & (dw % 8 == 0 ? 0xFF : lastMask));
      writer.send(row, false);
    }
    filled = 0;
  };
  for (LONG r = 0; r < sh; ++r) {
    const LONG uses = rowUses(r, sh, dest.height);
    if (uses <= 0) continue;
    const BYTE* in = SourceRow(bitmap, source, r);
    for (LONG k = 0; k < uses; ++k) {
      BYTE* ink = block.get() + static_cast<std::ptrdiff_t>(filled) * dw;
      for (LONG m = 0; m < dw; ++m) {
        ink[m] = bitmap.bitsPerPixel <= 8
                     ? inkOfIndex[PixelIndex(in, bitmap.bitsPerPixel, columns[m])]
                     : static_cast<BYTE>(
                           255 - GrayOf(pdev, PixelRgb(in, bitmap.bitsPerPixel, columns[m])));
      }
      ++filled;
      // A last source row with no uses skips this test, which is how rows come to be carried:
      // shrinking 4 rows to 2 ends with filled = 2 and nothing dithered.
      if (filled == kInkBlockRows || (r == sh - 1 && k == uses - 1)) flush();
    }
  }
  endRaster(pdev);

  carry.x = dest.x;
  carry.y = dest.y;
  carry.width = dw;
  carry.height = dest.height;
  carry.rows = static_cast<DWORD>(filled);
  // Ownership passes to pdev when rows remain; otherwise the block is freed on return and
  // pclRaster stays empty.
  if (filled > 0) pdev->pclRaster = std::move(block);
  return 1;
}

}  // namespace

int EmitImagePcl(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                 const ImageRect* dest, DWORD rop3, bool scaled) {
  if (pdev == nullptr || bitmap == nullptr || source == nullptr || dest == nullptr ||
      bitmap->scan0 == nullptr || source->width < 0 || source->height < 0)
    return 0;
  const int bpp = bitmap->bitsPerPixel;
  if (!scaled) {
    if (bpp != 1) return 0;
    return rowsAsGiven(pdev, *bitmap, *source, *dest, rop3);
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  return scaledRoad(pdev, *bitmap, *source, *dest, rop3);
}

}  // namespace pallux::render
