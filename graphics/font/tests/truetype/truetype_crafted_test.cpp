// The TrueType reads on small crafted files: character maps, horizontal metrics, names and
// collections, and files that are truncated, point past their end or make a search loop.
// Every file is its own exact-size allocation, so a read past the end shows under the
// sanitizers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graphics/font/truetype.h"
#include "graphics/font/truetype_glyphs.h"

namespace pallux::render {
namespace {

using Bytes = std::vector<BYTE>;
using tt::Tag;

struct Be {
  Bytes b;
  Be& u8(unsigned v) {
    b.push_back(static_cast<BYTE>(v));
    return *this;
  }
  Be& u16(unsigned v) { return u8(v >> 8).u8(v); }
  Be& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Be& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// A single font: the sfnt header, its directory and the tables in order (each padded to 4).
Bytes Sfnt(const std::vector<std::pair<std::uint32_t, Bytes>>& tables, std::size_t base = 0) {
  Be out;
  out.u32(0x00010000).u16(static_cast<unsigned>(tables.size())).u16(0).u16(0).u16(0);
  std::size_t offset = base + 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    out.u32(tag)
        .u32(0)
        .u32(static_cast<std::uint32_t>(offset))
        .u32(static_cast<std::uint32_t>(data.size()));
    offset += (data.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    out.bytes(data);
    while (out.b.size() % 4) out.u8(0);
  }
  return out.b;
}

// A name table with one (3, 1, 4) full name per entry.
Bytes NameTable(const std::vector<std::u16string>& fullNames) {
  Be out;
  const unsigned count = static_cast<unsigned>(fullNames.size());
  out.u16(0).u16(count).u16(6 + 12 * count);
  unsigned at = 0;
  for (const auto& n : fullNames) {
    out.u16(3).u16(1).u16(0x409).u16(4).u16(static_cast<unsigned>(2 * n.size())).u16(at);
    at += static_cast<unsigned>(2 * n.size());
  }
  for (const auto& n : fullNames)
    for (char16_t c : n) out.u16(c);
  return out.b;
}

// A collection of the fonts, each built for its place in the file.
Bytes Collection(const std::vector<std::vector<std::pair<std::uint32_t, Bytes>>>& fonts) {
  Be out;
  out.u32(Tag("ttcf")).u32(0x00010000).u32(static_cast<std::uint32_t>(fonts.size()));
  std::size_t offset = 12 + 4 * fonts.size();
  std::vector<Bytes> built;
  for (const auto& f : fonts) {
    out.u32(static_cast<std::uint32_t>(offset));
    built.push_back(Sfnt(f, offset));
    offset += built.back().size();
  }
  for (const auto& f : built) out.bytes(f);
  return out.b;
}

// A format 4 subtable of the segments (end, start, delta, range offset) and a glyph array.
struct Segment {
  unsigned end, start, delta, rangeOffset;
};
Bytes Format4(const std::vector<Segment>& segs, const std::vector<unsigned>& glyphs = {}) {
  Be out;
  const unsigned n = static_cast<unsigned>(segs.size());
  out.u16(4).u16(16 + 8 * n + 2 * static_cast<unsigned>(glyphs.size())).u16(0).u16(2 * n);
  out.u16(0).u16(0).u16(0);
  for (const auto& s : segs) out.u16(s.end);
  out.u16(0);
  for (const auto& s : segs) out.u16(s.start);
  for (const auto& s : segs) out.u16(s.delta);
  for (const auto& s : segs) out.u16(s.rangeOffset);
  for (unsigned g : glyphs) out.u16(g);
  return out.b;
}

Bytes Format0(BYTE glyphOfA) {
  Be out;
  out.u16(0).u16(262).u16(0);
  for (int code = 0; code < 256; ++code) out.u8(code == 'A' ? glyphOfA : 0);
  return out.b;
}

// A cmap of the (platform, encoding) subtables in order.
Bytes Cmap(const std::vector<std::tuple<unsigned, unsigned, Bytes>>& subtables,
           unsigned version = 0) {
  Be out;
  const unsigned n = static_cast<unsigned>(subtables.size());
  out.u16(version).u16(n);
  std::uint32_t offset = 4 + 8 * n;
  for (const auto& [platform, encoding, data] : subtables) {
    out.u16(platform).u16(encoding).u32(offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& s : subtables) out.bytes(std::get<2>(s));
  return out.b;
}

// ---- Character maps ----

struct CmapCase {
  const char* name;
  Bytes cmap;
  std::uint32_t code;
  std::uint32_t glyph;  // 0: not mapped
};

// Segments: 'A'..'Z' by delta -29; 0x100..0x102 through the glyph array (the middle one not
// mapped); the final 0xFFFF segment.
Bytes Format4Sample() {
  return Format4({{'Z', 'A', 0x10000 - 29, 0}, {0x102, 0x100, 5, 4}, {0xFFFF, 0xFFFF, 1, 0}},
                 {40, 0, 42});
}

class CmapLookupTest : public ::testing::TestWithParam<CmapCase> {};

TEST_P(CmapLookupTest, MapsTheCode) {
  const Bytes cmap = GetParam().cmap;
  std::uint32_t glyph = 999;
  const int found = TtCmapLookup(cmap.data(), GetParam().code, &glyph, cmap.data() + cmap.size());
  EXPECT_EQ(glyph, GetParam().glyph);
  EXPECT_EQ(found, GetParam().glyph != 0 ? 1 : 0);
}

Bytes Truncated(Bytes b, std::size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmapLookupTest,
    ::testing::Values(
        CmapCase{"DeltaMapsAToGlyph36", Cmap({{3, 1, Format4Sample()}}), 'A', 36},
        CmapCase{"DeltaWrapsAt16Bits", Cmap({{3, 1, Format4Sample()}}), 'Z', 61},
        CmapCase{"BelowTheSegmentStart", Cmap({{3, 1, Format4Sample()}}), '@', 0},
        CmapCase{"RangeOffsetReadsTheGlyphArray", Cmap({{3, 1, Format4Sample()}}), 0x100, 45},
        CmapCase{"ZeroArrayEntryIsNotMapped", Cmap({{3, 1, Format4Sample()}}), 0x101, 0},
        CmapCase{"LastArrayEntry", Cmap({{3, 1, Format4Sample()}}), 0x102, 47},
        CmapCase{"ArrayEntryPastTheEnd", Cmap({{3, 1, Truncated(Format4Sample(), 2)}}), 0x102, 0},
        CmapCase{"SegmentArraysPastTheEnd", Cmap({{3, 1, Truncated(Format4Sample(), 12)}}), 'A', 0},
        CmapCase{"CodeAboveSixteenBits", Cmap({{3, 1, Format4Sample()}}), 0x10041, 0},
        CmapCase{"Format0", Cmap({{3, 0, Format0(7)}}), 'A', 7},
        CmapCase{"Format0ArrayPastTheEnd", Cmap({{3, 0, Truncated(Format0(7), 1)}}), 'A', 0},
        CmapCase{"OtherFormatsAreNotRead", Cmap({{3, 1, Be{}.u16(6).u16(0).u16(0).b}}), 'A', 0},
        CmapCase{"OnlyPlatform3", Cmap({{1, 0, Format0(7)}}), 'A', 0},
        CmapCase{"FirstSubtableThatMapsWins", Cmap({{3, 0, Format0(0)}, {3, 1, Format4Sample()}}),
                 'A', 36},
        CmapCase{"VersionOtherThan0", Cmap({{3, 1, Format4Sample()}}, 1), 'A', 0},
        CmapCase{"RecordsPastTheEnd", Truncated(Cmap({{3, 1, Format4Sample()}}), 50), 'A', 0},
        CmapCase{"SubtableOffsetPastTheEnd", Be{}.u16(0).u16(1).u16(3).u16(1).u32(0xFFFFFFF0).b,
                 'A', 0},
        CmapCase{"EmptyData", Bytes{}, 'A', 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmapTest, UnicodeCmapNeedsAFormat4SubtableOf3And1) {
  const struct {
    Bytes cmap;
    bool unicode;
  } cases[] = {
      {Cmap({{3, 1, Format4Sample()}}), true},
      {Cmap({{3, 0, Format0(1)}, {3, 1, Format4Sample()}}), true},
      {Cmap({{3, 1, Format0(1)}}), false},
      {Cmap({{3, 0, Format4Sample()}}), false},
      {Cmap({{3, 1, Format4Sample()}}, 1), false},
      {Be{}.u16(0).u16(1).u16(3).u16(1).u32(12).b, false},  // subtable starts at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TtHasUnicodeCmap(c.cmap.data(), c.cmap.data() + c.cmap.size()), c.unicode);
  }
}

// ---- Horizontal metrics ----

Bytes Hhea(unsigned metrics) {
  Be out;
  for (int i = 0; i < 34; ++i) out.u8(0);
  out.u16(metrics);
  return out.b;
}

TEST(HMetricsTest, GlyphsAfterTheLastMetricTakeItsAdvanceAndTheirOwnBearing) {
  // Three metrics (advance, bearing), then the bearings of glyphs 3 and 4.
  const Bytes hmtx = Be{}.u16(500).u16(10).u16(600).u16(0xFFF6).u16(700).u16(30).u16(44).u16(55).b;
  const Bytes hhea = Hhea(3);
  // hhea and hmtx as one block of data so both are bounded by its end.
  Bytes data = hhea;
  data.insert(data.end(), hmtx.begin(), hmtx.end());
  const BYTE* h = data.data();
  const BYTE* m = data.data() + hhea.size();
  const BYTE* end = data.data() + data.size();
  const struct {
    std::uint32_t glyph;
    std::uint16_t advance;
    std::int16_t bearing;
  } cases[] = {{0, 500, 10}, {1, 600, -10}, {2, 700, 30},
               {3, 700, 44}, {4, 700, 55},  {9, 700, 55}};  // limited to the last glyph
  for (const auto& c : cases) {
    std::uint16_t advance = 0;
    std::int16_t bearing = 0;
    EXPECT_EQ(TtGetHMetrics(h, m, end, 5, c.glyph, &advance, &bearing), 1) << c.glyph;
    EXPECT_EQ(advance, c.advance) << c.glyph;
    EXPECT_EQ(bearing, c.bearing) << c.glyph;
  }
}

TEST(HMetricsTest, FailsCleanlyWithoutMetricsOrPastTheEnd) {
  const Bytes hmtx = Be{}.u16(500).u16(10).u16(600).u16(20).u16(33).b;
  struct Case {
    const char* name;
    Bytes hhea;
    std::size_t hmtxBytes;  // of hmtx kept
    std::uint32_t glyphCount, glyph;
  };
  const Case cases[] = {
      {"NoMetrics", Hhea(0), hmtx.size(), 3, 0},
      {"NoGlyphs", Hhea(2), hmtx.size(), 0, 0},
      {"MetricPastTheEnd", Hhea(2), 6, 3, 1},
      {"LastMetricPastTheEnd", Hhea(2), 6, 3, 2},
      {"BearingPastTheEnd", Hhea(2), 9, 3, 2},
      {"MoreMetricsThanTheTableHolds", Hhea(60000), hmtx.size(), 60000, 59999},
  };
  for (const auto& c : cases) {
    Bytes data = c.hhea;
    data.insert(data.end(), hmtx.begin(), hmtx.begin() + static_cast<long>(c.hmtxBytes));
    std::uint16_t advance = 1;
    std::int16_t bearing = 1;
    EXPECT_EQ(TtGetHMetrics(data.data(), data.data() + c.hhea.size(), data.data() + data.size(),
                            c.glyphCount, c.glyph, &advance, &bearing),
              0)
        << c.name;
    EXPECT_EQ(advance, 0) << c.name;
    EXPECT_EQ(bearing, 0) << c.name;
  }
  // "hhea" one byte short at the end of the data.
  Bytes data = hmtx;
  const Bytes hhea = Hhea(2);
  data.insert(data.end(), hhea.begin(), hhea.end() - 1);
  std::uint16_t advance = 1;
  std::int16_t bearing = 1;
  EXPECT_EQ(TtGetHMetrics(data.data() + hmtx.size(), data.data(), data.data() + data.size(), 3, 0,
                          &advance, &bearing),
            0);
  EXPECT_EQ(advance, 0);
  // The same for a glyph read for download.
  tt::GlyphTables tables;
  tables.hmtx = data.data();
  tables.hhea = data.data() + hmtx.size();
  tables.end = data.data() + data.size();
  tables.glyphCount = 3;
  EXPECT_FALSE(tt::hMetrics(tables, 0, &advance, &bearing));
}

// ---- Names, fonts and collections ----

TEST(NameTest, WholeNamesMatchOnly) {
  const Bytes name = NameTable({u"Cambria", u"Sample Sans Bold"});
  const BYTE* end = name.data() + name.size();
  const struct {
    std::u16string face;
    bool matches;
  } cases[] = {
      {u"Cambria", true},
      {u"Sample Sans Bold", true},
      {u"Cambria Math", false},  // the record is only a prefix of the face
      {u"Cambri", false},        // the face is only a prefix of the record
      {u"cambria", false},
      {std::u16string(u"Cambria\0junk", 12), true},  // the face ends at its terminator
      {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TtNameMatches(name.data(), c.face, end), c.matches)
        << std::string(c.face.begin(), c.face.end());
}

TEST(NameTest, RecordsOfOtherPlatformsOrPastTheEndDoNotMatch) {
  Bytes other = NameTable({u"Cambria"});
  other[7] = 1;  // platform 1
  EXPECT_FALSE(TtNameMatches(other.data(), u"Cambria", other.data() + other.size()));
  const Bytes name = NameTable({u"Cambria"});
  EXPECT_FALSE(TtNameMatches(name.data(), u"Cambria", name.data() + name.size() - 1));
  EXPECT_FALSE(TtNameMatches(name.data(), u"Cambria", name.data() + 10));
}

std::vector<std::pair<std::uint32_t, Bytes>> NamedFont(const std::u16string& name) {
  return {{Tag("cmap"), Cmap({{3, 1, Format4Sample()}})}, {Tag("name"), NameTable({name})}};
}

TEST(FontTest, CollectionsAreSearchedByWholeFullName) {
  const Bytes file =
      Collection({NamedFont(u"Cambria"), NamedFont(u"Cambria Math"), NamedFont(u"Other")});
  const BYTE* start = file.data();
  const BYTE* end = start + file.size();
  ASSERT_EQ(TtGetCollectionHeader(start, end), start);
  auto offsetOf = [&](int i) {
    return static_cast<std::ptrdiff_t>((file[12 + 4 * i] << 24) | (file[13 + 4 * i] << 16) |
                                       (file[14 + 4 * i] << 8) | file[15 + 4 * i]);
  };
  EXPECT_EQ(TtFindFontByName(u"Cambria", true, start, end) - start, offsetOf(0));
  EXPECT_EQ(TtFindFontByName(u"Cambria Math", true, start, end) - start, offsetOf(1));
  EXPECT_EQ(TtFindFontByName(u"Other", true, start, end) - start, offsetOf(2));
  EXPECT_EQ(TtFindFontByName(u"Missing", true, start, end), nullptr);
  EXPECT_EQ(TtFindFontByName(u"Cambria", false, start, end), nullptr);
  // The tables of the font found are its own.
  const BYTE* math = TtFindFontByName(u"Cambria Math", true, start, end);
  EXPECT_TRUE(TtNameMatches(TtFindTable(math, Tag("name"), start, end), u"Cambria Math", end));
}

TEST(FontTest, SingleFontsAndTheirHeaders) {
  const Bytes file = Sfnt(NamedFont(u"Solo"));
  const BYTE* start = file.data();
  const BYTE* end = start + file.size();
  EXPECT_EQ(TtFindFontByName(u"anything", true, start, end), start);
  EXPECT_EQ(TtFindFontByName(u"Solo", false, start, end), nullptr);
  EXPECT_EQ(TtGetCollectionHeader(start, end), nullptr);
  EXPECT_EQ(TtGetSfntHeader(start, end), start);
  EXPECT_EQ(TtGetSfntHeader(start, start + 27), nullptr);
  Bytes otto = file;
  otto[0] = 'O', otto[1] = 'T', otto[2] = 'T', otto[3] = 'O';
  EXPECT_EQ(TtGetSfntHeader(otto.data(), otto.data() + otto.size()), nullptr);
  EXPECT_EQ(TtFindFontByName(u"Solo", true, otto.data(), otto.data() + otto.size()), nullptr);
  const Bytes shortCollection = Be{}.u32(Tag("ttcf")).u32(0x10000).u32(1).b;  // 12 bytes
  EXPECT_EQ(TtGetCollectionHeader(shortCollection.data(), shortCollection.data() + 12), nullptr);
}

TEST(FontTest, TablesWhoseDataRunsPastTheEndAreNotFound) {
  Bytes file = Sfnt({{Tag("head"), Bytes(8, 1)}, {Tag("cmap"), Bytes(8, 2)}});
  const BYTE* start = file.data();
  const BYTE* end = start + file.size();
  ASSERT_EQ(TtFindTable(start, Tag("cmap"), start, end), start + 12 + 32 + 8);
  EXPECT_EQ(TtFindTable(start, Tag("glyf"), start, end), nullptr);
  // The cmap record (the second) lengthened by one byte past the end.
  file[12 + 16 + 15] = 9;
  EXPECT_EQ(TtFindTable(start, Tag("cmap"), start, end), nullptr);
  // An offset and length that wrap round 32 bits.
  for (int i = 0; i < 4; ++i) file[12 + 16 + 8 + i] = 0xFF;
  file[12 + 16 + 15] = 0x10;
  EXPECT_EQ(TtFindTable(start, Tag("cmap"), start, end), nullptr);
  // A directory that claims more records than the file holds ends at its end.
  file[5] = 200;
  EXPECT_EQ(TtFindTable(start, Tag("zzzz"), start, end), nullptr);
  EXPECT_EQ(TtFindTable(start, Tag("head"), start, end), start + 12 + 32);
  // A font header outside the data.
  EXPECT_EQ(TtFindTable(end - 2, Tag("head"), start, end), nullptr);
}

// A collection of many fonts whose directories overlap, each claiming 65535 tables of nothing:
// walking every font's whole directory would take billions of steps.
TEST(FontTest, CollectionsOfOverlappingDirectoriesEndTheSearch) {
  constexpr std::uint32_t kFonts = 60000;
  constexpr std::size_t kFiller = 1 << 20;
  Be out;
  out.u32(Tag("ttcf")).u32(0x00010000).u32(kFonts);
  const std::uint32_t base = 12 + 4 * kFonts;
  for (std::uint32_t i = 0; i < kFonts; ++i) out.u32(base + 4 * i);
  Bytes file = out.b;
  file.resize(file.size() + kFiller, 0xFF);
  EXPECT_EQ(TtFindFontByName(u"Any", true, file.data(), file.data() + file.size()), nullptr);
}

TEST(FontTest, CollectionEntriesPastTheEndOrRefusedAreSkipped) {
  Be out;
  out.u32(Tag("ttcf")).u32(0x00010000).u32(0xFFFFFFFF);  // far more fonts than the file holds
  out.u32(0xFFFFFFF0);                                   // a font past the end
  out.u32(0);                                            // the collection itself, read as a font
  Bytes file = out.b;
  EXPECT_EQ(TtFindFontByName(u"Any", true, file.data(), file.data() + file.size()), nullptr);
}

// Every prefix of a real font, each in its own exact allocation: the reads find what lies
// inside, and what they find is what the whole font holds.
TEST(FontTest, TruncatedFontsFailCleanly) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  const Bytes whole{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(whole.size(), 100000u);
  constexpr std::uint32_t kCodes[] = {0x41u, 0x3042u, 0x2588u, 0xFFFFu};
  constexpr std::uint32_t kGlyphs[] = {0u, 5u, 3000u};
  struct Read {
    std::uint32_t glyphs[4] = {};
    int found[4] = {};
    std::uint16_t advances[3] = {};
    int metrics[3] = {};
  };
  auto read = [&](const Bytes& part) {
    Read r;
    const BYTE* start = part.data();
    const BYTE* end = start + part.size();
    const BYTE* font = TtFindFontByName(u"DejaVu Sans Mono", true, start, end);
    if (font == nullptr) return r;
    const BYTE* cmap = TtFindTable(font, Tag("cmap"), start, end);
    const BYTE* hhea = TtFindTable(font, Tag("hhea"), start, end);
    const BYTE* hmtx = TtFindTable(font, Tag("hmtx"), start, end);
    for (int i = 0; i < 4; ++i) r.found[i] = TtCmapLookup(cmap, kCodes[i], &r.glyphs[i], end);
    for (int i = 0; i < 3; ++i) {
      std::int16_t bearing = 0;
      r.metrics[i] = TtGetHMetrics(hhea, hmtx, end, 3000, kGlyphs[i], &r.advances[i], &bearing);
    }
    TtNameMatches(TtFindTable(font, Tag("name"), start, end), u"DejaVu Sans Mono", end);
    TtHasUnicodeCmap(cmap, end);
    return r;
  };
  const Read full = read(whole);
  ASSERT_EQ(full.found[0], 1);
  ASSERT_EQ(full.metrics[2], 1);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n < 1200; ++n) lengths.push_back(n);
  for (std::size_t n = 1200; n < whole.size(); n += 997) lengths.push_back(n);
  for (std::size_t n : lengths) {
    const Read r = read(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
    for (int i = 0; i < 4; ++i) {
      if (r.found[i]) {
        EXPECT_EQ(r.glyphs[i], full.glyphs[i]) << n;
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (r.metrics[i]) {
        EXPECT_EQ(r.advances[i], full.advances[i]) << n;
      }
    }
  }
}

}  // namespace
}  // namespace pallux::render
