/*
 * Turns the curve settings into a colour adjustment and into a 256-entry table. CurveTable either
 * computes the table by formula or, for algorithm 0, sends each gray through the engine with the
 * adjustment that PreviewAdjustment builds.
 */
#include "gamma/src/tone_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/color_adjust.h"

namespace pallux::gamma {

COLORADJUSTMENT PreviewAdjustment(const CurveSettings& settings) {
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof(COLORADJUSTMENT);
  // Held to the range of a WORD before the cast, since converting a double outside it is
  // undefined: 8800.7 becomes 8800 and 70000 becomes 65535.
  const double g = std::clamp(std::trunc(settings.gamma), 0.0, 65535.0);
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = static_cast<WORD>(g);
  ca.caReferenceBlack = 0;
  ca.caReferenceWhite = 10000;
  ca.caContrast = settings.contrast;
  ca.caBrightness = settings.brightness;
  return ca;
}

GammaTable FormulaTable(double gamma, int contrast, int brightness) {
  GammaTable table{};
  const double factor = std::exp(contrast / 66.0);
  for (int i = 0; i < 256; ++i) {
    double v = 255.0 * std::pow(i / 255.0, gamma / 10000.0) * factor + brightness;
    // The limit has to come before the cast to BYTE. At gamma 10000, contrast 0 and brightness 10,
    // level 250 comes to about 260 and is held at 255.
    v = std::clamp(v, 0.0, 255.0);
    table[static_cast<std::size_t>(i)] = static_cast<BYTE>(v);
  }
  return table;
}

GammaTable MeasuredTable(const COLORADJUSTMENT& adjustment) {
  const engine::ColorAdjuster adjuster(adjustment);
  GammaTable table{};
  for (DWORD i = 0; i < 256; ++i) {
    const COLORREF adjusted = adjuster.adjust(i | i << 8 | i << 16);
    // Blue lies in bits 16 to 23 of a COLORREF, and the cast drops whatever is above it.
    table[i] = static_cast<BYTE>(adjusted >> 16);
  }
  return table;
}

GammaTable CurveTable(const CurveSettings& settings) {
  if (settings.algorithm != 0)
    return FormulaTable(settings.gamma, settings.contrast, settings.brightness);
  return MeasuredTable(PreviewAdjustment(settings));
}

}  // namespace pallux::gamma
