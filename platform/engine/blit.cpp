// The engine's blits: EngBitBlt (source, pattern and destination through a ROP4), EngCopyBits
// and EngStretchBlt (the stretch modes and halftoning with a colour adjustment). Every format
// from 1 to 32 bits a pixel is read and written through the same pixel accessor; a device
// surface without bits receives the finished pixels through the driver's DrvCopyBits.
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/lasterror.h"
#include "platform/engine/color_adjust.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/halftone_rows.h"
#include "platform/engine/surface_pixels.h"

namespace pallux::engine {
namespace {

constexpr ULONG kSrcCopy = 0xCC;

// Which of pattern, source and destination a ROP3 (its operation index) reads.
bool usesSource(ULONG rop) {
  return (((rop >> 2) ^ rop) & 0x33) != 0;
}
bool usesPattern(ULONG rop) {
  return (((rop >> 4) ^ rop) & 0x0F) != 0;
}

// A ROP3 on whole pixel values: bit i of the operation index (i = P << 2 | S << 1 | D) says
// whether that combination of pattern, source and destination bits gives a 1.
ULONG rop3(ULONG rop, ULONG p, ULONG s, ULONG d) {
  ULONG r = 0;
  for (ULONG i = 0; i < 8; ++i)
    if (((rop >> i) & 1u) != 0)
      r |= ((i & 4) != 0 ? p : ~p) & ((i & 2) != 0 ? s : ~s) & ((i & 1) != 0 ? d : ~d);
  return r;
}

QRect surfaceRect(const SURFOBJ* so) {
  return QRect(0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy);
}

RECTL rectl(const QRect& r) {
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// Where a call may change the target: the rectangle within the surface and the clip.
QRegion drawArea(const SURFOBJ* target, CLIPOBJ* clip, const QRect& rect) {
  QRegion area(rect & surfaceRect(target));
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) area &= clipRegion(clip);
  return area;
}

// Source values into the target's values: through the translation object, or from the source
// surface's colours to the target's when none is given.
class SourceTranslation {
 public:
  // `then`, when given, takes the target's values on into the bitmap drawn for it.
  SourceTranslation(SURFOBJ* source, SURFOBJ* target, XLATEOBJ* xlate, XLATEOBJ* then)
      : xlate_(xlate),
        then_(then != nullptr && (then->flXlate & XO_TRIVIAL) == 0 ? then : nullptr) {
    if (xlate_ == nullptr) {
      owned_ = createXlate(surfaceColors(source).palette(), surfaceColors(target).palette());
      xlate_ = owned_;
    }
    identity_ = (xlate_ == nullptr || (xlate_->flXlate & XO_TRIVIAL) != 0) && then_ == nullptr;
    const ULONG bpp = BitsPerPixelOfFormat(source->iBitmapFormat);
    if (!identity_ && bpp <= 8) {
      table_.resize(std::size_t{1} << bpp);
      for (ULONG v = 0; v < table_.size(); ++v) table_[v] = both(v);
    }
  }
  ~SourceTranslation() { deleteXlate(owned_); }
  SourceTranslation(const SourceTranslation&) = delete;
  SourceTranslation& operator=(const SourceTranslation&) = delete;

  bool identity() const { return identity_; }
  ULONG operator()(ULONG v) {
    if (identity_) return v;
    if (!table_.empty()) return v < table_.size() ? table_[v] : 0;
    // Pictures repeat their colours: answers are kept in a small direct-mapped cache.
    if (cache_.empty()) cache_.resize(kCacheSize);
    Cached& slot = cache_[((v * 0x9E3779B1u) >> 20) & (kCacheSize - 1)];
    if (!slot.valid || slot.in != v) slot = {true, v, both(v)};
    return slot.out;
  }

 private:
  ULONG both(ULONG v) const {
    const ULONG t = XLATEOBJ_iXlate(xlate_, v);
    return then_ != nullptr ? XLATEOBJ_iXlate(then_, t) : t;
  }

  XLATEOBJ* xlate_;
  XLATEOBJ* then_;
  XLATEOBJ* owned_ = nullptr;
  bool identity_ = true;
  std::vector<ULONG> table_;
  struct Cached {
    bool valid = false;
    ULONG in = 0;
    ULONG out = 0;
  };
  static constexpr std::size_t kCacheSize = 4096;
  std::vector<Cached> cache_;
};

// A private copy of the rows a source is read from, for a source that is also the target.
struct SourceSnapshot {
  SURFOBJ so{};
  std::vector<BYTE> bytes;
};

void snapshot(const SURFOBJ* source, LONG top, LONG bottom, SourceSnapshot& out) {
  const std::size_t stride = static_cast<std::size_t>(std::abs(source->lDelta));
  out.so = *source;
  out.bytes.resize(stride * static_cast<std::size_t>(source->sizlBitmap.cy));
  // Row y of the copy sits at y * stride; only the rows read are copied.
  for (LONG y = top; y < bottom; ++y)
    std::memcpy(
        out.bytes.data() + stride * static_cast<std::size_t>(y),
        static_cast<const BYTE*>(source->pvScan0) + static_cast<std::ptrdiff_t>(y) * source->lDelta,
        stride);
  out.so.pvScan0 = out.bytes.data();
  out.so.pvBits = out.bytes.data();
  out.so.lDelta = static_cast<LONG>(stride);
}

bool sameBits(const SURFOBJ* a, const SURFOBJ* b) {
  return a != nullptr && b != nullptr && a->pvScan0 != nullptr && a->pvScan0 == b->pvScan0;
}

// `count` bits of a row from bit `from` on, most significant bit first, into another row from bit
// `to` on; the other bits of the target row are kept.
void copyBitRun(BYTE* out, std::size_t to, const BYTE* in, std::size_t from, std::size_t count) {
  // The k bits (1 to 8) at bit p of the input, at the top of a byte; a byte after the last bit
  // wanted is not read.
  const auto take = [in](std::size_t p, unsigned k) {
    const BYTE* b = in + (p >> 3);
    const unsigned o = p & 7;
    unsigned v = static_cast<unsigned>(b[0]) << o;
    if (o + k > 8) v |= b[1] >> (8 - o);
    return static_cast<BYTE>(v & ~(0xFFu >> k));
  };
  BYTE* o = out + (to >> 3);
  const unsigned lead = to & 7;
  if (lead != 0) {
    const auto k = static_cast<unsigned>(std::min<std::size_t>(8 - lead, count));
    const auto keep = static_cast<BYTE>(~((0xFFu >> lead) & ~(0xFFu >> (lead + k))));
    *o = static_cast<BYTE>((*o & keep) | (take(from, k) >> lead));
    ++o;
    from += k;
    count -= k;
  }
  if ((from & 7) == 0) {
    std::memmove(o, in + (from >> 3), count >> 3);
    o += count >> 3;
    from += count & ~std::size_t{7};
  } else {
    for (; count >= 8; count -= 8, from += 8) *o++ = take(from, 8);
  }
  count &= 7;
  if (count != 0) {
    const auto k = static_cast<unsigned>(count);
    *o = static_cast<BYTE>((*o & (0xFFu >> k)) | take(from, k));
  }
}

// The mask bit at a point (1 outside the mask's rows and columns is not assumed: 0 there).
bool maskBit(const Pixels& mask, LONG x, LONG y) {
  if (x < 0 || y < 0 || !mask.bounds().contains(x, y)) return false;
  return mask.get(mask.row(y), x) != 0;
}

// A device surface without bits: the call is drawn on a white bitmap of the target's format
// covering the area, which the driver's DrvCopyBits then receives. `draw` draws on that bitmap
// with everything moved by the offset given, its source colours taken on from the target's
// colours by the translation given. Without DrvCopyBits nothing is drawn.
BOOL throughCopyBits(SURFOBJ* target, CLIPOBJ* clip, const QRegion& area,
                     const std::function<BOOL(SURFOBJ*, QPoint, XLATEOBJ*)>& draw) {
  const QRect bounds = area.boundingRect();
  if (bounds.isEmpty()) return TRUE;
  auto driver = surfaceDriver(target);
  const FLONG hooks = surfaceState(target->hsurf).hooks;
  auto copyBits =
      driver != nullptr && (hooks & HOOK_COPYBITS) != 0
          ? reinterpret_cast<PFN_DrvCopyBits>(driverFunction(*driver, INDEX_DrvCopyBits))
          : nullptr;
  if (copyBits == nullptr) return TRUE;
  HBITMAP handle = EngCreateBitmap(SIZEL{bounds.width(), bounds.height()}, 0, target->iBitmapFormat,
                                   BMF_TOPDOWN, nullptr);
  if (handle == nullptr) return FALSE;
  const auto surface = reinterpret_cast<HSURF>(handle);
  SURFOBJ* temp = EngLockSurface(surface);
  const SurfaceColors tempColors = surfaceColors(temp);
  XLATEOBJ* fromRgb = createXlate({PAL_RGB, nullptr, 0}, tempColors.palette());
  RECTL all{0, 0, bounds.width(), bounds.height()};
  EngEraseSurface(temp, &all, XLATEOBJ_iXlate(fromRgb, 0xFFFFFF));
  deleteXlate(fromRgb);
  XLATEOBJ* toTemp = createXlate(surfaceColors(target).palette(), tempColors.palette());
  BOOL ok = draw(temp, bounds.topLeft(), toTemp);
  deleteXlate(toTemp);
  if (ok) {
    XLATEOBJ* xlate = createXlate(tempColors.palette(), surfaceColors(target).palette());
    RECTL destination = rectl(bounds);
    POINTL origin{0, 0};
    ok = copyBits(target, temp, clip, xlate, &destination, &origin);
    deleteXlate(xlate);
  }
  EngUnlockSurface(temp);
  EngDeleteSurface(surface);
  return ok;
}

struct BitBltArgs {
  SURFOBJ* source;
  SURFOBJ* mask;
  XLATEOBJ* xlate;
  QRect rect;  // the target rectangle
  POINTL sourcePoint;
  POINTL maskPoint;
  BRUSHOBJ* brush;
  POINTL* brushOrigin;
  ULONG foreground;  // ROP3 where the mask is 1 (everywhere without a mask)
  ULONG background;  // ROP3 where the mask is 0
};

// The blit on a surface with bits; a target point (x, y) is the pixel (x - at.x, y - at.y).
BOOL bitBltOnBits(SURFOBJ* target, SURFOBJ* colors, const QRegion& area, QPoint at,
                  const BitBltArgs& a, XLATEOBJ* then) {
  Pixels px(target);
  const bool needSource = usesSource(a.foreground) || usesSource(a.background);
  const bool needPattern = usesPattern(a.foreground) || usesPattern(a.background);
  BrushPixels pattern;
  if (needPattern && !brushPixels(target, a.brush, a.brushOrigin, pattern)) return TRUE;
  const ULONG valueMask = px.mask();
  SourceSnapshot copy;
  SURFOBJ* source = a.source;
  const LONG dx = a.sourcePoint.x - a.rect.left();
  const LONG dy = a.sourcePoint.y - a.rect.top();
  if (needSource && sameBits(source, target)) {
    const QRect read = area.boundingRect().translated(dx, dy) & surfaceRect(source);
    snapshot(source, read.top(), read.bottom() + 1, copy);
    source = &copy.so;
  }
  std::optional<Pixels> src;
  std::optional<SourceTranslation> translate;
  if (needSource) {
    src.emplace(source);
    translate.emplace(a.source, colors, a.xlate, then);
  }
  std::optional<Pixels> mask;
  if (a.mask != nullptr) mask.emplace(a.mask);
  const LONG mx = a.maskPoint.x - a.rect.left();
  const LONG my = a.maskPoint.y - a.rect.top();
  // A plain copy between equal formats goes row by row.
  const bool plainCopy = needSource && !mask && a.foreground == kSrcCopy && translate->identity() &&
                         src->bpp() == px.bpp();
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      BYTE* row = px.row(y - at.y());
      const BYTE* srcRow = needSource ? src->row(y + dy) : nullptr;
      if (plainCopy) {
        const std::size_t bits = px.bpp();
        copyBitRun(row, static_cast<std::size_t>(r.left() - at.x()) * bits, srcRow,
                   static_cast<std::size_t>(r.left() + dx) * bits,
                   static_cast<std::size_t>(r.width()) * bits);
        continue;
      }
      for (int x = r.left(); x <= r.right(); ++x) {
        const ULONG rop = mask && !maskBit(*mask, x + mx, y + my) ? a.background : a.foreground;
        const ULONG s = needSource ? (*translate)(src->get(srcRow, x + dx)) : 0;
        const ULONG p = needPattern ? pattern.at(x, y) : 0;
        const int tx = x - at.x();
        const ULONG d = px.get(row, tx);
        px.set(row, tx, rop3(rop, p, s, d) & valueMask);
      }
    }
  }
  ++target->iUniq;
  return TRUE;
}

// ---- Stretching ----

// The source span each destination pixel of one axis covers: destination pixel i (counted in
// the picture's own order) takes source [first[i], last[i]) and samples centre[i].
struct AxisMap {
  // Every entry is written before it is read: the arrays are not cleared first.
  std::unique_ptr<LONG[]> first;
  std::unique_ptr<LONG[]> last;
  std::unique_ptr<LONG[]> centre;
};

// A destination axis from `d0` to `d1` (d1 < d0 mirrors) fed by source [s0, s1).
AxisMap axisMap(LONG d0, LONG d1, LONG s0, LONG s1) {
  const LONG n = std::abs(d1 - d0);
  const long long sw = s1 - s0;
  AxisMap m;
  m.first.reset(new LONG[static_cast<std::size_t>(n)]);
  m.last.reset(new LONG[static_cast<std::size_t>(n)]);
  m.centre.reset(new LONG[static_cast<std::size_t>(n)]);
  if (n == 0) return m;
  // Pixel i (counted in the picture's own order) takes source [s0 + i sw / n,
  // s0 + (i + 1) sw / n), at least one pixel, and samples s0 + (2 i + 1) sw / 2 n; the
  // quotients are carried from one pixel to the next with their remainders.
  const long long step = sw / n;
  const long long rest = sw % n;
  long long a = 0;             // i sw / n
  long long aRest = 0;         // i sw % n
  long long c = sw / (2 * n);  // (2 i + 1) sw / 2 n
  long long cRest = sw % (2 * n);
  // The picture runs the other way when mirrored: from the last entry back.
  const std::ptrdiff_t way = d1 < d0 ? -1 : 1;
  const std::size_t start = d1 < d0 ? static_cast<std::size_t>(n) - 1 : 0;
  LONG* first = m.first.get() + start;
  LONG* last = m.last.get() + start;
  LONG* centre = m.centre.get() + start;
  for (LONG i = 0; i < n; ++i) {
    long long b = a + step;
    long long bRest = aRest + rest;
    if (bRest >= n) {
      bRest -= n;
      ++b;
    }
    *first = s0 + static_cast<LONG>(a);
    *last = s0 + static_cast<LONG>(std::max(b, a + 1));
    *centre = s0 + static_cast<LONG>(c);
    first += way;
    last += way;
    centre += way;
    a = b;
    aRest = bRest;
    c += step;
    cRest += 2 * rest;
    if (cRest >= 2 * n) {
      cRest -= 2 * n;
      ++c;
    }
  }
  return m;
}

struct StretchGeometry {
  QRect destination;  // the destination rectangle with its edges in order
  AxisMap xs;         // made by mapAxes
  AxisMap ys;
  bool valid = false;
  RECTL d{};
  RECTL s{};
};

// The destination rectangle of a stretch; its axis maps come with mapAxes.
StretchGeometry stretchGeometry(const RECTL& d, const RECTL& s) {
  StretchGeometry g;
  if (d.left == d.right || d.top == d.bottom || s.left == s.right || s.top == s.bottom) return g;
  g.destination = QRect(QPoint(std::min(d.left, d.right), std::min(d.top, d.bottom)),
                        QPoint(std::max(d.left, d.right) - 1, std::max(d.top, d.bottom) - 1));
  g.d = d;
  g.s = s;
  g.valid = true;
  return g;
}

void mapAxes(StretchGeometry& g) {
  const RECTL& d = g.d;
  const RECTL& s = g.s;
  // A source given right to left mirrors like a destination given so.
  const bool flipX = (d.right < d.left) != (s.right < s.left);
  const bool flipY = (d.bottom < d.top) != (s.bottom < s.top);
  const LONG dl = std::min(d.left, d.right);
  const LONG dr = std::max(d.left, d.right);
  const LONG dt = std::min(d.top, d.bottom);
  const LONG db = std::max(d.top, d.bottom);
  const LONG sl = std::min(s.left, s.right);
  const LONG sr = std::max(s.left, s.right);
  const LONG st = std::min(s.top, s.bottom);
  const LONG sb = std::max(s.top, s.bottom);
  g.xs = flipX ? axisMap(dr, dl, sl, sr) : axisMap(dl, dr, sl, sr);
  g.ys = flipY ? axisMap(db, dt, st, sb) : axisMap(dt, db, st, sb);
}

// The stretch modes other than HALFTONE, on a surface with bits.
BOOL stretchOnBits(SURFOBJ* target, SURFOBJ* colors, const QRegion& area, QPoint at,
                   SURFOBJ* source, SURFOBJ* maskSurface, XLATEOBJ* xlate, XLATEOBJ* then,
                   const StretchGeometry& g, const RECTL& sourceRect, POINTL maskPoint,
                   ULONG mode) {
  Pixels px(target);
  SourceSnapshot copy;
  SURFOBJ* read = source;
  if (sameBits(source, target)) {
    snapshot(source, 0, source->sizlBitmap.cy, copy);
    read = &copy.so;
  }
  Pixels src(read);
  SourceTranslation translate(source, colors, xlate, then);
  std::optional<Pixels> mask;
  if (maskSurface != nullptr) mask.emplace(maskSurface);
  const QRect sourceBounds = surfaceRect(source);
  const LONG sl = std::min(sourceRect.left, sourceRect.right);
  const LONG st = std::min(sourceRect.top, sourceRect.bottom);
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const auto yi = static_cast<std::size_t>(y - g.destination.top());
      BYTE* row = px.row(y - at.y());
      for (int x = r.left(); x <= r.right(); ++x) {
        const auto xi = static_cast<std::size_t>(x - g.destination.left());
        const LONG cx = g.xs.centre[xi];
        const LONG cy = g.ys.centre[yi];
        if (!sourceBounds.contains(cx, cy)) continue;
        if (mask && !maskBit(*mask, maskPoint.x + cx - sl, maskPoint.y + cy - st)) continue;
        ULONG value = translate(src.get(src.row(cy), cx));
        if (mode == BLACKONWHITE || mode == WHITEONBLACK) {
          // Shrinking: the pixels this one stands for are combined, so thin lines survive.
          const LONG x1 = std::min<LONG>(g.xs.last[xi], sourceBounds.right() + 1);
          const LONG y1 = std::min<LONG>(g.ys.last[yi], sourceBounds.bottom() + 1);
          for (LONG sy = std::max<LONG>(g.ys.first[yi], 0); sy < y1; ++sy)
            for (LONG sx = std::max<LONG>(g.xs.first[xi], 0); sx < x1; ++sx) {
              const ULONG v = translate(src.get(src.row(sy), sx));
              value = mode == BLACKONWHITE ? value & v : value | v;
            }
        }
        px.set(row, x - at.x(), value & px.mask());
      }
    }
  }
  ++target->iUniq;
  return TRUE;
}

// ---- Halftoning ----

static_assert(std::endian::native == std::endian::little, "the halftone writes its pixels as words");

// Source pixels as colours 0x00BBGGRR.
class SourceRgb {
 public:
  SourceRgb(SURFOBJ* source, XLATEOBJ* xlate) : px_(source) {
    SurfaceColors colors = surfaceColors(source);
    mode_ = colors.mode;
    colors_ = colors.colors;
    if (xlate != nullptr) {
      // The caller's translation knows the source's palette best.
      std::vector<ULONG> palette(XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 0, nullptr));
      if (!palette.empty() &&
          XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, static_cast<ULONG>(palette.size()),
                               palette.data()) == palette.size()) {
        mode_ = PAL_INDEXED;
        colors_ = std::move(palette);
      } else if (xlate->iSrcType == PAL_RGB || xlate->iSrcType == PAL_BGR) {
        mode_ = xlate->iSrcType;
      }
    }
    toRgb_ = createXlate(XlatePalette{mode_, colors_.empty() ? nullptr : colors_.data(),
                                      static_cast<ULONG>(colors_.size())},
                         XlatePalette{PAL_RGB, nullptr, 0});
  }
  ~SourceRgb() { deleteXlate(toRgb_); }
  SourceRgb(const SourceRgb&) = delete;
  SourceRgb& operator=(const SourceRgb&) = delete;

  const Pixels& pixels() const { return px_; }
  ULONG mode() const { return mode_; }
  // Row y when the source's pixels are blue, green, red bytes, whose colours are read straight
  // from them (see pixelColour); else null.
  const BYTE* bgrRow(LONG y) const {
    return mode_ == PAL_BGR && px_.bpp() == 24 ? px_.row(y) : nullptr;
  }
  COLORREF at(const BYTE* row, LONG x) {
    const ULONG v = px_.get(row, x);
    switch (mode_) {
      case PAL_INDEXED:
        return v < colors_.size() ? colors_[v] & 0xFFFFFF : 0;
      case PAL_BGR:
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
      case PAL_RGB:
        return v & 0xFFFFFF;
      default:
        return XLATEOBJ_iXlate(toRgb_, v);
    }
  }

 private:
  Pixels px_;
  ULONG mode_ = PAL_RGB;
  std::vector<ULONG> colors_;
  XLATEOBJ* toRgb_ = nullptr;
};

// The 16 x 16 ordered-dither thresholds (0 to 255), recursive Bayer order.
constexpr BYTE bayer16(LONG x, LONG y) {
  ULONG v = 0;
  for (int bit = 3; bit >= 0; --bit) {
    const ULONG xb = (static_cast<ULONG>(x) >> (3 - bit)) & 1u;
    const ULONG yb = (static_cast<ULONG>(y) >> (3 - bit)) & 1u;
    v |= ((xb ^ yb) | (yb << 1)) << (2 * bit);
  }
  return static_cast<BYTE>(v);
}

// The thresholds by row, then column.
struct Thresholds {
  BYTE at[16][16];
};
constexpr Thresholds kThresholds = [] {
  Thresholds t{};
  for (LONG ty = 0; ty < 16; ++ty)
    for (LONG tx = 0; tx < 16; ++tx) t.at[ty][tx] = bayer16(tx, ty);
  return t;
}();

// Pixels [p, end) of a 24-bit row whose pixels end at `rowEnd` take colour `c` as blue, green,
// red bytes. Bytes up to `rowEnd` after `end` may be written too: the runs after write theirs
// over them.
void fillRun(BYTE* p, BYTE* end, BYTE* rowEnd, COLORREF c) {
  const std::uint64_t bgr = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
#if defined(__SSE2__)
  // Five pixels and a byte at a time: sixteen bytes of the pattern, stored five pixels apart.
  const __m128i sixteen = _mm_set_epi64x(
      static_cast<long long>(bgr >> 16 | bgr << 8 | bgr << 32 | bgr << 56),
      static_cast<long long>(bgr | bgr << 24 | bgr << 48));
  BYTE* const stop = rowEnd - end >= 15 ? end : rowEnd - p >= 16 ? rowEnd - 15 : p;
  for (; p < stop; p += 15) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), sixteen);
#else
  (void)rowEnd;
#endif
  for (; p < end; p += 3) std::memcpy(p, &bgr, 3);
}

// The colour of a pixel of a 24-bit row.
COLORREF pixelColour(const BYTE* p) {
  return static_cast<COLORREF>(p[2]) | static_cast<COLORREF>(p[1]) << 8 |
         static_cast<COLORREF>(p[0]) << 16;
}

// The source pixels [from, to) a destination pixel covers on one axis, held to the source's
// `size` pixels.
struct SourceSpan {
  LONG from;
  LONG to;
};
SourceSpan sourceSpan(const AxisMap& m, std::size_t i, LONG size) {
  return {std::max<LONG>(m.first[i], 0), std::min<LONG>(m.last[i], size)};
}

// The colour of a destination pixel: the average of the source pixels it covers, adjusted.
COLORREF averaged(SourceRgb& src, SourceSpan xs, SourceSpan ys, const ColorAdjuster& adjust) {
  // One source pixel (an enlarged picture): its colour as it is.
  if (xs.to - xs.from == 1 && ys.to - ys.from == 1)
    return adjust.adjust(src.at(src.pixels().row(ys.from), xs.from) & 0xFFFFFF);
  unsigned long long r = 0;
  unsigned long long gr = 0;
  unsigned long long b = 0;
  unsigned long long n = 0;
  for (LONG sy = ys.from; sy < ys.to; ++sy) {
    const BYTE* row = src.pixels().row(sy);
    for (LONG sx = xs.from; sx < xs.to; ++sx) {
      const COLORREF c = src.at(row, sx);
      r += c & 0xFF;
      gr += (c >> 8) & 0xFF;
      b += (c >> 16) & 0xFF;
      ++n;
    }
  }
  if (n == 0) return 0xFFFFFF;
  if (n == 1) return adjust.adjust(static_cast<COLORREF>(r | (gr << 8) | (b << 16)));
  const COLORREF c = static_cast<COLORREF>((r + n / 2) / n) |
                     (static_cast<COLORREF>((gr + n / 2) / n) << 8) |
                     (static_cast<COLORREF>((b + n / 2) / n) << 16);
  return adjust.adjust(c);
}

struct OwnedBitmap {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  OwnedBitmap(LONG width, LONG height, ULONG format, FLONG flags = 0, BYTE* bits = nullptr) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN | flags, bits));
    if (handle != nullptr) so = EngLockSurface(handle);
  }
  ~OwnedBitmap() {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(handle);
  }
  OwnedBitmap(const OwnedBitmap&) = delete;
  OwnedBitmap& operator=(const OwnedBitmap&) = delete;
};

// The bytes of a bitmap EngCreateBitmap makes with its own scan-line width.
std::size_t bitmapBytes(LONG width, LONG height, ULONG format) {
  const auto stride =
      (static_cast<std::uint64_t>(width) * BitsPerPixelOfFormat(format) + 31) / 32 * 4;
  return static_cast<std::size_t>(stride * static_cast<std::uint64_t>(height));
}

// The memory of one halftoned picture: the destination surface's kept memory while this picture
// holds it, else none, and the bitmap allocates its own.
class ScratchLease {
 public:
  ScratchLease(std::shared_ptr<HalftoneScratch> owner, std::size_t size)
      : owner_(std::move(owner)), bytes_(owner_ != nullptr ? owner_->take(size) : nullptr) {}
  ~ScratchLease() {
    if (bytes_ != nullptr) owner_->giveBack();
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  // Null: the bitmap allocates its own.
  BYTE* bytes() const { return bytes_; }

 private:
  std::shared_ptr<HalftoneScratch> owner_;
  BYTE* bytes_;
};

// A halftone that changes nothing: the identity adjustment, one source pixel for each
// destination pixel, no mask, a source already in the 24-bit blue, green, red colours the
// engine halftones to. The picture handed on is then the source itself: a view of the part of
// its pixels that `bounds` shows. This is the second pass a driver asks for on a picture the
// engine has already halftoned.
std::optional<SURFOBJ> unchangedView(SURFOBJ* source, const SourceRgb& src, bool bilevel,
                                     const ColorAdjuster& adjust, const RECTL& d, const RECTL& s,
                                     const QRect& bounds) {
  const LONG w = d.right - d.left;
  const LONG h = d.bottom - d.top;
  if (bilevel || !adjust.identity() || source->iBitmapFormat != BMF_24BPP ||
      src.mode() != PAL_BGR || w <= 0 || h <= 0 || s.right - s.left != w || s.bottom - s.top != h ||
      s.left < 0 || s.top < 0 || s.right > source->sizlBitmap.cx ||
      s.bottom > source->sizlBitmap.cy)
    return std::nullopt;
  SURFOBJ view = *source;
  const LONG x = s.left + bounds.left() - d.left;
  const LONG y = s.top + bounds.top() - d.top;
  view.pvScan0 =
      static_cast<BYTE*>(source->pvScan0) + static_cast<std::ptrdiff_t>(y) * source->lDelta + 3 * x;
  view.pvBits = view.pvScan0;
  view.sizlBitmap = SIZEL{bounds.width(), bounds.height()};
  view.cjBits = static_cast<ULONG>(std::abs(source->lDelta)) * static_cast<ULONG>(bounds.height());
  return view;
}

// The row and column of `picture` where `bitmap`, the picture or a view of it, begins; false
// for a bitmap that is neither, or that changed since the picture was made.
bool viewAt(const HalftonePicture& picture, const SURFOBJ* bitmap, LONG& row, LONG& column) {
  if (bitmap->pvScan0 == nullptr || picture.delta <= 0 || bitmap->lDelta != picture.delta ||
      bitmap->iUniq != picture.uniq)
    return false;
  const auto at = reinterpret_cast<std::uintptr_t>(bitmap->pvScan0);
  const auto first = reinterpret_cast<std::uintptr_t>(picture.scan0);
  if (at < first) return false;
  const auto stride = static_cast<std::uintptr_t>(picture.delta);
  const std::uintptr_t across = (at - first) % stride;
  row = static_cast<LONG>((at - first) / stride);
  column = static_cast<LONG>(across / 3);
  return across % 3 == 0 && row + bitmap->sizlBitmap.cy <= picture.rows &&
         column + bitmap->sizlBitmap.cx <= picture.width;
}

// Each run of a row, from starts[k] to starts[k + 1], shows the source pixel at byte offsets[k]
// of `in`, a row of blue, green, red bytes, each channel through its curve.
void runsThroughCurves(BYTE* row, BYTE* rowEnd, const BYTE* in, const int* starts,
                       const std::ptrdiff_t* offsets, std::size_t runs, const BYTE* red,
                       const BYTE* green, const BYTE* blue) {
  for (std::size_t k = 0; k < runs; ++k) {
    const BYTE* s = in + offsets[k];
    const COLORREF c = static_cast<COLORREF>(red[s[2]]) |
                       static_cast<COLORREF>(green[s[1]]) << 8 |
                       static_cast<COLORREF>(blue[s[0]]) << 16;
    fillRun(row + 3 * static_cast<std::ptrdiff_t>(starts[k]),
            row + 3 * static_cast<std::ptrdiff_t>(starts[k + 1]), rowEnd, c);
  }
}

// The halftoned picture of `bounds`: each destination pixel the adjusted average of the source
// pixels it stands for, as 24-bit colour or, on a bilevel device, as an ordered dither. Pixels
// that stand for the same source pixels (an enlarged picture has many) are averaged once: a row
// of destination pixels repeats the row above when its source rows are the same (and is a copy
// of it), and a pixel repeats its left neighbour when its source columns are (and the run of them
// is filled at once). `picture` learns which rows and runs of pixels repeat.
void halftonePixels(SURFOBJ* out, SourceRgb& src, const StretchGeometry& g, const QRect& bounds,
                    const ColorAdjuster& adjust, bool bilevel, POINTL origin,
                    HalftonePicture& picture) {
  std::vector<char>& likeAbove = picture.rowsLikeAbove;
  likeAbove.assign(static_cast<std::size_t>(bounds.height()), 0);
  const int width = bounds.width();
  const auto x0 = static_cast<std::size_t>(bounds.left() - g.destination.left());
  std::vector<BYTE> grays(bilevel ? static_cast<std::size_t>(width) : 0);
  const auto sameSpan = [](const AxisMap& m, std::size_t i) {
    return m.first[i] == m.first[i - 1] && m.last[i] == m.last[i - 1];
  };
  // The runs of pixels that stand for the same source columns, alike on every row: run k starts
  // at pixel starts[k] and ends where the next starts.
  std::vector<int>& starts = picture.starts;
  starts.assign(1, 0);
  for (int tx = 1; tx < width; ++tx)
    if (!sameSpan(g.xs, x0 + static_cast<std::size_t>(tx))) starts.push_back(tx);
  starts.push_back(width);
  // The source columns of each run.
  const QRect sourceBounds = src.pixels().bounds();
  std::vector<SourceSpan> columns(starts.size() - 1);
  for (std::size_t k = 0; k < columns.size(); ++k)
    columns[k] =
        sourceSpan(g.xs, x0 + static_cast<std::size_t>(starts[k]), sourceBounds.right() + 1);
  // A picture enlarged across, each run one source column: on a row from one source row of
  // blue, green, red bytes, each run's colour is its source pixel through the curves.
  bool straight = !bilevel && adjust.perChannel();
  std::vector<std::ptrdiff_t> offsets(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    straight = straight && columns[k].to - columns[k].from == 1;
    offsets[k] = 3 * static_cast<std::ptrdiff_t>(columns[k].from);
  }
  // The bytes of a row after its pixels are cleared, as a zeroed bitmap would have them.
  const std::size_t used =
      bilevel ? static_cast<std::size_t>(width + 7) / 8 : static_cast<std::size_t>(width) * 3;
  const auto stride = static_cast<std::size_t>(std::abs(out->lDelta));
  BYTE* previous = nullptr;
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    const auto yi = static_cast<std::size_t>(y - g.destination.top());
    BYTE* row = static_cast<BYTE*>(out->pvScan0) +
                static_cast<std::ptrdiff_t>(y - bounds.top()) * out->lDelta;
    BYTE* const rowEnd = row + 3 * static_cast<std::ptrdiff_t>(width);
    const bool repeat = previous != nullptr && sameSpan(g.ys, yi);
    if (repeat && !bilevel) {
      // The row above with its cleared bytes.
      std::memcpy(row, previous, stride);
      likeAbove[static_cast<std::size_t>(y - bounds.top())] = 1;
      previous = row;
      continue;
    }
    if (!repeat) {
      const SourceSpan rows = sourceSpan(g.ys, yi, sourceBounds.bottom() + 1);
      // An enlarged picture of blue, green, red bytes: a run's colour is one source pixel's.
      const BYTE* bgr = rows.to - rows.from == 1 ? src.bgrRow(rows.from) : nullptr;
      if (straight && bgr != nullptr) {
        runsThroughCurves(row, rowEnd, bgr, starts.data(), offsets.data(), columns.size(),
                          adjust.curve(0).data(), adjust.curve(1).data(), adjust.curve(2).data());
      } else {
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
          const int from = starts[k];
          const int to = starts[k + 1];
          const COLORREF c = bgr != nullptr && columns[k].to - columns[k].from == 1
                                 ? adjust.adjust(pixelColour(bgr + offsets[k]))
                                 : averaged(src, columns[k], rows, adjust);
          if (bilevel) {
            const auto gray = static_cast<BYTE>(
                (30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF)) / 100);
            std::fill(grays.begin() + from, grays.begin() + to, gray);
            continue;
          }
          fillRun(row + 3 * static_cast<std::ptrdiff_t>(from),
                  row + 3 * static_cast<std::ptrdiff_t>(to), rowEnd, c);
        }
      }
    }
    if (bilevel) {
      // Most significant bit first; the bits after the last pixel stay 0.
      const BYTE* threshold = kThresholds.at[(y - origin.y) & 15];
      const LONG phase = bounds.left() - origin.x;
      BYTE bits = 0;
      for (int tx = 0; tx < width; ++tx) {
        if (grays[static_cast<std::size_t>(tx)] > threshold[(tx + phase) & 15])
          bits = static_cast<BYTE>(bits | (0x80 >> (tx & 7)));
        if ((tx & 7) == 7 || tx == width - 1) {
          row[tx >> 3] = bits;
          bits = 0;
        }
      }
    }
    std::memset(row + used, 0, stride - used);
    previous = row;
  }
  ++out->iUniq;
}

BOOL halftone(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* maskSurface, CLIPOBJ* clip,
              XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
              StretchGeometry& g, const RECTL& destinationRect, const RECTL& sourceRect,
              POINTL* maskPoint) {
  const QRegion area = drawArea(destination, clip, g.destination);
  const QRect bounds = area.boundingRect();
  if (bounds.isEmpty()) return TRUE;
  auto driver = surfaceDriver(destination);
  ULONG format = destination->iBitmapFormat;
  if (destination->pvScan0 == nullptr && driver != nullptr && driver->ditherFormat != 0)
    format = driver->ditherFormat;
  const bool bilevel = format == BMF_1BPP;
  const ColorAdjuster adjust(adjustment != nullptr ? *adjustment : defaultColorAdjustment());
  const POINTL origin = halftoneOrigin != nullptr ? *halftoneOrigin : POINTL{0, 0};
  SourceRgb src(source, xlate);
  auto copyBits =
      driver != nullptr && maskSurface == nullptr &&
              (surfaceState(destination->hsurf).hooks & HOOK_COPYBITS) != 0
          ? reinterpret_cast<PFN_DrvCopyBits>(driverFunction(*driver, INDEX_DrvCopyBits))
          : nullptr;
  RECTL rect = rectl(bounds);
  POINTL zero{0, 0};
  if (destination->pvScan0 == nullptr && copyBits != nullptr) {
    if (auto view =
            unchangedView(source, src, bilevel, adjust, destinationRect, sourceRect, bounds)) {
      XLATEOBJ* toDestination =
          createXlate(XlatePalette{PAL_BGR, nullptr, 0}, surfaceColors(destination).palette());
      const BOOL ok = copyBits(destination, &*view, clip, toDestination, &rect, &zero);
      deleteXlate(toDestination);
      return ok;
    }
  }
  mapAxes(g);
  // Two colours: an ordered dither of black and white. More: the adjusted colours, which the
  // copy onto the destination maps into its colours. Every byte is written, so the pixels live
  // in the memory the destination keeps for its halftones, already mapped from the pictures
  // before.
  const ULONG halftoneFormat = bilevel ? BMF_1BPP : BMF_24BPP;
  ScratchLease scratch(halftoneScratch(destination->hsurf),
                       bitmapBytes(bounds.width(), bounds.height(), halftoneFormat));
  OwnedBitmap halftoned(bounds.width(), bounds.height(), halftoneFormat, BMF_NOZEROINIT,
                        scratch.bytes());
  if (halftoned.so == nullptr) return FALSE;
  auto picture = std::make_shared<HalftonePicture>();
  halftonePixels(halftoned.so, src, g, bounds, adjust, bilevel, origin, *picture);
  // A dithered row has no runs of like pixels.
  if (bilevel) picture->starts.clear();
  picture->scan0 = static_cast<BYTE*>(halftoned.so->pvScan0);
  picture->delta = halftoned.so->lDelta;
  picture->rows = bounds.height();
  picture->width = bounds.width();
  picture->uniq = halftoned.so->iUniq;
  // The picture's surface keeps what repeats in it, for whoever reads it.
  setHalftonePicture(halftoned.so->hsurf, std::move(picture));
  // The mask, stretched like the source, keeps the destination where it has 0 bits.
  std::optional<OwnedBitmap> mask;
  if (maskSurface != nullptr) {
    mask.emplace(bounds.width(), bounds.height(), BMF_1BPP);
    if (mask->so == nullptr) return FALSE;
    Pixels in(maskSurface);
    Pixels m(mask->so);
    const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
    const LONG sl = std::min(sourceRect.left, sourceRect.right);
    const LONG st = std::min(sourceRect.top, sourceRect.bottom);
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
      for (int x = bounds.left(); x <= bounds.right(); ++x) {
        const LONG cx = g.xs.centre[static_cast<std::size_t>(x - g.destination.left())];
        const LONG cy = g.ys.centre[static_cast<std::size_t>(y - g.destination.top())];
        m.set(m.row(y - bounds.top()), x - bounds.left(),
              maskBit(in, mp.x + cx - sl, mp.y + cy - st) ? 1u : 0u);
      }
  }
  const SurfaceColors colors = surfaceColors(halftoned.so);
  XLATEOBJ* toDestination = createXlate(colors.palette(), surfaceColors(destination).palette());
  BOOL ok = FALSE;
  if (destination->pvScan0 == nullptr && copyBits != nullptr) {
    // The device receives the halftoned picture in its halftone format.
    ok = copyBits(destination, halftoned.so, clip, toDestination, &rect, &zero);
  } else {
    ok = EngBitBlt(destination, halftoned.so, mask ? mask->so : nullptr, clip, toDestination, &rect,
                   &zero, &zero, nullptr, nullptr, mask ? 0xAACC : 0xCCCC);
  }
  deleteXlate(toDestination);
  return ok;
}

}  // namespace
}  // namespace pallux::engine

using namespace pallux::engine;

HalftoneRepeats pallux::engine::halftoneRepeats(const SURFOBJ* bitmap, LONG left, LONG width) {
  HalftoneRepeats repeats;
  const auto picture = bitmap != nullptr ? halftonePicture(bitmap->hsurf) : nullptr;
  LONG row = 0;
  LONG column = 0;
  if (picture == nullptr || !viewAt(*picture, bitmap, row, column)) return repeats;
  const auto rows = picture->rowsLikeAbove.begin() + row;
  repeats.rowsLikeAbove.assign(rows, rows + bitmap->sizlBitmap.cy);
  // The runs the columns meet, the first of them beginning at `left`.
  const std::vector<int>& starts = picture->starts;
  const LONG from = column + left;
  if (starts.empty() || left < 0 || width <= 0 || from + width > picture->width) return repeats;
  auto k = std::lower_bound(starts.begin(), starts.end(), from);
  if (k == starts.end() || *k != from) return repeats;
  for (; *k < from + width; ++k) repeats.runs.push_back(*k - from);
  repeats.runs.push_back(width);
  return repeats;
}

CLIPOBJ* WINAPI EngCreateClip() {
  // A clip of its own that is trivial until the driver says otherwise.
  return createClip(std::nullopt, SIZEL{0x3FFFFFFF, 0x3FFFFFFF});
}

void WINAPI EngDeleteClip(CLIPOBJ* clip) {
  deleteClip(clip);
}

BOOL WINAPI EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                      XLATEOBJ* xlate, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
                      BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  BitBltArgs a{
      source, mask,  xlate,       {},          {0, 0},
      {0, 0}, brush, brushOrigin, rop4 & 0xFF, mask != nullptr ? (rop4 >> 8) & 0xFF : rop4 & 0xFF};
  const bool needSource = usesSource(a.foreground) || usesSource(a.background);
  const bool needPattern = usesPattern(a.foreground) || usesPattern(a.background);
  if (target == nullptr || targetRect == nullptr ||
      (needSource && (source == nullptr || sourcePoint == nullptr)) ||
      (needPattern && brush == nullptr) ||
      (needSource &&
       (source->pvScan0 == nullptr || BitsPerPixelOfFormat(source->iBitmapFormat) == 0)) ||
      (mask != nullptr && mask->iBitmapFormat != BMF_1BPP) ||
      BitsPerPixelOfFormat(target->iBitmapFormat) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A rectangle given right to left or bottom to top is put in order.
  const RECTL& t = *targetRect;
  a.rect = QRect(QPoint(std::min(t.left, t.right), std::min(t.top, t.bottom)),
                 QPoint(std::max(t.left, t.right) - 1, std::max(t.top, t.bottom) - 1));
  if (sourcePoint != nullptr) a.sourcePoint = *sourcePoint;
  if (maskPoint != nullptr) a.maskPoint = *maskPoint;
  QRegion area = drawArea(target, clip, a.rect);
  // Only the target pixels with a source pixel behind them change.
  if (needSource)
    area &= surfaceRect(source).translated(a.rect.left() - a.sourcePoint.x,
                                           a.rect.top() - a.sourcePoint.y);
  if (area.isEmpty()) return TRUE;
  if (target->pvScan0 == nullptr)
    return throughCopyBits(target, clip, area, [&](SURFOBJ* temp, QPoint at, XLATEOBJ* then) {
      return bitBltOnBits(temp, target, area, at, a, then);
    });
  return bitBltOnBits(target, target, area, QPoint(0, 0), a, nullptr);
}

BOOL WINAPI EngCopyBits(SURFOBJ* destination, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate,
                        RECTL* destinationRect, POINTL* sourcePoint) {
  return EngBitBlt(destination, source, nullptr, clip, xlate, destinationRect, sourcePoint, nullptr,
                   nullptr, nullptr, 0xCCCC);
}

BOOL WINAPI EngStretchBlt(SURFOBJ* destination, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                          XLATEOBJ* xlate, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                          RECTL* destinationRect, RECTL* sourceRect, POINTL* maskPoint,
                          ULONG mode) {
  if (destination == nullptr || source == nullptr || destinationRect == nullptr ||
      sourceRect == nullptr || mode < BLACKONWHITE || mode > HALFTONE ||
      source->pvScan0 == nullptr || BitsPerPixelOfFormat(source->iBitmapFormat) == 0 ||
      BitsPerPixelOfFormat(destination->iBitmapFormat) == 0 ||
      (mask != nullptr && mask->iBitmapFormat != BMF_1BPP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  StretchGeometry g = stretchGeometry(*destinationRect, *sourceRect);
  if (!g.valid) return TRUE;  // nothing to draw, or nothing to draw from
  if (mode == HALFTONE)
    return halftone(destination, source, mask, clip, xlate, adjustment, halftoneOrigin, g,
                    *destinationRect, *sourceRect, maskPoint);
  mapAxes(g);
  const QRegion area = drawArea(destination, clip, g.destination);
  if (area.isEmpty()) return TRUE;
  const POINTL mp = maskPoint != nullptr ? *maskPoint : POINTL{0, 0};
  if (destination->pvScan0 == nullptr)
    return throughCopyBits(destination, clip, area, [&](SURFOBJ* temp, QPoint at, XLATEOBJ* then) {
      return stretchOnBits(temp, destination, area, at, source, mask, xlate, then, g, *sourceRect,
                           mp, mode);
    });
  return stretchOnBits(destination, destination, area, QPoint(0, 0), source, mask, xlate, nullptr,
                       g, *sourceRect, mp, mode);
}
