// How the drawing calls reach a device context's back end: pens and brushes in device terms,
// paths in 28.4 device points, the clip and the modes of the state, and the path bracket that
// takes the figures instead while a path is being recorded.
#pragma once

#include <optional>

#include "platform/gdi/dc.h"

namespace pallux::gdi {

// The selected pen in device units (width and dashes scaled by the world-to-device transform).
engine::DevicePen devicePen(const DcState& state);
engine::DevicePen devicePen(const DcState& state, const Pen& pen);
engine::DeviceBrush deviceBrush(const DcState& state, const Brush& brush);

// The scale a geometric pen's width takes from logical to device units.
double penScale(const DcState& state);

// 28.4 points of a device path, in range, into `out` (its room reused).
void toDevicePath(const Path& path, engine::DevicePath& out);

// A figure in device units: recorded into the open path bracket, or drawn with `op` (the parts
// without a pen or brush left out). `continues` joins it to the bracket's open figure when it
// starts where that one ends (LineTo, PolylineTo, PolyBezierTo, ArcTo).
BOOL submit(DeviceContext& dc, const Path& devicePath, engine::DrawOp op, bool continues = false);
// Draws a device path now, whatever the bracket (the path calls use it).
BOOL drawPath(DeviceContext& dc, const Path& devicePath, engine::DrawOp op);

// Paints a region (device units) with a brush and a pattern ROP3, inside the clip.
BOOL paintRegion(DeviceContext& dc, const QRegion& area, const Brush& brush, ULONG rop3);

// Whether a ROP3 reads the pattern (the brush); source-free ROPs only reach PatBlt.
constexpr bool ropUsesPattern(ULONG rop3) {
  return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
}
constexpr bool ropUsesSource(ULONG rop3) {
  return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

}  // namespace pallux::gdi
