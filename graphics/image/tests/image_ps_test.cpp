// PostScript images: the header of each kind (gray 1 and 8 bits, indexed, RGB), the data as
// converted from each pixel depth, and the data channel (RunLength, ASCII85 or binary).
#include <gtest/gtest.h>

#include <string>

#include "graphics/image/tests/image_test_support.h"

namespace pallux::render {
namespace {

using testing::ImagePdev;
using testing::kBlack;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;
using testing::Raw;
using testing::TestBitmap;

// Binary data without RunLength: the bytes of each row as they are converted.
ImagePdev& plainBinary(ImagePdev& pdev) {
  // Mode 3 makes the RunLength operand of the header false, flag 1 the ASCII85 operand. The same
  // object comes back, so the call can stand inside the arguments of emit.
  pdev->settings.priv.ImageMode = 3;
  pdev->settings.priv.JobFlags = 1;
  return pdev;
}

// Text() hands over what was written and empties it, so the result holds the output of this one
// call. The rectangles are taken by value because EmitImagePs wants their addresses, and the
// callers pass braced lists.
std::string emit(ImagePdev& pdev, TestBitmap& bitmap, ImageRect source, ImageRect dest,
                 bool allowColor = true, DWORD rop = kRopSrcCopy, XLATEOBJ* xlate = nullptr) {
  EXPECT_EQ(EmitImagePs(pdev.get(), &bitmap.desc, &source, &dest, xlate, rop, allowColor), 1);
  return pdev.Text();
}

// In the expected headers the matrix holds the source width and height. After the decode array
// come bits per sample, source width and height, then destination width, height, x and y: a
// destination of {5, 6, 30, 10} ends in "30 10 5 6".
TEST(EmitImagePs, EachDepthGivesItsHeaderAndRows) {
  struct Case {
    const char* name;
    TestBitmap bitmap;
    ImageRect source;
    ImageRect dest;
    bool allowColor;
    DWORD rop;
    std::string expected;
  };
  // Each image stands between save and restore, so a colour space set for an indexed image does
  // not outlive it.
  const std::string restore = "\nrestore\n";
  // In the first case B3 DF is 10110011 11011111. Ten columns from column 1 are 01100111 10, which
  // gives 67 and, with the six unused bits cleared, 80. Red as gray is 30 * 255 / 100 = 76,
  // rounded down. Pixels of 16 bits are stored low byte first, so 00 F8 is 0xF800, full red. With
  // NOTSRCCOPY the data bytes stay as they are and only the decode array is reversed.
  Case cases[] = {
      {"1 bit black and white, not on a byte boundary (shifted, last byte masked)",
       TestBitmap(1, {{0xB3, 0xDF}}, {kBlack, kWhite}),
       {1, 0, 10, 1},
       {0, 0, 20, 4},
       true,
       kRopSrcCopy,
       "\nsave false false [10 0 0 1 0 0][0 1] 1 10 1 20 4 0 0 ImGray\n" + Raw({0x67, 0x80}) +
           restore},
      {"1 bit red and blue: indexed with colour",
       TestBitmap(1, {{0xA5}}, {kRed, kBlue}),
       {0, 0, 8, 1},
       {0, 0, 8, 1},
       true,
       kRopSrcCopy,
       "\nsave\n [/Indexed /DeviceRGB 1\n<FF0000 0000FF >\n] setcolorspace\n"
       "false false [8 0 0 1 0 0][0 1] 1 8 1 8 1 0 0 ImIndex\n" +
           Raw({0xA5}) + restore},
      {"1 bit indexed, NOTSRCCOPY reverses the decode",
       TestBitmap(1, {{0xA5}}, {kRed, kBlue}),
       {0, 0, 8, 1},
       {0, 0, 8, 1},
       true,
       kRopNotSrcCopy,
       "\nsave\n [/Indexed /DeviceRGB 1\n<FF0000 0000FF >\n] setcolorspace\n"
       "false false [8 0 0 1 0 0][1 0] 1 8 1 8 1 0 0 ImIndex\n" +
           Raw({0xA5}) + restore},
      {"4 bits indexed: indices as stored",
       TestBitmap(4, {{0x12, 0x0F}}, {kBlack, 0x808080, kWhite}),
       {0, 0, 3, 1},
       {5, 6, 30, 10},
       true,
       kRopSrcCopy,
       "\nsave\n [/Indexed /DeviceRGB 2\n<000000 808080 FFFFFF >\n] setcolorspace\n"
       "false false [3 0 0 1 0 0][0 2] 4 3 1 30 10 5 6 ImIndex\n" +
           Raw({0x12, 0x0F}) + restore},
      {"8 bits with gray forced: the gray of each entry",
       TestBitmap(8, {{0, 1, 2}}, {kBlack, kWhite, kRed}),
       {0, 0, 3, 1},
       {0, 0, 3, 1},
       false,
       kRopSrcCopy,
       "\nsave false false [3 0 0 1 0 0][0 1] 8 3 1 3 1 0 0 ImGray\n" + Raw({0x00, 0xFF, 76}) +
           restore},
      {"8 bits gray, NOTSRCCOPY",
       TestBitmap(8, {{0, 1}}, {kBlack, kWhite}),
       {0, 0, 2, 1},
       {0, 0, 2, 1},
       false,
       kRopNotSrcCopy,
       "\nsave false false [2 0 0 1 0 0][1 0] 8 2 1 2 1 0 0 ImGray\n" + Raw({0x00, 0xFF}) +
           restore},
      {"16 bits 5-6-5 in colour",
       TestBitmap(16, {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}}),
       {0, 0, 3, 1},
       {0, 0, 3, 1},
       true,
       kRopSrcCopy,
       "\nsave false [3 0 0 1 0 0][0 1 0 1 0 1] 8 3 1 3 1 0 0 ImRGB\n" +
           Raw({0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}) + restore},
      {"16 bits, NOTSRCCOPY",
       TestBitmap(16, {{0x00, 0xF8}}),
       {0, 0, 1, 1},
       {0, 0, 1, 1},
       true,
       kRopNotSrcCopy,
       "\nsave false [1 0 0 1 0 0][1 0 1 0 1 0] 8 1 1 1 1 0 0 ImRGB\n" + Raw({0xFF, 0, 0}) +
           restore},
      {"24 bits without a translation: blue, green, red bytes",
       TestBitmap(24, {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}}),
       {1, 0, 1, 1},
       {0, 0, 1, 1},
       true,
       kRopSrcCopy,
       "\nsave false [1 0 0 1 0 0][0 1 0 1 0 1] 8 1 1 1 1 0 0 ImRGB\n" + Raw({0x60, 0x50, 0x40}) +
           restore},
      {"32 bits with gray forced: the fourth byte is ignored",
       TestBitmap(32, {{0, 0, 255, 9, 255, 255, 255, 0}}),
       {0, 0, 2, 1},
       {0, 0, 2, 1},
       false,
       kRopSrcCopy,
       "\nsave false false [2 0 0 1 0 0][0 1] 8 2 1 2 1 0 0 ImGray\n" + Raw({76, 0xFF}) + restore},
      {"rows of a bottom-up bitmap go top first, from the source's top row",
       TestBitmap(8, {{0}, {1}, {0}}, {kBlack, kWhite}, true),
       {0, 1, 1, 2},
       {0, 0, 1, 2},
       false,
       kRopSrcCopy,
       "\nsave false false [1 0 0 2 0 0][0 1] 8 1 2 1 2 0 0 ImGray\n" + Raw({0xFF, 0x00}) +
           restore},
      {"a mirrored destination keeps its negative width",
       TestBitmap(8, {{1}}, {kBlack, kWhite}),
       {0, 0, 1, 1},
       {100, 0, -40, 1},
       false,
       kRopSrcCopy,
       "\nsave false false [1 0 0 1 0 0][0 1] 8 1 1 -40 1 100 0 ImGray\n" + Raw({0xFF}) + restore},
  };
  for (Case& c : cases) {
    // A new device for each case, so neither settings nor output carry over.
    ImagePdev pdev;
    EXPECT_EQ(emit(plainBinary(pdev), c.bitmap, c.source, c.dest, c.allowColor, c.rop), c.expected)
        << c.name;
  }
}

// White first and NOTSRCCOPY each reverse the decode array, and together they cancel out: a white
// and black palette under NOTSRCCOPY gives [0 1] again.
TEST(EmitImagePs, OneBitDecodeFollowsThePaletteAndTheRop) {
  struct Case {
    std::vector<ULONG> palette;
    DWORD rop;
    const char* decode;
  };
  const Case cases[] = {
      {{kBlack, kWhite}, kRopSrcCopy, "[0 1]"},
      {{kWhite, kBlack}, kRopSrcCopy, "[1 0]"},
      {{kBlack, kWhite}, kRopNotSrcCopy, "[1 0]"},
      {{kWhite, kBlack}, kRopNotSrcCopy, "[0 1]"},
      {{}, kRopSrcCopy, "[0 1]"},  // no palette: black first
  };
  for (const Case& c : cases) {
    ImagePdev pdev;
    TestBitmap bitmap(1, {{0x0F}}, c.palette);
    const std::string out =
        emit(plainBinary(pdev), bitmap, {0, 0, 8, 1}, {0, 0, 8, 1}, true, c.rop);
    // The end of the matrix and the "1 8 1" of bits, width and height pin the match to the decode
    // array between them.
    EXPECT_NE(out.find(std::string(" 0 0]") + c.decode + " 1 8 1 "), std::string::npos) << out;
  }
}

TEST(EmitImagePs, TwentyFourBitsAskTheTranslationForTheByteOrder) {
  // The stored bytes 10 20 30 read as the value 0x302010. With these masks red is its middle byte
  // 20, green its lowest 10 and blue its highest 30, an order that neither copying nor exchanging
  // the bytes could give.
  const ULONG swappedFields[3] = {0xFF00, 0xFF, 0xFF0000};  // red, green, blue masks
  struct Case {
    const char* name;
    engine::XlatePalette source;
    std::string rgb;
  };
  const Case cases[] = {
      {"blue-green-red source: bytes exchanged", {PAL_BGR, nullptr, 0}, Raw({0x30, 0x20, 0x10})},
      {"same order as the device: bytes as stored", {PAL_RGB, nullptr, 0}, Raw({0x10, 0x20, 0x30})},
      {"other layouts: each pixel translated",
       {PAL_BITFIELDS, swappedFields, 3},
       Raw({0x20, 0x10, 0x30})},
  };
  for (const Case& c : cases) {
    XLATEOBJ* xlate = engine::createXlate(c.source, {PAL_RGB, nullptr, 0});
    // A null translation also means exchanged bytes, as the 24-bit case above shows, so without
    // this check the first case could pass with no translation at all.
    ASSERT_NE(xlate, nullptr);
    ImagePdev pdev;
    TestBitmap bitmap(24, {{0x10, 0x20, 0x30}});
    const std::string out =
        emit(plainBinary(pdev), bitmap, {0, 0, 1, 1}, {0, 0, 1, 1}, true, kRopSrcCopy, xlate);
    // The header is the same for the three sources; only the order of the data bytes depends on
    // the translation.
    EXPECT_EQ(out, "\nsave false [1 0 0 1 0 0][0 1 0 1 0 1] 8 1 1 1 1 0 0 ImRGB\n" + c.rgb +
                       "\nrestore\n")
        << c.name;
    engine::deleteXlate(xlate);
  }
}

TEST(EmitImagePs, GrayGoesThroughTheToneCurveUnlessTheEngineAdjustedTheColours) {
  for (WORD blitState : {0, 2}) {
    ImagePdev pdev;
    // A constant table makes its use visible: a gray that goes through it becomes 7, whatever it
    // was before.
    std::memset(pdev->gammaTable, 7, 256);
    pdev->blitState = blitState;
    TestBitmap bitmap(8, {{0, 1, 2}}, {kBlack, kWhite, kRed});
    const std::string out = emit(plainBinary(pdev), bitmap, {0, 0, 3, 1}, {0, 0, 3, 1}, false);
    // "ImGray\n" is 7 characters long, and the three pixels follow it as one byte each. This works
    // only because plainBinary leaves the data unencoded.
    const std::string data = out.substr(out.find("ImGray\n") + 7, 3);
    EXPECT_EQ(data, blitState == 0 ? Raw({7, 7, 7}) : Raw({0, 255, 76})) << blitState;
  }
}

// Gray headers start with two booleans, RunLength then ASCII85. Modes 3 and 19 clear the first, 0
// and 21 keep it. The 24-bit colour header has a single boolean, and here it follows JobFlags.
TEST(EmitImagePs, ImageModeAndJobFlagsChooseTheDataFilters) {
  struct Case {
    WORD imageMode;
    DWORD jobFlags;
    int bits;
    const char* start;
  };
  const Case cases[] = {
      {0, 0, 8, "\nsave true true ["},   {3, 0, 8, "\nsave false true ["},
      {19, 0, 8, "\nsave false true ["}, {21, 0, 8, "\nsave true true ["},
      {0, 1, 8, "\nsave true false ["},  {0, 0, 24, "\nsave true ["},
      {0, 1, 24, "\nsave false ["},
  };
  for (const Case& c : cases) {
    ImagePdev pdev;
    pdev->settings.priv.ImageMode = c.imageMode;
    pdev->settings.priv.JobFlags = c.jobFlags;
    TestBitmap bitmap = c.bits == 8 ? TestBitmap(8, {{0}}, {kBlack}) : TestBitmap(24, {{1, 2, 3}});
    // Gray is forced for the 8-bit bitmap. In colour it would be an indexed image, whose header
    // opens with the colour space instead of the booleans.
    const std::string out = emit(pdev, bitmap, {0, 0, 1, 1}, {0, 0, 1, 1}, c.bits != 8);
    // rfind from position 0 can match only at the very start of the output.
    EXPECT_EQ(out.rfind(c.start, 0), 0u) << c.imageMode << " " << c.jobFlags << " " << c.bits;
  }
}

TEST(EmitImagePs, RunLengthDataGoesThroughAscii85WithItsEnd) {
  ImagePdev pdev;
  // 00 F0 80 00 is 15761408, in base 85 the digits 0 25 56 43 28. Three data bytes need four
  // digits, so the last is dropped; adding 33 to the others gives "!:YL", and "~>" ends the data.
  TestBitmap bitmap(1, {{0xF0}}, {kBlack, kWhite});
  // RunLength: a literal of one byte (00 F0), then end of data (80); ASCII85 keeps the partial
  // group until its end, which writes four digits of 00 F0 80 00.
  EXPECT_EQ(emit(pdev, bitmap, {0, 0, 8, 1}, {10, 20, 16, 2}),
            "\nsave true true [8 0 0 1 0 0][0 1] 1 8 1 16 2 10 20 ImGray\n"
            "\n!:YL~>\n\nrestore\n");
}

TEST(EmitImagePs, UnsupportedDepthsAndMissingArgumentsFail) {
  ImagePdev pdev;
  TestBitmap twoBits(2, {{0x1B}});
  ImageRect rect{0, 0, 4, 1};
  EXPECT_EQ(EmitImagePs(pdev.get(), &twoBits.desc, &rect, &rect, nullptr, kRopSrcCopy, true), 0);
  // An unknown depth fails but leaves this PostScript comment in the job. Reading it here empties
  // the output, so the last check sees only what the later calls write.
  EXPECT_EQ(pdev.Text(), "%% DIB-???bpp\n");
  // An 8-bit bitmap without its colours, or no bitmap at all: nothing written.
  TestBitmap noPalette(8, {{0}});
  EXPECT_EQ(EmitImagePs(pdev.get(), &noPalette.desc, &rect, &rect, nullptr, kRopSrcCopy, true), 0);
  EXPECT_EQ(EmitImagePs(pdev.get(), nullptr, &rect, &rect, nullptr, kRopSrcCopy, true), 0);
  // The depth is again 2 bits, yet no comment appears: a missing rectangle is noticed before the
  // depth is looked at.
  EXPECT_EQ(EmitImagePs(pdev.get(), &twoBits.desc, nullptr, &rect, nullptr, kRopSrcCopy, true), 0);
  EXPECT_EQ(pdev.Text(), "");
}

}  // namespace
}  // namespace pallux::render
