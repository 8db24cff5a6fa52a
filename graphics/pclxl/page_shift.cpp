/*
 * Works out how far the current physical page's image has to move, in dots. The page is matched to
 * its paper range, the front or back shift is taken, turned to suit the sheet, mirrored for the
 * back, and only then brought to 1/1270 inch and scaled to the print quality. A job without a
 * matching range gets a zero shift.
 */
#include "graphics/pclxl/page_shift.h"

#include <cmath>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"

namespace pallux::render {
namespace {

constexpr SHORT kSourcePaperRanges = 500;
constexpr int kShiftUnitsPerInch = 1270;

}  // namespace

// The division by 100 drops the remaining fraction: 100 gives 393.7, rounded to 394, then 3.
LONG PageShiftConvertUnit(LONG value) {
  const double scaled = value * 100.0 / 25.4;
  // Halves round up; negative values drop their fraction.
  const double whole = value >= 0 ? std::floor(scaled + 0.5) : std::trunc(scaled);
  return static_cast<LONG>(static_cast<long long>(whole) / 100);
}

PageShift XlPageImageShift(const PDEV& dev) {
  const DEVMODEW& pub = dev.settings.pub;
  const DevmodePrivate& priv = dev.settings.priv;
  if (pub.dmDefaultSource != kSourcePaperRanges || priv.BookletMode != 0) return {};

  const DWORD page = dev.physicalPages;
  const PaperRange* range = nullptr;
  // The first matching range wins where ranges overlap.
  for (const PaperRange& r : priv.PaperRanges) {
    if (r.firstPage <= page && page <= r.lastPage) {
      range = &r;
      break;
    }
  }
  if (range == nullptr) return {};

  // Sides are counted from the range's own first page: in a range starting at 3, page 4 is a back.
  const bool back =
      priv.DuplexBinding != 0 && range->duplex != 0 && (page - range->firstPage + 1) % 2 == 0;
  const LONG shiftX = back ? range->shift[2] : range->shift[0];
  const LONG shiftY = back ? range->shift[3] : range->shift[1];

  // The cell test: the N-up cells (or the page) lie across the sheet.
  unsigned columns = 1;
  unsigned rows = 1;
  NupGrid(priv.NupCount > 0 ? priv.NupCount : 1, columns, rows);
  bool rotated = dev.chosenBlock.width / static_cast<LONG>(columns) >
                 dev.chosenBlock.height / static_cast<LONG>(rows);
  if (pub.dmOrientation == DMORIENT_LANDSCAPE) rotated = !rotated;

  LONG x = rotated ? shiftY : shiftX;
  LONG y = rotated ? -shiftX : shiftY;
  if (back) {
    if (priv.DuplexBinding == 1)
      x = -x;
    else
      y = -y;
  }
  if (x == 0 && y == 0) return {};
  if (dev.rotation >= 180) {
    x = -x;
    y = -y;
  }
  if (priv.MeasureUnit == 2) {
    x = PageShiftConvertUnit(x);
    y = PageShiftConvertUnit(y);
  }
  // The 64-bit type keeps the product from overflowing; 127 at 600 dpi gives 60 dots.
  const long long quality = pub.dmPrintQuality;
  return {static_cast<LONG>(x * quality / kShiftUnitsPerInch),
          static_cast<LONG>(y * quality / kShiftUnitsPerInch)};
}

}  // namespace pallux::render
