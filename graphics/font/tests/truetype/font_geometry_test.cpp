// The geometry of a font under its transform: lengths, angles, rotation and stretch, em height
// and point size, character size.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "graphics/core/pdev.h"
#include "graphics/font/font_geometry.h"
#include "platform/base/muldiv.h"
#include "platform/engine/font_objects.h"

namespace pallux::render {
namespace {

// Checks the arithmetic that turns a font's transform into lengths, angles and sizes. The first
// tests give plain numbers to the helpers, and the rotation cases pass the angle from
// TextGetRotation on to XformGetAngle. The last tests combine a transform with design metrics, or
// take an engine font object, to get em height, point size and character size. Device contexts
// appear there just to supply the print quality.
constexpr LONG kLongest = std::numeric_limits<LONG>::max();

// Lengths are rounded up, not to the nearest: (5, 1) is 5.099 and gives 6. The squares need more
// than 32 bits, as 1500000000 and 1000000000 already sum to 3.25e18. A length beyond the LONG
// range is held at the maximum, which INT_MIN alone reaches because its magnitude is one above it.
TEST(GeometryTest, IntHypotIsTheSmallestIntegerNotBelowTheLength) {
  const struct {
    LONG x, y, length;
  } cases[] = {
      {3, 4, 5},
      {1, 1, 2},
      {0, -7, 7},
      {-7, 0, 7},
      {0, 0, 0},
      {-3, -4, 5},
      {5, 1, 6},
      // Counting up from the longer side would take a billion steps here.
      {1500000000, 1000000000, 1802775638},
      {INT_MIN, 0, kLongest},  // longer than a LONG holds
      {INT_MIN, INT_MIN, kLongest},
      {46340, 46340, 65535},  // 46340 * sqrt 2 = 65534.66...
  };
  for (const auto& c : cases) EXPECT_EQ(IntHypot(c.x, c.y), c.length) << c.x << "," << c.y;
}

TEST(GeometryTest, FloatsAndFixedPoint) {
  EXPECT_FLOAT_EQ(FloatHypot(3, 4), 5);
  EXPECT_FLOAT_EQ(FloatHypot(0, -2.5f), 2.5f);
  EXPECT_FLOAT_EQ(FloatHypot(-1.5f, 0), 1.5f);
  // The low four bits are the fraction, so the value is the number divided by 16: 24 gives 1.5 and
  // -1 gives -0.0625.
  const struct {
    LONG fixed;
    FLOATL value;
  } fixed[] = {{16, 1},        {24, 1.5f},    {-24, -1.5f}, {1, 0.0625f},
               {-1, -0.0625f}, {15, 0.9375f}, {0, 0}};
  for (const auto& c : fixed) EXPECT_FLOAT_EQ(Fix28_4ToFloat(c.fixed), c.value) << c.fixed;
  EXPECT_TRUE(FloatNearlyEqual(1.0f, 1.0009f));
  EXPECT_FALSE(FloatNearlyEqual(1.0f, 1.0011f));
  // The difference is negative here, so this fails if the comparison forgets to take its absolute
  // value.
  EXPECT_FALSE(FloatNearlyEqual(-1.0011f, -1.0f));
}

TEST(GeometryTest, ClampUnit) {
  const struct {
    FLOATL in;
    int ok;
    FLOATL out;
  } cases[] = {{1.00005f, 1, 1},    {1.01f, 0, 1.01f}, {-1.00005f, 1, -1},
               {-1.01f, 0, -1.01f}, {0.5f, 1, 0.5f},   {-1, 1, -1}};
  // ClampUnit changes its argument in place, hence the copy. A value just outside the range, such
  // as 1.00005, is pulled back to 1, while 1.01 is refused and left as it was.
  for (const auto& c : cases) {
    FLOATL v = c.in;
    EXPECT_EQ(ClampUnit(&v), c.ok) << c.in;
    EXPECT_FLOAT_EQ(v, c.out) << c.in;
  }
}

TEST(GeometryTest, AngleFromCosSin) {
  const struct {
    FLOATL sine, cosine, degrees;
  } cases[] = {
      {0, 1, 0},
      {1, 0, 270},
      {0, -1, 180},
      {-1, 0, 90},
      {-0.5f, 0.8660254f, 30},
      {0.5f, 0.8660254f, 330},
      {0, 1.5f, 0},
      {2, 0, 0},  // out of range
  };
  for (const auto& c : cases)
    EXPECT_NEAR(AngleFromCosSin(c.sine, c.cosine), c.degrees, 1e-3) << c.sine << "," << c.cosine;
}

TEST(GeometryTest, XformPointsRotatesAndTruncates) {
  const POINTL in[] = {{100, 0}, {0, 100}, {-7, 3}};
  POINTL out[3] = {};
  // The cosine comes first, then the sine. Each point becomes (x cos - y sin, x sin + y cos), so
  // (100, 0) goes to (0, 100) and (0, 100) to (-100, 0).
  XformPoints(0.0f, 1.0f, 3, in, out);  // 90 degrees
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, 100);
  EXPECT_EQ(out[1].x, -100);
  EXPECT_EQ(out[1].y, 0);
  XformPoints(0.5f, 0.5f, 3, in, out);
  EXPECT_EQ(out[2].x, -5);  // -3.5 - 1.5 = -5
  EXPECT_EQ(out[2].y, -2);  // -3.5 + 1.5 = -2
}

// rotated is the result of TextGetRotation and stretched that of XformGetAngle. Neither rotated
// nor rotation is enough alone: a skewed font has rotated 0 with kRotationNone, and one at 45
// degrees has rotated 1 with the same kRotationNone.
struct RotationCase {
  const char* name;
  ULONG complexity;
  XFORML xform;
  int rotated;
  LONG rotation;
  int stretched;
};

class RotationTest : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, RotationAndStretch) {
  // No case expects this value, so it shows that the angle is written even when the function
  // returns 0.
  LONG rotation = 12345;
  EXPECT_EQ(TextGetRotation(GetParam().complexity, GetParam().xform, &rotation),
            GetParam().rotated);
  EXPECT_EQ(rotation, GetParam().rotation);
  EXPECT_EQ(XformGetAngle(GetParam().xform, rotation), GetParam().stretched);
}

// Stretched means that the two axes differ in length, as 2 and 3 do in DownStretched. UpsideDown
// flips both axes, which is a turn by 180 degrees, but the mirrored cases have a negative
// determinant that no rotation can produce. The axes of Skewed aren't perpendicular. GoogleTest
// needs each name to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTest,
    ::testing::Values(
        RotationCase{"Identity", GX_IDENTITY, {1, 0, 0, 1, 0, 0}, 0, 0, 0},
        RotationCase{"Scaled", GX_SCALE, {2, 0, 0, 2, 0, 0}, 0, 0, 0},
        RotationCase{"Stretched", GX_SCALE, {2, 0, 0, 3, 0, 0}, 0, 0, 1},
        RotationCase{"UpsideDown", GX_SCALE, {-2, 0, 0, -2, 0, 0}, 1, 180, 0},
        RotationCase{"Down", GX_GENERAL, {0, 2, -2, 0, 0, 0}, 1, 270, 0},
        RotationCase{"DownStretched", GX_GENERAL, {0, 2, -3, 0, 0, 0}, 1, 270, 1},
        RotationCase{"Up", GX_GENERAL, {0, -2, 2, 0, 0, 0}, 1, 90, 0},
        RotationCase{"UpStretched", GX_GENERAL, {0, -2, 1, 0, 0, 0}, 1, 90, 1},
        RotationCase{"FortyFive",
                     GX_GENERAL,
                     {0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0},
                     1,
                     kRotationNone,
                     0},
        RotationCase{"Skewed", GX_GENERAL, {1, 0, 0.5f, 1, 0, 0}, 0, kRotationNone, 0},
        RotationCase{"MirroredX", GX_SCALE, {-1, 0, 0, 1, 0, 0}, 0, kRotationNone, 0},
        RotationCase{"MirroredDiagonal", GX_GENERAL, {0, 1, 1, 0, 0, 0}, 0, kRotationNone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields not given stay 0, and an em of 0 serves the tests below as metrics that can't be used.
IFIMETRICS Metrics(FWORD unitsPerEm, FWORD aveCharWidth = 0, FWORD capHeight = 0) {
  IFIMETRICS ifi{};
  ifi.fwdUnitsPerEm = unitsPerEm;
  ifi.fwdAveCharWidth = aveCharWidth;
  ifi.fwdCapHeight = capHeight;
  return ifi;
}

TEST(GeometryTest, EmHeightAndPointSize) {
  auto dev = std::make_unique<PDEV>();
  dev->settings.pub.dmPrintQuality = 600;
  const IFIMETRICS ifi = Metrics(2048);
  // 12 points at 600 dpi: 100 pixels per em.
  const FLOATL s = 100.0f / 2048;
  const XFORML upright{s, 0, 0, s, 0, 0};
  EXPECT_EQ(FontEmHeight(&upright, &ifi), 100);
  EXPECT_NEAR(FontEmHeightF(&upright, &ifi), 100, 1.0 / 16);
  EXPECT_EQ(FontPointSize(dev.get(), &upright, &ifi), 12);
  // Rotated (cosine 0.8, sine 0.6): the same em.
  const FLOATL c = s * 0.8f, n = s * 0.6f;
  // The em height is the length of the second row times the units per em: the square root of 0.36
  // + 0.64 is 1, so 100 pixels remain.
  const XFORML rotated{c, -n, n, c, 0, 0};
  EXPECT_EQ(FontEmHeight(&rotated, &ifi), 100);
  EXPECT_NEAR(FontEmHeightF(&rotated, &ifi), 100, 1.0 / 16);
  // The height is that of the em's vertical, whatever the width's scale.
  const XFORML wide{3 * s, 0, 0, s, 0, 0};
  EXPECT_EQ(FontEmHeight(&wide, &ifi), 100);
  // Without a transform, metrics or print quality.
  const IFIMETRICS none = Metrics(0);
  EXPECT_EQ(FontEmHeight(nullptr, &ifi), -1);
  EXPECT_EQ(FontEmHeight(&upright, nullptr), -1);
  EXPECT_EQ(FontEmHeight(&upright, &none), -1);
  EXPECT_EQ(FontPointSize(dev.get(), nullptr, &ifi), -1);
  // The transform and metrics are good here, so the missing print quality alone makes the point
  // size fail.
  dev->settings.pub.dmPrintQuality = 0;
  EXPECT_EQ(FontPointSize(dev.get(), &upright, &ifi), -1);
}

// The engine's font objects of an installed face: the em they were realized at comes back.
TEST(GeometryTest, EmHeightOfAFontObject) {
  auto dev = std::make_unique<PDEV>();
  dev->settings.pub.dmPrintQuality = 600;
  // Font objects go back through the engine's own function, also when a failed ASSERT leaves the
  // loop early.
  struct Deleter {
    void operator()(FONTOBJ* f) const { engine::deleteFontObject(f); }
  };
  const struct {
    fonts::GlyphTransform transform;
    LONG em;
  } cases[] = {
      {{1, 0, 0, 1}, 100}, {{0.8, -0.6, 0.6, 0.8}, 100}, {{0, -1, 1, 0}, 50}, {{3, 0, 0, 1}, 100}};
  for (const auto& c : cases) {
    engine::FontRealization spec;
    spec.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    spec.emPixels = c.em;
    spec.transform = c.transform;
    const std::unique_ptr<FONTOBJ, Deleter> font(engine::createFontObject(spec));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(FontEmHeight(font.get()), c.em);
    EXPECT_NEAR(FontEmHeightF(font.get()), c.em, 1.0 / 16);
    EXPECT_EQ(FontPointSize(dev.get(), font.get()), MulDiv(c.em, 72, 600));
  }
  // A zeroed object that the engine didn't create is refused with -1, just like a null pointer.
  FONTOBJ stranger{};
  EXPECT_EQ(FontEmHeight(&stranger), -1);
  EXPECT_EQ(FontEmHeightF(nullptr), -1);
  EXPECT_EQ(FontPointSize(dev.get(), &stranger), -1);
}

TEST(GeometryTest, CharSizeInCentimetres) {
  auto dev = std::make_unique<PDEV>();
  dev->settings.pub.dmPrintQuality = 600;
  // Average width half the em, capital height 0.7 of it, at an em of 600 pixels (one inch).
  const IFIMETRICS ifi = Metrics(1000, 500, 700);
  const XFORML identity{1, 0, 0, 1, 0, 0};
  FLOATL width = 0, height = 0;
  ASSERT_EQ(FontGetCharSize(dev.get(), &identity, &ifi, 600, &width, &height), 1);
  // 500 of 1000 units at 600 pixels is 300 pixels, half an inch at 600 dpi, so 1.27 cm.
  EXPECT_NEAR(width, 1.27, 1e-5);
  EXPECT_NEAR(height, 0.7 * 2.54, 1e-5);
  // Doubling the horizontal scale doubles the width, although the em passed in stays at 600.
  const XFORML stretched{2, 0, 0, 1, 0, 0};
  ASSERT_EQ(FontGetCharSize(dev.get(), &stretched, &ifi, 600, &width, &height), 1);
  EXPECT_NEAR(width, 2.54, 1e-5);
  EXPECT_EQ(FontGetCharSize(dev.get(), nullptr, &ifi, 600, &width, &height), 0);
  // An em of 0 gives no scale for the metrics, and a print quality of 0 no way from pixels to
  // centimetres; both return 0.
  const IFIMETRICS none = Metrics(0);
  EXPECT_EQ(FontGetCharSize(dev.get(), &identity, &none, 600, &width, &height), 0);
  dev->settings.pub.dmPrintQuality = 0;
  EXPECT_EQ(FontGetCharSize(dev.get(), &identity, &ifi, 600, &width, &height), 0);
}

}  // namespace
}  // namespace pallux::render
