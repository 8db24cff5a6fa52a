// The colour-adjustment model: what a COLORADJUSTMENT does to a colour. The engine's halftoning
// applies it to every source pixel; the gamma editor applies the same model to its preview, so
// what is seen on screen is what is printed.
#pragma once

#include <array>

#include "platform/engine/ddi_blit.h"

namespace pallux::engine {

// The adjustment that changes nothing: gammas 1.0, black 0, white 10000, the rest 0.
PALLUX_API COLORADJUSTMENT defaultColorAdjustment();
// True when every field is in the engine's range (and caSize is the record's size).
PALLUX_API bool colorAdjustmentInRange(const COLORADJUSTMENT& adjustment);
// Every field held to the engine's range; caSize set to the record's size.
PALLUX_API COLORADJUSTMENT clampColorAdjustment(const COLORADJUSTMENT& adjustment);

// One adjustment made ready for many colours. Each channel, as a level v from 0 to 1, goes
// through, in order: the reference black and white (levels at or below black become 0, at or
// above white 1, linear between), the illuminant (the channel scaled so that the illuminant's
// white becomes the device's white), the logarithmic filter, the channel's gamma
// (v^(10000 / gamma): gammas above 1.0 lighten), contrast (the distance from mid-gray scaled by
// (100 + contrast) / 100), brightness (brightness / 200 added) and the negative. Then, on the
// colour as a whole, colourfulness moves each channel from the colour's gray by
// (100 + colourfulness) / 100 and the red-green tint moves red and green apart by tint / 200.
// Out-of-range fields are held to their range first.
class PALLUX_API ColorAdjuster {
 public:
  explicit ColorAdjuster(const COLORADJUSTMENT& adjustment);
  // A colour 0x00BBGGRR adjusted.
  COLORREF adjust(COLORREF rgb) const {
    const COLORREF r = curves_[0][rgb & 0xFF];
    const COLORREF g = curves_[1][(rgb >> 8) & 0xFF];
    const COLORREF b = curves_[2][(rgb >> 16) & 0xFF];
    if (perChannel()) return r | g << 8 | b << 16;
    return mixed(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
  }
  // The per-channel curve (0 red, 1 green, 2 blue), before colourfulness and tint.
  const std::array<BYTE, 256>& curve(int channel) const { return curves_[channel]; }
  bool identity() const { return identity_; }
  // True when each channel goes through its curve alone (no colourfulness, no tint).
  bool perChannel() const { return colorfulness_ == 0 && tint_ == 0; }

 private:
  // Colourfulness and tint on the channels through their curves.
  COLORREF mixed(int r, int g, int b) const;

  std::array<std::array<BYTE, 256>, 3> curves_{};
  int colorfulness_ = 0;
  int tint_ = 0;
  bool identity_ = true;
};

}  // namespace pallux::engine
