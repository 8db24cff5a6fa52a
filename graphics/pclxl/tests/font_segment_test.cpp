// The "GT" segment and the outline check, on TrueType fonts built in the test: the segment is
// read back from the stream and compared with the font it came from.
#include <algorithm>
#include <string>

#include "graphics/pclxl/pclxl.h"
#include "xl_test_support.h"

namespace pallux::render::testing {
namespace {

// Reads big-endian, as TrueType stores its numbers. at() throws past the end, so a segment that is
// too short fails the test instead of being read out of bounds, and the casts keep a top byte of
// 0x80 or more from shifting into the sign of an int.
std::uint32_t Be32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
         (std::uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}
std::uint16_t Be16At(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

// Tables of an ordinary font, in directory (tag) order.
std::vector<TtTable> OrdinaryTables() {
  // Other tests rely on places in this list: withCmap replaces index 1, and the large-table test
  // enlarges the last entry, prep. Of the tables that reach the segment, only maxp has a length
  // that is a multiple of 4 (32, against 6, 3, 54 and 5), so padding shows in the offsets.
  return {{"OS/2", Filled(20, 1)},
          {"cmap", CmapTable(3, 1, 4)},
          {"cvt ", Filled(6, 2)},
          {"fpgm", Filled(3, 3)},
          {"glyf", Filled(40, 4)},
          {"head", Filled(54, 5)},
          {"hhea", Filled(36, 6)},
          {"hmtx", Filled(8, 7)},
          {"loca", Filled(6, 8)},
          {"maxp", Filled(32, 9)},
          {"name", NameTable(u"Test Sans")},
          {"prep", Filled(5, 10)}};
}

// The segment as the printer reads it: the font header data of each ReadFontHeader, checked
// against its announced length, and the lengths themselves.
struct ReadBack {
  Bytes data;
  std::vector<long> pieces;
};

ReadBack ReadFontHeaders(const Bytes& stream) {
  ReadBack out;
  for (const XlOperator& op : ParseXl(stream)) {
    EXPECT_EQ(op.op, 0x50);
    const long length = op.attrs.at(0xA7).Int();
    EXPECT_EQ(static_cast<long>(op.embedded.size()), length);
    out.pieces.push_back(length);
    out.data.insert(out.data.end(), op.embedded.begin(), op.embedded.end());
  }
  return out;
}

struct Entry {
  std::string tag;
  std::uint32_t checksum, offset, length;
};

// Checks the segment head and directory and every table's bytes against the font; returns the
// directory entries.
std::vector<Entry> CheckSegment(const Bytes& segment, const Bytes& font) {
  std::vector<Entry> entries;
  EXPECT_EQ(segment.at(0), 'G');
  EXPECT_EQ(segment.at(1), 'T');
  const std::uint32_t size = Be32At(segment, 2);
  // The size field counts only what follows the two letters and itself, hence the 6 bytes dropped
  // here; table offsets count from this point too. The at() calls above have already thrown if the
  // segment is shorter than that.
  const Bytes body(segment.begin() + 6, segment.end());
  EXPECT_EQ(size, body.size());
  EXPECT_EQ(Be32At(body, 0), 0x00010000u);
  const std::uint16_t count = Be16At(body, 4);
  // power becomes the largest power of two not above count, and log2 its exponent. For 6 entries
  // they are 4 and 2, so the three search fields must hold 64, 2 and 96 - 64 = 32.
  std::uint16_t power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  EXPECT_EQ(Be16At(body, 6), 16 * power);
  EXPECT_EQ(Be16At(body, 8), log2);
  EXPECT_EQ(Be16At(body, 10), 16 * count - 16 * power);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    entries.push_back({std::string(body.begin() + at, body.begin() + at + 4), Be32At(body, at + 4),
                       Be32At(body, at + 8), Be32At(body, at + 12)});
  }
  // Each table's bytes are the font's table of the same tag.
  const std::uint16_t fontCount = Be16At(font, 4);
  for (const Entry& e : entries) {
    // gdir has no table in the font to compare with. Its checksum, offset and length must all be
    // zero, and OR-ing the three tests them at once.
    if (e.tag == "gdir") {
      EXPECT_EQ(e.checksum | e.offset | e.length, 0u);
      continue;
    }
    bool found = false;
    // The lookup reads a directory at the start of font, so callers pass a single font and not a
    // collection. An entry whose tag the font lacks leaves found false and fails below.
    for (std::size_t i = 0; i < fontCount && !found; ++i) {
      const std::size_t at = 12 + 16 * i;
      if (std::string(font.begin() + at, font.begin() + at + 4) != e.tag) continue;
      found = true;
      EXPECT_EQ(Be32At(font, at + 4), e.checksum) << e.tag;
      const std::uint32_t from = Be32At(font, at + 8);
      EXPECT_EQ(Be32At(font, at + 12), e.length) << e.tag;
      if (Be32At(font, at + 12) != e.length || e.offset + e.length > body.size()) continue;
      const Bytes want(font.begin() + from, font.begin() + from + e.length);
      const Bytes got(body.begin() + e.offset, body.begin() + e.offset + e.length);
      EXPECT_EQ(got, want) << e.tag;
    }
    EXPECT_TRUE(found) << e.tag;
  }
  return entries;
}

std::vector<std::string> Tags(const std::vector<Entry>& entries) {
  std::vector<std::string> tags;
  for (const Entry& e : entries) tags.push_back(e.tag);
  return tags;
}

TEST(GtSegmentTest, OrdinaryFontGetsFiveTablesAndGdir) {
  const Bytes font = BuildSfnt(OrdinaryTables());
  CaptureDevice dev;
  EXPECT_GT(XlWriteGtSegment(&dev, {font.data(), font.size(), u"Test Sans"}, true), 0);
  const ReadBack back = ReadFontHeaders(dev.Take());
  // Head, directory header, entries, then one piece per table.
  EXPECT_EQ(back.pieces, (std::vector<long>{6, 12, 96, 8, 4, 56, 32, 8}));
  const auto entries = CheckSegment(back.data, font);
  EXPECT_EQ(Tags(entries),
            (std::vector<std::string>{"cvt ", "fpgm", "gdir", "head", "maxp", "prep"}));
  // Offsets: after the directory, each table padded to 4; gdir takes no room.
  std::vector<std::uint32_t> offsets;
  for (const Entry& e : entries) offsets.push_back(e.offset);
  // The 12-byte header and 6 entries of 16 bytes end at 108. cvt takes 6 bytes padded to 8, giving
  // 116 for fpgm; its 3 padded to 4 give 120 for head; 54 padded to 56 give 176 for maxp; and 32
  // more give 208 for prep.
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{108, 116, 0, 120, 176, 208}));
  // prep begins at 208 and its 5 bytes are padded to 8, so the size after the segment head is 216.
  EXPECT_EQ(Be32At(back.data, 2), 216u - 0u);
}

TEST(GtSegmentTest, DirectoryEndingWithFpgmHasNoGdir) {
  const Bytes font = BuildSfnt({{"cvt ", Filled(4, 1)}, {"fpgm", Filled(9, 2)}});
  CaptureDevice dev;
  EXPECT_GT(XlWriteGtSegment(&dev, {font.data(), font.size(), {}}, true), 0);
  const auto entries = CheckSegment(ReadFontHeaders(dev.Take()).data, font);
  // In tag order gdir would come after fpgm; with no table following there, the directory is
  // expected to stay at two entries.
  EXPECT_EQ(Tags(entries), (std::vector<std::string>{"cvt ", "fpgm"}));
}

TEST(GtSegmentTest, FontWithoutFpgmStillGetsGdirBeforeHead) {
  const Bytes font =
      BuildSfnt({{"cvt ", Filled(4, 1)}, {"head", Filled(54, 2)}, {"maxp", Filled(32, 3)}});
  CaptureDevice dev;
  EXPECT_GT(XlWriteGtSegment(&dev, {font.data(), font.size(), {}}, true), 0);
  const auto entries = CheckSegment(ReadFontHeaders(dev.Take()).data, font);
  EXPECT_EQ(Tags(entries), (std::vector<std::string>{"cvt ", "gdir", "head", "maxp"}));
}

TEST(GtSegmentTest, LargeTableGoesInPiecesOf65535) {
  auto tables = OrdinaryTables();
  // prep is the last table of the segment, so its pieces are the last two. 70002 bytes are padded
  // to 70004, which splits into 65535 and 4469.
  tables.back().data = Filled(70002, 11);  // prep
  const Bytes font = BuildSfnt(tables);
  CaptureDevice dev;
  EXPECT_GT(XlWriteGtSegment(&dev, {font.data(), font.size(), {}}, true), 0);
  const ReadBack back = ReadFontHeaders(dev.Take());
  // Stops here on fewer than two pieces, as size() - 2 would wrap round and index outside the
  // vector.
  ASSERT_GE(back.pieces.size(), 2u);
  EXPECT_EQ(back.pieces[back.pieces.size() - 2], 65535);
  EXPECT_EQ(back.pieces.back(), 4469);
  const auto entries = CheckSegment(back.data, font);
  // The padding of the last piece is zeros.
  EXPECT_EQ(back.data.size() - 6, entries.back().offset + 70004u);
  EXPECT_EQ(back.data[back.data.size() - 1], 0);
  EXPECT_EQ(back.data[back.data.size() - 2], 0);
}

TEST(GtSegmentTest, CollectionPicksTheFontByFullName) {
  std::vector<TtTable> alpha = {{"head", Filled(54, 1)}, {"name", NameTable(u"Alpha")}};
  std::vector<TtTable> beta = {{"head", Filled(54, 2)}, {"name", NameTable(u"Beta")}};
  const Bytes file = BuildCollection({alpha, beta});
  CaptureDevice dev;
  EXPECT_GT(XlWriteGtSegment(&dev, {file.data(), file.size(), u"Beta"}, true), 0);
  const Bytes segment = ReadFontHeaders(dev.Take()).data;
  // The head table of Beta, found through the collection's second font.
  const Bytes want = Filled(54, 2);
  // CheckSegment cannot serve here because it expects a font directory at the start of the file,
  // so the segment is searched for Beta's table instead.
  EXPECT_TRUE(std::search(segment.begin(), segment.end(), want.begin(), want.end()) !=
              segment.end());
}

TEST(GtSegmentTest, NothingWrittenWhenTheFontIsNotFound) {
  std::vector<TtTable> alpha = {{"head", Filled(54, 1)}, {"name", NameTable(u"Cambria")}};
  const Bytes collection = BuildCollection({alpha});
  const Bytes single = BuildSfnt(OrdinaryTables());
  Bytes otto = single;
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  const Bytes noTables = BuildSfnt({{"cmap", CmapTable(3, 1, 4)}, {"glyf", Filled(8, 1)}});
  struct Case {
    const char* name;
    const Bytes& file;
    std::u16string face;
    bool allow;
  } cases[] = {
      {"prefix of the face is another font", collection, u"Cambria Math", true},
      {"class-0 limit", single, u"Test Sans", false},
      {"OTTO font", otto, u"Test Sans", true},
      {"none of the segment's tables", noTables, u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureDevice dev;
    EXPECT_EQ(XlWriteGtSegment(&dev, {c.file.data(), c.file.size(), c.face}, c.allow), 0);
    // A zero result is not enough: the bytes of a segment begun and then given up would still
    // stand in the stream.
    EXPECT_TRUE(dev.Take().empty());
  }
}

TEST(GtSegmentTest, ModelClass0SwitchWritesNothing) {
  const Bytes font = BuildSfnt(OrdinaryTables());
  TestPdev dev;
  auto model = std::make_shared<ModelDesc>();
  model->graphicsPrefs = kPrefTrueTypeClass0;
  dev->model = model;
  EXPECT_EQ(XlBuildGtSegment(dev.get(), {font.data(), font.size(), {}}), 0);
  EXPECT_TRUE(dev.Take().empty());
  // The same font with a fresh ModelDesc is written, which shows that the zero above came from the
  // switch and not from the font.
  dev->model = std::make_shared<ModelDesc>();
  EXPECT_GT(XlBuildGtSegment(dev.get(), {font.data(), font.size(), {}}), 0);
}

// Every truncation and a run of byte flips of a font and a collection: no read past the data,
// and a segment, when one is written, still parses.
TEST(GtSegmentTest, MalformedFontsAreReadWithinBounds) {
  const Bytes single = BuildSfnt(OrdinaryTables());
  const Bytes collection = BuildCollection({{{"head", Filled(54, 1)}, {"name", NameTable(u"A")}}});
  for (const Bytes* source : {&single, &collection}) {
    for (std::size_t cut = 0; cut < source->size(); ++cut) {
      // A copy of just the first cut bytes, so nothing of the rest of the font lies behind its
      // end. The first pass is an empty file. The results are ignored, since a cut may or may not
      // leave a usable font; ParseXl checks whatever was written.
      const Bytes file(source->begin(), source->begin() + cut);
      CaptureDevice dev;
      XlWriteGtSegment(&dev, {file.data(), file.size(), u"A"}, true);
      TtCheckTablesForXl({file.data(), file.size(), u"A"}, 1);
      ParseXl(dev.Take());
    }
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated. state runs
    // on through the rounds while file starts again from source, so a round has at most four
    // changed bytes and the damage does not pile up.
    std::uint32_t state = 12345;
    for (int round = 0; round < 1000; ++round) {
      Bytes file = *source;
      for (int k = 0; k < 4; ++k) {
        state = state * 1103515245u + 12345u;
        file[(state >> 8) % file.size()] = static_cast<std::uint8_t>(state >> 24);
      }
      CaptureDevice dev;
      XlWriteGtSegment(&dev, {file.data(), file.size(), u"A"}, true);
      TtCheckTablesForXl({file.data(), file.size(), u"A"}, 1);
      ParseXl(dev.Take());
    }
  }
}

// ---- The outline check.

TEST(TtCheckTablesTest, NeedsAllTablesAndAUnicodeFormat4Cmap) {
  auto without = [](const std::string& tag) {
    auto tables = OrdinaryTables();
    std::erase_if(tables, [&](const TtTable& t) { return t.tag == tag; });
    return BuildSfnt(tables);
  };
  auto withCmap = [](Bytes cmap) {
    auto tables = OrdinaryTables();
    tables[1].data = std::move(cmap);
    return BuildSfnt(tables);
  };
  const Bytes good = BuildSfnt(OrdinaryTables());
  struct Case {
    const char* name;
    Bytes file;
    int enable;
    int expected;
  } cases[] = {
      {"complete font", good, 1, 1},
      {"disabled", good, 0, 0},
      {"no loca", without("loca"), 1, 0},
      {"no hhea", without("hhea"), 1, 0},
      {"no glyf", without("glyf"), 1, 0},
      {"symbol cmap only", withCmap(CmapTable(3, 0, 4)), 1, 0},
      {"unicode cmap in format 6", withCmap(CmapTable(3, 1, 6)), 1, 0},
      {"cmap version 1", withCmap([] {
         Bytes c = CmapTable(3, 1, 4);
         // The version is the first 16-bit number of cmap, high byte first, so this sets it to 1
         // and leaves the rest as the complete font has it.
         c[1] = 1;
         return c;
       }()),
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TtCheckTablesForXl({c.file.data(), c.file.size(), u"Test Sans"}, c.enable),
              c.expected);
  }
}

TEST(TtCheckTablesTest, CollectionFontFoundByName) {
  // The first font has nothing but a name, so a check that looked at it instead of the named
  // second one would give 0.
  const Bytes file = BuildCollection({{{"name", NameTable(u"Other")}}, OrdinaryTables()});
  EXPECT_EQ(TtCheckTablesForXl({file.data(), file.size(), u"Test Sans"}, 1), 1);
  EXPECT_EQ(TtCheckTablesForXl({file.data(), file.size(), u"Missing"}, 1), 0);
}

}  // namespace
}  // namespace pallux::render::testing
