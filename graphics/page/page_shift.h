// The per-page image shift of jobs with per-page paper ranges (paper source 500): one range
// lookup and side choice for the three languages, which then turn the values their own way.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

// The current physical page's raw shift, 1/1270 inch, as stored in its range.
struct PageShiftValues {
  LONG x = 0;
  LONG y = 0;
  bool back = false;  // the back side's values were taken
};

// False (values zero) unless the paper source is 500, booklet printing is off and the current
// physical page lies in a range.
bool PageShiftLookup(const PDEV& dev, PageShiftValues& out);

// A stored shift in the unit of `MeasureUnit` 2 brought to 1/1270 inch: v x 100 / 25.4, halves
// rounded up (negative values drop their fraction), then / 100 truncated.
LONG PageShiftConvertUnit(LONG value);

// The cell test of the PostScript and PCL XL shifts: the N-up cells (or the page) lie across
// the paper, inverted for landscape.
bool PageShiftCellsRotated(const PDEV& dev);

// The PostScript and PCL XL shift after rotation, side, job rotation and unit, 1/1270 inch;
// xlForm picks the PCL XL axis turn. False when there is nothing to shift.
bool PageShiftOriented(const PDEV& dev, bool xlForm, LONG& x, LONG& y);

struct PageShift {
  LONG x = 0;
  LONG y = 0;
};

// Dots to add to the PCL XL page origin of the current physical page.
PageShift XlPageImageShift(const PDEV& dev);

// The PCL XL page origin (dots) moved by the current physical page's image shift.
int XlEmitPageOrigin(PDEV* pdev, LONG x, LONG y);

}  // namespace pallux::render
