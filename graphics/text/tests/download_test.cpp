// Soft fonts built from the application's fonts and sent into the job: ids, names, the bytes of
// each language's downloads, parts for glyphs beyond one font's 223 codes, the budget's release
// and host Type 1 fonts.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/core/job_output.h"
#include "graphics/font/font_list.h"
#include "graphics/page/page.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "graphics/text/download.h"
#include "graphics/text/tests/text_fixture.h"
#include "platform/base/lasterror.h"
#include "platform/fonts/glyph_source.h"
#include "platform/fs/path.h"
#include "tests/support/pcl5_characters.h"

namespace pallux::render {
namespace {

using testing::TestBrush;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class DownloadTest : public testing::TextTest {
 protected:
  // A context whose TrueType text is always downloaded, as bitmaps unless `outline`.
  void openDownloading(WORD pdl, bool outline = false,
                       const std::function<void(DevmodeFull&)>& more = nullptr) {
    openWithFonts(pdl, {{pdl == kPdlWordPs ? testing::PsCourier() : testing::PclCourier()}},
                  [&](DevmodeFull& s) {
                    s.priv.TrueTypeOption = 2;
                    s.priv.TrueTypeOutline = outline ? 1 : 0;
                    if (more) more(s);
                  });
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  }
  TestBrush black_ = TestBrush::Solid(0x000000);
};

TEST_F(DownloadTest, SoftFontIdsCountFromTheModeBase) {
  struct Case {
    WORD outputMode;
    WORD first;
  } cases[] = {{0, 16000}, {5, 18000}};
  for (const Case& c : cases) {
    openDownloading(testing::kPcl5, false,
                    [&](DevmodeFull& s) { s.priv.OutputMode = c.outputMode; });
    EXPECT_EQ(SoftFontNextId(pdev_), c.first);
    EXPECT_EQ(SoftFontNextId(pdev_), c.first + 1);
    TearDown();
  }
}

TEST_F(DownloadTest, NamesOfManyFontsAreAllDifferentAndFitPostScript) {
  openDownloading(kPdlWordPs);
  std::set<std::string> names;
  // Font objects whose numbers would run together without separators (1 and 11, 11 and 1).
  for (LONG em : {11, 111, 20, 40, 60}) {
    FONTOBJ* font = trueTypeFont(kDejaVuSans, em);
    for (int part : {0, 1, 2, 12, 112})
      for (int outline : {0, 1}) {
        char name[256];
        ASSERT_GT(DownloadFontMakeName(name, sizeof name, pdev_, font, part, outline), 0);
        EXPECT_LE(std::strlen(name), 127u);
        EXPECT_EQ(std::string(name).rfind("TT", 0), 0u) << name;
        // Outline names do not depend on the size: the same name for every em.
        if (outline == 0 || em == 11) {
          EXPECT_TRUE(names.insert(name).second) << name;
        }
      }
  }
}

TEST_F(DownloadTest, PostScriptBitmapFontIsDefinedOnceAndItsCharactersAdded) {
  openDownloading(kPdlWordPs);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 50);
  ASSERT_TRUE(textOut(trueTypeString(font, u"II", {300, 400}), font, black_.get()));
  const std::string first = out();
  char name[256];
  DownloadFontMakeName(name, sizeof name, pdev_, font, 0, 0);
  // The header, then one character however often it is used, then the text in that font.
  const std::string header =
      std::string("\n/") + name + " 50 CF\t%" + name + " = DejaVu Sans\n/C73 {\n";
  EXPECT_EQ(first.rfind(header, 0), 0u) << ::testing::PrintToString(first);
  EXPECT_EQ(count(first, "/C73 {"), 1u);
  EXPECT_NE(first.find("imagemask\n}bind ["), std::string::npos);
  EXPECT_NE(first.find(std::string("]73 /") + name + " findfont AC\n"), std::string::npos);
  EXPECT_NE(first.find("(II) show"), std::string::npos) << ::testing::PrintToString(first);
  // The same text again sends no font.
  ASSERT_TRUE(textOut(trueTypeString(font, u"II", {300, 500}), font, black_.get()));
  const std::string second = out();
  EXPECT_EQ(second.find("CF"), std::string::npos) << ::testing::PrintToString(second);
  EXPECT_EQ(second.find("AC\n"), std::string::npos);
  EXPECT_NE(second.find("(II) show"), std::string::npos);
}

TEST_F(DownloadTest, PostScriptOutlineCharactersAreFilledPathsInFontUnits) {
  openDownloading(kPdlWordPs, true);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 50);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {300, 400}), font, black_.get()));
  const std::string text = out();
  char name[256];
  DownloadFontMakeName(name, sizeof name, pdev_, font, 0, 1);
  // DejaVu Sans has 2048 units to the em; "I" is one closed rectangle.
  EXPECT_NE(text.find(std::string("/") + name + " 2048 CF\t"), std::string::npos) << text;
  EXPECT_NE(text.find("/C73 {\n"), std::string::npos);
  EXPECT_NE(text.find(" m "), std::string::npos);
  EXPECT_NE(text.find("cp\n fill } ["), std::string::npos) << ::testing::PrintToString(text);
}

TEST_F(DownloadTest, PclBitmapFontHeaderDescriptorAndCharacter) {
  openDownloading(testing::kPcl5);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 50);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {300, 400}), font, black_.get()));
  const std::string text = out();
  const std::string header = "\x1B*c16000D\x1B)s64W";
  const std::size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(text);
  const std::string d = text.substr(at + header.size(), 64);
  ASSERT_EQ(d.size(), 64u);
  EXPECT_EQ(d.substr(0, 6), std::string("\x00\x40\x00\x02\x00\x00", 6));  // size, format, type
  EXPECT_EQ(d.substr(14, 2), std::string("\x02\x75", 2));                 // symbol set 629
  EXPECT_EQ(d.substr(18, 2), std::string("\x00\xC8", 2));                 // 50 pixels x 4
  EXPECT_EQ(d.substr(25, 2), std::string("\xFE\x00", 2));                 // typeface 254
  EXPECT_EQ(d.substr(48, 11), "DejaVu Sans");
  // The character: its code, one block with the 16-byte descriptor.
  const std::size_t ch = text.find("\x1B*c16000D\x1B*c73E\x1B(s", at + header.size() + 64);
  ASSERT_NE(ch, std::string::npos) << ::testing::PrintToString(text);
  const std::size_t w = text.find('W', ch + 18);
  const std::string block = text.substr(w + 1, 16);
  EXPECT_EQ(block.substr(0, 6), std::string("\x04\x00\x0E\x01\x00\x00", 6));
  const int width = (BYTE(block[10]) << 8) | BYTE(block[11]);
  const int height = (BYTE(block[12]) << 8) | BYTE(block[13]);
  EXPECT_GT(height, 30);
  EXPECT_EQ(std::stoi(text.substr(ch + 18, w - ch - 18)), 16 + (width + 7) / 8 * height);
}

// A host soft font the printer keeps (its resident marker) is selected by its id and never
// sent; one it does not keep goes into the job once, whatever sizes and font objects print with
// it, as itself or in place of a TrueType face through the substitution table.
TEST_F(DownloadTest, HostSoftFontGoesIntoTheJobOnceUnlessThePrinterKeepsIt) {
  const std::string path = "C:\\FONTS\\HOST.SFP";
  const std::string file = "<the host soft font>";
  // The built-in table replaces "Courier New" by the device font "Courier".
  const testing::RecordSpec host = testing::PclCourier();
  const struct {
    const char* road;
    bool replaced;
    WORD residency;
    std::size_t sent;
  } cases[] = {
      {"device font", false, kResidencyNotResident, 1},
      {"device font", false, kResidencyResident, 0},
      {"replacing a TrueType face", true, kResidencyNotResident, 1},
      {"replacing a TrueType face", true, kResidencyResident, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.road) + ", residency " + std::to_string(c.residency));
    openWithFonts(testing::kPcl5e, {{host, kDeviceFontHost, c.residency, 1000}},
                  [](DevmodeFull& s) { s.priv.TrueTypeOption = 1; });
    std::filesystem::create_directories(fs::toNative("C:\\FONTS"));
    std::ofstream(fs::toNative(path), std::ios::binary) << file;
    std::snprintf(list_->fonts[0].text, sizeof list_->fonts[0].text, "%s", path.c_str());
    ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
    std::string job;
    for (LONG em : {50, 100, 50}) {
      const POINTL at{300, 400 + em};
      if (c.replaced) {
        FONTOBJ* font = trueTypeFont(kDejaVuMono, em, u"Courier New");
        ASSERT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
        ASSERT_TRUE(textOut(trueTypeString(font, u"Host", at), font, black_.get()));
      } else {
        ASSERT_TRUE(textOut(deviceString(1, em, u"Host", at), deviceFont(1, em), black_.get()));
      }
      job += out();
    }
    EXPECT_EQ(count(job, file), c.sent) << ::testing::PrintToString(job);
    EXPECT_EQ(count(job, "\x1B*c1000D"), c.sent);
    EXPECT_GE(count(job, "\x1B(1000X"), 1u);
    EXPECT_NE(job.find("Host"), std::string::npos);
    EXPECT_EQ(job.find("\x1B)s"), std::string::npos) << "no soft font is built for the face";
    FontSubstFreeTable(pdev_);
    TearDown();
  }
}

TEST_F(DownloadTest, GlyphsBeyondOneFontFillPartsOf223) {
  openDownloading(kPdlWordPs);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 30);
  // 300 different Cyrillic and Cyrillic-supplement characters.
  std::u16string text;
  for (char16_t c = 0x0400; text.size() < 300; ++c) text.push_back(c);
  ASSERT_TRUE(textOut(trueTypeString(font, text, {100, 400}), font, black_.get()));
  DownloadFont* d = DownloadFontFind(pdev_, font, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->parts, nullptr);
  ASSERT_NE(d->parts->next, nullptr);
  EXPECT_EQ(d->parts->next->number, 2);
  EXPECT_EQ(d->parts->next->glyphCount, 223);
  EXPECT_EQ(d->parts->number, 3);
  EXPECT_EQ(d->parts->next->glyphCount + d->parts->glyphCount,
            std::set<HGLYPH>(d->parts->next->map, d->parts->next->map + 223).size() +
                d->parts->glyphCount);
  EXPECT_NE(std::string(d->parts->name), d->parts->next->name);
  const std::string job = out();
  EXPECT_NE(job.find("]255 /" + std::string(d->parts->next->name) + " findfont AC"),
            std::string::npos);
}

TEST_F(DownloadTest, ExceedingTheBudgetDeletesEveryFontAndSendsAgainFromTheFirstId) {
  openDownloading(testing::kPcl5);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 30);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I\u0416", {100, 400}), font, black_.get()));
  EXPECT_NE(out().find("\x1B*c16001D"), std::string::npos);  // the font and one part
  pdev_->settings.priv.DownloadLimit = pdev_->fonts.downloadBudget - 1;
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {100, 500}), font, black_.get()));
  const std::string text = out();
  // Part before its font, then the font is built again under 16000.
  EXPECT_EQ(text.rfind("\x1B*c16001d2F\x1B*c16000d2F", 0), 0u) << ::testing::PrintToString(text);
  EXPECT_NE(text.find("\x1B*c16000D\x1B)s64W"), std::string::npos);
  EXPECT_EQ(pdev_->fonts.softFontCounter, 1u);
}

TEST_F(DownloadTest, AReleaseOnASharedListDeletesNothing) {
  openDownloading(kPdlWordPs);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 30);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {100, 400}), font, black_.get()));
  out();
  const DWORD budget = pdev_->fonts.downloadBudget;
  auto other = pdev_->fonts.jobDownloads;  // a replacing context's reference
  DownloadFontsRelease(pdev_);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(pdev_->fonts.downloadBudget, budget);
  EXPECT_EQ(other.use_count(), 1);
  pdev_->fonts.jobDownloads = other;
  other.reset();
  DownloadFontsRelease(pdev_);
  const std::string text = out();
  EXPECT_NE(text.find(" UDF\nfreeVM\n"), std::string::npos) << text;
  EXPECT_EQ(pdev_->fonts.downloadBudget, 80000u);
}

TEST_F(DownloadTest, XlBitmapFontGoesThroughTheFontWriters) {
  openDownloading(testing::kXl);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 30);
  ASSERT_TRUE(textOut(trueTypeString(font, u"II", {100, 400}), font, black_.get()));
  const std::string text = out();
  char name[256];
  DownloadFontMakeName(name, sizeof name, pdev_, font, 0, 0);
  // The font's name appears in the header and in its one character.
  EXPECT_EQ(count(text, name), 3u) << ::testing::PrintToString(text);
}

// ---- Reading downloads back ----

// The soft fonts of a PCL5 stream as a printer reads them: per soft-font id its descriptor and
// its characters (code -> the data blocks of the character); a character a printer refuses fails
// the test.
struct PclSoftFonts {
  struct Font {
    std::string descriptor;
    std::map<int, std::vector<std::string>> characters;
  };
  std::map<int, Font> fonts;

  explicit PclSoftFonts(const std::string& job) {
    int id = -1, code = -1;
    std::size_t i = 0;
    while ((i = job.find('\x1B', i)) != std::string::npos) {
      // ESC family group value letter; 'W' carries `value` bytes.
      if (i + 3 >= job.size()) break;
      const std::string head = job.substr(i + 1, 2);
      std::size_t k = i + 3;
      while (k < job.size() && (std::isdigit(static_cast<unsigned char>(job[k])) || job[k] == '-'))
        ++k;
      if (k >= job.size() || k == i + 3) {
        i += 1;
        continue;
      }
      const int value = std::stoi(job.substr(i + 3, k - i - 3));
      const char letter = job[k];
      i = k + 1;
      if (head == "*c" && letter == 'D') id = value;
      if (head == "*c" && letter == 'E') code = value;
      if (letter != 'W') continue;
      const std::string data = job.substr(i, static_cast<std::size_t>(value));
      i += static_cast<std::size_t>(value);
      if (head == ")s") fonts[id].descriptor = data;
      if (head == "(s") {
        fonts[id].characters[code].push_back(data);
        const std::string fault = characters.block(data);
        if (!fault.empty())
          ADD_FAILURE() << "a printer refuses character " << code << ": " << fault;
      }
    }
    const std::string fault = characters.finish();
    if (!fault.empty()) ADD_FAILURE() << "a printer refuses " << fault;
  }

 private:
  pallux::testing::Pcl5CharacterReader characters;
};

int be16(const std::string& s, std::size_t at) {
  return static_cast<std::int16_t>((BYTE(s[at]) << 8) | BYTE(s[at + 1]));
}

// A format 4 character's first block: its descriptor (class 1, width x height) and `rows` bytes.
std::string pclCharacter(int width, int height, std::size_t rows) {
  std::string b(16, '\0');
  b[0] = 4;
  b[2] = 14;
  b[3] = 1;
  b[10] = static_cast<char>(width >> 8);
  b[11] = static_cast<char>(width);
  b[12] = static_cast<char>(height >> 8);
  b[13] = static_cast<char>(height);
  return b + std::string(rows, '\x55');
}

TEST(PclCharacterReader, RefusesWhatAPrinterRefuses) {
  const std::string continuation("\x04\x01", 2);
  const struct {
    const char* what;
    std::vector<std::string> blocks;
    std::string fault;  // of the last block, or at the end; empty: the printer takes them
  } cases[] = {
      {"one blank pixel", {pclCharacter(1, 1, 1)}, ""},
      {"rows over two blocks", {pclCharacter(16, 4, 4), continuation + "abcd"}, ""},
      {"no width or height", {pclCharacter(0, 0, 0)}, "a character of 0 x 0"},
      {"taller than a printer takes", {pclCharacter(1, 16385, 0)}, "a character of 1 x 16385"},
      {"more than its rows", {pclCharacter(8, 1, 2)}, "a character with more than its rows"},
      {"a continuation past the rows",
       {pclCharacter(8, 2, 1), continuation + "ab"},
       "a continuation block past its character's rows"},
      {"a continuation alone", {continuation + "a"}, "a continuation block without its character"},
      {"rows missing at the end", {pclCharacter(8, 2, 1)}, "a character cut 1 bytes short"},
      {"rows missing at the next character",
       {pclCharacter(8, 2, 1), pclCharacter(1, 1, 1)},
       "a character cut 1 bytes short"},
      {"a block longer than 32767 bytes",
       {pclCharacter(2048, 16, 32752)},
       "a character block of 32768 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pallux::testing::Pcl5CharacterReader reader;
    std::string fault;
    for (const std::string& block : c.blocks) {
      fault = reader.block(block);
      if (!fault.empty()) break;
    }
    if (fault.empty()) fault = reader.finish();
    EXPECT_EQ(fault, c.fault);
  }
}

TEST_F(DownloadTest, PclSoftFontsReadBackWithOneCharacterPerCode) {
  openDownloading(testing::kPcl5);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 40);
  ASSERT_TRUE(textOut(trueTypeString(font, u"HELLO WORLD", {300, 400}), font, black_.get()));
  const PclSoftFonts read(out());
  ASSERT_EQ(read.fonts.size(), 1u);
  const PclSoftFonts::Font& f = read.fonts.at(16000);
  EXPECT_EQ(be16(f.descriptor, 0), 64);
  EXPECT_EQ(be16(f.descriptor, 18), 160);  // 40 pixels in quarter dots
  std::set<int> codes;
  for (const auto& [code, blocks] : f.characters) {
    codes.insert(code);
    ASSERT_EQ(blocks.size(), 1u) << code;
    const std::string& b = blocks[0];
    const int width = be16(b, 10), height = be16(b, 12);
    EXPECT_EQ(b.size(), 16u + static_cast<std::size_t>((width + 7) / 8 * height)) << code;
    EXPECT_GT(be16(b, 14), 0) << code;  // every character advances
  }
  EXPECT_EQ(codes, (std::set<int>{' ', 'D', 'E', 'H', 'L', 'O', 'R', 'W'}));
}

// A printer refuses a character of no width or height: a space goes as one blank pixel that
// carries its advance, in PCL5 and in PCL XL.
TEST_F(DownloadTest, SpaceIsOneBlankPixelWithItsAdvance) {
  openDownloading(testing::kPcl5);
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 50);
  ASSERT_TRUE(textOut(trueTypeString(font, u" I", {300, 400}), font, black_.get()));
  const std::string text = out();
  const std::size_t ch = text.find("\x1B*c32E\x1B(s17W");
  ASSERT_NE(ch, std::string::npos) << ::testing::PrintToString(text);
  const std::string block = text.substr(ch + 12, 17);
  EXPECT_EQ(block.substr(10, 4), std::string("\x00\x01\x00\x01", 4));  // 1 x 1
  EXPECT_GT((BYTE(block[14]) << 8) | BYTE(block[15]), 0);              // the advance
  EXPECT_EQ(block[16], '\0');                                          // no ink
  EXPECT_NE(text.find("\x1B*c73E"), std::string::npos);                // the run went on
  const PclSoftFonts read(text);

  TearDown();
  openDownloading(testing::kXl);
  font = trueTypeFont(kDejaVuSans, 50);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I I", {300, 400}), font, black_.get()));
  const std::string xl = out();
  constexpr std::uint8_t kReadChar = 0x53, kText = 0xA8, kXSpacing = 0xAF;
  std::map<long, testing::Bytes> chars;
  std::vector<long> spacing;
  for (const auto& op : testing::ParseXl(testing::Bytes(xl.begin(), xl.end()))) {
    if (op.op == kReadChar) chars[op.attrs.at(0xA2).Int()] = op.embedded;
    if (op.op == kText)
      for (std::size_t i = 0; i < op.attrs.at(kXSpacing).raw.size() / 2; ++i)
        spacing.push_back(op.attrs.at(kXSpacing).Int(i));
  }
  ASSERT_EQ(chars.count(' '), 1u);
  EXPECT_EQ(testing::HexDump(chars.at(' '), 6, 5), "00 01 00 01 00 ");
  // The space's advance goes with the text.
  ASSERT_EQ(spacing.size(), 3u);
  EXPECT_GT(spacing[1], 0);
}

TEST_F(DownloadTest, PclCharacterLargerThanOneBlockGoesInBlocksOfWholeRows) {
  openDownloading(testing::kPcl5);
  // "M" at 1300 pixels to the em: well over 65534 bytes of rows.
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 1300);
  ASSERT_TRUE(textOut(trueTypeString(font, u"M", {300, 1400}), font, black_.get()));
  const PclSoftFonts read(out());
  ASSERT_EQ(read.fonts.count(16000), 1u);
  const auto& blocks = read.fonts.at(16000).characters.at('M');
  ASSERT_GE(blocks.size(), 3u);
  const std::string& first = blocks[0];
  EXPECT_EQ(first.substr(0, 4), std::string("\x04\x00\x0E\x01", 4));
  const int width = be16(first, 10), height = be16(first, 12);
  const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
  std::size_t rows = (first.size() - 16) / rowBytes;
  EXPECT_EQ((first.size() - 16) % rowBytes, 0u);
  for (std::size_t b = 1; b < blocks.size(); ++b) {
    EXPECT_EQ(blocks[b].substr(0, 2), std::string("\x04\x01", 2));  // a continuation
    EXPECT_EQ((blocks[b].size() - 2) % rowBytes, 0u) << b;
    rows += (blocks[b].size() - 2) / rowBytes;
  }
  for (const std::string& block : blocks) EXPECT_LE(block.size(), 32767u);
  EXPECT_GT(rowBytes * static_cast<std::size_t>(height), 65534u);
  EXPECT_EQ(rows, static_cast<std::size_t>(height));
}

TEST_F(DownloadTest, HalfWidthKatakanaGoToTheirOwnPart) {
  openDownloading(testing::kPcl5);
  FONTOBJ* font = trueTypeFont("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 40);
  // "カタカナ" in half-width forms after two Latin letters: the Latin run goes to the font, the
  // katakana to part 1 with each glyph once, printed as bytes from 33.
  ASSERT_TRUE(
      textOut(trueTypeString(font, u"AB\uFF76\uFF80\uFF76\uFF85", {300, 400}), font, black_.get()));
  DownloadFont* d = DownloadFontFind(pdev_, font, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->katakana, nullptr);
  EXPECT_EQ(d->katakana->number, 1);
  EXPECT_EQ(d->katakana->glyphCount, 3);
  EXPECT_EQ(d->parts, nullptr);
  EXPECT_NE(d->katakana->softFontId, d->softFontId);
  EXPECT_STRNE(d->katakana->name, d->name);
  const PclSoftFonts read(out());
  ASSERT_EQ(read.fonts.count(d->katakana->softFontId), 1u);
  std::set<int> codes;
  for (const auto& entry : read.fonts.at(d->katakana->softFontId).characters)
    codes.insert(entry.first);
  EXPECT_EQ(codes, (std::set<int>{33, 34, 35}));
  std::set<int> latin;
  for (const auto& entry : read.fonts.at(d->softFontId).characters) latin.insert(entry.first);
  EXPECT_EQ(latin, (std::set<int>{'A', 'B'}));
}

std::string xlName(const testing::XlOperator& op) {
  const auto at = op.attrs.find(0xA8);  // the font name
  return at == op.attrs.end() ? std::string()
                              : std::string(at->second.raw.begin(), at->second.raw.end());
}

TEST_F(DownloadTest, XlFontsReadBackAndTheirPageRestoreRemovesThem) {
  constexpr std::uint8_t kBeginFontHeader = 0x4F, kReadFontHeader = 0x50, kBeginChar = 0x52,
                         kReadChar = 0x53, kRemoveFont = 0x55;
  openDownloading(testing::kXl, false, [](DevmodeFull& s) { s.priv.NoDownloadReplay = 1; });
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 30);
  ASSERT_TRUE(textOut(trueTypeString(font, u"IHI\u0416", {100, 400}), font, black_.get()));
  const std::string first = out();
  const auto ops = testing::ParseXl(testing::Bytes(first.begin(), first.end()));
  std::vector<std::string> headers;
  std::map<std::string, std::set<long>> chars;
  std::string current;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].op == kBeginFontHeader) {
      headers.push_back(xlName(ops[i]));
      // The first header block: symbol set 629, bitmap technology, 256 characters.
      ASSERT_LT(i + 1, ops.size());
      ASSERT_EQ(ops[i + 1].op, kReadFontHeader);
      EXPECT_EQ(ops[i + 1].embedded, testing::Hex("00 00 02 75 FE 00 01 00"));
    }
    if (ops[i].op == kBeginChar) current = xlName(ops[i]);
    if (ops[i].op == kReadChar) chars[current].insert(ops[i].attrs.at(0xA2).Int());
  }
  DownloadFont* d = DownloadFontFind(pdev_, font, 0);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->parts, nullptr);
  EXPECT_EQ(headers, (std::vector<std::string>{d->name, d->parts->name}));
  EXPECT_EQ(chars[d->name], (std::set<long>{'H', 'I'}));
  EXPECT_EQ(chars[d->parts->name], (std::set<long>{33}));

  // The restore removes the page's fonts, parts before their font, and the next page sends
  // them again under the same names.
  ASSERT_EQ(EmitGraphicsState(pdev_, kGsPageRestore), 1);
  const std::string restore = out();
  std::vector<std::string> removed;
  for (const auto& op : testing::ParseXl(testing::Bytes(restore.begin(), restore.end())))
    if (op.op == kRemoveFont) removed.push_back(xlName(op));
  EXPECT_EQ(removed, (std::vector<std::string>{headers[1], headers[0]}));
  EXPECT_FALSE(pdev_->fonts.pageDownloads);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {100, 500}), font, black_.get()));
  const std::string again = out();
  std::vector<std::string> sentAgain;
  for (const auto& op : testing::ParseXl(testing::Bytes(again.begin(), again.end())))
    if (op.op == kBeginFontHeader) sentAgain.push_back(xlName(op));
  EXPECT_EQ(sentAgain, (std::vector<std::string>{headers[0]}));
}

TEST_F(DownloadTest, XlBitmapCharacterTooLargeForOneReadIsNotSent) {
  constexpr std::uint8_t kReadChar = 0x53;
  constexpr HGLYPH kM = 48;  // "M" in DejaVu Sans
  openDownloading(testing::kXl);
  // At 1300 pixels to the em the bitmap holds more than the 65535 bytes a character read can
  // carry (text that large goes as outlines; the bitmap road must still refuse it).
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 1300);
  DownloadFont* d = DownloadFontNew(pdev_, font, 0);
  ASSERT_NE(d, nullptr);
  out();
  HGLYPH glyph = kM;
  const UINT code = 'M';
  EXPECT_EQ(EmitGlyphs(pdev_, font, &glyph, &code, 1, d, nullptr, 0, 0), 0);
  const std::string text = out();
  for (const auto& op : testing::ParseXl(testing::Bytes(text.begin(), text.end())))
    EXPECT_NE(op.op, kReadChar);
}

// A copy of a TrueType file with its tables reachable for editing.
struct FontCopy {
  std::string bytes;
  explicit FontCopy(const char* path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::uint32_t get(std::size_t at, int size) const {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | BYTE(bytes[at + i]);
    return v;
  }
  void put(std::size_t at, int size, std::uint32_t v) {
    for (int i = size - 1; i >= 0; --i, v >>= 8) bytes[at + i] = static_cast<char>(v & 0xFF);
  }
  std::size_t table(const char* tag) const {
    const int count = static_cast<int>(get(4, 2));
    for (int i = 0; i < count; ++i)
      if (bytes.compare(12 + 16 * i, 4, tag) == 0) return get(12 + 16 * i + 8, 4);
    return 0;
  }
  bool longLoca() const { return get(table("head") + 50, 2) != 0; }
  std::size_t glyphOffset(std::uint32_t index) const {
    const std::size_t loca = table("loca");
    return table("glyf") + (longLoca() ? get(loca + 4 * index, 4) : get(loca + 2 * index, 2) * 2);
  }
  void setLoca(std::uint32_t index, std::uint32_t offset) {
    const std::size_t loca = table("loca");
    if (longLoca())
      put(loca + 4 * index, 4, offset);
    else
      put(loca + 2 * index, 2, offset / 2);
  }
  std::string save(const std::string& name) const {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(DownloadTest, XlOutlineGlyphsFromBrokenTablesGoAsGlyphZero) {
  constexpr HGLYPH kI = 44;  // "I" in DejaVu Sans
  struct Case {
    const char* what;
    std::function<void(FontCopy&)> edit;
    HGLYPH glyph;
    int result;
    bool asGlyphZero;
  } cases[] = {
      {"a sound glyph", [](FontCopy&) {}, kI, 1, false},
      {"an index past the glyph count", [](FontCopy&) {}, 60000, 1, true},
      {"loca past the glyf table", [](FontCopy& f) { f.setLoca(kI + 1, 0x7FFFFFF0); }, kI, 1, true},
      {"a composite naming itself",
       [](FontCopy& f) {
         const std::size_t g = f.glyphOffset(kI);
         f.put(g, 2, 0xFFFF);       // a composite
         f.put(g + 10, 2, 0x0000);  // one component, byte arguments
         f.put(g + 12, 2, kI);      // that is the glyph itself
       },
       kI, 1, true},
      {"glyph 0 broken as well",
       [](FontCopy& f) {
         f.setLoca(kI + 1, 0x7FFFFFF0);
         f.setLoca(1, 0x7FFFFFF0);
       },
       kI, 0, false},
  };
  for (const Case& c : cases) {
    FontCopy copy(kDejaVuSans);
    ASSERT_GT(copy.table("glyf"), 0u);
    c.edit(copy);
    const std::string path = copy.save("crafted.ttf");
    openDownloading(testing::kXl, true);
    FONTOBJ* font = trueTypeFont(path, 60);
    DownloadFont* d = DownloadFontNew(pdev_, font, 1);
    ASSERT_NE(d, nullptr);
    const UINT code = 73;
    HGLYPH zero = 0;
    HGLYPH glyph = c.glyph;
    out();
    EXPECT_EQ(EmitGlyphs(pdev_, font, &glyph, &code, 1, d, nullptr, 1, 1), c.result) << c.what;
    const std::string sent = out();
    if (c.result == 1) {
      ASSERT_EQ(EmitGlyphs(pdev_, font, &zero, &code, 1, d, nullptr, 1, 1), 1) << c.what;
      EXPECT_EQ(sent == out(), c.asGlyphZero) << c.what;
    }
    TearDown();
  }
}

// A glyph the vertical-writing face turns goes as a composite of the upright glyph under a quarter
// turn counter-clockwise, placed where the engine draws the turned glyph, with its advance.
TEST_F(DownloadTest, XlOutlineOfATurnedGlyphIsTheUprightGlyphTurned) {
  constexpr std::uint8_t kReadChar = 0x53;
  const struct {
    const char* file;
    const char16_t* face;
    char16_t character;  // 0: "I" (glyph 44) with the turned flag set by hand
    int unitsPerEm;
  } cases[] = {
      // No vertical metrics: the advance is the typographic ascender less the descender and the
      // glyph is centred in it.
      {kDejaVuSans, u"@DejaVu Sans", 0, 2048},
      // Vertical metrics of its own.
      {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", u"@IPAGothic", u'\u65E5', 2048},
  };
  const auto be = [](const testing::Bytes& b, std::size_t at) {
    return static_cast<std::int16_t>((b.at(at) << 8) | b.at(at + 1));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!std::ifstream(c.file)) GTEST_SKIP() << c.file << " is not installed";
    openDownloading(testing::kXl, true);
    FONTOBJ* font = trueTypeFont(c.file, 60, c.face);
    DownloadFont* d = DownloadFontNew(pdev_, font, 1);
    ASSERT_NE(d, nullptr);
    const HGLYPH handle =
        c.character == 0
            ? 44 | fonts::kTurnedGlyph
            : trueTypeString(font, std::u16string(1, c.character), {100, 400})->pgp[0].hg;
    ASSERT_NE(handle & fonts::kTurnedGlyph, 0u);
    const UINT code = 73;
    const auto sent = [&](HGLYPH glyph) {
      out();
      EXPECT_EQ(EmitGlyphs(pdev_, font, &glyph, &code, 1, d, nullptr, 1, 1), 1);
      const std::string bytes = out();
      std::vector<testing::Bytes> chars;  // each character's header and glyph data
      for (const auto& op : testing::ParseXl(testing::Bytes(bytes.begin(), bytes.end())))
        if (op.op == kReadChar) chars.push_back(op.embedded);
      return chars;
    };
    const auto upright = sent(handle & ~fonts::kTurnedGlyph);
    ASSERT_EQ(upright.size(), 1u);
    const auto turned = sent(handle);
    ASSERT_EQ(turned.size(), 2u);
    // The component is the upright glyph itself, as a character of code 0xFFFF.
    EXPECT_EQ(turned[1], upright[0]);
    const testing::Bytes& composite = turned[0];
    ASSERT_EQ(composite.size(), 10u + 26u);
    EXPECT_EQ(be(composite, 10), -1);
    EXPECT_EQ(HGLYPH(be(composite, 22) & 0xFFFF), handle & ~fonts::kTurnedGlyph);
    // Matrix (0 1 -1 0): x' = -y, y' = x.
    EXPECT_EQ(testing::Bytes(composite.begin() + 28, composite.end()),
              testing::Hex("00 00 40 00 C0 00 00 00"));
    const int ux0 = be(upright[0], 12), uy0 = be(upright[0], 14), ux1 = be(upright[0], 16),
              uy1 = be(upright[0], 18);
    const int dx = be(composite, 24), dy = be(composite, 26);
    // The box is the upright box's corners turned and moved by the offsets.
    EXPECT_EQ(be(composite, 12), dx - uy1);
    EXPECT_EQ(be(composite, 16), dx - uy0);
    EXPECT_EQ(be(composite, 14), dy + ux0);
    EXPECT_EQ(be(composite, 18), dy + ux1);
    EXPECT_EQ(be(composite, 4), dx - uy1);  // the left side bearing
    // The engine draws the turned glyph in the same box, y downwards, with the same advance.
    HGLYPH h = handle;
    GLYPHDATA* drawn = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &h, reinterpret_cast<PVOID*>(&drawn)), 1u);
    const double unit = 60.0 / c.unitsPerEm;
    EXPECT_NEAR(drawn->rclInk.left, be(composite, 12) * unit, 1.5);
    EXPECT_NEAR(drawn->rclInk.right, be(composite, 16) * unit, 1.5);
    EXPECT_NEAR(drawn->rclInk.top, -be(composite, 18) * unit, 1.5);
    EXPECT_NEAR(drawn->rclInk.bottom, -be(composite, 14) * unit, 1.5);
    EXPECT_NEAR(drawn->ptqD.x / 4294967296.0, (be(composite, 6) & 0xFFFF) * unit, 0.5);
    TearDown();
  }
}

// ---- Host Type 1 fonts ----

std::string segment(BYTE type, const std::string& data) {
  std::string s{char(128), char(type)};
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return s + data;
}

// A host Type 1 font that replaces a TrueType face goes into the job once, as when it prints as
// itself, and is then selected as a font the job defined.
TEST_F(DownloadTest, HostType1FontReplacingATrueTypeFaceGoesIntoTheJobOnce) {
  const std::string body = "/FontName /Courier def /Encoding StandardEncoding def";
  openWithFonts(kPdlWordPs, {{testing::PsCourier(), kDeviceFontHost, kResidencyNotResident, 1000}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 1; });
  std::filesystem::create_directories(fs::toNative("C:\\FONTS"));
  // The record names the metric file; the font file is beside it, its last letter a "b".
  std::ofstream(fs::toNative("C:\\FONTS\\HOST.PFb"), std::ios::binary)
      << segment(1, body) + segment(3, "");
  std::snprintf(list_->fonts[0].text, sizeof list_->fonts[0].text, "%s", "C:\\FONTS\\HOST.PFM");
  ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
  std::string job;
  for (LONG em : {50, 100, 50}) {
    FONTOBJ* font = trueTypeFont(kDejaVuMono, em, u"Courier New");
    ASSERT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
    ASSERT_TRUE(textOut(trueTypeString(font, u"Host", {300, 400 + em}), font, black_.get()));
    job += out();
  }
  EXPECT_EQ(count(job, body), 1u) << ::testing::PrintToString(job);
  EXPECT_EQ(count(job, " SDF\n"), 0u);
  EXPECT_GE(count(job, " SF\n"), 1u);
  EXPECT_EQ(count(job, " CF\t"), 0u) << "no soft font is built for the face";
  FontSubstFreeTable(pdev_);
}

TEST(PfbToPsText, SegmentsBecomeText) {
  std::string binary;
  for (int i = 0; i < 40; ++i) binary.push_back(static_cast<char>(i * 7));
  struct Case {
    const char* what;
    std::string pfb;
    int result;
    std::string text;
  } cases[] = {
      {"text lines end in CR LF", segment(1, "a\rb") + segment(3, ""), 1, "a\r\nb"},
      {"40 binary bytes: 64 and 16 digits", segment(2, binary) + std::string{char(128), 3}, 1,
       "00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9\r\n"
       "E0E7EEF5FC030A11\r\n"},
      {"length past the end", segment(1, "abc").substr(0, 8), 0, ""},
      {"missing marker", "\x01\x01", 0, ""},
      {"unknown type", segment(4, "x"), 0, ""},
      {"no end segment", segment(1, "x"), 0, "x"},
  };
  for (const Case& c : cases) {
    std::string out;
    SetLastError(0);
    EXPECT_EQ(PfbToPsText(reinterpret_cast<const BYTE*>(c.pfb.data()), c.pfb.size(), out), c.result)
        << c.what;
    if (c.result == 1) {
      EXPECT_EQ(out, c.text) << c.what;
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
    }
  }
}

TEST(PsHasStandardEncoding, Kinds) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {{"/Encoding  StandardEncoding def", 1},
               {"/Encoding 256 array", 2},
               {"/FontName /X def", 3},
               {"Encoding StandardEncoding", 3}};
  for (const Case& c : cases)
    EXPECT_EQ(PsHasStandardEncoding(reinterpret_cast<const BYTE*>(c.text.data()), c.text.size()),
              c.result)
        << c.text;
}

// A binary Type 1 file made from a text one: clear text, the encrypted part as bytes, trailer.
std::string pfbFromText(const std::string& t1) {
  const std::size_t eexec = t1.find("eexec");
  std::size_t clearEnd = eexec + 5;
  while (clearEnd < t1.size() && (t1[clearEnd] == '\r' || t1[clearEnd] == '\n')) ++clearEnd;
  const std::size_t trailerStart = t1.find("0000000000", clearEnd);
  std::string encrypted = t1.substr(clearEnd, trailerStart - clearEnd);
  std::string bytes;
  const bool hex = encrypted.find_first_not_of("0123456789abcdefABCDEF\r\n") == std::string::npos;
  if (hex) {
    std::string digits;
    for (char ch : encrypted)
      if (std::isxdigit(static_cast<unsigned char>(ch))) digits.push_back(ch);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  } else {
    bytes = encrypted;
  }
  return segment(1, t1.substr(0, clearEnd)) + segment(2, bytes) +
         segment(1, t1.substr(trailerStart)) + std::string{char(128), 3};
}

TEST_F(DownloadTest, PfbFontPrintsThroughPostScript) {
  std::ifstream in("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", std::ios::binary);
  if (!in) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  const std::string t1((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string pfb = pfbFromText(t1);
  const std::string path = ::testing::TempDir() + "NimbusSans.pfb";
  std::ofstream(path, std::ios::binary) << pfb;
  openDownloading(kPdlWordPs);
  startMeasuredDocument();
  out();
  ASSERT_EQ(SpoolInsertPfbFont(*pdev_, path.c_str()), 1);
  WriteText(pdev_,
            "\n/NimbusSans-Regular findfont 200 scalefont setfont 1000 2000 moveto (H) show\n");
  std::string log;
  const auto boxes = endMeasuredDocument(&log);
#ifdef PALLUX_GS
  ASSERT_EQ(boxes.size(), 1u) << log;
  // The letter stands on the baseline (one edge of its ink), about 0.73 em high.
  EXPECT_TRUE(std::abs(boxes[0].y1 - 2000) < 3 || std::abs(boxes[0].y0 - 2000) < 3) << log;
  EXPECT_NEAR(boxes[0].y1 - boxes[0].y0, 0.73 * 200, 10);
#endif
}

}  // namespace
}  // namespace pallux::render
