// The blit calls of programs: BitBlt, StretchBlt, MaskBlt, StretchDIBits, SetDIBitsToDevice,
// GetPixel and SetPixel, the stretch mode and the colour adjustment. Each call is brought into
// device space (the destination through its device context's transforms, a source device
// context's rectangle through its own) and handed to the back end as one BlitCall with the
// clip, the brush and the modes of the destination's state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/gdi/device_calls.h"
#include "platform/gdi/dib.h"

namespace pallux::gdi {
namespace {

using engine::BlitBits;
using engine::BlitCall;

// Sets the last error and hands the caller's own failure value back, so a refusal is one return
// statement whether the function answers FALSE, 0 or an empty optional.
template <typename T>
T fail(DWORD code, T value) {
  SetLastError(code);
  return value;
}

// 16 bits never reach the default here: blitBits widens such pixels and names the 32-bit format
// itself.
ULONG formatOfDepth(WORD bpp) {
  switch (bpp) {
    case 1:
      return BMF_1BPP;
    case 4:
      return BMF_4BPP;
    case 8:
      return BMF_8BPP;
    case 24:
      return BMF_24BPP;
    default:
      return BMF_32BPP;
  }
}

// Bits as the engine and the drivers read them: 1, 4 and 8 bits with their colours, 24 bits and
// 32 bits of blue, green, red bytes as they are; 16 bits and other masks become a 32-bit copy
// (kept in `keep`). A monochrome format takes `mono` for its 0 and 1.
BlitBits blitBits(const BYTE* data, LONG width, LONG height, bool topDown, const PixelFormat& f,
                  const COLORREF mono[2], std::shared_ptr<std::vector<BYTE>>& keep) {
  BlitBits b;
  b.width = width;
  b.height = height;
  b.topDown = topDown;
  DWORD masks[3];
  effectiveMasks(f, masks);
  // A 32-bit format with other masks, say red in the low byte, fails this test and takes the
  // copying path below, because the engine's 32-bit format has fixed places for its colours.
  const bool plain32 =
      f.bitsPerPixel == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  if (f.bitsPerPixel <= 8 || f.bitsPerPixel == 24 || plain32) {
    b.format = formatOfDepth(f.bitsPerPixel);
    // No copy is made on this path: the result points into the caller's memory, which has to stay
    // alive and unmoved until the blit is done.
    b.bits = data;
    if (f.bitsPerPixel <= 8) {
      if (f.colors == nullptr) {
        b.palette = {mono[0], mono[1]};
      } else {
        for (std::size_t i = 0; i < f.colorCount; ++i)
          b.palette.push_back(RGB(f.colors[i].rgbRed, f.colors[i].rgbGreen, f.colors[i].rgbBlue));
      }
      // The bits may hold any index their depth allows, so the palette gets its full length. A
      // 4-bit DIB with 10 colours receives 6 black entries, and index 12 still finds one of the
      // 16; colours beyond the full length are dropped.
      b.palette.resize(std::size_t{1} << f.bitsPerPixel, 0);
    }
    return b;
  }
  b.format = BMF_32BPP;
  // The loop below writes the top row first whatever the order of the input. Keeping the caller's
  // topDown would turn a bottom-up bitmap over a second time.
  b.topDown = true;
  // Input rows are padded to 4 bytes: 3 pixels of 16 bits are 48 bits, (48 + 31) / 32 = 2 units of
  // 4 bytes, so 8 bytes. The output needs no padding, since its pixels are 4 bytes each.
  const std::size_t inStride = (static_cast<std::size_t>(width) * f.bitsPerPixel + 31) / 32 * 4;
  keep = std::make_shared<std::vector<BYTE>>(4 * static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height));
  for (LONG y = 0; y < height; ++y) {
    // In a bottom-up bitmap of 10 rows, output row 0 comes from stored row 9.
    const BYTE* in = data + inStride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
    BYTE* out = keep->data() + 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(y);
    for (LONG x = 0; x < width; ++x) {
      const COLORREF c = readPixel(f, in, x);
      // The fourth byte is not written; it keeps the zero the vector was created with.
      out[4 * x] = GetBValue(c);
      out[4 * x + 1] = GetGValue(c);
      out[4 * x + 2] = GetRValue(c);
    }
  }
  b.bits = keep->data();
  // The result shares ownership of the copy, so its `bits` pointer holds for as long as the
  // BlitBits or `keep` does.
  b.owned = keep;
  return b;
}

// For depths that are not converted, the result refers to the bitmap's own bits, so the caller
// holds on to the bitmap during the blit.
BlitBits blitBits(const Bitmap& bitmap, const COLORREF mono[2],
                  std::shared_ptr<std::vector<BYTE>>& keep) {
  return blitBits(bitmap.bits.data(), bitmap.width, bitmap.height, bitmap.topDown, formatOf(bitmap),
                  mono, keep);
}

// A rectangle of logical units in device units, its edges in order.
RECTL deviceRect(const DcState& s, double x, double y, double w, double h) {
  // Two opposite corners are mapped and their edges sorted, so a negative extent or a flipped axis
  // gives no reversed rectangle: x = 50, w = -20 in MM_TEXT becomes 30..50. The direction is lost
  // here, which is why mirror looks at the program's extents instead.
  const QTransform t = worldToDevice(s);
  const QPointF a = t.map(QPointF(x, y));
  const QPointF b = t.map(QPointF(x + w, y + h));
  const LONG l = roundToLong(a.x()), r = roundToLong(b.x());
  const LONG top = roundToLong(a.y()), bottom = roundToLong(b.y());
  return {std::min(l, r), std::min(top, bottom), std::max(l, r), std::max(top, bottom)};
}

// The picture is mirrored on an axis where the destination's and the source's extents (as the
// program gives them, in logical units) differ in sign: the destination's edges are swapped.
void mirror(RECTL& dest, int w, int h, int ws, int hs) {
  // Two negative extents cancel out. This has to run after deviceRect, which would sort the swap
  // away, and before fitSource, which has to know which destination edge belongs to which source
  // edge.
  if ((w < 0) != (ws < 0)) std::swap(dest.left, dest.right);
  if ((h < 0) != (hs < 0)) std::swap(dest.top, dest.bottom);
}

// Cuts the source (its edges in order) to its bitmap, the destination (mirrored or not) in
// proportion. False when nothing is left.
bool fitSource(RECTL& source, RECTL& dest, LONG width, LONG height) {
  // An empty source would make the divisions below divide by zero.
  if (source.right == source.left || source.bottom == source.top) return false;
  // The scale is negative for a mirrored destination, so the same arithmetic in `cut` moves its
  // edges the right way.
  const double sx =
      static_cast<double>(dest.right - dest.left) / static_cast<double>(source.right - source.left);
  const double sy =
      static_cast<double>(dest.bottom - dest.top) / static_cast<double>(source.bottom - source.top);
  // Source -10..90 on a bitmap 50 wide with destination 0..200 has scale 2: the left edge moves by
  // 20, the right by 40 * 2 = 80, leaving source 0..50 and destination 20..120. Mirrored (200..0,
  // scale -2) the destination becomes 180..80.
  auto cut = [](LONG& s0, LONG& s1, LONG& d0, LONG& d1, LONG size, double scale) {
    if (s0 < 0) {
      d0 += static_cast<LONG>(std::lround(-s0 * scale));
      s0 = 0;
    }
    if (s1 > size) {
      d1 -= static_cast<LONG>(std::lround((s1 - size) * scale));
      s1 = size;
    }
  };
  cut(source.left, source.right, dest.left, dest.right, width, sx);
  cut(source.top, source.bottom, dest.top, dest.bottom, height, sy);
  // A source wholly outside its bitmap ends with its edges crossed, such as 60..50, and is caught
  // here. The destination may be mirrored, so it is tested for equal edges and not for their
  // order.
  return source.left < source.right && source.top < source.bottom && dest.left != dest.right &&
         dest.top != dest.bottom;
}

// The call with the destination state's clip, brush and modes, handed to the back end.
BOOL submitBlit(DeviceContext& dc, BlitCall& call) {
  const DcState& s = dc.state;
  const ULONG fore = call.rop4 & 0xFF;
  const ULONG back = (call.rop4 >> 8) & 0xFF;
  // The brush is worked out only when one of the two raster operations reads a pattern; a plain
  // copy leaves the call without one.
  if (ropUsesPattern(fore) || ropUsesPattern(back)) {
    call.brush = deviceBrush(s, *s.brush);
    call.brushOrigin = POINTL{s.brushOrg.x, s.brushOrg.y};
  }
  call.clip = s.clip;
  call.stretchMode = static_cast<ULONG>(s.stretchBltMode);
  // The colour adjustment takes part in HALFTONE stretching only; in the other modes a stored one
  // stays unused.
  if (call.stretchMode == HALFTONE) call.adjustment = s.colorAdjustment;
  // No clip at all means the drawing is unrestricted, while an empty clip means nothing can show.
  // The latter counts as success without asking the back end.
  if (call.clip && call.clip->isEmpty()) return TRUE;
  return dc.backend.blit(call);
}

// What a blit reads of a source device context: the bitmap selected into it and its transform.
struct SourceDc {
  std::shared_ptr<Bitmap> bitmap;
  DcState state;
};
std::optional<SourceDc> sourceOf(HDC handle) {
  // The lock ends with this function. The caller goes on with a copy of the state and a shared
  // pointer to the bitmap, so the source is not held locked while the destination is, even when
  // both handles are the same.
  LockedDc dc = lockDc(handle);
  if (!dc) return std::nullopt;
  // Only memory device contexts have bits to read.
  if (!dc->state.bitmap) return fail(ERROR_INVALID_PARAMETER, std::optional<SourceDc>());
  return SourceDc{dc->state.bitmap, dc->state};
}

// StretchBlt and MaskBlt: `rop4` in the engine's order (foreground ROP3 in the low byte).
BOOL stretchCall(HDC handle, int x, int y, int w, int h, HDC source, int xs, int ys, int ws, int hs,
                 ULONG rop4, const Bitmap* mask, POINTL maskPoint) {
  // Both raster operations count, as the mask may choose either. When neither reads a source, as
  // with PATCOPY, the source handle is not looked at and may be null.
  const bool usesSource = ropUsesSource(rop4 & 0xFF) || ropUsesSource((rop4 >> 8) & 0xFF);
  std::optional<SourceDc> src;
  if (usesSource) {
    if (source == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
    src = sourceOf(source);
    if (!src) return FALSE;
  }
  return withDc(handle, FALSE, [&](DeviceContext& dc) -> BOOL {
    BlitCall call;
    call.rop4 = rop4;
    call.destination = deviceRect(dc.state, x, y, w, h);
    // These hold converted pixels the call points to, so they are declared outside the branches
    // that fill them and live until submitBlit returns.
    std::shared_ptr<std::vector<BYTE>> keep;
    std::shared_ptr<std::vector<BYTE>> keepMask;
    if (src) {
      const Bitmap& b = *src->bitmap;
      // For a monochrome source without a colour table, 0 becomes the destination's text colour
      // and 1 its background colour.
      const COLORREF mono[2] = {dc.state.textColor, dc.state.bkColor};
      call.source = blitBits(b, mono, keep);
      call.sourceRect = deviceRect(src->state, xs, ys, ws, hs);
      mirror(call.destination, w, h, ws, hs);
      // A source cut away completely is a success with nothing drawn. fitSource also refuses an
      // empty destination, so only the branch without a source tests for that itself.
      if (!fitSource(call.sourceRect, call.destination, b.width, b.height)) return TRUE;
    } else if (call.destination.left == call.destination.right ||
               call.destination.top == call.destination.bottom) {
      return TRUE;
    }
    if (mask != nullptr) {
      // The mask's pixels are given as plain black and white, whatever the text and background
      // colours are.
      const COLORREF bits[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
      call.mask = blitBits(*mask, bits, keepMask);
      call.maskPoint = maskPoint;
    }
    return submitBlit(dc, call);
  });
}

bool validStretchMode(int mode) {
  return mode >= static_cast<int>(BLACKONWHITE) && mode <= static_cast<int>(HALFTONE);
}

// The size must match exactly, and flag bits other than the two known ones are refused. The other
// limits are inclusive.
bool validAdjustment(const COLORADJUSTMENT& a) {
  auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  return a.caSize == sizeof(COLORADJUSTMENT) && (a.caFlags & ~(CA_NEGATIVE | CA_LOG_FILTER)) == 0 &&
         a.caIlluminantIndex <= ILLUMINANT_MAX_INDEX &&
         within(a.caRedGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) &&
         within(a.caGreenGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) &&
         within(a.caBlueGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX) &&
         within(a.caReferenceBlack, REFERENCE_BLACK_MIN, REFERENCE_BLACK_MAX) &&
         within(a.caReferenceWhite, REFERENCE_WHITE_MIN, REFERENCE_WHITE_MAX) &&
         within(a.caContrast, COLOR_ADJ_MIN, COLOR_ADJ_MAX) &&
         within(a.caBrightness, COLOR_ADJ_MIN, COLOR_ADJ_MAX) &&
         within(a.caColorfulness, COLOR_ADJ_MIN, COLOR_ADJ_MAX) &&
         within(a.caRedGreenTint, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
}

// What GetColorAdjustment answers while no adjustment has been set. The size is filled in and the
// values lie within the limits of validAdjustment, so a program may hand the structure straight
// back to SetColorAdjustment.
constexpr COLORADJUSTMENT kDefaultAdjustment{sizeof(COLORADJUSTMENT),
                                             0,
                                             ILLUMINANT_DEVICE_DEFAULT,
                                             10000,
                                             10000,
                                             10000,
                                             0,
                                             10000,
                                             0,
                                             0,
                                             0,
                                             0};

// A DIB of the caller as the engine reads it, and the device context's palette for its colours.
struct CallerDib {
  DibFormat format;
  BlitBits bits;
  std::shared_ptr<std::vector<BYTE>> keep;
};
// `rows`: the rows the bits hold (none: the DIB's height).
std::optional<CallerDib> callerDib(const DeviceContext& dc, const void* bits,
                                   const BITMAPINFO* info, UINT usage,
                                   std::optional<LONG> rows = std::nullopt) {
  auto format = readDibFormat(info, usage, *dc.state.palette);
  if (!format) return std::nullopt;
  if (bits == nullptr) return fail(ERROR_INVALID_PARAMETER, std::optional<CallerDib>());
  // The pixel format is taken from the copy in `out`. blitBits copies the colours into its own
  // palette and converted pixels live on the heap, so `bits` stays valid when `out` is returned.
  CallerDib out{*format, {}, nullptr};
  const COLORREF mono[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
  // A bottom-up DIB is turned over within the rows really present. With the DIB's full height, a
  // caller who passes only a band would have memory beyond it read.
  out.bits = blitBits(static_cast<const BYTE*>(bits), format->width, rows.value_or(format->height),
                      format->topDown, out.format.pixels(), mono, out.keep);
  return out;
}

}  // namespace
}  // namespace pallux::gdi

using namespace pallux::gdi;

BOOL WINAPI StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                       int widthSrc, int heightSrc, DWORD rop) {
  // The ROP3 code sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC. It is used for
  // foreground and background alike, so the ROP4 is 0xCCCC.
  const ULONG rop3 = (rop >> 16) & 0xFF;
  return stretchCall(dc, x, y, width, height, source, xSrc, ySrc, widthSrc, heightSrc,
                     rop3 | (rop3 << 8), nullptr, {0, 0});
}

BOOL WINAPI BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                   DWORD rop) {
  // Equal extents on both sides never mirror, yet the picture can still be stretched when the two
  // device contexts have different transforms.
  return StretchBlt(dc, x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

BOOL WINAPI MaskBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSrc, int ySrc,
                    HBITMAP mask, int xMask, int yMask, DWORD rop4) {
  // MAKEROP4(SRCCOPY, PATCOPY) is 0xF0CC0020: the foreground is 0xCC and the background 0xF0,
  // handed on as 0xF0CC.
  const ULONG fore = (rop4 >> 16) & 0xFF;
  const ULONG back = (rop4 >> 24) & 0xFF;
  if (mask == nullptr)
    return stretchCall(dc, x, y, width, height, source, xSrc, ySrc, width, height,
                       fore | (fore << 8), nullptr, {0, 0});
  // The shared pointer keeps the mask's bits alive during the call, since stretchCall receives a
  // plain pointer.
  auto bitmap = findBitmap(mask);
  if (!bitmap || bitmap->bitsPerPixel != 1) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return stretchCall(dc, x, y, width, height, source, xSrc, ySrc, width, height, fore | (back << 8),
                     bitmap.get(), {xMask, yMask});
}

int WINAPI StretchDIBits(HDC handle, int x, int y, int width, int height, int xSrc, int ySrc,
                         int widthSrc, int heightSrc, const void* bits, const BITMAPINFO* info,
                         UINT usage, DWORD rop) {
  return withDc(handle, 0, [&](DeviceContext& dc) -> int {
    auto again = callerDib(dc, bits, info, usage);
    if (!again) return 0;
    const LONG rows = again->format.height;
    const ULONG rop3 = (rop >> 16) & 0xFF;
    BlitCall call;
    call.rop4 = rop3 | (rop3 << 8);
    call.destination = deviceRect(dc.state, x, y, width, height);
    if (ropUsesSource(rop3)) {
      call.source = again->bits;
      // ySrc counts from the bottom row of a bottom-up DIB.
      const LONG top = again->format.topDown ? ySrc : rows - ySrc - heightSrc;
      // The source rectangle is in pixels of the DIB and goes through no transform; a negative
      // extent is sorted here and its direction handled by mirror.
      call.sourceRect = {std::min(xSrc, xSrc + widthSrc), std::min(top, top + heightSrc),
                         std::max(xSrc, xSrc + widthSrc), std::max(top, top + heightSrc)};
      mirror(call.destination, width, height, widthSrc, heightSrc);
      if (!fitSource(call.sourceRect, call.destination, again->format.width, rows))
        return std::abs(heightSrc);
    }
    if (!submitBlit(dc, call)) return 0;
    return std::abs(heightSrc);
  });
}

int WINAPI SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT start, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage) {
  return withDc(handle, 0, [&](DeviceContext& dc) -> int {
    auto format = readDibFormat(info, usage, *dc.state.palette);
    if (!format) return 0;
    // Checked before the casts below, which would turn larger values negative.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return fail(ERROR_INVALID_PARAMETER, 0);
    // A bottom-up DIB's bits hold scan lines start .. start + lines - 1 from its bottom; a
    // top-down DIB's hold the picture from its top row.
    const LONG w = static_cast<LONG>(width);
    const LONG h = static_cast<LONG>(height);
    LONG rows = format->height;
    LONG sourceTop = 0;
    LONG destTop = 0;
    LONG count = h;
    if (!format->topDown) {
      // The test of `start` also protects the unsigned subtraction in the next line from wrapping
      // round.
      if (lines == 0 || start >= static_cast<UINT>(format->height)) return 0;
      rows = static_cast<LONG>(std::min<UINT>(lines, static_cast<UINT>(format->height) - start));
      // Counted from the bottom, first..last is what the wanted rows and the band share. For a DIB
      // of 100 rows drawn whole with start = 20 and lines = 30 it is 20..50: sourceTop is 0,
      // destTop is 100 - 50 = 50 and count is 30.
      const LONG first = std::max<LONG>(ySrc, static_cast<LONG>(start));
      const LONG last = std::min<LONG>(ySrc + h, static_cast<LONG>(start) + rows);
      if (first >= last) return 0;
      sourceTop = static_cast<LONG>(start) + rows - last;
      destTop = ySrc + h - last;
      count = last - first;
    } else {
      sourceTop = ySrc;
    }
    auto dib = callerDib(dc, bits, info, usage, rows);
    if (!dib) return 0;
    // Only the corner is transformed. Width and height are taken as device pixels, so the mapping
    // mode moves the picture but does not scale it.
    const QPointF at = worldToDevice(dc.state).map(QPointF(x, y));
    const LONG dx = roundToLong(at.x());
    const LONG dy = roundToLong(at.y()) + destTop;
    BlitCall call;
    call.source = dib->bits;
    call.sourceRect = {xSrc, sourceTop, xSrc + w, sourceTop + count};
    call.destination = {dx, dy, dx + w, dy + count};
    // Source and destination have the same size, so the cut works at scale 1.
    if (!fitSource(call.sourceRect, call.destination, format->width, rows)) return count;
    if (!submitBlit(dc, call)) return 0;
    return count;
  });
}

int WINAPI SetStretchBltMode(HDC handle, int mode) {
  // Valid modes start at 1, which leaves 0 free to report failure.
  if (!validStretchMode(mode)) return fail(ERROR_INVALID_PARAMETER, 0);
  return withDc(handle, 0,
                [mode](DeviceContext& dc) { return std::exchange(dc.state.stretchBltMode, mode); });
}

int WINAPI GetStretchBltMode(HDC handle) {
  return withDc(handle, 0, [](DeviceContext& dc) { return dc.state.stretchBltMode; });
}

BOOL WINAPI SetColorAdjustment(HDC handle, const COLORADJUSTMENT* adjustment) {
  if (adjustment == nullptr || !validAdjustment(*adjustment))
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) {
    dc.state.colorAdjustment = *adjustment;
    return TRUE;
  });
}

BOOL WINAPI GetColorAdjustment(HDC handle, COLORADJUSTMENT* adjustment) {
  if (adjustment == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) {
    *adjustment = dc.state.colorAdjustment.value_or(kDefaultAdjustment);
    return TRUE;
  });
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
  return withDc(handle, CLR_INVALID, [&](DeviceContext& dc) -> COLORREF {
    if (!dc.state.bitmap) return CLR_INVALID;
    const QPointF p = worldToDevice(dc.state).map(QPointF(x, y));
    const LONG dx = roundToLong(p.x());
    const LONG dy = roundToLong(p.y());
    const Bitmap& b = *dc.state.bitmap;
    if (dx < 0 || dy < 0 || dx >= b.width || dy >= b.height) return CLR_INVALID;
    // A pixel outside the clip cannot be read, although the bitmap has it.
    if (dc.state.clip && !dc.state.clip->contains(QPoint(dx, dy))) return CLR_INVALID;
    return bitmapPixel(b, dx, dy);
  });
}

COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF color) {
  return withDc(handle, CLR_INVALID, [&](DeviceContext& dc) -> COLORREF {
    const QPointF p = worldToDevice(dc.state).map(QPointF(x, y));
    const LONG dx = roundToLong(p.x());
    const LONG dy = roundToLong(p.y());
    // The pixel is painted as a region of one device pixel with a solid brush, through paintRegion
    // and not into a bitmap directly, so no selected bitmap is asked for here.
    Brush solid;
    solid.color = color & 0xFFFFFF;
    const QRegion dot(dx, dy, 1, 1);
    if (!paintRegion(dc, dot, solid, PATCOPY >> 16)) return CLR_INVALID;
    // This is the colour asked for without its top byte; the pixel is not read back to see what
    // was stored.
    return color & 0xFFFFFF;
  });
}
