// A whole PostScript job with drawings, run through Ghostscript: every procedure the emitters
// call must exist in the job's procedure set and the page must render without error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/core/entry_points.h"
#include "graphics/draw/tests/draw_fixture.h"
#include "platform/engine/engine_objects.h"
#include "tests/support/ghostscript.h"

namespace pallux::render {
namespace {

using testing::Fix;
using testing::FixRect;
using testing::TestBrush;
using testing::TestPen;

class PsJobTest : public testing::JobContextTest {};

TEST_F(PsJobTest, DrawingsRenderInGhostscript) {
  openContext("PX-7600PS", kPdlWordPs);
  ASSERT_NE(pdev_, nullptr);
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  char16_t name[] = u"Drawings";
  ASSERT_TRUE(DrvStartDoc(&surface, name, 1));
  ASSERT_TRUE(DrvStartPage(&surface));
  // The emitters below are called directly, so the page is started first and their output follows
  // the page's own opening.
  ASSERT_GE(PageEnsureStarted(pdev_, 0), 1);

  TestPen thin = TestPen::Cosmetic(1);
  TestPen dashed = TestPen::Cosmetic(1, {3, 1});
  TestPen thick = TestPen::Geometric(12.0f);
  thick.cap(ENDCAP_SQUARE).join(JOIN_MITER);
  TestBrush black = TestBrush::Solid(0x000000);
  TestBrush gray = TestBrush::Solid(0x808080);
  TestBrush hatch = TestBrush::Hatch(5);
  TestBrush pattern = TestBrush::Pattern(8, 2, {0xAA, 0x55}, 0x202020, 0xE0E0E0);
  // This clip contains the rectangles and the path drawn with it, so it exercises the clip
  // procedures without cutting any of those shapes.
  const RECTL clip{100, 100, 2000, 2000};
  const DWORD rop = testing::kPatCopyRop;

  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(200, 200, 600, 500), thin.get(), gray.get(), 0, rop, &clip), 1);
  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(700, 200, 900, 500), nullptr, hatch.get(), 0, rop, nullptr), 1);
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(1000, 200, 1300, 500), dashed.get(), nullptr, 0x808080,
                          rop, nullptr),
            1);
  // With this flag set, a rectangle with a pen is written in the path form, which uses other
  // procedures than the three rectangles before it. It is cleared again afterwards so that the
  // paths start from the usual state.
  pdev_->ps.ignoreUsed = 1;
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(1400, 200, 1700, 500), thick.get(), pattern.get(), 0, rop,
                          &clip),
            1);
  pdev_->ps.ignoreUsed = 0;

  // A stroked and filled path in two chunks, with Beziers, inside a clip.
  pdev_->pointType = kPointsLines;
  // The first chunk opens the path and leaves it unpainted. The next call has to start at this
  // chunk's last point, (600, 1200), because points are written relative to the one before.
  EXPECT_EQ(
      EmitPath(pdev_, 3, std::vector<POINTFIX>{Fix(200, 800), Fix(600, 800), Fix(600, 1200)}.data(),
               thick.get(), black.get(), &clip, kFillEvenOdd, kChunkFirst | kChunkBegin, 0, rop),
      1);
  pdev_->pointType = kPointsBeziers;
  // Six points are a start, one full curve and a leftover pair. The pair becomes a curve that uses
  // (150, 1000) for both control points and ends at (200, 800), the figure's first point.
  EXPECT_EQ(EmitPath(pdev_, 6,
                     std::vector<POINTFIX>{Fix(600, 1200), Fix(500, 1300), Fix(300, 1300),
                                           Fix(200, 1200), Fix(150, 1000), Fix(200, 800)}
                         .data(),
                     thick.get(), black.get(), &clip, kFillEvenOdd,
                     kChunkLast | kChunkEnd | kChunkClosed, 0, rop),
            1);
  // A filled path with a pattern, and a dashed open polyline.
  pdev_->pointType = kPointsLines;
  // One call carries the first, last and whole flags together, so the path is opened, closed and
  // painted at once. The null pen leaves just the pattern fill.
  EXPECT_EQ(
      EmitPath(pdev_, 4,
               std::vector<POINTFIX>{Fix(800, 800), Fix(1200, 800), Fix(1200, 1200), Fix(800, 1200)}
                   .data(),
               nullptr, pattern.get(), nullptr, kFillWinding,
               kChunkFirst | kChunkLast | kChunkWhole | kChunkClosed, 0, rop),
      1);
  EXPECT_EQ(EmitPath(pdev_, 3,
                     std::vector<POINTFIX>{Fix(1300, 800), Fix(1700, 900), Fix(1300, 1000)}.data(),
                     dashed.get(), nullptr, nullptr, kFillWinding,
                     kChunkFirst | kChunkLast | kChunkWhole, 0x404040, rop),
            1);
  // A clip around other output.
  EXPECT_EQ(EmitClipPush(pdev_, RECTL{100, 1400, 800, 1800}), 1);
  // The rectangle reaches past the pushed clip on all four sides (50 to 900 against 100 to 800
  // across), so here the clip does cut. It must be popped before the page is sent, to keep saves
  // and restores paired.
  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(50, 1350, 900, 1900), nullptr, black.get(), 0, rop, nullptr), 1);
  EXPECT_EQ(EmitClipPop(pdev_), 1);

  ASSERT_TRUE(DrvSendPage(&surface));
  EXPECT_EQ(JobEnd(pdev_), 1);
  const std::string job = jobBytes();
  // This holds without Ghostscript too: the pattern brush must arrive as a real PostScript
  // pattern.
  EXPECT_NE(job.find("makepattern setpattern"), std::string::npos);
#ifdef PALLUX_GS
  std::string log;
  // Exactly one page must come out; the interpreter's log is shown when the count differs.
  EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, job, &log), 1) << log;
#endif
}

// The same through the path entry points with the engine's objects: long paths cut into chunks,
// curves, closed figures, both fill rules, scaled pens and rectangle clips.
TEST_F(PsJobTest, EntryPointDrawingsRenderInGhostscript) {
  namespace eng = pallux::engine;
  openContext("PX-7600PS", kPdlWordPs);
  ASSERT_NE(pdev_, nullptr);
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  // The same size bounds the clip objects made below. The drawings fit in it: the zigzag, the
  // widest, ends at x = 200 + 199 x 20 = 4180.
  surface.sizlBitmap = {4800, 6400};
  char16_t name[] = u"Entry points";
  ASSERT_TRUE(DrvStartDoc(&surface, name, 1));
  ASSERT_TRUE(DrvStartPage(&surface));
  ASSERT_GE(PageEnsureStarted(pdev_, 0), 1);

  // A 200-point zigzag, a star filled both ways, and a circle of four curves.
  eng::DevicePath zigzag;
  for (int i = 0; i < 200; ++i) {
    zigzag.points.push_back(Fix(200 + i * 20, 400 + (i % 2) * 150));
    zigzag.types.push_back(i == 0 ? eng::kPtMoveTo : eng::kPtLineTo);
  }
  eng::DevicePath star;
  // The corners are visited top, lower right, upper left, upper right, lower left, so the edges
  // cross. The middle is enclosed twice: the alternate rule leaves it empty and the winding rule
  // fills it.
  const LONG sx[5] = {1000, 1300, 700, 1300, 700};
  const LONG sy[5] = {800, 1700, 1100, 1100, 1700};
  for (int i = 0; i < 5; ++i) {
    star.points.push_back(Fix(sx[i], sy[i]));
    star.types.push_back(i == 0 ? eng::kPtMoveTo : eng::kPtLineTo);
  }
  // The close flag is added to the last point's type, which stays a line; the edge back to the top
  // needs no point of its own.
  star.types.back() |= eng::kPtCloseFigure;
  eng::DevicePath circle;
  const LONG c = 2500, r = 400, k = 221;  // k = r x 0.5523
  // Thirteen points are one start and four groups of three. The first curve runs from (2900, 1300)
  // with controls (2900, 1521) and (2721, 1700) to (2500, 1700), and the last one ends on the
  // start point.
  const LONG pts[13][2] = {
      {c + r, 1300},     {c + r, 1300 + k}, {c + k, 1300 + r}, {c, 1300 + r},     {c - k, 1300 + r},
      {c - r, 1300 + k}, {c - r, 1300},     {c - r, 1300 - k}, {c - k, 1300 - r}, {c, 1300 - r},
      {c + k, 1300 - r}, {c + r, 1300 - k}, {c + r, 1300}};
  for (int i = 0; i < 13; ++i) {
    circle.points.push_back(Fix(pts[i][0], pts[i][1]));
    circle.types.push_back(i == 0 ? eng::kPtMoveTo : eng::kPtBezierTo);
  }
  circle.types.back() |= eng::kPtCloseFigure;

  const float identity[4] = {1, 0, 0, 1};
  const float doubled[4] = {2, 0, 0, 2};
  eng::Owned<XFORMOBJ> one(eng::createXform(identity));
  eng::Owned<XFORMOBJ> two(eng::createXform(doubled));
  eng::Owned<CLIPOBJ> whole(eng::createClip(std::nullopt, surface.sizlBitmap));
  // The box covers x 600 to 1500 and y 700 to 1400, while the star reaches down to 1700, so its
  // lower points are cut off.
  eng::Owned<CLIPOBJ> box(eng::createClip(QRegion(QRect(600, 700, 900, 700)), surface.sizlBitmap));
  TestBrush black = TestBrush::Solid(0x000000);
  TestBrush gray = TestBrush::Solid(0x909090);
  TestBrush hatch = TestBrush::Hatch(4);
  TestPen thick = TestPen::Geometric(5.0f);  // 10 dots once scaled
  TestPen dashed = TestPen::Cosmetic(1, {6, 2});
  // The copies are shallow: a style array stays with its TestPen, so the pens must outlive the
  // calls.
  LINEATTRS thickLine = *thick.get();
  LINEATTRS dashedLine = *dashed.get();

  eng::Owned<PATHOBJ> p(eng::createPath(zigzag));
  EXPECT_TRUE(DrvStrokePath(&surface, p.get(), whole.get(), two.get(), black.get(), nullptr,
                            &thickLine, 0x0D0D));
  p.reset(eng::createPath(star));
  // The alternate rule is what brings the even-odd fill operator, looked for below, into the job.
  EXPECT_TRUE(
      DrvFillPath(&surface, p.get(), box.get(), gray.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  // The same path object is used a second time, now unclipped and with the winding rule.
  EXPECT_TRUE(DrvStrokeAndFillPath(&surface, p.get(), whole.get(), one.get(), black.get(),
                                   &dashedLine, hatch.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
  p.reset(eng::createPath(circle));
  EXPECT_TRUE(DrvStrokeAndFillPath(&surface, p.get(), whole.get(), two.get(), black.get(),
                                   &thickLine, gray.get(), nullptr, 0x0D0D, FP_WINDINGMODE));

  ASSERT_TRUE(DrvSendPage(&surface));
  EXPECT_EQ(JobEnd(pdev_), 1);
  const std::string job = jobBytes();
  // These operators show that the circle stayed curves and that the even-odd rule reached the
  // output.
  EXPECT_NE(job.find(" C"), std::string::npos);
  EXPECT_NE(job.find(" ef"), std::string::npos);
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, job, &log), 1) << log;
  // The job is written even when the page count was wrong, since EXPECT does not end the test, so
  // a failing job can be looked at.
  if (const char* keep = std::getenv("PALLUX_KEEP_JOB")) std::ofstream(keep) << job;
#endif
}

}  // namespace
}  // namespace pallux::render
