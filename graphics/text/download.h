// Soft fonts the driver sends into the job for text the printer has no font for: the records
// of what a job has downloaded, and the call through which a run reaches the printer.
#pragma once

#include <cstdint>

#include "graphics/text/text.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

constexpr DWORD kGlyphMapEmpty = 0xFFFF;
constexpr int kPartGlyphLimit = 223;

struct DownloadFontPart {
  WORD number = 0;  // 1 the half-width katakana part, 2 and up in order of creation
  char name[256] = {};
  DWORD map[256] = {};  // glyph handles in the order of download
  WORD softFontId = 0;
  WORD glyphCount = 0;  // glyph i prints as byte 33 + i
  DownloadFontPart* next = nullptr;
  DWORD headerSent = 0;
};

struct DownloadFont {
  DWORD faceId = 0;
  DWORD trueTypeId = 0;
  char name[256] = {};
  DWORD map[256] = {};  // the glyph handle of each code 0 to 255
  WORD softFontId = 0;
  DownloadFontPart* parts = nullptr;
  DownloadFontPart* katakana = nullptr;
  DownloadFont* next = nullptr;
  const DeviceFont* deviceFont = nullptr;
  DWORD headerSent = 0;
};

// The name a downloaded font (or part) of the font object is known by. Its length.
int DownloadFontMakeName(char* out, std::size_t room, PDEV* pdev, FONTOBJ* font, int part,
                         int outline);

// Downloads what the run needs, draws it (EmitText) and returns how many glyphs it consumed.
// Runs in a device font that needs no download are drawn as they are; the driver does not build
// soft fonts, so a run that needs one is declined (0, nothing sent).
ULONG TextDownloadGlyphs(PDEV* pdev, FONTOBJ* font, CLIPOBJ* clip, const char16_t* chars,
                         const GLYPHPOS* glyphs, ULONG count, BRUSHOBJ* opaque, BRUSHOBJ* fore,
                         TextRun* run);

}  // namespace pallux::render
