// The colour-adjustment model: what each field does to a level, the ranges the engine holds
// fields to, and the record's layout.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "platform/engine/color_adjust.h"

namespace {

using namespace pallux::engine;

// Most tests start from the neutral record, change a field or two and build a ColorAdjuster from
// it, so a moved level can be put down to the changed field. The adjuster is read in two ways:
// curve gives one channel's level table, adjust the result for a whole colour. Clamping is checked
// on a deliberately bad record, without an adjuster.
TEST(ColorAdjustment, RecordLayout) {
  EXPECT_EQ(offsetof(COLORADJUSTMENT, caIlluminantIndex), 4u);
  // The 8 bytes since offset 4 hold the illuminant and the three gammas, 2 bytes each.
  EXPECT_EQ(offsetof(COLORADJUSTMENT, caReferenceBlack), 12u);
  EXPECT_EQ(offsetof(COLORADJUSTMENT, caContrast), 16u);
  EXPECT_EQ(offsetof(COLORADJUSTMENT, caRedGreenTint), 22u);
}

TEST(ColorAdjustment, TheDefaultChangesNothing) {
  const ColorAdjuster a(defaultColorAdjustment());
  EXPECT_TRUE(a.identity());
  for (COLORREF c : {0x000000u, 0x123456u, 0xFFFFFFu, 0x808080u}) EXPECT_EQ(a.adjust(c), c);
}

struct LevelCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(COLORADJUSTMENT&);
  BYTE in;
  BYTE out;
};

// One field at a time on the red channel (the curves are per channel).
const LevelCase kLevels[] = {
    {"gamma 2.0 lightens", [](COLORADJUSTMENT& c) { c.caRedGamma = 20000; }, 128, 181},
    {"gamma 0.5 darkens", [](COLORADJUSTMENT& c) { c.caRedGamma = 5000; }, 128, 64},
    {"reference black", [](COLORADJUSTMENT& c) { c.caReferenceBlack = 2000; }, 51, 0},
    {"reference white", [](COLORADJUSTMENT& c) { c.caReferenceWhite = 8000; }, 204, 255},
    {"between black and white",
     [](COLORADJUSTMENT& c) {
       // Black 2000 and white 8000, in ten-thousandths, are levels 51 and 204, so 128 becomes (128
       // - 51) / 153 * 255, about 128.3.
       c.caReferenceBlack = 2000;
       c.caReferenceWhite = 8000;
     },
     128, 128},
    {"contrast up", [](COLORADJUSTMENT& c) { c.caContrast = 100; }, 191, 255},
    {"contrast down", [](COLORADJUSTMENT& c) { c.caContrast = -100; }, 10, 128},
    {"brightness up", [](COLORADJUSTMENT& c) { c.caBrightness = 100; }, 0, 128},
    {"brightness down", [](COLORADJUSTMENT& c) { c.caBrightness = -100; }, 255, 128},
    {"negative", [](COLORADJUSTMENT& c) { c.caFlags = CA_NEGATIVE; }, 55, 200},
    {"log filter lightens the darks", [](COLORADJUSTMENT& c) { c.caFlags = CA_LOG_FILTER; }, 28,
     76},
    {"tungsten light: red stays", [](COLORADJUSTMENT& c) { c.caIlluminantIndex = ILLUMINANT_A; },
     100, 100},
};

TEST(ColorAdjustment, EachFieldMovesTheLevels) {
  for (const LevelCase& c : kLevels) {
    // A fresh record for each case keeps one case's change out of the next.
    COLORADJUSTMENT ca = defaultColorAdjustment();
    c.change(ca);
    const ColorAdjuster a(ca);
    // The tolerance of 1 leaves room for rounding: gamma 2.0 takes 128 to 255 * sqrt(128 / 255),
    // about 180.7.
    EXPECT_NEAR(a.curve(0)[c.in], c.out, 1) << c.name;
  }
}

TEST(ColorAdjustment, IlluminantAndColourfulnessWorkOnTheColour) {
  COLORADJUSTMENT ca = defaultColorAdjustment();
  ca.caIlluminantIndex = ILLUMINANT_A;  // a yellow light: blue is raised to make its white white
  EXPECT_EQ(ColorAdjuster(ca).adjust(0xFFFFFF), 0xFFFFFFu);
  // A COLORREF keeps blue in bits 16 to 23; here it must more than double, from 0x40.
  EXPECT_GT((ColorAdjuster(ca).adjust(0x404040) >> 16) & 0xFF, 0x80u);
  ca = defaultColorAdjustment();
  ca.caColorfulness = -100;  // no colour left: the gray of red
  // 0x0000FF is pure red, whose gray is 0.299 * 255, about 76 or 0x4C.
  EXPECT_EQ(ColorAdjuster(ca).adjust(0x0000FF), 0x4C4C4Cu);
  ca = defaultColorAdjustment();
  ca.caRedGreenTint = 100;
  // Full tint moves red up and green down by 127, 0x80 to 0xFF and 0x01, and leaves blue alone.
  EXPECT_EQ(ColorAdjuster(ca).adjust(0x808080), 0x8001FFu);
}

// Adjusters made again, in another order and among more adjustments than a thread keeps, are
// those made the first time on a thread of their own.
TEST(ColorAdjustment, AdjustersMadeAgainAreTheSame) {
  std::vector<COLORADJUSTMENT> adjustments;
  for (int i = 0; i < 7; ++i) {
    COLORADJUSTMENT ca = defaultColorAdjustment();
    // Gammas run from 5000 to 17000 in steps that miss the neutral 10000, so no record equals the
    // default.
    ca.caRedGamma = static_cast<WORD>(5000 + 2000 * i);
    ca.caBrightness = static_cast<SHORT>(i % 2 == 0 ? 0 : -20 * i);
    ca.caColorfulness = static_cast<SHORT>(i == 3 ? 40 : 0);
    adjustments.push_back(ca);
  }
  // Flattens sample colours, all three curves and the identity flag into one vector, so a single
  // comparison covers everything an adjuster reports.
  const auto levels = [](const ColorAdjuster& a) {
    std::vector<COLORREF> out;
    for (COLORREF c : {0x000000u, 0x102030u, 0x7F7F7Fu, 0xC08040u, 0xFFFFFFu}) out.push_back(a.adjust(c));
    for (int channel = 0; channel < 3; ++channel)
      out.insert(out.end(), a.curve(channel).begin(), a.curve(channel).end());
    out.push_back(a.identity() ? 1 : 0);
    return out;
  };
  std::vector<std::vector<COLORREF>> first;
  // The new thread starts with nothing kept from earlier adjusters, and join ensures that first is
  // complete before it is read below.
  std::thread([&] {
    for (const COLORADJUSTMENT& ca : adjustments) first.push_back(levels(ColorAdjuster(ca)));
  }).join();
  // The order asks for 0 twice running, then again after all six others, so both an immediate
  // repeat and a late return are covered.
  for (int i : {6, 0, 0, 3, 5, 1, 6, 2, 4, 3, 0, 6})
    EXPECT_EQ(levels(ColorAdjuster(adjustments[static_cast<std::size_t>(i)])),
              first[static_cast<std::size_t>(i)])
        << "adjustment " << i;
}

TEST(ColorAdjustment, FieldsAreHeldToTheEnginesRanges) {
  COLORADJUSTMENT wild{};
  wild.caSize = 3;
  wild.caFlags = 0xFFFF;
  wild.caIlluminantIndex = 40;
  wild.caRedGamma = 100;
  wild.caGreenGamma = 65535;
  // The one gamma already in range, which clamping must leave as it is.
  wild.caBlueGamma = 10000;
  wild.caReferenceBlack = 9000;
  // White lies below black here; each is held to its own range, which puts them back in order.
  wild.caReferenceWhite = 100;
  wild.caContrast = -500;
  wild.caBrightness = 500;
  wild.caColorfulness = 101;
  wild.caRedGreenTint = -101;
  EXPECT_FALSE(colorAdjustmentInRange(wild));
  const COLORADJUSTMENT held = clampColorAdjustment(wild);
  EXPECT_TRUE(colorAdjustmentInRange(held));
  EXPECT_EQ(held.caSize, sizeof(COLORADJUSTMENT));
  // Unknown flag bits are dropped while the two known ones survive.
  EXPECT_EQ(held.caFlags, CA_NEGATIVE | CA_LOG_FILTER);
  EXPECT_EQ(held.caIlluminantIndex, ILLUMINANT_MAX_INDEX);
  EXPECT_EQ(held.caRedGamma, RGB_GAMMA_MIN);
  EXPECT_EQ(held.caGreenGamma, RGB_GAMMA_MAX);
  EXPECT_EQ(held.caBlueGamma, 10000);
  EXPECT_EQ(held.caReferenceBlack, REFERENCE_BLACK_MAX);
  EXPECT_EQ(held.caReferenceWhite, REFERENCE_WHITE_MIN);
  EXPECT_EQ(held.caContrast, COLOR_ADJ_MIN);
  EXPECT_EQ(held.caBrightness, COLOR_ADJ_MAX);
  EXPECT_EQ(held.caColorfulness, COLOR_ADJ_MAX);
  EXPECT_EQ(held.caRedGreenTint, COLOR_ADJ_MIN);
  EXPECT_TRUE(colorAdjustmentInRange(defaultColorAdjustment()));
}

}  // namespace
