/*
 * Reads big-endian TrueType data in place: it picks a font from a file or collection, finds its
 * tables, maps characters to glyphs and gives a glyph's advance and left side bearing. The Tt
 * functions take raw pointers and an end, the tt functions a TtFontObject with offsets, and both
 * check their reads through the same Span helpers. A caller goes from TtFindFontByName to a font
 * header, through TtFindTable to a table, and then to TtCmapLookup or TtGetHMetrics. Results point
 * or refer into the caller's bytes and are of use only while those live. Malformed or short input
 * ends in null, nullopt, false or 0.
 */
#include "graphics/font/truetype.h"

#include <algorithm>

#include "platform/base/bytes.h"

namespace pallux::render {
namespace {

using base::loadBe16;
using base::loadBe32;
using tt::Font;
using tt::TableRecord;
using tt::Tag;

// Bytes from p up to the end of the data; every read goes through `Has`, which never adds an
// offset to a length, so no offset or length from the file can wrap the check.
struct Span {
  const BYTE* p = nullptr;
  std::size_t n = 0;
  // The order matters, as n - offset would wrap if offset were larger than n. With n = 100, offset
  // 96 passes with length 4 and fails with length 5. A null span refuses even a length of 0.
  bool Has(std::size_t offset, std::size_t length) const {
    return p != nullptr && offset <= n && length <= n - offset;
  }
};

// A null or reversed range becomes an empty span, so callers need no null checks of their own
// before asking Has.
Span SpanTo(const BYTE* p, const BYTE* end) {
  if (p == nullptr || end == nullptr || end < p) return {};
  return {p, static_cast<std::size_t>(end - p)};
}

Span FileSpan(const TtFontObject& file) {
  return file.data != nullptr ? Span{file.data, file.size} : Span{};
}

std::optional<Font> SfntAt(const TtFontObject& file, std::size_t offset) {
  // 28 bytes are the 12-byte header and one 16-byte table record.
  if (!FileSpan(file).Has(offset, 28)) return std::nullopt;
  // "OTTO" marks an OpenType font with CFF outlines, which is refused here as in TtGetSfntHeader.
  if (loadBe32(file.data + offset) == Tag("OTTO")) return std::nullopt;
  return Font{offset, loadBe16(file.data + offset + 4)};
}

// Walks the directory for the tag. `budget` counts the records a whole search may look at: the
// directories of a real collection's fonts lie side by side in the file, so together they hold
// no more records than the file has room for; a crafted collection whose fonts share one huge
// directory would otherwise be walked once per font.
std::optional<TableRecord> FindTableCounted(const TtFontObject& file, const Font& font,
                                            std::uint32_t tag, std::size_t* budget) {
  for (std::size_t i = 0; i < font.tableCount; ++i) {
    if (budget != nullptr) {
      if (*budget == 0) return std::nullopt;
      --*budget;
    }
    const auto record = tt::Record(file, font, i);
    if (!record) return std::nullopt;
    // A record with the right tag but data outside the file is passed over and the walk goes on,
    // so a returned record's offset and length can be used without another check.
    if (record->tag == tag && tt::DataInside(file, *record)) return record;
  }
  return std::nullopt;
}

// The face without anything from its first terminating zero on.
std::u16string_view CutAtZero(std::u16string_view face) {
  const std::size_t zero = face.find(u'\0');
  return zero == std::u16string_view::npos ? face : face.substr(0, zero);
}

// The comparison is exact, including case, and any language's full name will do. A record cut off
// by the end of the table ends the search without a match.
bool NameMatchesIn(Span table, std::u16string_view face) {
  face = CutAtZero(face);
  if (!table.Has(0, 6)) return false;
  const std::size_t count = loadBe16(table.p + 2);
  const std::size_t strings = loadBe16(table.p + 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 6 + 12 * i;
    if (!table.Has(rec, 12)) return false;
    const BYTE* r = table.p + rec;
    // Platform 3, encoding 1, name 4 is the Windows Unicode full name, stored as big-endian
    // UTF-16. That is why a 9-character face needs a record of 18 bytes.
    if (loadBe16(r) != 3 || loadBe16(r + 2) != 1 || loadBe16(r + 6) != 4) continue;
    const std::size_t length = loadBe16(r + 8);
    const std::size_t start = strings + loadBe16(r + 10);
    // Equal lengths: a record that is only a prefix of the face ("Cambria" for "Cambria Math")
    // names another font of the collection.
    if (!table.Has(start, length) || length != 2 * face.size()) continue;
    const BYTE* s = table.p + start;
    bool same = true;
    for (std::size_t k = 0; k < face.size() && same; ++k)
      same = loadBe16(s + 2 * k) == static_cast<std::uint16_t>(face[k]);
    if (same) return true;
  }
  return false;
}

// Stricter than TtCmapLookup: only a platform 3, encoding 1 subtable in format 4 counts, while the
// lookup takes any encoding of platform 3 and also format 0.
bool HasUnicodeCmapIn(Span cmap) {
  if (!cmap.Has(0, 4) || loadBe16(cmap.p) != 0) return false;
  const std::size_t count = loadBe16(cmap.p + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 4 + 8 * i;
    if (!cmap.Has(rec, 8)) return false;
    const BYTE* r = cmap.p + rec;
    if (loadBe16(r) != 3 || loadBe16(r + 2) != 1) continue;
    // Subtable offsets count from the start of the cmap, not from the record.
    const std::size_t sub = loadBe32(r + 4);
    if (cmap.Has(sub, 2) && loadBe16(cmap.p + sub) == 4) return true;
  }
  return false;
}

std::uint32_t Format0(Span sub, std::uint32_t code) {
  if (code >= 256 || !sub.Has(6, 256)) return 0;
  // One glyph byte per code follows a 6-byte header, so code 65 is read at byte 71.
  return sub.p[6 + code];
}

std::uint32_t Format4(Span sub, std::uint32_t code) {
  if (code > 0xFFFF || !sub.Has(0, 14)) return 0;
  const std::size_t segments = loadBe16(sub.p + 6) / 2;
  const std::size_t ends = 14;
  // Two reserved bytes separate the end codes from the start codes. With 2 segments the arrays
  // begin at 14, 20, 24 and 28, and the last one stops at 32.
  const std::size_t starts = ends + 2 * segments + 2;
  const std::size_t deltas = starts + 2 * segments;
  const std::size_t ranges = deltas + 2 * segments;
  // One check covers all four arrays, so the search and the reads by segment below need none.
  if (!sub.Has(0, ranges + 2 * segments)) return 0;
  // Segments are sorted by end code, so the first one whose end is not below the code is the only
  // candidate.
  std::size_t i = 0;
  while (i < segments && loadBe16(sub.p + ends + 2 * i) < code) ++i;
  if (i == segments) return 0;
  const std::uint32_t start = loadBe16(sub.p + starts + 2 * i);
  // The code falls in a gap: with segments 32-126 and 160-255, code 130 stops at the second, which
  // starts too late.
  if (start > code) return 0;
  const std::uint16_t delta = loadBe16(sub.p + deltas + 2 * i);
  const std::size_t rangeOffset = loadBe16(sub.p + ranges + 2 * i);
  // The delta is added modulo 65536, which lets it act as a negative number: code 65 with delta
  // 65507 gives 65572, which wraps to glyph 36.
  if (rangeOffset == 0) return (code + delta) & 0xFFFFu;
  // The glyph array entry is addressed from the idRangeOffset entry itself.
  const std::size_t entry = ranges + 2 * i + rangeOffset + 2 * (code - start);
  // With ranges at 28, segment 0, a range offset of 4 and a code 3 past the start, the entry is at
  // 28 + 4 + 6 = 38. The offset comes from the file, so it needs its own check.
  if (!sub.Has(entry, 2)) return 0;
  const std::uint32_t glyph = loadBe16(sub.p + entry);
  // A stored 0 means no glyph and must stay 0; adding the delta would turn it into some other
  // glyph.
  return glyph == 0 ? 0 : (glyph + delta) & 0xFFFFu;
}

}  // namespace

const BYTE* TtGetCollectionHeader(const BYTE* data, const BYTE* end) {
  const Span s = SpanTo(data, end);
  return s.Has(0, 16) && loadBe32(data) == Tag("ttcf") ? data : nullptr;
}

const BYTE* TtGetSfntHeader(const BYTE* data, const BYTE* end) {
  const Span s = SpanTo(data, end);
  return s.Has(0, 28) && loadBe32(data) != Tag("OTTO") ? data : nullptr;
}

// Table offsets count from the start of the file even for a font inside a collection, so both
// pointers are needed and must belong to the same buffer.
const BYTE* TtFindTable(const BYTE* fontHeader, std::uint32_t tag, const BYTE* fileStart,
                        const BYTE* end) {
  const Span file = SpanTo(fileStart, end);
  if (fontHeader == nullptr || fontHeader < fileStart) return nullptr;
  const std::size_t offset = static_cast<std::size_t>(fontHeader - fileStart);
  if (!file.Has(offset, 6)) return nullptr;
  const TtFontObject object{file.p, file.n, {}};
  const auto record = tt::FindTable(object, Font{offset, loadBe16(fontHeader + 4)}, tag);
  return record ? fileStart + record->offset : nullptr;
}

int TtCmapSubtableLookup(const BYTE* subtable, std::uint32_t code, std::uint32_t* glyph,
                         const BYTE* end) {
  const Span sub = SpanTo(subtable, end);
  std::uint32_t found = 0;
  if (sub.Has(0, 2)) {
    const std::uint16_t format = loadBe16(subtable);
    if (format == 0) found = Format0(sub, code);
    if (format == 4) found = Format4(sub, code);
  }
  // Written on a miss too, so an unknown format reads the same as an unmapped character.
  if (glyph != nullptr) *glyph = found;
  return found != 0 ? 1 : 0;
}

int TtCmapLookup(const BYTE* cmap, std::uint32_t code, std::uint32_t* glyph, const BYTE* end) {
  // Cleared first, so the early returns below also leave 0 behind.
  if (glyph != nullptr) *glyph = 0;
  const Span table = SpanTo(cmap, end);
  if (!table.Has(0, 4) || loadBe16(cmap) != 0) return 0;
  const std::size_t count = loadBe16(cmap + 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 4 + 8 * i;
    if (!table.Has(rec, 8)) return 0;
    const BYTE* r = cmap + rec;
    const std::size_t sub = loadBe32(r + 4);
    if (loadBe16(r) != 3 || !table.Has(sub, 2)) continue;
    // The first platform 3 subtable that maps the code wins; one that lacks it lets the search go
    // on to the next.
    if (TtCmapSubtableLookup(cmap + sub, code, glyph, end)) return 1;
  }
  return 0;
}

int TtGetHMetrics(const BYTE* hhea, const BYTE* hmtx, const BYTE* end, std::uint32_t glyphCount,
                  std::uint32_t glyph, std::uint16_t* advance, std::int16_t* leftSideBearing) {
  std::uint16_t a = 0;
  std::int16_t b = 0;
  bool ok = false;
  const Span head = SpanTo(hhea, end);
  const Span metrics = SpanTo(hmtx, end);
  if (head.Has(0, 36) && glyphCount > 0) {
    const std::size_t n = loadBe16(hhea + 34);
    // A glyph past the end is read as the last one; the glyphCount > 0 test above keeps the
    // subtraction from wrapping.
    const std::size_t g = std::min<std::size_t>(glyph, glyphCount - 1);
    if (n > 0 && g < n && metrics.Has(4 * g, 4)) {
      a = loadBe16(hmtx + 4 * g);
      b = static_cast<std::int16_t>(loadBe16(hmtx + 4 * g + 2));
      ok = true;
    } else if (n > 0 && g >= n && metrics.Has(4 * (n - 1), 4) &&
               metrics.Has(4 * n + 2 * (g - n), 2)) {
      // Glyphs from n on share the last full record's advance and have their own bearing in a list
      // of 2-byte values after the n records. With n = 3 and g = 5 the advance is at byte 8 and
      // the bearing at 12 + 4 = 16.
      a = loadBe16(hmtx + 4 * (n - 1));
      b = static_cast<std::int16_t>(loadBe16(hmtx + 4 * n + 2 * (g - n)));
      ok = true;
    }
  }
  if (advance != nullptr) *advance = a;
  if (leftSideBearing != nullptr) *leftSideBearing = b;
  return ok ? 1 : 0;
}

bool TtNameMatches(const BYTE* nameTable, std::u16string_view face, const BYTE* end) {
  return NameMatchesIn(SpanTo(nameTable, end), face);
}

const BYTE* TtFindFontByName(std::u16string_view face, bool allow, const BYTE* fileStart,
                             const BYTE* end) {
  const Span file = SpanTo(fileStart, end);
  const auto font = tt::FindFont(TtFontObject{file.p, file.n, face}, allow);
  return font ? fileStart + font->offset : nullptr;
}

// Bounded by the end of the data, since a bare pointer carries no table length; tt::HasUnicodeCmap
// stops at the record's length instead.
bool TtHasUnicodeCmap(const BYTE* cmap, const BYTE* end) {
  return HasUnicodeCmapIn(SpanTo(cmap, end));
}

namespace tt {

std::optional<Font> FindFont(const TtFontObject& file, bool allow) {
  const Span s = FileSpan(file);
  if (!allow || !s.Has(0, 4)) return std::nullopt;
  // A file that is not a collection holds one font, which is returned without comparing its name
  // to the wanted face.
  if (loadBe32(file.data) != Tag("ttcf")) return SfntAt(file, 0);
  if (!s.Has(0, 16)) return std::nullopt;
  const std::size_t count = loadBe32(file.data + 8);
  // A record takes 16 bytes, so a 1600-byte file gets a budget of 101 records, shared by all fonts
  // of the collection.
  std::size_t budget = file.size / 16 + 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (!s.Has(12 + 4 * i, 4)) return std::nullopt;
    const auto font = SfntAt(file, loadBe32(file.data + 12 + 4 * i));
    // A CFF font or an offset outside the file rules out just this entry, not the rest of the
    // collection.
    if (!font) continue;
    const auto name = FindTableCounted(file, *font, Tag("name"), &budget);
    if (name && NameMatchesIn(Span{file.data + name->offset, name->length}, file.faceName))
      return font;
    // Tested after the name, so a match found with the last unit of the budget still counts.
    if (budget == 0) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TableRecord> Record(const TtFontObject& file, const Font& font, std::size_t i) {
  // Records follow the 12-byte header, so for a font at offset 0 record 2 starts at byte 44.
  const std::size_t at = font.offset + 12 + 16 * i;
  if (i >= font.tableCount || !FileSpan(file).Has(at, 16)) return std::nullopt;
  const BYTE* p = file.data + at;
  return TableRecord{loadBe32(p), loadBe32(p + 4), loadBe32(p + 8), loadBe32(p + 12)};
}

bool DataInside(const TtFontObject& file, const TableRecord& record) {
  return FileSpan(file).Has(record.offset, record.length);
}

std::optional<TableRecord> FindTable(const TtFontObject& file, const Font& font,
                                     std::uint32_t tag) {
  return FindTableCounted(file, font, tag, nullptr);
}

bool HasUnicodeCmap(const TtFontObject& file, const TableRecord& cmap) {
  // The record is the caller's and may not have come from FindTable, so its range is checked
  // before a pointer is formed from it.
  if (!DataInside(file, cmap)) return false;
  return HasUnicodeCmapIn(Span{file.data + cmap.offset, cmap.length});
}

}  // namespace tt
}  // namespace pallux::render
