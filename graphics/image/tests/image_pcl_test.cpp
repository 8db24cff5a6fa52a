// PCL raster images: the frame around the rows, rows as given, the scaled road (bilevel and
// dithered ink rows), the compression commands and the ink rows carried to the next image.
#include <gtest/gtest.h>

#include <string>

#include "graphics/image/tests/image_test_support.h"

namespace pallux::render {
namespace {

using testing::Esc;
using testing::ImagePdev;
using testing::kBlack;
using testing::kWhite;
using testing::Raw;
using testing::TestBitmap;

std::string frameEnd() {
  return Esc("*l252O") + Esc("*v0N") + Esc("*rB");
}

TEST(EmitImagePcl, RowsAsGivenAreInvertedAndCompressedInTheirFrame) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->pcl5.hpgl2Mode = 1;
  pdev->pcl5.pixelPlacement = 1;
  TestBitmap bitmap(1, {{0x00, 0xFF}, {0x00, 0xFF}}, {kBlack, kWhite});
  ImageRect source{0, 0, 16, 2};
  ImageRect dest{5, 7, 32, 4};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy, false), 1);
  // Black first: inverted (the printer takes 1 as black). The first row against a zero seed goes
  // delta row; the second equals the seed.
  EXPECT_EQ(pdev.Text(), Esc("%0A") + Esc("*v1N") + Esc("*v1O") + Esc("*l204O") + Esc("*lR") +
                             Esc("*t600R") + Esc("*r32s4T") + Esc("*p5x7Y") + Esc("*r1A") +
                             Esc("*b3m2W") + Raw({0x00, 0xFF}) + Esc("*b0W") + frameEnd());
  EXPECT_EQ(pdev->pcl5.hpgl2Mode, 0u);
  EXPECT_EQ(pdev->pcl5.pixelPlacement, 0u);
  EXPECT_EQ(pdev->pcl5.lastRasterMethod, 3u);

  // The next image: source transparency again, pattern transparency and method 3 not again. A
  // palette of white then black is sent as it is.
  TestBitmap whiteFirst(1, {{0xFF, 0x00}}, {kWhite, kBlack});
  source = {0, 0, 16, 1};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &whiteFirst.desc, &source, &dest, 0x660046, false), 1);
  EXPECT_EQ(pdev.Text(), Esc("*v1N") + Esc("*l102O") + Esc("*t600R") + Esc("*r32s4T") +
                             Esc("*p5x7Y") + Esc("*r1A") + Esc("*b2W") + Raw({0x00, 0xFF}) +
                             frameEnd());
}

TEST(EmitImagePcl, ImageModeThreeSendsRowsWithoutMethods) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->settings.priv.ImageMode = 3;
  pdev->pcl5.drawn.sourceTransparency = 1;
  pdev->pcl5.drawn.patternTransparency = 1;
  TestBitmap bitmap(1, {{0x0F}, {0x0F}}, {kWhite, kBlack});
  ImageRect source{0, 0, 8, 2};
  ImageRect dest{0, 0, 8, 2};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy, false), 1);
  EXPECT_EQ(pdev.Text(), Esc("*l204O") + Esc("*t600R") + Esc("*r8s2T") + Esc("*p0x0Y") +
                             Esc("*r1A") + Esc("*b1W") + Raw({0x0F}) + Esc("*b1W") + Raw({0x0F}) +
                             frameEnd());
  EXPECT_EQ(pdev->pcl5.lastRasterMethod, 255u);
}

TEST(EmitImagePcl, ScaledBilevelRowsAreStretchedAndRepeated) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->pcl5.drawn.sourceTransparency = 1;
  pdev->pcl5.drawn.patternTransparency = 1;
  // 4 x 2 to 8 x 3: each column twice, the first row twice (MulDiv rounds 1.5 up).
  TestBitmap bitmap(1, {{0xA0}, {0x50}}, {kWhite, kBlack});
  ImageRect source{0, 0, 4, 2};
  ImageRect dest{0, 0, 8, 3};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev.Text(), Esc("*l204O") + Esc("*t600R") + Esc("*r8s3T") + Esc("*p0x0Y") +
                             Esc("*r1A") + Esc("*b0m1W") + Raw({0xCC}) + Esc("*b3m0W") +
                             Esc("*b0m1W") + Raw({0x33}) + frameEnd());
}

TEST(EmitImagePcl, ScaledBilevelRowsTryPackBitsWhenThePlainRowWasChosen) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->pcl5.drawn.sourceTransparency = 1;
  pdev->pcl5.drawn.patternTransparency = 1;
  pdev->pcl5.lastRasterMethod = 0;
  TestBitmap bitmap(1, {{0xF0, 0x0F, 0xF0, 0x0F}, {0x81, 0x42, 0x00, 0x00}}, {kWhite, kBlack});
  ImageRect source{0, 0, 32, 2};
  ImageRect dest{0, 0, 32, 2};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy, true), 1);
  // The second row: nothing like its seed, one repeat: the chooser says plain, PackBits (the
  // trailing zeros dropped) is shorter. The method of the first row was the last one sent.
  EXPECT_EQ(pdev.Text(), Esc("*l204O") + Esc("*t600R") + Esc("*r32s2T") + Esc("*p0x0Y") +
                             Esc("*r1A") + Esc("*b4W") + Raw({0xF0, 0x0F, 0xF0, 0x0F}) +
                             Esc("*b2m3W") + Raw({0x01, 0x81, 0x42}) + frameEnd());
}

TEST(EmitImagePcl, ScaledGrayRowsAreDitheredInBlocks) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->pcl5.drawn.sourceTransparency = 1;
  pdev->pcl5.drawn.patternTransparency = 1;
  // Black and white, each stretched over 8 columns and 2 rows: full ink gives dots wherever the
  // matrix threshold is below 255.
  TestBitmap bitmap(8, {{0, 1}}, {kBlack, kWhite});
  ImageRect source{0, 0, 2, 1};
  ImageRect dest{0, 0, 16, 2};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev.Text(), Esc("*l204O") + Esc("*t600R") + Esc("*r16s2T") + Esc("*p0x0Y") +
                             Esc("*r1A") + Esc("*b3m2W") + Raw({0x00, 0xFF}) + Esc("*b0W") +
                             frameEnd());
  EXPECT_EQ(pdev->ditherPhase, 2);
  EXPECT_EQ(pdev->imageCarry.rows, 0u);
  EXPECT_EQ(pdev->pclRaster, nullptr);
}

TEST(EmitImagePcl, InkRowsLeftOverGoWithTheImageThatContinuesThem) {
  ImagePdev pdev(kPdlWordPcl);
  pdev->pcl5.drawn.patternTransparency = 1;
  // Source transparency goes with every image.
  const std::string start = Esc("*v1N") + Esc("*l204O") + Esc("*t600R");
  // Three rows into one: only the middle row is used, the last one not, so the gathered row
  // waits.
  TestBitmap tall(8, {{0}, {0}, {0}}, {kBlack});
  ImageRect source{0, 0, 1, 3};
  ImageRect dest{0, 0, 8, 1};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &tall.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev.Text(), start + Esc("*r8s1T") + Esc("*p0x0Y") + Esc("*r1A") + frameEnd());
  EXPECT_EQ(pdev->imageCarry.rows, 1u);

  // The image below it takes the row as its first: one more row declared, one row higher.
  TestBitmap one(8, {{0}}, {kBlack});
  source = {0, 0, 1, 1};
  dest = {0, 1, 8, 1};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &one.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev.Text(), start + Esc("*r8s2T") + Esc("*p0x0Y") + Esc("*r1A") + Esc("*b0m1W") +
                             Raw({0xFF}) + Esc("*b3m0W") + frameEnd());
  EXPECT_EQ(pdev->imageCarry.rows, 0u);

  // An image elsewhere drops them.
  source = {0, 0, 1, 3};
  dest = {0, 0, 8, 1};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &tall.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev->imageCarry.rows, 1u);
  pdev.Text();
  source = {0, 0, 1, 1};
  dest = {0, 5, 8, 1};
  ASSERT_EQ(EmitImagePcl(pdev.get(), &one.desc, &source, &dest, kRopSrcCopy, true), 1);
  EXPECT_EQ(pdev.Text(), start + Esc("*r8s1T") + Esc("*p0x5Y") + Esc("*r1A") + Esc("*b0m1W") +
                             Raw({0xFF}) + frameEnd());
}

TEST(EmitImagePcl, RowsAsGivenTakeOnlyOneBit) {
  ImagePdev pdev(kPdlWordPcl);
  TestBitmap bitmap(8, {{0}}, {kBlack});
  ImageRect rect{0, 0, 1, 1};
  EXPECT_EQ(EmitImagePcl(pdev.get(), &bitmap.desc, &rect, &rect, kRopSrcCopy, false), 0);
  EXPECT_EQ(EmitImagePcl(pdev.get(), nullptr, &rect, &rect, kRopSrcCopy, true), 0);
  EXPECT_EQ(pdev.Text(), "");
}

}  // namespace
}  // namespace pallux::render
