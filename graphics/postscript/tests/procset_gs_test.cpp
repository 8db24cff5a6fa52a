// The job header and trailer run through Ghostscript as a printer would run them (PJL lines taken
// out), and each procedure of PalluxDict called with the operands its emitters pass, checked on
// the rendered page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/job/job_header.h"
#include "graphics/postscript/ps_job_header.h"
#include "job_fixture.h"
#include "tests/support/ghostscript.h"

namespace pallux::render {
namespace {

#ifdef PALLUX_GS

struct Page {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> gray;
  // Dark pixels in [x0, x1) x [y0, y1), y from the top.
  int dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1 && y < height; ++y)
      for (int x = x0; x < x1 && x < width; ++x)
        if (gray[static_cast<std::size_t>(y * width + x)] < 128) ++n;
    return n;
  }
};

struct GsResult {
  int status = -1;
  std::string messages;
  std::vector<Page> pages;
};

GsResult runGs(const std::filesystem::path& folder, const std::string& program) {
  const auto input = folder / "job.ps";
  const auto output = folder / "page-%d.pgm";
  const auto log = folder / "gs.log";
  std::ofstream(input, std::ios::binary) << program;
  const std::string command = std::string(PALLUX_GS) +
                              " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -g200x200 "
                              "-sOutputFile=" +
                              output.string() + " " + input.string() + " >" + log.string() +
                              " 2>&1";
  GsResult result;
  result.status = std::system(command.c_str());
  std::ifstream logIn(log);
  std::ostringstream text;
  text << logIn.rdbuf();
  result.messages = text.str();
  for (int n = 1;; ++n) {
    std::ifstream in(folder / ("page-" + std::to_string(n) + ".pgm"), std::ios::binary);
    if (!in) break;
    Page page;
    std::string magic;
    int maxValue = 0;
    // "P5", a comment line, width and height, the maximum value.
    std::getline(in, magic);
    while (in.peek() == '#') std::getline(in, magic);
    in >> page.width >> page.height >> maxValue;
    in.get();
    page.gray.resize(static_cast<std::size_t>(page.width * page.height));
    in.read(reinterpret_cast<char*>(page.gray.data()),
            static_cast<std::streamsize>(page.gray.size()));
    result.pages.push_back(std::move(page));
  }
  return result;
}

// Page content as the page transform leaves it: one unit per dot at 72 dpi, y downwards.
constexpr char kPageStart[] = "\ninitmatrix 0 200 translate 1 -1 scale\n";

class GsJobTest : public testing::JobTest {
 protected:
  // Header, page body, showpage and trailer, through Ghostscript.
  GsResult runJob(const std::string& body) {
    EXPECT_EQ(EmitJobHeader(pdev_.get()), 1);
    std::string job = written() + kPageStart + body + "\nshowpage\n";
    EXPECT_EQ(EmitJobTrailer(pdev_.get()), 1);
    job += written();
    return runGs(root_.path(), pallux::testing::StripPjl(job));
  }
};

TEST_F(GsJobTest, HeaderAndTrailerRunWithBothDictionaries) {
  for (WORD eps : {0, 1}) {
    SCOPED_TRACE(eps);
    pdev_->epsPrinting = eps;
    pdev_->docFlags = 0;
    priv().JobFlags = kJobErrorHandler | kJobTimeouts | kJobCtrlDAfter;
    const GsResult r = runJob("0 g 10 10 20 20 rf");
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].dark(10, 10, 30, 30), 400);
  }
}

// Each row: page content that calls procedures of the set, a box that must show ink and one that
// must stay white (x0 y0 x1 y1 from the top left).
struct ProcCase {
  const char* name;
  const char* body;
  int inked[4];
  int minInk;
  int white[4];
};

// Binary image data follow the operator's line (no NUL bytes, the rows are C strings).
const ProcCase kProcCases[] = {
    {"RectFill", "0 g 10 10 20 20 rf", {10, 10, 30, 30}, 400, {30, 0, 200, 200}},
    {"RectStroke", "0 g 4 lw 10 10 50 50 rs", {8, 8, 12, 60}, 150, {20, 20, 50, 50}},
    {"RectClip",
     "gs 100 10 20 20 rc 0 g 0 0 200 200 rf gr",
     {100, 10, 120, 30},
     400,
     {0, 40, 200, 200}},
    {"PathRectangle", "0 g 20 20 50 10 B f", {50, 10, 70, 30}, 400, {0, 40, 200, 200}},
    {"PathRectangleStrokeAndFill",
     "0.5 g 20 20 50 10 4 copy B f 0 g 2 lw B S",
     {48, 8, 52, 32},
     40,
     {0, 40, 200, 200}},
    {"ClipRectangle",
     "gs 20 20 100 100 CB 0 g 0 0 200 200 rf gr",
     {100, 100, 120, 120},
     400,
     {0, 0, 90, 90}},
    {"PathOperators",
     "np 10 10 m 40 0 L 0 40 L -40 0 L cp 0 g f 60 10 m 20 0 20 40 0 40 C cp ef "
     "gs 0 g 2 lw 1 lc 1 lj [4 2] 0 sd 100 100 m 50 0 L S gr",
     {10, 10, 50, 50},
     1600,
     {120, 150, 200, 200}},
    {"GrayLevel", "0 g 128 255 div g 10 10 20 20 rf", {0, 0, 0, 0}, 0, {10, 10, 30, 30}},
    {"SelectFont",
     "0 g /Courier 40 SF 10 100 m (XX) show",
     {10, 70, 70, 100},
     50,
     {0, 110, 200, 200}},
    {"SelectAnsiFont",
     "0 g /Helvetica 40 SDF 10 100 m (\\200\\226) show /Helvetica 40 SDF 10 150 m (M) show "
     "/Helvetica-ANSI findfont /Encoding get 150 get /endash eq {0 0 5 5 rf} if",
     {0, 0, 5, 5},
     25,
     {150, 0, 200, 200}},
    {"BitmapType3Font",
     "0 g /F1 8 CF /C65 {8 8 true [1 0 0 -1 0 8] <~s8W-!s8W-!~> imagemask} bind "
     "[10 0 0 0 8 8] 65 /F1 findfont AC /F1 16 SF 150 150 m (AA) show",
     {150, 134, 182, 150},
     400,
     {0, 0, 140, 200}},
    {"OutlineType3Font",
     "0 g /F2 100 CF /C66 {0 0 m 100 0 L 0 100 L -100 0 L cp fill} bind "
     "[100 0 0 0 100 100] 66 /F2 findfont AC /F2 20 SF 20 180 m (B) show /F2 UDF",
     {20, 160, 40, 180},
     400,
     {50, 0, 200, 150}},
    {"ShowVariants",
     "0 g /Courier 20 SF 10 20 m (I) SB 40 20 m (I) sbB 70 20 m (I) ssB "
     "100 20 m (II) [12 0] XS 140 20 m (II) [12 0 0 0] XYS 10 50 m (II) [12 0] XB "
     "40 50 m (II) [12 0] xsB 70 50 m (II) [12 0] xbB 100 50 m (II) [12 0 0 0] XYB "
     "140 50 m (II) [12 0 0 0] xysB 10 80 m (II) [12 0 0 0] xybB 40 80 m (IIII) 40 Fit "
     "100 80 m (II) 30 Fitb 150 80 m (II) FitB",
     {10, 0, 200, 90},
     300,
     {0, 100, 200, 200}},
    {"GrayImageBinary",
     "save false false [2 0 0 2 0 0][0 1] 8 2 2 20 20 150 10 ImGray\n\x01\xff\xff\x01\nrestore",
     {150, 10, 160, 20},
     100,
     {160, 10, 170, 20}},
    // RunLength (literal run of 4, end of data) inside ASCII85.
    {"GrayImageFiltered",
     "save true true [2 0 0 2 0 0][1 0] 8 2 2 20 20 150 10 ImGray\n!s&B$!.Y~>\nrestore",
     {160, 10, 170, 20},
     100,
     {150, 10, 160, 20}},
    {"RgbImage",
     "save false [1 0 0 1 0 0][0 1 0 1 0 1] 8 1 1 10 10 100 100 ImRGB\n\x01\x01\x01\n"
     "restore",
     {100, 100, 110, 110},
     100,
     {110, 100, 200, 200}},
    {"IndexedImage",
     "save\n [/Indexed /DeviceRGB 1\n<000000 FFFFFF >\n] setcolorspace\nfalse false "
     "[2 0 0 1 0 0][0 1] 1 2 1 20 10 10 150 ImIndex\n\x40\nrestore",
     {10, 150, 20, 160},
     100,
     {20, 150, 30, 160}},
    {"CompositeFontProcedures",
     "/JF0n 0 /NoSuchFont-W3-90ms-RKSJ-H /NoSuchFont-W3 /90ms-RKSJ-H mF_FE\n"
     "/JF1n 0 /NoSuchFont-W3-90ms-RKSJ-V /NoSuchFont-W3 /90ms-RKSJ-V mF_V_FE\n"
     "/JF0nB JF0n mFB\n/JF0nI JF0n mFI\n/JF0nX JF0nI mFB\n/JF0nX12 JF0nX 12 xF\n"
     "JF0nX12 setfont 0 g 10 20 m (AB) show\n/JF0nI12 JF0nI 12 xF JF0nI12 setfont",
     // What the substitute font draws depends on the fonts installed: no error is the check.
     {0, 0, 0, 0},
     0,
     {0, 40, 200, 200}},
    // Vertical metrics in the CIDFont's own glyph space: a thousand units or one to the em.
    {"VerticalMetrics",
     "/same {true 0 1 9 {3 index 1 index get 3 index 3 -1 roll get eq and}for 3 1 roll pop pop}d "
     "<</FontMatrix [1 0 0 1 0 0] /FDArray [<</FontMatrix [.001 0 0 .001 0 0]>>]>> pd_em 1000 eq "
     "[1000 0 100 -120 900 880 1000 0 0 0 42 1000 hrCDevProcV-J] "
     "[1000 0 100 -120 900 880 0 -1000 500 880] same and {0 g 0 0 10 10 rf}if "
     "<</FontMatrix [1 0 0 1 0 0]>> pd_em 1 eq "
     "[1 0 .1 -.125 .875 .875 1 0 0 0 42 1 hrCDevProcV-J] "
     "[1 0 .1 -.125 .875 .875 0 -1 .5 .88] same and {0 g 20 0 10 10 rf}if",
     {0, 0, 30, 10},
     200,
     {0, 20, 200, 200}},
    {"Housekeeping",
     "stbrk initmatrix 0 200 translate 1 -1 scale "
     "/Times-Roman ANSIName /Times-Roman-ANSI eq {0 g 0 0 10 10 rf} if freeVM "
     "bufM length 6 eq bufS length 256 eq and {0 g 20 0 10 10 rf} if "
     "/a /b pd_concatnames /ab eq {0 g 40 0 10 10 rf} if",
     {0, 0, 50, 10},
     300,
     {0, 20, 200, 200}},
};

class ProcTable : public GsJobTest, public ::testing::WithParamInterface<ProcCase> {};

TEST_P(ProcTable, RendersWithoutError) {
  const ProcCase& c = GetParam();
  for (WORD eps : {0, 1}) {
    SCOPED_TRACE(eps);
    pdev_->epsPrinting = eps;
    pdev_->docFlags = 0;
    const GsResult r = runJob(c.body);
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages.find("Error"), std::string::npos) << r.messages;
    ASSERT_GE(r.pages.size(), 1u) << r.messages;
    const Page& p = r.pages[0];
    EXPECT_GE(p.dark(c.inked[0], c.inked[1], c.inked[2], c.inked[3]), c.minInk);
    EXPECT_EQ(p.dark(c.white[0], c.white[1], c.white[2], c.white[3]), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Procedures, ProcTable, ::testing::ValuesIn(kProcCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GsJobTest, ErrorHandlerPrintsTheErrorPage) {
  priv().JobFlags = kJobErrorHandler;
  const GsResult r = runJob("0 g 10 10 20 20 rf 42 (word) nosuchcommand");
  ASSERT_GE(r.pages.size(), 1u) << r.messages;
  const Page& p = r.pages[0];
  // Text from 72 points in (scaled from A4 to the 200-point page), the user's ink erased.
  EXPECT_GT(p.dark(0, 0, 200, 200), 50);
  EXPECT_EQ(p.dark(10, 10, 20, 20), 0);
}

#endif

}  // namespace
}  // namespace pallux::render
