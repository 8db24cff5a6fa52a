// Lengths as the editor shows them and where the tabs sit on a printed sheet. Document lengths
// are in 1/165 mm; the editor shows inches (two decimals) or millimetres (one decimal); printing
// works in hundredths of an inch with the y axis up.
#pragma once

#include <string>

namespace pallux::tabsheet {

inline constexpr int kUnitInches = 0;
inline constexpr int kUnitMillimetres = 1;

// Shown units per inch: 1 for inches, 25.4 for millimetres.
double unitFactor(int unit);
// Decimals shown: 2 for inches, 1 for millimetres.
int unitPrecision(int unit);
// A stored length as shown; `signedShift` rounds negative values away from zero (the shift).
double shownLength(int stored, int unit, bool signedShift = false);
// A shown value as stored (truncated).
int storedLength(double shown, int unit);
// A shown value written at the unit's precision.
std::string formatLength(double shown, int unit);

// The ranges of the shown values: margins 0..2f, gap 0..f, shift -f/2..f/2.
struct LengthRange {
  double low;
  double high;
};
LengthRange marginRange(int unit);
LengthRange gapRange(int unit);
LengthRange shiftRange(int unit);

// The same ranges as stored lengths (1/165 mm), which is all a document file may hold: the
// layout and the preview do their sums in int with them.
inline constexpr int kStoredInch = 4191;  // 25.4 mm
inline constexpr int kMaxStoredMargin = 2 * kStoredInch;
inline constexpr int kMaxStoredGap = kStoredInch;
inline constexpr int kMaxStoredShift = kStoredInch / 2;  // either way

// One spin step: v - delta x step, cut to the step and clamped to its range.
double spinStep(double value, int delta, int unit, LengthRange range);

// A rectangle in hundredths of an inch, y up (bottom < top).
struct PrintRect {
  int left;
  int bottom;
  int right;
  int top;
};

// Document lengths to hundredths of an inch, rounded half up.
int toHundredths(int length);
// The tab strip of a paper, before the margins.
PrintRect tabStrip(int paper);
// Where tab `index` of the document prints: the strip narrowed by the margins, cut into
// `tabsPerSet` positions separated by the gap, position (index + offset) mod n counted from the
// top.
PrintRect tabRectangle(int paper, int topMargin, int bottomMargin, int gap, int tabsPerSet,
                       int offset, int index);

}  // namespace pallux::tabsheet
