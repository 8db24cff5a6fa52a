// Soft fonts the driver sends into the job for text the printer has no font for: the records
// of what a job has downloaded, and the call through which a run reaches the printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/font/truetype.h"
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

// Downloads what the run needs, draws it (EmitText) and returns how many glyphs it consumed
// (the caller calls again for the rest); 0 when nothing could be drawn.
ULONG TextDownloadGlyphs(PDEV* pdev, FONTOBJ* font, CLIPOBJ* clip, const char16_t* chars,
                         const GLYPHPOS* glyphs, ULONG count, BRUSHOBJ* opaque, BRUSHOBJ* fore,
                         TextRun* run);

// The font's TrueType file as the engine holds it, with the face name that picks the font of a
// collection; no data for a font without one.
TtFontObject TrueTypeFileOf(FONTOBJ* font);

// The next soft-font id of the job: 16000 (18000 in output mode 5) plus a counter.
WORD SoftFontNextId(PDEV* pdev);
// The first index holding the key, or -1.
int FindIndex32(DWORD key, const DWORD* array, int count);

// The download records: a new font at the head of the context's list, the font's next part,
// and the record made for the font object (none when it has not been downloaded).
DownloadFont* DownloadFontNew(PDEV* pdev, FONTOBJ* font, int outline);
DownloadFontPart* DownloadFontAddPart(PDEV* pdev, FONTOBJ* font, DownloadFont* download,
                                      int outline);
DownloadFont* DownloadFontFind(PDEV* pdev, FONTOBJ* font, int outline);
// 1 when the glyph is in the font: characters 32 to 255 through its map, others in a part
// (*part the holder). Not there: *part is the newest part when it has room, else none.
int GlyphIsDownloaded(HGLYPH glyph, char16_t character, DownloadFont* download,
                      DownloadFontPart** part);

// A font's (or part's) header and characters in the job's language; 1 on success, 0 on failure.
int EmitFontHeader(PDEV* pdev, FONTOBJ* font, const HGLYPH* glyphs, ULONG count,
                   DownloadFont* download, DownloadFontPart* part, int outline);
int EmitGlyphs(PDEV* pdev, FONTOBJ* font, const HGLYPH* glyphs, const UINT* codes, ULONG count,
               DownloadFont* download, DownloadFontPart* part, int outline, int glyphIndexText);

// Downloads the glyphs (handles of codes 0 to 255; 0xFFFF none) of codes 32 to 255 the font
// lacks into the context's list; 1 on success.
int DownloadFontCodes(PDEV* pdev, FONTOBJ* font, const DWORD* handles, int outline);

// Drops the context's reference to its download list; the last reference deletes the fonts in
// the printer, frees the list and resets the ids, the budget (80000) and the font caches.
void DownloadFontsRelease(PDEV* pdev);
// The same reference handling without any output.
void DownloadFontsFree(PDEV* pdev);

// Host Type 1 fonts: the binary (segmented) form as PostScript text, appended to `out`; 0 with
// ERROR_INVALID_DATA on a missing marker, an unknown type or a segment longer than the bytes
// left.
int PfbToPsText(const BYTE* data, std::size_t length, std::string& out);
// The same written to the output channel (1 to 8; 0 the current one).
int PfbToPsText(PDEV* pdev, const BYTE* data, std::size_t length, int channel);
// Where "/" + name ends in the buffer, or -1.
int FindPsName(const BYTE* buffer, std::size_t length, const char* name);
// "/Encoding" followed by StandardEncoding 1, by anything else 2; not found 3 (ERROR_INVALID_DATA).
int PsHasStandardEncoding(const BYTE* buffer, std::size_t length);
// A binary Type 1 font file into the current channel as PostScript text; 0 when the file cannot
// be read or converted or has no encoding.
int SpoolInsertPfbFont(PDEV& pdev, const char* path);

}  // namespace pallux::render
