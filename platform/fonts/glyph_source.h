// Glyphs of an installed face through FreeType: the face opened at an em height in device
// pixels under a 2x2 transform (rotation, stretch), with its glyph indexes, metrics, 1-bit
// bitmaps and outlines. Coordinates are device pixels with y downwards; outlines and advances
// are 28.4 fixed point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::fonts {

// The transform from the face's upright em to the device: x' = m11 x + m21 y, y' = m12 x + m22 y
// with y downwards, applied after scaling to the em height.
struct GlyphTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
};

// A glyph handle with this bit is the glyph turned a quarter turn counter-clockwise in a
// vertical-writing face: it stands upright when the line runs down the page. Glyph indexes of a
// face stay below it, and below 0x10000.
constexpr ULONG kTurnedGlyph = 0x00100000;

// Face-wide metrics in the face's own units.
struct FaceMetrics {
  int unitsPerEm = 0;
  int ascender = 0;   // above the baseline, positive
  int descender = 0;  // below the baseline, positive
  int lineGap = 0;
  int glyphCount = 0;
  bool fixedPitch = false;
  bool bold = false, italic = false;  // the face's own style
  int weight = 400;                   // OS/2 weight class (400 without one)
  int aveCharWidth = 0;               // OS/2 (0 without one)
  int capHeight = 0, xHeight = 0;     // OS/2, else the tops of "H" and "x"
  int winAscent = 0, winDescent = 0;  // OS/2, else ascender and descender
  int maxAdvance = 0;
  int underlinePosition = 0, underlineSize = 0;  // position below the baseline negative
  int strikeoutPosition = 0, strikeoutSize = 0;
  std::u16string familyName, styleName;
};

struct GlyphMetrics {
  LONG advanceX = 0, advanceY = 0;  // 28.4, device direction
  // The ink box in whole pixels relative to the origin (right and bottom exclusive).
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

// Rows of a 1-bit glyph image, top row first, most significant bit the leftmost pixel, each
// row (width + 7) / 8 bytes; (left, top) is the top-left pixel relative to the origin.
struct GlyphBitmap {
  LONG left = 0, top = 0;
  ULONG width = 0, height = 0;
  std::vector<BYTE> bits;
};

// An outline as figures of line and cubic Bezier segments in 28.4 device coordinates relative
// to the origin: each figure starts with a point, then kinds say how the next points join.
struct OutlineFigure {
  enum Kind : BYTE { kLine = 1, kCubic = 3 };
  struct Point {
    LONG x = 0, y = 0;
  };
  Point start;
  std::vector<Kind> kinds;    // one per segment
  std::vector<Point> points;  // 1 per line, 3 per cubic
};

class GlyphSource {
 public:
  // The face at the em height (pixels) under the transform; null when the file cannot be read
  // as a scalable face or the em height is not positive.
  PALLUX_API static std::unique_ptr<GlyphSource> Open(const std::string& file, int index,
                                                      LONG emPixels,
                                                      const GlyphTransform& transform = {});
  PALLUX_API ~GlyphSource();
  GlyphSource(const GlyphSource&) = delete;
  GlyphSource& operator=(const GlyphSource&) = delete;

  PALLUX_API const FaceMetrics& Metrics() const;
  // The glyph of a Unicode character, 0 when the face has none.
  // In a vertical-writing face the full-width characters give their glyph turned (kTurnedGlyph).
  PALLUX_API ULONG GlyphIndex(char32_t character) const;
  // Advance in the face's own units (unscaled, untransformed).
  PALLUX_API bool DesignAdvance(ULONG glyph, LONG* advance) const;
  PALLUX_API bool Glyph(ULONG glyph, GlyphMetrics* metrics) const;
  // The metrics of `count` glyphs at once (a glyph the face cannot load measures all zero).
  PALLUX_API void Glyphs(const ULONG* glyphs, std::size_t count, GlyphMetrics* metrics) const;
  PALLUX_API bool Bitmap(ULONG glyph, GlyphBitmap* bitmap) const;
  PALLUX_API bool Outline(ULONG glyph, std::vector<OutlineFigure>* figures) const;
  // Bold and italic the face does not have, drawn by the glyphs: bold widens every outline (and
  // its advance) by a twenty-fourth of the em, italic slants the em before the transform.
  PALLUX_API void SetSimulation(bool bold, bool italic);
  // Vertical writing (a face asked for with a leading "@"): the full-width characters are turned
  // a quarter turn counter-clockwise within the line and advance by their vertical advance, their
  // em centred across the line's cell; other characters stay as they are, along the line.
  PALLUX_API void SetVertical(bool vertical);
  // Outlines for a screen: each one fitted to the pixel grid (stems and gaps on whole pixels),
  // so that small text drawn from them with smoothed edges keeps close stems apart (the four
  // stems of an "M" in a half-width em). Metrics and glyph images stay the face's own design.
  PALLUX_API void SetGridFitted(bool fitted);

 private:
  struct Impl;
  explicit GlyphSource(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pallux::fonts
