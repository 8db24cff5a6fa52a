// The TrueType font as the PCL XL font writers see it: the font file the graphics engine hands
// over (a single font or a collection) and the face name that picks the font in a collection;
// and the bounded reads of the file they need. Every read is checked against the end of the
// data; all TrueType fields are big-endian.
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

namespace xl::tt {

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

// The font of the file: a single font when allowed; in a collection (also only when allowed)
// the first font whose "name" table has a full name (3, 1, id 4) equal to the face name. An
// "OTTO" font or a header past the end gives none.
std::optional<Font> FindFont(const TtFontObject& file, bool allow);

// Directory record i of the font; none when the record lies past the end.
std::optional<TableRecord> Record(const TtFontObject& file, const Font& font, std::size_t i);
// Whether the record's data lies inside the file.
bool DataInside(const TtFontObject& file, const TableRecord& record);
// The first record with the tag whose record and data lie inside the file.
std::optional<TableRecord> FindTable(const TtFontObject& file, const Font& font, std::uint32_t tag);
// cmap version 0 with a (3, 1) subtable in format 4.
bool HasUnicodeCmap(const TtFontObject& file, const TableRecord& cmap);

}  // namespace xl::tt
}  // namespace pallux::render
