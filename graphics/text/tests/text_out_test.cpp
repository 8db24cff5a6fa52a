// Text in device fonts through DrvTextOut, byte for byte in each language: font selection and
// its cache, positioning, placement, clipping, rotation and the PostScript string forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "graphics/pclxl/xl_codes.h"
#include "graphics/text/download.h"
#include "graphics/text/tests/text_fixture.h"
#include "platform/base/codepage.h"
#include "platform/engine/engine_objects.h"

namespace pallux::render {
namespace {

using testing::FontSpec;
using testing::TestBrush;

class TextOutTest : public testing::TextTest {
 protected:
  TestBrush black_ = TestBrush::Solid(0x000000);
};

// ---- PCL5 ----

TEST_F(TextOutTest, PclDeviceFontSelectsOnceAndPrintsOnTheAdvance) {
  openWithFonts(testing::kPcl5e, {{testing::PclCourier()}, {testing::PclTimes()}});
  FONTOBJ* courier = deviceFont(1, 100);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"AB", {300, 400}), courier, black_.get()));
  const std::string first = out();
  EXPECT_EQ(first.find("\x1B&t1P\x1B&c0T\x1B(8U\x1B(s0p10h0s0b4099T"), 0u) << first;
  EXPECT_TRUE(first.ends_with("\x1B*p300x400YAB")) << first;
  // The same font and size again: no second selection.
  ASSERT_TRUE(textOut(deviceString(1, 100, u"C", {300, 500}), courier, black_.get()));
  EXPECT_EQ(out(), "\x1B*p300x500YC");
  // A proportional font: its height in points.
  ASSERT_TRUE(textOut(deviceString(2, 100, u"x", {10, 20}), deviceFont(2, 100), black_.get()));
  EXPECT_EQ(out(), "\x1B&t1P\x1B&c0T\x1B(8U\x1B(s1p12v0s0b4101T\x1B*p10x20Yx");
}

TEST_F(TextOutTest, PclIndividualPlacementPositionsEachGlyph) {
  openWithFonts(testing::kPcl5e, {{testing::PclTimes()}});
  FONTOBJ* times = deviceFont(1, 100);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"ab", {300, 400}, true, {70, 0}), times, black_.get()));
  EXPECT_TRUE(out().ends_with("\x1B*p300x400Ya\x1B*p370x400Yb"));
}

TEST_F(TextOutTest, PclControlBytesGoAsTransparentData) {
  openWithFonts(testing::kPcl5e, {{testing::PclTimes()}});
  ASSERT_TRUE(textOut(deviceString(1, 100,
                                   u"a\x1B"
                                   u"b",
                                   {300, 400}),
                      deviceFont(1, 100), black_.get()));
  EXPECT_TRUE(
      out().ends_with("\x1B*p300x400Ya\x1B&p1X\x1B"
                      "b"));
}

TEST_F(TextOutTest, PclTextStartingLeftOfThePageGoesThroughLabels) {
  openWithFonts(testing::kPcl5e, {{testing::PclTimes()}});
  ASSERT_TRUE(textOut(deviceString(1, 100, u"ab", {-20, 400}), deviceFont(1, 100), black_.get()));
  const std::string text = out();
  EXPECT_NE(text.find("\x1B%1B"), std::string::npos) << text;
  EXPECT_NE(text.find("SD1,277,2,1,4,12,5,0,6,0,7,4101;SB0SS;"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("CF2;LO21;PAPU-20,400;DI;LBab\x03")) << text;
}

TEST_F(TextOutTest, PclClippedTextUsesAnInputWindow) {
  openWithFonts(testing::kPcl5e, {{testing::PclTimes()}});
  namespace eng = pallux::engine;
  // The first glyph's origin moved by its ascender (downwards in the font's notional space) lies
  // outside the clip: the run is clipped.
  eng::Owned<CLIPOBJ> box(eng::createClip(QRegion(QRect(0, 380, 1000, 60)), {4800, 6400}));
  ASSERT_TRUE(
      textOut(deviceString(1, 100, u"a", {300, 400}), deviceFont(1, 100), black_.get(), box.get()));
  const std::string text = out();
  EXPECT_NE(text.find("IW0,380,1000,440CF2;LO21;PAPU300,400;DI;LBa\x03IW;"), std::string::npos)
      << text;
  // Well inside it: no clip.
  eng::Owned<CLIPOBJ> big(eng::createClip(QRegion(QRect(0, 0, 4000, 4000)), {4800, 6400}));
  ASSERT_TRUE(
      textOut(deviceString(1, 100, u"a", {300, 400}), deviceFont(1, 100), black_.get(), big.get()));
  EXPECT_EQ(out().find("IW"), std::string::npos);
}

TEST_F(TextOutTest, PclVerticalEastAsianFaceTurnedByTheDriver) {
  ASSERT_TRUE(base::setAnsiCodePage(932));
  testing::RecordSpec mincho = testing::ModelTimes();
  mincho.face = "@Mincho";
  mincho.name = "28825,19K,Mincho";
  mincho.charSetClass = 5;
  openWithFonts(testing::kPcl5e, {{mincho}});
  FONTOBJ* up = deviceFont(1, 100, 90);
  const GLYPHPOS glyphs[2] = {{0x82A0, nullptr, {600, 1400}}, {0x82A2, nullptr, {600, 1300}}};
  STROBJ* str = engine::createGlyphString(glyphs, 2, u"\u3042\u3044", 0);
  strings_.push_back(str);
  const BOOL drawn = textOut(str, up, black_.get());
  base::setAnsiCodePage(1252);
  ASSERT_TRUE(drawn);
  const std::string text = out();
  EXPECT_EQ(text.find("\x1B&t31P\x1B&c-1T\x1B(19K\x1B(s1p12v0s0b28825T"), 0u)
      << ::testing::PrintToString(text);
  EXPECT_TRUE(
      text.ends_with("\x1B*p600x1400Y\x1B&a90P\x82\xA0"
                     "\x1B&a0P\x1B*p1300Y\x1B&a90P\x82\xA2\x1B&a0P"))
      << ::testing::PrintToString(text);
}

// ---- Device-font text under a clip region of many rectangles ----

// A clip of three rectangles that begins right of the text "AB" from (300, 400) at an em of 100
// pixels. Only the region's part near the text goes out, the box around the glyphs' origins
// reaching 126 pixels beyond them: in PostScript and PCL XL as a clip path around the text, two
// rectangles (the lower two of the region are one there), in PCL5 as their bounds (labels in an
// input window).
TEST_F(TextOutTest, DeviceFontTextUnderAComplexClipIsClippedByTheLanguage) {
  namespace eng = pallux::engine;
  const QRegion corner = QRegion(QRect(350, 0, 650, 350)) + QRegion(QRect(400, 350, 600, 100)) +
                         QRegion(QRect(400, 450, 200, 550));
  struct Case {
    WORD pdl;
    testing::RecordSpec font;
  };
  for (const Case& c :
       {Case{kPdlWordPs, testing::PsCourier()}, Case{testing::kXl, testing::PclCourier()},
        Case{testing::kPcl5e, testing::PclCourier()}}) {
    SCOPED_TRACE(c.pdl);
    TearDown();
    SetUp();
    openWithFonts(c.pdl, {{c.font}});
    eng::Owned<CLIPOBJ> clip(eng::createClip(corner, {4800, 6400}));
    ASSERT_EQ(clip->iDComplexity, static_cast<BYTE>(DC_COMPLEX));
    FONTOBJ* courier = deviceFont(1, 100);
    ASSERT_TRUE(
        textOut(deviceString(1, 100, u"AB", {300, 400}), courier, black_.get(), clip.get()));
    if (c.pdl == kPdlWordPs) {
      const std::string text = out();
      EXPECT_EQ(text.find("gs\n 137 76 350 274 B 87 177 400 350 B eoclip np\n/Courier 100 SDF\n"),
                0u)
          << text;
      EXPECT_TRUE(text.ends_with(" 300 400 m (AB) show\ngr\n")) << text;
      // The restore took the font with it: the next run selects it again.
      ASSERT_TRUE(textOut(deviceString(1, 100, u"C", {2000, 3000}), courier, black_.get()));
      EXPECT_EQ(out().find("/Courier 100 SDF\n"), 0u);
    } else if (c.pdl == testing::kXl) {
      std::vector<std::uint8_t> codes;
      for (const auto& op : testing::ParseXl(outBytes())) codes.push_back(op.op);
      const std::vector<std::uint8_t> clipPath = {
          xl::kPushGs,      xl::kNewPath,          xl::kSetCursor,    xl::kLineRelPath,
          xl::kLineRelPath, xl::kLineRelPath,      xl::kCloseSubPath, xl::kSetCursor,
          xl::kLineRelPath, xl::kLineRelPath,      xl::kLineRelPath,  xl::kCloseSubPath,
          xl::kSetClipMode, xl::kSetClipIntersect, xl::kNewPath};
      ASSERT_GT(codes.size(), clipPath.size());
      EXPECT_TRUE(std::equal(clipPath.begin(), clipPath.end(), codes.begin()));
      EXPECT_EQ(codes[codes.size() - 2], xl::kText);
      EXPECT_EQ(codes.back(), xl::kPopGs);
    } else {
      const std::string text = out();
      EXPECT_NE(text.find("IW350,274,487,527CF2;LO21;PAPU300,400;DI;LBAB\x03IW;"),
                std::string::npos)
          << text;
    }
  }
}

TEST_F(TextOutTest, DeviceFontTextUnderAComplexClipThatCoversOrMissesIt) {
  namespace eng = pallux::engine;
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}});
  FONTOBJ* courier = deviceFont(1, 100);
  // Two squares far apart; the text lies well inside the first: no clip at all.
  const QRegion squares = QRegion(QRect(0, 0, 1000, 1000)) + QRegion(QRect(2000, 2000, 10, 10));
  eng::Owned<CLIPOBJ> clip(eng::createClip(squares, {4800, 6400}));
  ASSERT_TRUE(textOut(deviceString(1, 100, u"AB", {300, 400}), courier, black_.get(), clip.get()));
  const std::string inside = out();
  EXPECT_EQ(inside.find("gs"), std::string::npos) << inside;
  EXPECT_TRUE(inside.ends_with(" 300 400 m (AB) show\n")) << inside;
  // Between them: nothing shows and nothing is written.
  ASSERT_TRUE(
      textOut(deviceString(1, 100, u"AB", {1500, 1500}), courier, black_.get(), clip.get()));
  EXPECT_EQ(out(), "");
  // Text in a TrueType face is left to the engine, which clips its outlines.
  FONTOBJ* face = trueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100);
  EXPECT_FALSE(textOut(trueTypeString(face, u"AB", {300, 400}), face, black_.get(), clip.get()));
}

// ---- PCL XL ----

TEST_F(TextOutTest, XlDeviceFontTextWithAdvances) {
  openWithFonts(testing::kXl, {{testing::PclCourier()}});
  FONTOBJ* courier = deviceFont(1, 100);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"AB", {300, 400}), courier, black_.get()));
  const auto ops = testing::ParseXl(outBytes());
  std::vector<std::uint8_t> codes;
  for (const auto& op : ops) codes.push_back(op.op);
  // ROP, font, colour, cursor, text.
  ASSERT_GE(codes.size(), 4u);
  EXPECT_NE(std::find(codes.begin(), codes.end(), xl::kSetFont), codes.end());
  EXPECT_EQ(codes[codes.size() - 2], xl::kSetCursor);
  EXPECT_EQ(codes.back(), xl::kText);
  // A second run in the same font: cursor and text only.
  ASSERT_TRUE(textOut(deviceString(1, 100, u"C", {300, 500}), courier, black_.get()));
  const auto again = testing::ParseXl(outBytes());
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].op, xl::kSetCursor);
  EXPECT_EQ(again[1].op, xl::kText);
}

// ---- PostScript ----

TEST_F(TextOutTest, PostScriptSelectsWithSdfAndShows) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}, {testing::PsTimes()}});
  FONTOBJ* courier = deviceFont(1, 100);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"A(\\)\xE9", {300, 400}), courier, black_.get()));
  const std::string text = out();
  EXPECT_EQ(text.find("/Courier 100 SDF\n"), 0u) << text;
  EXPECT_TRUE(text.ends_with(" 300 400 m (A\\(\\\\\\)\\351) show\n")) << text;
  ASSERT_TRUE(textOut(deviceString(1, 100, u"B", {300, 500}), courier, black_.get()));
  EXPECT_EQ(out(), " 300 500 m (B) show\n");
}

TEST_F(TextOutTest, PostScriptIndividualPlacementWritesSignedMoves) {
  openWithFonts(kPdlWordPs, {{testing::PsTimes()}});
  FONTOBJ* times = deviceFont(1, 100);
  // Right to left.
  ASSERT_TRUE(
      textOut(deviceString(1, 100, u"abc", {600, 400}, true, {-60, 0}), times, black_.get()));
  EXPECT_TRUE(out().ends_with(" 600 400 m (abc)[-60 0 -60 0 0 0]XYS\n"));
  // Bold simulation of a device font.
  FONTOBJ* bold = deviceFont(1, 100, 0, FO_SIM_BOLD);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"ab", {600, 400}, true, {50, 0}), bold, black_.get()));
  EXPECT_TRUE(out().ends_with("(ab)[50 0 0 0]XYB\n"));
  ASSERT_TRUE(textOut(deviceString(1, 100, u"a", {600, 400}), bold, black_.get()));
  EXPECT_TRUE(out().ends_with("(a) SB\n"));
}

TEST_F(TextOutTest, PostScriptBoldBitmapDownloadPlacedGlyphByGlyph) {
  openWithFonts(kPdlWordPs, {{testing::PsTimes()}});
  FONTOBJ* font = trueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100, u"Verdana");
  DownloadFont download;
  std::snprintf(download.name, sizeof download.name, "TT1");
  for (auto& m : download.map) m = kGlyphMapEmpty;
  download.map['A'] = 36;
  download.map['B'] = 37;
  const GLYPHPOS glyphs[2] = {{36, nullptr, {300, 400}}, {37, nullptr, {350, 400}}};
  TextRun run;
  run.individual = 1;
  run.outline = 0;
  run.download = 1;
  font->flFontType |= FO_SIM_BOLD;
  ASSERT_EQ(EmitText(pdev_, font, &download, nullptr, glyphs, u"AB", 2, nullptr, nullptr,
                     black_.get(), &run),
            1);
  EXPECT_EQ(out(), "/TT1 100 SF\n 0 g 300 400 m (AB)[50 0 0 0]xybB\n");
}

TEST_F(TextOutTest, PostScriptRotatedRunTurnsItsFrame) {
  openWithFonts(kPdlWordPs, {{testing::PsTimes()}});
  FONTOBJ* up = deviceFont(1, 100, 90);
  ASSERT_TRUE(textOut(deviceString(1, 100, u"ab", {600, 1400}, true, {0, -50}), up, black_.get()));
  EXPECT_TRUE(
      out().ends_with(" gs 600 1400 translate -1 0 atan rotate\n 0 0 m (ab)[50 0]XS\ngr\n"));
}

TEST_F(TextOutTest, PostScriptTextRendersWhereItWasPut) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}, {testing::PsTimes()}});
  startMeasuredDocument();
  // "HHHH" in 12-point Courier from (1000, 2000); on the next page the same turned up by 90
  // degrees.
  ASSERT_TRUE(
      textOut(deviceString(1, 100, u"HHHH", {1000, 2000}), deviceFont(1, 100), black_.get()));
  nextPage();
  ASSERT_TRUE(textOut(deviceString(1, 100, u"HHHH", {1000, 2000}, true, {0, -60}),
                      deviceFont(1, 100, 90), black_.get()));
  std::string log;
  const auto boxes = endMeasuredDocument(&log);
#ifdef PALLUX_GS
  ASSERT_EQ(boxes.size(), 2u) << log;
  const double tolerance = 12;  // pixels
  // Capital H of Courier: 60 pixels a letter with a little side bearing, the cap height above
  // the baseline.
  EXPECT_NEAR(boxes[0].x0, 1010, tolerance);
  EXPECT_NEAR(boxes[0].x1, 1230, tolerance);
  EXPECT_NEAR(boxes[0].y1, 2000, tolerance);
  EXPECT_NEAR(boxes[0].y0, 1943, tolerance);
  // Turned up: the letters climb from the pen, their tops to its left.
  EXPECT_NEAR(boxes[1].x1, 1000, tolerance);
  EXPECT_NEAR(boxes[1].x0, 1000 - 57, tolerance);
  EXPECT_NEAR(boxes[1].y1, 2000 - 10, tolerance);
  EXPECT_NEAR(boxes[1].y0, 2000 - 230, tolerance);
#endif
}

}  // namespace
}  // namespace pallux::render
