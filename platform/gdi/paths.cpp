// The path bracket: figures recorded between BeginPath and EndPath (in device units, as they
// were drawn), then stroked, filled, made the clip, flattened, widened, read back or made a
// region.
#include <QPainterPathStroker>

#include <algorithm>

#include "platform/base/lasterror.h"
#include "platform/gdi/device_calls.h"
#include "platform/gdi/figures.h"

using namespace pallux::gdi;
using pallux::engine::DrawOp;
using Status = PathBracket::Status;

namespace {

// Sets the error and hands the value back, so a failed check is a single return.
template <typename R>
R cannot(R value) {
  SetLastError(ERROR_CAN_NOT_COMPLETE);
  return value;
}

// Runs `fn` on the closed path of a device context; the path is used up when `consume`.
template <typename R, typename F>
R withClosedPath(HDC handle, R fail, bool consume, F fn) {
  // A bracket that is still open, or was never begun, fails with ERROR_CAN_NOT_COMPLETE. `fn` gets
  // the path by reference, so FlattenPath and WidenPath can replace it in place.
  return withDc(handle, fail, [&](DeviceContext& dc) -> R {
    PathBracket& bracket = dc.state.path;
    if (bracket.status != Status::Closed) return cannot(fail);
    R result = fn(dc, bracket.path);
    // The reset comes after `fn`, whose path lives inside the bracket, and it happens whatever
    // `fn` returned: a failed stroke uses up the path too.
    if (consume) bracket = PathBracket{};
    return result;
  });
}

BOOL stroke(HDC handle, DrawOp op) {
  return withClosedPath(handle, FALSE, true,
                        [op](DeviceContext& dc, Path& path) { return drawPath(dc, path, op); });
}

Qt::PenCapStyle qtCap(ULONG cap) {
  return cap == ENDCAP_SQUARE ? Qt::SquareCap : cap == ENDCAP_BUTT ? Qt::FlatCap : Qt::RoundCap;
}

Qt::PenJoinStyle qtJoin(ULONG join) {
  return join == JOIN_BEVEL ? Qt::BevelJoin : join == JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin;
}

}  // namespace

BOOL WINAPI BeginPath(HDC handle) {
  return withDc(handle, FALSE, [](DeviceContext& dc) {
    // Starting again drops whatever was recorded before, whether that bracket was open or closed.
    dc.state.path = PathBracket{};
    dc.state.path.status = Status::Open;
    return TRUE;
  });
}

BOOL WINAPI EndPath(HDC handle) {
  return withDc(handle, FALSE, [](DeviceContext& dc) -> BOOL {
    if (dc.state.path.status != Status::Open) return cannot(FALSE);
    dc.state.path.status = Status::Closed;
    // The last figure is not closed here, only ended: without a CloseFigure its end stays unjoined
    // to its start.
    dc.state.path.figureOpen = false;
    return TRUE;
  });
}

BOOL WINAPI AbortPath(HDC handle) {
  return withDc(handle, FALSE, [](DeviceContext& dc) {
    dc.state.path = PathBracket{};
    return TRUE;
  });
}

BOOL WINAPI CloseFigure(HDC handle) {
  return withDc(handle, FALSE, [](DeviceContext& dc) -> BOOL {
    PathBracket& bracket = dc.state.path;
    if (bracket.status != Status::Open) return cannot(FALSE);
    // With no figure open nothing is added, yet the call still succeeds.
    if (bracket.figureOpen) bracket.path.closeFigure();
    bracket.figureOpen = false;
    return TRUE;
  });
}

BOOL WINAPI StrokePath(HDC dc) {
  return stroke(dc, DrawOp::Stroke);
}

BOOL WINAPI FillPath(HDC dc) {
  return stroke(dc, DrawOp::Fill);
}

BOOL WINAPI StrokeAndFillPath(HDC dc) {
  return stroke(dc, DrawOp::StrokeAndFill);
}

BOOL WINAPI SelectClipPath(HDC handle, int mode) {
  // Checked before the path is touched, so a bad mode leaves it available for another call.
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return withClosedPath(handle, FALSE, true, [mode](DeviceContext& dc, Path& path) -> BOOL {
    combineClip(dc, pathRegion(path, dc.state.polyFillMode == WINDING), mode);
    return TRUE;
  });
}

BOOL WINAPI FlattenPath(HDC handle) {
  // The path is not used up: it stays closed, now flattened, for a later stroke, fill or GetPath.
  return withClosedPath(handle, FALSE, false, [](DeviceContext&, Path& path) {
    path = flatten(path);
    return TRUE;
  });
}

BOOL WINAPI WidenPath(HDC handle) {
  return withClosedPath(handle, FALSE, false, [](DeviceContext& dc, Path& path) -> BOOL {
    const pallux::engine::DevicePen pen = devicePen(dc.state);
    // A null pen has no outline to give; the path is left unchanged.
    if (pen.null) return cannot(FALSE);
    QPainterPathStroker stroker;
    // At least one pixel for a geometric pen, exactly one for any other. This also keeps the dash
    // division below away from zero.
    const double width = pen.geometric ? std::max(pen.width, 1.0f) : 1.0;
    stroker.setWidth(width);
    stroker.setCapStyle(qtCap(pen.endCap));
    stroker.setJoinStyle(qtJoin(pen.join));
    stroker.setMiterLimit(pen.miterLimit);
    if (pen.geometric && !pen.style.empty()) {
      // Qt measures dashes in pen widths.
      QList<qreal> dashes;
      // A 12-pixel dash with a 4-pixel pen becomes 3; a zero length becomes 0.01 rather than
      // vanishing.
      for (float v : pen.style) dashes << std::max<qreal>(v / width, 0.01);
      // Qt wants dash and gap pairs, so an odd pattern is repeated once: 3, 1, 2 becomes 3, 1, 2,
      // 3, 1, 2.
      if (dashes.size() % 2 != 0) dashes << dashes;
      stroker.setDashPattern(dashes);
    }
    path = fromPainterPath(stroker.createStroke(toPainterPath(path, false)), true);
    return TRUE;
  });
}

int WINAPI GetPath(HDC handle, POINT* points, BYTE* types, int size) {
  if (size < 0 || (size > 0 && (points == nullptr || types == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return withClosedPath(handle, -1, false, [&](DeviceContext& dc, Path& path) -> int {
    const int count = static_cast<int>(path.points.size());
    // A size of zero asks only for the count, so both arrays may be null. A buffer that is too
    // small fails before anything is written.
    if (size == 0) return count;
    if (size < count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    QTransform back;
    // Points are kept in device units but returned in world units, under the transform in force
    // now, not the one they were drawn with.
    if (!deviceToWorld(dc.state, back)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    for (int i = 0; i < count; ++i) {
      const QPointF p = back.map(path.points[static_cast<std::size_t>(i)]);
      points[i] = POINT{roundToLong(p.x()), roundToLong(p.y())};
      types[i] = path.types[static_cast<std::size_t>(i)];
    }
    return count;
  });
}

HRGN WINAPI PathToRegion(HDC handle) {
  // Uses up the path, unlike GetPath; the inside is decided by the polygon fill mode at this
  // moment, not at recording time.
  return withClosedPath(handle, static_cast<HRGN>(nullptr), true,
                        [](DeviceContext& dc, Path& path) {
                          return newRegion(pathRegion(path, dc.state.polyFillMode == WINDING));
                        });
}
