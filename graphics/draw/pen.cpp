// The pen: dash pattern, colour, width, end cap and line join in the job's language. A pen is
// sent in full each time; only its colour is cached.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

using draw::Lang;

// Indexed by the engine's end cap (round, square, flat) and join (round, bevel, miter).
constexpr int kPsCap[] = {1, 2, 0};
constexpr int kHpglCap[] = {4, 2, 1};
constexpr int kPsJoin[] = {1, 2, 0};
constexpr int kHpglJoin[] = {4, 5, 1};

int tableValue(const int (&table)[3], ULONG index) {
  return table[index < 3 ? index : 0];
}

bool isGeometric(const LINEATTRS* line) {
  return (line->fl & LA_GEOMETRIC) != 0;
}

std::int64_t widthOf(const LINEATTRS* line) {
  return isGeometric(line) ? FloatToInt64(line->elWidth.e) : line->elWidth.l;
}

// The style values; cosmetic values are scaled by `scale`.
std::vector<std::int64_t> styleValues(const LINEATTRS* line, std::int64_t scale) {
  std::vector<std::int64_t> values;
  if (line->pstyle == nullptr) return values;
  values.reserve(line->cstyle);
  for (ULONG i = 0; i < line->cstyle; ++i) {
    if (isGeometric(line))
      values.push_back(FloatToInt64(line->pstyle[i].e));
    else
      values.push_back(static_cast<std::int64_t>(line->pstyle[i].l) * scale);
  }
  return values;
}

void psDash(PDEV* pdev, const LINEATTRS* line, std::int64_t scale) {
  if (!isGeometric(line) && (line->fl & LA_ALTERNATE) != 0) {
    PsSetAlternateDash(pdev, line->elStyleState.l);
    return;
  }
  PsSetDash(pdev, styleValues(line, scale));
}

void hpglDash(PDEV* pdev, const LINEATTRS* line, std::int64_t scale, int quality) {
  const std::vector<std::int64_t> values = styleValues(line, scale);
  std::int64_t total = 0;
  for (std::int64_t v : values) total += v;
  // A pattern of zero length has no shares: draw solid.
  if (values.empty() || total == 0) {
    HpglSolidLine(pdev);
    return;
  }
  // Each dash and gap's share of the pattern in thousandths of a percent, the pattern's length
  // in thousandths of a millimetre.
  std::vector<std::int64_t> shares;
  shares.reserve(values.size());
  for (std::int64_t v : values) shares.push_back(v * 100000 / total);
  HpglDashedLine(pdev, shares, MulDiv(25400, static_cast<int>(total), quality));
}

void xlDash(PDEV* pdev, const LINEATTRS* line) {
  const std::vector<std::int64_t> values = styleValues(line, 1);
  if (values.empty()) {
    XlSetSolidLine(pdev);
    return;
  }
  // The count and each length wrap into the sixteen bits the printer reads.
  std::vector<WORD> dashes(values.size() % 65535);
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    const std::int64_t v = values[i] % 65535;
    dashes[i] = static_cast<WORD>(v < 0 ? v + 65535 : v);
  }
  XlSetLineDash(pdev, dashes);
}

}  // namespace

std::int64_t FloatToInt64(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 9.2233720368547758e18f;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

int EmitPen(PDEV* pdev, const LINEATTRS* line, int remember, DWORD color) {
  if (pdev == nullptr) return 0;
  const Lang lang = draw::JobLanguage(pdev);
  if (line == nullptr) {
    if (lang != Lang::PclXl) return 0;
    if (pdev->xl.nullPen == 0 || pdev->xl.drawn.penInvalid != 0) {
      XlSetNullPen(pdev);
      pdev->xl.drawn.penInvalid = 1;
      pdev->xl.nullPen = 1;
    }
    return 1;
  }
  pdev->xl.nullPen = 0;

  const int quality = draw::PrintQuality(pdev);
  const std::int64_t width = widthOf(line);
  const std::int64_t cosmeticScale = quality / 25;

  switch (lang) {
    case Lang::PostScript:
      psDash(pdev, line, cosmeticScale);
      EmitBrushColor(pdev, color, remember, kModePostScript, 0);
      PsSetLineStyle(pdev, static_cast<int>(width < 1 ? 1 : width),
                     tableValue(kPsCap, line->iEndCap), tableValue(kPsJoin, line->iJoin));
      break;
    case Lang::PclXl: {
      xlDash(pdev, line);
      EmitBrushColor(pdev, color, remember, kModePclXl, 1);
      // The width is one byte: wider pens get the widest it can say.
      const std::int64_t byteWidth = width < 0 ? 0 : (width > 255 ? 255 : width);
      XlSetPenWidth(pdev, static_cast<BYTE>(byteWidth));
      XlSetLineCap(pdev, static_cast<BYTE>(tableValue(kPsCap, line->iEndCap)));
      XlSetLineJoin(pdev, static_cast<BYTE>(tableValue(kPsJoin, line->iJoin)));
      break;
    }
    case Lang::Pcl5: {
      Pcl5UseHpgl2(pdev, pdev->pcl5);
      hpglDash(pdev, line, cosmeticScale, quality);
      EmitBrushColor(pdev, color, remember, kModeHpgl2, 1);
      std::int64_t thousandths = MulDiv(25400, static_cast<int>(width), quality);
      if (thousandths < 85) thousandths = 85;
      HpglPenWidth(pdev, thousandths);
      HpglLineAttributes(pdev, tableValue(kHpglCap, line->iEndCap),
                         tableValue(kHpglJoin, line->iJoin));
      break;
    }
  }
  return 1;
}

}  // namespace pallux::render
