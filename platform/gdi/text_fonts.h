// Logical fonts realized on a device context: the installed face the font mapper picks for a
// logical font, opened at the em height the font's height asks for in device pixels, turned by
// its escapement, with the metrics the text calls report and lay text out by.
#pragma once

#include <QPointF>

#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/font_objects.h"
#include "platform/fonts/font_mapper.h"
#include "platform/fonts/glyph_source.h"
#include "platform/gdi/dc.h"

namespace pallux::gdi {

LOGFONTA ansiLogFont(const LOGFONTW& font);
LOGFONTW wideLogFont(const LOGFONTA& font);

class RealizedFont {
 public:
  RealizedFont() {
    for (std::atomic<LONG>& a : flatAdvances_) a.store(kUnknownAdvance, std::memory_order_relaxed);
    for (std::atomic<HGLYPH>& g : lowGlyphs_) g.store(kUnknownGlyph, std::memory_order_relaxed);
  }

  LOGFONTW log{};
  fonts::MappedFace face;
  engine::FontRealization spec;  // what the engine's font object is made from
  std::shared_ptr<fonts::GlyphSource> glyphs;
  // Device pixels per logical unit along x and y (their sizes: text is never mirrored).
  double scaleX = 1, scaleY = 1;
  // Unit vectors of the baseline and of "down" (towards the descent) on the device.
  QPointF along{1, 0}, down{0, 1};
  bool upright = true;  // no escapement: the baseline runs along the device's x axis
  // Device pixels, the font upright.
  LONG ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  LONG aveCharWidth = 0, maxCharWidth = 0;
  LONG underlineOffset = 0, underlineSize = 1;  // offset below the baseline
  LONG strikeOffset = 0, strikeSize = 1;        // offset above the baseline
  std::u16string faceName;                      // the name the program asked for, or the face's
  // A device font of the printer realized in place of an installed face: the driver's face with
  // its transform, the characters of its glyph set and the driver's advance widths of them.
  std::optional<engine::DeviceTextFont> device;
  std::map<char32_t, HGLYPH> deviceGlyphs;
  HGLYPH deviceDefault = 0;  // the glyph of a character the set lacks
  BYTE deviceFamily = 0;     // the device font's pitch and family (IFIMETRICS)
  bool deviceScalable = false;

  // The glyph of a character (0 when the face has none), and a glyph's advance along the
  // baseline in 28.4 device pixels.
  HGLYPH glyph(char32_t c) const;
  LONG advance(HGLYPH glyph) const;
  // The glyph of each unit of a text without pairs of surrogates (each unit a character) into
  // `out`, one per unit.
  void textGlyphs(std::u16string_view text, HGLYPH* out) const;
  // Sets a glyph's advance (a device font's, from its driver).
  void keepAdvance(HGLYPH glyph, LONG advance) {
    std::lock_guard guard(lock_);
    advances_[glyph] = advance;
    if (glyph < flatAdvances_.size()) flatAdvances_[glyph].store(advance, std::memory_order_relaxed);
  }
  double stretch = 1;  // the em's width over its height, as an asked width or the mapping gives

 private:
  // The advances of the low glyph handles, read without the lock: text asks for the same few
  // glyphs on every call, and a glyph's advance in a realization never changes.
  static constexpr LONG kUnknownAdvance = std::numeric_limits<LONG>::min();
  mutable std::array<std::atomic<LONG>, 1024> flatAdvances_;
  // The glyphs of the first 256 characters, looked up once: nearly every character of most text.
  static constexpr HGLYPH kUnknownGlyph = std::numeric_limits<HGLYPH>::max();
  mutable std::array<std::atomic<HGLYPH>, 256> lowGlyphs_;
  mutable std::mutex lock_;
  mutable std::map<HGLYPH, LONG> advances_;
};

// The selected font of a device context realized for its device and mapping. Null with the last
// error when no face can be had.
std::shared_ptr<const RealizedFont> realizeFont(const DcState& state, const DeviceInfo& device);
// The same on a device context's device, its last realized font checked first. A back end with
// fonts of its own realizes a logical font whose face name is the family name of one of the
// device's fonts (of the character set asked for, unless any will do) as that device font.
std::shared_ptr<const RealizedFont> realizeFont(DeviceContext& dc, const DcState& state);
// The same with the state's world-to-device transform, which the caller has at hand.
std::shared_ptr<const RealizedFont> realizeFont(DeviceContext& dc, const DcState& state,
                                                const QTransform& toDevice);

// A string's characters: UTF-16 units, pairs of surrogates as one character.
struct TextUnit {
  char32_t character;
  int units;  // 1 or 2
};
std::vector<TextUnit> textUnits(std::u16string_view text);

}  // namespace pallux::gdi
