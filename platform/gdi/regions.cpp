// Regions on QRegion (whose y-x banded rectangles are the region's own form), and the clip region
// of a device context.
#include <cmath>
#include <cstdint>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/figures.h"

namespace pallux::gdi {

namespace {

// True for scaling, mirroring and translation. A quarter turn also maps rectangles to rectangles
// but has nonzero m12 and m21, so it takes the polygon path.
bool axisAligned(const QTransform& t) {
  return t.m12() == 0 && t.m21() == 0;
}

}  // namespace

// Maps a region rectangle by rectangle and unites the results. Rotated or sheared rectangles
// become polygons, as a QRegion cannot be transformed that way in place.
QRegion logicalToDevice(const DcState& state, const QRegion& region) {
  const QTransform t = worldToDevice(state);
  QRegion out;
  if (axisAligned(t)) {
    for (const QRect& r : region) {
      // The far corner is left + width, as QRect::right() is one less. Rounding edges rather than
      // sizes keeps neighbours touching: at scale 1.5, spans 0 to 1 and 1 to 3 both round the
      // shared edge 1.5 and meet there. Min and max restore the order when an axis is mirrored.
      const QPointF a = t.map(QPointF(r.left(), r.top()));
      const QPointF b = t.map(QPointF(r.left() + r.width(), r.top() + r.height()));
      const LONG x0 = roundToLong(std::min(a.x(), b.x())), x1 = roundToLong(std::max(a.x(), b.x()));
      const LONG y0 = roundToLong(std::min(a.y(), b.y())), y1 = roundToLong(std::max(a.y(), b.y()));
      out += QRect(x0, y0, x1 - x0, y1 - y0);
    }
    return out;
  }
  for (const QRect& r : region) out += polygonRegion({t.map(QPolygonF(QRectF(r)))}, false);
  return out;
}

// Accepts the corners in either order, with right and bottom exclusive: (10, 5, 2, 1) becomes a
// rectangle at (2, 1), 8 wide and 4 high. Equal opposite edges give an empty region.
QRegion normalRect(LONG left, LONG top, LONG right, LONG bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRegion(QRect(left, top, right - left, bottom - top));
}

}  // namespace pallux::gdi

using namespace pallux::gdi;

namespace {

int fail(DWORD code) {
  SetLastError(code);
  return ERROR;
}

// Runs `fn` on the region a handle names, under the region lock.
template <typename F>
auto onRegion(HRGN handle, F fn) -> decltype(fn(std::declval<QRegion&>())) {
  // The returned reference keeps the object alive while `fn` runs, even if the handle is deleted
  // meanwhile. On a bad handle the value-initialised result doubles as ERROR, FALSE or false,
  // depending on what `fn` returns.
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_REGION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return {};
  }
  std::lock_guard lock(regionMutex());
  return fn(object->region);
}

bool validMode(int mode) {
  // The five modes are consecutive, from RGN_AND (1) to RGN_COPY (5), so a range test covers them.
  return mode >= RGN_AND && mode <= RGN_COPY;
}

QRegion combine(const QRegion& a, const QRegion& b, int mode) {
  switch (mode) {
    case RGN_AND:
      return a & b;
    case RGN_OR:
      return a | b;
    case RGN_XOR:
      return a ^ b;
    case RGN_DIFF:
      return a - b;
    // RGN_COPY arrives here and yields the first operand.
    default:
      return a;
  }
}

HRGN polyPolygonRegion(const POINT* points, const INT* counts, int polygons, int mode) {
  if (points == nullptr || counts == nullptr || polygons <= 0 ||
      (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<QPolygonF> list;
  // One cursor runs through the points of all polygons, which lie back to back: counts of 3 and 4
  // take points 0 to 2 and then 3 to 6.
  const POINT* at = points;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    QPolygonF polygon;
    for (int k = 0; k < counts[i]; ++k, ++at) polygon << QPointF(at->x, at->y);
    list.push_back(std::move(polygon));
  }
  return newRegion(polygonRegion(list, mode == WINDING));
}

}  // namespace

// Combines a region in device coordinates with the clip, where no clip counts as the whole
// surface; excluding a rectangle from an unclipped context therefore leaves the surface minus that
// rectangle. The result is stored even when empty, which then clips everything away, unlike an
// absent clip.
int pallux::gdi::combineClip(DeviceContext& dc, const QRegion& region, int mode) {
  const QRegion surface = surfaceRegion(dc.backend.deviceInfo());
  const QRegion current = dc.state.clip.value_or(surface);
  // Copy is handled apart because combine() would return its first operand, here the old clip
  // instead of the new region.
  QRegion next = mode == RGN_COPY ? region : combine(current, region, mode);
  // Trims what lies off the device: on a 100 x 100 surface, a copied square from 50 to 200 is kept
  // as 50 to 100.
  next &= surface;
  dc.state.clip = next;
  return regionComplexity(next);
}

namespace {

template <typename F>
int withClip(HDC handle, F fn) {
  return withDc(handle, ERROR, fn);
}

}  // namespace

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  return newRegion(normalRect(left, top, right, bottom));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
  // QRegion's ellipse constructor takes a QRect, so the ordered corners are read back through the
  // bounding rectangle.
  return newRegion(QRegion(normalRect(left, top, right, bottom).boundingRect(), QRegion::Ellipse));
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  const QRect box = normalRect(left, top, right, bottom).boundingRect();
  Path path;
  addRoundRect(path, QRectF(box), QSizeF(width, height), false);
  return newRegion(pathRegion(path, false));
}

HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int mode) {
  const INT counts[1] = {count};
  return polyPolygonRegion(points, counts, 1, mode);
}

HRGN WINAPI CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode) {
  return polyPolygonRegion(points, counts, polygons, mode);
}

int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  if (!validMode(mode)) return fail(ERROR_INVALID_PARAMETER);
  QRegion a, b;
  // The sources are copied out before the destination is written, so `dest` may also be `src1` or
  // `src2`. RGN_COPY does not look at `src2`, which may then be null.
  if (!regionOf(src1, a) || (mode != RGN_COPY && !regionOf(src2, b))) return ERROR;
  const QRegion result = combine(a, b, mode);
  return onRegion(dest, [&](QRegion& r) {
    r = result;
    return regionComplexity(r);
  });
}

int WINAPI OffsetRgn(HRGN region, int x, int y) {
  return onRegion(region, [&](QRegion& r) {
    r.translate(x, y);
    return regionComplexity(r);
  });
}

BOOL WINAPI PtInRegion(HRGN region, int x, int y) {
  return onRegion(region, [&](QRegion& r) -> BOOL { return r.contains(QPoint(x, y)); });
}

int WINAPI GetRgnBox(HRGN region, RECT* box) {
  if (box == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return onRegion(region, [&](QRegion& r) {
    // RECT edges are exclusive, so they are computed from the width and height: a region from 2 to
    // 10 reports 10, where QRect::right() would say 9.
    const QRect b = r.boundingRect();
    *box = r.isEmpty() ? RECT{0, 0, 0, 0}
                       : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return regionComplexity(r);
  });
}

BOOL WINAPI EqualRgn(HRGN region1, HRGN region2) {
  QRegion a, b;
  if (!regionOf(region1, a) || !regionOf(region2, b)) return ERROR;
  return a == b;
}

int WINAPI SelectClipRgn(HDC dc, HRGN region) {
  return ExtSelectClipRgn(dc, region, RGN_COPY);
}

int WINAPI ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
  if (!validMode(mode)) return fail(ERROR_INVALID_PARAMETER);
  QRegion r;
  // The region is copied before the context is locked, so the clip does not follow later changes
  // to the caller's region. It is taken in device coordinates, unlike the rectangles of
  // IntersectClipRect and ExcludeClipRect.
  if (region != nullptr && !regionOf(region, r)) return ERROR;
  return withClip(handle, [&](DeviceContext& dc) {
    if (region == nullptr) {
      // Only a copy takes no region: it removes the clip.
      if (mode != RGN_COPY) return fail(ERROR_INVALID_PARAMETER);
      dc.state.clip.reset();
      return SIMPLEREGION;
    }
    return combineClip(dc, r, mode);
  });
}

int WINAPI IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  return withClip(handle, [&](DeviceContext& dc) {
    return combineClip(dc, logicalToDevice(dc.state, normalRect(left, top, right, bottom)),
                       RGN_AND);
  });
}

int WINAPI ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
  return withClip(handle, [&](DeviceContext& dc) {
    return combineClip(dc, logicalToDevice(dc.state, normalRect(left, top, right, bottom)),
                       RGN_DIFF);
  });
}

int WINAPI OffsetClipRgn(HDC handle, int x, int y) {
  return withClip(handle, [&](DeviceContext& dc) {
    if (!dc.state.clip) return SIMPLEREGION;
    const QTransform t = worldToDevice(dc.state);
    // Subtracting the mapped origin leaves the scaling and rotation but cancels the translation:
    // with scale 2 and a shift of 100, an x of 5 maps to 110, less 100, and moves the clip by 10.
    const QPointF offset = t.map(QPointF(x, y)) - t.map(QPointF(0, 0));
    dc.state.clip->translate(static_cast<int>(std::lround(offset.x())),
                             static_cast<int>(std::lround(offset.y())));
    return regionComplexity(*dc.state.clip);
  });
}

// Answers in logical coordinates, so the transform must be invertible. Under rotation, mapRect
// gives the upright rectangle around the turned clip, which can be larger than the clip itself.
int WINAPI GetClipBox(HDC handle, RECT* box) {
  if (box == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return withClip(handle, [&](DeviceContext& dc) {
    const QRegion surface = surfaceRegion(dc.backend.deviceInfo());
    const QRegion clip = dc.state.clip.value_or(surface);
    QTransform inverse;
    if (!deviceToWorld(dc.state, inverse)) return fail(ERROR_INVALID_PARAMETER);
    if (clip.isEmpty()) {
      *box = RECT{0, 0, 0, 0};
      return NULLREGION;
    }
    const QRectF r = inverse.mapRect(QRectF(clip.boundingRect()));
    *box = RECT{roundToLong(r.left()), roundToLong(r.top()), roundToLong(r.right()),
                roundToLong(r.bottom())};
    return regionComplexity(clip);
  });
}

// Returns 1 after copying the clip into `region`, 0 when there is no clip and `region` is left
// alone, and -1 for a bad handle of either kind. The lookup into `unused` merely checks the region
// handle.
int WINAPI GetClipRgn(HDC handle, HRGN region) {
  LockedDc dc = lockDc(handle);
  if (!dc) return -1;
  if (!dc->state.clip) {
    QRegion unused;
    return regionOf(region, unused) ? 0 : -1;
  }
  const QRegion clip = *dc->state.clip;
  const bool ok = onRegion(region, [&](QRegion& r) {
    r = clip;
    return true;
  });
  return ok ? 1 : -1;
}
