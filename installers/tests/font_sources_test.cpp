// Font sources of a folder: "glue.txt" catalogues, the folder scan and the two recognisers.
#include <cstring>
#include <random>

#include "installers/pcl/font_sources.h"
#include "installers/pcl/soft_font.h"
#include "installers/tests/installer_fixture.h"
#include "installers/tests/soft_font_builder.h"

namespace pallux::installers::testing {
namespace {

const char kCatalog[] =
    "; font sources\n"
    "[Cartridge]\n"
    "{ TMS.CRT Times Cartridge }\n"
    "/class = Other\n"
    "{ EMPTY.CRT }\n"
    "[PCL fonts]\n"
    "{O}\n"
    "FONT = Univers Medium\n"
    "/symset = 8U\n"
    "/weight = 180\n"
    "/tfm = C:\\tfm\\univ.tfm\n"
    "/slant = 1\n"
    "/font file = C:\\fonts\\univ.fnt\n"
    "/resource = 1 77\n"
    "FONT = \n"
    "FONT = CG Times  ; a comment\n"
    "/weight = 150\n"
    "/symset = 0N\n";

// Byte 8 holds the offset of the title: 16 header bytes plus the four filler characters make 20.
// The closing NUL is part of the file, so a title of five characters gives 26 bytes.
std::string cartridgeFile(const std::string& title) {
  std::string f(16, '\0');
  f[0] = static_cast<char>(0xAC);
  f[1] = 0x0C;
  f[2] = 0x10;
  f[3] = 0x03;
  f[8] = 20;
  f += "XXXX" + title;
  f += '\0';
  return f;
}

class FontSourcesTest : public InstallerTest {};

TEST_F(FontSourcesTest, CatalogueRecords) {
  GlueCatalog c;
  ASSERT_TRUE(ParseGlueCatalog(kCatalog, c));
  ASSERT_EQ(c.cartridges, 2);
  ASSERT_EQ(c.fonts, 3);
  EXPECT_EQ(c.records[0].kind, 3);
  EXPECT_STREQ(c.records[0].fontFile, "TMS.CRT");
  EXPECT_STREQ(c.records[0].name, "Times Cartridge");
  EXPECT_EQ(c.records[1].kind, 0);  // no name
  const GlueRecord& univers = c.records[2];
  EXPECT_EQ(univers.kind, 1);
  EXPECT_STREQ(univers.name, "Univers Medium");
  EXPECT_STREQ(univers.symbolSet, "8U");
  EXPECT_STREQ(univers.weightName, "Bold");
  EXPECT_STREQ(univers.slantName, "Italic");
  EXPECT_STREQ(univers.tfmFile, "C:\\tfm\\univ.tfm");
  EXPECT_STREQ(univers.fontFile, "C:\\fonts\\univ.fnt");
  // The line holds "1 77"; the second number is the one kept.
  EXPECT_EQ(univers.resource, 77);
  EXPECT_EQ(c.records[3].kind, 0);  // FONT with an empty name
  EXPECT_STREQ(c.records[4].name, "CG Times");
  // The short weight names carry a leading space, so they can be appended to a face name as they
  // are.
  EXPECT_STREQ(c.records[4].weightName, " Sb");
  EXPECT_STREQ(c.records[4].symbolSet, "0N");
  EXPECT_STREQ(c.records[4].tfmFile, "");

  EXPECT_STREQ(GlueWeightName(17), " Utn");
  // Not every weight has a name: 130 lies between named weights and gives an empty string, as does
  // 300.
  EXPECT_STREQ(GlueWeightName(130), "");
  EXPECT_STREQ(GlueWeightName(255), " UBl");
  EXPECT_STREQ(GlueWeightName(300), "");
  EXPECT_FALSE(ParseGlueCatalog("; nothing\n[PCL fonts]\n", c));
}

TEST_F(FontSourcesTest, FolderWithACatalogueListsItsFonts) {
  const std::filesystem::path dir = host_->root() / "drive" / "C" / "src";
  writeFile(dir / "glue.txt", kCatalog);
  // A valid soft font beside the catalogue must stay out of the list. The two records expected are
  // the named FONT entries; the cartridges and the FONT with an empty name are left out too.
  writeFile(dir / "other.sfp", softFont(SoftFontHeader{}, {}));
  std::vector<FontRecord> records;
  std::vector<std::string> texts;
  ASSERT_EQ(ListFontSources("C:\\src", records, texts), 1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0].face, "Univers Medium");
  EXPECT_EQ(records[0].bold, 1);
  EXPECT_EQ(records[0].italic, 1);
  EXPECT_EQ(records[0].catalogIndex, 2);
  EXPECT_STREQ(records[0].symbolSet, "8U");
  EXPECT_STREQ(records[0].metricFile, " ");
  EXPECT_EQ(records[1].bold, 0);
  // Comparing with the position of the first tab pins the match: the run of empty columns has to
  // begin right after the leading text, not somewhere later in the line.
  EXPECT_EQ(texts[0].find(
                "\t\t\t\t\t\t\tC:\\fonts\\univ.fnt\t1\t14\t1\t1\t0\t0\t \tC:\\tfm\\univ.tfm\t2"),
            texts[0].find('\t'));
  ASSERT_NE(SessionCatalogEntry(2), nullptr);
  EXPECT_STREQ(SessionCatalogEntry(2)->tfmFile, "C:\\tfm\\univ.tfm");

  // Cartridges only and no "{O}": nothing listed, and no scan either.
  writeFile(dir / "glue.txt", "[Cartridge]\n{ TMS.CRT Times }\n");
  // The vectors still hold the fonts of the first call, so this also shows that a listing replaces
  // what they held.
  ASSERT_EQ(ListFontSources("C:\\src", records, texts), 1);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(ListFontSources("", records, texts), 0);
}

TEST_F(FontSourcesTest, FolderScanRecognisesSoftFontsAndCartridges) {
  const std::filesystem::path dir = host_->root() / "drive" / "C" / "scan";
  SoftFontHeader bold;
  bold.strokeWeight = 3;
  bold.name = "Scan Bold";
  writeFile(dir / "a.sfp", softFont(bold, {}));
  writeFile(dir / "late.sfp", "junk" + softFont(bold, {}));  // the header must come first
  writeFile(dir / "b.crt", cartridgeFile("Courier Cart"));
  writeFile(dir / "notes.txt", "hello");
  // A catalogue without entries does not stop the scan, unlike one that lists only cartridges.
  writeFile(dir / "glue.txt", "; no entries\n");
  std::vector<FontRecord> records;
  std::vector<std::string> texts;
  ASSERT_EQ(ListFontSources("C:\\scan", records, texts), 1);
  ASSERT_EQ(records.size(), 2u);
  // The order in which the scan meets the files is not fixed, so the two records are told apart by
  // type.
  const FontRecord* soft = records[0].type == 1 ? &records[0] : &records[1];
  const FontRecord* cart = records[0].type == 1 ? &records[1] : &records[0];
  EXPECT_STREQ(soft->face, "Scan Bold");
  EXPECT_EQ(soft->bold, 1);
  EXPECT_EQ(soft->catalogIndex, -1);
  EXPECT_STREQ(cart->face, "Courier Cart");
  EXPECT_EQ(cart->type, 2048);
  const std::string cartText = texts[records[0].type == 1 ? 1 : 0];
  EXPECT_EQ(cartText, "Courier Cart \t\t\t\t\t\t\tb.crt\t2048");
}

TEST_F(FontSourcesTest, RecognisersOnBrokenFiles) {
  const std::filesystem::path dir = host_->root() / "drive" / "C" / "bad";
  const std::string good = softFont(SoftFontHeader{}, {});
  const std::string cart = cartridgeFile("Title");
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(5);
  // Each prefix is a file cut short at another point. The result is not checked; the reader just
  // has to come back.
  for (std::size_t n = 0; n <= good.size(); n += 3) {
    writeFile(dir / "f.sfp", good.substr(0, n));
    FontRecord r{};
    ReadPclFontHeader(&r, "C:\\bad\\f.sfp");
  }
  for (std::size_t n = 0; n <= cart.size(); ++n) {
    writeFile(dir / "c.crt", cart.substr(0, n));
    FontRecord r{};
    const int ok = ReadCartridgeHeader("C:\\bad\\c.crt", &r);
    // The title starts at offset 20, so 21 bytes are the least that hold a character of it.
    // Lengths 21 to 25 lack the closing NUL and are still accepted.
    EXPECT_EQ(ok, n > 20 ? 1 : 0) << n;
  }
  std::string farTitle = cart;
  // The title offset now points far past the 26 bytes of the file, which must be refused rather
  // than followed.
  farTitle[8] = static_cast<char>(0xFF);
  farTitle[9] = static_cast<char>(0xFF);
  writeFile(dir / "c.crt", farTitle);
  FontRecord r{};
  EXPECT_EQ(ReadCartridgeHeader("C:\\bad\\c.crt", &r), 0);
  for (int round = 0; round < 300; ++round) {
    std::string text = kCatalog;
    // Up to five bytes of a new copy are overwritten in each round, possibly with NULs. Parsing
    // may succeed or fail; it must only end.
    for (int k = 0; k < 5; ++k) text[random() % text.size()] = static_cast<char>(random());
    GlueCatalog c;
    ParseGlueCatalog(text, c);
  }
}

}  // namespace
}  // namespace pallux::installers::testing
