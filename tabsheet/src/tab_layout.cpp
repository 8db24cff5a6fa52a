/*
 * Converts lengths between their stored form, the shown unit and print units, and places a tab on
 * the sheet. No state is kept between calls. Shown values go out through shownLength and
 * formatLength and come back through storedLength, while tabRectangle works from stored lengths
 * directly, so the shown unit never moves a printed tab.
 */
#include "tabsheet/src/tab_layout.h"

#include <cmath>
#include <cstdio>

namespace pallux::tabsheet {

double unitFactor(int unit) {
  return unit == kUnitInches ? 1.0 : 25.4;
}

int unitPrecision(int unit) {
  return unit == kUnitInches ? 2 : 1;
}

double shownLength(int stored, int unit, bool signedShift) {
  const double m = unit == kUnitInches ? 25.4 : 1.0;
  const double half = signedShift && stored < 0 ? -0.5 : 0.5;
  // Rounds to hundredths of the shown unit: 1452 gives 8.80 mm or 0.35 inches.
  const double g = std::trunc(stored * 100.0 / 165.0 / m + half);
  return g * 0.01;
}

// Not an exact inverse of shownLength: 1452 shows as 0.35 inches, which comes back as 1466.
int storedLength(double shown, int unit) {
  return static_cast<int>(std::trunc(shown * (unit == kUnitInches ? 25.4 : 1.0) * 165.0));
}

std::string formatLength(double shown, int unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", unitPrecision(unit), shown);
  return text;
}

LengthRange marginRange(int unit) {
  return {0.0, 2.0 * unitFactor(unit)};
}

LengthRange gapRange(int unit) {
  return {0.0, unitFactor(unit)};
}

LengthRange shiftRange(int unit) {
  return {-unitFactor(unit) / 2.0, unitFactor(unit) / 2.0};
}

double spinStep(double value, int delta, int unit, LengthRange range) {
  const double scale = unit == kUnitInches ? 100.0 : 10.0;
  // A positive delta lowers the value.
  double v = value - delta / scale;
  // Cut to the step toward zero; the small bias keeps 0.3 from becoming 0.29999.
  const double magnitude = std::trunc(std::fabs(v) * scale + 1e-10) / scale;
  v = v < 0 ? -magnitude : magnitude;
  if (v < range.low) v = range.low;
  if (v > range.high) v = range.high;
  return v;
}

int toHundredths(int length) {
  constexpr double k = 100.0 / (165.0 * 25.4);
  return static_cast<int>(std::trunc(length * k + 0.5));
}

PrintRect tabStrip(int paper) {
  if (paper == 0) return {827, 0, 874, 1169};
  return {850, 0, 900, 1110};
}

PrintRect tabRectangle(int paper, int topMargin, int bottomMargin, int gap, int tabsPerSet,
                       int offset, int index) {
  PrintRect strip = tabStrip(paper);
  strip.bottom += toHundredths(bottomMargin);
  strip.top -= toHundredths(topMargin);
  const int n = tabsPerSet > 0 ? tabsPerSet : 1;
  const int o = toHundredths(gap);
  // The division's remainder stays above position 0: margins 5445, gap 1452 and five tabs on paper
  // 0 give (1039 - 140 - 130) / 5 = 153, so that tab's top is 1035.
  const int u = (strip.top - (n - 1) * o - strip.bottom) / n;
  const int position = (index + offset) % n;
  const int lift = (o + u) * (n - position - 1);
  return {strip.left, strip.bottom + lift, strip.right, strip.bottom + u + lift};
}

}  // namespace pallux::tabsheet
