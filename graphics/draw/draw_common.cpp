#include "graphics/draw/draw_internal.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/pcl5/pcl5.h"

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
  Pcl5EnterHpgl2(pdev);
  pdev->hpgl2Mode = 1;
}

void LeaveHpgl2(PDEV* pdev) {
  if (pdev->hpgl2Mode == 0) return;
  Pcl5LeaveHpgl2(pdev);
  pdev->hpgl2Mode = 0;
}

void InvalidateColors(PDEV* pdev) {
  pdev->brushColorInvalid = 1;
  pdev->brushPatternInvalid = 1;
  pdev->penInvalid = 1;
}

}  // namespace pallux::render::draw
