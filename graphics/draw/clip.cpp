// Rectangular clips around output that other emitters produce (images, text, paths).
#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/pcl5/hpgl2.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {

using draw::Lang;

// Marks the clip in the drawing state with a flag, not a count, so clips do not nest: a second
// push before the pop is undone by the same single pop.
int EmitClipPush(PDEV* pdev, const RECTL& dots) {
  if (pdev == nullptr) return 0;
  switch (draw::JobLanguage(pdev)) {
    case Lang::PostScript:
      PsClipPush(pdev, dots);
      break;
    case Lang::PclXl:
      XlPushGs(pdev);
      // The edges are narrowed to 16 bits, so they must lie within -32768 to 32767 dots.
      XlSetClipRectangle(pdev, static_cast<SHORT>(dots.left), static_cast<SHORT>(dots.top),
                         static_cast<SHORT>(dots.right), static_cast<SHORT>(dots.bottom));
      break;
    case Lang::Pcl5:
      Pcl5UseHpgl2(pdev, pdev->pcl5);
      HpglInputWindow(pdev, dots.left, dots.top, dots.right, dots.bottom);
      break;
  }
  pdev->Drawn().clipPushed = 1;
  return 1;
}

int EmitClipPop(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  // Popping with nothing pushed counts as success and sends nothing.
  if (pdev->Drawn().clipPushed == 0) return 1;
  switch (draw::JobLanguage(pdev)) {
    case Lang::PostScript:
      PsClipPop(pdev);
      // The restore brought back the colours in force before the push.
      pdev->ps.drawn.ForgetColors();
      break;
    case Lang::PclXl:
      XlPopGs(pdev);
      pdev->xl.drawn.ForgetColors();
      break;
    case Lang::Pcl5:
      Pcl5UseHpgl2(pdev, pdev->pcl5);
      // Unlike the other two languages there is no saved state to return to: the window is reset,
      // not put back to an earlier one.
      HpglInputWindowReset(pdev);
      pdev->pcl5.drawn.brushInvalid = 1;
      break;
  }
  pdev->Drawn().clipPushed = 0;
  return 1;
}

}  // namespace pallux::render
