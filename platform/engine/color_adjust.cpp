// The colour-adjustment model shared by the engine's halftoning and the gamma editor.
#include "platform/engine/color_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace pallux::engine {
namespace {

// White of each illuminant as linear red, green and blue relative to the device's white (D65);
// index 0 is the device's default.
constexpr double kIlluminantWhite[ILLUMINANT_MAX_INDEX + 1][3] = {
    {1.000, 1.000, 1.000},  // device default
    {1.000, 0.705, 0.290},  // A, tungsten
    {1.000, 0.900, 0.760},  // B, noon sunlight
    {0.960, 0.985, 1.000},  // C, average daylight
    {1.000, 0.920, 0.780},  // D50
    {1.000, 0.950, 0.860},  // D55
    {1.000, 1.000, 1.000},  // D65
    {0.930, 0.970, 1.000},  // D75
    {1.000, 0.930, 0.720},  // F2, cool white fluorescent
};

template <typename T>
T held(T value, T low, T high) {
  return std::clamp(value, low, high);
}

// Clamps before scaling, so overshoot from contrast or brightness saturates instead of wrapping. A
// level of 0.5 gives 127.5, which rounds to 128.
BYTE toByte(double v) {
  return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

}  // namespace

COLORADJUSTMENT defaultColorAdjustment() {
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof(COLORADJUSTMENT);
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
  ca.caReferenceBlack = 0;
  ca.caReferenceWhite = 10000;
  return ca;
}

// Rejects where clampColorAdjustment repairs: an unknown flag bit or a wrong caSize fails here,
// but is dropped or overwritten there.
bool colorAdjustmentInRange(const COLORADJUSTMENT& ca) {
  const auto gammaOk = [](WORD g) { return g >= RGB_GAMMA_MIN && g <= RGB_GAMMA_MAX; };
  const auto adjOk = [](SHORT v) { return v >= COLOR_ADJ_MIN && v <= COLOR_ADJ_MAX; };
  return ca.caSize == sizeof(COLORADJUSTMENT) &&
         (ca.caFlags & ~(CA_NEGATIVE | CA_LOG_FILTER)) == 0 &&
         ca.caIlluminantIndex <= ILLUMINANT_MAX_INDEX && gammaOk(ca.caRedGamma) &&
         gammaOk(ca.caGreenGamma) && gammaOk(ca.caBlueGamma) &&
         ca.caReferenceBlack <= REFERENCE_BLACK_MAX && ca.caReferenceWhite >= REFERENCE_WHITE_MIN &&
         ca.caReferenceWhite <= REFERENCE_WHITE_MAX && adjOk(ca.caContrast) &&
         adjOk(ca.caBrightness) && adjOk(ca.caColorfulness) && adjOk(ca.caRedGreenTint);
}

COLORADJUSTMENT clampColorAdjustment(const COLORADJUSTMENT& in) {
  COLORADJUSTMENT ca = in;
  ca.caSize = sizeof(COLORADJUSTMENT);
  ca.caFlags = static_cast<WORD>(ca.caFlags & (CA_NEGATIVE | CA_LOG_FILTER));
  ca.caIlluminantIndex = std::min(ca.caIlluminantIndex, ILLUMINANT_MAX_INDEX);
  for (WORD* g : {&ca.caRedGamma, &ca.caGreenGamma, &ca.caBlueGamma})
    *g = held(*g, RGB_GAMMA_MIN, RGB_GAMMA_MAX);
  ca.caReferenceBlack = held(ca.caReferenceBlack, REFERENCE_BLACK_MIN, REFERENCE_BLACK_MAX);
  ca.caReferenceWhite = held(ca.caReferenceWhite, REFERENCE_WHITE_MIN, REFERENCE_WHITE_MAX);
  for (SHORT* v : {&ca.caContrast, &ca.caBrightness, &ca.caColorfulness, &ca.caRedGreenTint})
    *v = held(*v, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
  return ca;
}

ColorAdjuster::ColorAdjuster(const COLORADJUSTMENT& in) {
  // Clamping comes first, so records that differ only in out-of-range parts share one cached
  // entry, and the table index and divisions below see held values.
  const COLORADJUSTMENT ca = clampColorAdjustment(in);
  // A printer halftones picture after picture with the same adjustment: the curves of the last
  // few adjustments are kept by the thread (the record has no padding, so its bytes compare).
  struct Made {
    COLORADJUSTMENT ca;
    ColorAdjuster adjuster;
  };
  constexpr std::size_t kKept = 4;
  // One list per thread, so no lock is needed.
  thread_local std::vector<Made> made;
  for (const Made& m : made)
    if (std::memcmp(&m.ca, &ca, sizeof ca) == 0) {
      *this = m.adjuster;
      return;
    }
  const double black = ca.caReferenceBlack / 10000.0;
  const double white = ca.caReferenceWhite / 10000.0;
  const WORD gammas[3] = {ca.caRedGamma, ca.caGreenGamma, ca.caBlueGamma};
  const double contrast = (100.0 + ca.caContrast) / 100.0;
  const double brightness = ca.caBrightness / 200.0;
  for (int c = 0; c < 3; ++c) {
    const double exponent = 10000.0 / gammas[c];
    const double illuminant = kIlluminantWhite[ca.caIlluminantIndex][c];
    for (int i = 0; i < 256; ++i) {
      // Relies on white lying above black. With black 1000 and white 9000, input 128 becomes
      // (0.502 - 0.1) / 0.8, about 0.502.
      double v = std::clamp((i / 255.0 - black) / (white - black), 0.0, 1.0);
      // A white below 1 raises the channel, capped at 1. Under illuminant 1, a blue level of 0.145
      // becomes 0.5.
      v = std::min(1.0, v / illuminant);
      // Keeps 0 and 1 in place and lifts what lies between: 0.5 becomes log10(5.5), about 0.74.
      if ((ca.caFlags & CA_LOG_FILTER) != 0) v = std::log10(1.0 + 9.0 * v);
      v = std::pow(v, exponent);
      // With contrast 50 and brightness 20, a level of 0.75 becomes 0.25 * 1.5 + 0.5 + 0.1 =
      // 0.975. The result may leave 0 to 1 and is clamped afterwards.
      v = (v - 0.5) * contrast + 0.5 + brightness;
      if ((ca.caFlags & CA_NEGATIVE) != 0) v = 1.0 - std::clamp(v, 0.0, 1.0);
      curves_[c][i] = toByte(v);
      // Identity is judged from the finished bytes, not the settings, so illuminant 6, whose white
      // equals the default's, still counts as identity.
      if (curves_[c][i] != i) identity_ = false;
    }
  }
  colorfulness_ = ca.caColorfulness;
  tint_ = ca.caRedGreenTint;
  if (colorfulness_ != 0 || tint_ != 0) identity_ = false;
  // Drops the entry made first; a cache hit does not move an entry back in the queue.
  if (made.size() == kKept) made.erase(made.begin());
  // Must come last, because it copies the finished object, colourfulness, tint and identity flag
  // included.
  made.push_back(Made{ca, *this});
}

COLORREF ColorAdjuster::mixed(int r, int g, int b) const {
  if (colorfulness_ != 0) {
    // The weights add up to 100, so a neutral colour is its own gray and colourfulness leaves it
    // alone. With colourfulness 50, (200, 100, 50) has gray 124 and becomes (238, 88, 13); at -100
    // every channel lands on the gray.
    const int gray = (30 * r + 59 * g + 11 * b) / 100;
    const auto move = [&](int v) { return gray + (v - gray) * (100 + colorfulness_) / 100; };
    r = move(r);
    g = move(g);
    b = move(b);
  }
  if (tint_ != 0) {
    // Integer division drops the fraction: tint 50 moves red up and green down by 63. Channels may
    // pass 0 or 255 until the clamp below.
    r += 255 * tint_ / 200;
    g -= 255 * tint_ / 200;
  }
  const auto byte = [](int v) { return static_cast<COLORREF>(std::clamp(v, 0, 255)); };
  return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

}  // namespace pallux::engine
