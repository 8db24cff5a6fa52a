// The document and page flow on a device context made from a sample model: N-up sides, booklet
// and page-order replay, extra sheets and blank back sides, checked on the job's bytes (the job
// is collected in the broadcast job file) and, for PostScript, by Ghostscript's page count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/devmode.h"
#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"
#include "tests/support/ghostscript.h"

namespace pallux::render {
namespace {

constexpr WORD kPs = kPdlWordPs;
constexpr WORD kXl = kPdlWordPclXl;
constexpr WORD kPcl = kPdlWordPcl;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// PostScript side ends: the plain showpage and the printer's uncounted form (blank sides).
std::size_t pageEnds(const std::string& job) {
  return count(job, "\nshowpage\n") + count(job, "\n/ovgProcs /ProcSet");
}

// The page numbers of the "%Page n" comments, in the order written.
std::vector<int> pageComments(const std::string& job) {
  std::vector<int> pages;
  const std::string mark = "\n%Page ";
  for (std::size_t at = job.find(mark); at != std::string::npos; at = job.find(mark, at + 1))
    pages.push_back(std::atoi(job.c_str() + at + mark.size()));
  return pages;
}

// Inserted-sheet entry of the chapter table.
struct Insert {
  std::int32_t key;
  std::int32_t image;
  std::int32_t tab;
  std::int32_t after;
};

class JobFlowTest : public testing::JobContextTest {
 protected:
  void open(const std::string& modelName, WORD pdl,
            const std::function<void(DevmodeFull&)>& edit = nullptr) {
    openContext(modelName, pdl, edit);
    if (pdev_ != nullptr) surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }

  void setInserts(std::initializer_list<Insert> entries, DWORD mode = 0) {
    const std::size_t n = entries.size() + 1;
    pdev_->extraSheets = std::make_unique<BYTE[]>(n * kInsertEntryBytes);
    std::memset(pdev_->extraSheets.get(), 0, n * kInsertEntryBytes);
    std::size_t i = 0;
    auto put = [&](std::size_t entry, std::size_t offset, std::int32_t v) {
      std::memcpy(pdev_->extraSheets.get() + entry * kInsertEntryBytes + offset, &v, sizeof v);
    };
    for (const Insert& e : entries) {
      put(i, 0, e.key);
      put(i, 4, 15);
      put(i, 24, e.image);
      put(i, 28, e.tab);
      put(i, 64, e.after);
      ++i;
    }
    put(i, 0, -1);
    pdev_->extraSheetCount = static_cast<DWORD>(n);
    pdev_->extraSheetMode = mode;
    pdev_->settings.priv.ChapterMode = 1;
  }

  // A whole document of blank pages through the entry points.
  std::string print(int pages) {
    char16_t name[] = u"Report";
    EXPECT_TRUE(DrvStartDoc(&surface_, name, 7));
    for (int i = 0; i < pages; ++i) {
      EXPECT_TRUE(DrvStartPage(&surface_)) << "page " << i + 1;
      EXPECT_TRUE(DrvSendPage(&surface_)) << "page " << i + 1;
    }
    EXPECT_EQ(JobEnd(pdev_), 1);
    return jobBytes();
  }

  SURFOBJ surface_{};
};

#ifdef PALLUX_GS
// The test's root folder (TempRoot exports it).
std::filesystem::path rootFolder() {
  const char* root = std::getenv("PALLUX_ROOT");
  return root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

int gsPages(const std::filesystem::path& folder, const std::string& job, std::string* log) {
  return pallux::testing::GsPageCount(PALLUX_GS, folder, job, log);
}
#endif

// ---------------------------------------------------------------------------------------------
// Queries.

TEST(JobQueries, NupGridTakesTheSquarestDivisorPair) {
  struct Case {
    int count, smaller, larger;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{4, 2, 2}, Case{6, 2, 3}, Case{8, 2, 4},
                       Case{9, 3, 3}, Case{12, 3, 4}, Case{16, 4, 4}}) {
    int s = 0;
    int l = 0;
    NupGrid(c.count, &s, &l);
    EXPECT_EQ(s, c.smaller) << c.count;
    EXPECT_EQ(l, c.larger) << c.count;
  }
}

TEST(JobQueries, MillimetresRoundHalfUpToHundredthsOfAnInch) {
  EXPECT_DOUBLE_EQ(MmToInchRounded(210), 8.27);
  EXPECT_DOUBLE_EQ(MmToInchRounded(297), 11.69);
  EXPECT_DOUBLE_EQ(MmToInchRounded(25.4), 1.0);
  EXPECT_DOUBLE_EQ(MmToInchRounded(0), 0.0);
}

TEST_F(JobFlowTest, ExtraSheetQueriesReadTheSettingsAndTheChapterTable) {
  open("PX-7600PS", kPs);
  EXPECT_EQ(JobHasExtraSheets(pdev_), 0);
  // An enabled sheet counts only with a printed page on it.
  pdev_->settings.priv.ExtraSheets[kEntrySlip].enabled = 1;
  EXPECT_EQ(JobHasExtraSheets(pdev_), 0);
  pdev_->settings.priv.ExtraSheets[kEntrySlip].printed = 1;
  EXPECT_EQ(JobHasExtraSheets(pdev_), 1);
  pdev_->settings.priv.ExtraSheets[kEntrySlip] = {};

  setInserts({{0, 0, 0, 0}, {3, 1, 0, 0}, {5, 0, 1, 1}, {5, 1, 1, 0}});
  EXPECT_EQ(JobHasExtraSheets(pdev_), 1);
  EXPECT_EQ(ExtraSheetsHaveTabs(pdev_), 1);
  EXPECT_EQ(ExtraSheetFlagsForKey(pdev_, 0), kPageInsertKeyZero);
  EXPECT_EQ(ExtraSheetFlagsForKey(pdev_, 3), kPageInsertBefore);
  EXPECT_EQ(ExtraSheetFlagsForKey(pdev_, 5), kPageInsertAfter);  // the first entry of the key
  EXPECT_EQ(ExtraSheetFlagsForKey(pdev_, 4), 0u);
  int index = -2;
  EXPECT_EQ(ExtraSheetForPage(pdev_, 0, &index), 256);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ExtraSheetForPage(pdev_, 3, &index), 32);
  EXPECT_EQ(ExtraSheetForPage(pdev_, 5, &index), 512);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ExtraSheetForPage(pdev_, 9, &index), 0);
  EXPECT_EQ(index, -1);
  pdev_->physicalPages = 5;
  EXPECT_EQ(ExtraSheetFindForPage(pdev_, 1), 2);
  EXPECT_EQ(ExtraSheetFindForPage(pdev_, 0), 3);
  // Without chapter mode the table is not read.
  pdev_->settings.priv.ChapterMode = 0;
  EXPECT_EQ(ExtraSheetFindForPage(pdev_, 1), -1);
  EXPECT_EQ(ExtraSheetsHaveTabs(pdev_), 0);
}

TEST_F(JobFlowTest, PageExtraSheetFlagsPlaceCoversAndInterleave) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.priv.ExtraSheets[kEntryFrontCover] = {1, 15, {}, 1};
    s.priv.ExtraSheets[kEntryBackCover] = {1, 15, {}, 1};
    s.priv.ExtraSheets[kEntryTransparency] = {1, 15, {}, 0};
  });
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 1, 3), kPageOnFrontCover | kPageTransparencyAfter);
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 2, 3), kPageTransparencyAfter);
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 3, 3), kPageOnBackCover | kPageTransparencyAfter);
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 0, 3), 0u);
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 4, 3), 0u);
  pdev_->settings.priv.ExtraSheets[kEntryTransparency].printed = 1;
  EXPECT_EQ(PageExtraSheetFlags(pdev_, 2, 3), kPageTransparencyAfter | kPageOnTransparency);
}

TEST_F(JobFlowTest, FrontSideFollowsTheSideCounterWhenBound) {
  open("PX-7600PS", kPs);
  pdev_->duplexSide = 1;
  EXPECT_EQ(PageIsFrontSide(pdev_), 1);  // simplex: always a front side
  pdev_->settings.priv.DuplexBinding = 1;
  EXPECT_EQ(PageIsFrontSide(pdev_), 0);
  pdev_->duplexSide = 2;
  EXPECT_EQ(PageIsFrontSide(pdev_), 1);
}

// ---------------------------------------------------------------------------------------------
// Entry points.

TEST_F(JobFlowTest, SecondStartOfDocumentDoesNothing) {
  open("PX-7600PS", kPs);
  char16_t name[] = u"Report";
  ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
  const std::string first = jobBytes();
  EXPECT_NE(first.find("Report"), std::string::npos);
  EXPECT_STREQ(pdev_->settings.priv.DocumentName, "Report");
  ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
  EXPECT_EQ(jobBytes(), first);
}

TEST_F(JobFlowTest, StartOfDocumentWithoutANameFailsAndLeavesNoJob) {
  open("PX-7600PS", kPs);
  EXPECT_FALSE(DrvStartDoc(&surface_, nullptr, 7));
  EXPECT_EQ(pdev_->docFlags & kDocStarted, 0);
  char16_t name[] = u"Report";
  EXPECT_TRUE(DrvStartDoc(&surface_, name, 7));
  EXPECT_NE(jobBytes().find("@PJL"), std::string::npos);
}

TEST_F(JobFlowTest, SpoolerJobNumberOnlyWithJobIdModeTwoAndPjl) {
  struct Case {
    DWORD mode;
    WORD output;
    DWORD expected;
  };
  for (const Case c : {Case{2, 1, 7}, Case{2, 5, 0}, Case{0, 1, 0}}) {
    open("PX-7600PS", kPs);
    pdev_->settings.priv.JobIdMode = c.mode;
    pdev_->settings.priv.OutputMode = c.output;
    char16_t name[] = u"Report";
    ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
    EXPECT_EQ(pdev_->jobNumber, c.expected) << c.mode << " " << c.output;
  }
}

TEST_F(JobFlowTest, CapturedSheetsSuppressStartAndSendPage) {
  open("PX-7600PS", kPs);
  char16_t name[] = u"Report";
  ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
  const std::string before = jobBytes();
  for (DWORD flag : {kPageTabCapture, kPageBannerSheet, kPageOverlayCapture}) {
    pdev_->pageFlags = flag;
    EXPECT_TRUE(DrvStartPage(&surface_));
    EXPECT_TRUE(DrvSendPage(&surface_));
    EXPECT_EQ(pdev_->logicalPages, 0u);
  }
  EXPECT_EQ(jobBytes(), before);
}

TEST_F(JobFlowTest, RasterPageTakesTwoBands) {
  open("PX-7600PS", kPs);
  char16_t name[] = u"Report";
  ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
  ASSERT_TRUE(DrvStartPage(&surface_));
  POINTL origin{5, 5};
  ASSERT_TRUE(DrvStartBanding(&surface_, &origin));
  EXPECT_EQ(pdev_->bandState, kBandGraphics);
  EXPECT_EQ(origin.x, 0);
  ASSERT_TRUE(DrvNextBand(&surface_, &origin));
  EXPECT_EQ(pdev_->bandState, kBandText);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(pdev_->docFlags & kDocPageOpen, kDocPageOpen);
  ASSERT_TRUE(DrvNextBand(&surface_, &origin));
  EXPECT_EQ(origin.x, -1);
  EXPECT_EQ(origin.y, -1);
  EXPECT_EQ(pdev_->docFlags & kDocPageOpen, 0);  // the page was sent
  EXPECT_EQ(pageEnds(jobBytes()), 1u);
}

// In raster mode the graphics pass's bitmap is the page: a white page goes out as an image without
// ink, drawn pixels as ink.
TEST_F(JobFlowTest, RasterBandSendsThePageBitmap) {
  open("PX-5200", kPcl, [](DevmodeFull& s) { s.priv.RasterMode = 1; });
  HBITMAP bitmap = EngCreateBitmap(SIZEL{16, 2}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* band = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  ASSERT_NE(band, nullptr);
  band->dhpdev = surface_.dhpdev;
  char16_t name[] = u"Raster";
  ASSERT_TRUE(DrvStartDoc(band, name, 1));
  ASSERT_TRUE(DrvStartPage(band));              // erases the band to white
  static_cast<BYTE*>(band->pvScan0)[0] = 0x7F;  // the first pixel of the first row black
  POINTL origin{};
  ASSERT_TRUE(DrvStartBanding(band, &origin));
  const std::size_t before = jobBytes().size();
  ASSERT_TRUE(DrvNextBand(band, &origin));
  const std::string image = jobBytes().substr(before);
  // Two rows of 16 pixels: the first with its first dot inked (a delta row of one byte), the
  // second blank.
  EXPECT_NE(image.find("\x1B*r16s2T"), std::string::npos) << image;
  EXPECT_NE(image.find(std::string("\x1B*b3m2W\x00\x80", 9)), std::string::npos) << image;
  ASSERT_TRUE(DrvNextBand(band, &origin));
  EXPECT_EQ(count(jobBytes(), "\x0C"), 1u);
  EngUnlockSurface(band);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

TEST_F(JobFlowTest, EntryPointsRefuseAForeignContext) {
  SURFOBJ bad{};
  int notAContext = 0;
  bad.dhpdev = reinterpret_cast<DHPDEV>(&notAContext);
  char16_t name[] = u"Report";
  EXPECT_FALSE(DrvStartDoc(&bad, name, 1));
  EXPECT_FALSE(DrvStartPage(&bad));
  EXPECT_FALSE(DrvSendPage(&bad));
  EXPECT_FALSE(DrvEndDoc(&bad, 0));
  POINTL origin{};
  EXPECT_FALSE(DrvStartBanding(&bad, &origin));
  EXPECT_FALSE(DrvNextBand(&bad, &origin));
  EXPECT_EQ(JobStart(nullptr, name), -1);
  EXPECT_EQ(PageStart(nullptr), -1);
  EXPECT_EQ(PageEnd(nullptr), -1);
}

// ---------------------------------------------------------------------------------------------
// Whole jobs.

TEST_F(JobFlowTest, DirectPostScriptPagesAreNumberedAndEndedOnce) {
  open("PX-7600PS", kPs);
  const std::string job = print(3);
  EXPECT_EQ(pageComments(job), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(count(job, "\nshowpage\n"), 3u);
  EXPECT_EQ(job.find("%%Page"), std::string::npos);  // the formatter writes "%%" as "%"
}

TEST_F(JobFlowTest, FourUpEndsASideOnEveryFourthPageAndTheJobEndsTheLast) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) { s.priv.NupCount = 4; });
  char16_t name[] = u"Report";
  ASSERT_TRUE(DrvStartDoc(&surface_, name, 7));
  std::vector<DWORD> cells;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(DrvStartPage(&surface_));
    cells.push_back(pdev_->nupPosition);
    ASSERT_TRUE(DrvSendPage(&surface_));
  }
  EXPECT_EQ(cells, (std::vector<DWORD>{1, 2, 3, 4, 1, 2}));
  EXPECT_EQ(count(jobBytes(), "\nshowpage\n"), 1u);
  EXPECT_EQ(pdev_->sheetPages, 2u);
  EXPECT_EQ(pdev_->physicalPages, 2u);
  EXPECT_EQ(JobEnd(pdev_), 1);
  EXPECT_EQ(count(jobBytes(), "\nshowpage\n"), 2u);
}

TEST_F(JobFlowTest, DuplexJobOfThreePagesGetsABlankBackSide) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.pub.dmDuplex = DMDUP_VERTICAL;
    s.priv.DuplexBinding = 1;
  });
  const std::string job = print(3);
  EXPECT_EQ(pageEnds(job), 4u);
  EXPECT_EQ(count(job, "\n/ovgProcs /ProcSet"), 1u);  // the blank side is not counted
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 4) << log;
#endif
}

// Booklet order for 1 to 9 pages: "%Page" comments only for pages that exist; one page end per
// half-sheet pair.
TEST_F(JobFlowTest, BookletReplaysInFoldOrder) {
  const std::vector<std::vector<int>> orders = {
      {1},
      {1, 2},
      {1, 3, 2},
      {1, 4, 3, 2},
      {1, 2, 3, 5, 4},
      {1, 2, 3, 6, 5, 4},
      {1, 7, 2, 3, 6, 5, 4},
      {1, 8, 7, 2, 3, 6, 5, 4},
      {1, 2, 3, 9, 4, 5, 8, 7, 6},
  };
  for (int n = 1; n <= 9; ++n) {
    open("PX-7600PS", kPs, [](DevmodeFull& s) {
      s.priv.BookletMode = 1;
      s.pub.dmDuplex = DMDUP_HORIZONTAL;
      s.priv.DuplexBinding = 2;
    });
    const std::string job = print(n);
    EXPECT_EQ(pageComments(job), orders[static_cast<std::size_t>(n - 1)]) << n << " pages";
    const int sheets = (n + 3) / 4;
    EXPECT_EQ(pageEnds(job), static_cast<std::size_t>(2 * sheets)) << n << " pages";
#ifdef PALLUX_GS
    std::string log;
    EXPECT_EQ(gsPages(rootFolder(), job, &log), 2 * sheets) << n << " pages\n" << log;
#endif
  }
}

TEST_F(JobFlowTest, PageOrderOneReplaysTheSpooledPagesInOrder) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) { s.priv.PageOrder = 1; });
  const std::string job = print(3);
  EXPECT_EQ(pageComments(job), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(count(job, "\nshowpage\n"), 3u);
  // The pages come after the header, before the end of the job.
  EXPECT_LT(job.find("\n%Page 1\n"), job.find("@PJL EOJ"));
}

TEST_F(JobFlowTest, PrintedFrontCoverCarriesPageOneAndPageTwoStartsANewSheet) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.pub.dmDuplex = DMDUP_VERTICAL;
    s.priv.DuplexBinding = 1;
    s.priv.ExtraSheets[kEntryFrontCover] = {1, 15, {}, 1};
    // The front cover carries the job's halftone screen: give it a real one.
    s.priv.ScreenFrequency = 60;
    s.priv.ScreenAngle = 45;
  });
  const std::string job = print(3);
  const std::size_t cover = job.find("\n%%Front Cover sheet\n");
  ASSERT_NE(cover, std::string::npos);
  EXPECT_EQ(pageComments(job), (std::vector<int>{2, 3}));
  EXPECT_LT(cover, job.find("\n%Page 2\n"));
#ifdef PALLUX_GS
  std::string log;
  // The cover (page 1 on its front, its back blank), then pages 2 and 3 on one sheet.
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 4) << log;
#endif
}

TEST_F(JobFlowTest, DirectExtraSheetsGoAroundThePages) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.priv.ExtraSheets[kEntryFrontCover] = {1, 15, {}, 0};
    s.priv.ExtraSheets[kEntryBackCover] = {1, 15, {}, 0};
    s.priv.ExtraSheets[kEntrySlip] = {1, 15, {}, 0};
    s.priv.ExtraSheets[kEntryTransparency] = {1, 15, {}, 0};
    s.priv.ScreenFrequency = 60;
    s.priv.ScreenAngle = 45;
  });
  const std::string job = print(2);
  const std::size_t front = job.find("\n%%Front Cover sheet\n");
  const std::size_t page1 = job.find("\n%Page 1\n");
  const std::size_t page2 = job.find("\n%Page 2\n");
  const std::size_t back = job.find("\n%%Backcover sheet\n");
  const std::size_t slip = job.find("\n%%Slip sheet\n");
  ASSERT_NE(front, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  ASSERT_NE(slip, std::string::npos);
  EXPECT_LT(front, page1);
  EXPECT_EQ(count(job, "\n%%OHP Slip sheet\n"), 2u);
  EXPECT_LT(job.find("\n%%OHP Slip sheet\n"), page2);
  EXPECT_LT(page2, back);
  EXPECT_LT(back, slip);
#ifdef PALLUX_GS
  std::string log;
  // Front cover, page, slip, page, slip, back cover, slip sheet.
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 7) << log;
#endif
}

TEST_F(JobFlowTest, PrintedInterleaveRepeatsEachPageOnItsSlipSheet) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.priv.ExtraSheets[kEntryTransparency] = {1, 15, {}, 1};
  });
  const std::string job = print(2);
  EXPECT_EQ(count(job, "\n%%OHP Slip sheet\n"), 2u);
  EXPECT_EQ(pageComments(job), (std::vector<int>{1, 2}));
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 4) << log;
#endif
}

TEST_F(JobFlowTest, InsertedSheetsOfTheChapterTableAreReplayedAtTheirPages) {
  open("PX-7600PS", kPs);
  setInserts({{0, 0, 0, 0}, {2, 1, 0, 0}});
  const std::string job = print(3);
  const std::size_t keyZero = job.find("\n%%Extrasheet\n");
  const std::size_t image = job.find("\n%%Extrasheet with Image\n");
  ASSERT_NE(keyZero, std::string::npos);
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(keyZero, job.find("\n%Page 1\n"));
  EXPECT_LT(job.find("\n%Page 2\n"), image);
  EXPECT_LT(image, job.find("\n%Page 3\n"));
#ifdef PALLUX_GS
  std::string log;
  EXPECT_GT(gsPages(rootFolder(), job, &log), 0) << log;
#endif
}

// Direct mode: an entry with the after flag starts its page on a front side (a blank back side
// with the chapter-break comment first); an entry without it follows the sheet of its page.
TEST_F(JobFlowTest, ChapterEntriesInDirectModeStartOnAFrontSide) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.pub.dmDuplex = DMDUP_VERTICAL;
    s.priv.DuplexBinding = 1;
  });
  setInserts({{2, 0, 0, 1}, {3, 0, 0, 0}});
  ASSERT_FALSE(JobIsReplayed(pdev_));
  const std::string job = print(4);
  const std::size_t page1 = job.find("\n%Page 1\n");
  const std::size_t chapter = job.find("\n%%Chapter break\n");
  const std::size_t page2 = job.find("\n%Page 2\n");
  ASSERT_NE(chapter, std::string::npos);
  EXPECT_LT(page1, chapter);
  EXPECT_LT(chapter, page2);
  // Pages 2 and 3 share a sheet; the blank sheet of page 3 follows it, before page 4.
  const std::size_t inserted = job.find("\n%%Extrasheet\n");
  ASSERT_NE(inserted, std::string::npos);
  EXPECT_LT(job.find("\n%Page 3\n"), inserted);
  EXPECT_LT(inserted, job.find("\n%Page 4\n"));
  EXPECT_EQ(count(job, "\n%%Chapter break\n"), 1u);
  // Four pages, the blank back sides of pages 1 and 4 and the inserted sheet's two sides.
  EXPECT_EQ(pageEnds(job), 8u);
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 8) << log;
#endif
}

// Frames round the N-up cells: one outline per page, drawn before the page ends.
TEST_F(JobFlowTest, NupFramesOutlineEachCell) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    s.priv.NupCount = 4;
    s.priv.NupFrames = 1;
  });
  std::string job = print(6);
  EXPECT_EQ(count(job, " rs"), 6u);
  EXPECT_EQ(count(job, "\ngsave\n"), count(job, "\ngrestore\n"));
#ifdef PALLUX_GS
  std::string log;
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 2) << log;
#endif
  // One page per side: the frame is drawn in dots from the sheet's corner.
  open("PX-7600PS", kPs, [](DevmodeFull& s) { s.priv.NupFrames = 1; });
  job = print(1);
  EXPECT_NE(job.find("\ngsave\ninitmatrix\n72 600 div dup scale\n"), std::string::npos) << job;
#ifdef PALLUX_GS
  EXPECT_EQ(gsPages(rootFolder(), job, &log), 1) << log;
#endif
  open("PX-5200", kPcl, [](DevmodeFull& s) { s.priv.NupFrames = 1; });
  job = print(2);
  EXPECT_EQ(count(job, ";ER"), 2u) << job;  // HP-GL/2 edge rectangle
}

TEST_F(JobFlowTest, PclAndPclXlJobsEndEachPageOnce) {
  struct Case {
    const char* model;
    WORD pdl;
  };
  for (const Case c : {Case{"PX-5200", kPcl}, Case{"PX-5200", kXl}}) {
    open(c.model, c.pdl);
    const std::string job = print(3);
    EXPECT_EQ(pdev_->logicalPages, 0u);  // reset by the end of the job
    EXPECT_NE(job.find("@PJL EOJ"), std::string::npos) << c.pdl;
    if (c.pdl == kPcl) {
      EXPECT_EQ(count(job, "\x0C"), 3u);
    }
  }
}

}  // namespace
}  // namespace pallux::render
