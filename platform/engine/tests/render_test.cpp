// The engine's renderers on bitmaps of each format: fill rules, the sixteen mixes, cosmetic,
// wide and styled pens, hatches, patterns, grays on two-colour surfaces and clipping.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine/engine_objects.h"
#include "platform/engine/tests/engine_test_support.h"

namespace {

using namespace pallux::engine;
using pallux::engine::testing::Bitmap;
using pallux::engine::testing::box;
using pallux::engine::testing::fx;
using pallux::engine::testing::polygon;

// Fills a device path on a bitmap through the engine's renderer.
void fillPath(Bitmap& bm, const DevicePath& path, const DeviceBrush& brush, ULONG mix, bool winding,
              const std::optional<QRegion>& clip = std::nullopt) {
  // Each Owned wrapper frees its engine object when the helper returns, also when the assertion
  // below fails. That fatal assertion leaves only this helper: the calling test carries on and
  // compares whatever the bitmap then holds.
  Owned<PATHOBJ> p(createPath(path));
  Owned<CLIPOBJ> c(createClip(clip, bm.so->sizlBitmap));
  Owned<BRUSHOBJ> b(createBrush(brush, bm.so));
  POINTL origin{0, 0};
  // The low byte of the mix word is the foreground mix and the next byte the background mix. Both
  // get the same value, so mix 13 is passed as 0x0D0D.
  ASSERT_TRUE(EngFillPath(bm.so, p.get(), c.get(), b.get(), &origin, mix | (mix << 8),
                          winding ? FP_WINDINGMODE : FP_ALTERNATEMODE));
}

// Mix 13 stores the pen's own colour whatever the destination holds, so callers that leave it out
// see the plain shape of the stroke.
void strokePath(Bitmap& bm, const DevicePath& path, const DevicePen& pen, ULONG mix = 13) {
  Owned<PATHOBJ> p(createPath(path));
  Owned<CLIPOBJ> c(createClip(std::nullopt, bm.so->sizlBitmap));
  Owned<BRUSHOBJ> b(createSolidBrush(pen.color, bm.so));
  // The same identity matrix builds the transform object and the line attributes. The two must
  // agree, and with identity a pen width of 5 stays 5 pixels.
  const float identity[4] = {1, 0, 0, 1};
  Owned<XFORMOBJ> x(createXform(identity));
  LineAttrs la;
  fillLineAttrs(pen, identity, la);
  POINTL origin{0, 0};
  ASSERT_TRUE(
      EngStrokePath(bm.so, p.get(), c.get(), x.get(), b.get(), &origin, &la.la, mix | (mix << 8)));
}

DeviceBrush solid(COLORREF color) {
  DeviceBrush b;
  b.color = color;
  return b;
}

TEST(EngineRender, AlternateFillLeavesTheOverlapOfTwoSquaresEmptyAndWindingFillsIt) {
  // Two squares drawn the same way round, overlapping on (4,4)-(8,8).
  DevicePath path = box(0, 0, 8, 8);
  const DevicePath second = box(4, 4, 12, 12);
  // Points and types are parallel arrays, so both are extended in the same order. The two squares
  // then form one path, and the fill rule decides their overlap; two separate fills would always
  // paint it.
  path.points.insert(path.points.end(), second.points.begin(), second.points.end());
  path.types.insert(path.types.end(), second.types.begin(), second.types.end());
  for (bool winding : {false, true}) {
    Bitmap bm(12, 12, BMF_32BPP);
    fillPath(bm, path, solid(0x0000FF), 13, winding);
    EXPECT_EQ(bm.pixel(1, 1), 0xFF0000u);  // red, stored blue, green, red
    EXPECT_EQ(bm.pixel(10, 10), 0xFF0000u);
    // Pixel (6,6) lies inside both squares. Going the same way round they give it a winding number
    // of 2, which is not zero and so filled, while the alternate rule counts two crossings, an
    // even number, and leaves it empty.
    EXPECT_EQ(bm.pixel(6, 6), winding ? 0xFF0000u : 0u) << winding;
    EXPECT_EQ(bm.pixel(8, 1), 0u);  // right and bottom edges are outside
    EXPECT_EQ(bm.pixel(1, 8), 0u);
    // Each square covers 64 pixels and the overlap 16. Winding paints 64 + 64 - 16 = 112, and
    // alternate drops the overlap as well: 112 - 16 = 96.
    EXPECT_EQ(bm.count(0xFF0000), winding ? 112 : 96) << winding;
  }
}

TEST(EngineRender, TheSixteenMixesCombinePenAndDestination) {
  // On a two-colour bitmap (0 black, 1 white): the pen black (0) on the left half and white (1)
  // on the right, the first row's destination 0 and the second's 1.
  struct Case {
    ULONG mix;
    // Takes pen and destination as 0 or 1. The table uses logical not, which stays within 0 and 1;
    // a bitwise not of 0 would give -1 and never match a one-bit pixel.
    std::function<int(int, int)> result;
  };
  const Case cases[] = {
      {1, [](int, int) { return 0; }},
      {2, [](int p, int d) { return !(p | d); }},
      {3, [](int p, int d) { return (!p) & d; }},
      {4, [](int p, int) { return !p; }},
      {5, [](int p, int d) { return p & (!d); }},
      {6, [](int, int d) { return !d; }},
      {7, [](int p, int d) { return p ^ d; }},
      {8, [](int p, int d) { return !(p & d); }},
      {9, [](int p, int d) { return p & d; }},
      {10, [](int p, int d) { return !(p ^ d); }},
      {11, [](int, int d) { return d; }},
      {12, [](int p, int d) { return (!p) | d; }},
      {13, [](int p, int) { return p; }},
      {14, [](int p, int d) { return p | (!d); }},
      {15, [](int p, int d) { return p | d; }},
      {16, [](int, int) { return 1; }},
  };
  for (const Case& c : cases) {
    // A new bitmap for each mix, because the earlier fills have changed the destination values
    // that the next case depends on.
    Bitmap bm(16, 2, BMF_1BPP);
    // Sixteen one-bit pixels take two bytes, so these two bytes set the whole second row to 1.
    bm.row(1)[0] = bm.row(1)[1] = 0xFF;
    // The right edge at 8 is excluded, so this fill and the next never touch the same pixel. With
    // a shared column, mix 6 would invert it twice and restore it.
    fillPath(bm, box(0, 0, 8, 2), solid(0x000000), c.mix, false);
    fillPath(bm, box(8, 0, 16, 2), solid(0xFFFFFF), c.mix, false);
    for (int p = 0; p < 2; ++p)
      for (int d = 0; d < 2; ++d)
        EXPECT_EQ(bm.pixel(p * 8 + 3, d), static_cast<ULONG>(c.result(p, d)))
            << "mix " << c.mix << " pen " << p << " dest " << d;
  }
}

TEST(EngineRender, EachFormatStoresTheColourItsOwnWay) {
  struct Case {
    ULONG format;
    COLORREF color;
    ULONG expected;
  };
  // A COLORREF keeps red in its low byte. 0x123456 is therefore red 0x56, green 0x34 and blue
  // 0x12, which reads back as 0x563412 at 24 bits, while full red fills the top five bits of a
  // 5-6-5 pixel, 0xF800.
  const Case cases[] = {
      {BMF_1BPP, 0xFFFFFF, 1},       {BMF_1BPP, 0x000000, 0},         {BMF_4BPP, 0x0000FF, 9},
      {BMF_8BPP, 0x00FF00, 0x1E},  // 6x6x6 cube: g 5 -> 30
      {BMF_16BPP, 0x0000FF, 0xF800}, {BMF_24BPP, 0x123456, 0x563412}, {BMF_32BPP, 0x00FF00, 0xFF00},
  };
  for (const Case& c : cases) {
    // Filling columns 1 to 7 of 9 starts inside a byte in the packed formats. At one and four
    // bits, pixel 0 shares its byte with pixel 1, so a renderer writing whole bytes would spoil
    // it.
    Bitmap bm(9, 3, c.format);
    fillPath(bm, box(1, 1, 8, 2), solid(c.color), 13, false);
    EXPECT_EQ(bm.pixel(1, 1), c.expected) << c.format;
    EXPECT_EQ(bm.pixel(7, 1), c.expected) << c.format;
    EXPECT_EQ(bm.pixel(8, 1), 0u) << c.format;  // the neighbours stay as they were
    EXPECT_EQ(bm.pixel(0, 1), 0u) << c.format;
    EXPECT_EQ(bm.pixel(4, 0), 0u) << c.format;
    EXPECT_EQ(bm.pixel(4, 2), 0u) << c.format;
  }
}

TEST(EngineRender, CosmeticWideAndStyledPens) {
  DevicePath line;
  // The end point is not painted: from 2 to 14 the line covers columns 2 to 13, twelve pixels.
  line.points = {fx(2, 5), fx(14, 5)};
  line.types = {kPtMoveTo, kPtLineTo};

  DevicePen cosmetic;
  cosmetic.color = 0xFFFFFF;
  Bitmap thin(16, 10, BMF_8BPP);
  strokePath(thin, line, cosmetic);
  EXPECT_EQ(thin.rows(),
            "................\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n"
            "..############..\n"
            "................\n"
            "................\n"
            "................\n"
            "................\n");

  DevicePen wide = cosmetic;
  wide.geometric = true;
  wide.width = 5;
  // Butt caps stop at the end points, so the wide line spans the same twelve columns as the thin
  // one. Its five rows are centred on row 5, from 3 to 7.
  wide.endCap = ENDCAP_BUTT;
  Bitmap thick(16, 10, BMF_8BPP);
  strokePath(thick, line, wide);
  EXPECT_EQ(thick.rows(),
            "................\n"
            "................\n"
            "................\n"
            "..############..\n"
            "..############..\n"
            "..############..\n"
            "..############..\n"
            "..############..\n"
            "................\n"
            "................\n");

  DevicePen dotted = cosmetic;
  dotted.alternate = true;
  Bitmap dots(16, 10, BMF_8BPP);
  strokePath(dots, line, dotted);
  // A row of the dump is 16 characters and a newline, so row 5 starts at 5 * 17. The dots begin on
  // the first pixel and take every second one: 2, 4, 6, 8, 10 and 12.
  EXPECT_EQ(dots.rows().substr(5 * 17, 17), "..#.#.#.#.#.#...\n");
}

TEST(EngineRender, HatchLinesOnATransparentBackgroundLeaveTheGapsAlone) {
  DeviceBrush hatch;
  hatch.kind = DeviceBrush::Kind::Hatch;
  hatch.hatch = 4;  // cross
  hatch.color = 0xFFFFFF;
  hatch.opaque = false;
  // The hatch cell is 8 by 8 with its lines at column 4 and row 4. The width shows two cells,
  // hence the second line at column 12, and the ninth row shows the pattern starting over.
  Bitmap bm(16, 9, BMF_8BPP);
  fillPath(bm, box(0, 0, 16, 9), hatch, 13, false);
  EXPECT_EQ(bm.rows(),
            "....#.......#...\n"
            "....#.......#...\n"
            "....#.......#...\n"
            "....#.......#...\n"
            "################\n"
            "....#.......#...\n"
            "....#.......#...\n"
            "....#.......#...\n"
            "....#.......#...\n");
}

TEST(EngineRender, PatternBrushesTileFromTheBrushOrigin) {
  DeviceBrush pattern;
  pattern.kind = DeviceBrush::Kind::Pattern;
  pattern.width = 2;
  pattern.height = 2;
  pattern.bitsPerPixel = 1;
  // Each row is padded to four bytes and the leftmost pixel is the top bit, so 0x80 sets column 0
  // of the first row and 0x40 column 1 of the second.
  pattern.bits = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // a diagonal: (0,0) and (1,1) set
  pattern.palette = {0x000000, 0xFFFFFF};
  Bitmap bm(6, 3, BMF_8BPP);
  Owned<PATHOBJ> p(createPath(box(0, 0, 6, 3)));
  Owned<CLIPOBJ> c(createClip(std::nullopt, bm.so->sizlBitmap));
  Owned<BRUSHOBJ> b(createBrush(pattern, bm.so));
  // Moves the pattern one pixel right: column x shows pattern column (x - 1) mod 2, so row 0 is
  // set at 1, 3 and 5. Column 0 lies left of the origin and must wrap to pattern column 1.
  POINTL origin{1, 0};
  ASSERT_TRUE(EngFillPath(bm.so, p.get(), c.get(), b.get(), &origin, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(bm.rows(),
            ".#.#.#\n"
            "#.#.#.\n"
            ".#.#.#\n");
}

TEST(EngineRender, GraysOnATwoColourSurfaceAreDithered) {
  Bitmap bm(16, 16, BMF_1BPP);
  fillPath(bm, box(0, 0, 16, 16), solid(0x808080), 13, false);
  // Gray 0x80 is about half of full white, so about 128 of the 256 pixels should be white. The
  // bounds leave 28 either way, so the test does not depend on the exact dither pattern.
  const int white = bm.count(1);
  EXPECT_GT(white, 100);
  EXPECT_LT(white, 156);
  // Black and white themselves are not dithered.
  fillPath(bm, box(0, 0, 16, 16), solid(0x000000), 13, false);
  EXPECT_EQ(bm.count(0), 256);
}

TEST(EngineRender, OnlyTheClipIsPainted) {
  Bitmap bm(10, 4, BMF_8BPP);
  // Two separate rectangles, the second covering columns 6 and 7 of rows 1 and 2. Clipping to
  // their bounding box alone would also paint columns 2 to 5.
  QRegion clip = QRegion(QRect(0, 0, 2, 4)) + QRegion(QRect(6, 1, 2, 2));
  fillPath(bm, box(0, 0, 10, 4), solid(0xFFFFFF), 13, false, clip);
  EXPECT_EQ(bm.rows(),
            "##........\n"
            "##....##..\n"
            "##....##..\n"
            "##........\n");
  // EngPaint fills the clip itself.
  Bitmap painted(10, 4, BMF_8BPP);
  Owned<CLIPOBJ> c(createClip(clip, painted.so->sizlBitmap));
  Owned<BRUSHOBJ> b(createSolidBrush(0xFFFFFF, painted.so));
  POINTL origin{0, 0};
  ASSERT_TRUE(EngPaint(painted.so, c.get(), b.get(), &origin, 0x0D0D));
  EXPECT_EQ(painted.rows(), bm.rows());
}

TEST(EngineRender, BadArgumentsAndSurfacesWithoutBits) {
  Bitmap bm(4, 4, BMF_8BPP);
  Owned<PATHOBJ> p(createPath(box(0, 0, 2, 2)));
  EXPECT_FALSE(EngFillPath(nullptr, p.get(), nullptr, nullptr, nullptr, 0x0D0D, 0));
  EXPECT_FALSE(EngFillPath(bm.so, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0));
  EXPECT_FALSE(EngStrokePath(bm.so, p.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
  EXPECT_FALSE(EngPaint(bm.so, nullptr, nullptr, nullptr, 0x0D0D));
  // Zeroed first, so the surface has no pixel pointer. Size, format and type are set before the
  // brush is created against it.
  SURFOBJ device{};
  device.sizlBitmap = {4, 4};
  device.iBitmapFormat = BMF_24BPP;
  device.iType = STYPE_DEVICE;
  Owned<BRUSHOBJ> b(createSolidBrush(0, &device));
  // With no bits to draw on, the fill still reports success, and here the clip and the origin may
  // be null.
  EXPECT_TRUE(EngFillPath(&device, p.get(), nullptr, b.get(), nullptr, 0x0D0D, 0));
}

}  // namespace
