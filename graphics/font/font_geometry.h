// The geometry of a font under its transform: em height in device pixels and points, whether
// the text is rotated or stretched, angles from cosine and sine, the character size HP-GL/2
// labels take, and the integer and float lengths of vectors. The font transform maps the
// font's notional units to device pixels: x' = eM11 x + eM21 y, y' = eM12 x + eM22 y.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_font.h"
#include "platform/engine/ddi_text.h"

namespace pallux::render {

struct PDEV;

// Rotation of a run: 0, 90, 180, 270, or another angle.
constexpr LONG kRotationNone = -1;

// Two floats are equal when their difference lies strictly between -0.001 and 0.001.
bool FloatNearlyEqual(FLOATL a, FLOATL b);
// The smallest integer not below the Euclidean length (LONG's largest value when it is longer).
LONG IntHypot(LONG x, LONG y);
FLOATL FloatHypot(FLOATL x, FLOATL y);
// A 28.4 fixed-point value as a float.
FLOATL Fix28_4ToFloat(LONG value);

// The em height of the font in device pixels: (0, fwdUnitsPerEm) mapped through the transform;
// -1 without a transform or metrics (or units per em).
LONG FontEmHeight(const XFORML* xform, const IFIMETRICS* ifi);
// The same as a float, from the point mapped to 28.4 fixed point.
FLOATL FontEmHeightF(const XFORML* xform, const IFIMETRICS* ifi);
// MulDiv(em height, 72, print quality); -1 when there is no em height or print quality.
LONG FontPointSize(const PDEV* dev, const XFORML* xform, const IFIMETRICS* ifi);
// The point size of an em height in device pixels at the job's resolution, -1 when unknown.
LONG FontPointSizeOfEm(const PDEV* dev, LONG em);

// The same for a font object, through its transform and metrics.
LONG FontEmHeight(FONTOBJ* font);
FLOATL FontEmHeightF(FONTOBJ* font);
LONG FontPointSize(const PDEV* dev, FONTOBJ* font);

// 1 when the text is rotated, with the rotation in *rotation (kRotationNone for an angle other
// than a multiple of 90 degrees); 0 for upright text and for skewed or mirrored transforms.
int TextGetRotation(ULONG complexity, const XFORML& xform, LONG* rotation);
// 1 when the text at that rotation is stretched (its two scales differ).
int XformGetAngle(const XFORML& xform, LONG rotation);

// Rotates the points by the angle of the cosine and sine: (c x - s y, s x + c y), truncated.
void XformPoints(FLOATL cosine, FLOATL sine, ULONG count, const POINTL* in, POINTL* out);
// The angle in degrees whose cosine and sine these are (0 when either lies outside -1 to 1).
FLOATL AngleFromCosSin(FLOATL sine, FLOATL cosine);
// 0 when the value lies outside -1.0001 to 1.0001; else clamps it to -1 to 1 and returns 1.
int ClampUnit(FLOATL* value);

// The width (average character) and height (capital) of characters of the em size in
// centimetres, through the transform, at the device's print quality: 1, or 0 without a
// transform, metrics or print quality.
int FontGetCharSize(const PDEV* dev, const XFORML* xform, const IFIMETRICS* ifi, LONG emSize,
                    FLOATL* width, FLOATL* height);

}  // namespace pallux::render
