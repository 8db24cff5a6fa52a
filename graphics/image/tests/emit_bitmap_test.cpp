// EmitBitmap: the PostScript page-clipping road with its comment lines, the destination rules of
// the other roads, the surface formats, the palette from the translation, the clip rectangle and
// the writer of each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/image/tests/image_test_support.h"

namespace pallux::render {
namespace {

using testing::Esc;
using testing::ImagePdev;
using testing::kBlack;
using testing::kWhite;
using testing::TestBitmap;

// A 100 x 100 page at 100 dots per inch (an inch wide, two inches tall).
void onePage(ImagePdev& pdev, WORD imageMode) {
  // Sizes are in thousandths of an inch, so at 100 dots per inch the width of 1000 becomes 100
  // dots and the height of 2000 becomes 200. The cases below therefore cut at x = 100 and y = 200.
  pdev->settings.pub.dmPrintQuality = 100;
  pdev->paperBlock.width = 1000;
  pdev->paperBlock.height = 2000;
  pdev->settings.priv.ImageMode = imageMode;
  pdev->settings.priv.JobFlags = 1;  // binary data: the first byte is readable
}

// A 100 x 100 8-bit surface whose pixel (x, y) is x + y, with a palette of grays (entry i is
// gray i), so the first data byte of a gray image is source x + source y.
class GrayRamp {
 public:
  GrayRamp() {
    std::vector<std::vector<BYTE>> rows(100, std::vector<BYTE>(100));
    // The largest sum is 99 + 99 = 198, so it fits a byte without wrapping and the byte names the
    // diagonal it came from.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) rows[y][x] = static_cast<BYTE>(x + y);
    bitmap_ = std::make_unique<TestBitmap>(8, rows);
    // The same value goes into all three channels, as in 0x32 giving 0x323232, so the order of red
    // and blue cannot change the gray.
    for (ULONG i = 0; i < 256; ++i) grays_[i] = i | (i << 8) | (i << 16);
    xlate_ = engine::createXlate({PAL_INDEXED, grays_, 256}, {PAL_RGB, nullptr, 0});
    surface_ = bitmap_->surface(BMF_8BPP, 100);
  }
  // The body runs before the members are destroyed, so the translation goes while grays_, which it
  // was built from, still exists. The unique_ptr member rules out copies, which keeps this to one
  // delete for each translation.
  ~GrayRamp() { engine::deleteXlate(xlate_); }
  SURFOBJ* surface() { return &surface_; }
  XLATEOBJ* xlate() { return xlate_; }

 private:
  std::unique_ptr<TestBitmap> bitmap_;
  ULONG grays_[256];
  XLATEOBJ* xlate_ = nullptr;
  // Callers get the address of this member, so a GrayRamp must outlive the EmitBitmap calls that
  // use it.
  SURFOBJ surface_{};
};

// Each case runs one destination against the 100 x 200 page with a 100 x 100 source. The expected
// text is built in order: the line that echoes the rectangles, the clipping comment, then the
// image header. A case with nothing to draw stops after the comment.
TEST(EmitBitmap, PostScriptPageClippingWritesItsCommentsAndCutsTheSource) {
  struct Case {
    const char* name;
    RECTL dest;
    // An image wholly off the page or of zero width still returns 1, with nothing drawn. Only the
    // upside down rectangle returns 0, and even then the echo line has been written.
    int result;
    // Compared as plain text, not as a format, so both percent signs are expected in the output,
    // as is the leading space of the "mirrored inside" entry.
    std::string comments;
    // A mirrored image keeps a negative width and is placed at its left value: 80 to 20 gives
    // width -60 at x = 80.
    std::string operands;  // source size, destination size and position; empty: nothing drawn
    // Shows where the cut source starts, which the operands do not tell.
    int firstByte;         // source x + source y
  };
  // The source is cut in the same proportion as the destination. For -50 to 150, 50 of 200 columns
  // are off on each side, so the source starts at 100 * 50 / 200 = 25 and is 50 wide. For -50 to
  // 250 in height, 200 of 300 rows remain: the source has 66.7 rows, rounded to 67, and starts at
  // 16.7, rounded to 17. When mirrored, source column 0 lies at the left value, so 150 to 50 loses
  // the first 50 source columns.
  const Case cases[] = {
      {"equal left and right", {50, 0, 50, 100}, 1, "", "", 0},
      {"all left of the page", {-50, 0, 0, 100}, 1, "%%[r<0]\n", "", 0},
      {"left edge outside", {-50, 0, 50, 100}, 1, "%%[0<r<X]\n", "50 100 50 100 0 0", 50},
      {"both edges outside", {-50, 0, 150, 100}, 1, "%%[X<r]\n", "50 100 100 100 0 0", 25},
      {"right edge outside", {50, 0, 150, 100}, 1, "%%[X<r]\n", "50 100 50 100 50 0", 0},
      {"all right of the page", {100, 0, 150, 100}, 1, "%%[X<l]\n", "", 0},
      {"inside", {10, 0, 60, 100}, 1, "", "100 100 50 100 10 0", 0},
      {"mirrored, left edge beyond the page",
       {150, 0, 50, 100},
       1,
       "%%[l>X>r]\n",
       "50 100 -50 100 100 0",
       50},
      {"mirrored inside", {80, 0, 20, 100}, 1, " %%[l>r]\n", "100 100 -60 100 80 0", 0},
      {"mirrored, all right of the page", {150, 0, 100, 100}, 1, "%%[r>X]\n", "", 0},
      {"mirrored, all left of the page", {0, 0, -50, 100}, 1, "%%[0>l]\n", "", 0},
      {"mirrored over the whole page",
       {150, 0, -50, 100},
       1,
       "%%[l>X]\n",
       "50 100 -100 100 100 0",
       25},
      {"mirrored, right edge left of the page",
       {50, 0, -50, 100},
       1,
       "%%[l>0>r]\n",
       "50 100 -50 100 50 0",
       0},
      {"upside down fails", {0, 100, 100, 100}, 0, "", "", 0},
      {"bottom below the page", {0, 150, 100, 250}, 1, "%%[Y<b]\n", "100 50 100 50 0 150", 0},
      {"all below the page", {0, 200, 100, 300}, 1, "%%[Y<t]\n", "", 0},
      {"all above the page", {0, -50, 100, 0}, 1, "%%[b<0]\n", "", 0},
      {"over the whole height", {0, -50, 100, 250}, 1, "%%[Y<b]\n", "100 67 100 200 0 0", 17},
      {"top above the page", {0, -50, 100, 50}, 1, "%%[0<b<Y]\n", "100 50 100 50 0 0", 50},
  };
  for (const Case& c : cases) {
    for (WORD imageMode : {19, 21}) {
      // A new device for each run keeps the output of one call apart, which the whole-text
      // comparison below depends on.
      ImagePdev pdev;
      onePage(pdev, imageMode);
      pdev->settings.priv.ImageMode = imageMode;
      GrayRamp ramp;
      const RECTL source{0, 0, 100, 100};
      EXPECT_EQ(EmitBitmap(pdev.get(), ramp.surface(), &source, &c.dest, nullptr, kRopSrcCopy,
                           ramp.xlate(), kBitmapNoMask),
                c.result)
          << c.name;
      const std::string out = pdev.Text();
      char first[96];
      // Here the doubled percent sign is a printf escape and yields a single one. The casts match
      // the %d conversions, since the RECTL fields are of type LONG.
      std::snprintf(first, sizeof first, "%%3:100,100(0,0,100,100=%d,%d,%d,%d)\n",
                    static_cast<int>(c.dest.left), static_cast<int>(c.dest.top),
                    static_cast<int>(c.dest.right), static_cast<int>(c.dest.bottom));
      const std::string lines = first + c.comments;
      // This has to be an ASSERT: if the output were shorter than these lines, the substr from
      // lines.size() below would throw.
      ASSERT_EQ(out.substr(0, lines.size()), lines) << c.name;
      if (c.operands.empty()) {
        EXPECT_EQ(out, lines) << c.name;
        continue;
      }
      const std::string rest = out.substr(lines.size());
      // "sw sh dw dh dx dy": the image matrix repeats the source size.
      const std::string sw = c.operands.substr(0, c.operands.find(' '));
      // Takes the second number: in "50 100 50 100 0 0" the width has 2 characters, the search
      // from 3 finds the space at 6, and 6 - 2 - 1 = 3 characters give "100".
      const std::string sh =
          c.operands.substr(sw.size() + 1, c.operands.find(' ', sw.size() + 1) - sw.size() - 1);
      // RunLength is off in image mode 19; the data are binary.
      const std::string header = std::string("\nsave ") + (imageMode == 19 ? "false" : "true") +
                                 " false [" + sw + " 0 0 " + sh + " 0 0][0 1] 8 " + c.operands +
                                 " ImGray\n";
      ASSERT_EQ(rest.substr(0, header.size()), header) << c.name << " mode " << imageMode;
      // The first data byte is compared only where RunLength is off, because there it is the pixel
      // itself.
      if (imageMode == 19) {
        EXPECT_EQ(static_cast<BYTE>(rest[header.size()]), c.firstByte) << c.name;
      }
    }
  }
}

TEST(EmitBitmap, PostScriptPageClippingTakesTheSourceInsideTheSurface) {
  ImagePdev pdev;
  onePage(pdev, 19);
  GrayRamp ramp;
  // Reaches over the surface on three sides. Clamped to 0..100 by 0..50 it leaves 100 x 50 pixels,
  // while the destination keeps its full 100 x 100.
  const RECTL source{-10, -10, 120, 50};
  const RECTL dest{0, 0, 100, 100};
  ASSERT_EQ(EmitBitmap(pdev.get(), ramp.surface(), &source, &dest, nullptr, kRopSrcCopy,
                       ramp.xlate(), kBitmapNoMask),
            1);
  // The echo line shows the rectangle as passed, before clamping. The 80 characters end after the
  // bit depth, so the clamped size is read from the matrix, 100 by 50.
  EXPECT_EQ(pdev.Text().substr(0, 80),
            std::string("%3:100,100(-10,-10,120,50=0,0,100,100)\n"
                        "\nsave false false [100 0 0 50 0 0][0 1] 8 100 50 100 100 0 0 ImGray\n")
                .substr(0, 80));
  // This road needs a source rectangle.
  EXPECT_EQ(EmitBitmap(pdev.get(), ramp.surface(), nullptr, &dest, nullptr, kRopSrcCopy,
                       ramp.xlate(), kBitmapNoMask),
            0);
}

// With image mode 3 there is no echo line and no clipping comment, so a destination with nothing
// to draw leaves the output empty while the call still returns 1. Without a source rectangle the
// whole 8 x 4 surface is used.
TEST(EmitBitmap, OtherRoadsPlaceTheDestinationWithoutComments) {
  struct Case {
    const char* name;
    RECTL dest;
    std::string operands;  // source width, then the rest; empty: nothing drawn
  };
  // A destination starting before the page is cut at its edge, the source in proportion: 5 of
  // 55 columns are off the page, so 1 of the 8 source columns (MulDiv rounds) is left out.
  const Case cases[] = {
      {"inside", {10, 20, 60, 70}, "8 50 50 10 20"},
      {"equal top and bottom", {10, 20, 60, 20}, ""},
      {"start left of the page", {-5, 20, 50, 70}, "7 50 50 0 20"},
      {"start below the page", {10, 200, 60, 250}, ""},
      {"entirely left of the page", {-60, 20, -5, 70}, ""},
      {"reversed edges are made normal", {60, 70, 10, 20}, "8 50 50 10 20"},
      {"reversed with the smaller edge outside", {50, 20, -5, 70}, "7 50 50 0 20"},
      {"the far edge is not cut", {10, 20, 500, 70}, "8 490 50 10 20"},
  };
  ULONG blackWhite[2] = {kBlack, kWhite};
  XLATEOBJ* xlate = engine::createXlate({PAL_INDEXED, blackWhite, 2}, {PAL_RGB, nullptr, 0});
  TestBitmap bitmap(1, std::vector<std::vector<BYTE>>(4, {0xF0}));
  SURFOBJ surface = bitmap.surface(BMF_1BPP, 8);
  for (const Case& c : cases) {
    ImagePdev pdev;
    onePage(pdev, 3);
    EXPECT_EQ(EmitBitmap(pdev.get(), &surface, nullptr, &c.dest, nullptr, kRopSrcCopy, xlate,
                         kBitmapNoMask),
              1)
        << c.name;
    const std::string out = pdev.Text();
    if (c.operands.empty()) {
      EXPECT_EQ(out, "") << c.name;
      continue;
    }
    const std::string width = c.operands.substr(0, c.operands.find(' '));
    // The 7 covers "ImGray" and its newline. If the operator were absent, npos + 7 would wrap to 6
    // and the short text would fail the comparison. The source height stays 4 because no drawn
    // case crosses the top or bottom edge.
    EXPECT_EQ(out.substr(0, out.find("ImGray") + 7),
              "\nsave false false [" + width + " 0 0 4 0 0][0 1] 1 " + width + " 4 " +
                  c.operands.substr(c.operands.find(' ') + 1) + " ImGray\n")
        << c.name;
  }
  engine::deleteXlate(xlate);
}

TEST(EmitBitmap, LandscapeExchangesThePageExtents) {
  ImagePdev pdev;
  onePage(pdev, 19);
  // The page becomes 200 dots wide and 100 high, so a destination from x = 150 to 180 lies inside
  // it.
  pdev->settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
  GrayRamp ramp;
  const RECTL source{0, 0, 100, 100};
  const RECTL dest{150, 0, 180, 50};  // right of a portrait page, inside a landscape one
  ASSERT_EQ(EmitBitmap(pdev.get(), ramp.surface(), &source, &dest, nullptr, kRopSrcCopy,
                       ramp.xlate(), kBitmapNoMask),
            1);
  const std::string out = pdev.Text();
  // The echo line has a single percent sign, so this search finds clipping comments only.
  EXPECT_EQ(out.find("%%["), std::string::npos) << out;
  EXPECT_NE(out.find(" 8 100 100 30 50 150 0 ImGray\n"), std::string::npos) << out;
}

TEST(EmitBitmap, SurfaceFormatsAndMissingArguments) {
  ImagePdev pdev;
  onePage(pdev, 3);
  TestBitmap bitmap(24, {{1, 2, 3}});
  const RECTL dest{0, 0, 10, 10};
  // These values lie outside the six formats accepted further down, so the call must return 0.
  for (ULONG format : {ULONG{0}, ULONG{7}, ULONG{8}}) {
    SURFOBJ surface = bitmap.surface(format, 1);
    EXPECT_EQ(EmitBitmap(pdev.get(), &surface, nullptr, &dest, nullptr, kRopSrcCopy, nullptr,
                         kBitmapNoMask),
              0)
        << format;
  }
  SURFOBJ surface = bitmap.surface(BMF_24BPP, 1);
  EXPECT_EQ(EmitBitmap(pdev.get(), &surface, nullptr, nullptr, nullptr, kRopSrcCopy, nullptr,
                       kBitmapNoMask),
            0);
  EXPECT_EQ(
      EmitBitmap(nullptr, &surface, nullptr, &dest, nullptr, kRopSrcCopy, nullptr, kBitmapNoMask),
      0);
  EXPECT_EQ(
      EmitBitmap(pdev.get(), nullptr, nullptr, &dest, nullptr, kRopSrcCopy, nullptr, kBitmapNoMask),
      0);
  // One check for all the refused calls above: arguments are rejected before anything is written,
  // so no half-finished image is left in the job.
  EXPECT_EQ(pdev.Text(), "");
  // Each supported format reaches the writer (gray forced by image mode 20).
  const struct {
    ULONG format;
    int bits;
  } formats[] = {{BMF_1BPP, 1},   {BMF_4BPP, 4},   {BMF_8BPP, 8},
                 {BMF_16BPP, 16}, {BMF_24BPP, 24}, {BMF_32BPP, 32}};
  ULONG palette[2] = {kBlack, kWhite};
  XLATEOBJ* xlate = engine::createXlate({PAL_INDEXED, palette, 2}, {PAL_RGB, nullptr, 0});
  for (const auto& f : formats) {
    // Four bytes hold the single pixel even at 32 bits. Being zero, it also stays within the
    // two-entry palette at the indexed depths.
    TestBitmap any(f.bits, {{0, 0, 0, 0}});
    SURFOBJ so = any.surface(f.format, 1);
    pdev->settings.priv.ImageMode = 20;
    EXPECT_EQ(
        EmitBitmap(pdev.get(), &so, nullptr, &dest, nullptr, kRopSrcCopy, xlate, kBitmapNoMask), 1)
        << f.bits;
    // Gray output has 8 bits per sample whatever the source depth, except that a 1-bit surface
    // stays at 1 bit.
    EXPECT_NE(
        pdev.Text().find(f.bits == 1 ? "] 1 1 1 10 10 0 0 ImGray" : "] 8 1 1 10 10 0 0 ImGray"),
        std::string::npos)
        << f.bits;
  }
  engine::deleteXlate(xlate);
}

TEST(EmitBitmap, PaletteComesFromTheTranslation) {
  ImagePdev pdev;
  onePage(pdev, 3);
  // Index 0 is white here, so sample 0 must decode to 1. The black-first tables in the other tests
  // give [0 1].
  ULONG whiteBlack[2] = {kWhite, kBlack};
  XLATEOBJ* xlate = engine::createXlate({PAL_INDEXED, whiteBlack, 2}, {PAL_RGB, nullptr, 0});
  TestBitmap bitmap(1, {{0xF0}});
  SURFOBJ surface = bitmap.surface(BMF_1BPP, 8);
  const RECTL dest{0, 0, 8, 1};
  ASSERT_EQ(
      EmitBitmap(pdev.get(), &surface, nullptr, &dest, nullptr, kRopSrcCopy, xlate, kBitmapNoMask),
      1);
  // White first: the decode is reversed.
  EXPECT_NE(pdev.Text().find("[8 0 0 1 0 0][1 0] 1 8 1 8 1 0 0 ImGray"), std::string::npos);
  engine::deleteXlate(xlate);
}

TEST(EmitBitmap, ClipRectangleSurroundsTheImage) {
  ImagePdev pdev;
  onePage(pdev, 3);
  TestBitmap bitmap(1, {{0xF0}});
  SURFOBJ surface = bitmap.surface(BMF_1BPP, 8);
  const RECTL dest{0, 0, 8, 1};
  // The clip starts at y = 2 and the image ends at y = 1, yet the image is still expected in the
  // output along with its clip.
  const RECTL clip{1, 2, 30, 40};
  ASSERT_EQ(
      EmitBitmap(pdev.get(), &surface, nullptr, &dest, &clip, kRopSrcCopy, nullptr, kBitmapNoMask),
      1);
  const std::string out = pdev.Text();
  const std::size_t image = out.find("\nsave ");
  const std::size_t end = out.find("\nrestore\n");
  ASSERT_NE(image, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_GT(image, 0u) << "the clip comes first: " << out;
  // "\nrestore\n" is 9 characters long, so text beyond end + 9 was written after the image had
  // restored its state.
  EXPECT_GT(out.size(), end + 9) << "the clip is popped after: " << out;
  // The count is back at zero, so the push made for this image was matched by a pop.
  EXPECT_EQ(pdev->ps.drawn.clipPushed, 0u);
}

// The same two surfaces go through PCL and PCL XL. The 8-bit one is accepted only on the PCL
// scaling road, chosen either by image mode 20 or by the clip pair mode; the 1-bit one is accepted
// in both languages.
TEST(EmitBitmap, EachLanguageHasItsWriter) {
  TestBitmap gray(8, {{0, 1}}, {});
  ULONG palette[2] = {kBlack, kWhite};
  XLATEOBJ* xlate = engine::createXlate({PAL_INDEXED, palette, 2}, {PAL_RGB, nullptr, 0});
  SURFOBJ graySurface = gray.surface(BMF_8BPP, 2);
  TestBitmap bits(1, {{0xC0}});
  SURFOBJ bitSurface = bits.surface(BMF_1BPP, 2);
  const RECTL dest{0, 0, 2, 1};
  struct Case {
    const char* name;
    WORD pdl;
    WORD imageMode;
    int mode;
    SURFOBJ* surface;
    int result;
    // Expected opening bytes of the output. The PCL XL entry gives its length of 5 explicitly,
    // because its second byte is zero and would otherwise end the string. Where this is empty, the
    // case rests on the result alone.
    std::string start;
  };
  const Case cases[] = {
      {"PCL rows as given take 1 bit only", kPdlWordPcl, 0, kBitmapNoMask, &graySurface, 0, ""},
      {"PCL image mode 20 scales", kPdlWordPcl, 20, kBitmapNoMask, &graySurface, 1, Esc("*v1N")},
      {"PCL half of a clip pair scales", kPdlWordPcl, 0, kBitmapClipPair, &graySurface, 1,
       Esc("*v1N")},
      {"PCL 1 bit as given", kPdlWordPcl, 0, kBitmapOther, &bitSurface, 1, Esc("*v1N")},
      {"PCL XL", kPdlWordPclXl, 0, kBitmapNoMask, &bitSurface, 1,
       std::string("\xC0\x00\xF8\x2D\x7C", 5)},
      {"PCL XL takes 1 bit only", kPdlWordPclXl, 0, kBitmapNoMask, &graySurface, 0, ""},
  };
  for (const Case& c : cases) {
    // The language is fixed when the device is built, so each case needs its own.
    ImagePdev pdev(c.pdl);
    onePage(pdev, c.imageMode);
    EXPECT_EQ(
        EmitBitmap(pdev.get(), c.surface, nullptr, &dest, nullptr, kRopSrcCopy, xlate, c.mode),
        c.result)
        << c.name;
    EXPECT_EQ(pdev.Text().substr(0, c.start.size()), c.start) << c.name;
  }
  engine::deleteXlate(xlate);
}

}  // namespace
}  // namespace pallux::render
