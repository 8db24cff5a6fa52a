// A bitmap on its way to the printer: the destination clipped to the page, the source described
// once, and the writer of the job's language called inside the caller's clip rectangle.
#include <algorithm>
#include <cstdarg>

#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "graphics/image/image_private.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/muldiv.h"

namespace pallux::render {

namespace {

bool grayOnlyImageMode(WORD mode) {
  return mode == 19 || mode == 20 || mode == 21;
}

// The comments of one axis of the page-clipping road, by where a pair in order lies.
struct AxisComments {
  const char* before;      // wholly before the page
  const char* beyond;      // wholly beyond its far edge
  const char* startCut;    // starts before the page, ends on it
  const char* farEdgeCut;  // ends beyond the page's far edge
};
constexpr AxisComments kAcross{"[r<0]", "[X<l]", "[0<r<X]", "[X<r]"};
constexpr AxisComments kDown{"[b<0]", "[Y<t]", "[0<b<Y]", "[Y<b]"};

// One axis of the page-clipping road for a pair in order (lo < hi): the destination cut to
// [0, extent), the source cut in proportion, each cut noted. False when nothing is left.
bool clipAxisWithComments(PDEV* pdev, LONG lo, LONG hi, LONG extent, const AxisComments& notes,
                          LONG& sourceStart, LONG& sourceSize, LONG& position, LONG& size) {
  const LONG whole = sourceSize;
  if (lo < 0 && hi <= 0) {
    PsLineNote(pdev, notes.before);
    return false;
  }
  if (lo >= extent) {
    PsLineNote(pdev, notes.beyond);
    return false;
  }
  if (lo < 0) {
    sourceStart += MulDiv(whole, -lo, hi - lo);
    position = 0;
    size = std::min(hi, extent);
    sourceSize = MulDiv(whole, size, hi - lo);
    PsLineNote(pdev, hi <= extent ? notes.startCut : notes.farEdgeCut);
  } else if (hi > extent) {
    sourceSize = MulDiv(whole, extent - lo, hi - lo);
    position = lo;
    size = extent - lo;
    PsLineNote(pdev, notes.farEdgeCut);
  } else {
    position = lo;
    size = hi - lo;
  }
  return true;
}

// The page-clipping road of PostScript: the destination cut to [0, X) x [0, Y), the source cut
// in proportion, each cut noted in a comment. False when nothing is left to draw; *failed for
// an upside-down destination.
bool clipToPageWithComments(PDEV* pdev, LONG pageX, LONG pageY, const RECTL& dst, ImageRect& src,
                            ImageRect& out, bool* failed) {
  *failed = false;
  const LONG L = dst.left;
  const LONG R = dst.right;
  const LONG X = pageX;
  const LONG w = src.width;
  if (L == R) return false;
  if (R > L) {
    if (!clipAxisWithComments(pdev, L, R, X, kAcross, src.x, src.width, out.x, out.width))
      return false;
  } else {
    // Mirrored: the source's first column is at the left edge value L, to the right of R.
    if (R >= X) {
      PsLineNote(pdev, "[r>X]");
      return false;
    }
    if (R < 0 && L <= 0) {
      PsLineNote(pdev, "[0>l]");
      return false;
    }
    if (R >= 0 && L > X) {
      const LONG cut = MulDiv(w, L - X, L - R);
      src.x += cut;
      src.width = w - cut;
      out.x = X;
      out.width = R - X;
      PsLineNote(pdev, "[l>X>r]");
    } else if (R >= 0) {
      out.x = L;
      out.width = R - L;
      PsLineNote(pdev, "[l>r]", true);
    } else if (L > X) {
      src.x += MulDiv(w, L - X, L - R);
      src.width = MulDiv(w, X, L - R);
      out.x = X;
      out.width = -X;
      PsLineNote(pdev, "[l>X]");
    } else {
      src.width = MulDiv(w, L, L - R);
      out.x = L;
      out.width = -L;
      PsLineNote(pdev, "[l>0>r]");
    }
  }

  const LONG T = dst.top;
  const LONG B = dst.bottom;
  if (T >= B) {
    *failed = true;
    return false;
  }
  return clipAxisWithComments(pdev, T, B, pageY, kDown, src.y, src.height, out.y, out.height);
}

// One edge pair of the other roads, put in order. A pair starting before the page is cut at the
// page's edge and its source in proportion, as the PostScript road cuts it; a pair starting at
// or beyond the page's far edge, or ending before it starts, shows nothing (size 0).
void pageEdges(LONG first, LONG second, LONG extent, LONG& position, LONG& size, LONG& sourceStart,
               LONG& sourceSize) {
  const LONG start = std::min(first, second);
  const LONG end = std::max(first, second);
  position = 0;
  size = 0;
  if (start >= extent || end <= 0) return;
  if (start < 0) {
    const LONG cut = MulDiv(sourceSize, -start, end - start);
    sourceStart += cut;
    sourceSize -= cut;
    position = 0;
    size = end;
    return;
  }
  position = start;
  size = end - start;
}

}  // namespace

int EmitBitmap(PDEV* pdev, SURFOBJ* surface, const RECTL* sourceRect, const RECTL* destRect,
               const RECTL* clipRect, DWORD rop3, XLATEOBJ* xlate, int mode) {
  if (pdev == nullptr || surface == nullptr || destRect == nullptr) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const LONG quality = pdev->settings.pub.dmPrintQuality;
  LONG pageX = MulDiv(quality, pdev->paperBlock.width, 1000);
  LONG pageY = MulDiv(quality, pdev->paperBlock.height, 1000);
  if (pdev->settings.pub.dmOrientation == DMORIENT_LANDSCAPE) std::swap(pageX, pageY);
  const LONG surfaceWidth = surface->sizlBitmap.cx;
  const LONG surfaceHeight = surface->sizlBitmap.cy;
  const bool postScript = IsPostScriptJob(priv.PdlWord);

  ImageRect src;
  ImageRect dst;
  if (postScript && mode == kBitmapNoMask && (priv.ImageMode == 19 || priv.ImageMode == 21)) {
    if (sourceRect == nullptr) return 0;
    PsBitmapNote(pdev, static_cast<int>(surface->iBitmapFormat), surfaceWidth, surfaceHeight,
                 *sourceRect, *destRect);
    src.x = std::max<LONG>(sourceRect->left, 0);
    src.y = std::max<LONG>(sourceRect->top, 0);
    src.width = std::min(sourceRect->right, surfaceWidth) - src.x;
    src.height = std::min(sourceRect->bottom, surfaceHeight) - src.y;
    bool failed = false;
    if (!clipToPageWithComments(pdev, pageX, pageY, *destRect, src, dst, &failed))
      return failed ? 0 : 1;
  } else {
    const RECTL whole{0, 0, surfaceWidth, surfaceHeight};
    const RECTL& s = sourceRect != nullptr ? *sourceRect : whole;
    src.x = std::max<LONG>(s.left, 0);
    src.y = std::max<LONG>(s.top, 0);
    // Never read beyond the surface.
    src.width = std::min(s.right, surfaceWidth) - src.x;
    src.height = std::min(s.bottom, surfaceHeight) - src.y;
    if (destRect->left == destRect->right || destRect->top == destRect->bottom) return 1;
    pageEdges(destRect->left, destRect->right, pageX, dst.x, dst.width, src.x, src.width);
    pageEdges(destRect->top, destRect->bottom, pageY, dst.y, dst.height, src.y, src.height);
    // A destination of no size shows nothing (a raster width of 0 would mean the whole page).
    if (dst.width == 0 || dst.height == 0) return 1;
  }
  if (src.width <= 0 || src.height <= 0) return 1;

  BitmapDesc bitmap;
  bitmap.bitsPerPixel = static_cast<int>(BitsPerPixelOfFormat(surface->iBitmapFormat));
  if (bitmap.bitsPerPixel == 0 || surface->pvScan0 == nullptr) return 0;
  bitmap.width = src.width;
  bitmap.height = src.height;
  bitmap.stride = surface->lDelta;
  bitmap.scan0 = static_cast<const BYTE*>(surface->pvScan0);
  ULONG palette[256] = {};
  if (bitmap.bitsPerPixel <= 8 && xlate != nullptr) {
    const ULONG room = 1u << bitmap.bitsPerPixel;
    bitmap.paletteCount = XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, room, palette);
    bitmap.palette = palette;
  }

  const bool xl = !postScript && (priv.PdlWord & kPdlWordPclXl) != 0;
  const bool pushed = clipRect != nullptr && EmitClipPush(pdev, *clipRect) != 0;
  int result;
  if (postScript)
    result =
        EmitImagePs(pdev, &bitmap, &src, &dst, xlate, rop3, !grayOnlyImageMode(priv.ImageMode));
  else if (xl)
    result = EmitImageXl(pdev, &bitmap, &src, &dst, rop3);
  else
    result = EmitImagePcl(pdev, &bitmap, &src, &dst, rop3,
                          priv.ImageMode == 20 || mode == kBitmapClipPair);
  if (pushed) EmitClipPop(pdev);
  return result;
}

}  // namespace pallux::render
