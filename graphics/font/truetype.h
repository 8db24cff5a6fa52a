// The application's TrueType font file as the graphics engine hands it over (a single font or a
// collection), and the bounded reads the text, font and download code need: the table
// directory, "cmap", "hhea"/"hmtx" and "name". Every read is checked against the end of the data,
// which every call is given; all TrueType fields are big-endian. CFF-flavoured OpenType ("OTTO")
// is not accepted as a font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/wintypes.h"

namespace pallux::render {

struct TtFontObject {
  const BYTE* data = nullptr;  // the font file
  std::size_t size = 0;
  std::u16string_view faceName;  // full name, used to pick the font of a collection
};

// ---- The driver's calls: pointers into the font data, bounded by its end ----

// data when it begins with "ttcf" and its 16-byte header lies before the end, else null.
const BYTE* TtGetCollectionHeader(const BYTE* data, const BYTE* end);
// data when its 28 bytes lie before the end and it does not begin with "OTTO", else null.
const BYTE* TtGetSfntHeader(const BYTE* data, const BYTE* end);
// File start + offset of the first directory record of the font with the tag whose record and
// data (offset + length) lie before the end; else null.
const BYTE* TtFindTable(const BYTE* fontHeader, std::uint32_t tag, const BYTE* fileStart,
                        const BYTE* end);
// 1 with the glyph index the subtable (formats 0 and 4) maps the code to, else 0 with glyph 0.
int TtCmapSubtableLookup(const BYTE* subtable, std::uint32_t code, std::uint32_t* glyph,
                         const BYTE* end);
// The first (3, any) subtable of a version-0 cmap that maps the code: 1 with its glyph, else 0.
int TtCmapLookup(const BYTE* cmap, std::uint32_t code, std::uint32_t* glyph, const BYTE* end);
// The advance and left side bearing of the glyph: 1, or 0 (outputs 0) when "hhea" or the
// metrics lie past the end, the font has no horizontal metric or no glyphs. Glyphs past the
// last metric take its advance and a bearing from the array that follows, the glyph limited
// to the glyph count - 1.
int TtGetHMetrics(const BYTE* hhea, const BYTE* hmtx, const BYTE* end, std::uint32_t glyphCount,
                  std::uint32_t glyph, std::uint16_t* advance, std::int16_t* leftSideBearing);
// The name table has a full name (platform 3, encoding 1, id 4) equal to the face name; the
// whole name must match ("Cambria" does not match "Cambria Math").
bool TtNameMatches(const BYTE* nameTable, std::u16string_view face, const BYTE* end);
// The font for the face: data that is not a collection when allowed; in a collection (also only
// when allowed) the first font with a "name" table for which TtNameMatches holds. Else null.
const BYTE* TtFindFontByName(std::u16string_view face, bool allow, const BYTE* fileStart,
                             const BYTE* end);
// cmap version 0 with a (3, 1) subtable in format 4.
bool TtHasUnicodeCmap(const BYTE* cmap, const BYTE* end);

// ---- The same reads by offset, for code that walks the directory itself ----

namespace tt {

constexpr std::uint32_t Tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// One table directory record.
struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;  // from the start of the file
  std::uint32_t length = 0;
};

// A font (sfnt) inside a file: its offset from the file start and its table count.
struct Font {
  std::size_t offset = 0;
  std::uint16_t tableCount = 0;
};

// The font of the file as TtFindFontByName finds it for the file's face name.
std::optional<Font> FindFont(const TtFontObject& file, bool allow);

// Directory record i of the font; none when the record lies past the end.
std::optional<TableRecord> Record(const TtFontObject& file, const Font& font, std::size_t i);
// Whether the record's data lies inside the file.
bool DataInside(const TtFontObject& file, const TableRecord& record);
// The first record with the tag whose record and data lie inside the file.
std::optional<TableRecord> FindTable(const TtFontObject& file, const Font& font, std::uint32_t tag);
// cmap version 0 with a (3, 1) subtable in format 4.
bool HasUnicodeCmap(const TtFontObject& file, const TableRecord& cmap);

}  // namespace tt
}  // namespace pallux::render
