/*
 * Pins the exact bytes that open and close a print job in PostScript, PCL5 and PCL XL, with and
 * without the PJL wrapper, together with the page range announced in the job line. Tables of cases
 * feed parameterised tests: each row sets fields of the fixture's device, calls one emitter and
 * compares the text from written(). Each call to written() returns only what was emitted since the
 * previous call, so one test can check several steps in turn. The remaining tests cover text
 * cleaning, the prologue with its dictionary brackets, and the page count of an extra sheet.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/core/constraints.h"
#include "graphics/job/job_header.h"
#include "graphics/pjl/pjl_text.h"
#include "graphics/postscript/ps_job_header.h"
#include "graphics/postscript/ps_procset.h"
#include "graphics/postscript/ps_text.h"
#include "job_fixture.h"

namespace pallux::render {
namespace {

using testing::JobTest;

// The PJL escape that leaves the current printer language. A wrapped job starts with it, and its
// trailer writes it before and after the EOJ line.
constexpr char kUel[] = "\x1b%-12345X";
// PostScript that follows the literal tray list. With 0 [3 4] on the stack, each tray known to the
// printer slips under the counter, leaving 3 4 2, which becomes the array [3 4] for inputTrayMask;
// unknown trays are popped, and a count of 0 skips the call.
const std::string kPsTail =
    "\n{currentpagedevice /InputAttributes get\n1 index known {exch 1 add} "
    "{pop} ifelse} forall\ndup 0 eq {pop} {array astore statusdict "
    "/inputTrayMask get exec} ifelse\n";

// Builds the expected prologue from the driver's own constants, so these tests pin which pieces
// are sent and in what order, not the text of the procedures. With open true the dictionary stays
// on the stack and the closing end is left to the trailer.
std::string prolog(bool shortDict, bool errorHandler, bool open) {
  std::string s = shortDict ? kPsDictShort : kPsDictFull;
  s += kPsPageSave;
  s += kPsFontProcs;
  if (errorHandler) s += kPsErrorHandler;
  s += open ? "\n" : " end\n";
  return s;
}

// ---- Job header: PJL wrapper and language variants ----

struct HeaderCase {
  const char* name;
  WORD pdl;
  std::uint16_t outputMode;
  DWORD features;
  DWORD jobFlags;
  // The rows use 3 for reverse order, which turns START/END into RSTART/REND, and 0 for normal
  // order.
  std::uint32_t pageOrder;
  std::uint32_t rotation;
  DWORD fromPdfReader;
  const char* extraText;  // escape-65 text, null: JobNameExtra off
  // A function and not a string, because the attribute line comes from the fixture when the test
  // runs and has to be placed in the middle of the expected bytes.
  std::string (*expected)(const std::string& attr);
};

const HeaderCase kHeaderCases[] = {
    {"PostScriptPlain", kPdlWordPs, kOutputModeNormal, 0, 0, 0, 0, 0, nullptr,
     [](const std::string& attr) {
       // The space after the quoted name stays even when neither a range nor extra text follows
       // it.
       return std::string(kUel) + "@PJL JOB NAME = \"Report\" \r\n" + attr +
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!\n%Start of document: Report\n\n%DrvVer: "
              "4.7.2\n%OS: WinNT UM\n" +
              prolog(false, false, true) + "SS\n";
     }},
    {"PostScriptAllSwitches", kPdlWordPs, kOutputModeNormal,
     kFeatPjlPageRange | kFeatPjlReverseOrder | kFeatPjlPageRotation, 0x1A, 3, 1, 1, "DEPT=7",
     [](const std::string& attr) {
       // Against the plain row this adds the reversed range, the extra text, both SET lines, a
       // Ctrl-D before %!, the timeouts, the error handler and a bracketed SS.
       return std::string(kUel) + "@PJL JOB NAME = \"Report\" RSTART=1 REND=5 DEPT=7\r\n" + attr +
              "@PJL SET PAGEORDER = REVERSE\n@PJL SET ROTATION = 180\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n\x04%!\n%Start of document: Report\n\n%DrvVer: "
              "4.7.2\n%OS: WinNT UM\n<</JobTimeout 30 /WaitTimeout -1>> setuserparams\n" +
              prolog(false, true, true) + "PalluxDict begin SS end\n";
     }},
    {"PostScriptNormalOrderNoRotation", kPdlWordPs, kOutputModeNormal,
     kFeatPjlReverseOrder | kFeatPjlPageRotation, 0, 0, 0, 0, "",
     [](const std::string& attr) {
       // With the features present but the settings at 0, both SET lines are still written with
       // their neutral values. The empty extra text leaves the job line as if the switch were off.
       return std::string(kUel) + "@PJL JOB NAME = \"Report\" \r\n" + attr +
              "@PJL SET PAGEORDER = NORMAL\n@PJL SET ROTATION = 0\n"
              "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!\n%Start of document: Report\n\n%DrvVer: "
              "4.7.2\n%OS: WinNT UM\n" +
              prolog(false, false, true) + "SS\n";
     }},
    {"PostScriptWithoutPjl", kPdlWordPs, 5, kFeatPjlReverseOrder, 0, 0, 0, 0, nullptr,
     [](const std::string&) {
       // Output mode 5 drops the whole wrapper, so the reverse-order feature has no line to appear
       // in and the attribute line goes unused.
       return "%!\n%Start of document: Report\n\n%DrvVer: 4.7.2\n%OS: WinNT UM\n" +
              prolog(false, false, true) + "SS\n";
     }},
    {"Pcl5", kPdlWordPcl, kOutputModeNormal, kFeatPjlPageRange, 0, 0, 0, 0, nullptr,
     [](const std::string& attr) {
       // PCL5 carries the driver and system versions in PJL comments, where PostScript uses its
       // own % comments after the language switch.
       return std::string(kUel) + "@PJL JOB NAME = \"Report\" START=1 END=5\r\n" + attr +
              "@PJL COMMENT DrvVer: 4.7.2\r\n@PJL COMMENT OS: WinNT UM\r\n";
     }},
    {"Pcl5WithoutPjl", 0x0008, 5, 0, 0, 0, 0, 0, nullptr,
     [](const std::string&) { return std::string("\x1b*r0F\x1b&u600D"); }},
    {"PclXl", kPdlWordPclXl, kOutputModeNormal, 0, 0, 0, 0, 0, nullptr,
     [](const std::string& attr) {
       return std::string(kUel) + "@PJL JOB NAME = \"Report\" \r\n" + attr;
     }},
};

// Each row runs in its own fixture instance, so settings made for one row do not reach the next.
class HeaderTable : public JobTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTable, WritesTheGoldenBytes) {
  const HeaderCase& c = GetParam();
  priv().PdlWord = c.pdl;
  priv().OutputMode = c.outputMode;
  model().features = c.features;
  priv().JobFlags = c.jobFlags;
  priv().PageOrder = c.pageOrder;
  priv().PjlRotation = c.rotation;
  // On for every row, so the feature bit alone decides: only the rows with kFeatPjlPageRange
  // expect a range in the job line.
  priv().PjlPageRangeOn = 1;
  priv().JobTimeout = 30;
  // 0xFFFF is written as WaitTimeout -1, as the row with all switches shows.
  priv().WaitTimeout = 0xFFFF;
  pdev_->fromPdfReader = c.fromPdfReader;
  // Null leaves the switch off, while an empty string turns it on with nothing to add. The text
  // lies 732 bytes into the escape data and ends at its terminator.
  if (c.extraText != nullptr) {
    priv().JobNameExtra = 1;
    std::strcpy(reinterpret_cast<char*>(pdev_->escape65) + 732, c.extraText);
  }
  const std::string attr = attrLine();
  ASSERT_EQ(EmitJobHeader(pdev_.get()), 1);
  EXPECT_BYTES(c.expected(attr), written());
  // The job line is counted only when a PJL wrapper was written.
  EXPECT_EQ(pdev_->jobLine, c.outputMode == 5 ? 0u : 1u);
  const bool ps = c.pdl == kPdlWordPs;
  // The font budget starts at 80000 for PostScript with or without PJL and for PCL5 only inside
  // the wrapper; for PCL XL the header leaves it at 0.
  const bool budget = ps || (c.pdl != kPdlWordPclXl && c.outputMode != 5);
  EXPECT_EQ(pdev_->fonts.downloadBudget, budget ? 80000u : 0u);
  EXPECT_EQ((pdev_->docFlags & kDocProcSetSent) != 0, ps);
}

INSTANTIATE_TEST_SUITE_P(Variants, HeaderTable, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a printer model the header fails before its first byte, so neither output nor the job
// line count changes.
TEST_F(JobTest, HeaderWithoutModelWritesNothing) {
  pdev_->model.reset();
  EXPECT_EQ(EmitJobHeader(pdev_.get()), 0);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(pdev_->jobLine, 0u);
}

// Trays 3 and 4 are the ones created with a 0 as third argument, and they form the list. Tray 5
// has an empty name, which ends the table, so tray 6 stays out although it also has the 0.
TEST_F(JobTest, TrayExclusionListsTraysWithoutAutomaticSelection) {
  model().trays.clear();
  model().trays.push(testing::makeTray(1, "Tray 1"));
  model().trays.push(testing::makeTray(3, "Tray 3", 0));
  model().trays.push(testing::makeTray(4, "Tray 4", 0));
  model().trays.push(testing::makeTray(5, ""));
  model().trays.push(testing::makeTray(6, "After the end", 0));
  priv().OutputMode = 5;
  ASSERT_EQ(EmitJobHeader(pdev_.get()), 1);
  const std::string out = written();
  // The list has to stand between the prologue and SS, hence the search for all three as one
  // string.
  EXPECT_NE(out.find(prolog(false, false, true) + "0 [ 3 4]" + kPsTail + "SS\n"),
            std::string::npos);
}

TEST_F(JobTest, HeaderCleansTextsFromTheApplication) {
  // A document name that would end the PJL value and line, and start PostScript of its own.
  setDocumentName("a\"b\r\n@PJL RESET\n(x) show");
  priv().JobNameExtra = 1;
  // The literal is split because a hex escape takes every hex digit that follows, so the E would
  // otherwise become part of the escape character.
  std::strcpy(reinterpret_cast<char*>(pdev_->escape65) + 732,
              "K=\"v\"\r\n\x1b"
              "E");
  ASSERT_EQ(EmitJobHeader(pdev_.get()), 1);
  const std::string out = written();
  // Cuts at the first CR LF. A line break surviving from the document name would shorten this
  // piece and fail the comparison.
  const std::string jobLine = out.substr(0, out.find("\r\n") + 2);
  // In the quoted value the double quote becomes an apostrophe and each control character one
  // space. The extra text keeps its quotes, and its CR, LF and escape give the three spaces before
  // E.
  EXPECT_EQ(jobLine,
            std::string(kUel) + "@PJL JOB NAME = \"a'b  @PJL RESET (x) show\"  K=\"v\"   E\r\n");
  // A PostScript comment ends only at a line break, so here the double quote may stay.
  EXPECT_NE(out.find("%Start of document: a\"b  @PJL RESET (x) show\n"), std::string::npos);
}

TEST(PjlText, ValuesAreBounded) {
  // Longer than both limits, so each cleaner has to cut it to exactly its own maximum.
  const std::string longName(300, 'n');
  EXPECT_EQ(PjlCleanValue(longName.c_str(), longName.size()).size(), kPjlValueMax);
  EXPECT_EQ(PjlCleanLineText(longName.c_str(), longName.size()).size(), kPjlLineTextMax);
  // Without a terminator inside the field only the field is read.
  const char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(PjlCleanValue(field, sizeof field), "abcd");
  EXPECT_EQ(PjlCleanValue(nullptr, 10), "");
}

TEST(PsText, StringsAreEscaped) {
  const char raw[] = "a(b)c\\d\n\x7f\xe9";
  // The size passed includes the terminator, yet nothing is written for it, because reading stops
  // there. Bytes outside printable ASCII become three octal digits: 0xE9 is 233, written as \351.
  EXPECT_EQ(PsEscapeString(raw, sizeof raw), "a\\(b\\)c\\\\d\\012\\177\\351");
  EXPECT_EQ(PsCleanCommentText("x\ry", 10), "x y");
}

// ---- Trailer ----

struct TrailerCase {
  const char* name;
  WORD pdl;
  std::uint16_t outputMode;
  DWORD jobFlags;
  // kDocProcSetSent means the header left the dictionary open, and the trailer then has to write
  // the matching end.
  BYTE docFlags;
  const char* expected;
};

// The flag that suppresses the end of job acts on PostScript alone: the PCL5 row sets it too and
// still gets its EOJ line.
const TrailerCase kTrailerCases[] = {
    {"PostScriptOpenDict", kPdlWordPs, 1, 0, kDocProcSetSent,
     "\nend\n\x1b%-12345X@PJL EOJ NAME = \"Report\"\r\n\x1b%-12345X"},
    {"PostScriptCtrlD", kPdlWordPs, 1, kJobCtrlDAfter, 0,
     "\x04\x1b%-12345X@PJL EOJ NAME = \"Report\"\r\n\x1b%-12345X"},
    // No "Compatibility" value: the end of job is left out.
    {"PostScriptNoEoj", kPdlWordPs, 1, kJobNoPsEoj, kDocProcSetSent, "\nend\n"},
    {"PostScriptWithoutPjl", kPdlWordPs, 5, 0, kDocProcSetSent, "\nend\n"},
    {"Pcl5", kPdlWordPcl, 1, kJobNoPsEoj, 0,
     "\x1b"
     "E\x1b%-12345X@PJL EOJ NAME = \"Report\"\r\n\x1b%-12345X"},
    {"Pcl5WithoutPjl", kPdlWordPcl, 5, 0, 0, ""},
    // Close data source, end session.
    {"PclXl", kPdlWordPclXl, 1, 0, 0,
     "\x49\x42\x1b%-12345X@PJL EOJ NAME = \"Report\"\r\n\x1b%-12345X"},
};

class TrailerTable : public JobTest, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(TrailerTable, WritesTheGoldenBytes) {
  const TrailerCase& c = GetParam();
  priv().PdlWord = c.pdl;
  priv().OutputMode = c.outputMode;
  priv().JobFlags = c.jobFlags;
  pdev_->docFlags = c.docFlags;
  // The trailer reports success even in the row where it has nothing to write.
  EXPECT_EQ(EmitJobTrailer(pdev_.get()), 1);
  EXPECT_BYTES(std::string(c.expected), written());
}

INSTANTIATE_TEST_SUITE_P(Variants, TrailerTable, ::testing::ValuesIn(kTrailerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Procedure set entry points ----

TEST_F(JobTest, PrologVariantsAndDictionaryBrackets) {
  // With 0 the prologue closes its dictionary and leaves the sent flag clear, so the trailer would
  // add no end of its own.
  EXPECT_EQ(EmitPsProlog(pdev_.get(), 0), 1);
  EXPECT_BYTES(prolog(false, false, false), written());
  EXPECT_EQ(pdev_->docFlags & kDocProcSetSent, 0);

  // EPS printing selects the short dictionary, and the argument 1 leaves it open and sets the
  // flag.
  pdev_->epsPrinting = 1;
  EXPECT_EQ(EmitPsProlog(pdev_.get(), 1), 1);
  EXPECT_BYTES(prolog(true, false, true), written());
  EXPECT_NE(pdev_->docFlags & kDocProcSetSent, 0);

  EXPECT_EQ(EmitPsDictBegin(pdev_.get(), 1), 1);
  EXPECT_EQ(EmitPsDictBegin(pdev_.get(), 0), 1);
  EXPECT_EQ(written(), "\nPalluxDict begin\n\nend\n");

  // Under PCL XL both calls write nothing, but the prologue reports 0 while the bracket reports 1.
  priv().PdlWord = kPdlWordPclXl;
  EXPECT_EQ(EmitPsProlog(pdev_.get(), 1), 0);
  EXPECT_EQ(EmitPsDictBegin(pdev_.get(), 1), 1);
  EXPECT_EQ(written(), "");
}

TEST_F(JobTest, ShowpageNeutralisingIsKeptOnlyWhenTheDriverEndsPages) {
  pdev_->showpageNeutralised = 1;
  EmitPsProlog(pdev_.get(), 0);
  EXPECT_EQ(pdev_->showpageNeutralised, 0u);
  EXPECT_EQ(written().find("/showpage {} def"), std::string::npos);

  // Sets the flag again before each call, since the prologue may have cleared it. A result of 0
  // from rfind with position 0 means the output starts with the showpage redefinition.
  const auto keeps = [&](auto set) {
    pdev_->showpageNeutralised = 1;
    set();
    EmitPsProlog(pdev_.get(), 0);
    EXPECT_EQ(pdev_->showpageNeutralised, 1u);
    EXPECT_EQ(written().rfind("\n/showpage {} def\n\n/PalluxDict 80 dict def", 0), 0u);
  };
  keeps([&] { priv().NupCount = 2; });
  // Each setting is put back before the next one is tried, so every condition is shown to be
  // enough alone.
  priv().NupCount = 1;
  keeps([&] { pdev_->settings.pub.dmDefaultSource = 500; });
  pdev_->settings.pub.dmDefaultSource = 15;
  keeps([&] {
    priv().ExtraSheets[1].enabled = 1;
    priv().ExtraSheets[1].printed = 1;
  });
}

// ---- Page range ----

struct RangeCase {
  const char* name;
  // Captureless lambdas convert to this pointer; it is called later, on the device of the test
  // that runs the row.
  void (*setup)(PDEV& pdev);
  const char* expected;
};

// Builds the inserted-sheet table in its raw layout: 68-byte entries with the key in bytes 0 to 3
// and the tray in bytes 4 to 7, closed by an entry of key -1. Two sheets make three entries, 204
// bytes, and the count includes the closing one.
void insertSheets(PDEV& pdev, std::initializer_list<std::pair<int, int>> keysAndTrays) {
  constexpr std::size_t kEntry = 68;
  pdev.extraSheets = std::make_unique<BYTE[]>(kEntry * (keysAndTrays.size() + 1));
  std::memset(pdev.extraSheets.get(), 0, kEntry * (keysAndTrays.size() + 1));
  std::size_t i = 0;
  for (auto [key, tray] : keysAndTrays) {
    std::memcpy(pdev.extraSheets.get() + i * kEntry, &key, 4);
    std::memcpy(pdev.extraSheets.get() + i * kEntry + 4, &tray, 4);
    ++i;
  }
  const std::int32_t end = -1;
  std::memcpy(pdev.extraSheets.get() + i * kEntry, &end, 4);
  pdev.extraSheetCount = static_cast<DWORD>(keysAndTrays.size() + 1);
  pdev.settings.priv.ChapterMode = 1;
}

// Fills the ranges from index 0 and selects source 500, the setting under which they apply. A last
// page of 0xFFFF leaves the range open-ended.
void paperRanges(PDEV& pdev, std::initializer_list<std::array<int, 3>> ranges) {
  pdev.settings.pub.dmDefaultSource = 500;
  std::size_t i = 0;
  for (auto [first, last, duplex] : ranges) {
    PaperRange& r = pdev.settings.priv.PaperRanges[i++];
    r.firstPage = static_cast<std::uint16_t>(first);
    r.lastPage = static_cast<std::uint16_t>(last);
    r.duplex = static_cast<std::uint32_t>(duplex);
  }
}

// The job has pages 1 to 5 unless a row changes that. The expected numbers count printed sides, so
// sheets added before or among the pages shift or widen the range.
const RangeCase kRangeCases[] = {
    {"Plain", [](PDEV&) {}, "START=1 END=5"},
    {"Reverse", [](PDEV& p) { p.settings.priv.PageOrder = 3; }, "RSTART=1 REND=5"},
    {"BannerAndFrontCoverSimplex",
     [](PDEV& p) {
       // Two one-sided sheets come before page 1, so 1 to 5 becomes 3 to 7.
       p.settings.priv.ExtraSheets[0].enabled = 1;
       p.settings.priv.ExtraSheets[2].enabled = 1;
       p.settings.priv.ExtraSheets[0].tray = 15;
       p.settings.priv.ExtraSheets[2].tray = 257;
     },
     "START=3 END=7"},
    {"BannerDuplexAutoTray",
     [](PDEV& p) {
       // In a duplex job the banner takes both sides of its sheet, so a single sheet moves the
       // range by 2.
       p.settings.priv.DuplexBinding = 1;
       p.settings.priv.ExtraSheets[0].enabled = 1;
       p.settings.priv.ExtraSheets[0].tray = 15;
     },
     "START=3 END=7"},
    {"BannerDuplexOneSidedTray",
     [](PDEV& p) {
       p.settings.priv.DuplexBinding = 1;
       p.settings.priv.ExtraSheets[0].enabled = 1;
       p.settings.priv.ExtraSheets[0].tray = 257;  // tray 1: sixth group -2, bit 0 clear
     },
     "START=2 END=6"},
    {"BannerNotFromPageOne",
     [](PDEV& p) {
       // The banner goes before page 1, so a range that starts at page 2 is not moved by it.
       p.settings.priv.PjlFirstPage = 2;
       p.settings.priv.ExtraSheets[0].enabled = 1;
     },
     "START=2 END=5"},
    {"InterleaveSimplex",
     [](PDEV& p) {
       // Each page is followed by one sheet, so page n prints as side 2n - 1: page 2 is 3, page 3
       // is 5, and its interleaf ends the range at 6.
       p.settings.priv.PjlFirstPage = 2;
       p.settings.priv.PjlLastPage = 3;
       p.settings.priv.ExtraSheets[4].enabled = 1;
     },
     "START=3 END=6"},
    {"InterleaveDuplex",
     [](PDEV& p) {
       // Each duplex sheet and its interleaf take four sides. Pages 3 and 4 print as 5 and 6,
       // pages 5 and 6 as 9 and 10, and the last interleaf ends at 12.
       p.settings.priv.DuplexBinding = 1;
       p.settings.priv.PjlFirstPage = 3;
       p.settings.priv.PjlLastPage = 6;
       p.settings.priv.ExtraSheets[4].enabled = 1;
       p.settings.priv.ExtraSheets[4].tray = 15;
     },
     "START=5 END=12"},
    {"InsertedSheetsSimplex",
     [](PDEV& p) {
       // The sheets at keys 1 and 4 add two sides. Key 9 lies past the last page and adds nothing,
       // so the end is 5 + 2 = 7.
       insertSheets(p, {{1, 15}, {4, 15}, {9, 15}});
     },
     "START=1 END=7"},
    {"InsertedSheetsDuplexOnEvenKeys",
     [](PDEV& p) {
       p.settings.priv.DuplexBinding = 1;
       insertSheets(p, {{2, 15}, {3, 15}});
     },
     "START=1 END=7"},
    {"PaperRangeOddDuplexRangeAddsBlankBack",
     [](PDEV& p) {
       // Three duplex pages fill two sheets with one blank back, so pages 4 and 5 print as 5 and
       // 6.
       p.settings.priv.DuplexBinding = 1;
       paperRanges(p, {{1, 3, 1}, {4, 0xFFFF, 0}});
     },
     "START=1 END=6"},
    {"PaperRangeBeforeStartMovesStart",
     [](PDEV& p) {
       // Page 1 alone on a duplex sheet takes two sides, so page n prints as side n + 1 and pages
       // 4 to 5 become 5 to 6.
       p.settings.priv.DuplexBinding = 1;
       p.settings.priv.PjlFirstPage = 4;
       paperRanges(p, {{1, 1, 1}, {2, 0xFFFF, 0}});
     },
     "START=5 END=6"},
    {"PaperRangeInterleaveSimplex",
     [](PDEV& p) {
       p.settings.priv.ExtraSheets[4].enabled = 1;
       paperRanges(p, {{1, 0xFFFF, 0}});
     },
     "START=1 END=10"},
    {"PaperRangeInsertedSheetInRange",
     [](PDEV& p) {
       paperRanges(p, {{1, 2, 0}, {3, 0xFFFF, 0}});
       insertSheets(p, {{0, 15}, {4, 15}});
     },
     // The sheet before page 1 moves the whole range.
     "START=2 END=7"},
};

class RangeTable : public JobTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTable, FormatsTheAnnouncedRange) {
  GetParam().setup(*pdev_);
  char buffer[kPjlPageRangeSize] = {};
  FormatPjlPageRange(pdev_.get(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTable, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobTest, ExtraSheetPageCountAsksTheConstraints) {
  model().trays.clear();
  model().trays.push(testing::makeTray(1, "Tray 1", 1, 1));
  model().trays.push(testing::makeTray(2, "Tray 2", 1, 1));
  model().trays.push(testing::makeTray(3, "Tray 3", 1, 0));
  // Tray 2 forbids duplex.
  ConstraintRule rule{};
  rule.kindA = kKindTray;
  rule.valueA = 2;
  rule.kindB = kKindDuplex;
  rule.valueB = 1;
  rule.kindC = -1;
  rule.actions[0] = 4;
  model().constraints.push(rule);
  // Source 259 stands for tray 3. The last check expects it unchanged, so asking about other trays
  // must leave no trace in the settings.
  pdev_->settings.pub.dmDefaultSource = 258 + 1;

  // Simplex gives one page, whatever the tray could do.
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 0, 257), 1);
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 1, 257), 2);
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 1, 258), 1);  // forbidden
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 1, 259), 1);  // one-sided tray
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 1, 15), 2);
  EXPECT_EQ(ExtraSheetPageCount(pdev_.get(), 1, 270), 2);  // not in the table
  EXPECT_EQ(pdev_->settings.pub.dmDefaultSource, 259);     // put back
}

}  // namespace
}  // namespace pallux::render
