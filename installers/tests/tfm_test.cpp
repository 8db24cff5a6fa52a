// TFM files written from the layout (either byte order) into metric records.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "installers/pcl/tfm.h"
#include "installers/tests/installer_fixture.h"

namespace pallux::installers::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A TFM writer: tags with their type, count and value bytes, in one or two directories.
class TfmWriter {
 public:
  // Values are turned into bytes as they are added, so the byte order has to be fixed here, before
  // the first tag.
  explicit TfmWriter(bool little) : little_(little) {}

  // The value sits at the front of the four-byte field in both byte orders: 2400 (0x0960) as type
  // 3 gives 60 09 00 00 or 09 60 00 00. Setting a tag again replaces it, which lets a test
  // override one tag of a complete font.
  void number(int tag, int type, std::uint32_t value) {
    Bytes b;
    if (type == 1 || type == 16) {
      b = {static_cast<std::uint8_t>(value), 0, 0, 0};
    } else if (type == 3 || type == 17) {
      b = u16(value);
      b.push_back(0);
      b.push_back(0);
    } else {
      b = u32(value);
    }
    tags_[tag] = {type, 1, b};
  }
  void rational(int tag, std::uint32_t num, std::uint32_t den) {
    Bytes b = u32(num);
    const Bytes d = u32(den);
    b.insert(b.end(), d.begin(), d.end());
    tags_[tag] = {5, 1, b};
  }
  // The count includes the terminating zero, so Univers counts 8.
  void text(int tag, const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    tags_[tag] = {2, static_cast<std::uint32_t>(b.size()), b};
  }
  void words(int tag, const std::vector<std::uint32_t>& values) {
    Bytes b;
    for (std::uint32_t v : values) {
      const Bytes w = u16(v);
      b.insert(b.end(), w.begin(), w.end());
    }
    tags_[tag] = {3, static_cast<std::uint32_t>(values.size()), b};
  }
  // Tag 404: symbol sets by id.
  void symbolSets(const std::vector<std::string>& ids) { sets_ = ids; }

  // The file; loop: the last directory points back at the first.
  Bytes build(bool loop = false) const {
    // The last four bytes are the offset of the first directory, zero until put32 fills it in
    // below.
    Bytes out = {static_cast<std::uint8_t>(little_ ? 'I' : 'M'),
                 static_cast<std::uint8_t>(little_ ? 'I' : 'M'),
                 0,
                 42,
                 0,
                 0,
                 0,
                 0};
    // Tag 404 is added to a copy, so build leaves the writer unchanged and can be called again.
    std::map<int, Tag> tags = tags_;
    // Symbol-set names and ids, then the 14-byte entries.
    if (!sets_.empty()) {
      Bytes entries;
      for (const std::string& id : sets_) {
        // Each offset is the file size just before the bytes are appended, and it stays right
        // because the file only grows at its end.
        const std::uint32_t name = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), {'S', 'e', 't', 0});
        const std::uint32_t idAt = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), id.begin(), id.end());
        out.push_back(0);
        Bytes e = u32(name);
        const Bytes i = u32(idAt);
        e.insert(e.end(), i.begin(), i.end());
        const Bytes z = u32(0);
        e.insert(e.end(), z.begin(), z.end());
        const Bytes c = u16(0);
        e.insert(e.end(), c.begin(), c.end());
        entries.insert(entries.end(), e.begin(), e.end());
      }
      // The count is in bytes, not entries: two sets give 2 * 14 = 28.
      tags[404] = {1, static_cast<std::uint32_t>(entries.size()), entries};
    }
    // Data that does not fit in the entry goes before the directories.
    std::map<int, std::uint32_t> at;
    for (auto& [tag, t] : tags) {
      // writeDirectory uses the same limit of 4 to choose between value and offset, and its
      // at.at() throws for a tag that has no offset here. The two tests must stay equal.
      if (t.bytes.size() > 4) {
        at[tag] = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
      }
    }
    // Two directories: the first half of the tags, then the rest.
    std::vector<int> order;
    // The map yields the tags in ascending order, so they stay sorted across both directories.
    // univers has 24 tags including 404, 12 for each directory.
    for (auto& [tag, t] : tags) order.push_back(tag);
    const std::size_t half = order.size() / 2;
    const std::uint32_t first = static_cast<std::uint32_t>(out.size());
    put32(out, 4, first);
    // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte link, so with 12 entries
    // the second one starts 150 bytes after the first.
    const std::uint32_t second = first + 2 + 12 * static_cast<std::uint32_t>(half) + 4;
    writeDirectory(out, tags, at, order, 0, half, second);
    // A link of 0 ends the chain; the offset of the first directory makes it circular.
    writeDirectory(out, tags, at, order, half, order.size(), loop ? first : 0);
    return out;
  }

 private:
  struct Tag {
    int type;
    std::uint32_t count;
    Bytes bytes;
  };
  Bytes u16(std::uint32_t v) const {
    return little_ ? Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}
                   : Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }
  Bytes u32(std::uint32_t v) const {
    Bytes b = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    if (!little_) std::reverse(b.begin(), b.end());
    return b;
  }
  void put32(Bytes& out, std::size_t at, std::uint32_t v) const {
    const Bytes b = u32(v);
    std::copy(b.begin(), b.end(), out.begin() + static_cast<long>(at));
  }
  void writeDirectory(Bytes& out, const std::map<int, Tag>& tags,
                      const std::map<int, std::uint32_t>& at, const std::vector<int>& order,
                      std::size_t from, std::size_t to, std::uint32_t next) const {
    const Bytes n = u16(static_cast<std::uint32_t>(to - from));
    out.insert(out.end(), n.begin(), n.end());
    for (std::size_t i = from; i < to; ++i) {
      const Tag& t = tags.at(order[i]);
      Bytes e = u16(static_cast<std::uint32_t>(order[i]));
      const Bytes type = u16(static_cast<std::uint32_t>(t.type));
      const Bytes count = u32(t.count);
      e.insert(e.end(), type.begin(), type.end());
      e.insert(e.end(), count.begin(), count.end());
      if (t.bytes.size() > 4) {
        const Bytes off = u32(at.at(order[i]));
        e.insert(e.end(), off.begin(), off.end());
      } else {
        e.insert(e.end(), t.bytes.begin(), t.bytes.end());
        // Values shorter than four bytes, such as a single word, are filled up with zeros so that
        // each entry stays 12 bytes long.
        e.resize(12, 0);
      }
      out.insert(out.end(), e.begin(), e.end());
    }
    const Bytes link = u32(next);
    out.insert(out.end(), link.begin(), link.end());
  }

  bool little_;
  std::map<int, Tag> tags_;
  std::vector<std::string> sets_;
};

// A complete font that the tests change tag by tag. The widths in tag 433 belong to the glyphs in
// tag 403 by position: 1300 to 34, 1250 to 35, 700 to 331 and 1100 to 68.
TfmWriter univers(bool little) {
  TfmWriter w(little);
  w.number(400, 4, 0);
  w.words(403, {34, 35, 331, 68});  // A, B, the bullet (default width), d
  w.rational(407, 250, 1);
  w.rational(408, 2048, 1);
  w.number(411, 1, 180);
  w.number(412, 3, 0);
  w.number(413, 3, 125);
  w.number(414, 1, 128);
  w.number(415, 1, 10);
  w.text(417, "Univers Bold");
  w.rational(419, 1100, 1);
  w.number(420, 3, 2400);
  w.number(422, 3, 2500);
  w.number(423, 3, 1400);
  w.number(424, 3, 1000);
  w.number(425, 3, 1800);
  w.number(426, 3, 500);
  w.number(427, 3, 1500);
  w.number(428, 3, 450);
  // As a signed 16-bit number this is -256, the value expected in the record.
  w.number(429, 3, 0xFF00);
  w.number(430, 3, 100);
  w.words(433, {1300, 1250, 700, 1100});
  w.text(442, "Univers");
  // 0N comes second here, yet it is the set the record names.
  w.symbolSets({"8U", "0N"});
  return w;
}

void le16(Bytes& r, std::size_t at, int v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Only the input changes its byte order; the record is little-endian both times, so one expected
// result serves for both.
TEST(TfmTest, RecordOfATypefaceByteForByteInBothByteOrders) {
  Bytes expected(689, 0);
  std::memcpy(expected.data(), "PalxPFM", 8);
  le16(expected, 8, 1);
  std::memcpy(expected.data() + 10, "Univers", 7);
  std::memcpy(expected.data() + 42, "Bold", 4);
  expected[74] = 0x41;
  le16(expected, 75, 250);
  le16(expected, 77, 2048);
  le16(expected, 79, 1800);
  le16(expected, 81, 500);
  // Tag 422 less tags 425 and 426 leaves 200.
  le16(expected, 83, 2500 - 1800 - 500);
  le16(expected, 85, 1400);
  le16(expected, 87, 1000);
  le16(expected, 89, 1500);
  le16(expected, 91, 450);
  expected[93] = 1;
  le16(expected, 94, 12);
  le16(expected, 96, 700);
  le16(expected, 98, -256);
  le16(expected, 100, 100);
  expected[102] = 0x20;
  le16(expected, 103, 1100);
  le16(expected, 105, 2400);
  expected[107] = 32;
  expected[108] = 255;
  expected[109] = 149;
  expected[110] = 32;
  // Codes without a glyph in the font get 700, the width of the bullet at code 149, which byte 109
  // also names. Glyphs 34, 35 and 68 then give codes 65, 66 and 98 their own widths.
  for (std::size_t c = 0; c < 256; ++c) le16(expected, 111 + 2 * c, 700);
  le16(expected, 111 + 2 * 65, 1300);
  le16(expected, 111 + 2 * 66, 1250);
  le16(expected, 111 + 2 * 149, 700);
  le16(expected, 111 + 2 * 98, 1100);
  expected[623] = 3;
  std::memcpy(expected.data() + 625, "Univers,0N", 10);
  for (bool little : {true, false}) {
    Bytes out;
    ASSERT_EQ(TfmToMetrics(univers(little).build(), out), "") << little;
    EXPECT_EQ(out, expected) << (little ? "II" : "MM");
  }
}

// In the flags, bit 0 is set in the cases of size 250 and clear at 12, and a fixed pitch adds bit
// 1, as in 0x43. The class goes with the symbol set: 8U gives 4, 0N gives 3, 14L gives 2 and 19U
// gives 1.
TEST(TfmTest, NamesClassesAndFlags) {
  struct Case {
    const char* typeface;
    std::vector<std::string> sets;
    bool fixed;
    int pointSize;
    const char* face;
    const char* style;
    int cls;
    int flags;
    int family;
  } cases[] = {
      {"Univers Bold", {"8U"}, false, 250, "Univers", "Bold", 4, 0x41, 0x20},
      {"M Times New", {"19U"}, false, 12, "Times New", "New", 1, 0x40, 0x20},
      {"Helvetica Cd Bold", {"0N"}, true, 250, "Helvetica Cd", "Bold", 3, 0x43, 0x30},
      {"Futura BdCd", {"0N"}, false, 250, "Futura Cd", "BdCd", 3, 0x41, 0x20},
      {"Univers Cd It", {"0N"}, false, 250, "Univers", "BdCd", 3, 0x41, 0x20},
      {"Clarendon Cd", {"0N"}, false, 250, "Clarendon", "Cd", 3, 0x41, 0x20},
      {"ITC Zapf Dingbats", {"0N"}, false, 250, "ITC Zapf Dingbats", "", 3, 0x41, 0x50},
      {"Dingbats", {"14L"}, false, 250, "Dingbats", "", 2, 0x41, 0x50},
  };
  for (const Case& c : cases) {
    // Each case replaces only the four items below. Tag 442 stays Univers, so a face such as Times
    // New has to come from tag 417.
    TfmWriter w = univers(true);
    w.text(417, c.typeface);
    w.symbolSets(c.sets);
    w.rational(407, static_cast<std::uint32_t>(c.pointSize), 1);
    w.number(412, 3, c.fixed ? 1 : 0);
    Bytes out;
    ASSERT_EQ(TfmToMetrics(w.build(), out), "") << c.typeface;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 10)), c.face) << c.typeface;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 42)), c.style) << c.typeface;
    EXPECT_EQ(out[623], c.cls) << c.typeface;
    EXPECT_EQ(out[74], c.flags) << c.typeface;
    EXPECT_EQ(out[102], c.family) << c.typeface;
  }
  // Class 2 names the first symbol set offered.
  TfmWriter w = univers(true);
  w.symbolSets({"14L", "9J"});
  Bytes out;
  ASSERT_EQ(TfmToMetrics(w.build(), out), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 625)), "Univers,14L");
}

TEST(TfmTest, UnicodeGlyphNumbering) {
  TfmWriter w = univers(true);
  // With 2 the numbers in tag 403 are Unicode values; with 0, as in univers, glyph 34 stands for
  // code 65.
  w.number(400, 4, 2);
  w.words(403, {0x41, 0x2019, 0x2022, 0x2219, 0x20AC});
  // Paired by position with the values above. The third, 600 for U+2022, is also the default
  // width; the last, 950 for U+20AC, appears at none of the codes checked.
  w.words(433, {1300, 500, 600, 900, 950});
  Bytes out;
  ASSERT_EQ(TfmToMetrics(w.build(), out), "");
  auto width = [&](int code) { return out[111 + 2 * code] | (out[112 + 2 * code] << 8); };
  EXPECT_EQ(width(65), 1300);
  EXPECT_EQ(width(145), 500);  // U+2019 is 145 here, not 146
  EXPECT_EQ(width(183), 900);  // U+2219 is 183 here
  EXPECT_EQ(width(128), 600);  // 128 is reached from no glyph
  EXPECT_EQ(width(90), 600);   // every other code: the bullet's width
}

TEST(TfmTest, BrokenFilesFailCleanly) {
  const Bytes good = univers(true).build();
  Bytes out;
  EXPECT_EQ(TfmToMetrics(Bytes{'X', 'X', 0, 0, 8, 0, 0, 0}, out),
            "\n Invalid TFM Header --  Unknown Byte Order \n");
  // The reader has to notice the circle and return a message instead of following the links for
  // ever.
  EXPECT_NE(TfmToMetrics(univers(false).build(true), out), "");  // the chain loops
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    TfmToMetrics(cut, out);
  }
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    Bytes changed = good;
    for (int k = 0; k < 3; ++k)
      changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
    // An empty message means success, and then the record must have its full size, even when the
    // input was changed.
    if (TfmToMetrics(changed, out).empty()) {
      EXPECT_EQ(out.size(), 689u);
    }
  }
}

class TfmFileTest : public InstallerTest {};

// A successful conversion shows a message too, so the return value, and not the presence of a
// message, tells success from failure.
TEST_F(TfmFileTest, ConverterWritesTheMetricFileAndReportsFailures) {
  const std::filesystem::path dir = host_->root() / "drive" / "C" / "tfm";
  const Bytes tfm = univers(true).build();
  writeFile(dir / "univ.tfm", std::string(tfm.begin(), tfm.end()));
  ASSERT_EQ(TfmToMetricFile("C:\\tfm\\univ.tfm", "C:\\tfm\\UNIV.PFM"), 1);
  EXPECT_EQ(readFile(dir / "UNIV.PFM").size(), 689u);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back().caption, "Font Installer");
  // Without this the count below would include the messages of the first conversion.
  shownMessages().clear();
  EXPECT_EQ(TfmToMetricFile("C:\\tfm\\none.tfm", "C:\\tfm\\N.PFM"), 0);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages()[0].text, "\n Error opening TFM file \n");
}

}  // namespace
}  // namespace pallux::installers::testing
