// The tone curve of the preview: the colour adjustment every preview painting uses and the
// 256-entry table derived from gamma, contrast and brightness by one of two algorithms.
#pragma once

#include "gamma/src/tone_values.h"
#include "platform/engine/ddi_blit.h"

namespace pallux::gamma {

// What the preview shows: gamma in units of 1/10000 (unrounded), contrast and brightness as the
// low 16 bits of the working values, and the algorithm (0 measured, any other the formula).
struct CurveSettings {
  SHORT brightness = 0;
  SHORT contrast = 0;
  double gamma = 0.0;
  DWORD algorithm = 0;
};

// The preview's colour adjustment: the gamma, truncated, in all three gamma fields, contrast
// and brightness; the rest as the device default (black 0, white 10000, no tint).
COLORADJUSTMENT PreviewAdjustment(const CurveSettings& settings);

// v = 255 x (i / 255)^(gamma / 10000) x e^(contrast / 66) + brightness, held to 0..255 and
// truncated toward zero.
GammaTable FormulaTable(double gamma, int contrast, int brightness);

// What the graphics engine's halftone colour adjustment makes of each gray level: the blue
// level of gray i through the preview's adjustment.
GammaTable MeasuredTable(const COLORADJUSTMENT& adjustment);

// The table of the settings' algorithm.
GammaTable CurveTable(const CurveSettings& settings);

}  // namespace pallux::gamma
