// Logical fonts realized on a device context: the installed face the font mapper picks for a
// logical font, opened at the em height the font's height asks for in device pixels, turned by
// its escapement, with the metrics the text calls report and lay text out by.
#pragma once

#include <QPointF>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/engine/font_objects.h"
#include "platform/fonts/font_mapper.h"
#include "platform/fonts/glyph_source.h"
#include "platform/gdi/dc.h"

namespace pallux::gdi {

LOGFONTA ansiLogFont(const LOGFONTW& font);
LOGFONTW wideLogFont(const LOGFONTA& font);

class RealizedFont {
 public:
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

  // The glyph of a character (0 when the face has none), and a glyph's advance along the
  // baseline in 28.4 device pixels.
  HGLYPH glyph(char32_t c) const;
  LONG advance(HGLYPH glyph) const;

 private:
  mutable std::mutex lock_;
  mutable std::map<HGLYPH, LONG> advances_;
};

// The selected font of a device context realized for its device and mapping. Null with the last
// error when no face can be had.
std::shared_ptr<const RealizedFont> realizeFont(const DcState& state, const DeviceInfo& device);

// A string's characters: UTF-16 units, pairs of surrogates as one character.
struct TextUnit {
  char32_t character;
  int units;  // 1 or 2
};
std::vector<TextUnit> textUnits(std::u16string_view text);

}  // namespace pallux::gdi
