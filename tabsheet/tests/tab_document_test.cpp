/*
 * Checks the text form of a tab sheet document: the lines that formatting writes, how good, odd
 * and refused input is parsed, and how files are read and written. Many tests turn a TabDocument
 * back into text with FormatTabSheetFile and compare strings, so one comparison stands for the
 * whole stored content. The path is not part of that text and is checked on its own. The fixture
 * switches the ANSI code page to 932 before a test and restores it afterwards, because cutting a
 * label depends on which bytes form a double-byte character.
 */
#include "tabsheet/src/tab_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "tabsheet/src/tab_layout.h"
#include "tests/support/temp_root.h"

namespace {

using namespace pallux::tabsheet;

// Two characters in four bytes. The second byte of each pair (0x5e, 0x75) is also a plain ASCII
// value, so the pairs can be recognised only by reading from the start under code page 932.
const char kTabWord[] = "\x83\x5e\x83\x75";  // "タブ" in Shift-JIS

class TabDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old page must be read before the new one is set, or TearDown would restore 932 and leave
    // it to later tests.
    previousCodePage_ = GetACP();
    pallux::base::setAnsiCodePage(932);
  }
  void TearDown() override { pallux::base::setAnsiCodePage(previousCodePage_); }

  // A new document as the editor starts it on a millimetre system.
  static TabDocument newDocument() {
    TabDocument doc;
    doc.tabsPerSet = 5;
    doc.offset = 0;
    doc.paper = 0;
    doc.topMargin = 5445;
    doc.bottomMargin = 5445;
    doc.gap = 1452;
    doc.horizontalShift = 0;
    doc.unit = 1;
    // NewTabItem appends the number to the word and fills in the remaining fields. The tab list
    // holds pointers, so an item is handed over by moving it in.
    doc.tabs.push_back(NewTabItem(kTabWord, 1));
    return doc;
  }

  // Ends every line with CR LF, the last one included, which is also how FormatTabSheetFile ends
  // its text.
  static std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
  }

  std::filesystem::path native(const std::string& windowsPath) {
    // The document functions take Windows paths while std::filesystem needs the host's, so a test
    // must convert before it looks at the same file.
    return pallux::fs::toNative(windowsPath);
  }

  static std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps CR LF pairs as they are, so the bytes can be compared with the formatted
    // text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  pallux::testing::TempRoot root_;
  UINT previousCodePage_ = 1252;
};

TEST_F(TabDocumentTest, NewDocumentIsTheFifteenLinesOfTheFileLayout) {
  const std::string face = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
  // Eight header lines come first, then seven for the single tab: label, face, size, direction,
  // bold, italic and underline. A second tab would make 22 lines.
  EXPECT_EQ(FormatTabSheetFile(newDocument()),
            crlf({"5", "0", "0", "5445", "5445", "1452", "0", "1", std::string(kTabWord) + "1",
                  face, "12", "1", "1", "0", "0"}));
}

TEST_F(TabDocumentTest, DocumentsRoundTripThroughTheirText) {
  TabDocument doc = newDocument();
  doc.tabsPerSet = 7;
  // The highest offset a set of 7 allows, since offsets count from 0 and must stay below the
  // number of positions.
  doc.offset = 6;
  doc.paper = 1;
  doc.horizontalShift = -330;
  doc.unit = 0;
  auto second = NewTabItem(kTabWord, 2);
  second->text = "";  // an empty label stays a record
  second->direction = kDirectionStacked;
  second->bold = 0;
  second->italic = 1;
  second->underline = 1;
  second->face = "Courier New";
  second->size = "72";
  // The item belongs to the document from here on, and second is null.
  doc.tabs.push_back(std::move(second));

  const std::string text = FormatTabSheetFile(doc);
  TabDocument back;
  ASSERT_TRUE(ParseTabSheetFile(text, back));
  // Equal texts show that parsing lost nothing that formatting writes. A field that both sides
  // dropped would go unnoticed, so some are also checked directly below.
  EXPECT_EQ(FormatTabSheetFile(back), text);
  ASSERT_EQ(back.tabs.size(), 2u);
  EXPECT_EQ(back.tabs[1]->direction, kDirectionStacked);
  EXPECT_EQ(back.tabs[1]->italic, 1);
  EXPECT_EQ(back.horizontalShift, -330);
}

TEST_F(TabDocumentTest, ReadingIsTolerantWhereTheLayoutAllows) {
  // Line feeds alone, blanks and signs before numbers, text after them, a line without digits,
  // and a last record of only a text line.
  const std::string text =
      "5\n  +1\n0\n5445 mm\n-0\n1452\n  -33\nx\n"
      "A\nArial\n10\n2\n1\n0\n1\n"
      "B";
  TabDocument doc;
  ASSERT_TRUE(ParseTabSheetFile(text, doc));
  // Reading a number skips leading blanks, takes a sign and stops at the first other character: "
  // +1" gives 1, "5445 mm" gives 5445 and "-0" gives 0. The "x" line has no digits and counts as
  // 0, which is a valid unit.
  EXPECT_EQ(doc.offset, 1);
  EXPECT_EQ(doc.topMargin, 5445);
  EXPECT_EQ(doc.bottomMargin, 0);
  EXPECT_EQ(doc.horizontalShift, -33);
  EXPECT_EQ(doc.unit, 0);
  // After the eight header lines, seven lines make up tab "A", so "B" opens a second record. The
  // lines it lacks become empty texts and zeros instead of an error.
  ASSERT_EQ(doc.tabs.size(), 2u);
  EXPECT_EQ(doc.tabs[0]->direction, kDirectionThreeQuarterTurn);
  EXPECT_EQ(doc.tabs[0]->underline, 1);
  EXPECT_EQ(doc.tabs[1]->text, "B");
  EXPECT_EQ(doc.tabs[1]->face, "");
  EXPECT_EQ(doc.tabs[1]->size, "");
  EXPECT_EQ(doc.tabs[1]->direction, 0);
}

TEST_F(TabDocumentTest, FilesTheLayoutCannotUseAreRefusedAndChangeNothing) {
  // One complete, valid tab record. Joined to a header, it leaves the header as the only possible
  // cause of a refusal.
  const std::string tab = crlf({"T", "Arial", "12", "1", "1", "0", "0"});
  struct Case {
    const char* name;
    std::string text;
    FileError error;
  };
  // The header values are, in order: positions per set, offset, paper, top margin, bottom margin,
  // gap, shift and unit. With 0 positions an offset of 0 would be out of range too, so expecting
  // kBadTabsPerSet also fixes that the count is judged first. The smallest int has no positive
  // counterpart, so a range check must not simply negate it.
  const Case cases[] = {
      {"empty", "", FileError::kShortHeader},
      {"seven header lines", crlf({"5", "0", "0", "1", "1", "1", "0"}), FileError::kShortHeader},
      {"header only", crlf({"5", "0", "0", "1", "1", "1", "0", "1"}), FileError::kNoTabs},
      {"no positions", crlf({"0", "0", "0", "1", "1", "1", "0", "1"}) + tab,
       FileError::kBadTabsPerSet},
      {"negative positions", crlf({"-5", "0", "0", "1", "1", "1", "0", "1"}) + tab,
       FileError::kBadTabsPerSet},
      {"huge positions", crlf({"99999999999", "0", "0", "1", "1", "1", "0", "1"}) + tab,
       FileError::kBadTabsPerSet},
      {"offset past the set", crlf({"5", "5", "0", "1", "1", "1", "0", "1"}) + tab,
       FileError::kBadOffset},
      {"negative offset", crlf({"5", "-1", "0", "1", "1", "1", "0", "1"}) + tab,
       FileError::kBadOffset},
      {"unknown paper", crlf({"5", "0", "2", "1", "1", "1", "0", "1"}) + tab, FileError::kBadPaper},
      {"unknown unit", crlf({"5", "0", "0", "1", "1", "1", "0", "7"}) + tab, FileError::kBadUnit},
      // Lengths past the editor's ranges, which the layout's sums in int cannot take.
      {"top margin past two inches", crlf({"5", "0", "0", "8383", "1", "1", "0", "1"}) + tab,
       FileError::kBadLength},
      {"negative bottom margin", crlf({"5", "0", "0", "1", "-1", "1", "0", "1"}) + tab,
       FileError::kBadLength},
      {"huge bottom margin", crlf({"5", "0", "0", "1", "2147483647", "1", "0", "1"}) + tab,
       FileError::kBadLength},
      {"gap past an inch", crlf({"5", "0", "0", "1", "1", "4192", "0", "1"}) + tab,
       FileError::kBadLength},
      {"shift past half an inch", crlf({"5", "0", "0", "1", "1", "1", "2096", "1"}) + tab,
       FileError::kBadLength},
      {"smallest shift", crlf({"5", "0", "0", "1", "1", "1", "-2147483648", "1"}) + tab,
       FileError::kBadLength},
  };
  for (const auto& c : cases) {
    // A fresh document for each row, with a path set, so that a parse which stores some values
    // before it fails is noticed.
    TabDocument doc = newDocument();
    doc.path = "C:\\kept.wjq";
    const std::string before = FormatTabSheetFile(doc);
    EXPECT_EQ(ParseTabSheetFile(c.text, doc).error, c.error) << c.name;
    EXPECT_EQ(FormatTabSheetFile(doc), before) << c.name;
    EXPECT_EQ(doc.path, "C:\\kept.wjq") << c.name;
  }
}

TEST_F(TabDocumentTest, LengthsAtTheEditorsLimitsAreReadAndShownWithinItsRanges) {
  TabDocument doc;
  // Takes the largest margins and gap with the lowest shift. The second text takes the zeros with
  // the highest shift, so both ends of each range are accepted.
  ASSERT_TRUE(ParseTabSheetFile(crlf({"5", "0", "0", "8382", "8382", "4191", "-2095", "1", "T", "F",
                                      "9", "1", "0", "0", "0"}),
                                doc));
  ASSERT_TRUE(ParseTabSheetFile(
      crlf({"5", "0", "0", "0", "0", "0", "2095", "1", "T", "F", "9", "1", "0", "0", "0"}), doc));
  for (int unit : {kUnitInches, kUnitMillimetres}) {
    SCOPED_TRACE(unit);
    EXPECT_DOUBLE_EQ(shownLength(kMaxStoredMargin, unit), marginRange(unit).high);
    EXPECT_DOUBLE_EQ(shownLength(kMaxStoredGap, unit), gapRange(unit).high);
    // A shift of 2095 is 0.49988 inch and reaches the range's 0.50 only through rounding for
    // display. The last argument selects the rounding used for shifts.
    EXPECT_DOUBLE_EQ(shownLength(kMaxStoredShift, unit, true), shiftRange(unit).high);
    EXPECT_DOUBLE_EQ(shownLength(-kMaxStoredShift, unit, true), shiftRange(unit).low);
    // The editor stores its highest values within the limits.
    EXPECT_LE(storedLength(marginRange(unit).high, unit), kMaxStoredMargin);
    EXPECT_LE(storedLength(gapRange(unit).high, unit), kMaxStoredGap);
    // Half an inch is 2095.5 stored units, so the conversion must drop the fraction. Rounding to
    // -2096 would produce a file that the parser refuses.
    EXPECT_GE(storedLength(shiftRange(unit).low, unit), -kMaxStoredShift);
  }
}

TEST_F(TabDocumentTest, LongLabelsAreCutAtAWholeCharacter) {
  // 23 single bytes then a double-byte character: the 24-byte limit falls inside it.
  const std::string label = std::string(23, 'a') + kTabWord;
  TabDocument doc;
  ASSERT_TRUE(ParseTabSheetFile(
      crlf({"5", "0", "0", "1", "1", "1", "0", "1", label, "F", "9", "1", "0", "0", "0"}), doc));
  // Cutting at 24 bytes would keep a lone lead byte, so the label ends one byte earlier, at 23.
  EXPECT_EQ(doc.tabs[0]->text, std::string(23, 'a'));

  const std::string doubles = std::string(kTabWord) + kTabWord + kTabWord + kTabWord + kTabWord +
                              kTabWord + kTabWord;  // 28 bytes
  ASSERT_TRUE(ParseTabSheetFile(
      crlf({"5", "0", "0", "1", "1", "1", "0", "1", doubles, "F", "9", "1", "0", "0", "0"}), doc));
  // Here the limit falls between two characters: six words of four bytes fill exactly 24, and
  // nothing more is given up.
  EXPECT_EQ(doc.tabs[0]->text, doubles.substr(0, 24));
}

TEST_F(TabDocumentTest, WritingReplacesTheFileWholeAndRecordsThePath) {
  std::filesystem::create_directories(native("C:\\Docs"));
  const std::string path = "C:\\Docs\\Tabs [1].wjq";
  // The temporary stream closes at the end of this statement, so the old contents are on disk
  // before the document is written over them.
  std::ofstream(native(path), std::ios::binary) << "old contents";

  TabDocument doc = newDocument();
  ASSERT_TRUE(WriteTabSheetFile(path, doc));
  EXPECT_EQ(doc.path, path);
  EXPECT_EQ(readAll(native(path)), FormatTabSheetFile(doc));
  // Nothing but the document is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(native("C:\\Docs")),
                          std::filesystem::directory_iterator()),
            1);

  TabDocument back;
  // The file is found although the letter case differs, and the path is recorded as the caller
  // spelled it, not as it stands on disk.
  ASSERT_TRUE(ReadTabSheetFile("c:\\docs\\TABS [1].WJQ", back));
  EXPECT_EQ(FormatTabSheetFile(back), FormatTabSheetFile(doc));
  EXPECT_EQ(back.path, "c:\\docs\\TABS [1].WJQ");
}

TEST_F(TabDocumentTest, FailedReadsAndWritesAreReportedAndKeepTheDocument) {
  TabDocument doc = newDocument();
  doc.path = "C:\\kept.wjq";
  const std::string before = FormatTabSheetFile(doc);

  FileResult read = ReadTabSheetFile("C:\\Missing\\none.wjq", doc);
  EXPECT_EQ(read.error, FileError::kCannotOpen);
  // Only a nonzero code is required, since its value comes from the system.
  EXPECT_NE(read.systemError, 0);

  // A successful write stores its path in the document, so a failed one must leave the earlier
  // path alone.
  FileResult written = WriteTabSheetFile("C:\\Missing\\none.wjq", doc);
  EXPECT_EQ(written.error, FileError::kCannotWrite);
  EXPECT_NE(written.systemError, 0);

  EXPECT_EQ(FormatTabSheetFile(doc), before);
  EXPECT_EQ(doc.path, "C:\\kept.wjq");

  // A file that exists but is not a document leaves the document as it was, too.
  std::filesystem::create_directories(native("C:\\Docs"));
  std::ofstream(native("C:\\Docs\\bad.wjq"), std::ios::binary) << "5\r\n0\r\n";
  // The file opens, so the error is the parser's own, passed on by ReadTabSheetFile: two header
  // lines of the eight are there.
  EXPECT_EQ(ReadTabSheetFile("C:\\Docs\\bad.wjq", doc).error, FileError::kShortHeader);
  EXPECT_EQ(doc.path, "C:\\kept.wjq");
}

}  // namespace
