// The gamma editor's preview of the curve.
#pragma once

#include "gamma/src/tone_curve.h"
#include "platform/framework/controls.h"

namespace pallux::gamma {

// `BitmapView`: the preview, drawn over the static frame IDC_PREVIEW. Every painting recomputes the
// table and draws the picture and the ramp through the colour adjustment.
class BitmapView : public CStatic {
 public:
  CurveSettings settings;
  GammaTable table{};
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // Repaints at once.
  void Refresh();
};

}  // namespace pallux::gamma
