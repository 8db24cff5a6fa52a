/*
 * Measures a font through its transform and classifies how the text is turned. The em-height and
 * character-size functions map notional points with MapToDevice, then take a vector length or
 * convert the components to centimetres. The FONTOBJ overloads fetch the transform and metrics and
 * hand them to the pointer versions, where missing metrics turn into -1. TextGetRotation supplies
 * the rotation value that XformGetAngle expects, and AngleFromCosSin turns in the same sense.
 * Nothing here keeps state between calls.
 */
#include "graphics/font/font_geometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "graphics/core/pdev.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

// A notional point mapped through the transform, rounded to device pixels.
POINTL MapToDevice(const XFORML& m, LONG x, LONG y) {
  // Only the linear part is applied: the translation (eDx, eDy) would distort lengths measured
  // from the origin.
  return POINTL{static_cast<LONG>(std::lround(double(m.eM11) * x + double(m.eM21) * y)),
                static_cast<LONG>(std::lround(double(m.eM12) * x + double(m.eM22) * y))};
}

// The font object's transform; false when it has none.
bool FontXform(FONTOBJ* font, XFORML* m) {
  // *m may be used only after a true result, so the callers test this before passing the matrix
  // on.
  XFORMOBJ* xform = font != nullptr ? FONTOBJ_pxoGetXform(font) : nullptr;
  return xform != nullptr && XFORMOBJ_iGetXform(xform, m) != kXformError;
}

// Callers reject values of zero or less: a positive dmPrintQuality is dots per inch, while the
// negative DMRES values only name a quality level.
int PrintQuality(const PDEV* dev) {
  return dev != nullptr ? dev->settings.pub.dmPrintQuality : 0;
}

std::uint64_t IntSqrtCeil(std::uint64_t v) {
  // The floating-point root is just a first guess; the two loops correct it to the exact floor in
  // integers. The last line then rounds up: 25 gives 5, but 2 has floor 1 and gives 2.
  std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r * r == v ? r : r + 1;
}

}  // namespace

// The tolerance is absolute, so small matrix entries such as 0.0005 count as zero whatever the
// scale of the rest.
bool FloatNearlyEqual(FLOATL a, FLOATL b) {
  const FLOATL d = a - b;
  return d > -0.001f && d < 0.001f;
}

// A 64-bit square root: counting up from the longer side takes as many steps as the shorter
// side is long.
LONG IntHypot(LONG x, LONG y) {
  // Widening before taking the absolute value keeps the lowest LONG representable. With 32-bit
  // LONGs the sum of squares is at most 2^63, which fits the unsigned 64-bit type.
  const std::uint64_t ax = static_cast<std::uint64_t>(std::llabs(x));
  const std::uint64_t ay = static_cast<std::uint64_t>(std::llabs(y));
  std::uint64_t v = 0;
  if (ax == 0)
    v = ay;
  else if (ay == 0)
    v = ax;
  else
    v = IntSqrtCeil(ax * ax + ay * ay);
  constexpr LONG kLongest = std::numeric_limits<LONG>::max();
  return v > static_cast<std::uint64_t>(kLongest) ? kLongest : static_cast<LONG>(v);
}

FLOATL FloatHypot(FLOATL x, FLOATL y) {
  if (x == 0) return std::fabs(y);
  if (y == 0) return std::fabs(x);
  return std::sqrt(x * x + y * y);
}

FLOATL Fix28_4ToFloat(LONG value) {
  // Splitting the magnitude keeps the shift and masks independent of the sign: -24 becomes 24,
  // whose parts are 1 and 0.5, and the result is -1.5.
  const std::int64_t magnitude = std::llabs(value);
  FLOATL f = static_cast<FLOATL>(magnitude >> 4);
  if (magnitude & 8) f += 0.5f;
  if (magnitude & 4) f += 0.25f;
  if (magnitude & 2) f += 0.125f;
  if (magnitude & 1) f += 0.0625f;
  return value < 0 ? -f : f;
}

LONG FontEmHeight(const XFORML* xform, const IFIMETRICS* ifi) {
  if (xform == nullptr || ifi == nullptr || ifi->fwdUnitsPerEm <= 0) return -1;
  const POINTL p = MapToDevice(*xform, 0, ifi->fwdUnitsPerEm);
  return IntHypot(p.x, p.y);
}

FLOATL FontEmHeightF(const XFORML* xform, const IFIMETRICS* ifi) {
  if (xform == nullptr || ifi == nullptr || ifi->fwdUnitsPerEm <= 0) return -1;
  // Scaling by 16 before rounding keeps sixteenths of a pixel. With 1000 units and eM22 = 0.0334
  // this gives 534 / 16 = 33.375, where FontEmHeight gives 33.
  const POINTL p = MapToDevice(*xform, 0, ifi->fwdUnitsPerEm * 16);  // 28.4
  return FloatHypot(Fix28_4ToFloat(p.x), Fix28_4ToFloat(p.y));
}

LONG FontPointSize(const PDEV* dev, const XFORML* xform, const IFIMETRICS* ifi) {
  return FontPointSizeOfEm(dev, FontEmHeight(xform, ifi));
}

LONG FontPointSizeOfEm(const PDEV* dev, LONG em) {
  const int quality = PrintQuality(dev);
  if (em < 0 || quality <= 0) return -1;
  // Dots over dots per inch, times 72 points per inch: an em of 50 at 600 dpi is 6 points.
  return MulDiv(em, 72, quality);
}

LONG FontEmHeight(FONTOBJ* font) {
  XFORML m{};
  return FontXform(font, &m) ? FontEmHeight(&m, FONTOBJ_pifi(font)) : -1;
}

FLOATL FontEmHeightF(FONTOBJ* font) {
  XFORML m{};
  return FontXform(font, &m) ? FontEmHeightF(&m, FONTOBJ_pifi(font)) : -1;
}

LONG FontPointSize(const PDEV* dev, FONTOBJ* font) {
  XFORML m{};
  return FontXform(font, &m) ? FontPointSize(dev, &m, FONTOBJ_pifi(font)) : -1;
}

int TextGetRotation(ULONG complexity, const XFORML& m, LONG* rotation) {
  // This value survives for mirrored or skewed matrices too, so kRotationNone alone does not mean
  // rotated; the return value tells them apart.
  LONG r = kRotationNone;
  int rotated = 0;
  const bool zero12 = FloatNearlyEqual(m.eM12, 0), zero21 = FloatNearlyEqual(m.eM21, 0);
  if (complexity == GX_IDENTITY || complexity == GX_OFFSET) {
    r = 0;
  } else if (zero12 && zero21) {
    if (m.eM11 > 0 && m.eM22 > 0) {
      r = 0;
    } else if (m.eM11 < 0 && m.eM22 < 0) {
      r = 180;
      rotated = 1;
    }
  } else if (FloatNearlyEqual(m.eM11, 0) && FloatNearlyEqual(m.eM22, 0)) {
    // The x axis turns towards positive y here, as with sine 1 in XformPoints, for which
    // AngleFromCosSin also answers 270.
    if (m.eM12 > 0 && m.eM21 < 0) {
      r = 270;
      rotated = 1;
    } else if (m.eM12 < 0 && m.eM21 > 0) {
      r = 90;
      rotated = 1;
    }
  } else if (FloatNearlyEqual(m.eM11, m.eM22) && (m.eM12 > 0) != (m.eM21 > 0) &&
             FloatNearlyEqual(m.eM12, -m.eM21)) {
    rotated = 1;  // by another angle
  }
  if (rotation != nullptr) *rotation = r;
  return rotated;
}

int XformGetAngle(const XFORML& m, LONG rotation) {
  switch (rotation) {
    case 0:
    case 180:
      return FloatNearlyEqual(m.eM11, m.eM22) ? 0 : 1;
    case 90:
      return FloatNearlyEqual(m.eM12, -m.eM21) ? 0 : 1;
    case 270:
      return FloatNearlyEqual(-m.eM12, m.eM21) ? 0 : 1;
    // TextGetRotation reports another angle as rotated only when the scales already match, so
    // there is no stretch left to detect.
    default:
      return 0;
  }
}

void XformPoints(FLOATL cosine, FLOATL sine, ULONG count, const POINTL* in, POINTL* out) {
  for (ULONG i = 0; i < count; ++i) {
    // Both coordinates are read before out[i] is written, so in and out may be the same array.
    const FLOATL x = static_cast<FLOATL>(in[i].x), y = static_cast<FLOATL>(in[i].y);
    out[i] =
        POINTL{static_cast<LONG>(cosine * x - sine * y), static_cast<LONG>(sine * x + cosine * y)};
  }
}

int ClampUnit(FLOATL* value) {
  if (*value < -1.0001f || *value > 1.0001f) return 0;
  if (*value > 1) *value = 1;
  if (*value < -1) *value = -1;
  return 1;
}

// The arc cosine by halving: each step doubles the angle (cos 2t = 2 cos^2 t - 1) and reads
// off one binary digit of t / 180 degrees.
FLOATL AngleFromCosSin(FLOATL sine, FLOATL cosine) {
  if (!ClampUnit(&sine) || !ClampUnit(&cosine)) return 0;
  // b collects the digits as a fraction of 180 degrees. Cosine 0.5 gives the digits 0, 1, 0, 1 and
  // so on, which sum to about 1/3, hence 60.
  double a = cosine, b = 0, step = 1;
  for (int i = 0; i < 26; ++i) {
    step /= 2;
    if (a > 0) {
      a = 2 * a * a - 1;
    } else {
      // Past 90 degrees the doubled angle has 180 subtracted, which flips the sign of its cosine.
      b += step;
      a = 1 - 2 * a * a;
    }
  }
  const double d = b * 180;
  return static_cast<FLOATL>(sine > 0 ? 360 - d : d);
}

int FontGetCharSize(const PDEV* dev, const XFORML* xform, const IFIMETRICS* ifi, LONG emSize,
                    FLOATL* width, FLOATL* height) {
  const int quality = PrintQuality(dev);
  if (xform == nullptr || ifi == nullptr || ifi->fwdUnitsPerEm <= 0 || quality <= 0) return 0;
  // The em size replaces the font's units per em, so the transform acts on this scaled size
  // instead of the raw metrics.
  const LONG w = MulDiv(ifi->fwdAveCharWidth, emSize, ifi->fwdUnitsPerEm);
  const LONG h = MulDiv(ifi->fwdCapHeight, emSize, ifi->fwdUnitsPerEm);
  const POINTL p = MapToDevice(*xform, w, h);
  *width = static_cast<FLOATL>(p.x * 2.54 / quality);
  *height = static_cast<FLOATL>(p.y * 2.54 / quality);
  return 1;
}

}  // namespace pallux::render
