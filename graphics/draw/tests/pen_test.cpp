// The pen in each language: dash patterns, colour, width, end cap and join.
#include <gtest/gtest.h>

#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/pclxl/tests/xl_test_support.h"

namespace pallux::render {
namespace {

using testing::Bytes;
using testing::Hex;
using testing::TestPen;

class PenTest : public testing::DrawTest {};

TEST_F(PenTest, HpglDashSharesAndLengthHaveThreeDecimals) {
  open(testing::kPcl5e);
  TestPen pen = TestPen::Cosmetic(1, {3, 1});
  // The escape that enters HP-GL/2 is part of the output here because the context is not yet in
  // that mode; the tests that set hpgl2Mode first expect the same commands without it.
  ASSERT_EQ(EmitPen(pdev_, pen.get(), 1, 0x000000), 1);
  // (3, 1) scaled by 600 / 25 is (72, 24): 75 and 25 percent of 96 dots, 4.064 millimetres.
  EXPECT_EQ(out(), "\x1B%0BUL8,75.000,25.000LT8,4.064,1SV;PW0.085LA1,4LA2,4;");
}

TEST_F(PenTest, HpglWidthIsMillimetresWithThreeDecimals) {
  struct Case {
    float width;
    int quality;
    const char* pw;
  };
  // The width in dots times 25.4 over the resolution gives millimetres: 21 * 25.4 / 508 is 1.050
  // and 600 dots at 600 per inch are 25.400. By that rule 1.9 dots would be 0.080, but 0.085 is
  // expected, which is two dots; cosmetic pens of width 1 get the same value.
  for (const Case c :
       {Case{21.0f, 508, "PW1.050"}, Case{1.9f, 600, "PW0.085"}, Case{600.0f, 600, "PW25.400"}}) {
    open(testing::kPcl5e, [&](DevmodeFull& s) { s.pub.dmPrintQuality = c.quality; });
    pdev_->pcl5.hpgl2Mode = 1;
    TestPen pen = TestPen::Geometric(c.width);
    pen.cap(ENDCAP_BUTT).join(JOIN_MITER);
    // White is sent as SV1, 0, a shade of zero percent, whereas black needs no more than SV.
    ASSERT_EQ(EmitPen(pdev_, pen.get(), 1, 0xFFFFFF), 1);
    EXPECT_EQ(out(), std::string("LTSV1, 0;") + c.pw + "LA1,1LA2,1;") << c.width;
  }
}

TEST_F(PenTest, PostScriptPenForms) {
  struct Case {
    const char* name;
    TestPen pen;
    DWORD color;
    const char* expected;
  };
  TestPen alternate = TestPen::Cosmetic(1);
  // The alternate style has no dash array of its own; it is written as a pattern of one unit, with
  // the style state 3 as its offset.
  alternate.attrs.fl = LA_ALTERNATE;
  alternate.attrs.elStyleState.l = 3;
  // Widths and unscaled dashes are truncated, so 4.9 gives 4 and 10.5 gives 10, but a width of 0
  // becomes 1. Cosmetic dashes are multiplied by 600 / 25 = 24, turning (3, 1) into 72 and 24.
  Case cases[] = {
      {"geometric width 0", TestPen::Geometric(0.0f), 0x000000, " [] 0 sd 0 g 1 lw 1 lc 1 lj\n"},
      {"truncated width, square cap, bevel join",
       TestPen::Geometric(4.9f).cap(ENDCAP_SQUARE).join(JOIN_BEVEL), 0xFFFFFF,
       " [] 0 sd 1 g 4 lw 2 lc 2 lj\n"},
      {"cosmetic dashes scaled", TestPen::Cosmetic(1, {3, 1}), 0x808080,
       " [72 24 ] 0 sd 128 255 div g 1 lw 1 lc 1 lj\n"},
      {"geometric dashes unscaled", TestPen::Geometric(2.0f, {10.5f, 5.0f}).cap(ENDCAP_BUTT), 0,
       " [10 5 ] 0 sd 0 g 2 lw 0 lc 1 lj\n"},
      {"alternate cosmetic", alternate, 0, " [1] 3 sd 0 g 1 lw 1 lc 1 lj\n"},
  };
  for (Case& c : cases) {
    open(testing::kPs);
    ASSERT_EQ(EmitPen(pdev_, c.pen.get(), 1, c.color), 1) << c.name;
    EXPECT_EQ(out(), c.expected) << c.name;
  }
}

TEST_F(PenTest, PclXlPenBytes) {
  open(testing::kXl);
  TestPen pen = TestPen::Cosmetic(3, {3, 1});
  pen.cap(ENDCAP_SQUARE).join(JOIN_MITER);
  ASSERT_EQ(EmitPen(pdev_, pen.get(), 1, 0x000000), 1);
  const Bytes expected =
      Hex("C9 C1 02 00 03 00 01 00 F8 4A 70"               // dashes unscaled
          " C0 01 F8 03 6A C0 00 F8 09 79 C0 00 F8 2D 78"  // gray colour space, pen gray 0, opaque
          " C0 03 F8 4B 7A C0 02 F8 47 71 C0 00 F8 48 72");  // width 3, square cap, miter join
  EXPECT_EQ(testing::Compare(outBytes(), expected), "");
}

TEST_F(PenTest, PclXlJoinAndCapValues) {
  struct Case {
    ULONG join, cap;
    BYTE joinValue, capValue;
  };
  for (const Case c : {Case{JOIN_ROUND, ENDCAP_ROUND, 1, 1}, Case{JOIN_BEVEL, ENDCAP_SQUARE, 2, 2},
                       Case{JOIN_MITER, ENDCAP_BUTT, 0, 0}}) {
    open(testing::kXl);
    TestPen pen = TestPen::Geometric(1.0f);
    pen.join(c.join).cap(c.cap);
    ASSERT_EQ(EmitPen(pdev_, pen.get(), 1, 0), 1);
    const Bytes bytes = outBytes();
    // The last ten bytes are the cap and join commands, five bytes each. Checking the size first
    // keeps the iterator below from starting before the buffer.
    ASSERT_GE(bytes.size(), 10u);
    const Bytes tail(bytes.end() - 10, bytes.end());
    EXPECT_EQ(tail,
              (Bytes{0xC0, c.capValue, 0xF8, 0x47, 0x71, 0xC0, c.joinValue, 0xF8, 0x48, 0x72}))
        << "join " << c.join;
  }
}

TEST_F(PenTest, PclXlWideningPenIsCappedAtOneByte) {
  open(testing::kXl);
  TestPen pen = TestPen::Geometric(300.0f);
  ASSERT_EQ(EmitPen(pdev_, pen.get(), 0, 0), 1);
  const std::string bytes = out();
  // The width travels in a single byte, so 300 is held at 255 (FF); cutting off the high bits
  // would give 44 instead.
  EXPECT_NE(bytes.find("\xC0\xFF\xF8\x4B\x7A"), std::string::npos);
}

TEST_F(PenTest, MissingLineAttributes) {
  open(testing::kXl);
  // PCL XL has a null pen to send, so missing attributes succeed there. The other two languages
  // return 0 and write nothing.
  EXPECT_EQ(EmitPen(pdev_, nullptr, 1, 0), 1);
  EXPECT_EQ(testing::Compare(outBytes(), Hex("C0 00 F8 05 79")), "");
  EXPECT_EQ(pdev_->xl.nullPen, 1u);
  EXPECT_EQ(pdev_->xl.drawn.penInvalid, 1u);

  // A real pen clears the null-pen mark.
  TestPen pen = TestPen::Cosmetic(1);
  EmitPen(pdev_, pen.get(), 1, 0);
  EXPECT_EQ(pdev_->xl.nullPen, 0u);

  // The sample models are made once each: the PostScript one last.
  for (WORD pdl : {testing::kPcl5e, testing::kPs}) {
    open(pdl);
    EXPECT_EQ(EmitPen(pdev_, nullptr, 1, 0), 0);
    EXPECT_EQ(out(), "");
  }
  EXPECT_EQ(EmitPen(nullptr, pen.get(), 1, 0), 0);
}

TEST_F(PenTest, PenColourIsCachedButThePenIsSentInFull) {
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  EmitPen(pdev_, pen.get(), 1, 0x000000);
  EXPECT_EQ(out(), " [] 0 sd 0 g 1 lw 1 lc 1 lj\n");
  // Only the gray setting is left out the second time. Dashes, width, cap and join are repeated
  // even though nothing has changed.
  EmitPen(pdev_, pen.get(), 1, 0x000000);
  EXPECT_EQ(out(), " [] 0 sd 1 lw 1 lc 1 lj\n");
}

TEST_F(PenTest, HpglZeroLengthDashPatternDrawsSolid) {
  open(testing::kPcl5e);
  pdev_->pcl5.hpgl2Mode = 1;
  // Dash shares are percentages of the total length, as in 72 of 96 giving 75. A total of 0 has no
  // shares, so the plain LT for a solid line is sent.
  TestPen pen = TestPen::Cosmetic(1, {0, 0});
  ASSERT_EQ(EmitPen(pdev_, pen.get(), 1, 0), 1);
  EXPECT_EQ(out(), "LTSV;PW0.085LA1,4LA2,4;");
}

// In C++ a plain cast of NaN or of a value outside the target range is undefined, so both need
// defined results here: 0 for NaN and the largest integer for 1e30, which is far above the limit
// of about 9.2e18.
TEST(FloatToInt64, TruncatesTowardZero) {
  EXPECT_EQ(FloatToInt64(2.9f), 2);
  EXPECT_EQ(FloatToInt64(-2.9f), -2);
  EXPECT_EQ(FloatToInt64(0.0f), 0);
  EXPECT_EQ(FloatToInt64(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(FloatToInt64(1e30f), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace pallux::render
