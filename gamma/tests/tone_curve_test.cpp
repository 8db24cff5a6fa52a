// The preview's table: both algorithms at the limits of gamma, contrast and brightness, with
// values worked out by hand from the formula; the measured table against the engine's halftone.
#include "gamma/src/tone_curve.h"

#include <gtest/gtest.h>

namespace pallux::gamma {
namespace {

TEST(FormulaTable, LevelsAtTheLimits) {
  struct Case {
    const char* what;
    double gamma;
    int contrast, brightness;
    int level, expected;
  };
  const Case cases[] = {
      {"gamma 0.88", 8800, 0, 0, 0, 0},
      {"gamma 0.88", 8800, 0, 0, 64, 75},
      {"gamma 0.88", 8800, 0, 0, 128, 139},
      {"gamma 0.88", 8800, 0, 0, 192, 198},
      {"gamma 0.88", 8800, 0, 0, 255, 255},
      {"gamma 0.885, unrounded", 8850, 0, 0, 128, 138},
      {"gamma 0.30, lowest", 3000, 0, 0, 1, 48},
      {"gamma 3.00, highest", 30000, 0, 0, 128, 32},
      {"gamma 3.00, highest", 30000, 0, 0, 254, 252},
      {"contrast +66 multiplies by e", 10000, 66, 0, 50, 135},
      {"contrast +66 multiplies by e", 10000, 66, 0, 93, 252},
      {"contrast +66 clamps from 94 on", 10000, 66, 0, 94, 255},
      {"contrast -100", 10000, -100, 0, 255, 56},
      {"brightness -100 clamps to 0", 10000, 0, -100, 100, 0},
      {"brightness -100", 10000, 0, -100, 101, 1},
      {"brightness -100", 10000, 0, -100, 255, 155},
      {"brightness +100", 10000, 0, 100, 0, 100},
      {"brightness +100", 10000, 0, 100, 154, 254},
      {"brightness +100 clamps to 255", 10000, 0, 100, 155, 255},
  };
  for (const Case& c : cases) {
    const GammaTable t = FormulaTable(c.gamma, c.contrast, c.brightness);
    EXPECT_EQ(t[static_cast<std::size_t>(c.level)], c.expected) << c.what << " at " << c.level;
  }
  const GammaTable identity = FormulaTable(10000, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[static_cast<std::size_t>(i)], i);
}

TEST(CurveTable, AlgorithmChoosesFormulaOrTheEnginesHalftone) {
  // The measured table is what the engine's halftoning makes of each gray: gamma 1.0 changes
  // nothing, and the printer's default gamma 0.88 takes mid-gray 128 to 117.
  CurveSettings plain{0, 0, 10000.0, 0};
  const GammaTable measuredPlain = CurveTable(plain);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(measuredPlain[static_cast<std::size_t>(i)], i);

  CurveSettings settings{0, 0, 8800.0, 0};
  EXPECT_EQ(CurveTable(settings)[128], 117);
  settings.algorithm = 1;
  EXPECT_EQ(CurveTable(settings)[128], 139);
  settings.algorithm = 0xFFFFFFFF;
  EXPECT_EQ(CurveTable(settings)[64], 75);

  // Darker with less brightness, whatever the algorithm.
  for (DWORD algorithm : {0u, 1u}) {
    CurveSettings dark{-50, 0, 10000.0, algorithm};
    EXPECT_LT(CurveTable(dark)[128], 128) << algorithm;
  }
}

TEST(PreviewAdjustment, GammaTruncatedIntoAllThreeFields) {
  const COLORADJUSTMENT ca = PreviewAdjustment({-7, 12, 8850.9, 0});
  EXPECT_EQ(ca.caSize, 24);
  EXPECT_EQ(ca.caFlags, 0);
  EXPECT_EQ(ca.caIlluminantIndex, 0);
  EXPECT_EQ(ca.caRedGamma, 8850);
  EXPECT_EQ(ca.caGreenGamma, 8850);
  EXPECT_EQ(ca.caBlueGamma, 8850);
  EXPECT_EQ(ca.caReferenceBlack, 0);
  EXPECT_EQ(ca.caReferenceWhite, 10000);
  EXPECT_EQ(ca.caContrast, 12);
  EXPECT_EQ(ca.caBrightness, -7);
  EXPECT_EQ(ca.caColorfulness, 0);
  EXPECT_EQ(ca.caRedGreenTint, 0);
}

}  // namespace
}  // namespace pallux::gamma
