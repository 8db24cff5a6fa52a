// PCL bitmap soft fonts into metric records and printer-disk fonts, from glyphs FreeType renders.
#include <cstring>
#include <random>

#include "installers/pcl/font_sources.h"
#include "installers/pcl/soft_font.h"
#include "installers/tests/installer_fixture.h"
#include "installers/tests/soft_font_builder.h"

namespace pallux::installers::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Metric records are little-endian, unlike the PCL input and the disk font.
void le16(Bytes& r, std::size_t at, int v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The glyphs come back in the order of chars, so tests can index them by position. 24 pixels match
// the default height of 96 quarter-dots. EXPECT is used because ASSERT does not work in a function
// that returns a value.
std::vector<SoftGlyph> renderedGlyphs(const std::string& chars) {
  RenderedFont font(kDejaVuSans, 24);
  EXPECT_TRUE(font.ok());
  std::vector<SoftGlyph> glyphs;
  for (char c : chars) glyphs.push_back(font.glyph(c));
  return glyphs;
}

class SoftFontTest : public InstallerTest {};

// The whole record is built by hand and compared at once, so a field at a wrong offset or a stray
// byte fails too.
TEST_F(SoftFontTest, MetricRecordOfARenderedFontByteForByte) {
  const SoftFontHeader h;
  const std::vector<SoftGlyph> glyphs = renderedGlyphs("AHxdp");
  FontRecord record{};
  Bytes out;
  ASSERT_TRUE(SoftFontToMetrics(bytesOf(softFont(h, glyphs)), record, out));

  // The record the layout asks for, field by field, at 300 dpi.
  Bytes expected(689, 0);
  std::memcpy(expected.data(), "PalxPFM", 8);
  le16(expected, 8, 1);
  std::memcpy(expected.data() + 10, "DejaVu Test", 11);
  expected[74] = 0x40;
  // There are 1200 quarter-dots to the inch and 72 points; adding 600 rounds to nearest: (6912 +
  // 600) / 1200 = 6.
  le16(expected, 75, (96 * 72 + 600) / 1200);  // 5.76 rounds to 6
  le16(expected, 77, 96 / 4);
  le16(expected, 79, h.baseline);
  // The cell leaves 28 - 20 = 8 dots below the baseline. The next field is the 24-dot height less
  // the baseline, 4.
  le16(expected, 81, h.cellHeight - h.baseline);
  le16(expected, 83, 96 / 4 - h.baseline);
  le16(expected, 85, h.capHeight);
  le16(expected, 87, glyphs[2].top);                     // "x"
  le16(expected, 89, glyphs[3].top);                     // "d"
  // top counts the rows above the baseline, so the rest of the bitmap height is the depth below
  // it.
  le16(expected, 91, glyphs[4].height - glyphs[4].top);  // "p"
  le16(expected, 94, 0);
  le16(expected, 96, 400);
  le16(expected, 98, 3);
  le16(expected, 100, 2);
  expected[102] = 0x20;  // Helv: swiss
  le16(expected, 103, 40 / 4);
  le16(expected, 105, 30);
  expected[107] = 32;
  expected[108] = 126;
  expected[109] = 0x20;
  expected[110] = 0x20;
  // Each code first gets the pitch, 48 / 4 = 12 dots, and the loop after it replaces that for the
  // codes with a glyph. The table fills bytes 111 to 622.
  for (int c = 0; c < 256; ++c) le16(expected, 111 + 2 * static_cast<std::size_t>(c), 48 / 4);
  for (const SoftGlyph& g : glyphs)
    le16(expected, 111 + 2 * static_cast<std::size_t>(g.code), g.deltaX / 4);
  expected[623] = 4;  // 8U
  std::memcpy(expected.data() + 625, "DejaVu Test", 11);
  EXPECT_EQ(out, expected);

  EXPECT_STREQ(record.face, "DejaVu Test");
  EXPECT_EQ(record.pointSize, 6);
  EXPECT_EQ(record.bold, 0);
}

TEST_F(SoftFontTest, DescriptorRules) {
  struct Case {
    const char* what;
    SoftFontHeader header;
    int pointSize, em, ascent, weight, slant, charSetClass, bold;
  };
  auto with = [](auto change) {
    SoftFontHeader h;
    change(h);
    return h;
  };
  // Points are height * 72 / (4 * dpi), rounded: 40 gives 2.4 and so 2, and the default 96 at 600
  // dpi gives 2.88 and so 3. Lengths are converted to 300 dpi dots, so at 600 dpi the baseline of
  // 20 becomes an ascent of 10. Styles 4 and 5 differ only in the lowest bit, and only 5 is
  // slanted.
  const Case cases[] = {
      {"300 dpi, 40 quarter-dots", with([](SoftFontHeader& h) { h.height = 40; }), 2, 10, 20, 400,
       0, 4, 0},
      {"600 dpi halves every length", with([](SoftFontHeader& h) {
         h.size = 68;
         h.format = 20;
         h.xres = 600;
         h.yres = 600;
       }),
       3, 12, 10, 400, 0, 4, 0},
      {"stroke weight -3 is light, not bold", with([](SoftFontHeader& h) { h.strokeWeight = -3; }),
       6, 24, 20, 300, 0, 4, 0},
      {"stroke weight 2", with([](SoftFontHeader& h) { h.strokeWeight = 2; }), 6, 24, 20, 600, 0, 4,
       1},
      {"condensed upright is not italic", with([](SoftFontHeader& h) { h.style = 4; }), 6, 24, 20,
       400, 0, 4, 0},
      {"italic posture", with([](SoftFontHeader& h) { h.style = 5; }), 6, 24, 20, 400, 1, 4, 0},
      {"symbol set 19M", with([](SoftFontHeader& h) { h.symbolSet = 621; }), 6, 24, 20, 400, 0, 2,
       0},
      {"symbol set 0N", with([](SoftFontHeader& h) { h.symbolSet = 14; }), 6, 24, 20, 400, 0, 1, 0},
  };
  for (const Case& c : cases) {
    FontRecord record{};
    Bytes out;
    ASSERT_TRUE(SoftFontToMetrics(bytesOf(softFont(c.header, {})), record, out)) << c.what;
    EXPECT_EQ(out[75] | (out[76] << 8), c.pointSize) << c.what;
    EXPECT_EQ(out[77] | (out[78] << 8), c.em) << c.what;
    EXPECT_EQ(out[79] | (out[80] << 8), c.ascent) << c.what;
    EXPECT_EQ(out[96] | (out[97] << 8), c.weight) << c.what;
    EXPECT_EQ(out[94] | (out[95] << 8), c.slant) << c.what;
    EXPECT_EQ(out[623], c.charSetClass) << c.what;
    EXPECT_EQ(record.bold, c.bold) << c.what;
    // Without glyphs every width is the pitch in 300-dpi dots.
    EXPECT_EQ(out[111 + 2 * 65], 48 * 300 / (4 * (c.header.xres ? c.header.xres : 300))) << c.what;
  }
}

TEST_F(SoftFontTest, NamesAndFamilies) {
  FontRecord r{};
  SymbolSetName(SymbolSetClass(277), &r);
  EXPECT_STREQ(r.symbolSet, "ROMAN8");
  SymbolSetName(SymbolSetClass(621), &r);
  EXPECT_STREQ(r.symbolSet, "SYMBOL");
  SymbolSetName(SymbolSetClass(14), &r);
  EXPECT_STREQ(r.symbolSet, "ROMAN");
  std::string name;
  EXPECT_EQ(PclTypefaceToFamily(5, &name), 0x10);
  EXPECT_EQ(name, "Tms Rmn");
  EXPECT_EQ(PclTypefaceToFamily(45, &name), 0x50);
  EXPECT_EQ(name, "ITC Zapf Dingbats");
  // An unknown typeface also clears the name, which still holds the result of the call before.
  EXPECT_EQ(PclTypefaceToFamily(28, &name), 0);  // no such typeface
  EXPECT_EQ(name, "");
  EXPECT_EQ(PclStrokeWeightToWeight(-7), 100);
  EXPECT_EQ(PclStrokeWeightToWeight(7), 900);
  EXPECT_EQ(PclStrokeWeightToWeight(8), 0);
}

// Each definition has its own advance, so the place where that advance turns up in the width table
// tells which code the definition was given.
TEST_F(SoftFontTest, CharacterCodesOfTheEscapes) {
  SoftGlyph g;
  g.width = 8;
  g.height = 1;
  g.rows = {0xFF};
  g.deltaX = 40;
  // ESC * c 0 E keeps code 65; ESC * c 300 E makes it 0.
  std::string font = fontHeader(SoftFontHeader{});
  g.code = 65;
  font += glyphBytes(g);
  font += "\x1b*c0E";
  g.deltaX = 80;
  std::string second = glyphBytes(g);
  // Drops the code escape that glyphBytes writes, so that the definition follows ESC * c 0 E
  // directly. Otherwise its own code 65 would hide what 0 does.
  font += second.substr(second.find("\x1b(s"));
  g.code = 300;
  g.deltaX = 120;
  font += glyphBytes(g);
  FontRecord record{};
  Bytes out;
  ASSERT_TRUE(SoftFontToMetrics(bytesOf(font), record, out));
  EXPECT_EQ(out[111 + 2 * 65], 20);
  EXPECT_EQ(out[111], 30);
}

// The same glyphs go in as plain and as run-length rows and must give the same values both times.
// Multi-byte numbers in the disk font are big-endian.
TEST_F(SoftFontTest, DiskFontOfARenderedFontDecodesToTheSameGlyphs) {
  SoftFontHeader h;
  const std::vector<SoftGlyph> glyphs = renderedGlyphs("ABQ");
  h.first = 65;
  h.last = 81;
  for (int cls : {1, 2}) {
    FontRecord record{};
    Bytes disk;
    ASSERT_TRUE(SoftFontToDiskFont(bytesOf(softFont(h, glyphs, cls)), record, disk)) << cls;
    auto be16 = [&](std::size_t at) { return (disk[at] << 8) | disk[at + 1]; };
    auto be32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>((disk[at] << 24) | (disk[at + 1] << 16) |
                                        (disk[at + 2] << 8) | disk[at + 3]);
    };
    EXPECT_EQ(be32(0), 20u);
    EXPECT_EQ(be32(4), disk.size());
    EXPECT_EQ(be16(8), 74);
    EXPECT_EQ(be16(12), 256);
    EXPECT_EQ(be16(14), 65);
    EXPECT_EQ(be16(16), 81);
    EXPECT_EQ(be16(18), h.cellWidth);
    EXPECT_EQ(be16(20), h.cellHeight);
    EXPECT_EQ(be16(22), h.baseline);
    EXPECT_EQ(be16(24), 9);
    EXPECT_EQ(be16(26), 0xFFF9);
    EXPECT_EQ(be16(34), 277);
    // Quarter-dots are kept as the descriptor has them; the metric record would hold 48 / 4 = 12
    // here.
    EXPECT_EQ(be16(36), 48);
    EXPECT_EQ(be16(40), 96);
    EXPECT_EQ(disk[49], 4);
    EXPECT_EQ(be16(52), 40);
    EXPECT_EQ(be16(54), 100);
    EXPECT_EQ(be16(58), 970);
    EXPECT_EQ(be16(70), 300);
    EXPECT_EQ(be16(72), 300);
    // After the 74-byte header comes a 4-byte offset for each code from 65 to 81, 17 in all, so
    // the name block starts at 74 + 68 = 142.
    const std::size_t nameBlock = 74 + 4 * 17;
    // The block is a length of 16 followed by 16 name bytes. The name reads back as a terminated
    // string without the descriptor's padding spaces.
    EXPECT_EQ(be16(nameBlock), 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&disk[nameBlock + 2])), "DejaVu Test");
    EXPECT_EQ(be32(74 + 4 * 2), 0u);  // "C" has no glyph
    for (const SoftGlyph& g : glyphs) {
      const std::uint32_t at = be32(74 + 4 * static_cast<std::size_t>(g.code - 65));
      ASSERT_NE(at, 0u) << g.code;
      EXPECT_EQ(static_cast<std::int16_t>(be16(at)), g.left);
      EXPECT_EQ(static_cast<std::int16_t>(be16(at + 2)), g.top);
      EXPECT_EQ(disk[at + 4], 12);
      EXPECT_EQ(disk[at + 5], 1);
      EXPECT_EQ(be16(at + 6), g.height);
      EXPECT_EQ(be16(at + 8), g.width);
      EXPECT_EQ(be16(at + 10), g.deltaX);
      const std::size_t stride = static_cast<std::size_t>((g.width + 7) / 8);
      // Disk rows are padded to 16 bits: a width of 17 takes 3 bytes in the glyph and 4 on disk,
      // the last one zero.
      const std::size_t outStride = 2 * static_cast<std::size_t>((g.width + 15) / 16);
      for (int y = 0; y < g.height; ++y)
        for (std::size_t x = 0; x < outStride; ++x) {
          const std::uint8_t want =
              x < stride ? g.rows[static_cast<std::size_t>(y) * stride + x] : 0;
          ASSERT_EQ(disk[at + 12 + static_cast<std::size_t>(y) * outStride + x], want)
              << "glyph " << g.code << " row " << y << " class " << cls;
        }
    }
  }
}

// As class 1 the blank glyph has no raster at all. As class 2 it still has one repeat byte for
// each of its 4 rows, with no runs after it, and the result must be the same.
TEST_F(SoftFontTest, ACharacterOfWidthZeroKeepsItsHeaderAndHasNoRowBytes) {
  SoftFontHeader h;
  h.first = 32;
  h.last = 33;
  SoftGlyph blank;
  blank.code = 32;
  blank.height = 4;  // rows of no bytes each
  blank.deltaX = 40;
  const SoftGlyph bang = renderedGlyphs("!")[0];
  for (int cls : {1, 2}) {
    FontRecord record{};
    Bytes disk;
    ASSERT_TRUE(SoftFontToDiskFont(bytesOf(softFont(h, {blank, bang}, cls)), record, disk)) << cls;
    auto be16 = [&](std::size_t at) { return (disk[at] << 8) | disk[at + 1]; };
    auto be32 = [&](std::size_t at) {
      return static_cast<std::size_t>((disk[at] << 24) | (disk[at + 1] << 16) |
                                      (disk[at + 2] << 8) | disk[at + 3]);
    };
    const std::size_t at = be32(74);
    ASSERT_NE(at, 0u) << cls;
    EXPECT_EQ(be16(at + 6), 4) << cls;
    EXPECT_EQ(be16(at + 8), 0) << cls;
    EXPECT_EQ(be16(at + 10), 40) << cls;
    EXPECT_EQ(be32(78), at + 12) << "the next character follows the header at once, " << cls;
  }
}

// With first and last both 0 the range comes from the characters, 65 and 90 here. It starts at 64
// and ends at 90, which makes 27 table entries.
TEST_F(SoftFontTest, RepeatedRunLengthRowAndTheFirstCodeFromTheGlyphs) {
  SoftFontHeader h;
  h.first = 0;
  h.last = 0;
  std::string font = fontHeader(h);
  // Width 8, height 3: one row (repeat 2) of 3 white and 5 black pixels.
  std::string c(16, '\0');
  c[0] = 4;
  c[2] = 14;
  c[3] = 2;
  putBe16(c, 10, 8);
  putBe16(c, 12, 3);
  // Written by hand because runLengthRows only writes repeat 0. Repeat 2 means the row and two
  // copies of it.
  const std::string raster("\x02\x03\x05", 3);
  font += "\x1b*c65E\x1b(s" + std::to_string(16 + raster.size()) + "W" + c + raster;
  font += "\x1b*c90E\x1b(s" + std::to_string(16 + raster.size()) + "W" + c + raster;
  FontRecord record{};
  Bytes disk;
  ASSERT_TRUE(SoftFontToDiskFont(bytesOf(font), record, disk));
  EXPECT_EQ((disk[14] << 8) | disk[15], 64);
  EXPECT_EQ((disk[16] << 8) | disk[17], 90);
  const std::size_t table = 74;
  // The first glyph follows the header, the table and the 18-byte name block: 74 + 108 + 18 = 200,
  // which fits in the low two bytes of its table entry.
  const std::size_t glyphs = table + 4 * 27 + 18;
  EXPECT_EQ(disk[table + 3], 0);  // code 64
  EXPECT_EQ(static_cast<std::size_t>((disk[table + 6] << 8) | disk[table + 7]), glyphs);
  // After the 12-byte glyph header, 3 white and 5 black pixels give 0x1F, and a zero byte fills
  // each row to 16 bits.
  const Bytes rows(disk.begin() + static_cast<long>(glyphs) + 12,
                   disk.begin() + static_cast<long>(glyphs) + 18);
  EXPECT_EQ(rows, (Bytes{0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00}));
}

// The disk font writer must refuse every case. The metric writer accepts those where only the
// runs, the glyph size or the code range is wrong, since its record holds no bitmaps.
TEST_F(SoftFontTest, MalformedFontsAreRefused) {
  SoftGlyph wide;
  wide.code = 65;
  wide.width = 8;
  wide.height = 1;
  wide.rows = {0xF0};
  const std::string good = softFont(SoftFontHeader{}, {wide}, 2);
  auto with = [](auto change) {
    SoftFontHeader h;
    change(h);
    return h;
  };
  struct Case {
    const char* what;
    std::string font;
    bool metrics;  // the metric writer refuses it too
  } cases[] = {
      {"no descriptor", "just text", true},
      {"short descriptor", "\x1b)s20W" + std::string(20, '\0'), true},
      {"200 dpi",
       softFont(with([](SoftFontHeader& h) {
                  h.size = 68;
                  h.format = 20;
                  h.xres = 200;
                }),
                {}),
       true},
      {"character definition of 10 bytes",
       fontHeader(SoftFontHeader{}) + "\x1b*c65E\x1b(s10W" + std::string(10, '\0'), true},
      {"definition longer than the file",
       fontHeader(SoftFontHeader{}) + "\x1b*c65E\x1b(s900W" + std::string(16, '\0'), true},
      {"runs beyond the width",
       fontHeader(SoftFontHeader{}) +
           [] {
             // Runs of 6 and 6 make 12 pixels for a width of 8. The raster string needs its
             // explicit length because it begins with a zero byte.
             std::string c(16, '\0');
             c[3] = 2;
             putBe16(c, 10, 8);
             putBe16(c, 12, 1);
             return "\x1b*c65E\x1b(s19W" + c + std::string("\x00\x06\x06", 3);
           }(),
       false},
      {"glyph wider than 2048",
       fontHeader(SoftFontHeader{}) +
           [] {
             // Height 0 calls for no row bytes, so the refusal is due to the width and not to a
             // short raster.
             std::string c(16, '\0');
             c[3] = 1;
             putBe16(c, 10, 4000);
             putBe16(c, 12, 0);
             return "\x1b*c65E\x1b(s16W" + c;
           }(),
       false},
      {"first after last",
       softFont(with([](SoftFontHeader& h) {
                  h.first = 90;
                  h.last = 70;
                }),
                {wide}),
       false},
  };
  for (const Case& c : cases) {
    FontRecord record{};
    Bytes out;
    EXPECT_EQ(SoftFontToMetrics(bytesOf(c.font), record, out), !c.metrics) << c.what;
    EXPECT_FALSE(SoftFontToDiskFont(bytesOf(c.font), record, out)) << c.what;
  }
  FontRecord record{};
  Bytes out;
  // The unbroken run-length font passes, so the refusals above come from what each case changes.
  EXPECT_TRUE(SoftFontToDiskFont(bytesOf(good), record, out));
}

// First and last fix the table, and stray characters do not widen it: 90 is past the end, and 300
// becomes code 0, before the start. Code 66 has no glyph but keeps its entry.
TEST_F(SoftFontTest, GlyphsOutsideTheTableAreLeftOut) {
  SoftFontHeader h;
  h.first = 65;
  h.last = 66;
  SoftGlyph g;
  g.width = 8;
  g.height = 1;
  g.rows = {0x80};
  std::string font = fontHeader(h);
  for (int code : {65, 300, 90}) {
    g.code = code;
    font += glyphBytes(g);
  }
  FontRecord record{};
  Bytes disk;
  ASSERT_TRUE(SoftFontToDiskFont(bytesOf(font), record, disk));
  // Header, two table entries, name block and one glyph of 12 + 2 bytes.
  EXPECT_EQ(disk.size(), 74u + 8 + 18 + 14);
}

// Every cut and many changed bytes of a valid font: a clean answer, never a crash.
TEST_F(SoftFontTest, TruncatedAndCorruptedFonts) {
  const std::vector<SoftGlyph> glyphs = renderedGlyphs("Ag");
  for (int cls : {1, 2}) {
    const std::string font = softFont(SoftFontHeader{}, glyphs, cls);
    // The bound is inclusive, so the last cut is the whole font. A cut right after the descriptor
    // is a font without characters, which the metric writer accepts. Whatever is accepted must
    // still have its full fixed part.
    for (std::size_t n = 0; n <= font.size(); ++n) {
      FontRecord record{};
      Bytes out;
      const Bytes cut(font.begin(), font.begin() + static_cast<long>(n));
      if (SoftFontToMetrics(cut, record, out)) {
        EXPECT_EQ(out.size(), 689u);
      }
      if (SoftFontToDiskFont(cut, record, out)) {
        EXPECT_GE(out.size(), 74u);
      }
    }
    // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
      Bytes changed = bytesOf(font);
      for (int k = 0; k < 4; ++k)
        changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
      FontRecord record{};
      Bytes out;
      // The results are ignored because a changed byte may still leave a valid font; the calls
      // only have to return.
      SoftFontToMetrics(changed, record, out);
      SoftFontToDiskFont(changed, record, out);
    }
  }
}

// C:\fonts is the folder drive/C/fonts below the host root. The record carries the path of the
// source font, and the separate path argument is the target.
TEST_F(SoftFontTest, FileConvertersWriteTheirFiles) {
  const std::filesystem::path font = host_->root() / "drive" / "C" / "fonts" / "dv.sfp";
  writeFile(font, softFont(SoftFontHeader{}, renderedGlyphs("Ax")));
  FontRecord record = makeFontRecord(0, 1, "", "C:\\fonts\\dv.sfp");
  ASSERT_EQ(PclFontToMetricFile(&record, "C:\\fonts\\DV.PFM", 0), 1);
  EXPECT_EQ(readFile(font.parent_path() / "DV.PFM").size(), 689u);
  ASSERT_EQ(PclFontToDiskFont("C:\\fonts\\dv.dsk", &record, 0), 1);
  // This is the big-endian 20 that opens a disk font; the explicit length keeps the leading zero
  // bytes.
  EXPECT_EQ(readFile(font.parent_path() / "dv.dsk").substr(0, 4), std::string("\0\0\0\x14", 4));
  EXPECT_EQ(PclFontToDiskFont("C:\\fonts\\dv.dsk", &record, 1), 0);
  EXPECT_EQ(PclFontToDiskFont("C:\\fonts\\dv.dsk", &record, 2), 1);
  FontRecord missing = makeFontRecord(0, 1, "", "C:\\fonts\\none.sfp");
  EXPECT_EQ(PclFontToMetricFile(&missing, "C:\\fonts\\N.PFM", 0), 0);
  EXPECT_EQ(PclFontToMetricFile(&missing, "C:\\fonts\\N.PFM", 5), 0);  // the file must open
  EXPECT_EQ(PclFontToMetricFile(&record, "C:\\fonts\\N.PFM", 5), 1);
  // Header recognition of the same file.
  FontRecord listed{};
  ASSERT_EQ(ReadPclFontHeader(&listed, "C:\\fonts\\dv.sfp"), 1);
  EXPECT_STREQ(listed.face, "DejaVu Test");
  EXPECT_EQ(listed.pointSize, 6);
  EXPECT_STREQ(listed.symbolSet, "ROMAN8");
}

}  // namespace
}  // namespace pallux::installers::testing
