// Page begin and end as Ghostscript sees them: each sheet of a small PostScript job renders
// without error, the sheet count is right, and what the page draws lands inside the sheet, in
// the half of the sheet its N-up cell or booklet half names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/pdev.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/postscript/ps_procset.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

// A one-inch square at the top left of the application's page (one unit per dot, y down).
constexpr char kSquare[] =
    "\nnewpath 0 0 moveto 600 0 rlineto 0 600 rlineto -600 0 rlineto "
    "closepath 0 setgray fill\n";

struct Box {
  double llx, lly, urx, ury;
};

struct Job {
  const char* name;
  std::function<void(PDEV&)> settings;
  int cellsPerSide;
  int pages;                // application pages
  int sheets;               // sides Ghostscript must see
  int blankSides;           // of those, sides without ink
  double minInkHeight = 0;  // points the ink of a side spans at least (cells apart)
};

class PageGhostscriptTest : public ::testing::TestWithParam<Job> {
 protected:
  void SetUp() override {
    if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    pdev_ = std::make_unique<PDEV>();
    SpoolAllocBuffer(pdev_->output);
    pdev_->model = std::make_shared<ModelDesc>();
    pdev_->settings.priv.PdlWord = kPdlWordPs;
    pdev_->settings.pub.dmOrientation = DMORIENT_PORTRAIT;
    pdev_->settings.pub.dmPrintQuality = 600;
    pdev_->settings.pub.dmDuplex = DMDUP_SIMPLEX;
    const PaperBlock letter{8500, 11000, 250, 250, 250, 250};
    pdev_->chosenBlock = letter;
    pdev_->paperBlock = letter;
    pdev_->printableWidth = 8000;
    pdev_->printableHeight = 10500;
  }
  void TearDown() override {
    if (pdev_) SpoolFreeBuffer(pdev_->output);
  }

  // The application's pages placed the way the page flow does it: counters, page begin, a
  // square, and the page end with the side end when the cells are full.
  std::string Print(const Job& job) {
    PDEV& d = *pdev_;
    // Page content runs inside the driver's procedure set.
    std::string out = std::string("%!PS-Adobe-3.0\n") + kPsDictFull + kPsPageSave;
    auto take = [&] {
      out.append(reinterpret_cast<const char*>(d.output.buffer + kOutputReserved), d.output.fill);
      d.output.fill = 0;
    };
    for (int p = 1; p <= job.pages; ++p) {
      if (d.nupPosition == 0) {
        d.physicalPages += 1;
        d.sheetPages += 1;
        d.sideState += 1;
      }
      d.logicalPages += 1;
      d.nupPosition += 1;
      if (d.nupPosition == 1)
        EmitPageBegin(&d);
      else
        EmitPsPageFit(&d, 1);
      take();
      out += kSquare;
      const bool full = static_cast<int>(d.nupPosition) == job.cellsPerSide || p == job.pages;
      EmitPageEnd(&d, full ? 1 : 0, 0);
      take();
    }
    return out;
  }

  // Ghostscript's bounding box of each side.
  std::vector<Box> Render(const std::string& stream) {
    const std::string path = (root_.path() / "job.ps").string();
    std::ofstream(path, std::ios::binary) << stream;
    const std::string command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -dFIXEDMEDIA "
        "-sDEVICE=bbox '" +
        path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    status_ = pipe != nullptr ? ::pclose(pipe) : -1;
    output_ = text;
    std::vector<Box> boxes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      Box b{};
      if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b.llx, &b.lly, &b.urx,
                      &b.ury) == 4)
        boxes.push_back(b);
    }
    return boxes;
  }

  pallux::testing::TempRoot root_;
  std::unique_ptr<PDEV> pdev_;
  int status_ = 0;
  std::string output_;
};

TEST_P(PageGhostscriptTest, RendersOnTheSheet) {
  const Job& job = GetParam();
  job.settings(*pdev_);
  const std::string stream = Print(job);
  const std::vector<Box> boxes = Render(stream);
  ASSERT_EQ(status_, 0) << output_ << "\n" << stream;
  ASSERT_EQ(static_cast<int>(boxes.size()), job.sheets) << output_ << "\n" << stream;
  int blank = 0;
  for (const Box& b : boxes) {
    if (b.urx <= b.llx || b.ury <= b.lly) {
      ++blank;
      continue;
    }
    // Ink within the Letter sheet (612 x 792 points; a page fill may pass it by a rounding).
    constexpr double kSlack = 0.5;
    EXPECT_GE(b.llx, -kSlack) << stream;
    EXPECT_GE(b.lly, -kSlack) << stream;
    EXPECT_LE(b.urx, 612.0 + kSlack) << stream;
    EXPECT_LE(b.ury, 792.0 + kSlack) << stream;
  }
  EXPECT_EQ(blank, job.blankSides) << output_;
  if (job.minInkHeight > 0) {
    EXPECT_GE(boxes[0].ury - boxes[0].lly, job.minInkHeight) << stream;
  }
}

const Job kJobs[] = {
    {"OneUp", [](PDEV&) {}, 1, 3, 3, 0},
    // Two cells one above the other: the squares of both pages lie in different halves.
    {"TwoUp", [](PDEV& d) { d.settings.priv.NupCount = 2; }, 2, 4, 2, 0, 396},
    {"FourUp", [](PDEV& d) { d.settings.priv.NupCount = 4; }, 4, 5, 2, 0},
    {"Mirrored", [](PDEV& d) { d.settings.priv.MirrorImage = 1; }, 1, 1, 1, 0},
    {"Negative", [](PDEV& d) { d.settings.priv.NegativePrint = 1; }, 1, 2, 2, 0},
    {"PageSaves", [](PDEV& d) { d.settings.priv.NoDownloadReplay = 1; }, 1, 2, 2, 0},
    {"Landscape",
     [](PDEV& d) {
       d.settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
       d.rotation = 90;
     },
     1, 1, 1, 0},
    {"BlankBackOfThreePageRange",
     [](PDEV& d) {
       d.settings.pub.dmDuplex = DMDUP_VERTICAL;
       d.settings.pub.dmDefaultSource = 500;
       PaperRange& r = d.settings.priv.PaperRanges[0];
       r.firstPage = 1;
       r.lastPage = 3;
       r.duplex = 1;
     },
     1, 3, 4, 1},
};

INSTANTIATE_TEST_SUITE_P(Jobs, PageGhostscriptTest, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return std::string(info.param.name); });

// Every extra sheet starts and ends one side: banner and slip as the job's first sheets, the
// covers and an interleave sheet after them, each with its comment.
TEST_F(PageGhostscriptTest, ExtraSheetsEachMakeOneSide) {
  PDEV& d = *pdev_;
  d.settings.priv.PaperVariant = kNoPaperVariant;
  d.settings.pub.dmPaperSize = 1;
  std::string stream = std::string("%!PS-Adobe-3.0\n") + kPsDictFull + kPsPageSave;
  const int kinds[] = {kSheetBanner, kSheetSlip, kSheetFrontCover, kSheetBackCover,
                       kSheetInterleave};
  for (const int kind : kinds) {
    const int entry = kind == kSheetBanner || kind == kSheetSlip ? 1 : -1;
    ASSERT_EQ(EmitExtraSheet(&d, kind, entry), 1);
    ASSERT_EQ(EmitExtraSheetEnd(&d, kind, entry), 1);
  }
  stream.append(reinterpret_cast<const char*>(d.output.buffer + kOutputReserved), d.output.fill);
  const std::vector<Box> boxes = Render(stream);
  ASSERT_EQ(status_, 0) << output_ << "\n" << stream;
  EXPECT_EQ(boxes.size(), 5u) << output_ << "\n" << stream;
  EXPECT_EQ(d.duplexSide, 5u);
  for (const char* comment : {"%%Banner page", "%%Slip sheet", "%%Front Cover sheet",
                              "%%Backcover sheet", "%%OHP Slip sheet"})
    EXPECT_NE(stream.find(comment), std::string::npos) << comment;
}

}  // namespace
}  // namespace pallux::render
