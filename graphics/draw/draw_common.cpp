/*
 * Small reads of the job's settings that the vector emitters share, so that each judges language
 * variant and resolution alike.
 */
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
  // Zero and the negative device-independent quality codes fall back to 300.
  return q > 0 ? q : 300;
}

}  // namespace pallux::render::draw
