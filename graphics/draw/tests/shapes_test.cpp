// Rectangles, paths and rectangular clips in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "graphics/pclxl/xl_codes.h"

namespace pallux::render {
namespace {

using testing::Fix;
using testing::FixRect;
using testing::Hex;
using testing::TestBrush;
using testing::TestPen;

// Pins the text or operators that the rectangle, path and clip emitters write for the PCL5
// variants, PostScript and PCL XL. A test opens a context for one language, draws through rect()
// or path(), and compares what out() or outBytes() returns. Reading also empties the captured
// output, so an expectation covers what was written since the last read. The context remembers
// modes, colours, pens and clips between calls, so the order of calls within a test is part of
// what is expected.
constexpr DWORD kRop = testing::kPatCopyRop;
// The full text of a solid black one-dot pen when nothing is known about the current state. Where
// the colour was just sent, the pen leaves out the "0 g", so those expectations spell the text out
// instead.
constexpr char kPsPen[] = " [] 0 sd 0 g 1 lw 1 lc 1 lj\n";
// The line type and screening are reset before the width is set, so a dashed or gray pen used
// earlier cannot carry over.
constexpr char kHpglPen[] = "LTSV;PW0.085LA1,4LA2,4;";

// Reduces parsed operators to their codes, so a sequence can be compared as a whole; attributes
// are then looked up by position in the same list.
std::vector<std::uint8_t> opCodes(const std::vector<testing::XlOperator>& ops) {
  std::vector<std::uint8_t> codes;
  for (const auto& op : ops) codes.push_back(op.op);
  return codes;
}

class ShapesTest : public testing::DrawTest {
 protected:
  // The box is fixed at (10, 20) to (40, 60), so expected texts show either its corners or its
  // size, 30 by 40.
  int rect(const LINEATTRS* pen, BRUSHOBJ* brush, DWORD color, const RECTL* clip = nullptr,
           DWORD rop = kRop) {
    return EmitRectangle(pdev_, FixRect(10, 20, 40, 60), pen, brush, color, rop, clip);
  }
  // EmitPath takes the kind of points from the context, not from an argument, so it is set before
  // each call. The first point is the start or the current position; the others are what gets
  // drawn.
  int path(const std::vector<POINTFIX>& points, WORD flags, const LINEATTRS* pen, BRUSHOBJ* brush,
           DWORD color = 0, int fill = kFillWinding, const RECTL* clip = nullptr,
           WORD pointType = kPointsLines) {
    pdev_->pointType = pointType;
    return EmitPath(pdev_, static_cast<int>(points.size()), points.data(), pen, brush, clip, fill,
                    flags, color, kRop);
  }
  // A path that is opened, closed and painted by one call.
  static constexpr WORD kWholeClosed = kChunkFirst | kChunkLast | kChunkWhole | kChunkClosed;
};

// ---- Rectangles.

TEST_F(ShapesTest, PclRectangleFills) {
  open(testing::kPcl5e);
  TestBrush black = TestBrush::Solid(0x000000);
  // The pattern-copy raster operation, 240 (0xF0), is set before the fill and 252 is put back
  // after it. The box is sent as position 10, 20 and size 30 by 40, with fill type 0 for black.
  ASSERT_EQ(rect(nullptr, black.get(), 0x000000), 1);
  EXPECT_EQ(out(), "\x1B*l240O\x1B*p10x20Y\x1B*c30a40b0P\x1B*l252O");
  TestBrush white = TestBrush::Solid(0xFFFFFF);
  // White uses fill type 1, and the source-copy operation gives 204 (0xCC).
  rect(nullptr, white.get(), 0xFFFFFF, nullptr, testing::kSrcCopyRop);
  EXPECT_EQ(out(), "\x1B*l204O\x1B*p10x20Y\x1B*c30a40b1P\x1B*l252O");
  // A gray fill is the current pattern (fill type 5), PCL leaving HP-GL/2 first.
  pdev_->pcl5.hpgl2Mode = 1;
  TestBrush gray = TestBrush::Solid(0x808080);
  rect(nullptr, gray.get(), 0x808080);
  const std::string text = out();
  // The start and the end of the text are checked separately, which leaves the pattern's bytes in
  // between open.
  EXPECT_EQ(text.rfind("\x1B%0A\x1B*l240O\x1B*p10x20Y\x1B*v1O\x1B*c1g20W", 0), 0u);
  EXPECT_TRUE(text.ends_with("\x1B*v4T\x1B*c30a40b5P\x1B*l252O"));
}

TEST_F(ShapesTest, Pcl5siRectangleSendsTheRopTwiceAndEndsPixelPlacement) {
  open(testing::kPcl5si);
  pdev_->pcl5.pixelPlacement = 1;
  TestBrush black = TestBrush::Solid(0x000000);
  rect(nullptr, black.get(), 0x000000);
  // The operation is sent once before the cursor move and again right before the fill, with the
  // end of pixel placement in between.
  EXPECT_EQ(out(), "\x1B*l240O\x1B*lR\x1B*p10x20Y\x1B*l240O\x1B*c30a40b0P\x1B*l252O");
  // The flag must follow the output, or a later path would take pixel placement to be still on.
  EXPECT_EQ(pdev_->pcl5.pixelPlacement, 0u);
}

TEST_F(ShapesTest, HpglRectangles) {
  // Plain PCL5 fills grays in HP-GL/2.
  open(testing::kPcl5);
  TestBrush gray = TestBrush::Solid(0x808080);
  // RF defines an 8 by 8 pattern and FT11,1 selects it for the fill. The pattern's cells are not
  // checked.
  rect(nullptr, gray.get(), 0x808080);
  std::string text = out();
  EXPECT_EQ(text.rfind("\x1B%0BMC1,240;PAPU10,20RF1,8,8,", 0), 0u);
  EXPECT_TRUE(text.ends_with(";FT11,1;RR30,40;MC1,252;")) << text;

  // Pen and brush with a clip: the input window is (left, bottom, right, top).
  open(testing::kPcl5e);
  TestBrush black = TestBrush::Solid(0x000000);
  TestPen pen = TestPen::Cosmetic(1);
  const RECTL clip{0, 0, 100, 200};
  rect(pen.get(), black.get(), 0x000000, &clip);
  // The fill comes first and EP then edges the same rectangle, so the outline lies on top. IW
  // without numbers lifts the clip window again.
  EXPECT_EQ(out(), std::string("\x1B%0BIW0,200,100,0MC1,240;PAPU10,20FT;RR30,40") + kHpglPen +
                       "EPIW;MC1,252;");

  // A pen alone outlines the rectangle.
  rect(pen.get(), nullptr, 0x000000);
  // No switch sequence here: the context is still in HP-GL/2 from the rectangle before.
  EXPECT_EQ(out(), std::string("MC1,240;PAPU10,20") + kHpglPen + "ER30,40;MC1,252;");

  // A white pattern on PCL5E goes to HP-GL/2 as well.
  TestBrush blank = TestBrush::Pattern(8, 1, {0x00}, 0xFFFFFF, 0xFFFFFF);
  rect(nullptr, blank.get(), 0xFFFFFF);
  EXPECT_EQ(out().rfind("MC1,240;PAPU10,20RF1,", 0), 0u);
}

TEST_F(ShapesTest, Pcl5siHpglRectangleEndsPixelPlacement) {
  open(testing::kPcl5si);
  pdev_->pcl5.pixelPlacement = 1;
  TestBrush black = TestBrush::Solid(0x000000);
  TestPen pen = TestPen::Cosmetic(1);
  rect(pen.get(), black.get(), 0x000000);
  EXPECT_EQ(out(),
            std::string("\x1B%0BMC1,240;PP0PAPU10,20FT;MC1,240RR30,40") + kHpglPen + "EP;MC1,252;");
}

TEST_F(ShapesTest, PostScriptRectangleForms) {
  open(testing::kPs);
  TestBrush black = TestBrush::Solid(0x000000);
  TestPen pen = TestPen::Cosmetic(1);
  const RECTL clip{0, 0, 100, 200};
  rect(pen.get(), black.get(), 0x000000, &clip);
  // "4 copy" keeps a second set of the box's numbers on the stack: rf uses one set and rs the
  // other, so the box is written once for fill and outline.
  EXPECT_EQ(out(), " gs 100 200 0 0 CB 10 20 30 40 0 g 4 copy rf [] 0 sd 1 lw 1 lc 1 lj\n rs gr\n");
  rect(nullptr, black.get(), 0x000000);
  // Without a clip there is nothing to undo, so no save and restore surround the fill.
  EXPECT_EQ(out(), " 10 20 30 40 0 g rf\n");

  // Once the application used the PostScript-ignore escape, pens go through the path form.
  pdev_->ps.ignoreUsed = 1;
  rect(pen.get(), black.get(), 0x000000, &clip);
  // The path form wants the size before the corner, 30 40 10 20, where the short form above takes
  // the corner first. B is called twice because filling uses up the path.
  EXPECT_EQ(out(),
            " gs 0 0 100 200 rc 30 40 10 20 0 g 4 copy B f [] 0 sd 1 lw 1 lc 1 lj\n B S gr\n");
  rect(pen.get(), nullptr, 0x000000);
  EXPECT_EQ(out(), std::string(" 30 40 10 20") + kPsPen + " B S\n");

  // While a clip path is recorded the rectangle only joins it.
  pdev_->ps.ignoreUsed = 0;
  pdev_->clipPathDepth = 1;
  // Pen, brush and clip are passed but leave no trace in the output while the depth is above zero.
  rect(pen.get(), black.get(), 0x000000, &clip);
  EXPECT_EQ(out(), " 30 40 10 20 B\n");
}

TEST_F(ShapesTest, PclXlRectangle) {
  open(testing::kXl);
  TestBrush black = TestBrush::Solid(0x000000);
  rect(nullptr, black.get(), 0x000000);
  auto ops = testing::ParseXl(outBytes());
  EXPECT_EQ(opCodes(ops),
            (std::vector<std::uint8_t>{xl::kSetRop, xl::kSetColorSpace, xl::kSetBrushSource,
                                       xl::kSetPaintTxMode, xl::kSetPenSource, xl::kPushGs,
                                       xl::kRectangle, xl::kPopGs}));
  // The fixed positions used below are valid just for this exact count, so a different one ends
  // the test here.
  ASSERT_EQ(ops.size(), 8u);
  EXPECT_EQ(ops[0].attrs.at(xl::kRop3).Int(), 240);
  // A missing pen has to be sent as a null pen; otherwise one set earlier would outline the box.
  EXPECT_TRUE(ops[4].attrs.count(xl::kNullPen));
  // PCL XL takes the two corners, not a corner and a size.
  const auto& box = ops[6].attrs.at(xl::kBoundingBox);
  EXPECT_EQ(std::vector<long>({box.Int(0), box.Int(1), box.Int(2), box.Int(3)}),
            std::vector<long>({10, 20, 40, 60}));

  // Same ROP: not sent again; a pen alone comes with the null brush; a clip inside the save.
  TestPen pen = TestPen::Cosmetic(1);
  const RECTL clip{0, 0, 100, 200};
  rect(pen.get(), nullptr, 0x000000, &clip);
  ops = testing::ParseXl(outBytes());
  const auto codes = opCodes(ops);
  EXPECT_EQ(codes.front(), 0x70);  // SetLineDash: the ROP is not sent again
  EXPECT_EQ(std::vector<std::uint8_t>(codes.end() - 5, codes.end()),
            (std::vector<std::uint8_t>{xl::kSetBrushSource, xl::kPushGs, xl::kSetClipRectangle,
                                       xl::kRectangle, xl::kPopGs}));
  // The fifth operator from the end is the brush source of the list above, and it must be the null
  // brush.
  EXPECT_TRUE(ops[ops.size() - 5].attrs.count(xl::kNullBrush));
}

TEST_F(ShapesTest, RectangleRefusals) {
  // The refusal needs both settings, so they are put in place before the context opens. The
  // program name is in upper case, which shows that case does not matter.
  open(testing::kPs, [](DevmodeFull& s) {
    s.priv.OverlayOn = 1;
    std::snprintf(s.priv.AppPath, sizeof s.priv.AppPath, "%s", "C:\\Program Files\\WORDPAD.EXE");
  });
  TestBrush white = TestBrush::Solid(0xFFFFFF);
  // The word processor's white fills would hide the overlay.
  EXPECT_EQ(rect(nullptr, white.get(), 0xFFFFFF), 0);
  EXPECT_EQ(out(), "");
  TestPen pen = TestPen::Cosmetic(1);
  // With a pen there is an outline to draw, so the same white fill is accepted.
  EXPECT_EQ(rect(pen.get(), white.get(), 0xFFFFFF), 1);
  EXPECT_NE(out(), "");
  pdev_->settings.priv.OverlayOn = 0;
  EXPECT_EQ(rect(nullptr, white.get(), 0xFFFFFF), 1);
  pdev_->settings.priv.OverlayOn = 1;
  // This name merely begins with the word processor's, so matching the start of the file name
  // would be too loose.
  std::snprintf(pdev_->settings.priv.AppPath, sizeof pdev_->settings.priv.AppPath, "%s",
                "/usr/bin/wordpadder");
  EXPECT_EQ(rect(nullptr, white.get(), 0xFFFFFF), 1);
  out();

  // Empty rectangles and a missing context.
  TestBrush black = TestBrush::Solid(0);
  // No width, then a bottom above the top: both return 0 and write nothing.
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(10, 10, 10, 20), nullptr, black.get(), 0, kRop, nullptr),
            0);
  EXPECT_EQ(EmitRectangle(pdev_, FixRect(10, 30, 20, 20), nullptr, black.get(), 0, kRop, nullptr),
            0);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(EmitRectangle(nullptr, FixRect(0, 0, 5, 5), nullptr, black.get(), 0, kRop, nullptr), 0);
}

TEST_F(ShapesTest, RectangleLeavesTheColoursToBeSentAgain) {
  open(testing::kPs);
  TestBrush black = TestBrush::Solid(0x000000);
  rect(nullptr, black.get(), 0);
  out();
  // The colour equals the one just used, yet it must be sent again: after a rectangle the
  // remembered brush colour does not count as current.
  EmitBrushColor(pdev_, 0x000000, 1, kModePostScript, 0);
  EXPECT_EQ(out(), " 0 g");
}

// ---- Paths.

TEST_F(ShapesTest, PostScriptStrokedClosedPath) {
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  // The first point is absolute and the others are steps: (10, 20) to (15, 20) is 5 0, then (15,
  // 25) is 0 5. The closing edge comes from cp, not from a fourth point.
  ASSERT_EQ(path({Fix(10, 20), Fix(15, 20), Fix(15, 25)}, kWholeClosed, pen.get(), nullptr), 1);
  EXPECT_EQ(out(), std::string(kPsPen) + " 10 20 m\n 5 0 L 0 5 L cp\n S\n");
}

TEST_F(ShapesTest, PostScriptLinesBreakEvery16Points) {
  open(testing::kPs);
  std::vector<POINTFIX> points;
  // Eighteen points make one move and 17 lines, one more than fits before the break.
  for (int i = 0; i <= 17; ++i) points.push_back(Fix(i, 0));
  TestBrush black = TestBrush::Solid(0);
  path(points, kChunkFirst | kChunkLast | kChunkWhole, nullptr, black.get(), 0, kFillEvenOdd);
  std::string lines;
  for (int i = 1; i <= 17; ++i) lines += std::string(" 1 0 L") + (i == 16 ? "\n" : "");
  EXPECT_EQ(out(), " 0 g 0 0 m\n" + lines + " ef\n");
}

TEST_F(ShapesTest, PostScriptBezierLeftovers) {
  // A case's curves are given as offsets from the point where each group starts. In the pair case
  // the second group starts at (3, 3), so (4, 5) and (6, 7) become 1 2 and 3 4.
  struct Case {
    const char* name;
    std::vector<POINTFIX> points;
    const char* curves;
  };
  const Case cases[] = {
      {"one group", {Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 3)}, " 1 1 2 2 3 3 C"},
      {"a leftover pair repeats its first point",
       {Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 5), Fix(6, 7)},
       " 1 1 2 2 3 3 C 1 2 1 2 3 4 C"},
      {"a leftover single point is a line",
       {Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 5)},
       " 1 1 2 2 3 3 C 1 2 L"},
  };
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  for (const Case& c : cases) {
    // Makes the remembered state unknown, so that the pen is written in full for each case and not
    // just for the first.
    pdev_->ps.drawn.brushInvalid = 1;
    path(c.points, kChunkFirst | kChunkLast | kChunkWhole, pen.get(), nullptr, 0, kFillWinding,
         nullptr, kPointsBeziers);
    EXPECT_EQ(out(), std::string(kPsPen) + " 0 0 m\n" + c.curves + " S\n") << c.name;
  }
}

TEST_F(ShapesTest, PostScriptStrokeAndFill) {
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  TestBrush gray = TestBrush::Solid(0x808080);
  path({Fix(0, 0), Fix(4, 0), Fix(4, 4)}, kWholeClosed, pen.get(), gray.get(), 0, kFillEvenOdd);
  // The fill stands between a save and a restore because it uses up the path; the restore brings
  // back the path and the pen's black for the stroke. Gray 0x80 is written as 128 255 div.
  EXPECT_EQ(out(), std::string(kPsPen) + " 0 0 m\n 4 0 L 0 4 L cp\n gs  128 255 div g ef gr S\n");
  // The fill colour inside the save was not remembered, and the restore is not trusted.
  EXPECT_EQ(pdev_->ps.drawn.brushInvalid, 1u);
}

TEST_F(ShapesTest, PclXlChunksOpenAndPaintThePathOnce) {
  open(testing::kXl);
  TestPen pen = TestPen::Cosmetic(1);
  // The first chunk sets up the operation, pen and brush and then opens the path. No paint
  // operator may follow yet.
  path({Fix(10, 10), Fix(20, 10)}, kChunkFirst | kChunkBegin, pen.get(), nullptr);
  auto ops = testing::ParseXl(outBytes());
  auto codes = opCodes(ops);
  ASSERT_GE(codes.size(), 5u);
  EXPECT_EQ(codes.front(), xl::kSetRop);
  EXPECT_EQ(std::vector<std::uint8_t>(codes.end() - 4, codes.end()),
            (std::vector<std::uint8_t>{xl::kSetBrushSource, xl::kNewPath, xl::kSetCursor,
                                       xl::kLineRelPath}));
  // One step of 10, 0 as two 16-bit numbers, low byte first.
  EXPECT_EQ(ops.back().embedded, Hex("0A 00 00 00"));

  // A middle chunk adds just its lines. Its first point repeats where the last chunk ended and is
  // not sent.
  path({Fix(20, 10), Fix(20, 20)}, kChunkMiddle, pen.get(), nullptr);
  ops = testing::ParseXl(outBytes());
  EXPECT_EQ(opCodes(ops), std::vector<std::uint8_t>{xl::kLineRelPath});

  path({Fix(20, 20), Fix(10, 20), Fix(10, 10)}, kChunkLast | kChunkEnd | kChunkClosed, pen.get(),
       nullptr, 0, kFillEvenOdd);
  ops = testing::ParseXl(outBytes());
  EXPECT_EQ(opCodes(ops), (std::vector<std::uint8_t>{xl::kLineRelPath, xl::kCloseSubPath,
                                                     xl::kSetFillMode, xl::kPaintPath}));
  // F6 FF is -10: the steps are (-10, 0) and then (0, -10), back to the start.
  EXPECT_EQ(ops[0].embedded, Hex("F6 FF 00 00 00 00 F6 FF"));
  EXPECT_EQ(ops[2].attrs.at(xl::kFillMode).Int(), 1);
}

TEST_F(ShapesTest, PclXlBezierLeftovers) {
  open(testing::kXl);
  TestPen pen = TestPen::Cosmetic(1);
  // Two points after the start: one curve with the control point repeated.
  path({Fix(0, 0), Fix(1, 1), Fix(2, 3)}, kChunkMiddle, pen.get(), nullptr, 0, kFillWinding,
       nullptr, kPointsBeziers);
  auto ops = testing::ParseXl(outBytes());
  ASSERT_EQ(opCodes(ops), std::vector<std::uint8_t>{xl::kBezierRelPath});
  // The leftover pair (1, 1), (2, 3) is sent as the three points (1, 1), (1, 1), (2, 3).
  EXPECT_EQ(ops[0].attrs.at(xl::kNumberOfPoints).Int(), 3);
  EXPECT_EQ(ops[0].embedded, Hex("01 00 01 00 01 00 01 00 02 00 03 00"));
  // Four points after the start: a curve and a line.
  path({Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(5, 3)}, kChunkMiddle, pen.get(), nullptr, 0,
       kFillWinding, nullptr, kPointsBeziers);
  ops = testing::ParseXl(outBytes());
  ASSERT_EQ(opCodes(ops), (std::vector<std::uint8_t>{xl::kBezierRelPath, xl::kLineRelPath}));
  // The leftover point (5, 3) is sent as a step from the curve's end at (3, 3), which gives 2, 0,
  // and as an attribute instead of embedded data.
  EXPECT_EQ(ops[1].attrs.at(xl::kEndPoint).Int(0), 2);
  EXPECT_EQ(ops[1].attrs.at(xl::kEndPoint).Int(1), 0);
}

TEST_F(ShapesTest, HpglPaths) {
  open(testing::kPcl5e);
  TestPen pen = TestPen::Cosmetic(1);
  // A step n that is not negative is encoded here as 2n + 191, so 10 gives 211 (0xD3) and 0 gives
  // 191 (0xBF).
  path({Fix(10, 10), Fix(20, 10), Fix(20, 20)}, kWholeClosed, pen.get(), nullptr);
  // Encoded 10 and 0.
  EXPECT_EQ(out(), std::string("\x1B%0B") + kHpglPen + "PAPU10,10PMPE\xD3\xBF\xBF\xD3;PM2EP;");

  // An open sub-path lifts the pen; the first of two sub-paths closes with PM1.
  TestBrush black = TestBrush::Solid(0);
  path({Fix(0, 0), Fix(1, 0)}, kChunkFirst | kChunkWhole, nullptr, black.get());
  // There is no paint command yet: both sub-paths belong to one polygon, which the last chunk
  // fills.
  EXPECT_EQ(out(), "FT;PAPU0,0PMPE\xC1\xBF;PUPM1;");
  path({Fix(5, 5), Fix(5, 6)}, kChunkLast | kChunkWhole | kChunkClosed, nullptr, black.get(), 0,
       kFillEvenOdd);
  // The even-odd rule is the plain FP; the winding rule is written as FP1.
  EXPECT_EQ(out(), "PAPU5,5PE\xBF\xC1;PM2FP;");

  // Beziers.
  path({Fix(0, 0), Fix(1, 1), Fix(2, 2), Fix(3, 3), Fix(4, 5)}, kChunkMiddle, pen.get(), nullptr, 0,
       kFillWinding, nullptr, kPointsBeziers);
  EXPECT_EQ(out(), "PDBR1,1,2,2,3,3,1,2;");
  path({Fix(0, 0), Fix(1, 1), Fix(2, 3)}, kChunkMiddle, pen.get(), nullptr, 0, kFillWinding,
       nullptr, kPointsBeziers);
  // A leftover pair repeats its first point here too, so (1, 1) is both control points.
  EXPECT_EQ(out(), "PDBR1,1,1,1,2,3;");
}

TEST_F(ShapesTest, HpglStyledColouredPenAnchorsItsDashes) {
  open(testing::kPcl5e);
  pdev_->pcl5.hpgl2Mode = 1;
  TestPen pen = TestPen::Cosmetic(1, {3, 1});
  path({Fix(10, 10), Fix(20, 10)}, kChunkFirst | kChunkLast | kChunkWhole, pen.get(), nullptr,
       0x808080);
  // The anchor is set at the path's first point before the pen moves there, and AC alone at the
  // end resets it, so later drawings do not inherit it.
  const std::string text = out();
  EXPECT_NE(text.find(";SV2,2,0;PW0.085LA1,4LA2,4;AC10,10PAPU10,10PMPE"), std::string::npos);
  EXPECT_TRUE(text.ends_with("PUPM2EP;AC;")) << text;
}

TEST_F(ShapesTest, Pcl5siPathsUsePixelPlacement) {
  open(testing::kPcl5si);
  TestBrush black = TestBrush::Solid(0);
  path({Fix(0, 0), Fix(1, 0), Fix(1, 1)}, kWholeClosed, nullptr, black.get());
  EXPECT_EQ(out(), "\x1B%0BPP1FT;MC1,240PAPU0,0PMPE\xC1\xBF\xBF\xC1;PM2FP1MC0;");
  EXPECT_EQ(pdev_->pcl5.pixelPlacement, 1u);
  // Pixel placement is already on, so this chunk does not switch it on again.
  path({Fix(0, 0), Fix(1, 0)}, kChunkMiddle, nullptr, black.get());
  EXPECT_EQ(out(), "PE\xC1\xBF;;");
}

TEST_F(ShapesTest, PathClipHoldsUntilThePathIsPainted) {
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  const RECTL clip{0, 0, 100, 50};
  // The clip goes after the pen and before the first move, and its save stays open because the
  // path is not yet painted.
  path({Fix(1, 1), Fix(2, 1)}, kChunkFirst | kChunkWhole, pen.get(), nullptr, 0, kFillWinding,
       &clip);
  EXPECT_EQ(out(), std::string(kPsPen) + " gs 0 0 100 50 rc\n 1 1 m\n 1 0 L\n");
  EXPECT_EQ(pdev_->ps.drawn.clipPushed, 1u);
  // The second chunk passes the same pen and clip, but neither is written again; S paints both
  // sub-paths and gr then ends the clip.
  path({Fix(3, 3), Fix(3, 4)}, kChunkLast | kChunkWhole, pen.get(), nullptr, 0, kFillWinding,
       &clip);
  EXPECT_EQ(out(), " 3 3 m\n 0 1 L S gr\n");
  EXPECT_EQ(pdev_->ps.drawn.clipPushed, 0u);

  // No clip while a clip path is recorded, and nothing painted (the restore above made the
  // colour unknown).
  pdev_->clipPathDepth = 1;
  path({Fix(1, 1), Fix(2, 1)}, kWholeClosed, pen.get(), nullptr, 0, kFillWinding, &clip);
  EXPECT_EQ(out(), std::string(kPsPen) + " 1 1 m\n 1 0 L cp\n\n");
}

TEST_F(ShapesTest, PathRefusals) {
  open(testing::kPs);
  TestPen pen = TestPen::Cosmetic(1);
  // A path needs at least one line, so a single point or an empty list is refused before the pen
  // is written.
  EXPECT_EQ(path({Fix(1, 1)}, kWholeClosed, pen.get(), nullptr), 0);
  EXPECT_EQ(path({}, kWholeClosed, pen.get(), nullptr), 0);
  EXPECT_EQ(out(), "");
}

// ---- Clips.

TEST_F(ShapesTest, ClipPushAndPopPerLanguage) {
  // The same box has three spellings: corners for PCL XL and HP-GL/2, and for PostScript a corner
  // with the size 100 by 200.
  const RECTL dots{10, 20, 110, 220};
  open(testing::kXl);
  EXPECT_EQ(EmitClipPush(pdev_, dots), 1);
  auto ops = testing::ParseXl(outBytes());
  ASSERT_EQ(opCodes(ops), (std::vector<std::uint8_t>{xl::kPushGs, xl::kSetClipRectangle}));
  const auto& box = ops[1].attrs.at(xl::kBoundingBox);
  EXPECT_EQ(std::vector<long>({box.Int(0), box.Int(1), box.Int(2), box.Int(3)}),
            std::vector<long>({10, 20, 110, 220}));
  // Cleared by hand so that the check below proves the pop sets it; after a restore the current
  // colour is unknown.
  pdev_->xl.drawn.brushInvalid = 0;
  EXPECT_EQ(EmitClipPop(pdev_), 1);
  EXPECT_EQ(opCodes(testing::ParseXl(outBytes())), std::vector<std::uint8_t>{xl::kPopGs});
  EXPECT_EQ(pdev_->xl.drawn.brushInvalid, 1u);

  open(testing::kPcl5e);
  EmitClipPush(pdev_, dots);
  EXPECT_EQ(out(), "\x1B%0BIW10,20,110,220");
  pdev_->pcl5.drawn.brushInvalid = 0;
  EmitClipPop(pdev_);
  EXPECT_EQ(out(), "IW");
  EXPECT_EQ(pdev_->pcl5.drawn.brushInvalid, 1u);

  open(testing::kPs);
  EmitClipPush(pdev_, dots);
  EXPECT_EQ(out(), " gs 10 20 100 200 rc\n");
  // This flag is what lets the pop below tell an open save from none, so the second pop writes no
  // unmatched restore.
  EXPECT_EQ(pdev_->ps.drawn.clipPushed, 1u);
  EmitClipPop(pdev_);
  EXPECT_EQ(out(), " gr\n");
  // Nothing pushed: nothing to pop.
  EXPECT_EQ(EmitClipPop(pdev_), 1);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(EmitClipPush(nullptr, dots), 0);
}

}  // namespace
}  // namespace pallux::render
