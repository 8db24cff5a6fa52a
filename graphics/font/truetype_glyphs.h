// The glyphs of a TrueType font file, read for download as outline characters: the tables a glyph
// needs, a glyph's bytes in "glyf", the components of a composite glyph, its horizontal metrics,
// and the glyph turned a quarter turn for vertical writing. Every read is bounded by the tables
// or the file.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/font/truetype.h"
#include "platform/base/bytes.h"
#include "platform/base/wintypes.h"

namespace pallux::render::tt {

// The tables of the font a glyph is read from: pointers into the file, each with the length
// where it is checked.
struct GlyphTables {
  const BYTE* start = nullptr;
  const BYTE* end = nullptr;
  const BYTE *cmap = nullptr, *head = nullptr, *hhea = nullptr, *hmtx = nullptr, *maxp = nullptr,
             *loca = nullptr, *glyf = nullptr;
  // Optional: the vertical metrics and the OS/2 table, for glyphs turned in vertical writing.
  const BYTE *os2 = nullptr, *vhea = nullptr, *vmtx = nullptr;
  std::uint32_t locaLength = 0, glyfLength = 0, glyphCount = 0, os2Length = 0, vheaLength = 0,
                vmtxLength = 0;
  bool longOffsets = false;
};

// The tables of the file's font; false when one a glyph needs is missing or too short.
bool findTables(const TtFontObject& file, GlyphTables& t);

// The glyph's bytes in "glyf", checked against the glyph count and both tables; false for a bad
// index or offsets.
bool glyphBytes(const GlyphTables& t, std::uint32_t index, const BYTE** data,
                std::uint32_t* length);

// Calls `each` with every component glyph of a composite glyph's data (none for a simple glyph);
// false when the component records run past the data or `each` says no.
template <typename Each>
bool forEachComponent(const BYTE* data, std::uint32_t length, Each each) {
  if (length < 10 || static_cast<std::int16_t>(base::loadBe16(data)) >= 0) return true;
  const BYTE* p = data + 10;
  const BYTE* end = data + length;
  for (;;) {
    if (p + 4 > end) return false;
    const std::uint32_t flags = base::loadBe16(p);
    const std::uint32_t component = base::loadBe16(p + 2);
    p += 4 + ((flags & 0x0001) != 0 ? 4 : 2);  // word or byte arguments
    if ((flags & 0x0008) != 0)
      p += 2;  // a scale
    else if ((flags & 0x0040) != 0)
      p += 4;  // x and y scales
    else if ((flags & 0x0080) != 0)
      p += 8;  // a two-by-two matrix
    if (!each(component)) return false;
    if ((flags & 0x0020) == 0) return true;  // no more components
  }
}

// The glyph and all its components are there, and the components neither name a glyph that
// contains them nor nest deeper than eight levels. `path` holds the glyphs being checked.
bool glyphSound(const GlyphTables& t, std::uint32_t index, std::vector<std::uint32_t>& path);

// The glyph's advance and left side bearing (TtGetHMetrics); false when "hhea" or the metrics lie
// past the file.
bool hMetrics(const GlyphTables& t, std::uint32_t index, WORD* advance, SHORT* lsb);

// The glyph turned a quarter turn counter-clockwise as the vertical-writing face draws it:
// (x, y) to (-y, x), its top at its top bearing along the line and its middle
// halfway up the face's Windows ascent and descent; the advance is the vertical advance. Built
// as a composite glyph of one component (the upright glyph) under that matrix; false when the
// glyph's data or metrics are missing.
bool turnedGlyph(const GlyphTables& t, std::uint32_t index, std::vector<BYTE>& out, WORD* advance,
                 SHORT* lsb);

}  // namespace pallux::render::tt
