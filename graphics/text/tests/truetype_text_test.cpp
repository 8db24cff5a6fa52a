// TrueType text: a face the printer has a device font for prints in that font; any other face
// is downloaded as a soft font; both land where the engine
// laid the glyphs out.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/entry_points.h"
#include "graphics/font/font_list.h"
#include "graphics/text/tests/text_fixture.h"

namespace pallux::render {
namespace {

using testing::TestBrush;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class TrueTypeTextTest : public testing::TextTest {
 protected:
  TestBrush black_ = TestBrush::Solid(0x000000);
};

TEST_F(TrueTypeTextTest, SubstitutedFaceFitsTheDeviceFontToTheEngineWidth) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}, {testing::PsTimes()}});
  ASSERT_EQ(FontSubstBuildTable(pdev_, 1), 1);
  // "Courier New" is replaced by the device font Courier.
  FONTOBJ* font = trueTypeFont(kDejaVuMono, 100, u"Courier New");
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), 0);
  EXPECT_EQ(DownloadFontNeeded(pdev_, font), 0);
  STROBJ* str = trueTypeString(font, u"abc", {300, 400});
  ASSERT_TRUE(textOut(str, font, black_.get()));
  // Three DejaVu Sans Mono advances of 1233/2048 em at 100 pixels: 180.6, fitted as 181.
  EXPECT_EQ(out(), "/Courier 100 SDF\n 0 g 300 400 m (abc) 181 Fit\n");
  FontSubstFreeTable(pdev_);
}

TEST_F(TrueTypeTextTest, UnmatchedFaceIsDownloaded) {
  openWithFonts(testing::kPcl5e, {{testing::PclCourier()}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 2; });
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 100);
  EXPECT_EQ(FontMatchDevice(pdev_, font, nullptr), -1);
  EXPECT_EQ(DownloadFontNeeded(pdev_, font), 1);
  ASSERT_TRUE(textOut(trueTypeString(font, u"I", {300, 400}), font, black_.get()));
  const std::string text = out();
  // A bitmap soft font (the descriptor with the resolution), its one character, then the text
  // in it; no outline polygon.
  EXPECT_EQ(text.rfind("\x1B*c16000D\x1B)s68W", 0), 0u) << ::testing::PrintToString(text);
  EXPECT_NE(text.find("\x1B*c16000D\x1B*c73E"), std::string::npos);
  EXPECT_NE(text.find("\x1B(16000X"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\x1B*p300x400YI")) << ::testing::PrintToString(text);
  EXPECT_EQ(text.find("PM"), std::string::npos);
}

TEST_F(TrueTypeTextTest, OutlineTextRendersWhereTheEngineLaidItOut) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 2; });
  startMeasuredDocument();
  FONTOBJ* font = trueTypeFont(kDejaVuSans, 200);
  STROBJ* str = trueTypeString(font, u"HIH", {1000, 2000});
  ASSERT_TRUE(textOut(str, font, black_.get()));
  std::string log;
  const auto boxes = endMeasuredDocument(&log);
#ifdef PALLUX_GS
  ASSERT_EQ(boxes.size(), 1u) << log;
  // Where the engine's own raster puts the string's ink.
  const RECTL ink = str->rclBkGround;
  const double tolerance = 3;
  EXPECT_NEAR(boxes[0].x0, ink.left, tolerance);
  EXPECT_NEAR(boxes[0].x1, ink.right, tolerance);
  EXPECT_NEAR(boxes[0].y0, ink.top, tolerance);
  EXPECT_NEAR(boxes[0].y1, ink.bottom, tolerance);
#endif
}

}  // namespace
}  // namespace pallux::render
