// Lines, curves, shapes and rectangle fills: each call becomes a path (or a region to paint) in
// device units and goes to the device context's back end, or into the path being recorded.
#include <cmath>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/device_calls.h"
#include "platform/gdi/figures.h"
#include "platform/gdi/screen_dc.h"

using namespace pallux::gdi;
using pallux::engine::DrawOp;

namespace {

BOOL invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Fixes the failure value of the shared helper at FALSE for the calls below. The qualified name is
// needed to reach that helper and not this wrapper.
template <typename F>
BOOL withDc(HDC handle, F fn) {
  return pallux::gdi::withDc(handle, FALSE, fn);
}

QPointF logical(const POINT& p) {
  return QPointF(p.x, p.y);
}

// A figure made in logical units, handed on in device units.
BOOL submitLogical(DeviceContext& dc, Path path, DrawOp op, bool continues = false) {
  // The path is taken by value because it is transformed in place. `continues` is set by the calls
  // that draw on from the current position.
  path.transform(worldToDevice(dc.state));
  return submit(dc, path, op, continues);
}

// The position is kept in whole logical units, so the computed end of a curve is rounded.
void setPosition(DeviceContext& dc, QPointF logicalPoint) {
  dc.state.position = POINT{roundToLong(logicalPoint.x()), roundToLong(logicalPoint.y())};
}

// The bounding box of a shape call, in the space its figure is built in. The compatible mode
// builds it in device units, leaving out the right and bottom edges as GDI always has; the
// advanced mode builds it in logical units (edges included) and transforms the figure.
struct ShapeFrame {
  QRectF box;
  // In the compatible mode this is the full mapping and toDevice stays the identity. In the
  // advanced mode it is the other way round, so going through both applies the mapping exactly
  // once.
  QTransform toSpace;       // logical units to the box's space (radial points)
  QTransform toDevice;      // the box's space to device units
  bool increasing = false;  // the parametric angle's sense for the arc direction
};

ShapeFrame shapeFrame(const DcState& s, int left, int top, int right, int bottom) {
  ShapeFrame f;
  // Normalized, so that a program may give the corners in either order.
  const QRectF logicalBox = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  if (s.graphicsMode == GM_COMPATIBLE) {
    f.toSpace = worldToDevice(s);
    QRectF d = f.toSpace.mapRect(logicalBox);
    // The edges are rounded before one is taken off: device edges 10 and 20 give a box from 10 to
    // 19, whose outline touches the last pixel inside the rectangle.
    d = QRectF(QPointF(std::round(d.left()), std::round(d.top())),
               QPointF(std::round(d.right()) - 1, std::round(d.bottom()) - 1));
    f.box = d;
  } else {
    f.box = logicalBox;
    f.toDevice = worldToDevice(s);
  }
  const QTransform& t = f.toDevice;
  // The sign of the determinant tells whether the mapping mirrors the figure. Flipping one axis
  // gives a negative value and reverses the sense in which the angle must run; flipping both gives
  // a positive one and leaves it alone. In the compatible mode the identity makes this true, since
  // the box is already in device units.
  const bool keepsSense = t.m11() * t.m22() - t.m12() * t.m21() > 0;
  // Clockwise on the page is a rising angle in a y-down space that keeps its sense.
  f.increasing = (s.arcDirection == AD_CLOCKWISE) == keepsSense;
  return f;
}

// The figure's box narrowed by half a geometric inside-frame pen, so the stroke stays inside.
void insideFrame(const DeviceContext& dc, ShapeFrame& f) {
  const Pen& pen = *dc.state.pen;
  if (pen.kind() != PS_INSIDEFRAME) return;
  double width = pen.width;
  // The box is in device units in this mode, so the pen's width must be brought into them too
  // before the two are compared.
  if (dc.state.graphicsMode == GM_COMPATIBLE) width *= penScale(dc.state);
  if (width <= 1) return;
  const double inset = width / 2;
  // A box 20 wide with a pen of 6 is inset by 3 on each side and becomes 14 wide. A box no larger
  // than the pen is left as it is, because the inset would leave it empty or inside out.
  if (f.box.width() > width && f.box.height() > width) f.box.adjust(inset, inset, -inset, -inset);
}

BOOL submitShape(DeviceContext& dc, const ShapeFrame& f, Path path, DrawOp op,
                 bool continues = false) {
  path.transform(f.toDevice);
  return submit(dc, path, op, continues);
}

BOOL arcCall(HDC handle, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye,
             ArcKind kind) {
  return withDc(handle, [&](DeviceContext& dc) {
    ShapeFrame f = shapeFrame(dc.state, left, top, right, bottom);
    // Just the closed kinds, Pie and Chord, make room for an inside-frame pen; open arcs keep the
    // full box.
    if (kind != ArcKind::Arc && kind != ArcKind::ArcTo) insideFrame(dc, f);
    Path path;
    if (kind == ArcKind::ArcTo) {
      QTransform toSpace = f.toSpace;
      // The figure is built in the box's space, so the logical position has to be mapped there
      // before the line to the arc's start is added.
      path.moveTo(toSpace.map(logical(dc.state.position)));
    }
    addArc(path, f.box, f.toSpace.map(QPointF(xs, ys)), f.toSpace.map(QPointF(xe, ye)),
           f.increasing, kind);
    const bool closed = kind == ArcKind::Pie || kind == ArcKind::Chord;
    // ArcTo leaves the position at the arc's end: the last path point goes from the box's space to
    // device units and back to logical ones. If the mapping has no inverse, the position stays
    // put. This must come before the path is moved away below.
    if (kind == ArcKind::ArcTo) {
      QTransform back;
      if (deviceToWorld(dc.state, back))
        setPosition(dc, back.map(f.toDevice.map(path.points.back())));
    }
    return submitShape(dc, f, std::move(path), closed ? DrawOp::StrokeAndFill : DrawOp::Stroke,
                       kind == ArcKind::ArcTo);
  });
}

// With fromStart the path opens at `start` and all the points follow, so 3 points make 4 path
// points. Without it the first point opens the path and 3 stay 3. `type` applies to the points
// after the opening one, which is how the Bézier calls share this.
Path polyline(const POINT* points, std::size_t count, QPointF start, bool fromStart,
              BYTE type = PT_LINETO) {
  Path path;
  path.reserve(count + 1);
  path.moveTo(fromStart ? start : logical(points[0]));
  for (std::size_t i = fromStart ? 0 : 1; i < count; ++i) path.add(logical(points[i]), type);
  return path;
}

}  // namespace

BOOL WINAPI MoveToEx(HDC handle, int x, int y, POINT* old) {
  return withDc(handle, [&](DeviceContext& dc) {
    // Saved before the next line overwrites it.
    if (old != nullptr) *old = dc.state.position;
    dc.state.position = POINT{x, y};
    // A move ends the figure in progress, so lines recorded afterwards do not count as its
    // continuation.
    dc.state.path.figureOpen = false;
    return TRUE;
  });
}

BOOL WINAPI GetCurrentPositionEx(HDC handle, POINT* position) {
  if (position == nullptr) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    *position = dc.state.position;
    return TRUE;
  });
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
  return withDc(handle, [&](DeviceContext& dc) {
    // The segment goes through the room the context's last one left behind.
    Path& path = dc.scratch.segment;
    // Both lists are emptied together because they run in parallel, one type for each point.
    path.points.clear();
    path.types.clear();
    // The start has to be read before the position is set to the new end point below.
    path.moveTo(logical(dc.state.position));
    path.lineTo(QPointF(x, y));
    dc.state.position = POINT{x, y};
    // Transformed in place here, since submitLogical takes its path by value and would copy the
    // shared segment.
    path.transform(worldToDevice(dc.state));
    return submit(dc, path, DrawOp::Stroke, true);
  });
}

BOOL WINAPI Polyline(HDC handle, const POINT* points, int count) {
  if (points == nullptr || count < 2) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    return submitLogical(dc, polyline(points, static_cast<std::size_t>(count), {}, false),
                         DrawOp::Stroke);
  });
}

BOOL WINAPI PolylineTo(HDC handle, const POINT* points, DWORD count) {
  // One point is enough, because the current position supplies the start of the first line.
  if (points == nullptr || count < 1) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    Path path = polyline(points, count, logical(dc.state.position), true);
    // Moved after the path was built from the old position. The last point is stored as given, in
    // logical units, so no rounding is involved.
    dc.state.position = points[count - 1];
    return submitLogical(dc, std::move(path), DrawOp::Stroke, true);
  });
}

BOOL WINAPI PolyPolyline(HDC handle, const POINT* points, const DWORD* counts, DWORD polylines) {
  if (points == nullptr || counts == nullptr || polylines == 0) return invalid();
  // All counts are checked before anything is drawn, so one bad count refuses the whole call and
  // no part of it appears.
  for (DWORD i = 0; i < polylines; ++i)
    if (counts[i] < 2) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    Path path;
    const POINT* at = points;
    for (DWORD i = 0; i < polylines; ++i) {
      // The points of all polylines lie in one array, and `at` walks through it by each count. The
      // lines are joined into one path and submitted once.
      path.append(polyline(at, counts[i], {}, false));
      at += counts[i];
    }
    return submitLogical(dc, std::move(path), DrawOp::Stroke);
  });
}

BOOL WINAPI PolyBezier(HDC handle, const POINT* points, DWORD count) {
  // A starting point and three points for each curve: 4, 7, 10 and so on.
  if (points == nullptr || count < 4 || (count - 1) % 3 != 0) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    return submitLogical(dc, polyline(points, count, {}, false, PT_BEZIERTO), DrawOp::Stroke);
  });
}

BOOL WINAPI PolyBezierTo(HDC handle, const POINT* points, DWORD count) {
  // The current position is the first curve's start, so the count is a plain multiple of three.
  if (points == nullptr || count < 3 || count % 3 != 0) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    Path path = polyline(points, count, logical(dc.state.position), true, PT_BEZIERTO);
    dc.state.position = points[count - 1];
    return submitLogical(dc, std::move(path), DrawOp::Stroke, true);
  });
}

BOOL WINAPI Polygon(HDC handle, const POINT* points, int count) {
  // Two points are accepted; closing them gives a line there and back.
  if (points == nullptr || count < 2) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    Path path = polyline(points, static_cast<std::size_t>(count), {}, false);
    path.closeFigure();
    return submitLogical(dc, std::move(path), DrawOp::StrokeAndFill);
  });
}

BOOL WINAPI PolyPolygon(HDC handle, const POINT* points, const INT* counts, int polygons) {
  if (points == nullptr || counts == nullptr || polygons <= 0) return invalid();
  for (int i = 0; i < polygons; ++i)
    if (counts[i] < 2) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    Path path;
    const POINT* at = points;
    for (int i = 0; i < polygons; ++i) {
      Path figure = polyline(at, static_cast<std::size_t>(counts[i]), {}, false);
      // Each polygon is closed before it is appended. They all go out in one submission, so
      // overlapping polygons are filled as a single figure and not painted one over another.
      figure.closeFigure();
      path.append(figure);
      at += counts[i];
    }
    return submitLogical(dc, std::move(path), DrawOp::StrokeAndFill);
  });
}

BOOL WINAPI Rectangle(HDC handle, int left, int top, int right, int bottom) {
  return withDc(handle, [&](DeviceContext& dc) {
    ShapeFrame f = shapeFrame(dc.state, left, top, right, bottom);
    insideFrame(dc, f);
    Path path;
    // A zero corner size makes addRoundRect build a plain four-sided figure.
    addRoundRect(path, f.box, QSizeF(0, 0), f.increasing);
    return submitShape(dc, f, std::move(path), DrawOp::StrokeAndFill);
  });
}

BOOL WINAPI RoundRect(HDC handle, int left, int top, int right, int bottom, int width, int height) {
  return withDc(handle, [&](DeviceContext& dc) {
    ShapeFrame f = shapeFrame(dc.state, left, top, right, bottom);
    insideFrame(dc, f);
    // The corner ellipse is given in logical units; the box's space may be the device's.
    const QTransform& t = f.toSpace;
    // Each corner axis is scaled by the length to which the mapping stretches a unit along it:
    // with a horizontal scale of 2, a width of 10 becomes 20. In the advanced mode toSpace is the
    // identity and the sizes stay as given. Negative sizes count as positive.
    const QSizeF corner(std::fabs(width * std::hypot(t.m11(), t.m12())),
                        std::fabs(height * std::hypot(t.m21(), t.m22())));
    Path path;
    addRoundRect(path, f.box, corner, f.increasing);
    return submitShape(dc, f, std::move(path), DrawOp::StrokeAndFill);
  });
}

BOOL WINAPI Ellipse(HDC handle, int left, int top, int right, int bottom) {
  return withDc(handle, [&](DeviceContext& dc) {
    ShapeFrame f = shapeFrame(dc.state, left, top, right, bottom);
    insideFrame(dc, f);
    Path path;
    addEllipse(path, f.box, f.increasing);
    return submitShape(dc, f, std::move(path), DrawOp::StrokeAndFill);
  });
}

BOOL WINAPI Arc(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return arcCall(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::Arc);
}

BOOL WINAPI ArcTo(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe,
                  int ye) {
  return arcCall(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::ArcTo);
}

BOOL WINAPI Pie(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  return arcCall(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::Pie);
}

BOOL WINAPI Chord(HDC dc, int left, int top, int right, int bottom, int xs, int ys, int xe,
                  int ye) {
  return arcCall(dc, left, top, right, bottom, xs, ys, xe, ye, ArcKind::Chord);
}

// ---- Rectangle and region fills ----

namespace {

// System colour handles are tried first, and other handles are looked up as objects. The error for
// a wrong handle is set here, so callers just return FALSE. The shared pointer keeps the brush
// alive while it paints.
std::shared_ptr<const Brush> brushOf(HBRUSH handle) {
  if (auto system = systemColorBrush(handle)) return system;
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_BRUSH) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object->brush;
}

// The raster operation's index sits in bits 16 to 23; for PATCOPY that is 0xF0.
constexpr ULONG kPatCopy = PATCOPY >> 16;

// The frame of a region: what lies within `width` and `height` of its edge.
QRegion frameOf(const QRegion& region, int width, int height) {
  QRegion inner = region;
  inner &= region.translated(width, 0);
  inner &= region.translated(-width, 0);
  inner &= region.translated(0, height);
  inner &= region.translated(0, -height);
  return region - inner;
}

}  // namespace

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return invalid();
  auto b = brushOf(brush);
  if (!b) return FALSE;
  return withDc(handle, [&](DeviceContext& dc) {
    // An empty or reversed rectangle succeeds and paints nothing.
    if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
    const QRegion area =
        logicalToDevice(dc.state, normalRect(rect->left, rect->top, rect->right, rect->bottom));
    return paintRegion(dc, area, *b, kPatCopy);
  });
}

int WINAPI FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return invalid();
  auto b = brushOf(brush);
  if (!b) return FALSE;
  return withDc(handle, [&](DeviceContext& dc) {
    if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
    const QRegion outer = normalRect(rect->left, rect->top, rect->right, rect->bottom);
    const QRegion inner =
        normalRect(rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
    // The difference is taken in logical units and mapped afterwards, so the border is one logical
    // unit thick and grows with the scale.
    return paintRegion(dc, logicalToDevice(dc.state, outer - inner), *b, kPatCopy);
  });
}

BOOL WINAPI FillRgn(HDC handle, HRGN region, HBRUSH brush) {
  QRegion r;
  if (!regionOf(region, r)) return FALSE;
  auto b = brushOf(brush);
  if (!b) return FALSE;
  return withDc(handle, [&](DeviceContext& dc) {
    return paintRegion(dc, logicalToDevice(dc.state, r), *b, kPatCopy);
  });
}

BOOL WINAPI PaintRgn(HDC handle, HRGN region) {
  QRegion r;
  if (!regionOf(region, r)) return FALSE;
  return withDc(handle, [&](DeviceContext& dc) {
    // Uses the brush selected into the context, where FillRgn takes one from the caller.
    return paintRegion(dc, logicalToDevice(dc.state, r), *dc.state.brush, kPatCopy);
  });
}

BOOL WINAPI FrameRgn(HDC handle, HRGN region, HBRUSH brush, int width, int height) {
  if (width <= 0 || height <= 0) return invalid();
  QRegion r;
  if (!regionOf(region, r)) return FALSE;
  auto b = brushOf(brush);
  if (!b) return FALSE;
  return withDc(handle, [&](DeviceContext& dc) {
    // The thickness is in logical units, so the frame is cut out before the region is mapped to
    // the device.
    return paintRegion(dc, logicalToDevice(dc.state, frameOf(r, width, height)), *b, kPatCopy);
  });
}

BOOL WINAPI PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
  const ULONG rop3 = (rop >> 16) & 0xFF;
  // There is no source bitmap in this call, so an operation that needs one is refused before the
  // context is touched.
  if (ropUsesSource(rop3)) return invalid();
  return withDc(handle, [&](DeviceContext& dc) {
    if (width == 0 || height == 0) return TRUE;
    const QRegion area = logicalToDevice(dc.state, normalRect(x, y, x + width, y + height));
    return paintRegion(dc, area, *dc.state.brush, rop3);
  });
}
