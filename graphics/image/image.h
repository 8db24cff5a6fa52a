// Image output: a bitmap of the engine, clipped to the page and described once, written as a
// PostScript image, PCL raster graphics or a PCL XL image; and the PCL raster row coders.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/engine/ddi_image.h"
#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;

// The bitmap a writer reads: rows `stride` bytes apart from `scan0` (negative for a bottom-up
// surface), palette entries 0x00BBGGRR (only at 8 bits per pixel or fewer).
struct BitmapDesc {
  LONG width = 0;  // of the clipped source rectangle
  LONG height = 0;
  int bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
  LONG stride = 0;
  const BYTE* scan0 = nullptr;
  ULONG paletteCount = 0;
  const ULONG* palette = nullptr;
};

// {x, y, width, height} in device pixels. A destination may have a negative width (mirrored).
struct ImageRect {
  LONG x = 0;
  LONG y = 0;
  LONG width = 0;
  LONG height = 0;
};

constexpr DWORD kRopSrcCopy = 0xCC0020;
constexpr DWORD kRopNotSrcCopy = 0x330008;

// How EmitBitmap's caller came: kBitmapNoMask (no mask), kBitmapClipPair (half of a
// clip-by-fill pair: PCL takes the scaled road), kBitmapOther.
constexpr int kBitmapOther = 0;
constexpr int kBitmapClipPair = 1;
constexpr int kBitmapNoMask = 2;

// Clips the destination to the page, describes the source surface and hands it to the writer of
// the job's language, inside a clip rectangle when one is given. 1 on success (also when nothing
// is visible), 0 on failure.
int EmitBitmap(PDEV* pdev, SURFOBJ* source, const RECTL* sourceRect, const RECTL* destRect,
               const RECTL* clipRect, DWORD rop3, XLATEOBJ* xlate, int mode);

// The three writers; 1, or 0 on a missing argument, memory shortage or a pixel format they do
// not take. allowColor false converts everything to gray.
int EmitImagePs(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                const ImageRect* dest, XLATEOBJ* xlate, DWORD rop3, bool allowColor);
int EmitImagePcl(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                 const ImageRect* dest, DWORD rop3, bool scaled);
int EmitImageXl(PDEV* pdev, const BitmapDesc* bitmap, const ImageRect* source,
                const ImageRect* dest, DWORD rop3);

// PCL raster row coding: the method for a row (0 none, 2 PackBits, 3 delta row) and the two
// coders, which give the bytes written. The delta-row coder stores the row into the seed.
int RasterChooseCompression(const BYTE* row, int n, const BYTE* seed, int seedLength);
int RasterCompressPackBits(int n, const BYTE* row, BYTE* out);
int RasterCompressDeltaRow(int n, const BYTE* row, BYTE* seed, BYTE* out);
// Room enough for either coder's output of an n-byte row.
constexpr int RasterCodedRoom(int n) {
  return 2 * n + 16;
}

// A palette of black and white (either order); fewer than two entries count as black first.
bool PaletteIsBlackWhite(const BitmapDesc& bitmap);
bool PaletteStartsWithWhite(const BitmapDesc& bitmap);

}  // namespace pallux::render
