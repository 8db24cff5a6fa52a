// The font a tab's text is drawn in, which the preview and printing both take from one place:
// the fields a tab gives it, the face the font list lacks, and the two heights.
#include "tabsheet/src/tab_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gdi/wingdi.h"

namespace pallux::tabsheet {
namespace {

// Builds a tab that differs between tests only in style, direction and face. Size 12 is the base
// for the height examples further down.
CTabItem tabWith(int direction, int bold, int italic, int underline, std::string face = "Arial") {
  CTabItem tab;
  tab.text = "Chapter";
  tab.face = std::move(face);
  tab.size = "12";
  tab.direction = direction;
  tab.bold = bold;
  tab.italic = italic;
  tab.underline = underline;
  return tab;
}

TEST(TabFont, TakesTheTabsStylesAndItsDirectionsEscapement) {
  struct Row {
    const char* name;
    int direction, bold, italic, underline;
    LONG escapement, weight;
  } rows[] = {
      {"quarter turn, bold", 1, 1, 0, 0, 2700, FW_BOLD},
      {"three quarters, italic", 2, 0, 1, 0, 900, FW_NORMAL},
      {"stacked, underlined", 3, 0, 0, 1, 0, FW_NORMAL},
      {"no direction (from a file), all styles", 0, 1, 1, 1, 0, FW_BOLD},
  };
  for (const Row& r : rows) {
    CTabItem tab = tabWith(r.direction, r.bold, r.italic, r.underline);
    // TabLogFont takes the tab by reference and may change its face, so each row builds its own
    // tab and checks the face afterwards.
    const LOGFONTA lf = TabLogFont(tab, -42, ANSI_CHARSET);
    EXPECT_EQ(lf.lfHeight, -42) << r.name;
    EXPECT_EQ(lf.lfWidth, 0) << r.name;
    // Windows counts escapement in tenths of a degree counterclockwise, so 2700 is 270 degrees,
    // which reads as a quarter turn clockwise.
    EXPECT_EQ(lf.lfEscapement, r.escapement) << r.name;
    EXPECT_EQ(lf.lfOrientation, 0) << r.name;
    EXPECT_EQ(lf.lfWeight, r.weight) << r.name;
    EXPECT_EQ(lf.lfItalic, r.italic) << r.name;
    EXPECT_EQ(lf.lfUnderline, r.underline) << r.name;
    EXPECT_EQ(lf.lfStrikeOut, 0) << r.name;
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET) << r.name;
    EXPECT_STREQ(lf.lfFaceName, "Arial") << r.name;
    EXPECT_EQ(tab.face, "Arial") << r.name;
  }
}

TEST(TabFont, AFaceTheFontListLacksBecomesTheGothicDefaultInTheTab) {
  CTabItem tab = tabWith(1, 1, 0, 0, "Not Installed");
  // An empty charset tells TabLogFont that the font list has no such face. It then replaces both
  // the name and the charset, and writes the new name back into the tab.
  const LOGFONTA lf = TabLogFont(tab, 7, std::nullopt);
  EXPECT_EQ(tab.face, kDefaultTabFace) << "the document keeps the replacement";
  EXPECT_STREQ(lf.lfFaceName, kDefaultTabFace);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
}

TEST(TabFont, AFaceLongerThanAFontNameHoldsIsCut) {
  CTabItem tab = tabWith(1, 0, 0, 0, std::string(60, 'F'));
  const LOGFONTA lf = TabLogFont(tab, 7, ANSI_CHARSET);
  // LF_FACESIZE is 32 and includes the terminating null, so 31 of the 60 characters remain.
  EXPECT_EQ(std::string(lf.lfFaceName), std::string(LF_FACESIZE - 1, 'F'));
}

TEST(TabFont, PreviewHeightIsAShareOfThePointSizeByPaper) {
  CTabItem tab = tabWith(1, 0, 0, 0);
  // The share is cut to a whole number: 7.2 becomes 7, 8.4 becomes 8, and 43.2 for 72 points
  // becomes 43.
  EXPECT_EQ(PreviewFontHeight(tab, 0), 7) << "0.6 of 12 on the A4 tab paper";
  EXPECT_EQ(PreviewFontHeight(tab, 1), 8) << "0.7 of 12 on any other";
  tab.size = "72";
  EXPECT_EQ(PreviewFontHeight(tab, 0), 43);
}

TEST(TabFont, PrintHeightIsThePointSizeInHundredthsOfAnInch) {
  // A4 at 600 dpi: 7014 pixels, 297 mm high; 12 points are a sixth of an inch.
  CTabItem tab = tabWith(1, 0, 0, 0);
  // 12 points of 72 to the inch are 16.67 hundredths, cut to 16. The minus sign asks Windows for
  // the character height instead of the cell height.
  EXPECT_EQ(PrintFontHeight(tab, 600, 7014, 297), -16);
  EXPECT_EQ(PrintFontHeight(tab, 600, 7014, 0), -16) << "no millimetres: from the resolution";
  tab.size = "72";
  EXPECT_EQ(PrintFontHeight(tab, 600, 7014, 297), -100);
  // Half the resolution with half the pixels is the same paper, so the height does not change.
  EXPECT_EQ(PrintFontHeight(tab, 300, 3507, 297), -100);
}

TEST(TabText, StackedCharactersKeepShiftJisPairsTogether) {
  const UINT previous = GetACP();
  pallux::base::setAnsiCodePage(932);
  // "A", "タ", "ブ", then a lead byte cut off at the end.
  const auto chars = splitCharacters("A\x83\x5e\x83\x75\x83");
  // The code page is restored before the check, so a failure cannot leave 932 set for other tests.
  pallux::base::setAnsiCodePage(previous);
  // A lead byte with nothing after it becomes an entry of its own; it is neither dropped nor read
  // past the end.
  EXPECT_EQ(chars, (std::vector<std::string>{"A", "\x83\x5e", "\x83\x75", "\x83"}));
}

}  // namespace
}  // namespace pallux::tabsheet
