// Text on the page: the run state of one text call, the choice between a device font and a
// downloaded font for each character, the device-font substitution of TrueType faces, and the
// emitters that select a font and draw a run in PCL5 (plain PCL or HP-GL/2 labels), PCL XL and
// PostScript.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/font/font_list.h"
#include "platform/base/wintypes.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;
struct DownloadFont;
struct DownloadFontPart;

// The state of one text call (and of the piece of it being drawn).
struct TextRun {
  UINT codePage = 0;
  LONG deviceFont = -1;  // index in the device font list, -1 none
  int outline = 0;       // a download goes as outlines
  int scalable = 0;      // the printing font's glyphs scale
  int glyphIndex = 0;    // SO_GLYPHINDEX_TEXTOUT
  int individual = 0;    // the string lacks SO_FLAG_DEFAULT_PLACEMENT
  ULONG charInc = 0;     // the string's fixed advance, 0 none
  XFORMOBJ* xformObject = nullptr;
  ULONG complexity = 0;
  XFORML xform{};
  int rotated = 0;
  LONG rotation = 0;  // 0, 90, 180, 270 or kRotationNone
  int stretched = 0;
  int dbcs = 0;        // FO_DBCS_FONT
  int deviceFlag = 0;  // printed with a device font (or a TrueType face replaced by one)
  int download = 0;    // the piece needs a download
  // The batch converted to the code page and back.
  std::string converted;
  std::u16string back;
  // The converted bytes of the piece being drawn.
  const char* bytes = nullptr;
  int byteCount = 0;
};

// The font a run is printed with.
struct FontDesc {
  FONTOBJ* font = nullptr;
  DownloadFont* download = nullptr;
  DownloadFontPart* part = nullptr;
};

// ---- Text output and font substitution ----

// Draws the string's runs. 1; 0 when there is nothing to draw, the clip is complex or the font
// has no usable transform; -1 when memory ran out and text was dropped.
int TextOutRun(PDEV* pdev, STROBJ* str, CLIPOBJ* clip, FONTOBJ* font, BRUSHOBJ* opaque,
               BRUSHOBJ* fore);
// Converts the characters to the run's code page and back (run->converted, run->back); *split
// is set when some characters did not survive. The converted length; 0 when the conversion back
// gives another count; -1 when memory runs out.
int TextSplitRuns(PDEV* pdev, const char16_t* chars, ULONG count, TextRun* run, int* split);
void TextRunFree(TextRun* run);

// The font's em height in device pixels (FontEmHeight), remembered with its realization.
LONG FontRealizedEmHeight(PDEV* pdev, FONTOBJ* font);
// 1 when a download of the font goes as outlines, 0 as bitmaps.
int FontNeedsOutline(PDEV* pdev, FONTOBJ* font);
// The device font that replaces the TrueType font, or -1.
LONG FontMatchDevice(PDEV* pdev, FONTOBJ* font, const TextRun* run);
// 1 when the font's glyphs must be downloaded.
int DownloadFontNeeded(PDEV* pdev, FONTOBJ* font);
// The best device font for the TrueType metrics under the transform (lower score is better):
// the default (0, or -1 with the model restriction) when none scores low enough; -1 for an
// empty list.
LONG FontFindDeviceSubstitute(const IFIMETRICS* ifi, const XFORML* xform,
                              const DeviceFontList* list, LONG* score, int nameCheck,
                              int modelRestricted);
// 1 same name, 0 different names of one alias group, -1 not aliases (ANSI names).
int FontAliasMatch(const char* deviceName, const char* trueTypeName);

// ---- Font selection and text drawing ----

// Selects the run's font (nothing when the cache holds it already). 1; 0 when the device font's
// stored name lacks its fields.
int EmitFontSelect(PDEV* pdev, const FontDesc& desc, const GLYPHPOS* glyphs, ULONG count,
                   const TextRun& run, int hpgl2);
// Draws one run. 1; 0 when the font selection or the transform fails.
int EmitText(PDEV* pdev, FONTOBJ* font, DownloadFont* download, DownloadFontPart* part,
             const GLYPHPOS* glyphs, const char16_t* chars, ULONG count, CLIPOBJ* clip,
             BRUSHOBJ* opaque, BRUSHOBJ* fore, TextRun* run);
// The PCL stroke weight of a weight: 100 -6, 200 -4, 300 -3, 600 2, 700 3, 800 4, 900 6, else 0.
int PclStrokeWeight(int weight);
// Defines the PostScript composite fonts of one East Asian device face under the name.
int EmitPsCjkFont(PDEV* pdev, const DeviceFont& font, const char* compositeName);
// The byte the printer receives for the glyph.
BYTE GlyphToCharCode(HGLYPH glyph, char16_t character, const FontDesc& desc, ULONG index,
                     const TextRun& run);
// Forgets the selected fonts (both caches).
void FontCacheClear(PDEV* pdev);

// The glyph set of a device font: the default one, or for Shift-JIS and GB2312 fonts the East
// Asian one of that character set from the model resource library (loaded once per process).
// Null for a face outside the list or a set that cannot be loaded.
const FD_GLYPHSET* GlyphSetLoadCjk(PDEV* pdev, ULONG face);
// The engine's record of a glyph-set resource (header of four 32-bit words, runs of eight bytes,
// then the runs' 32-bit handles in run order), checked against its size; null when it is
// malformed or memory runs out. Freed with EngFreeMem.
FD_GLYPHSET* GlyphSetFromResource(const BYTE* data, DWORD size);
void GlyphSetFreeCjk();

// The device font of a device-font run (the list's entry), null when out of range.
const DeviceFont* RunDeviceFont(const PDEV* pdev, const TextRun& run);

}  // namespace pallux::render
