// Paths, clips, transforms and line attributes as the engine hands them to a driver. The
// records are the public heads of engine objects; only objects made here are enumerated.
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/live_objects.h"

namespace pallux::engine {
namespace {

// The public record is the base class, so the pointer a driver holds can be cast back to the whole
// object, but only after the live list has confirmed that it was made here.
struct EnginePath : PATHOBJ {
  DevicePath data;
  std::size_t next = 0;  // the next point to hand out
  // The record PATHOBJ_bEnum hands out last.
  std::array<POINTFIX, kPathEnumChunk> chunk;
  // Points of the chunk in use; those beyond it are left over from earlier records.
  std::size_t chunkSize = 0;
};

struct EngineClip : CLIPOBJ {
  QRegion region;
  std::vector<RECTL> rects;  // the enumeration in its direction
  // Index into rects of the next rectangle CLIPOBJ_bEnum hands out; CLIPOBJ_cEnumStart rewinds it.
  std::size_t next = 0;
};

struct EngineXform : XFORMOBJ {
  XFORML m{};
};

ObjectKind<PATHOBJ, EnginePath>& paths() {
  static ObjectKind<PATHOBJ, EnginePath> kind;
  return kind;
}
ObjectKind<CLIPOBJ, EngineClip>& clips() {
  static ObjectKind<CLIPOBJ, EngineClip> kind;
  return kind;
}
ObjectKind<XFORMOBJ, EngineXform>& xforms() {
  static ObjectKind<XFORMOBJ, EngineXform> kind;
  return kind;
}

// The live check must come before the cast: a record made elsewhere has no EnginePath fields
// behind its public head, and reading them would run past its end.
EnginePath* enginePath(PATHOBJ* path) {
  return path != nullptr && paths().live.has(path) ? static_cast<EnginePath*>(path) : nullptr;
}
EngineClip* engineClip(CLIPOBJ* clip) {
  return clip != nullptr && clips().live.has(clip) ? static_cast<EngineClip*>(clip) : nullptr;
}

// The close mark shares the byte with the segment type, so it is masked off before types are
// compared.
BYTE kindOf(BYTE type) {
  return static_cast<BYTE>(type & ~kPtCloseFigure);
}

// Establishes what flattened() and PATHOBJ_bEnum index by without checking again: each line or
// curve has a point before it, and curve points come in whole threes. A move followed by two curve
// points fails, because at i = 1 the third would be index 3 of 3. An empty path passes.
bool wellFormed(const DevicePath& path) {
  if (path.points.size() != path.types.size()) return false;
  const std::size_t n = path.types.size();
  for (std::size_t i = 0; i < n;) {
    const BYTE kind = kindOf(path.types[i]);
    if (kind == kPtMoveTo) {
      ++i;
      continue;
    }
    // A line or curve needs a figure to belong to.
    if (i == 0) return false;
    if (kind == kPtLineTo) {
      ++i;
    } else if (kind == kPtBezierTo) {
      if (i + 2 >= n || kindOf(path.types[i + 1]) != kPtBezierTo ||
          kindOf(path.types[i + 2]) != kPtBezierTo)
        return false;
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Enough line segments that no chord strays more than a quarter dot from the curve.
void flattenCurve(const POINTFIX& p0, const POINTFIX& p1, const POINTFIX& p2, const POINTFIX& p3,
                  std::vector<POINTFIX>& out) {
  // Second differences of the control points, in sixteenths of a dot, bound how far the curve
  // bends. With D their combined size in dots, n chords stray at most 0.75 * D / n², so n = sqrt(3
  // * D) gives a quarter dot. For (0,0), (0,160), (160,160), (160,0) both sums are 320, D is about
  // 28.3 and 10 steps result.
  const double dx = std::abs(p0.x - 2.0 * p1.x + p2.x) + std::abs(p1.x - 2.0 * p2.x + p3.x);
  const double dy = std::abs(p0.y - 2.0 * p1.y + p2.y) + std::abs(p1.y - 2.0 * p2.y + p3.y);
  const double deviation = std::hypot(dx, dy) / 16.0;  // in dots
  int steps = static_cast<int>(std::ceil(std::sqrt(deviation * 3.0)));
  // Evenly spaced points on a straight line give 0 steps, yet the end point must still be written,
  // hence at least 1. The upper limit caps a curve at 256 points, even where a huge one would need
  // more for the quarter dot.
  steps = std::clamp(steps, 1, 256);
  // Starts at 1 because p0 is already in the path as the end of the previous segment. At the last
  // step t is exactly 1, so the curve ends on p3 without rounding drift.
  for (int s = 1; s <= steps; ++s) {
    const double t = static_cast<double>(s) / steps;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back({static_cast<FIX>(std::lround(a * p0.x + b * p1.x + c * p2.x + d * p3.x)),
                   static_cast<FIX>(std::lround(a * p0.y + b * p1.y + c * p2.y + d * p3.y))});
  }
}

// Expects a path that passed wellFormed(). Moves and lines are copied with their marks; only
// curves are replaced by lines.
DevicePath flattened(const DevicePath& path) {
  DevicePath out;
  const std::size_t n = path.types.size();
  out.points.reserve(n);
  out.types.reserve(n);
  std::vector<POINTFIX> line;
  for (std::size_t i = 0; i < n;) {
    const BYTE kind = kindOf(path.types[i]);
    if (kind != kPtBezierTo) {
      out.points.push_back(path.points[i]);
      out.types.push_back(path.types[i]);
      ++i;
      continue;
    }
    line.clear();
    // A curve stores three points; its start is the point before them, whichever segment that one
    // ended.
    flattenCurve(path.points[i - 1], path.points[i], path.points[i + 1], path.points[i + 2], line);
    for (const POINTFIX& p : line) {
      out.points.push_back(p);
      out.types.push_back(kPtLineTo);
    }
    // The figure's close mark stays on its last point.
    out.types.back() = static_cast<BYTE>(kPtLineTo | (path.types[i + 2] & kPtCloseFigure));
    i += 3;
  }
  return out;
}

// A figure of one move and nothing after it draws nothing; dropped, so that the last record a
// driver gets is never a lone point (drivers paint the path on its last record). Written into
// `out`, whose room is reused.
void keepWithoutLonePoints(const DevicePath& path, DevicePath& out) {
  const std::size_t n = path.types.size();
  out.points.clear();
  out.types.clear();
  out.points.reserve(n);
  out.types.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Of move, move, line the first move is dropped and the second kept. A move at the very end is
    // dropped too, even if it carries the close mark.
    const bool lone = kindOf(path.types[i]) == kPtMoveTo &&
                      (i + 1 == n || kindOf(path.types[i + 1]) == kPtMoveTo);
    if (lone) continue;
    out.points.push_back(path.points[i]);
    out.types.push_back(path.types[i]);
  }
}

// Right and bottom are computed from the size because QRect::right() is the last column inside: a
// width of 10 at 0 gives 9 there, while RECTL needs the exclusive edge 10.
RECTL toRectl(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// The object may be a reused one with its old contents, so every field is set again here. It joins
// the live list last, so that no lookup finds it half filled. The caller releases it with
// EngDeletePath.
PATHOBJ* createPath(const DevicePath& path, bool flatten) {
  if (!wellFormed(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* object = paths().spare.take();
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Without curves flattening would only make a needless copy, so the path is then filtered
  // directly.
  const bool curves = std::any_of(path.types.begin(), path.types.end(),
                                  [](BYTE type) { return kindOf(type) == kPtBezierTo; });
  if (flatten && curves)
    keepWithoutLonePoints(flattened(path), object->data);
  else
    keepWithoutLonePoints(path, object->data);
  object->next = 0;
  object->chunkSize = 0;
  object->fl = 0;
  // Counts segments, not points: a line is one and a curve's three points are one, so move, line
  // and one curve give 2. Moves are not counted.
  object->cCurves = 0;
  bool integers = true;
  for (std::size_t i = 0; i < object->data.types.size(); ++i) {
    const BYTE kind = kindOf(object->data.types[i]);
    if (kind == kPtLineTo) ++object->cCurves;
    if (kind == kPtBezierTo) {
      object->fl |= PO_BEZIERS;
      ++object->cCurves;
      i += 2;
    }
  }
  // The low four bits of a FIX are its fraction: 32 is dot 2, 40 is dot 2.5 and clears the flag.
  // Control points of curves count as well, and a path without points keeps the flag.
  for (const POINTFIX& p : object->data.points)
    if ((p.x & 15) != 0 || (p.y & 15) != 0) integers = false;
  if (integers) object->fl |= PO_ALL_INTEGERS;
  paths().live.add(object);
  return object;
}

// The result points into the object and is good only until the path is deleted, after which the
// next path made may overwrite it.
const DevicePath* pathPoints(PATHOBJ* path) {
  EnginePath* p = enginePath(path);
  return p != nullptr ? &p->data : nullptr;
}

// The offset is in whole dots and the points in sixteenths, hence the factor 16: moving by 3 adds
// 48.
DevicePath offsetPath(const DevicePath& path, LONG dx, LONG dy) {
  DevicePath out = path;
  for (POINTFIX& p : out.points) {
    p.x += dx * 16;
    p.y += dy * 16;
  }
  return out;
}

}  // namespace pallux::engine

using pallux::engine::kPtBezierTo;
using pallux::engine::kPtCloseFigure;
using pallux::engine::kPtMoveTo;

// An empty path is well formed, so this makes a valid object with no points, for which
// PATHOBJ_bEnum returns FALSE with a count of 0.
PATHOBJ* WINAPI EngCreatePath() {
  return pallux::engine::createPath({});
}

// Removal from the live list comes first and succeeds once, so a second delete does nothing.
// Handing the object to the spare before that would let a new path take it while it is still
// listed.
void WINAPI EngDeletePath(PATHOBJ* path) {
  if (path == nullptr || !pallux::engine::paths().live.remove(path)) return;
  pallux::engine::paths().spare.give(static_cast<pallux::engine::EnginePath*>(path));
}

void WINAPI PATHOBJ_vEnumStart(PATHOBJ* path) {
  if (auto* p = pallux::engine::enginePath(path)) p->next = 0;
}

// Records run within one figure and hold one kind of segment: a figure of lines and curves
// gives a record per run, and a long run is cut into records of at most kPathEnumChunk points
// (curves whole, three points each).
BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data) {
  auto* p = pallux::engine::enginePath(path);
  if (data == nullptr) return FALSE;
  *data = PATHDATA{0, 0, nullptr};
  if (p == nullptr) return FALSE;
  const auto& points = p->data.points;
  const auto& types = p->data.types;
  const std::size_t n = types.size();
  // All records were handed out; the zeroed data tells the caller there is nothing to draw.
  if (p->next >= n) return FALSE;
  auto kind = [&](std::size_t i) { return static_cast<BYTE>(types[i] & ~kPtCloseFigure); };

  // Each call refills the same chunk, so the points of the previous record are lost; a driver must
  // use or copy them before asking again.
  p->chunkSize = 0;
  auto put = [p](const POINTFIX& point) { p->chunk[p->chunkSize++] = point; };
  std::size_t i = p->next;
  FLONG flags = 0;
  bool closed = false;
  // A record begins a figure only when it starts on a move. One that continues a figure after a
  // change of segment kind or a full chunk lacks these flags and goes on from the last point of
  // the record before.
  if (kind(i) == kPtMoveTo) {
    flags |= PD_BEGINSUBPATH | PD_RESETSTYLE;
    put(points[i]);
    closed = (types[i] & kPtCloseFigure) != 0;
    ++i;
  }
  if (!closed && i < n && kind(i) != kPtMoveTo) {
    const bool curves = kind(i) == kPtBezierTo;
    if (curves) flags |= PD_BEZIERS;
    while (i < n && kind(i) != kPtMoveTo && (kind(i) == kPtBezierTo) == curves) {
      const std::size_t take = curves ? 3 : 1;
      // A curve that would not fit whole is left for the next record, since splitting it would
      // also overrun the array.
      if (p->chunkSize + take > kPathEnumChunk) break;
      for (std::size_t k = 0; k < take; ++k) put(points[i + k]);
      i += take;
      if ((types[i - 1] & kPtCloseFigure) != 0) {
        closed = true;
        break;
      }
    }
  }
  // The figure ends at a close mark, at the end of the path or where the next move stands. If the
  // loop stopped for a full chunk or another segment kind, the flag stays off.
  if (closed || i >= n || kind(i) == kPtMoveTo) {
    flags |= PD_ENDSUBPATH;
    if (closed) flags |= PD_CLOSEFIGURE;
  }
  p->next = i;
  data->flags = flags;
  data->count = static_cast<ULONG>(p->chunkSize);
  data->pptfx = p->chunk.data();
  // FALSE comes together with the last record, so callers must handle data before testing the
  // result. Move, line, line and one curve give three points and TRUE, then the curve's three
  // points with PD_BEZIERS, PD_ENDSUBPATH and FALSE.
  return i < n ? TRUE : FALSE;
}

// The box spans the stored points with both edges inclusive. For curves it includes the control
// points, so it holds the curve but may be larger than it.
void WINAPI PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds) {
  if (bounds == nullptr) return;
  *bounds = RECTFX{0, 0, 0, 0};
  auto* p = pallux::engine::enginePath(path);
  if (p == nullptr || p->data.points.empty()) return;
  RECTFX r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const POINTFIX& pt : p->data.points) {
    r.xLeft = std::min(r.xLeft, pt.x);
    r.yTop = std::min(r.yTop, pt.y);
    r.xRight = std::max(r.xRight, pt.x);
    r.yBottom = std::max(r.yBottom, pt.y);
  }
  *bounds = r;
}

// ---- Clips ----

namespace pallux::engine {

// An absent region means no clipping, whereas a present but empty one clips everything away.
CLIPOBJ* createClip(const std::optional<QRegion>& region, SIZEL size) {
  auto* clip = clips().spare.take();
  if (clip == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const QRect surface(0, 0, size.cx, size.cy);
  // Calls without a clip share the region of their surface's rectangle.
  thread_local QRegion lastSurface;
  // The region is rebuilt only when the surface size differs from that of this thread's last
  // unclipped call; being per thread, it needs no lock.
  if (!region && lastSurface.boundingRect() != surface) lastSurface = QRegion(surface);
  clip->region = region ? (*region & surface) : lastSurface;
  clip->rects.clear();
  clip->next = 0;
  clip->iUniq = 0;
  clip->iMode = TC_RECTANGLES;
  clip->fjOptions = 0;
  const int count = clip->region.rectCount();
  // A region that covers the surface is as good as none: on a 100 by 50 surface, a clip of 200 by
  // 200 is cut to 100 by 50 and becomes DC_TRIVIAL.
  if (!region || clip->region == QRegion(surface)) {
    clip->iDComplexity = DC_TRIVIAL;
    clip->rclBounds = toRectl(surface);
  } else {
    // An empty intersection has count 0 and becomes DC_RECT with empty bounds, so nothing is
    // drawn.
    clip->iDComplexity = count <= 1 ? DC_RECT : DC_COMPLEX;
    clip->rclBounds = toRectl(clip->region.boundingRect());
  }
  // Counts rectangles independently of iDComplexity: three of them are DC_COMPLEX with FC_RECT4,
  // five are FC_COMPLEX.
  clip->iFComplexity = count <= 1 ? FC_RECT : count <= 4 ? FC_RECT4 : FC_COMPLEX;
  clips().live.add(clip);
  return clip;
}

void deleteClip(CLIPOBJ* clip) {
  if (clip == nullptr || !clips().live.remove(clip)) return;
  clips().spare.give(static_cast<EngineClip*>(clip));
}

// Null gives an empty region. For a record made elsewhere only the public bounds can be read,
// whatever its complexity says.
QRegion clipRegion(CLIPOBJ* clip) {
  if (clip == nullptr) return {};
  // A rectangular clip is its bounds, also when a driver set them on a clip of its own.
  if (EngineClip* c = engineClip(clip); c != nullptr && clip->iDComplexity != DC_RECT)
    return c->region;
  const RECTL& b = clip->rclBounds;
  return QRegion(QRect(b.left, b.top, b.right - b.left, b.bottom - b.top));
}

}  // namespace pallux::engine

// Must run before CLIPOBJ_bEnum: a new clip has an empty list, from which nothing would be handed
// out. Calling it again restarts the enumeration, possibly in another direction.
ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL, ULONG type, ULONG direction, ULONG limit) {
  auto* c = pallux::engine::engineClip(clip);
  if (c == nullptr || type != CT_RECTANGLES || direction > CD_ANY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // QRegion keeps y-x banded rectangles, top band first and left to right within a band: that
  // is right-down; the other directions reverse the bands, the rectangles within them, or both.
  std::vector<RECTL> rects;
  rects.reserve(static_cast<std::size_t>(c->region.rectCount()));
  for (const QRect& r : c->region) rects.push_back(pallux::engine::toRectl(r));
  const bool leftward = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  const bool upward = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  // With A and B side by side in the top band and C below, left-down gives B, A, C and left-up
  // gives C, B, A. Reversing the whole list would be right only for left-up.
  std::vector<std::pair<std::size_t, std::size_t>> bands;  // [begin, end) of each band
  for (std::size_t i = 0; i < rects.size();) {
    std::size_t j = i + 1;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    bands.emplace_back(i, j);
    i = j;
  }
  if (upward) std::reverse(bands.begin(), bands.end());
  c->rects.clear();
  for (auto [begin, end] : bands) {
    const std::size_t at = c->rects.size();
    c->rects.insert(c->rects.end(), rects.begin() + static_cast<std::ptrdiff_t>(begin),
                    rects.begin() + static_cast<std::ptrdiff_t>(end));
    if (leftward) std::reverse(c->rects.begin() + static_cast<std::ptrdiff_t>(at), c->rects.end());
  }
  c->next = 0;
  const auto count = static_cast<ULONG>(c->rects.size());
  // Exceeding the limit changes only the returned value; the list stays complete and can still be
  // enumerated. A limit of 0 means no limit.
  return limit != 0 && count > limit ? kClipManyRects : count;
}

BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG cj, ULONG* buffer) {
  auto* c = pallux::engine::engineClip(clip);
  if (c == nullptr || buffer == nullptr || cj < sizeof(ENUMRECTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* out = reinterpret_cast<ENUMRECTS*>(buffer);
  // As many rectangles as fit behind the count field: a buffer of 100 bytes has room for (100 - 4)
  // / 16 = 6.
  const std::size_t room = (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  const std::size_t n = std::min(room, c->rects.size() - c->next);
  for (std::size_t k = 0; k < n; ++k) out->arcl[k] = c->rects[c->next + k];
  out->c = static_cast<ULONG>(n);
  c->next += n;
  // TRUE means more rectangles remain. The last batch arrives with FALSE and must still be used.
  return c->next < c->rects.size() ? TRUE : FALSE;
}

// The result is a new path that the caller deletes with EngDeletePath; an empty clip gives a path
// without points.
PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* clip) {
  if (clip == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The region's outline: its rectangles merged into closed polygons.
  QPainterPath outline;
  outline.addRegion(pallux::engine::clipRegion(clip));
  pallux::engine::DevicePath path;
  for (const QPolygonF& polygon : outline.simplified().toSubpathPolygons()) {
    if (polygon.size() < 2) continue;
    // The polygon repeats its first point at its end; the figure is closed instead.
    qsizetype n = polygon.size();
    // A rectangle comes as five points with the last equal to the first; four are kept, and the
    // close mark supplies the fourth side.
    if (polygon.isClosed()) --n;
    for (qsizetype i = 0; i < n; ++i) {
      path.points.push_back({static_cast<FIX>(std::lround(polygon[i].x() * 16)),
                             static_cast<FIX>(std::lround(polygon[i].y() * 16))});
      path.types.push_back(i == 0 ? kPtMoveTo : pallux::engine::kPtLineTo);
    }
    path.types.back() |= kPtCloseFigure;
  }
  return pallux::engine::createPath(path);
}

// ---- Transforms ----

namespace pallux::engine {

XFORMOBJ* createXform(const float m[4]) {
  auto* x = xforms().spare.take();
  if (x == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  x->ulReserved = 0;
  // Only the linear part is given, in the order eM11, eM12, eM21, eM22; the translation is zero.
  x->m = XFORML{m[0], m[1], m[2], m[3], 0.0f, 0.0f};
  xforms().live.add(x);
  return x;
}

void deleteXform(XFORMOBJ* xform) {
  if (xform == nullptr || !xforms().live.remove(xform)) return;
  xforms().spare.give(static_cast<EngineXform*>(xform));
}

// Under a quarter turn eM11 is 0, so eM21 gives the scale: {0, 2, -2, 0} yields 2. A result of 0
// is replaced by 1 because fillLineAttrs divides by it.
float penScale(const float xform[4]) {
  const float s = std::abs(xform[0]) != 0.0f ? std::abs(xform[0]) : std::abs(xform[2]);
  return s != 0.0f ? s : 1.0f;
}

// Geometric widths and dashes are divided by the scale, so that the transform brings them back to
// the pen's size: width 6 at scale 2 is stored as 3. Other pens use the integer members of the
// unions, with a fixed width of 1.
void fillLineAttrs(const DevicePen& pen, const float xform[4], LineAttrs& out) {
  const float scale = penScale(xform);
  out.la = LINEATTRS{};
  out.style.clear();
  out.la.iJoin = pen.join;
  out.la.iEndCap = pen.endCap;
  out.la.eMiterLimit = pen.miterLimit;
  if (pen.geometric) {
    out.la.fl |= LA_GEOMETRIC;
    out.la.elWidth.e = pen.width / scale;
  } else {
    out.la.elWidth.l = 1;
  }
  if (pen.alternate && !pen.geometric) out.la.fl |= LA_ALTERNATE;
  if (!pen.style.empty()) {
    out.la.fl |= LA_STYLED;
    for (float v : pen.style) {
      FLOAT_LONG entry{};
      if (pen.geometric)
        entry.e = v / scale;
      else
        entry.l = static_cast<LONG>(std::lround(v));
      out.style.push_back(entry);
    }
    out.la.cstyle = static_cast<ULONG>(out.style.size());
    // Set only after the vector is full, since growing it may move the entries. The pointer refers
    // to out.style, so out must stay alive and unchanged while the attributes are in use.
    out.la.pstyle = out.style.data();
  }
  if (pen.geometric)
    out.la.elStyleState.e = 0.0f;
  else
    out.la.elStyleState.l = 0;
}

}  // namespace pallux::engine

ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* xform, XFORML* out) {
  if (xform == nullptr || !pallux::engine::xforms().live.has(xform)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kXformError;
  }
  const XFORML& m = static_cast<pallux::engine::EngineXform*>(xform)->m;
  if (out != nullptr) *out = m;
  // Tested from the most general case down, so the first match is the narrowest true description.
  // A half turn has no off-diagonal terms and so counts as GX_SCALE.
  if (m.eM12 != 0.0f || m.eM21 != 0.0f) return GX_GENERAL;
  if (m.eM11 != 1.0f || m.eM22 != 1.0f) return GX_SCALE;
  return m.eDx != 0.0f || m.eDy != 0.0f ? GX_OFFSET : GX_IDENTITY;
}

BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* xform, ULONG mode, ULONG count, PVOID in, PVOID out) {
  if (xform == nullptr || !pallux::engine::xforms().live.has(xform) || in == nullptr ||
      out == nullptr || mode > XF_INV_FXTOL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const XFORML& m = static_cast<pallux::engine::EngineXform*>(xform)->m;
  double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, dx = m.eDx, dy = m.eDy;
  const bool inverse = mode == XF_INV_LTOL || mode == XF_INV_FXTOL;
  if (inverse) {
    // A transform that squashes the plane onto a line or point has determinant 0 and no inverse;
    // it is refused before the divisions below and before any output is written.
    const double det = a * d - b * c;
    if (det == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
    a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
  }
  // Fixed-point values count sixteenths. At scale 2, XF_LTOFX turns 3 into 6 and stores 96;
  // XF_INV_FXTOL reads 96 as 6 and gives 3 back.
  const double inScale = mode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  const double outScale = mode == XF_LTOFX ? 16.0 : 1.0;
  const auto* src = static_cast<const POINTL*>(in);
  auto* dst = static_cast<POINTL*>(out);
  // Clamped while still a double, because converting a value outside the range of LONG is
  // undefined.
  auto clampLong = [](double v) {
    return static_cast<LONG>(std::clamp(std::round(v), double(LONG_MIN), double(LONG_MAX)));
  };
  for (ULONG i = 0; i < count; ++i) {
    // Both coordinates are read before the result is stored, so in and out may be the same array.
    const double x = src[i].x * inScale, y = src[i].y * inScale;
    const double tx = a * x + c * y + dx, ty = b * x + d * y + dy;
    dst[i] = POINTL{clampLong(tx * outScale), clampLong(ty * outScale)};
  }
  return TRUE;
}
