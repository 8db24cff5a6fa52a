// A whole PostScript job with drawings, run through Ghostscript: every procedure the emitters
// call must exist in the job's procedure set and the page must render without error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/core/entry_points.h"
#include "graphics/draw/tests/draw_fixture.h"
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
  ASSERT_GE(PageEnsureStarted(pdev_, 0), 1);

  TestPen thin = TestPen::Cosmetic(1);
  TestPen dashed = TestPen::Cosmetic(1, {3, 1});
  TestPen thick = TestPen::Geometric(12.0f);
  thick.cap(ENDCAP_SQUARE).join(JOIN_MITER);
  TestBrush black = TestBrush::Solid(0x000000);
  TestBrush gray = TestBrush::Solid(0x808080);
  TestBrush hatch = TestBrush::Hatch(5);
  TestBrush pattern = TestBrush::Pattern(8, 2, {0xAA, 0x55}, 0x202020, 0xE0E0E0);
  const RECTL clip{100, 100, 2000, 2000};
  const DWORD rop = testing::kPatCopyRop;

  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(200, 200, 600, 500), thin.get(), gray.get(), 0, rop, &clip), 1);
  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(700, 200, 900, 500), nullptr, hatch.get(), 0, rop, nullptr), 1);
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(1000, 200, 1300, 500), dashed.get(), nullptr, 0x808080,
                          rop, nullptr),
            1);
  pdev_->psIgnoreUsed = 1;
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(1400, 200, 1700, 500), thick.get(), pattern.get(), 0, rop,
                          &clip),
            1);
  pdev_->psIgnoreUsed = 0;

  // A stroked and filled path in two chunks, with Beziers, inside a clip.
  pdev_->pointType = kPointsLines;
  EXPECT_EQ(
      EmitPath(pdev_, 3, std::vector<POINTFIX>{Fix(200, 800), Fix(600, 800), Fix(600, 1200)}.data(),
               thick.get(), black.get(), &clip, kFillEvenOdd, kChunkFirst | kChunkBegin, 0, rop),
      1);
  pdev_->pointType = kPointsBeziers;
  EXPECT_EQ(EmitPath(pdev_, 6,
                     std::vector<POINTFIX>{Fix(600, 1200), Fix(500, 1300), Fix(300, 1300),
                                           Fix(200, 1200), Fix(150, 1000), Fix(200, 800)}
                         .data(),
                     thick.get(), black.get(), &clip, kFillEvenOdd,
                     kChunkLast | kChunkEnd | kChunkClosed, 0, rop),
            1);
  // A filled path with a pattern, and a dashed open polyline.
  pdev_->pointType = kPointsLines;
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
  EXPECT_EQ(
      EmitRectangle(pdev_, FixRect(50, 1350, 900, 1900), nullptr, black.get(), 0, rop, nullptr), 1);
  EXPECT_EQ(EmitClipPop(pdev_), 1);

  ASSERT_TRUE(DrvSendPage(&surface));
  EXPECT_EQ(JobEnd(pdev_), 1);
  const std::string job = jobBytes();
  EXPECT_NE(job.find("makepattern setpattern"), std::string::npos);
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, job, &log), 1) << log;
#endif
}

}  // namespace
}  // namespace pallux::render
