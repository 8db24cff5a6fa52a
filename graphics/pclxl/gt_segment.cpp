// The "GT" font segment: the TrueType tables a PCL XL printer needs to rasterise downloaded
// outline characters, with a table directory of their own. Glyph data goes per character.
#include <algorithm>
#include <array>
#include <cstring>

#include "graphics/core/pdev.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/pclxl/xl_encoder.h"

namespace pallux::render {
namespace {

using tt::TableRecord;
using tt::Tag;

constexpr std::array<std::uint32_t, 5> kGtTables = {Tag("cvt "), Tag("fpgm"), Tag("head"),
                                                    Tag("maxp"), Tag("prep")};
// The empty "gdir" entry stands where the glyph data would: after "fpgm" in tag order.
constexpr std::uint32_t kGdir = Tag("gdir");
constexpr std::uint32_t kFpgm = Tag("fpgm");
// At most the five tables and "gdir".
constexpr std::size_t kMaxEntries = kGtTables.size() + 1;
constexpr std::size_t kDirectoryHead = 12;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kPieceMax = 65535;

std::uint32_t Pad4(std::uint32_t n) {
  return (n + 3u) & ~3u;
}

struct GtDirectory {
  std::array<TableRecord, kMaxEntries> entries{};  // offsets still those of the font file
  std::size_t count = 0;
  std::size_t tables = 0;  // entries other than "gdir"
};

// Walks the font's own directory in order and keeps the segment's tables. Records that lie past
// the end of the file end the walk; tables whose data does not lie inside the file are skipped.
GtDirectory CollectTables(const TtFontObject& file, const tt::Font& font) {
  GtDirectory dir;
  bool gdirPlaced = false;
  for (std::size_t i = 0; i < font.tableCount; ++i) {
    const auto record = tt::Record(file, font, i);
    if (!record) break;
    if (!gdirPlaced && record->tag > kFpgm) {
      dir.entries[dir.count++] = TableRecord{kGdir, 0, 0, 0};
      gdirPlaced = true;
    }
    bool wanted = false;
    for (std::uint32_t tag : kGtTables) wanted = wanted || record->tag == tag;
    // A repeated tag is sent once, as the printer looks tables up by tag.
    for (std::size_t k = 0; k < dir.count && wanted; ++k)
      wanted = dir.entries[k].tag != record->tag;
    if (!wanted || !tt::DataInside(file, *record) || dir.count >= kMaxEntries) continue;
    dir.entries[dir.count++] = *record;
    ++dir.tables;
  }
  return dir;
}

int SendTable(OutputDevice* dev, const TtFontObject& file, const TableRecord& table) {
  const std::uint32_t padded = Pad4(table.length);
  int result = 1;
  for (std::uint32_t done = 0; done < padded && result > 0; done += kPieceMax) {
    const std::uint32_t piece = std::min(kPieceMax, padded - done);
    result = XlReadFontHeader(dev, static_cast<WORD>(piece));
    if (result <= 0) return result;
    // The table's own bytes, then the zero padding of its last piece.
    const std::uint32_t own = done < table.length ? std::min(piece, table.length - done) : 0;
    if (own > 0) result = xl::SendBytes(*dev, file.data + table.offset + done, own);
    if (result > 0 && own < piece) {
      static constexpr BYTE kZeros[4] = {};
      result = xl::SendBytes(*dev, kZeros, piece - own);
    }
  }
  return result;
}

}  // namespace

int XlWriteGtSegment(OutputDevice* dev, const TtFontObject& font, bool allowLookup) {
  const auto sfnt = tt::FindFont(font, allowLookup);
  if (!sfnt) return 0;
  GtDirectory dir = CollectTables(font, *sfnt);
  if (dir.tables == 0) return 0;

  // Offsets inside the segment: the tables follow the directory, each padded to 4 bytes.
  const auto count = static_cast<std::uint16_t>(dir.count);
  std::uint32_t next = static_cast<std::uint32_t>(kDirectoryHead + kEntrySize * count);
  std::array<std::uint32_t, kMaxEntries> offsets{};
  for (std::size_t i = 0; i < dir.count; ++i) {
    if (dir.entries[i].tag == kGdir) continue;
    offsets[i] = next;
    next += Pad4(dir.entries[i].length);
  }
  const std::uint32_t segmentSize = next;

  int result = XlReadFontHeader(dev, 6);
  if (result <= 0) return result;
  xl::Encoder head;
  head.Byte('G').Byte('T').Be32(segmentSize);
  if ((result = head.Send(*dev)) <= 0) return result;

  std::uint16_t power = 1;
  std::uint16_t log2 = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  const auto searchRange = static_cast<std::uint16_t>(16 * power);
  if ((result = XlReadFontHeader(dev, kDirectoryHead)) <= 0) return result;
  xl::Encoder header;
  header.Be32(0x00010000).Be16(count).Be16(searchRange).Be16(log2);
  header.Be16(static_cast<std::uint16_t>(16 * count - searchRange));
  if ((result = header.Send(*dev)) <= 0) return result;

  if ((result = XlReadFontHeader(dev, static_cast<WORD>(kEntrySize * count))) <= 0) return result;
  xl::Encoder entries;
  for (std::size_t i = 0; i < dir.count; ++i) {
    const TableRecord& r = dir.entries[i];
    entries.Be32(r.tag).Be32(r.checksum).Be32(offsets[i]).Be32(r.length);
  }
  if ((result = entries.Send(*dev)) <= 0) return result;

  for (std::size_t i = 0; i < dir.count; ++i) {
    if (dir.entries[i].tag == kGdir) continue;
    if ((result = SendTable(dev, font, dir.entries[i])) <= 0) return result;
  }
  return result;
}

int XlBuildGtSegment(PDEV* dev, const TtFontObject& font) {
  const bool limited = dev->model != nullptr && (dev->model->graphicsPrefs & kPrefTrueTypeClass0);
  return XlWriteGtSegment(dev, font, !limited);
}

int TtCheckTablesForXl(const TtFontObject& font, int enable) {
  if (enable == 0) return 0;
  const auto sfnt = tt::FindFont(font, true);
  if (!sfnt) return 0;
  constexpr std::array<std::uint32_t, 7> kRequired = {
      Tag("cmap"), Tag("head"), Tag("hhea"), Tag("hmtx"), Tag("maxp"), Tag("glyf"), Tag("loca")};
  for (std::uint32_t tag : kRequired)
    if (!tt::FindTable(font, *sfnt, tag)) return 0;
  const auto cmap = tt::FindTable(font, *sfnt, Tag("cmap"));
  return tt::HasUnicodeCmap(font, *cmap) ? 1 : 0;
}

}  // namespace pallux::render
