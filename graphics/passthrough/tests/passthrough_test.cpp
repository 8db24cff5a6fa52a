// The pass-through filter on a device context made from a sample model: the application's
// PostScript cut at its document structure comments or at a PDF reader's markers, embedded EPS
// parts, write failures, the clip-path ends of the path escapes and, through Ghostscript, a
// whole job whose application PostScript went through the filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/passthrough/passthrough.h"
#include "platform/engine/ddi_draw.h"
#include "platform/fs/path.h"
#include "tests/support/ghostscript.h"

namespace pallux::render {
namespace {

constexpr WORD kPs = kPdlWordPs;
constexpr WORD kXl = kPdlWordPclXl;
constexpr WORD kPcl = kPdlWordPcl;

const std::string kPageMarker = kPdfPageMarker;
const std::string kRemovalMarker = kPdfRemovalMarker;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// PostScript page ends, with the application's showpage defined away or not.
std::size_t pageEnds(const std::string& job) {
  return count(job, "\nshowpage\n") + count(job, "\nsystemdict /showpage get exec\n") +
         count(job, "\n/ovgProcs /ProcSet");
}

// The driver's page starts in direct mode announce themselves with this comment.
std::size_t pageStarts(const std::string& job) {
  return count(job, "\n%Page ");
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class PassthroughTest : public testing::JobContextTest {
 protected:
  // A started PostScript job with an active pass-through block, as the escapes leave it.
  void startJob(WORD pdl = kPs, const std::function<void(DevmodeFull&)>& edit = nullptr) {
    openContext(pdl == kPs ? "PX-7600PS" : "PX-5200", pdl, edit);
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(JobStart(pdev_, u"Report"), 1);
    pdev_->passThrough.on = 1;
    pdev_->passThrough.active = 1;
    pdev_->pageFlags |= kPageAppPostScript | kPagePassThroughBegun;
    mark();
  }

  // Remembers where the job is, so that added() gives what came after.
  void mark() { seen_ = jobBytes().size(); }
  std::string added() {
    const std::string all = jobBytes();
    std::string tail = all.substr(seen_);
    seen_ = all.size();
    return tail;
  }

  int filter(const std::string& data) {
    return PassthroughFilter(pdev_, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
  }

  // Filters and gives what the call added to the job.
  std::string through(const std::string& data, int expected = 1) {
    EXPECT_EQ(filter(data), expected) << data;
    return added();
  }

  bool pageOpen() const { return (pdev_->docFlags & kDocPageOpen) != 0; }

  void openPage() {
    ASSERT_EQ(PageEnsureStarted(pdev_, 1), 1);
    mark();
  }

  std::string pageIndex() {
    SpoolFlush(*pdev_);
    std::ifstream in(fs::toNative(pdev_->output.slots[kSlotPageIndex].path), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::size_t seen_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Document structure comments.

TEST_F(PassthroughTest, KeywordsAreHandledInTableOrder) {
  struct Case {
    const char* name;
    bool pageOpenBefore;
    std::string data;
    std::string prefix;  // the output opens with this
    std::string suffix;  // and ends with this
    std::size_t ends;    // page ends written
    std::size_t starts;  // page starts written
    bool pageOpenAfter;
  };
  const Case cases[] = {
      // The page set-up is handled first; the "%%Page:" line before it is plain text, so the
      // open page is not ended.
      {"page then page setup, page open", true, "%%Page: 2 2\n%%BeginPageSetup\nA\n",
       "%%Page: 2 2\n%%BeginPageSetup", "\nA\n", 0, 0, true},
      {"page then page setup, no page", false, "%%Page: 1 1\n%%BeginPageSetup\nA\n",
       "%%Page: 1 1\n%%BeginPageSetup", "\nA\n", 0, 1, true},
      {"page ends the open page", true, "x\n%%Page: 2 2\ny\n", "x\n", "%%Page: 2 2\ny\n", 1, 0,
       false},
      {"page without an open page", false, "%%Page: 1 1\ny\n", "%%Page: 1 1\ny\n",
       "%%Page: 1 1\ny\n", 0, 0, false},
      {"trailer ends the page", true, "z\n%%Trailer\n%%EOF\n", "z\n", "%%Trailer\n%%EOF\n", 1, 0,
       false},
      // A later keyword met earlier in the data is passed on as text.
      {"trailer before delete-me", true, "DeleteMe\n%%Trailer\n", "DeleteMe\n", "%%Trailer\n", 1, 0,
       false},
      {"page then trailer", true, "%%Page: 3 3\n%%Trailer\n", "%%Page: 3 3\n", "%%Trailer\n", 1, 0,
       false},
      {"no keyword", true, "1 0 0 setrgbcolor\n", "1 0 0 setrgbcolor\n", "1 0 0 setrgbcolor\n", 0,
       0, true},
  };
  for (const Case& c : cases) {
    startJob();
    if (c.pageOpenBefore) openPage();
    const std::string out = through(c.data);
    EXPECT_TRUE(startsWith(out, c.prefix)) << c.name << ": " << out;
    EXPECT_TRUE(endsWith(out, c.suffix)) << c.name << ": " << out;
    EXPECT_EQ(pageEnds(out), c.ends) << c.name;
    EXPECT_EQ(pageStarts(out), c.starts) << c.name;
    EXPECT_EQ(pageOpen(), c.pageOpenAfter) << c.name;
  }
}

TEST_F(PassthroughTest, PageSetupStartsThePageRightAfterItsLine) {
  startJob();
  const std::string out = through("%%BeginPageSetup\r\n%%EndPageSetup\n");
  // The comment without its line break, the driver's page, then the line break and the rest.
  ASSERT_TRUE(startsWith(out, "%%BeginPageSetup\n")) << out;
  ASSERT_TRUE(endsWith(out, "\r\n%%EndPageSetup\n")) << out;
  EXPECT_EQ(pageStarts(out), 1u);
  EXPECT_EQ(out.find("\r"), out.size() - 17);
  EXPECT_EQ(count(out, "%%BeginPageSetup"), 1u);
  // A second set-up in the same page starts nothing more.
  EXPECT_EQ(through("%%BeginPageSetup\n"), "%%BeginPageSetup\n");
  EXPECT_EQ(pdev_->logicalPages, 1u);
}

TEST_F(PassthroughTest, DeleteMeDisappears) {
  startJob();
  EXPECT_EQ(through("1 DeleteMe 2 DeleteMeDeleteMe\n3\n"), "1  2 \n3\n");
  EXPECT_EQ(through("DeleteMe"), "");
  // Split over two calls it is two plain pieces of text.
  EXPECT_EQ(through("Delete"), "Delete");
  EXPECT_EQ(through("Me\n"), "Me\n");
}

TEST_F(PassthroughTest, TrailerIsMarkedInThePageIndex) {
  startJob(kPs, [](DevmodeFull& s) { s.priv.PageOrder = 1; });  // pages spooled
  ASSERT_TRUE(JobIsReplayed(pdev_));
  through("%%Page: 1 1\n%%BeginPageSetup\nA\n");
  ASSERT_TRUE(pageOpen());
  through("B\n%%Trailer\n");
  EXPECT_FALSE(pageOpen());
  const std::string index = pageIndex();
  EXPECT_NE(index.find("[Page Offsets]"), std::string::npos) << index;
  EXPECT_NE(index.find("DocTrailer="), std::string::npos) << index;
}

TEST_F(PassthroughTest, BeginSetupOfAPageLayoutProgramGivesWayToTheJobSetup) {
  struct Case {
    const char* name;
    DWORD pageLayout;
    WORD booklet;
    bool afterFirstPage;
    bool replaced;
  };
  const Case cases[] = {
      {"page layout, first page not begun", 1, 0, false, true},
      {"ordinary application", 0, 0, false, false},
      {"page layout in booklet mode", 1, 1, false, false},
      {"page layout after its first page", 1, 0, true, false},
  };
  for (const Case& c : cases) {
    startJob(kPs, [&](DevmodeFull& s) { s.priv.BookletMode = c.booklet; });
    pdev_->fromPageLayout = c.pageLayout;
    if (c.afterFirstPage) openPage();
    const std::string out = through("A\n%%BeginSetup 1 dict\nB\n");
    if (c.replaced) {
      // The same bytes the job part of the set-up gives on its own.
      ASSERT_EQ(PageEmitSetup(pdev_, 1), 1);
      const std::string setup = added();
      ASSERT_FALSE(setup.empty());
      EXPECT_EQ(out, "A\n" + setup + "\nB\n") << c.name;
    } else {
      EXPECT_EQ(out, "A\n 1 dict\nB\n") << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// PDF-reader output.

class PdfReaderTest : public PassthroughTest {
 protected:
  void startReader(DWORD version) {
    startJob(kPs, [&](DevmodeFull& s) { s.priv.AppVersion = version; });
    pdev_->fromPdfReader = 1;
  }
  std::string pdfThrough(const std::string& data) {
    return through(data, static_cast<int>(data.size()));
  }
};

TEST_F(PdfReaderTest, PageMarkerSplitOverTwoCallsLosesNoCharacter) {
  startReader(6);
  const std::string first = "%%Page: 1 1\n" + kPageMarker.substr(0, 40);
  EXPECT_EQ(pdfThrough(first), "%%Page: 1 1\n");  // the marker's start is held back
  const std::string second = kPageMarker.substr(40) + "\n/pgsave save def\n";
  const std::string out = pdfThrough(second);
  ASSERT_TRUE(pageOpen());
  EXPECT_EQ(pageStarts(out), 1u);
  // The driver's page comes first, then the whole marker and the rest.
  EXPECT_TRUE(endsWith(out, kPageMarker + "\n/pgsave save def\n")) << out;
}

TEST_F(PdfReaderTest, HeldBackCharactersComeBackWhenTheMatchBreaks) {
  startReader(6);
  EXPECT_EQ(pdfThrough("a PDFVars be"), "a ");
  EXPECT_EQ(pdfThrough("gin PDF"), "");  // still the marker, still held back
  EXPECT_EQ(pdfThrough("ulous\n"), "PDFVars begin PDFulous\n");
  // Broken, the data is looked at afresh: a marker in it counts.
  EXPECT_EQ(pdfThrough("% Remov"), "");
  const std::string out = pdfThrough("al\n" + kRemovalMarker + "\n");
  EXPECT_TRUE(startsWith(out, "% Removal\n")) << out;
  EXPECT_TRUE(endsWith(out, kRemovalMarker + "\n")) << out;
  EXPECT_EQ(pageStarts(out), 1u);
}

TEST_F(PdfReaderTest, RemovalMarkerEndsThePageAndStartsANewOne) {
  startReader(6);
  openPage();
  const std::string out = pdfThrough("x\n" + kRemovalMarker + "\ny\n");
  EXPECT_TRUE(startsWith(out, "x\n")) << out;
  EXPECT_TRUE(endsWith(out, kRemovalMarker + "\ny\n")) << out;
  EXPECT_EQ(pageEnds(out), 1u);
  EXPECT_EQ(pageStarts(out), 1u);
  EXPECT_LT(out.find("showpage"), out.find("%Page 2"));
  EXPECT_TRUE(pageOpen());
  EXPECT_EQ(pdev_->pdfFilter.markerState, 2u);
}

TEST_F(PdfReaderTest, SaveWithinTheWindowStartsThePageAtOnce) {
  struct Case {
    DWORD version;
    std::size_t gap;  // bytes between the marker and "save"
    bool collected;
  };
  for (const Case c : {Case{5, 100, false}, Case{5, 300, true}, Case{6, 300, false},
                       Case{6, 9000, false}, Case{6, 9950, true}}) {
    startReader(c.version);
    const std::string data = "a\n" + kPageMarker + std::string(c.gap, ' ') + "save\nb\n";
    const std::string out = pdfThrough(data);
    const std::string name = std::to_string(c.version) + "/" + std::to_string(c.gap);
    if (c.collected) {
      // Only the data before the marker reaches the job; the rest waits in the prolog slot.
      EXPECT_EQ(out, "a\n") << name;
      EXPECT_EQ(pdev_->pdfFilter.countdown, 15u) << name;
      EXPECT_EQ(pdev_->pdfFilter.prologCount, data.size() - 2) << name;
      EXPECT_FALSE(pageOpen()) << name;
    } else {
      EXPECT_TRUE(startsWith(out, "a\n")) << name;
      EXPECT_TRUE(endsWith(out, kPageMarker + std::string(c.gap, ' ') + "save\nb\n")) << name;
      EXPECT_EQ(pdev_->pdfFilter.countdown, 0u) << name;
      EXPECT_TRUE(pageOpen()) << name;
    }
    EXPECT_EQ(pdev_->pdfFilter.markerState, 1u) << name;
  }
}

TEST_F(PdfReaderTest, CollectedPrologGoesOutWhenTheSaveArrives) {
  startReader(5);
  openPage();  // the previous page
  const std::string marked = kPageMarker + std::string(300, '%') + "\n";
  EXPECT_EQ(pdfThrough(marked), "");
  EXPECT_EQ(pdfThrough("/F1 findfont\n"), "");
  // "save" beyond the first 32 bytes of a call does not count for an old reader.
  const std::string late = std::string(40, ' ') + "save\n";
  EXPECT_EQ(pdfThrough(late), "");
  EXPECT_EQ(pdev_->pdfFilter.countdown, 13u);

  const std::string out = pdfThrough("/pgsave save def\nBODY\n");
  EXPECT_EQ(pdev_->pdfFilter.countdown, 0u);
  EXPECT_EQ(pdev_->pdfFilter.prologCount, 0u);
  // The old page ends, the driver's page starts, the prolog follows, then this call's data.
  const std::size_t end = out.find("showpage");
  const std::size_t start = out.find("%Page 2");
  const std::size_t prolog = out.find(marked + "/F1 findfont\n" + late);
  ASSERT_NE(end, std::string::npos) << out;
  ASSERT_NE(start, std::string::npos) << out;
  ASSERT_NE(prolog, std::string::npos) << out;
  EXPECT_LT(end, start);
  EXPECT_LT(start, prolog);
  EXPECT_TRUE(endsWith(out, marked + "/F1 findfont\n" + late + "/pgsave save def\nBODY\n")) << out;
}

TEST_F(PdfReaderTest, CountdownRunsOutAndThePrologGoesOutAsItIs) {
  struct Case {
    const char* name;
    bool split;        // the marker completed across calls
    bool laterMarker;  // a page marker was seen before
    DWORD countdown;
  };
  for (const Case c : {Case{"whole, first", false, false, 15}, Case{"split", true, false, 13},
                       Case{"whole, later", false, true, 13}}) {
    startReader(5);
    if (c.laterMarker) pdfThrough(kPageMarker + " save\n");
    mark();
    const std::string rest = "\n" + std::string(300, '%') + "\n";
    if (c.split) {
      EXPECT_EQ(pdfThrough(kPageMarker.substr(0, 20)), "") << c.name;
      EXPECT_EQ(pdfThrough(kPageMarker.substr(20) + rest), "") << c.name;
    } else {
      EXPECT_EQ(pdfThrough(kPageMarker + rest), "") << c.name;
    }
    ASSERT_EQ(pdev_->pdfFilter.countdown, c.countdown) << c.name;
    std::string collected = kPageMarker + rest;
    for (DWORD i = 1; i < c.countdown; ++i) {
      const std::string line = "line " + std::to_string(i) + "\n";
      EXPECT_EQ(pdfThrough(line), "") << c.name << " " << i;
      collected += line;
    }
    // The last step: the prolog, then this call's data; no page is started for it.
    EXPECT_EQ(pdfThrough("last\n"), collected + "last\n") << c.name;
    EXPECT_EQ(pdev_->pdfFilter.countdown, 0u);
    // And the filter is back to looking for markers.
    EXPECT_EQ(pdfThrough("plain\n"), "plain\n");
  }
}

TEST_F(PdfReaderTest, PrologGoesToThePagesSlotWhenPagesAreSpooled) {
  startJob(kPs, [](DevmodeFull& s) {
    s.priv.AppVersion = 5;
    s.priv.PageOrder = 1;
  });
  pdev_->fromPdfReader = 1;
  const std::string marked = kPageMarker + std::string(300, '%') + "\n";
  pdfThrough(marked);
  pdfThrough("save\n");
  ASSERT_TRUE(pageOpen());
  ASSERT_EQ(SpoolFlush(*pdev_), 1);
  std::ifstream in(fs::toNative(pdev_->output.slots[kSlotPages].path), std::ios::binary);
  std::ostringstream pages;
  pages << in.rdbuf();
  EXPECT_TRUE(endsWith(pages.str(), marked + "save\n")) << pages.str();
}

// ---------------------------------------------------------------------------------------------
// Embedded EPS parts.

TEST_F(PassthroughTest, EpsPartIsWrittenAsItIsThroughItsEofLine) {
  startJob();
  openPage();
  pdev_->passThrough.eps = 1;
  // Keywords inside the EPS part are the EPS file's own.
  EXPECT_EQ(through("%%Page: 1 1\nDeleteMe\n%%Trailer\n"), "%%Page: 1 1\nDeleteMe\n%%Trailer\n");
  EXPECT_EQ(pdev_->passThrough.eps, 1u);
  // "%%EOF" split over two calls still ends the part; after its line the filter is back.
  EXPECT_EQ(through("end\n%%E"), "end\n%%E");
  EXPECT_EQ(through("OF\r\nDeleteMe done\n"), "OF\r\n done\n");
  EXPECT_EQ(pdev_->passThrough.eps, 0u);
  EXPECT_TRUE(pageOpen());

  pdev_->passThrough.eps = 1;
  // The rest of the call after the "%%EOF" line is filtered again.
  const std::string out = through("x\n%%EOF\n%%Page: 2 2\n");
  EXPECT_TRUE(startsWith(out, "x\n%%EOF\n")) << out;
  EXPECT_TRUE(endsWith(out, "%%Page: 2 2\n")) << out;
  EXPECT_EQ(pageEnds(out), 1u);
  EXPECT_EQ(pdev_->passThrough.eps, 0u);
}

// ---------------------------------------------------------------------------------------------
// Failures.

TEST_F(PassthroughTest, WriteFailureGivesMinusOne) {
  for (DWORD pdf : {0u, 1u}) {
    startJob();
    pdev_->fromPdfReader = pdf;
    // The job file can no longer be made: the first flush fails.
    SpoolSlotClose(*pdev_, kSlotJob);
    pdev_->output.slots[kSlotJob].path[0] = '\0';
    const std::string big(kOutputCapacity + 100, 'q');
    EXPECT_EQ(filter(big), -1) << pdf;
    EXPECT_EQ(PassthroughWrite(pdev_, big.data(), static_cast<DWORD>(big.size())), 0) << pdf;
  }
}

TEST_F(PassthroughTest, PassthroughWriteNeedsDataAndLength) {
  startJob();
  EXPECT_EQ(PassthroughWrite(pdev_, "ab", 2), 1);
  EXPECT_EQ(PassthroughWrite(pdev_, nullptr, 2), 0);
  EXPECT_EQ(PassthroughWrite(pdev_, "ab", 0), 0);
  EXPECT_EQ(PassthroughWrite(nullptr, "ab", 2), 0);
  EXPECT_EQ(added(), "ab");
}

// ---------------------------------------------------------------------------------------------
// Clip-path ends.

TEST_F(PassthroughTest, ClipPathEndBytesPerLanguage) {
  static const LINEATTRS kPen{};
  struct Case {
    WORD pdl;
    DWORD flags;
    bool pen;
    int result;
    std::string bytes;
  };
  const Case cases[] = {
      {kPs, 0x14, false, 1, " clip np\n"},
      {kPs, 0x18, false, 1, " eoclip np\n"},
      {kPs, 0x06, false, 1, " cp clip\n"},
      {kPs, 0x0C, false, 1, " clip\n"},
      {kPs, 0x00, false, 1, "\n"},
      // A pen is set up (dashes, width, caps, joins) before it strokes.
      {kPs, 0x16, true, 1, " cp clip [] 0 sd 1 lw 1 lc 1 lj\n S np\n"},
      {kXl, 0x14, false, 1, std::string("\xC0\x00\xF8\x54\x7F\xC0\x00\xF8\x53\x67\x85", 11)},
      {kXl, 0x18, false, 1, std::string("\xC0\x01\xF8\x54\x7F\xC0\x00\xF8\x53\x67\x85", 11)},
      {kXl, 0x02, true, 1,
       std::string("\x84\xC0\x00\xF8Np\xC0\x00\xF8Kz\xC0\x01\xF8Gq\xC0\x01\xF8Hr\x86", 22)},
      {kXl, 0x00, false, 1, ""},
      {kPcl, 0x14, false, 0, ""},
  };
  for (const Case& c : cases) {
    openContext(c.pdl == kPs ? "PX-7600PS" : "PX-5200", c.pdl);
    ASSERT_EQ(SpoolStartJob(*pdev_), 1);
    EXPECT_EQ(EmitClipPathEnd(pdev_, c.pen ? &kPen : nullptr, 0, c.flags), c.result)
        << c.pdl << " " << c.flags;
    EXPECT_EQ(jobBytes(), c.bytes) << c.pdl << " " << c.flags;
  }
  EXPECT_EQ(EmitClipPathEnd(nullptr, nullptr, 0, 0x14), 0);
}

// ---------------------------------------------------------------------------------------------
// A whole job.

#ifdef PALLUX_GS
int gsPages(const std::string& job, std::string* log) {
  return pallux::testing::GsPageCount(PALLUX_GS, job, log);
}

TEST_F(PassthroughTest, ApplicationJobRendersItsPages) {
  startJob();
  // What the escapes send ahead of the application's data with an active block.
  ASSERT_EQ(PassthroughWrite(pdev_, "\n/showpage {} def\n", 18), 1);
  pdev_->showpageNeutralised = 1;
  const std::vector<std::string> lines = {
      "%!PS-Adobe-3.0\n",
      "%%Pages: 3\n%%EndComments\n%%BeginProlog\n",
      "/box { newpath moveto 50 0 rlineto 0 50 rlineto -50 0 rlineto closepath fill } def\n",
      "%%EndProlog\n%%BeginSetup\nDeleteMe\n%%EndSetup\n",
  };
  std::vector<std::string> all = lines;
  for (int page = 1; page <= 3; ++page) {
    const std::string n = std::to_string(page);
    all.push_back("%%Page: " + n + " " + n + "\n");
    all.push_back("%%BeginPageSetup\n/pagesave save def\n%%EndPageSetup\n");
    all.push_back(n + "00 100 box\n");
    all.push_back("pagesave restore\nshowpage\n");
  }
  all.push_back("%%Trailer\n");
  all.push_back("%%EOF\n");
  for (const std::string& piece : all) ASSERT_EQ(filter(piece), 1) << piece;
  EXPECT_EQ(JobEnd(pdev_), 1);
  const std::string job = jobBytes();
  // The driver's page ends; the application's own showpage is defined away.
  EXPECT_EQ(count(job, "\nsystemdict /showpage get exec\n"), 3u);
  EXPECT_EQ(job.find("DeleteMe"), std::string::npos);
  std::string log;
  EXPECT_EQ(gsPages(job, &log), 3) << log;
}
#endif

}  // namespace
}  // namespace pallux::render
