#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/draw/draw_internal.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"

namespace pallux::render::draw {

WORD PdlWord(const PDEV* pdev) {
  return pdev->settings.priv.PdlWord;
}

bool IsPcl5si(const PDEV* pdev) {
  return JobLanguage(pdev) == Lang::Pcl5 && (PdlWord(pdev) & kPdlBitPcl5si) != 0;
}

int PrintQuality(const PDEV* pdev) {
  const int q = pdev->settings.pub.dmPrintQuality;
  return q > 0 ? q : 300;
}

void EnterHpgl2(PDEV* pdev) {
  if (pdev->hpgl2Mode != 0) return;
  WriteBytes(pdev, "\x1B%0B", 4);
  pdev->hpgl2Mode = 1;
}

void LeaveHpgl2(PDEV* pdev) {
  if (pdev->hpgl2Mode == 0) return;
  WriteBytes(pdev, "\x1B%0A", 4);
  pdev->hpgl2Mode = 0;
}

void InvalidateColors(PDEV* pdev) {
  pdev->brushColorInvalid = 1;
  pdev->brushPatternInvalid = 1;
  pdev->penInvalid = 1;
}

int FormatThousandths(char* out, std::size_t room, long long thousandths) {
  const char* sign = thousandths < 0 ? "-" : "";
  const unsigned long long magnitude = thousandths < 0
                                           ? 0ULL - static_cast<unsigned long long>(thousandths)
                                           : static_cast<unsigned long long>(thousandths);
  return std::snprintf(out, room, "%s%llu.%03llu", sign, magnitude / 1000, magnitude % 1000);
}

}  // namespace pallux::render::draw
