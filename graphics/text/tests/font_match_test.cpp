// Which font prints a run: alias groups, the scoring match, the substitution table with its
// confirming score, the split of characters a device font's code page cannot hold, stroke
// weights and the bytes glyphs are sent as.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/entry_points.h"
#include "graphics/text/download.h"
#include "graphics/text/tests/text_fixture.h"
#include "platform/base/codepage.h"

namespace pallux::render {
namespace {

using testing::FontSpec;
using testing::TestBrush;

constexpr char kLiberationSans[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class FontMatchTest : public testing::TextTest {
 protected:
  TestBrush black_ = TestBrush::Solid(0x000000);
};

TEST(FontAliasMatch, Groups) {
  struct Case {
    const char* device;
    const char* trueType;
    int result;
  };
  const Case cases[] = {
      {"Helvetica", "Arial", 0},
      {"arial", "ARIAL", 1},
      {"Courier", "Arial", -1},
      {"Times", "Times New Roman", 0},
      {"Courier", "Courier New", 0},
      {"Helvetica-Narrow", "Arial Narrow", 0},
      {"Arial", "Verdana", -1},
      {"\xCB\xCE\xCC\xE5", "SongTi", -1},  // Chinese groups: 936 only
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontAliasMatch(c.device, c.trueType), c.result) << c.device << " / " << c.trueType;
}

TEST(PclStrokeWeight, Table) {
  const std::pair<int, int> cases[] = {{100, -6}, {200, -4}, {300, -3}, {400, 0}, {500, 0},
                                       {600, 2},  {700, 3},  {800, 4},  {900, 6}, {950, 0}};
  for (const auto& [weight, stroke] : cases) EXPECT_EQ(PclStrokeWeight(weight), stroke) << weight;
}

TEST_F(FontMatchTest, ScoringPrefersTheAliasOfTheSameWeightAndPitch) {
  openWithFonts(kPdlWordPs, {{testing::PsHelvetica()}, {testing::PsCourier()}});
  FONTOBJ* arial = trueTypeFont(kLiberationSans, 100, u"Arial");
  XFORML xform{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(arial), &xform);
  LONG score = 0;
  // Aliases with different names (4), em-to-width ratios that differ (100).
  EXPECT_EQ(FontFindDeviceSubstitute(FONTOBJ_pifi(arial), &xform, list_.get(), &score, 0, 0), 0);
  EXPECT_EQ(score, 104);
  // Courier alone: not an alias (10000), fixed against variable pitch (350), the ratio (100).
  std::swap(list_->fonts[0], list_->fonts[1]);
  list_->count = 1;
  EXPECT_EQ(FontFindDeviceSubstitute(FONTOBJ_pifi(arial), &xform, list_.get(), &score, 0, 0), 0);
  EXPECT_EQ(score, 10450);
  // An empty list gives none.
  list_->count = 0;
  EXPECT_EQ(FontFindDeviceSubstitute(FONTOBJ_pifi(arial), &xform, list_.get(), &score, 0, 0), -1);
}

TEST_F(FontMatchTest, TableSubstitutionFollowsTheLanguageAndOption) {
  struct Case {
    const char* name;
    WORD pdl;
    WORD option;
    LONG expected;
  };
  // Device fonts: Courier (0), Times (1).
  const Case cases[] = {
      {"PostScript built-in list", kPdlWordPs, 3, 0},
      {"never", kPdlWordPs, 2, -1},
      {"scoring", kPdlWordPs, 0, 0},
      {"PCL5 with bit 8", testing::kPcl5e, 3, 0},
      {"PCL5 without bit 8: nothing", testing::kPcl5, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool ps = c.pdl == kPdlWordPs;
    openWithFonts(c.pdl,
                  {{ps ? testing::PsCourier() : testing::PclCourier()},
                   {ps ? testing::PsTimes() : testing::PclTimes()}},
                  [&](DevmodeFull& s) { s.priv.TrueTypeOption = c.option; });
    ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
    FONTOBJ* font = trueTypeFont(kDejaVuMono, 100, u"Courier New");
    EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), c.expected);
    FontSubstFreeTable(pdev_);
  }
}

TEST_F(FontMatchTest, TheMatchOfAFontFollowsTheJobsSettingsAndTableAsTheyChange) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}, {testing::PsTimes()}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 3; });
  ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
  FONTOBJ* font = trueTypeFont(kDejaVuMono, 100, u"Courier New");
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
  pdev_->settings.priv.TrueTypeOption = 2;  // never replaced
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), -1);
  pdev_->settings.priv.TrueTypeOption = 3;
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
  FontSubstFreeTable(pdev_);  // no table: nothing replaces it
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), -1);
  ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
  list_->count = 0;  // the printer's list emptied
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), -1);
  FontSubstFreeTable(pdev_);
}

TEST_F(FontMatchTest, UnmatchedTrueTypeUnderScoringIsDownloadedNotPrintedInTheFirstFont) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 0; });
  FONTOBJ* font = trueTypeFont(kIpaGothic, 100);
  ASSERT_NE(font, nullptr);
  // A Japanese face has no candidate among Western device fonts.
  FONTOBJ_pifi(font)->jWinCharSet = SHIFTJIS_CHARSET;
  XFORML xform{};
  XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &xform);
  LONG score = 0;
  EXPECT_EQ(FontFindDeviceSubstitute(FONTOBJ_pifi(font), &xform, list_.get(), &score, 0, 0), 0);
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), -1);
  EXPECT_EQ(DownloadFontNeeded(pdev_, font), 1);
}

TEST_F(FontMatchTest, SplitRunsMarksCharactersTheCodePageLacks) {
  struct Case {
    UINT codePage;
    std::u16string text;
    int dbcs;
    int split;
    std::u16string back;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, u"a\u20ACb", 0, 0, u"a\u20ACb", "a\x80" "b"},
      {1252, u"a\u3042b", 0, 1, u"a?b", "a?b"},
      {1252, u"a\uE000", 1, 1, u"a?", "a?"},  // private use in a double-byte font
      {1252, std::u16string(u"A z\0~\x7F", 6), 1, 0, std::u16string(u"A z\0~\x7F", 6),
       std::string("A z\0~\x7F", 6)},  // ASCII alone, a zero among it
      // Longer text, read several characters at a time: one outside ASCII at any place.
      {1252, u"plain 123", 0, 0, u"plain 123", "plain 123"},
      {1252, u"ab\u3042defgh", 0, 1, u"ab?defgh", "ab?defgh"},
      {1252, u"abcd\u00E9fghij", 0, 0, u"abcd\u00E9fghij", "abcd\xE9" "fghij"},
      {1252, u"abcdefgh\u3042", 0, 1, u"abcdefgh?", "abcdefgh?"},
      {42, u"\uF041\uF042", 0, 0, u"\uF041\uF042", "AB"},
      {42, u"A", 0, 1, u"\uF03F", "?"},  // the default character comes back in the symbol row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    TextRun run;
    run.codePage = c.codePage;
    run.dbcs = c.dbcs;
    int split = -1;
    const int length =
        TextSplitRuns(nullptr, c.text.data(), static_cast<ULONG>(c.text.size()), &run, &split);
    EXPECT_EQ(length, static_cast<int>(c.text.size()));
    EXPECT_EQ(split, c.split);
    EXPECT_EQ(run.back, c.back);
    EXPECT_EQ(run.converted, c.bytes);
    TextRunFree(&run);
    EXPECT_TRUE(run.converted.empty());
  }
}

TEST_F(FontMatchTest, ACharacterTheDeviceFontLacksIsDrawnApartFromItsNeighbours) {
  openWithFonts(testing::kPcl5e, {{testing::PclCourier()}});
  ASSERT_EQ(FontSubstBuildTable(pdev_, 0), 1);
  FONTOBJ* font = trueTypeFont(kDejaVuMono, 100, u"Courier New");
  STROBJ* str = trueTypeString(font, u"a\u2192b", {300, 400});
  ASSERT_TRUE(textOut(str, font, black_.get()));
  const std::string text = out();
  // "a" in the device font, the arrow (not in code page 1252) as a character of a downloaded
  // soft font's first numbered part (byte 33), then "b" in the device font again.
  const std::size_t a = text.find("\x1B*p300x400Ya");
  const std::size_t arrow =
      text.find("\x1B(16001X\x1B*p" + std::to_string(str->pgp[1].ptl.x) + "x400Y!");
  const std::size_t b = text.find("\x1B*p" + std::to_string(str->pgp[2].ptl.x) + "x400Yb");
  ASSERT_NE(a, std::string::npos) << ::testing::PrintToString(text);
  ASSERT_NE(arrow, std::string::npos) << ::testing::PrintToString(text);
  ASSERT_NE(b, std::string::npos) << ::testing::PrintToString(text);
  EXPECT_LT(a, arrow);
  EXPECT_LT(arrow, b);
  FontSubstFreeTable(pdev_);
}

TEST_F(FontMatchTest, StretchedEastAsianTextIsNeverReplacedInPcl) {
  testing::RecordSpec gothic = testing::ModelTimes();
  gothic.face = "Gothic";
  gothic.name = "Gothic";
  gothic.charSetClass = 5;
  openWithFonts(testing::kPcl5e, {{gothic}}, [](DevmodeFull& s) { s.priv.TrueTypeOption = 0; });
  FONTOBJ* font = trueTypeFont(kIpaGothic, 100);
  ASSERT_NE(font, nullptr);
  TextRun run;
  run.stretched = 1;
  FONTOBJ_pifi(font)->jWinCharSet = SHIFTJIS_CHARSET;
  EXPECT_EQ(FontMatchDevice(pdev_, font, &run), -1);
  run.stretched = 0;
  EXPECT_EQ(FontMatchDevice(pdev_, font, &run), 0);
}

TEST(GlyphToCharCode, ByKindOfFont) {
  DownloadFontPart part;
  part.glyphCount = 3;
  part.map[0] = 900;
  part.map[1] = 901;
  part.map[2] = 902;
  DownloadFont single;
  for (auto& m : single.map) m = kGlyphMapEmpty;
  single.map[65] = 36;
  TextRun run;
  run.codePage = 1252;
  const char bytes[] = "xyz";
  run.bytes = bytes;
  run.byteCount = 3;
  FONTOBJ dummy{};
  // A part's third glyph is byte 35; a single-byte download's code holds the handle; a device
  // font takes the run's converted byte, or converts the character.
  EXPECT_EQ(GlyphToCharCode(902, u'?', FontDesc{&dummy, &single, &part}, 0, run), 35);
  EXPECT_EQ(GlyphToCharCode(36, u'A', FontDesc{&dummy, &single, nullptr}, 0, run), 65);
  EXPECT_EQ(GlyphToCharCode(7, u'A', FontDesc{&dummy, nullptr, nullptr}, 1, run), 'y');
  run.bytes = nullptr;
  EXPECT_EQ(GlyphToCharCode(7, u'\u20AC', FontDesc{&dummy, nullptr, nullptr}, 1, run), 0x80);
}

}  // namespace
}  // namespace pallux::render
