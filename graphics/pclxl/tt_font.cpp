/*
 * Finds a font in a TrueType file held in memory and looks up its tables. FindFont yields the
 * position and table count with which Record and FindTable walk the directory, and the records
 * they return lead to the name and cmap checks. Callers must test bounds before using the
 * big-endian readers, which take a bare pointer and check nothing. Results hold offsets from the
 * file start, not pointers.
 */
#include "graphics/pclxl/tt_font.h"

namespace pallux::render::xl::tt {
namespace {

// Comparing length with what is left after offset avoids a sum that could wrap. With size 100,
// offset 90 and length 20 fail because only 10 bytes are left.
bool Inside(const TtFontObject& file, std::size_t offset, std::size_t length) {
  return file.data != nullptr && offset <= file.size && length <= file.size - offset;
}

std::uint16_t Be16(const BYTE* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Be32(const BYTE* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

std::optional<Font> SfntAt(const TtFontObject& file, std::size_t offset) {
  // Room for the 12-byte header and the first 16-byte directory record.
  if (!Inside(file, offset, 28)) return std::nullopt;
  if (Be32(file.data + offset) == Tag("OTTO")) return std::nullopt;
  return Font{offset, Be16(file.data + offset + 4)};
}

// The name table holds a full name (platform 3, encoding 1, id 4) equal to the face name. The
// whole name must match: a shorter record that is only a prefix of the face ("Cambria" for
// "Cambria Math") names another font of the collection.
bool NameMatches(const TtFontObject& file, const TableRecord& name, std::u16string_view face) {
  if (!DataInside(file, name) || name.length < 6) return false;
  const BYTE* table = file.data + name.offset;
  const std::size_t count = Be16(table + 2);
  const std::size_t strings = Be16(table + 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 6 + 12 * i;
    // A record past the table ends the search, while one whose string lies outside is only
    // skipped.
    if (rec + 12 > name.length) return false;
    const BYTE* r = table + rec;
    if (Be16(r) != 3 || Be16(r + 2) != 1 || Be16(r + 6) != 4) continue;
    const std::size_t length = Be16(r + 8);
    const std::size_t start = strings + Be16(r + 10);
    if (start > name.length || length > name.length - start) continue;
    // The record's length is in bytes and the face's in UTF-16 units, so "Arial" needs 10.
    if (length != 2 * face.size()) continue;
    const BYTE* s = table + start;
    bool same = true;
    for (std::size_t k = 0; k < face.size() && same; ++k)
      same = Be16(s + 2 * k) == static_cast<std::uint16_t>(face[k]);
    if (same) return true;
  }
  return false;
}

}  // namespace

std::optional<Font> FindFont(const TtFontObject& file, bool allow) {
  if (!allow || !Inside(file, 0, 4)) return std::nullopt;
  if (Be32(file.data) != Tag("ttcf")) return SfntAt(file, 0);
  if (!Inside(file, 0, 16)) return std::nullopt;
  const std::size_t count = Be32(file.data + 8);
  for (std::size_t i = 0; i < count; ++i) {
    // The count comes from the file, so this check also stops the loop when the count is too
    // large.
    if (!Inside(file, 12 + 4 * i, 4)) return std::nullopt;
    const auto font = SfntAt(file, Be32(file.data + 12 + 4 * i));
    if (!font) continue;
    const auto name = FindTable(file, *font, Tag("name"));
    if (name && NameMatches(file, *name, file.faceName)) return font;
  }
  return std::nullopt;
}

// Only the record itself is checked here; its data needs DataInside before it is read.
std::optional<TableRecord> Record(const TtFontObject& file, const Font& font, std::size_t i) {
  const std::size_t at = font.offset + 12 + 16 * i;
  if (i >= font.tableCount || !Inside(file, at, 16)) return std::nullopt;
  const BYTE* p = file.data + at;
  return TableRecord{Be32(p), Be32(p + 4), Be32(p + 8), Be32(p + 12)};
}

bool DataInside(const TtFontObject& file, const TableRecord& record) {
  return Inside(file, record.offset, record.length);
}

std::optional<TableRecord> FindTable(const TtFontObject& file, const Font& font,
                                     std::uint32_t tag) {
  for (std::size_t i = 0; i < font.tableCount; ++i) {
    const auto record = Record(file, font, i);
    if (!record) return std::nullopt;
    if (record->tag == tag && DataInside(file, *record)) return record;
  }
  return std::nullopt;
}

bool HasUnicodeCmap(const TtFontObject& file, const TableRecord& cmap) {
  if (!DataInside(file, cmap) || cmap.length < 4) return false;
  const BYTE* table = file.data + cmap.offset;
  if (Be16(table) != 0) return false;
  const std::size_t count = Be16(table + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 4 + 8 * i;
    if (rec + 8 > cmap.length) return false;
    const BYTE* r = table + rec;
    if (Be16(r) != 3 || Be16(r + 2) != 1) continue;
    const std::size_t sub = Be32(r + 4);
    // The offset counts from the start of the cmap table, and two bytes must be left for the
    // format. A subtable in another format does not end the search.
    if (sub <= cmap.length && cmap.length - sub >= 2 && Be16(table + sub) == 4) return true;
  }
  return false;
}

}  // namespace pallux::render::xl::tt
