// A PostScript job with images of every depth and data channel, run through Ghostscript: the
// images' headers, data and filters must agree with the driver's procedure set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/image/tests/image_test_support.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"
#include "tests/support/ghostscript.h"

namespace pallux::render {
namespace {

using testing::kBlack;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;
using testing::TestBitmap;

class ImageJobTest : public testing::JobContextTest {};

// A 16 x 8 bitmap of the given depth with a pattern in every row.
TestBitmap pattern(int bits, std::vector<ULONG> palette) {
  // Rounded up to whole bytes: 2 for 1 bit, 8 for 4 bits, 48 for 24 bits.
  const int rowBytes = (16 * bits + 7) / 8;
  std::vector<std::vector<BYTE>> rows(8, std::vector<BYTE>(static_cast<std::size_t>(rowBytes)));
  // The mask wraps the sum: byte 7 of row 0 is 259, stored as 3. Row y starts at 11 * y, so no two
  // rows are alike.
  for (int y = 0; y < 8; ++y)
    for (int i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<BYTE>((i * 37 + y * 11) & 0xFF);
  return TestBitmap(bits, rows, std::move(palette));
}

// The calls follow the order of a print job: document, page, images, end of page, end of job. All
// images share one page, so what one image leaves behind in the PostScript state meets the next.
TEST_F(ImageJobTest, PostScriptJobWithImagesRendersWithoutError) {
  openContext("PX-7600PS", kPdlWordPs, [](DevmodeFull& s) { s.priv.ImageMode = 0; });
  ASSERT_NE(pdev_, nullptr);
  SURFOBJ device{};
  // The entry points get only the surface, so the device context travels in its handle.
  device.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  char16_t name[] = u"Images";
  ASSERT_TRUE(DrvStartDoc(&device, name, 1));
  ASSERT_TRUE(DrvStartPage(&device));

  std::vector<ULONG> grays(256);
  // The factor puts i in all three colour bytes: 16 gives 0x101010. The 4-bit image takes the
  // first 16 entries, up to 0x0F0F0F.
  for (ULONG i = 0; i < 256; ++i) grays[i] = i * 0x010101;
  const std::vector<ULONG> blackWhite = {kBlack, kWhite};
  const std::vector<ULONG> redBlue = {kRed, kBlue};
  struct Image {
    int bits;
    ULONG format;
    std::vector<ULONG> palette;
    WORD imageMode;
    DWORD jobFlags;
    RECTL dest;
  };
  // The source is 16 x 8 throughout; a destination of 320 x 160 enlarges it 20 times. A left edge
  // greater than the right one asks for mirroring.
  const Image images[] = {
      {1, BMF_1BPP, blackWhite, 0, 0, {100, 100, 420, 260}},
      {1, BMF_1BPP, redBlue, 0, 0, {500, 100, 820, 260}},
      {4,
       BMF_4BPP,
       std::vector<ULONG>(grays.begin(), grays.begin() + 16),
       0,
       0,
       {900, 100, 1220, 260}},
      {8, BMF_8BPP, grays, 0, 1, {100, 400, 420, 560}},  // binary data
      {16, BMF_16BPP, {}, 0, 0, {500, 400, 820, 560}},
      {24, BMF_24BPP, {}, 3, 0, {900, 400, 1220, 560}},  // no RunLength
      {32, BMF_32BPP, {}, 0, 0, {100, 700, 420, 860}},
      {24, BMF_24BPP, {}, 19, 0, {-100, 700, 200, 860}},     // gray, cut at the page's left
      {8, BMF_8BPP, grays, 21, 0, {1220, 1000, 900, 1160}},  // gray, mirrored
  };
  for (const Image& image : images) {
    TestBitmap bitmap = pattern(image.bits, image.palette);
    SURFOBJ surface = bitmap.surface(image.format, 16);
    // Only the indexed depths carry a palette to translate to RGB. The deeper ones go with a null
    // translation, and deleteXlate below gets that null too.
    XLATEOBJ* xlate = image.palette.empty()
                          ? nullptr
                          : engine::createXlate({PAL_INDEXED, image.palette.data(),
                                                 static_cast<ULONG>(image.palette.size())},
                                                {PAL_RGB, nullptr, 0});
    // Set for each image, so data with and without ASCII85 or RunLength follows each other in one
    // job.
    pdev_->settings.priv.ImageMode = image.imageMode;
    pdev_->settings.priv.JobFlags = image.jobFlags;
    const RECTL source{0, 0, 16, 8};
    // Passed with the 32-bit image only. It encloses that destination whole, so a clip is given
    // but cuts nothing off.
    const RECTL clip{0, 0, 2000, 2000};
    EXPECT_EQ(EmitBitmap(pdev_, &surface, &source, &image.dest, image.bits == 32 ? &clip : nullptr,
                         kRopSrcCopy, xlate, kBitmapNoMask),
              1)
        << image.bits;
    engine::deleteXlate(xlate);
  }
  pdev_->settings.priv.ImageMode = 0;
  pdev_->settings.priv.JobFlags = 0;
  ASSERT_TRUE(DrvSendPage(&device));
  ASSERT_EQ(JobEnd(pdev_), 1);
  // Read after JobEnd, so that the text handed to the interpreter is a finished job.
  const std::string job = jobBytes();
  EXPECT_NE(job.find(" ImIndex\n"), std::string::npos);
  EXPECT_NE(job.find(" ImRGB\n"), std::string::npos);
  EXPECT_NE(job.find("%%[0<r<X]\n"), std::string::npos);

#ifdef PALLUX_GS
  // One page was started and sent, so one must come out. Without PALLUX_GS the test stops at the
  // text checks above.
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, job, &log), 1) << log;
#endif
}

}  // namespace
}  // namespace pallux::render
