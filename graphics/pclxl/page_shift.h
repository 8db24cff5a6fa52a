// The per-page image shift of jobs with per-page paper ranges, as the PCL XL page origin
// applies it: dots to add to the origin of the current physical page.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

struct PageShift {
  LONG x = 0;
  LONG y = 0;
};

// Zero unless the paper source is 500 (per-page ranges), booklet printing is off and the
// current physical page lies in a range with a shift.
PageShift XlPageImageShift(const PDEV& dev);

// A stored shift in the unit of `MeasureUnit` 2 brought to 1/1270 inch.
LONG PageShiftConvertUnit(LONG value);

}  // namespace pallux::render
