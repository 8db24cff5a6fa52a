// Pens, brushes and paths turned into the device-space records the back end draws.
#include "platform/gdi/device_calls.h"

#include <algorithm>
#include <cmath>

#include "platform/base/lasterror.h"

namespace pallux::gdi {

namespace {

// Dash patterns of the standard styles (PS_DASH to PS_DASHDOTDOT). Cosmetic pens: style units
// (the device's style step turns them into dots). Geometric pens: multiples of the pen's width.
const std::vector<float>& standardStyle(UINT kind, bool geometric) {
  static const std::vector<float> cosmetic[4] = {{6, 2}, {1, 1}, {3, 2, 1, 2}, {3, 1, 1, 1, 1, 1}};
  static const std::vector<float> wide[4] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  static const std::vector<float> solid;
  if (kind < PS_DASH || kind > PS_DASHDOTDOT) return solid;
  return (geometric ? wide : cosmetic)[kind - PS_DASH];
}

bool dashed(UINT kind) {
  return kind >= PS_DASH && kind <= PS_DASHDOTDOT;
}

ULONG capOf(UINT style) {
  switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE:
      return ENDCAP_SQUARE;
    case PS_ENDCAP_FLAT:
      return ENDCAP_BUTT;
    default:
      return ENDCAP_ROUND;
  }
}

ULONG joinOf(UINT style) {
  switch (style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL:
      return JOIN_BEVEL;
    case PS_JOIN_MITER:
      return JOIN_MITER;
    default:
      return JOIN_ROUND;
  }
}

// 28.4 coordinates are kept within 27 bits of whole dots, far beyond any page.
constexpr double kMaxFix = static_cast<double>(1 << 30);

FIX toFix(double v) {
  return static_cast<FIX>(std::clamp(std::floor(v * 16 + 0.5), -kMaxFix, kMaxFix));
}

// The area scale of a transform, as a pen's width takes it.
double scaleOf(const QTransform& t) {
  return std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// A pen in device units; `scale` gives the pen scale, asked only when the pen needs it.
template <typename Scale>
engine::DevicePen penOf(const Pen& pen, Scale scale) {
  engine::DevicePen out;
  const UINT kind = pen.kind();
  out.color = pen.color & 0x00FFFFFF;
  if (kind == PS_NULL || pen.brushStyle == BS_NULL) {
    out.null = true;
    return out;
  }
  if (!pen.extended) {
    // CreatePen: width 0 is one pixel whatever the transform; a wider pen draws only solid.
    if (pen.width == 0 || (pen.width == 1 && dashed(kind))) {
      out.style = standardStyle(kind, false);
      return out;
    }
    out.geometric = true;
    out.width = static_cast<float>(pen.width * scale());
    return out;
  }
  if (!pen.geometric()) {
    out.alternate = kind == PS_ALTERNATE;
    if (kind == PS_USERSTYLE)
      out.style.assign(pen.userStyle.begin(), pen.userStyle.end());
    else
      out.style = standardStyle(kind, false);
    return out;
  }
  const double factor = scale();
  out.geometric = true;
  out.width = static_cast<float>(pen.width * factor);
  out.endCap = capOf(pen.style);
  out.join = joinOf(pen.style);
  const float unit = std::max(out.width, 1.0f);
  if (kind == PS_USERSTYLE) {
    for (DWORD v : pen.userStyle) out.style.push_back(static_cast<float>(v * factor));
  } else {
    for (float v : standardStyle(kind, true)) out.style.push_back(v * unit);
  }
  return out;
}

}  // namespace

double penScale(const DcState& state) {
  return scaleOf(worldToDevice(state));
}

engine::DevicePen devicePen(const DcState& state) {
  return devicePen(state, *state.pen);
}

engine::DevicePen devicePen(const DcState& state, const Pen& pen) {
  return penOf(pen, [&state] { return penScale(state); });
}

engine::DeviceBrush deviceBrush(const DcState& state, const Brush& brush) {
  engine::DeviceBrush out;
  out.background = state.bkColor & 0x00FFFFFF;
  out.opaque = state.bkMode == OPAQUE;
  out.color = brush.color & 0x00FFFFFF;
  switch (brush.style) {
    case BS_NULL:
      out.kind = engine::DeviceBrush::Kind::Null;
      break;
    case BS_HATCHED:
      out.kind = engine::DeviceBrush::Kind::Hatch;
      out.hatch = static_cast<ULONG>(brush.hatch);
      break;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
      out.kind = engine::DeviceBrush::Kind::Pattern;
      // A monochrome pattern draws its 0 bits in the text colour, its 1 bits in the background.
      out.color = state.textColor & 0x00FFFFFF;
      out.width = brush.pattern.width;
      out.height = brush.pattern.height;
      out.bitsPerPixel = brush.pattern.bitsPerPixel;
      out.bits = brush.pattern.bits;
      out.palette = brush.pattern.palette;
      break;
    default:
      out.kind = engine::DeviceBrush::Kind::Solid;
      break;
  }
  return out;
}

void toDevicePath(const Path& path, engine::DevicePath& out) {
  out.points.clear();
  out.points.reserve(path.points.size());
  for (QPointF p : path.points) out.points.push_back(POINTFIX{toFix(p.x()), toFix(p.y())});
  out.types.assign(path.types.begin(), path.types.end());
}

BOOL drawPath(DeviceContext& dc, const Path& devicePath, engine::DrawOp op) {
  const DcState& s = dc.state;
  engine::DrawCall call;
  const QTransform t = worldToDevice(s);
  call.pen = penOf(*s.pen, [&t] { return scaleOf(t); });
  call.brush = deviceBrush(s, *s.brush);
  const bool stroke = op != engine::DrawOp::Fill && !call.pen.null;
  const bool fill =
      op != engine::DrawOp::Stroke && call.brush.kind != engine::DeviceBrush::Kind::Null;
  if ((!stroke && !fill) || devicePath.empty()) return TRUE;
  call.op = stroke && fill ? engine::DrawOp::StrokeAndFill
                           : (stroke ? engine::DrawOp::Stroke : engine::DrawOp::Fill);
  // The points go through the room the context's last figure left behind.
  call.path = std::move(dc.scratch.devicePath);
  toDevicePath(devicePath, call.path);
  call.clip = s.clip;
  call.brushOrigin = POINTL{s.brushOrg.x, s.brushOrg.y};
  call.mix = static_cast<ULONG>(s.rop2);
  call.winding = s.polyFillMode == WINDING;
  call.xform[0] = static_cast<float>(t.m11());
  call.xform[1] = static_cast<float>(t.m12());
  call.xform[2] = static_cast<float>(t.m21());
  call.xform[3] = static_cast<float>(t.m22());
  const BOOL drawn = dc.backend.draw(call);
  dc.scratch.devicePath = std::move(call.path);
  return drawn;
}

BOOL submit(DeviceContext& dc, const Path& devicePath, engine::DrawOp op, bool continues) {
  PathBracket& bracket = dc.state.path;
  if (bracket.status != PathBracket::Status::Open) return drawPath(dc, devicePath, op);
  if (devicePath.empty()) return TRUE;
  std::size_t from = 0;
  if (continues && bracket.figureOpen && !bracket.path.empty() &&
      devicePath.types[0] == PT_MOVETO && bracket.path.points.back() == devicePath.points[0])
    from = 1;
  for (std::size_t i = from; i < devicePath.points.size(); ++i)
    bracket.path.add(devicePath.points[i], devicePath.types[i]);
  bracket.figureOpen = (bracket.path.types.back() & PT_CLOSEFIGURE) == 0;
  return TRUE;
}

BOOL paintRegion(DeviceContext& dc, const QRegion& area, const Brush& brush, ULONG rop3) {
  const DcState& s = dc.state;
  const engine::DeviceBrush b = deviceBrush(s, brush);
  if (ropUsesPattern(rop3) && b.kind == engine::DeviceBrush::Kind::Null) return TRUE;
  const QRegion surface = surfaceRegion(dc.backend.deviceInfo());
  const QRegion visible = area & s.clip.value_or(surface);
  if (visible.isEmpty()) return TRUE;
  const QRect box = area.boundingRect();
  const RECTL rect{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
  // A lone rectangle goes with the clip as it is; any other shape is its own clip.
  std::optional<QRegion> clip = s.clip;
  if (area.rectCount() != 1) clip = visible;
  return dc.backend.paint(rect, clip, b, POINTL{s.brushOrg.x, s.brushOrg.y}, rop3);
}

}  // namespace pallux::gdi
