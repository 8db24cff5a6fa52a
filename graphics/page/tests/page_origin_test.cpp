// The PCL XL page origin of each physical page, moved by the image shift of its paper range.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/core/devmode_private.h"
#include "graphics/core/pdev.h"
#include "graphics/page/page_shift.h"
#include "graphics/pclxl/tests/xl_test_support.h"

namespace pallux::render::testing {
namespace {

// One row: setup edits a fresh context, x and y are the origin asked for, and the expected pair is
// what must reach the stream once the shift is added.
struct OriginCase {
  const char* name;
  std::function<void(PDEV&)> setup;
  LONG x, y;
  SHORT expectedX, expectedY;
};

// A job on Letter at 600 dpi whose pages 1 to 4 shift by 1 inch right and 2 inches down on the
// front and 0.5 inch right and 1 inch down on the back.
void ShiftedJob(PDEV& d) {
  d.settings.pub.dmDefaultSource = 500;
  d.settings.pub.dmPrintQuality = 600;
  d.settings.pub.dmOrientation = DMORIENT_PORTRAIT;
  d.settings.priv.NupCount = 1;
  d.chosenBlock.width = 8500;
  d.chosenBlock.height = 11000;
  d.physicalPages = 1;
  PaperRange& r = d.settings.priv.PaperRanges[1];
  r.firstPage = 1;
  r.lastPage = 4;
  r.duplex = 1;
  // A shift of 1270 is one inch, so at 600 dpi the front moves by 600 and 1200 dots and the back
  // by 300 and 600.
  r.shift[0] = 1270;
  r.shift[1] = 2540;
  r.shift[2] = 635;
  r.shift[3] = 1270;
}

const OriginCase kOrigin[] = {
    {"NoRangesNoShift", [](PDEV&) {}, 100, 200, 100, 200},
    {"FrontShiftInDots", ShiftedJob, 100, 200, 700, 1400},
    {"OtherSourceNoShift",
     [](PDEV& d) {
       ShiftedJob(d);
       d.settings.pub.dmDefaultSource = 7;
     },
     100, 200, 100, 200},
    {"BookletNoShift",
     [](PDEV& d) {
       ShiftedJob(d);
       d.settings.priv.BookletMode = 1;
     },
     100, 200, 100, 200},
    {"PageOutsideRangesNoShift",
     [](PDEV& d) {
       ShiftedJob(d);
       d.physicalPages = 5;
     },
     100, 200, 100, 200},
    {"LandscapeTurnsShift",
     [](PDEV& d) {
       ShiftedJob(d);
       // The turn swaps the axes: the 2540 down becomes x, 1200 dots, and the 1270 right becomes y
       // with its sign flipped, -600.
       d.settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
     },
     0, 0, 1200, -600},
    {"EvenPageWithoutBindingKeepsFront",
     [](PDEV& d) {
       ShiftedJob(d);
       // Page 2 is even within its range, but this row sets no DuplexBinding, so the front values
       // stay.
       d.physicalPages = 2;
     },
     0, 0, 600, 1200},
    {"BackSideLongEdgeMirrorsX",
     [](PDEV& d) {
       ShiftedJob(d);
       d.physicalPages = 2;
       d.settings.priv.DuplexBinding = 1;
     },
     0, 0, -300, 600},
    {"BackSideShortEdgeMirrorsY",
     [](PDEV& d) {
       ShiftedJob(d);
       // Page 4 is the fourth page of the range, an even count and hence a back; the short-edge
       // binding then negates y and leaves x alone.
       d.physicalPages = 4;
       d.settings.priv.DuplexBinding = 2;
     },
     0, 0, 300, -600},
    {"Rotation180NegatesBoth",
     [](PDEV& d) {
       ShiftedJob(d);
       d.rotation = 180;
     },
     0, 0, -600, -1200},
    {"MeasureUnit2Converts",
     [](PDEV& d) {
       ShiftedJob(d);
       // The stored 1270 and 2540 convert to 50 and 100, which at 600 dpi truncate to 23 and 47
       // dots.
       d.settings.priv.MeasureUnit = 2;
     },
     0, 0, 23, 47},
};

class OriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginTest, MovesByTheShift) {
  TestPdev dev;
  GetParam().setup(*dev.get());
  EXPECT_GT(XlEmitPageOrigin(dev.get(), GetParam().x, GetParam().y), 0);
  // Each coordinate goes out as 16 bits, low byte first: 700 is BC 02 and -600 is A8 FD.
  Bytes expected = Hex("D3");
  for (SHORT v : {GetParam().expectedX, GetParam().expectedY}) {
    expected.push_back(static_cast<std::uint8_t>(v & 0xFF));
    expected.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  const Bytes tail = Hex("F8 2A 75");
  expected.insert(expected.end(), tail.begin(), tail.end());
  const std::string diff = Compare(dev.Take(), expected);
  EXPECT_TRUE(diff.empty()) << diff;
}

INSTANTIATE_TEST_SUITE_P(Shift, OriginTest, ::testing::ValuesIn(kOrigin),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pallux::render::testing
