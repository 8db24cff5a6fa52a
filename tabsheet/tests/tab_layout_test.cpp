// Lengths shown in the editor's units and the tabs' places on the printed strip, against the
// values a user sees and the positions the printed sheet must have.
#include <gtest/gtest.h>

#include "tabsheet/src/tab_layout.h"

namespace pallux::tabsheet {
namespace {

TEST(ShownLengths, ConvertBetweenStoredAndShownUnits) {
  struct Row {
    int stored;
    int unit;
    bool shift;
    const char* shown;
  } rows[] = {
      {5445, kUnitMillimetres, false, "33.0"},  // the new document's margins
      {1452, kUnitMillimetres, false, "8.8"},  {5445, kUnitInches, false, "1.30"},
      {1452, kUnitInches, false, "0.35"},      {0, kUnitInches, false, "0.00"},
      {-825, kUnitMillimetres, true, "-5.0"},  // the shift rounds away from zero
      {-826, kUnitInches, true, "-0.20"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(formatLength(shownLength(r.stored, r.unit, r.shift), r.unit), r.shown)
        << r.stored << " unit " << r.unit;
  EXPECT_EQ(storedLength(33.0, kUnitMillimetres), 5445);
  EXPECT_EQ(storedLength(8.8, kUnitMillimetres), 1452);
  EXPECT_EQ(storedLength(1.0, kUnitInches), 4191);
}

TEST(ShownLengths, RangesFollowTheUnit) {
  EXPECT_EQ(marginRange(kUnitInches).high, 2.0);
  EXPECT_DOUBLE_EQ(marginRange(kUnitMillimetres).high, 50.8);
  EXPECT_DOUBLE_EQ(gapRange(kUnitMillimetres).high, 25.4);
  EXPECT_DOUBLE_EQ(shiftRange(kUnitInches).low, -0.5);
  EXPECT_DOUBLE_EQ(shiftRange(kUnitMillimetres).high, 12.7);
}

TEST(SpinSteps, StepCutAndClamp) {
  struct Row {
    double value;
    int delta;
    int unit;
    LengthRange range;
    const char* result;
  } rows[] = {
      {33.0, -1, kUnitMillimetres, marginRange(kUnitMillimetres), "33.1"},   // up arrow
      {33.0, -10, kUnitMillimetres, marginRange(kUnitMillimetres), "34.0"},  // accelerated
      {1.30, -1, kUnitInches, marginRange(kUnitInches), "1.31"},
      {0.0, 1, kUnitMillimetres, marginRange(kUnitMillimetres), "0.0"},     // held at 0
      {50.8, -1, kUnitMillimetres, marginRange(kUnitMillimetres), "50.8"},  // held at 2 in
      {0.0, 1, kUnitMillimetres, shiftRange(kUnitMillimetres), "-0.1"},     // shift goes down
      {-12.7, 1, kUnitMillimetres, shiftRange(kUnitMillimetres), "-12.7"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(formatLength(spinStep(r.value, r.delta, r.unit, r.range), r.unit), r.result)
        << r.value << " delta " << r.delta;
}

TEST(PrintedTabs, FivePositionsOnTheA4Strip) {
  EXPECT_EQ(toHundredths(5445), 130);
  EXPECT_EQ(toHundredths(1452), 35);
  struct Row {
    int offset;
    int index;
    int bottom;
    int top;
  } rows[] = {
      {0, 0, 882, 1035},                    // tab 1 at the top position
      {0, 1, 694, 847},  {0, 4, 130, 283},  // tab 5 at the bottom
      {0, 5, 882, 1035},                    // tab 6 starts the next set at the top
      {2, 0, 506, 659},                     // offset 2: the third position from the top
  };
  for (const Row& r : rows) {
    PrintRect rc = tabRectangle(0, 5445, 5445, 1452, 5, r.offset, r.index);
    EXPECT_EQ(rc.left, 827);
    EXPECT_EQ(rc.right, 874);
    EXPECT_EQ(rc.bottom, r.bottom) << "offset " << r.offset << " tab " << r.index;
    EXPECT_EQ(rc.top, r.top) << "offset " << r.offset << " tab " << r.index;
  }
}

TEST(PrintedTabs, OtherPaperUsesItsOwnStrip) {
  PrintRect rc = tabRectangle(1, 0, 0, 0, 1, 0, 0);
  EXPECT_EQ(rc.left, 850);
  EXPECT_EQ(rc.right, 900);
  EXPECT_EQ(rc.bottom, 0);
  EXPECT_EQ(rc.top, 1110);
}

}  // namespace
}  // namespace pallux::tabsheet
