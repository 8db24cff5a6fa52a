// The engine's font and string objects for a text call: a FONTOBJ realizes an installed face
// (found by the font mapper) at an em height under a transform, with its metrics, glyph images
// and outlines from FreeType; a STROBJ lays a string's glyphs out from an origin.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ddi_text.h"
#include "platform/fonts/glyph_source.h"

namespace pallux::engine {

struct FontRealization {
  std::string file;  // the font file and the face's index in it
  int index = 0;
  LONG emPixels = 0;                // em height in device pixels
  fonts::GlyphTransform transform;  // rotation and stretch of the em (y downwards)
  bool simulateBold = false;
  bool simulateItalic = false;
  std::u16string faceName;  // the name the IFIMETRICS reports (the one the program asked for)
  LONG resolution = 0;      // device pixels per inch
};

// Null with ERROR_INVALID_PARAMETER when the face cannot be opened at that size.
PALLUX_API FONTOBJ* createFontObject(const FontRealization& font);
PALLUX_API void deleteFontObject(FONTOBJ* font);

// The glyphs of the text (UTF-16; pairs of surrogates are one character) from the origin, each
// moved by the font's advance or, when given, by dx[i] device pixels along the baseline (one
// value per UTF-16 unit). Null with ERROR_INVALID_PARAMETER for a font object made elsewhere.
PALLUX_API STROBJ* createStringObject(FONTOBJ* font, std::u16string_view text, POINTL origin,
                                      const LONG* dx = nullptr);
PALLUX_API void deleteStringObject(STROBJ* str);
// The same for glyph indexes of the font (one dx value per glyph): the string object has no
// text and says so (SO_GLYPHINDEX_TEXTOUT).
PALLUX_API STROBJ* createGlyphStringObject(FONTOBJ* font, const std::vector<HGLYPH>& glyphs,
                                           POINTL origin, const LONG* dx = nullptr);

}  // namespace pallux::engine
