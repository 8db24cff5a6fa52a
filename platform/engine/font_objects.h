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
  BYTE charSet = 0;         // the character set realized (ANSI_CHARSET unless asked for another)
  bool vertical = false;    // vertical writing: full-width glyphs turned (a face named with "@")
  bool gridFitted = false;  // outlines fitted to the pixel grid (text on a screen)
};

// Null with ERROR_INVALID_PARAMETER when the face cannot be opened at that size.
PALLUX_API FONTOBJ* createFontObject(const FontRealization& font);
PALLUX_API void deleteFontObject(FONTOBJ* font);

// The glyphs of the text (UTF-16; pairs of surrogates are one character) from the origin, each
// moved by the font's advance or, when given, by dx[i] device pixels along the baseline (one
// value per UTF-16 unit). `glyphs`, when the caller laid the text out in the same face, are its
// glyphs (one per character); they are looked up here when not given or of another count. Null
// with ERROR_INVALID_PARAMETER for a font object made elsewhere.
PALLUX_API STROBJ* createStringObject(FONTOBJ* font, std::u16string_view text, POINTL origin,
                                      const LONG* dx = nullptr,
                                      const std::vector<HGLYPH>* glyphs = nullptr);
// A string may go after the font it was made with.
PALLUX_API void deleteStringObject(STROBJ* str);
// The same for glyph indexes of the font (one dx value per glyph): the string object has no
// text and says so (SO_GLYPHINDEX_TEXTOUT).
PALLUX_API STROBJ* createGlyphStringObject(FONTOBJ* font, const std::vector<HGLYPH>& glyphs,
                                           POINTL origin, const LONG* dx = nullptr);

// A device font of a driver, realized at a transform: the driver's IFIMETRICS (kept by the
// caller for the object's life, as DrvQueryFont gives it), its face index in the driver's list
// (1-based), the notional-to-device transform (eM11, eM12, eM21, eM22) and the simulations. The
// object has no glyph images; its text is the driver's to draw.
struct DeviceFontRealization {
  IFIMETRICS* metrics = nullptr;
  ULONG face = 0;
  FLOATL matrix[4] = {1, 0, 0, 1};
  bool simulateBold = false;
  bool simulateItalic = false;
  LONG resolution = 0;
};
// Null with ERROR_INVALID_PARAMETER without metrics or with face 0. Freed by deleteFontObject.
PALLUX_API FONTOBJ* createDeviceFontObject(const DeviceFontRealization& font);

// A string of glyphs already laid out (handles and origins, as a text call with its own
// placement gives them): the text (null for glyph-index text), the string's flags, its fixed
// advance (0 when none) and code page (0: ANSI). Null with ERROR_INVALID_PARAMETER when the text
// is given and its length differs from the count.
PALLUX_API STROBJ* createGlyphString(const GLYPHPOS* positions, ULONG count, const char16_t* text,
                                     FLONG accel, ULONG charInc = 0, DWORD codePage = 0);
// The same for the glyphs of a font object made here (a device font's): the font keeps the
// string's memory, once it is deleted, for its next string.
PALLUX_API STROBJ* createGlyphString(FONTOBJ* font, const GLYPHPOS* positions, ULONG count,
                                     const char16_t* text, FLONG accel, ULONG charInc = 0,
                                     DWORD codePage = 0);

}  // namespace pallux::engine
