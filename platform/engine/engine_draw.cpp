// Drawing calls of a device context on a device's surface: the driver's entry point when the
// surface hooks it, the engine's renderer on the surface's bits when it does not or the driver
// declines, and the calls the engine breaks a declined call into on a surface without bits.
// While the surface is banded, the page's calls are recorded and replayed for every band.
#include "platform/engine/engine_draw.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/font_objects.h"

namespace pallux::engine {
namespace {

struct PaintCall {
  RECTL rect{};
  std::optional<QRegion> clip;
  DeviceBrush brush;
  POINTL brushOrigin{0, 0};
  ULONG rop3 = 0;
};

using Record = std::variant<DrawCall, PaintCall, BlitCall, TextCall>;

std::mutex& recordMutex() {
  static std::mutex m;
  return m;
}
// The open page records, by surface.
std::map<HSURF, std::vector<Record>>& records() {
  static std::map<HSURF, std::vector<Record>> map;
  return map;
}

// Records the call when the surface (`banding` as its state says) is banded and its page is
// being recorded.
template <typename Call>
bool recorded(SURFOBJ* so, bool banding, const Call& call) {
  if (!banding) return false;
  std::lock_guard lock(recordMutex());
  auto it = records().find(so->hsurf);
  if (it == records().end()) return false;
  it->second.emplace_back(call);
  return true;
}

template <typename Call>
bool recorded(SURFOBJ* so, const Call& call) {
  return recorded(so, surfaceState(so->hsurf).banding, call);
}

template <typename F>
F entry(const DeviceDriver* driver, FLONG hooks, FLONG hook, ULONG index) {
  if (driver == nullptr || (hooks & hook) == 0) return nullptr;
  return reinterpret_cast<F>(driverFunction(*driver, index));
}

// Closed figures of the outline of a shape (a widened stroke, a part cut by a clip), in 28.4.
DevicePath figuresOf(const QPainterPath& shape) {
  DevicePath out;
  for (const QPolygonF& polygon : shape.toSubpathPolygons()) {
    qsizetype n = polygon.size();
    if (n > 1 && polygon.isClosed()) --n;
    if (n < 2) continue;
    for (qsizetype i = 0; i < n; ++i) {
      out.points.push_back({static_cast<FIX>(std::lround(polygon[i].x() * 16)),
                            static_cast<FIX>(std::lround(polygon[i].y() * 16))});
      out.types.push_back(i == 0 ? kPtMoveTo : kPtLineTo);
    }
    out.types.back() |= kPtCloseFigure;
  }
  return out;
}

}  // namespace

QPainterPath qtPath(const DevicePath& path) {
  QPainterPath out;
  auto pt = [&](std::size_t i) {
    return QPointF(path.points[i].x / 16.0, path.points[i].y / 16.0);
  };
  for (std::size_t i = 0; i < path.types.size(); ++i) {
    const BYTE kind = static_cast<BYTE>(path.types[i] & ~kPtCloseFigure);
    if (kind == kPtMoveTo) {
      out.moveTo(pt(i));
    } else if (kind == kPtBezierTo && i + 2 < path.types.size()) {
      out.cubicTo(pt(i), pt(i + 1), pt(i + 2));
      i += 2;
    } else {
      out.lineTo(pt(i));
    }
    if ((path.types[i] & kPtCloseFigure) != 0) out.closeSubpath();
  }
  return out;
}

namespace {

// The area a pen covers along the path.
QPainterPath penArea(SURFOBJ* so, const DevicePath& path, const DevicePen& pen) {
  const float identity[4] = {1, 0, 0, 1};
  LineAttrs line;
  fillLineAttrs(pen, identity, line);
  const QPen qpen = painterPen(so, nullptr, line.la);
  QPainterPathStroker stroker(qpen);
  if (qpen.widthF() < 1) stroker.setWidth(1);
  return stroker.createStroke(qtPath(path)).simplified();
}

constexpr ULONG kPatCopy = 0xF0;  // PATCOPY

// Font objects are kept per device, one per realization, so a driver sees the same font (and
// its iUniq) on every call that uses it and can keep what it made of it (pvConsumer) until the
// device goes. A surface of no device (a plain bitmap) makes its font objects for the call.
std::mutex& fontLock() {
  static std::mutex m;
  return m;
}
std::map<std::pair<HDEV, std::string>, FONTOBJ*>& deviceFonts() {
  static std::map<std::pair<HDEV, std::string>, FONTOBJ*> map;
  return map;
}

// The numbers of a realization that tell its font object apart, besides its file and face name.
using RealizationNumbers = std::array<double, 10>;

// The font object last found or made, by what tells it apart: text calls mostly ask for the
// same one again, and it is then found without building its key. Guarded by fontLock().
struct LastFont {
  HDEV device = nullptr;
  std::string file;
  RealizationNumbers numbers{};
  std::u16string faceName;
  FONTOBJ* font = nullptr;
};
LastFont& lastFont() {
  static LastFont last;
  return last;
}

FONTOBJ* sharedFontObject(HDEV device, const FontRealization& spec) {
  const RealizationNumbers numbers{double(spec.index),          double(spec.emPixels),
                                   spec.transform.m11,          spec.transform.m12,
                                   spec.transform.m21,          spec.transform.m22,
                                   double(spec.resolution),     double(spec.simulateBold),
                                   double(spec.simulateItalic), double(spec.vertical)};
  std::lock_guard guard(fontLock());
  LastFont& last = lastFont();
  if (last.font != nullptr && last.device == device && last.file == spec.file &&
      std::memcmp(last.numbers.data(), numbers.data(), sizeof numbers) == 0 &&
      last.faceName == spec.faceName)
    return last.font;
  std::string key = spec.file;
  auto add = [&key](const void* data, std::size_t size) {
    key.append(static_cast<const char*>(data), size);
  };
  add(numbers.data(), sizeof numbers);
  add(spec.faceName.data(), spec.faceName.size() * sizeof(char16_t));
  auto id = std::make_pair(device, std::move(key));
  FONTOBJ* font = nullptr;
  if (auto it = deviceFonts().find(id); it != deviceFonts().end()) {
    font = it->second;
  } else {
    font = createFontObject(spec);
    if (font == nullptr) return nullptr;
    deviceFonts().emplace(std::move(id), font);
  }
  last = LastFont{device, spec.file, numbers, spec.faceName, font};
  return font;
}

// The driver's entry point of a device, with its PDEV; null with ERROR_INVALID_PARAMETER when
// the device has no driver, PDEV or such entry.
template <typename F>
F deviceEntry(HDEV device, ULONG index, DHPDEV& pdev) {
  SURFOBJ probe{};
  probe.hdev = device;
  const auto driver = surfaceDriver(&probe);
  pdev = devicePdev(device);
  F fn = driver && pdev != nullptr ? reinterpret_cast<F>(driverFunction(*driver, index)) : nullptr;
  if (fn == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return fn;
}

// A device font's object, kept per device like the others (its key starts with a character no
// font file name does).
FONTOBJ* sharedDeviceFontObject(HDEV device, const DeviceTextFont& spec) {
  std::string key(1, '\0');
  const double numbers[] = {double(spec.face),
                            spec.matrix[0],
                            spec.matrix[1],
                            spec.matrix[2],
                            spec.matrix[3],
                            double(spec.simulateBold),
                            double(spec.simulateItalic),
                            double(spec.resolution)};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  auto id = std::make_pair(device, std::move(key));
  {
    std::lock_guard guard(fontLock());
    if (auto it = deviceFonts().find(id); it != deviceFonts().end()) return it->second;
  }
  DeviceFontRealization realization;
  realization.metrics = const_cast<IFIMETRICS*>(deviceFontMetrics(device, spec.face));
  if (realization.metrics == nullptr) return nullptr;
  realization.face = spec.face;
  std::copy(std::begin(spec.matrix), std::end(spec.matrix), realization.matrix);
  realization.simulateBold = spec.simulateBold;
  realization.simulateItalic = spec.simulateItalic;
  realization.resolution = spec.resolution;
  FONTOBJ* font = createDeviceFontObject(realization);
  if (font == nullptr) return nullptr;
  std::lock_guard guard(fontLock());
  const auto [at, added] = deviceFonts().emplace(std::move(id), font);
  if (!added) deleteFontObject(font);
  return at->second;
}

// The glyph positions of device-font text: from the origin, each glyph moved from the one before
// by its dx along the baseline (the direction of the font's x axis).
std::vector<GLYPHPOS> devicePositions(const TextCall& call) {
  const DeviceTextFont& f = *call.device;
  const double length = std::hypot(double(f.matrix[0]), double(f.matrix[1]));
  const double ux = length > 0 ? f.matrix[0] / length : 1,
               uy = length > 0 ? f.matrix[1] / length : 0;
  std::vector<GLYPHPOS> out;
  double advance = 0;
  for (std::size_t i = 0; i < call.deviceGlyphs.size(); ++i) {
    out.push_back(GLYPHPOS{call.deviceGlyphs[i], nullptr,
                           POINTL{call.origin.x + static_cast<LONG>(std::lround(advance * ux)),
                                  call.origin.y + static_cast<LONG>(std::lround(advance * uy))}});
    if (i < call.dx.size()) advance += call.dx[i];
  }
  return out;
}

struct StringDeleter {
  void operator()(STROBJ* s) const { deleteStringObject(s); }
};

struct FontDeleter {
  void operator()(FONTOBJ* f) const { deleteFontObject(f); }
};

// The font object of a call: the device's, or the call's own (`owned`) on a plain bitmap.
FONTOBJ* callFont(HDEV device, const FontRealization& spec,
                  std::unique_ptr<FONTOBJ, FontDeleter>& owned) {
  if (device != nullptr) return sharedFontObject(device, spec);
  owned.reset(createFontObject(spec));
  return owned.get();
}

// One call's objects.
struct Objects {
  Owned<PATHOBJ> path;
  Owned<CLIPOBJ> clip;
  Owned<XFORMOBJ> xform;
  Owned<BRUSHOBJ> strokeBrush;
  Owned<BRUSHOBJ> fillBrush;
  LineAttrs line;
};

}  // namespace

// The mix of a pattern ROP3 (R2 code): its result where the source is 0, bit
// (pattern << 1 | destination); 0 for a ROP that reads a source.
ULONG patternMix(ULONG rop3) {
  const ULONG r = rop3 & 0xFF;
  if ((r & 0x33) != ((r >> 2) & 0x33)) return 0;
  return ((r & 0x03) | ((r >> 2) & 0x0C)) + 1;
}

namespace {

using Polygon = std::vector<QPointF>;

// The part of a closed polygon on one side of the line x = bound (`axis` 0) or y = bound (1):
// at or above the bound when `above`, else at or below it.
Polygon clipToSide(const Polygon& in, int axis, double bound, bool above) {
  Polygon out;
  const auto at = [axis](const QPointF& p) { return axis == 0 ? p.x() : p.y(); };
  const auto kept = [&](const QPointF& p) { return above ? at(p) >= bound : at(p) <= bound; };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const QPointF& a = in[i];
    const QPointF& b = in[(i + 1) % in.size()];
    if (kept(a)) out.push_back(a);
    if (kept(a) != kept(b)) {
      QPointF cross = a + (b - a) * ((bound - at(a)) / (at(b) - at(a)));
      (axis == 0 ? cross.rx() : cross.ry()) = bound;
      out.push_back(cross);
    }
  }
  return out;
}

// The polygons cut to the strip top <= y <= bottom and, unless left > right, to
// left <= x <= right, appended to `out` as closed figures. Each figure cut on its own keeps
// the fill rule's meaning inside the rectangle, and figures cut to rectangles that do not
// overlap do not change each other's.
void appendCut(const std::vector<Polygon>& polygons, double top, double bottom, double left,
               double right, DevicePath& out) {
  for (const Polygon& polygon : polygons) {
    Polygon piece = clipToSide(clipToSide(polygon, 1, top, true), 1, bottom, false);
    if (left <= right) piece = clipToSide(clipToSide(piece, 0, left, true), 0, right, false);
    if (piece.size() < 3) continue;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      out.points.push_back({static_cast<FIX>(std::lround(piece[i].x() * 16)),
                            static_cast<FIX>(std::lround(piece[i].y() * 16))});
      out.types.push_back(i == 0 ? kPtMoveTo : kPtLineTo);
    }
    out.types.back() |= kPtCloseFigure;
  }
}

// The part of an area inside a region, as closed figures to fill by the area's rule. The
// region's bands are walked top down: a band in one of whose rectangles the area's part in it
// lies whole needs only the band's strip, and runs of such bands are one strip; in any other
// band the area is cut to each rectangle. A stroke across a curved clip is then cut to the
// clip's edge only at its ends.
DevicePath partInside(const QPainterPath& area, const QRegion& region) {
  std::vector<Polygon> polygons;
  for (const QPolygonF& p : area.toSubpathPolygons()) {
    Polygon polygon(p.begin(), p.end());
    if (polygon.size() > 1 && polygon.front() == polygon.back()) polygon.pop_back();
    if (polygon.size() >= 3) polygons.push_back(std::move(polygon));
  }
  DevicePath out;
  std::optional<std::pair<int, int>> run;  // the strip of whole bands not yet sent
  const auto flush = [&] {
    if (run) appendCut(polygons, run->first, run->second, 1, 0, out);
    run.reset();
  };
  const auto end = region.end();
  for (auto band = region.begin(); band != end;) {
    auto next = band;
    while (next != end && next->top() == band->top()) ++next;
    const int top = band->top(), bottom = band->top() + band->height();
    // The area's extent across the band.
    bool any = false;
    double low = 0, high = 0;
    for (const Polygon& polygon : polygons) {
      for (const QPointF& p : clipToSide(clipToSide(polygon, 1, top, true), 1, bottom, false)) {
        low = any ? std::min(low, p.x()) : p.x();
        high = any ? std::max(high, p.x()) : p.x();
        any = true;
      }
    }
    const bool whole = !any || std::any_of(band, next, [&](const QRect& r) {
      return r.left() <= low && high <= r.left() + r.width();
    });
    if (whole) {
      if (run && run->second != top) flush();
      run = std::make_pair(run ? run->first : top, bottom);
    } else {
      flush();
      for (auto r = band; r != next; ++r)
        appendCut(polygons, top, bottom, r->left(), r->left() + r->width(), out);
    }
    band = next;
  }
  flush();
  return out;
}

class Dispatcher {
 public:
  explicit Dispatcher(SURFOBJ* so) : Dispatcher(so, surfaceState(so->hsurf).hooks) {}
  Dispatcher(SURFOBJ* so, FLONG hooks) : so_(so), driver_(surfaceDriver(so)), hooks_(hooks) {}

  BOOL draw(const DrawCall& call) {
    DrawOp op = call.op;
    const bool stroke = !call.pen.null;
    const bool fill = call.brush.kind != DeviceBrush::Kind::Null;
    if (op == DrawOp::StrokeAndFill) {
      if (!stroke && !fill) return TRUE;
      if (!stroke) op = DrawOp::Fill;
      if (!fill) op = DrawOp::Stroke;
    }
    if ((op == DrawOp::Stroke && !stroke) || (op == DrawOp::Fill && !fill)) return TRUE;

    const bool beziers = driver_ != nullptr && (driver_->graphicsCaps & GCAPS_BEZIERS) != 0;
    Objects o;
    o.path.reset(createPath(call.path, !beziers && driver_ != nullptr));
    if (!o.path) return FALSE;
    o.clip.reset(createClip(call.clip, so_->sizlBitmap));
    if (!o.clip) return FALSE;
    if (clipRegion(o.clip.get()).isEmpty()) return TRUE;
    o.xform.reset(createXform(call.xform));
    fillLineAttrs(call.pen, call.xform, o.line);
    if (op != DrawOp::Fill)
      o.strokeBrush.reset(createSolidBrush(call.pen.color, so_, driver_.get()));
    if (op != DrawOp::Stroke) o.fillBrush.reset(createBrush(call.brush, so_, driver_.get()));
    if (!o.xform || (op != DrawOp::Fill && !o.strokeBrush) ||
        (op != DrawOp::Stroke && !o.fillBrush))
      return FALSE;
    POINTL origin = call.brushOrigin;
    const MIX mix = (call.mix & 0xFF) | ((call.mix & 0xFF) << 8);
    const FLONG options = call.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;

    if (driverDraws(op, o, o.clip.get(), &origin, mix, options)) return TRUE;
    if (so_->pvScan0 != nullptr) return engineDraws(op, o, &origin, mix, options);
    if (driver_ == nullptr || hooks_ == 0) return TRUE;
    return brokenDown(op, call, o, &origin, mix, options);
  }

  BOOL text(const TextCall& call) {
    Owned<CLIPOBJ> clip(createClip(call.clip, so_->sizlBitmap));
    if (!clip) return FALSE;
    if (clipRegion(clip.get()).isEmpty()) return TRUE;
    std::unique_ptr<FONTOBJ, FontDeleter> owned;
    FONTOBJ* font = call.device ? sharedDeviceFontObject(so_->hdev, *call.device)
                                : callFont(so_->hdev, call.font, owned);
    if (font == nullptr) return FALSE;
    const LONG* dx = call.dx.empty() ? nullptr : call.dx.data();
    std::unique_ptr<STROBJ, StringDeleter> str;
    if (call.device) {
      const std::vector<GLYPHPOS> positions = devicePositions(call);
      const bool text = call.text.size() == positions.size();
      str.reset(createGlyphString(font, positions.data(), static_cast<ULONG>(positions.size()),
                                  text ? call.text.c_str() : nullptr,
                                  (call.fontAdvances ? SO_FLAG_DEFAULT_PLACEMENT : 0) |
                                      (text ? 0 : SO_GLYPHINDEX_TEXTOUT)));
    } else {
      str.reset(call.glyphs.empty()
                    ? createStringObject(font, call.text, call.origin, dx,
                                         call.textGlyphs.empty() ? nullptr : &call.textGlyphs)
                    : createGlyphStringObject(font, call.glyphs, call.origin, dx));
    }
    Owned<BRUSHOBJ> fore(createSolidBrush(call.foreground, so_, driver_.get()));
    Owned<BRUSHOBJ> back(createSolidBrush(call.background, so_, driver_.get()));
    if (!str || !fore || !back) return FALSE;
    // The extra rectangles end with an empty one.
    std::vector<RECTL> extra = call.extra;
    if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
    RECTL opaque = call.opaque.value_or(RECTL{0, 0, 0, 0});
    RECTL* extraArg = extra.empty() ? nullptr : extra.data();
    RECTL* opaqueArg = call.opaque ? &opaque : nullptr;
    POINTL origin{0, 0};
    const MIX mix = (call.mix & 0xFF) | ((call.mix & 0xFF) << 8);
    auto fn = entry<PFN_DrvTextOut>(driver_.get(), hooks_, HOOK_TEXTOUT, INDEX_DrvTextOut);
    if (fn != nullptr) {
      STROBJ_vEnumStart(str.get());
      if (fn(so_, str.get(), font, clip.get(), extraArg, opaqueArg, fore.get(), back.get(), &origin,
             mix))
        return TRUE;
    }
    // A device font has no glyphs but the printer's.
    if (call.device) {
      if (fn == nullptr) SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (so_->pvScan0 != nullptr) {
      STROBJ_vEnumStart(str.get());
      return EngTextOut(so_, str.get(), font, clip.get(), extraArg, opaqueArg, fore.get(),
                        back.get(), &origin, mix);
    }
    if (driver_ == nullptr || hooks_ == 0) return TRUE;
    return outlines(call, str.get(), font);
  }

  BOOL paint(const PaintCall& call) {
    const ULONG code = patternMix(call.rop3);
    if (code == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const ULONG r = call.rop3 & 0xFF;
    QRegion region(QRect(call.rect.left, call.rect.top, call.rect.right - call.rect.left,
                         call.rect.bottom - call.rect.top));
    if (call.clip) region &= *call.clip;
    Owned<CLIPOBJ> clip(createClip(region, so_->sizlBitmap));
    if (!clip) return FALSE;
    if (clipRegion(clip.get()).isEmpty()) return TRUE;
    Owned<BRUSHOBJ> brush(createBrush(call.brush, so_, driver_.get()));
    if (!brush) return FALSE;
    POINTL origin = call.brushOrigin;
    const MIX mix = code | (code << 8);
    if (auto fn = entry<PFN_DrvPaint>(driver_.get(), hooks_, HOOK_PAINT, INDEX_DrvPaint))
      if (fn(so_, clip.get(), brush.get(), &origin, mix)) return TRUE;
    if (auto fn = entry<PFN_DrvBitBlt>(driver_.get(), hooks_, HOOK_BITBLT, INDEX_DrvBitBlt)) {
      RECTL rect = call.rect;
      if (fn(so_, nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, brush.get(),
             &origin, r | (r << 8)))
        return TRUE;
    }
    if (so_->pvScan0 != nullptr) return EngPaint(so_, clip.get(), brush.get(), &origin, mix);
    // A surface without bits: the rectangle as a filled path.
    DrawCall fill;
    fill.op = DrawOp::Fill;
    const RECTL& q = call.rect;
    fill.path.points = {{q.left * 16, q.top * 16},
                        {q.right * 16, q.top * 16},
                        {q.right * 16, q.bottom * 16},
                        {q.left * 16, q.bottom * 16}};
    fill.path.types = {kPtMoveTo, kPtLineTo, kPtLineTo,
                       static_cast<BYTE>(kPtLineTo | kPtCloseFigure)};
    fill.clip = region;
    fill.brush = call.brush;
    fill.brushOrigin = call.brushOrigin;
    fill.mix = code;
    return draw(fill);
  }

  BOOL blit(const BlitCall& call) {
    BitsSurface source(call.source);
    BitsSurface mask(call.mask);
    if ((call.source && source.so == nullptr) || (call.mask && mask.so == nullptr)) return FALSE;
    Owned<CLIPOBJ> clip(createClip(call.clip, so_->sizlBitmap));
    if (!clip) return FALSE;
    if (clipRegion(clip.get()).isEmpty()) return TRUE;
    Owned<BRUSHOBJ> brush(call.brush ? createBrush(*call.brush, so_, driver_.get()) : nullptr);
    if (call.brush && !brush) return FALSE;
    XLATEOBJ* xlate = nullptr;
    if (call.source) {
      const BlitBits& b = *call.source;
      const XlatePalette from =
          BitsPerPixelOfFormat(b.format) <= 8
              ? XlatePalette{PAL_INDEXED, b.palette.data(), static_cast<ULONG>(b.palette.size())}
              : XlatePalette{PAL_BGR, nullptr, 0};
      xlate = createXlate(from, surfaceColors(so_, driver_.get()).palette());
    }
    const BOOL ok = blitWith(call, source.so, mask.so, clip.get(), brush.get(), xlate);
    deleteXlate(xlate);
    return ok;
  }

 private:
  // A surface over a blit's bits for the length of one call.
  struct BitsSurface {
    explicit BitsSurface(const std::optional<BlitBits>& bits) {
      if (!bits) return;
      const SIZEL size{bits->width, bits->height};
      handle = EngCreateBitmap(size, bits->stride(), bits->format, bits->topDown ? BMF_TOPDOWN : 0,
                               const_cast<BYTE*>(bits->bits));
      if (handle != nullptr) so = EngLockSurface(reinterpret_cast<HSURF>(handle));
    }
    ~BitsSurface() {
      if (so != nullptr) EngUnlockSurface(so);
      if (handle != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
    }
    BitsSurface(const BitsSurface&) = delete;
    BitsSurface& operator=(const BitsSurface&) = delete;
    HBITMAP handle = nullptr;
    SURFOBJ* so = nullptr;
  };

  BOOL blitWith(const BlitCall& call, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                BRUSHOBJ* brush, XLATEOBJ* xlate) {
    RECTL dest = call.destination;
    RECTL sourceRect = call.sourceRect;
    POINTL sourcePoint{sourceRect.left, sourceRect.top};
    POINTL maskPoint = call.maskPoint;
    POINTL origin = call.brushOrigin;
    POINTL htOrigin = call.halftoneOrigin;
    const ULONG rop4 = call.rop4 & 0xFFFF;
    const bool stretch =
        source != nullptr && (dest.right - dest.left != sourceRect.right - sourceRect.left ||
                              dest.bottom - dest.top != sourceRect.bottom - sourceRect.top);
    if (stretch && rop4 == 0xCCCC && mask == nullptr) {
      COLORADJUSTMENT adjustment{};
      COLORADJUSTMENT* ca = nullptr;
      if (call.adjustment) {
        adjustment = *call.adjustment;
        ca = &adjustment;
      }
      if (auto fn =
              entry<PFN_DrvStretchBlt>(driver_.get(), hooks_, HOOK_STRETCHBLT, INDEX_DrvStretchBlt))
        if (fn(so_, source, nullptr, clip, xlate, ca, &htOrigin, &dest, &sourceRect, nullptr,
               call.stretchMode))
          return TRUE;
      return EngStretchBlt(so_, source, nullptr, clip, xlate, ca, &htOrigin, &dest, &sourceRect,
                           nullptr, call.stretchMode);
    }
    if (stretch) {
      // Other raster operations: the source is fitted to the destination's size first, in its
      // own format, and then combined.
      const LONG w = std::abs(dest.right - dest.left);
      const LONG h = std::abs(dest.bottom - dest.top);
      HBITMAP fitted = EngCreateBitmap(SIZEL{w, h}, 0, source->iBitmapFormat, BMF_TOPDOWN, nullptr);
      if (fitted == nullptr) return FALSE;
      SURFOBJ* temp = EngLockSurface(reinterpret_cast<HSURF>(fitted));
      RECTL into{dest.right < dest.left ? w : 0, dest.bottom < dest.top ? h : 0,
                 dest.right < dest.left ? 0 : w, dest.bottom < dest.top ? 0 : h};
      const ULONG mode = call.stretchMode == HALFTONE ? COLORONCOLOR : call.stretchMode;
      BOOL ok = EngStretchBlt(temp, source, nullptr, nullptr, nullptr, nullptr, nullptr, &into,
                              &sourceRect, nullptr, mode);
      if (ok) {
        BlitCall same = call;
        same.destination = {std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                            std::max(dest.left, dest.right), std::max(dest.top, dest.bottom)};
        same.sourceRect = {0, 0, w, h};
        ok = blitWith(same, temp, mask, clip, brush, xlate);
      }
      EngUnlockSurface(temp);
      EngDeleteSurface(reinterpret_cast<HSURF>(fitted));
      return ok;
    }
    if (auto fn = entry<PFN_DrvBitBlt>(driver_.get(), hooks_, HOOK_BITBLT, INDEX_DrvBitBlt)) {
      if (fn(so_, source, mask, clip, xlate, &dest, source != nullptr ? &sourcePoint : nullptr,
             mask != nullptr ? &maskPoint : nullptr, brush, &origin, rop4))
        return TRUE;
    } else if (rop4 == 0xCCCC && source != nullptr && mask == nullptr) {
      if (auto fn = entry<PFN_DrvCopyBits>(driver_.get(), hooks_, HOOK_COPYBITS, INDEX_DrvCopyBits))
        if (fn(so_, source, clip, xlate, &dest, &sourcePoint)) return TRUE;
    }
    return EngBitBlt(so_, source, mask, clip, xlate, &dest,
                     source != nullptr ? &sourcePoint : nullptr,
                     mask != nullptr ? &maskPoint : nullptr, brush, &origin, rop4);
  }

  // Text the driver declined on a surface without bits: the rectangles painted and the glyphs'
  // outlines filled with the text colour.
  BOOL outlines(const TextCall& call, STROBJ* str, FONTOBJ* font) {
    DeviceBrush back, fore;
    back.color = call.background;
    fore.color = call.foreground;
    BOOL ok = TRUE;
    if (call.opaque) ok = paint(PaintCall{*call.opaque, call.clip, back, {0, 0}, kPatCopy}) && ok;
    DrawCall glyphs;
    glyphs.op = DrawOp::Fill;
    glyphs.clip = call.clip;
    glyphs.brush = fore;
    glyphs.mix = call.mix;
    glyphs.winding = true;
    ULONG count = 0;
    GLYPHPOS* positions = nullptr;
    STROBJ_vEnumStart(str);
    STROBJ_bEnum(str, &count, &positions);
    for (ULONG i = 0; i < count; ++i) {
      HGLYPH glyph = positions[i].hg;
      PVOID data = nullptr;
      if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &glyph, &data) != 1) return FALSE;
      const DevicePath* outline = pathPoints(static_cast<GLYPHDATA*>(data)->gdf.ppo);
      if (outline == nullptr) continue;
      const DevicePath moved = offsetPath(*outline, positions[i].ptl.x, positions[i].ptl.y);
      glyphs.path.points.insert(glyphs.path.points.end(), moved.points.begin(), moved.points.end());
      glyphs.path.types.insert(glyphs.path.types.end(), moved.types.begin(), moved.types.end());
    }
    if (!glyphs.path.points.empty()) ok = draw(glyphs) && ok;
    for (const RECTL& bar : call.extra)
      ok = paint(PaintCall{bar, call.clip, fore, {0, 0}, kPatCopy}) && ok;
    return ok;
  }

  bool driverStroke(Objects& o, PATHOBJ* path, CLIPOBJ* clip, POINTL* origin, MIX mix) {
    auto fn = entry<PFN_DrvStrokePath>(driver_.get(), hooks_, HOOK_STROKEPATH, INDEX_DrvStrokePath);
    return fn != nullptr && fn(so_, path, clip, o.xform.get(), o.strokeBrush.get(), origin,
                               &o.line.la, mix) != FALSE;
  }
  bool driverFill(PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix,
                  FLONG options) {
    auto fn = entry<PFN_DrvFillPath>(driver_.get(), hooks_, HOOK_FILLPATH, INDEX_DrvFillPath);
    return fn != nullptr && fn(so_, path, clip, brush, origin, mix, options) != FALSE;
  }

  bool driverDraws(DrawOp op, Objects& o, CLIPOBJ* clip, POINTL* origin, MIX mix, FLONG options) {
    switch (op) {
      case DrawOp::Stroke:
        return driverStroke(o, o.path.get(), clip, origin, mix);
      case DrawOp::Fill:
        return driverFill(o.path.get(), clip, o.fillBrush.get(), origin, mix, options);
      case DrawOp::StrokeAndFill: {
        auto fn = entry<PFN_DrvStrokeAndFillPath>(driver_.get(), hooks_, HOOK_STROKEANDFILLPATH,
                                                  INDEX_DrvStrokeAndFillPath);
        return fn != nullptr && fn(so_, o.path.get(), clip, o.xform.get(), o.strokeBrush.get(),
                                   &o.line.la, o.fillBrush.get(), origin, mix, options) != FALSE;
      }
    }
    return false;
  }

  BOOL engineDraws(DrawOp op, Objects& o, POINTL* origin, MIX mix, FLONG options) {
    switch (op) {
      case DrawOp::Stroke:
        return EngStrokePath(so_, o.path.get(), o.clip.get(), o.xform.get(), o.strokeBrush.get(),
                             origin, &o.line.la, mix);
      case DrawOp::Fill:
        return EngFillPath(so_, o.path.get(), o.clip.get(), o.fillBrush.get(), origin, mix,
                           options);
      case DrawOp::StrokeAndFill:
        return EngStrokeAndFillPath(so_, o.path.get(), o.clip.get(), o.xform.get(),
                                    o.strokeBrush.get(), &o.line.la, o.fillBrush.get(), origin, mix,
                                    options);
    }
    return FALSE;
  }

  // The driver declined and there are no bits to render on: a stroke it refuses becomes the
  // filled area of its pen; under a complex clip, see cutToClip.
  BOOL brokenDown(DrawOp op, const DrawCall& call, Objects& o, POINTL* origin, MIX mix,
                  FLONG options) {
    bool ok = true;
    if (o.clip->iDComplexity == DC_COMPLEX) {
      const QRegion region = clipRegion(o.clip.get());
      if (op != DrawOp::Stroke) {
        QPainterPath area = qtPath(call.path);
        area.setFillRule(call.winding ? Qt::WindingFill : Qt::OddEvenFill);
        ok =
            cutToClip(region, area, o.path.get(), nullptr, o.fillBrush.get(), origin, mix, options);
      }
      if (op != DrawOp::Fill)
        ok = cutToClip(region, penArea(so_, call.path, call.pen), o.path.get(), &o,
                       o.strokeBrush.get(), origin, mix, FP_WINDINGMODE) &&
             ok;
    } else {
      // On a simple clip a declined fill is not tried again.
      ok = op == DrawOp::Stroke;
      if (op != DrawOp::Fill) {
        Owned<PATHOBJ> wide(createPath(figuresOf(penArea(so_, call.path, call.pen))));
        ok = wide &&
             driverFill(wide.get(), o.clip.get(), o.strokeBrush.get(), origin, mix,
                        FP_WINDINGMODE) &&
             ok;
      }
    }
    if (!ok) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    return TRUE;
  }

  // One part of a call declined for its complex clip: `area` is what it covers (a fill's path,
  // or a pen's area when `stroke` holds the stroke's objects) and `options` its fill rule.
  // Sending the call once per clip rectangle would repeat it for every scan line of a curved
  // clip, so the clip is first cut to the area's bounds: when that leaves one rectangle, the
  // call goes again with it as the clip; otherwise the part of the area inside the clip is
  // filled as a path of its own, without a clip.
  bool cutToClip(const QRegion& region, const QPainterPath& area, PATHOBJ* path, Objects* stroke,
                 BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG options) {
    const QRegion cut = region & area.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    if (cut.isEmpty()) return true;
    if (cut.rectCount() == 1) {
      Owned<CLIPOBJ> clip(createClip(cut, so_->sizlBitmap));
      if (!clip) return false;
      if (stroke == nullptr) return driverFill(path, clip.get(), brush, origin, mix, options);
      if (driverStroke(*stroke, path, clip.get(), origin, mix)) return true;
      Owned<PATHOBJ> wide(createPath(figuresOf(area)));
      return wide && driverFill(wide.get(), clip.get(), brush, origin, mix, options);
    }
    const DevicePath inside = partInside(area, cut);
    if (inside.points.empty()) return true;
    Owned<PATHOBJ> part(createPath(inside));
    Owned<CLIPOBJ> whole(createClip(std::nullopt, so_->sizlBitmap));
    return part && whole && driverFill(part.get(), whole.get(), brush, origin, mix, options);
  }

  SURFOBJ* so_;
  std::shared_ptr<const DeviceDriver> driver_;
  FLONG hooks_;
};

POINTL moved(POINTL p, POINTL by) {
  return {p.x - by.x, p.y - by.y};
}

RECTL movedRect(const RECTL& r, POINTL by) {
  return {r.left - by.x, r.top - by.y, r.right - by.x, r.bottom - by.y};
}

}  // namespace

BOOL drawOnSurface(SURFOBJ* surface, const DrawCall& call) {
  if (surface == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SurfaceState state = surfaceState(surface->hsurf);
  // A recorded call is checked now: its page must not fail band after band.
  if (state.banding) {
    Owned<PATHOBJ> check(createPath(call.path));
    if (!check) return FALSE;
  }
  if (recorded(surface, state.banding, call)) return TRUE;
  return Dispatcher(surface, state.hooks).draw(call);
}

BOOL paintOnSurface(SURFOBJ* surface, const RECTL& rect, const std::optional<QRegion>& clip,
                    const DeviceBrush& brush, POINTL brushOrigin, ULONG rop3) {
  if (surface == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (patternMix(rop3) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PaintCall call{rect, clip, brush, brushOrigin, rop3};
  if (recorded(surface, call)) return TRUE;
  return Dispatcher(surface).paint(call);
}

BOOL blitOnSurface(SURFOBJ* surface, const BlitCall& call) {
  if (surface == nullptr || (call.source && call.source->bits == nullptr) ||
      (call.mask && call.mask->bits == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (surfaceState(surface->hsurf).banding) {
    // The page is drawn again in every band, long after the caller's bits are gone.
    BlitCall kept = call;
    for (std::optional<BlitBits>* bits : {&kept.source, &kept.mask}) {
      if (!*bits) continue;
      const std::size_t size =
          static_cast<std::size_t>((*bits)->stride()) * static_cast<std::size_t>((*bits)->height);
      auto copy = std::make_shared<std::vector<BYTE>>((*bits)->bits, (*bits)->bits + size);
      (*bits)->bits = copy->data();
      (*bits)->owned = std::move(copy);
    }
    if (recorded(surface, kept)) return TRUE;
  }
  return Dispatcher(surface).blit(call);
}

BOOL textOnSurface(SURFOBJ* surface, const TextCall& call) {
  if (surface == nullptr || (call.text.empty() && call.glyphs.empty() && !call.opaque)) {
    if (surface == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return surface != nullptr;
  }
  // A recorded call's font is realized now: its page must not fail band after band.
  if (surfaceState(surface->hsurf).banding) {
    std::unique_ptr<FONTOBJ, FontDeleter> owned;
    if ((call.device ? sharedDeviceFontObject(surface->hdev, *call.device)
                     : callFont(surface->hdev, call.font, owned)) == nullptr)
      return FALSE;
  }
  if (recorded(surface, call)) return TRUE;
  return Dispatcher(surface).text(call);
}

const IFIMETRICS* deviceFontMetrics(HDEV device, ULONG face) {
  DHPDEV pdev = nullptr;
  auto query = deviceEntry<PFN_DrvQueryFont>(device, INDEX_DrvQueryFont, pdev);
  if (query == nullptr) return nullptr;
  ULONG_PTR id = 0;
  const IFIMETRICS* ifi = query(pdev, 0, face, &id);
  if (ifi != nullptr && ifi->cjThis < sizeof(IFIMETRICS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ifi;
}

bool deviceFontGlyphSet(HDEV device, ULONG face, std::vector<std::pair<WCHAR, HGLYPH>>& glyphs) {
  glyphs.clear();
  DHPDEV pdev = nullptr;
  auto tree = deviceEntry<PFN_DrvQueryFontTree>(device, INDEX_DrvQueryFontTree, pdev);
  if (tree == nullptr) return false;
  ULONG_PTR id = 0;
  const auto* set = static_cast<const FD_GLYPHSET*>(tree(pdev, 0, face, QFT_GLYPHSET, &id));
  if (set == nullptr) return false;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = (&set->awcrun[0])[r];
    for (USHORT k = 0; k < run.cGlyphs; ++k) {
      const ULONG character = ULONG{run.wcLow} + k;
      if (character > 0xFFFF) break;
      glyphs.emplace_back(static_cast<WCHAR>(character),
                          run.phg != nullptr ? run.phg[k] : static_cast<HGLYPH>(character));
    }
  }
  return true;
}

bool deviceFontWidths(HDEV device, const DeviceTextFont& font, const std::vector<HGLYPH>& glyphs,
                      std::vector<LONG>& widths) {
  widths.assign(glyphs.size(), 0);
  DHPDEV pdev = nullptr;
  auto query = deviceEntry<PFN_DrvQueryAdvanceWidths>(device, INDEX_DrvQueryAdvanceWidths, pdev);
  if (query == nullptr) return false;
  if (glyphs.empty()) return true;
  FONTOBJ* object = sharedDeviceFontObject(device, font);
  if (object == nullptr) return false;
  std::vector<HGLYPH> handles = glyphs;
  std::vector<USHORT> out(glyphs.size(), 0);
  if (!query(pdev, object, QAW_GETWIDTHS, handles.data(), out.data(),
             static_cast<ULONG>(handles.size())))
    return false;
  for (std::size_t i = 0; i < out.size(); ++i) widths[i] = out[i];
  return true;
}

void releaseDeviceFonts(HDEV device) {
  std::vector<FONTOBJ*> fonts;
  {
    std::lock_guard guard(fontLock());
    if (lastFont().device == device) lastFont() = LastFont{};
    auto& all = deviceFonts();
    for (auto it = all.begin(); it != all.end();) {
      if (it->first.first == device) {
        fonts.push_back(it->second);
        it = all.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (fonts.empty()) return;
  SURFOBJ probe{};
  probe.hdev = device;
  const auto driver = surfaceDriver(&probe);
  auto destroy =
      driver ? reinterpret_cast<PFN_DrvDestroyFont>(driverFunction(*driver, INDEX_DrvDestroyFont))
             : nullptr;
  for (FONTOBJ* font : fonts) {
    if (destroy != nullptr) destroy(font);
    deleteFontObject(font);
  }
}

void beginPageRecord(SURFOBJ* surface) {
  if (surface == nullptr) return;
  std::lock_guard lock(recordMutex());
  records()[surface->hsurf].clear();
}

void endPageRecord(SURFOBJ* surface) {
  if (surface == nullptr) return;
  std::lock_guard lock(recordMutex());
  records().erase(surface->hsurf);
}

BOOL replayPageRecord(SURFOBJ* surface, POINTL bandOrigin) {
  if (surface == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Record> page;
  {
    std::lock_guard lock(recordMutex());
    auto it = records().find(surface->hsurf);
    if (it != records().end()) page = it->second;
  }
  Dispatcher dispatcher(surface);
  BOOL ok = TRUE;
  for (Record& record : page) {
    if (auto* call = std::get_if<DrawCall>(&record)) {
      call->path = offsetPath(call->path, -bandOrigin.x, -bandOrigin.y);
      if (call->clip) call->clip->translate(-bandOrigin.x, -bandOrigin.y);
      call->brushOrigin = moved(call->brushOrigin, bandOrigin);
      if (!dispatcher.draw(*call)) ok = FALSE;
    } else if (auto* blit = std::get_if<BlitCall>(&record)) {
      RECTL& d = blit->destination;
      d = {d.left - bandOrigin.x, d.top - bandOrigin.y, d.right - bandOrigin.x,
           d.bottom - bandOrigin.y};
      if (blit->clip) blit->clip->translate(-bandOrigin.x, -bandOrigin.y);
      blit->brushOrigin = moved(blit->brushOrigin, bandOrigin);
      blit->halftoneOrigin = moved(blit->halftoneOrigin, bandOrigin);
      if (!dispatcher.blit(*blit)) ok = FALSE;
    } else if (auto* text = std::get_if<TextCall>(&record)) {
      text->origin = moved(text->origin, bandOrigin);
      if (text->clip) text->clip->translate(-bandOrigin.x, -bandOrigin.y);
      if (text->opaque) *text->opaque = movedRect(*text->opaque, bandOrigin);
      for (RECTL& bar : text->extra) bar = movedRect(bar, bandOrigin);
      if (!dispatcher.text(*text)) ok = FALSE;
    } else {
      auto& paint = std::get<PaintCall>(record);
      paint.rect = movedRect(paint.rect, bandOrigin);
      if (paint.clip) paint.clip->translate(-bandOrigin.x, -bandOrigin.y);
      paint.brushOrigin = moved(paint.brushOrigin, bandOrigin);
      if (!dispatcher.paint(paint)) ok = FALSE;
    }
  }
  return ok;
}

}  // namespace pallux::engine
