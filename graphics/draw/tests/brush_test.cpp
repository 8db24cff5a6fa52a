// Brush colours and patterns in each language, what the cache keeps from being sent twice, and
// the pattern enlargement and dither.
#include <gtest/gtest.h>

#include <string>

#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "graphics/pclxl/xl_codes.h"

namespace pallux::render {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TestBrush;

// The expected gray cells come from MakeGrayPattern8x8 itself, so these tests fix the commands
// around a cell and the packing of its dots, not which dots are set.
class BrushTest : public testing::DrawTest {
 protected:
  // The gray cell of a colour as the PCL pattern rows and as HP-GL/2 raster-fill values.
  std::string cellRows(DWORD color) {
    BYTE cell[8][8];
    DWORD size = sizeof cell;
    MakeGrayPattern8x8(pdev_, color, nullptr, &cell[0][0], &size);
    std::string rows;
    for (auto& row : cell) {
      // The leftmost pixel goes into the top bit: a row with only its first and last pixels set
      // packs to 0x81.
      BYTE b = 0;
      for (int x = 0; x < 8; ++x)
        if (row[x] != 0) b |= static_cast<BYTE>(0x80 >> x);
      rows += static_cast<char>(b);
    }
    return rows;
  }
  std::string cellValues(DWORD color) {
    BYTE cell[8][8];
    DWORD size = sizeof cell;
    MakeGrayPattern8x8(pdev_, color, nullptr, &cell[0][0], &size);
    // A comma goes before each value except the first, so the 64 pixels give 64 digits and 63
    // commas.
    std::string values;
    for (auto& row : cell)
      for (BYTE v : row) values += std::string(values.empty() ? "" : ",") + (v ? "1" : "0");
    return values;
  }
};

// Black and white have the short forms 0 and 1, while other grays are written as a division by
// 255. The steps share one cache, so their order matters.
TEST_F(BrushTest, PostScriptGrayForms) {
  open(testing::kPs);
  EXPECT_EQ(EmitBrushColor(pdev_, 0x808080, 1, kModePostScript, 0), 1);
  EXPECT_EQ(out(), " 128 255 div g");
  EmitBrushColor(pdev_, 0x000000, 1, kModePostScript, 0);
  EXPECT_EQ(out(), " 0 g");
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModePostScript, 0);
  EXPECT_EQ(out(), " 1 g");
  // Remembered: not sent again.
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModePostScript, 0);
  EXPECT_EQ(out(), "");
  // Not remembered: sent, and the cache still names white.
  EmitBrushColor(pdev_, 0x000000, 0, kModePostScript, 0);
  EmitBrushColor(pdev_, 0x000000, 0, kModePostScript, 0);
  EXPECT_EQ(out(), " 0 g 0 g");
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModePostScript, 0);
  EXPECT_EQ(out(), "");
  // An invalid entry makes the colour go out again even though it equals the remembered one.
  pdev_->ps.drawn.brushInvalid = 1;
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModePostScript, 0);
  EXPECT_EQ(out(), " 1 g");
  EXPECT_EQ(EmitBrushColor(nullptr, 0, 1, kModePostScript, 0), 0);
}

TEST_F(BrushTest, Pcl5eGrayIsAUserPatternAfterTheTransparencyOnce) {
  open(testing::kPcl5e);
  // Starts inside HP-GL/2, so the emitter has to return to PCL with ESC%0A before the first
  // pattern command and clear the flag.
  pdev_->pcl5.hpgl2Mode = 1;
  EmitBrushColor(pdev_, 0x808080, 1, testing::kPcl5e, 0);
  // The explicit length keeps the zero bytes in the string. Height and width are 8, followed by
  // 600 (0x0258) twice for the resolution. Twelve header bytes and eight rows make the 20 of g20W.
  const std::string header("\x14\x00\x01\x00\x00\x08\x00\x08\x02\x58\x02\x58", 12);
  EXPECT_EQ(out(), "\x1B%0A\x1B*v1O\x1B*c1g20W" + header + cellRows(0x808080) + "\x1B*v4T");
  EXPECT_EQ(pdev_->pcl5.hpgl2Mode, 0u);
  // Later fills of the page do not repeat the transparency.
  EmitBrushColor(pdev_, 0x404040, 1, testing::kPcl5e, 0);
  EXPECT_EQ(out(), "\x1B*c1g20W" + header + cellRows(0x404040) + "\x1B*v4T");
  EmitBrushColor(pdev_, 0x000000, 1, testing::kPcl5e, 0);
  EmitBrushColor(pdev_, 0xFFFFFF, 1, testing::kPcl5e, 0);
  // Black and white need no downloaded pattern, so each is just a selection.
  EXPECT_EQ(out(), "\x1B*v0T\x1B*v1T");
}

TEST_F(BrushTest, Pcl5GrayHasTheShortHeader) {
  open(testing::kPcl5);
  EmitBrushColor(pdev_, 0x808080, 1, testing::kPcl5, 0);
  // This header ends after height and width, without the resolution: 8 bytes and 8 rows make the
  // 16 of g16W. The job is already in PCL, so no mode switch comes first.
  const std::string header("\x00\x00\x01\x00\x00\x08\x00\x08", 8);
  EXPECT_EQ(out(), "\x1B*v1O\x1B*c1g16W" + header + cellRows(0x808080) + "\x1B*v4T");
}

// The last argument picks the pen (1) or the fill (0). Only the first call has to enter HP-GL/2,
// so ESC%0B appears once.
TEST_F(BrushTest, HpglColoursForPenAndFill) {
  open(testing::kPcl5e);
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModeHpgl2, 1);
  EXPECT_EQ(out(), "\x1B%0BSV1, 0;");
  EmitBrushColor(pdev_, 0xFFFFFF, 1, kModeHpgl2, 0);
  EmitBrushColor(pdev_, 0x000000, 1, kModeHpgl2, 1);
  EmitBrushColor(pdev_, 0x000000, 1, kModeHpgl2, 0);
  EXPECT_EQ(out(), "FT10,0;SV;FT;");
  EmitBrushColor(pdev_, 0x808080, 1, kModeHpgl2, 0);
  // The fill defines raster fill 1 and the pen defines number 2 below, so a gray pen does not
  // overwrite the pattern of a gray fill.
  EXPECT_EQ(out(), "RF1,8,8," + cellValues(0x808080) + ";FT11,1;");
  EmitBrushColor(pdev_, 0x808080, 1, kModeHpgl2, 1);
  EXPECT_EQ(out(), "RF2,8,8," + cellValues(0x808080) + ";SV2,2,0;");
  // Pen and fill are cached apart, and apart from the PCL colour.
  EmitBrushColor(pdev_, 0x808080, 1, kModeHpgl2, 0);
  EmitBrushColor(pdev_, 0x808080, 1, kModeHpgl2, 1);
  EXPECT_EQ(out(), "");
  // Black was already sent as an HP-GL/2 pen and fill, yet PCL still needs it, after the switch
  // back and with its transparency.
  EmitBrushColor(pdev_, 0x000000, 1, testing::kPcl5e, 0);
  EXPECT_EQ(out(), "\x1B%0A\x1B*v1O\x1B*v0T");
}

TEST_F(BrushTest, PclXlGrays) {
  open(testing::kXl);
  EmitBrushColor(pdev_, 0x808080, 1, kModePclXl, 0);
  EXPECT_EQ(testing::Compare(outBytes(), Hex("C0 01 F8 03 6A C0 80 F8 09 63 C0 00 F8 2D 78")), "");
  EmitBrushColor(pdev_, 0x808080, 1, kModePclXl, 1);
  // Differs from the fill above only in the operator after the gray level, 79 for the pen where
  // the fill has 63.
  EXPECT_EQ(testing::Compare(outBytes(), Hex("C0 01 F8 03 6A C0 80 F8 09 79 C0 00 F8 2D 78")), "");
  // The pen colour sent in between did not disturb the remembered fill.
  EmitBrushColor(pdev_, 0x808080, 1, kModePclXl, 0);
  EXPECT_EQ(out(), "");
  // A graphics-state restore brings the fill back to what it was.
  pdev_->xl.drawn.brushInvalid = 1;
  EmitBrushColor(pdev_, 0x808080, 1, kModePclXl, 0);
  EXPECT_FALSE(out().empty());
}

TEST_F(BrushTest, TheSameHatchTwiceIsSentOnce) {
  for (WORD pdl : {testing::kXl, testing::kPcl5e}) {
    open(pdl);
    // PCL XL has a mode constant of its own, while for PCL the job's language word itself serves
    // as the mode.
    const WORD mode = pdl == testing::kXl ? kModePclXl : pdl;
    TestBrush cross = TestBrush::Hatch(4);
    TestBrush vertical = TestBrush::Hatch(1);
    EmitBrushPattern(pdev_, cross.get(), 1, mode, 0);
    EXPECT_FALSE(out().empty()) << pdl;
    EmitBrushPattern(pdev_, cross.get(), 1, mode, 0);
    EXPECT_EQ(out(), "") << pdl;
    // Both hatches have the same two colours, so the cache has to compare the hatch index as well.
    EmitBrushPattern(pdev_, vertical.get(), 1, mode, 0);
    EXPECT_FALSE(out().empty()) << pdl;
    // Another page: sent again.
    pdev_->Drawn().fillInvalid = 1;
    pdev_->Drawn().brushInvalid = 1;
    EmitBrushPattern(pdev_, vertical.get(), 1, mode, 0);
    EXPECT_FALSE(out().empty()) << pdl;
  }
}

TEST_F(BrushTest, PclXlHatchIsPattern100FourTimesLarger) {
  open(testing::kXl);
  TestBrush horizontal = TestBrush::Hatch(0);
  ASSERT_EQ(EmitBrushPattern(pdev_, horizontal.get(), 1, kModePclXl, 0), 1);
  const std::vector<testing::XlOperator> ops = testing::ParseXl(outBytes());
  std::vector<std::uint8_t> codes;
  for (const auto& op : ops) codes.push_back(op.op);
  // The order matters: the colour space comes before the pattern, and the pattern must be complete
  // before the brush can select it by its id.
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{xl::kSetPaintTxMode, xl::kSetColorSpace,
                                              xl::kBeginRastPattern, xl::kReadRastPattern,
                                              xl::kEndRastPattern, xl::kSetBrushSource}));
  ASSERT_EQ(ops.size(), 6u);
  const auto& begin = ops[2].attrs;
  // The 32 by 8 hatch is enlarged four times each way, to 128 by 32.
  EXPECT_EQ(begin.at(xl::kSourceWidth).Int(), 128);
  EXPECT_EQ(begin.at(xl::kSourceHeight).Int(), 32);
  EXPECT_EQ(begin.at(xl::kDestinationSize).Int(0), 128);
  EXPECT_EQ(begin.at(xl::kDestinationSize).Int(1), 32);
  EXPECT_EQ(begin.at(xl::kPatternDefineId).Int(), 100);
  EXPECT_EQ(begin.at(xl::kPatternPersistence).Int(), 2);
  EXPECT_EQ(begin.at(xl::kColorDepth).Int(), 0);
  // 16 bytes a row; the hatch line (row 4) becomes rows 16 to 19, black (0) in gray.
  const Bytes& data = ops[3].embedded;
  // 128 pixels at one bit each are 16 bytes, times 32 rows.
  ASSERT_EQ(data.size(), 512u);
  for (int row = 0; row < 32; ++row) {
    const BYTE expected = row >= 16 && row < 20 ? 0x00 : 0xFF;
    EXPECT_EQ(Bytes(data.begin() + row * 16, data.begin() + row * 16 + 16), Bytes(16, expected))
        << "row " << row;
  }
  EXPECT_EQ(ops[5].attrs.at(xl::kPatternSelectId).Int(), 100);

  // A pen pattern goes to the pen; the transparency is not sent twice.
  TestBrush vertical = TestBrush::Hatch(1);
  EmitBrushPattern(pdev_, vertical.get(), 1, kModePclXl, 1);
  const std::vector<testing::XlOperator> penOps = testing::ParseXl(outBytes());
  // One fewer than the six above, because SetPaintTxMode is left out.
  ASSERT_EQ(penOps.size(), 5u);
  EXPECT_EQ(penOps[0].op, xl::kSetColorSpace);
  EXPECT_EQ(penOps[4].op, xl::kSetPenSource);
}

TEST_F(BrushTest, PclXlRowsArePaddedToFourBytes) {
  open(testing::kXl);
  // 3 x 1 pixels: 12 x 4 enlarged, 2 bytes a row padded to 4.
  TestBrush small = TestBrush::Pattern(3, 1, {0xA0}, 0x000000, 0xFFFFFF);
  EmitBrushPattern(pdev_, small.get(), 1, kModePclXl, 0);
  const auto ops = testing::ParseXl(outBytes());
  ASSERT_EQ(ops.size(), 6u);
  // 0xA0 starts with pixels 1, 0, 1. Four times wider they are 1111 0000 1111, or F0 F0, then two
  // bytes of padding, and the row is repeated four times.
  EXPECT_EQ(ops[3].embedded, Hex("F0 F0 00 00 F0 F0 00 00 F0 F0 00 00 F0 F0 00 00"));
}

TEST_F(BrushTest, PclHatchIsEnlargedAndInverted) {
  open(testing::kPcl5e);
  TestBrush horizontal = TestBrush::Hatch(0);
  EmitBrushPattern(pdev_, horizontal.get(), 1, testing::kPcl5e, 0);
  // 12 header bytes and 512 bytes of rows make 524. The header below gives 32 rows (0x20) of 128
  // pixels (0x80).
  std::string expected = "\x1B*c1g524W";
  expected += std::string("\x14\x00\x01\x00\x00\x20\x00\x80\x02\x58\x02\x58", 12);
  for (int row = 0; row < 32; ++row)
    expected += std::string(16, row >= 16 && row < 20 ? '\xFF' : '\x00');
  // The first pattern sets the transparency and selects the pattern in one combined sequence.
  expected += "\x1B*v1o4T";
  EXPECT_EQ(out(), expected);

  // Once the transparency is set, only the pattern is selected.
  TestBrush cross = TestBrush::Hatch(4);
  EmitBrushPattern(pdev_, cross.get(), 1, testing::kPcl5e, 0);
  const std::string second = out();
  EXPECT_EQ(second.substr(second.size() - 5), "\x1B*v4T");
}

TEST_F(BrushTest, PclWhiteOnBlackPatternKeepsItsBlackPixels) {
  open(testing::kPcl5);
  // 1 bits black: after enlarging, the printer gets 1 where the pattern is black.
  TestBrush brush = TestBrush::Pattern(2, 1, {0x80}, 0xFFFFFF, 0x000000);
  // The second colour belongs to the 1 bits and is black here, so nothing is inverted: pixels 1, 0
  // become 1111 0000, or F0, on four rows. With the 8-byte header that makes the 12 of g12W.
  EmitBrushPattern(pdev_, brush.get(), 1, testing::kPcl5, 0);
  const std::string bytes = out();
  const std::string header("\x00\x00\x01\x00\x00\x04\x00\x08", 8);
  EXPECT_EQ(bytes, "\x1B*c1g12W" + header + std::string(4, '\xF0') + "\x1B*v1o4T");
}

TEST_F(BrushTest, HpglPatterns) {
  open(testing::kPcl5e);
  // White then black: its own size, 1 bits black.
  TestBrush own = TestBrush::Pattern(8, 1, {0xA5}, 0xFFFFFF, 0x000000);
  EmitBrushPattern(pdev_, own.get(), 1, kModeHpgl2, 0);
  // 0xA5 is 10100101, written out bit by bit after the pattern number, width 8 and height 1.
  EXPECT_EQ(out(), "\x1B%0BRF1,8,1,1,0,1,0,0,1,0,1;FT11,1;");

  // Black then white: four times larger, 0 bits black.
  TestBrush large = TestBrush::Pattern(2, 1, {0x40}, 0x000000, 0xFFFFFF);
  EmitBrushPattern(pdev_, large.get(), 1, kModeHpgl2, 1);
  // 0x40 starts with pixels 0, 1. The 0 bit is black and is sent as 1, so each row has four ones
  // and then four zeros.
  std::string row = ",1,1,1,1,0,0,0,0";
  EXPECT_EQ(out(), "RF2,8,4" + row + row + row + row + ";SV2,2,0;");

  // A hatch: 128 x 32 values.
  TestBrush hatch = TestBrush::Hatch(1);
  EmitBrushPattern(pdev_, hatch.get(), 1, kModeHpgl2, 0);
  const std::string text = out();
  ASSERT_EQ(text.rfind("RF1,128,32,", 0), 0u);
  // Each of the 4096 values takes a digit and a comma, 8192 characters between the opening and the
  // fill selection.
  EXPECT_EQ(text.size(),
            std::string("RF1,128,32").size() + 128 * 32 * 2 + std::string(";FT11,1;").size());
}

TEST_F(BrushTest, PostScriptTilingPattern) {
  open(testing::kPs);
  TestBrush brush = TestBrush::Pattern(8, 2, {0xAA, 0x55}, 0x000000, 0xFFFFFF);
  EmitBrushPattern(pdev_, brush.get(), 1, kModePostScript, 0);
  // PostScript keeps the pattern at its own 8 by 2 size, and the matrix enlarges it four times.
  // The cell is first filled with the second colour, then imagemask with false paints the 0 bits
  // in the first.
  EXPECT_EQ(out(),
            "\n<</PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 2] /XStep 8 /YStep 2 "
            "/im matrix \n/sPattern <AA55>\n /PaintProc {begin 0 0 8 2 255 255 div g rf 0 255 "
            "div g 8 2 false im sPattern imagemask end}bind >>\n[4 0 0 4 0 0] makepattern "
            "setpattern\n");
  EmitBrushPattern(pdev_, brush.get(), 1, kModePostScript, 0);
  EXPECT_EQ(out(), "");
  // Same first colour, other bits: sent.
  TestBrush other = TestBrush::Pattern(8, 2, {0x55, 0xAA}, 0x000000, 0xFFFFFF);
  EmitBrushPattern(pdev_, other.get(), 1, kModePostScript, 0);
  EXPECT_NE(out(), "");
}

TEST_F(BrushTest, BrushKindsAndMissingBrushes) {
  open(testing::kXl);
  // No brush: the null brush in PCL XL.
  EXPECT_EQ(EmitBrushPattern(pdev_, nullptr, 1, kModePclXl, 0), 1);
  EXPECT_EQ(testing::Compare(outBytes(), Hex("C0 00 F8 04 63")), "");
  EXPECT_EQ(pdev_->xl.nullBrush, 1u);

  open(testing::kPcl5e);
  // Only PCL XL has a null brush to send; here a missing brush gives 0. The check for empty output
  // further down covers this call too.
  EXPECT_EQ(EmitBrushPattern(pdev_, nullptr, 1, kModeHpgl2, 0), 0);
  TestBrush unknown = TestBrush::Pattern(8, 1, {0}, 0, 0xFFFFFF);
  unknown.head()->kind = 7;
  EXPECT_EQ(EmitBrushPattern(pdev_, unknown.get(), 1, kModeHpgl2, 0), 0);
  // Kind 1 is accepted and returns 1 but writes nothing, unlike the unknown kind 7, which returns
  // 0.
  unknown.head()->kind = 1;
  EXPECT_EQ(EmitBrushPattern(pdev_, unknown.get(), 1, kModeHpgl2, 0), 1);
  EXPECT_EQ(out(), "");
  // A solid brush, given as such or realized, is a colour.
  TestBrush solid = TestBrush::Solid(0x000000);
  EmitBrushPattern(pdev_, solid.get(), 1, kModeHpgl2, 0);
  // A realized solid brush takes its first colour, white here, which gives FT10,0 after the FT of
  // the black one.
  TestBrush realizedSolid = TestBrush::Pattern(1, 1, {0}, 0xFFFFFF, 0);
  realizedSolid.head()->kind = kBrushSolid;
  EmitBrushPattern(pdev_, realizedSolid.get(), 1, kModeHpgl2, 0);
  EXPECT_EQ(out(), "\x1B%0BFT;FT10,0;");
}

TEST_F(BrushTest, HatchIndexesFillTheBrush) {
  // One row per byte: the cleared bit is the line's dot, which moves one pixel to the right on
  // each row.
  const BYTE forward[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
  // Index 99 lies beyond the hatches and gets the same rows as 2 and 6. Each row repeats its byte
  // four times to fill 32 pixels, hence forward[i / 4].
  for (DWORD index : {2u, 6u, 99u}) {
    const BYTE* rows = HatchRows(index);
    for (int i = 0; i < kHatchBytes; ++i) EXPECT_EQ(rows[i], forward[i / 4]) << index;
  }
  // Row 1 of the diagonal cross has both lines: 0xBE clears the second pixel from the left and the
  // last one.
  EXPECT_EQ(HatchRows(5)[4 * 1], 0xBE);
  EXPECT_EQ(HatchRows(0)[4 * 4], 0x00);
}

TEST_F(BrushTest, UpscaleMakesEachPixelAFourByFourBlock) {
  open(testing::kXl);
  TestBrush brush = TestBrush::Pattern(3, 2, {0xA0, 0x40}, 0x123456, 0xFFFFFF);
  // The target is filled with 0xEE so that a byte left unwritten would show up in the comparison.
  TestBrush out = TestBrush::Pattern(12, 8, std::vector<BYTE>(16, 0xEE), 0, 0);
  ASSERT_EQ(PatternUpscale1bpp(pdev_, brush.head(), out.head()), 1);
  EXPECT_EQ(out.head()->width, 12);
  EXPECT_EQ(out.head()->height, 8);
  EXPECT_EQ(out.head()->firstColor, 0x123456u);
  const BYTE* bits = RealizedBrushBits(out.head());
  // 0xA0 (101) gives four rows of F0 F0 and 0x40 (010) four rows of 0F 00. The four spare bits at
  // the end of each row are 0.
  EXPECT_EQ(Bytes(bits, bits + 16), Hex("F0 F0 F0 F0 F0 F0 F0 F0 0F 00 0F 00 0F 00 0F 00"));
}

TEST_F(BrushTest, DitherTurnsColoursIntoDots) {
  open(testing::kXl);
  pdev_->ditherPhase = 0;
  // Black and white stay as they are (no threshold of the first row is 255).
  TestBrush bw = TestBrush::Pattern(8, 1, {0x5A}, 0x000000, 0xFFFFFF);
  TestBrush out = TestBrush::Pattern(8, 1, {0}, 0, 0);
  ASSERT_EQ(PatternDither8bpp(pdev_, bw.head(), out.head()), 1);
  EXPECT_EQ(RealizedBrushBits(out.head())[0], 0x5A);
  EXPECT_EQ(out.head()->secondColor, 0xFFFFFFu);
  // Mid gray against the first row's thresholds: light where 128 is above them.
  pdev_->ditherPhase = 0;
  // Both colours are the same gray, so the source bits make no difference: 0x00 and 0xFF give the
  // same result.
  TestBrush gray = TestBrush::Pattern(16, 1, {0x00, 0xFF}, 0x808080, 0x808080);
  TestBrush grayOut = TestBrush::Pattern(16, 1, {0, 0}, 0, 0);
  ASSERT_EQ(PatternDither8bpp(pdev_, gray.head(), grayOut.head()), 1);
  const BYTE* bits = RealizedBrushBits(grayOut.head());
  // C7 is 11000111: five of each eight pixels are light and the three in the middle are dark.
  EXPECT_EQ(Bytes(bits, bits + 2), Hex("C7 C7"));
}

}  // namespace
}  // namespace pallux::render
