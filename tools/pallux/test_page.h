// The built-in test page: what a printer's driver shows it can draw, drawn through the device
// context's drawing calls onto any device context.
#pragma once

#include "platform/gdi/wingdi.h"

namespace pallux::tool {

// Draws the test page on `dc`, scaled to its printable area (HORZRES x VERTRES device units):
// lines of every width and style, caps and joins, Béziers, rectangles, rounded rectangles,
// ellipses, arcs, pies and chords, polygons in both fill modes, the six hatches, a pattern
// brush, gray levels, a clip path (lines and device-font text cut by an ellipse), a rotated and
// scaled group, pictures (a gray ramp, a photo-like colour picture and a 1-bit pattern) through
// StretchDIBits, and text in a device font, a substituted face, a downloaded face, Japanese and
// turned upwards. The drawing state is left as it was. False (with the last error) when a
// drawing call fails.
bool DrawTestPage(HDC dc);

}  // namespace pallux::tool
