/*
 * Turns the stored shift of the current page's paper range into dots and adds it to the PCL XL
 * page origin. XlEmitPageOrigin asks XlPageImageShift, which goes through PageShiftOriented to the
 * range lookup and the cell test. The order of steps there matters: axis turn, back-side mirror,
 * job rotation, unit, and scaling by the print quality last. Without a matching range, or with a
 * zero shift, the origin goes out as given.
 */
#include "graphics/page/page_shift.h"

#include <cmath>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/pclxl/pclxl.h"

namespace pallux::render {
namespace {

constexpr SHORT kSourcePaperRanges = 500;
constexpr int kShiftUnitsPerInch = 1270;

}  // namespace

// For example 1270 scales to 5000 and comes back as 50; the rounding acts on hundredths, the last
// division drops them.
LONG PageShiftConvertUnit(LONG value) {
  const double scaled = value * 100.0 / 25.4;
  const double whole = value >= 0 ? std::floor(scaled + 0.5) : std::trunc(scaled);
  return static_cast<LONG>(static_cast<long long>(whole) / 100);
}

bool PageShiftLookup(const PDEV& dev, PageShiftValues& out) {
  out = {};
  const DEVMODEW& pub = dev.settings.pub;
  const DevmodePrivate& priv = dev.settings.priv;
  if (pub.dmDefaultSource != kSourcePaperRanges || priv.BookletMode != 0) return false;

  const DWORD page = dev.physicalPages;
  for (const PaperRange& r : priv.PaperRanges) {
    if (r.firstPage <= page && page <= r.lastPage) {
      // Sides count from the range's own first page: in a range starting at page 3, page 4 is the
      // first back.
      out.back = priv.DuplexBinding != 0 && r.duplex != 0 && (page - r.firstPage + 1) % 2 == 0;
      out.x = out.back ? r.shift[2] : r.shift[0];
      out.y = out.back ? r.shift[3] : r.shift[1];
      return true;
    }
  }
  return false;
}

bool PageShiftCellsRotated(const PDEV& dev) {
  const DevmodePrivate& priv = dev.settings.priv;
  unsigned columns = 1;
  unsigned rows = 1;
  NupGrid(priv.NupCount > 0 ? priv.NupCount : 1, columns, rows);
  bool rotated = dev.chosenBlock.width / static_cast<LONG>(columns) >
                 dev.chosenBlock.height / static_cast<LONG>(rows);
  if (dev.settings.pub.dmOrientation == DMORIENT_LANDSCAPE) rotated = !rotated;
  return rotated;
}

bool PageShiftOriented(const PDEV& dev, bool xlForm, LONG& x, LONG& y) {
  x = y = 0;
  PageShiftValues v;
  if (!PageShiftLookup(dev, v)) return false;
  const bool rotated = PageShiftCellsRotated(dev);
  if (rotated) {
    x = v.y;
    y = xlForm ? -v.x : v.x;
  } else {
    x = v.x;
    y = xlForm ? v.y : -v.y;
  }
  if (v.back) {
    if (dev.settings.priv.DuplexBinding == 1)
      x = -x;
    else
      y = -y;
  }
  if (x == 0 && y == 0) return false;
  if (dev.rotation >= 180) {
    x = -x;
    y = -y;
  }
  if (dev.settings.priv.MeasureUnit == 2) {
    x = PageShiftConvertUnit(x);
    y = PageShiftConvertUnit(y);
  }
  return true;
}

PageShift XlPageImageShift(const PDEV& dev) {
  LONG x = 0;
  LONG y = 0;
  if (!PageShiftOriented(dev, true, x, y)) return {};
  const long long quality = dev.settings.pub.dmPrintQuality;
  // The division truncates toward zero: a shift of 50 at 600 dpi is 23.6 and gives 23. The product
  // is formed in long long, so a large shift does not overflow.
  return {static_cast<LONG>(x * quality / kShiftUnitsPerInch),
          static_cast<LONG>(y * quality / kShiftUnitsPerInch)};
}

int XlEmitPageOrigin(PDEV* pdev, LONG x, LONG y) {
  const PageShift shift = XlPageImageShift(*pdev);
  return XlSetPageOrigin(pdev, x + shift.x, y + shift.y);
}

}  // namespace pallux::render
