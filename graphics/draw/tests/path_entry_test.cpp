// The path entry points and brush realization: what each language receives for rectangles,
// curves, closed figures, scaled pens and clips, the calls left to the engine, the ROP tables
// and the realized brushes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/draw/path_entry.h"
#include "graphics/draw/tests/draw_fixture.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"

namespace pallux::render {
namespace {

namespace eng = pallux::engine;
using testing::Fix;
using testing::TestBrush;

// Builds a path from whole pixel coordinates, which Fix turns into the 28.4 fixed point of the
// path interface (1 becomes 16). The first point is a move and every later one takes the given
// type, so a curve needs three points after the first for each Bezier segment. Closing ORs a flag
// into the type of the last point and adds no point; the list must therefore not be empty when
// closed is set.
eng::DevicePath figure(std::initializer_list<POINTL> points, bool closed,
                       BYTE type = eng::kPtLineTo) {
  eng::DevicePath path;
  for (const POINTL& p : points) {
    path.points.push_back(Fix(p.x, p.y));
    path.types.push_back(path.types.empty() ? eng::kPtMoveTo : type);
  }
  if (closed) path.types.back() |= eng::kPtCloseFigure;
  return path;
}

// Expected bytes written as testing::Hex text ("1B '%0B' ...").
std::string bytes(const std::string& hex) {
  const auto b = testing::Hex(hex);
  return std::string(b.begin(), b.end());
}

// The same notation for a failure message: printable runs quoted, other bytes in hex.
std::string hexText(const std::string& data) {
  // Walks the data once and opens or closes a quote only where the kind of byte changes, so 1B 25
  // 30 42 becomes 1B '%0B'. Spaces and apostrophes go out in hex, because inside a quoted run they
  // could not be told from the notation itself.
  std::string out;
  bool quoted = false;
  char hex[4];
  // The unsigned type matters: a negative char would be sign extended and printed by %02X as eight
  // digits, more than the buffer holds.
  for (unsigned char c : data) {
    const bool printable = c >= 0x20 && c < 0x7F && c != '\'' && c != ' ';
    if (printable != quoted) {
      if (quoted) out += "'";
      if (!out.empty() && out.back() != ' ') out += ' ';
      if (printable) out += "'";
      quoted = printable;
    }
    if (printable) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "%02X ", c);
      out += hex;
    }
  }
  if (quoted) out += "'";
  return out;
}

// Calls the driver's path entry points as the engine would, with a device surface and engine
// objects built for each call. A test calls open first, since that gives the surface its context,
// then draws through fill or stroke and compares what out returns.
class PathEntryTest : public testing::DrawTest {
 protected:
  // Hides the base version so that the surface always follows the context just opened. A test may
  // call it repeatedly, once per language; each call resets the surface and points dhpdev at the
  // new pdev_, which is what the entry points receive as their context.
  void open(WORD pdl, const std::function<void(DevmodeFull&)>& edit = nullptr) {
    testing::DrawTest::open(pdl, edit);
    surface_ = SURFOBJ{};
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    surface_.sizlBitmap = {4800, 6600};
    surface_.iBitmapFormat = BMF_24BPP;
    surface_.iType = STYPE_DEVICE;
  }

  // No region gives a clip without restrictions. The fixture owns just one clip, so each call
  // replaces the previous one and a pointer from an earlier call must not be used again.
  CLIPOBJ* clip(const std::optional<QRegion>& region) {
    clip_.reset(eng::createClip(region, surface_.sizlBitmap));
    return clip_.get();
  }

  // The default mix 0x0D0D is copy pen in both bytes, the low one for the foreground and the high
  // one for the background. The unrestricted clip is created only when the caller passes none;
  // creating it regardless would replace the clip the caller had just obtained from clip.
  BOOL fill(const eng::DevicePath& path, BRUSHOBJ* brush, MIX mix = 0x0D0D,
            FLONG options = FP_ALTERNATEMODE, CLIPOBJ* c = nullptr) {
    eng::Owned<PATHOBJ> p(eng::createPath(path));
    return DrvFillPath(&surface_, p.get(), c != nullptr ? c : clip(std::nullopt), brush, nullptr,
                       mix, options);
  }

  // The matrix holds the four scaling and rotation elements without any translation, and null
  // means identity. The path itself is already in device units, so the transform affects the pen
  // and not the points.
  BOOL stroke(const eng::DevicePath& path, const LINEATTRS* line, DWORD color = 0,
              const float m[4] = nullptr, CLIPOBJ* c = nullptr, MIX mix = 0x0D0D) {
    eng::Owned<PATHOBJ> p(eng::createPath(path));
    const float identity[4] = {1, 0, 0, 1};
    eng::Owned<XFORMOBJ> x(eng::createXform(m != nullptr ? m : identity));
    TestBrush brush = TestBrush::Solid(color);
    // The entry point takes a pointer to modifiable attributes; the copy lets one pen serve
    // several strokes and languages without carrying changes over.
    LINEATTRS copy = *line;
    return DrvStrokePath(&surface_, p.get(), c != nullptr ? c : clip(std::nullopt), x.get(),
                         brush.get(), nullptr, &copy, mix);
  }

  SURFOBJ surface_{};
  eng::Owned<CLIPOBJ> clip_;
};

// Five points, the last repeating the first, plus the close flag: 30 wide and 40 high. That is the
// form which the rectangle shortcut accepts.
const eng::DevicePath kSquare = figure({{10, 20}, {40, 20}, {40, 60}, {10, 60}, {10, 20}}, true);
// Relative to its start at (10, 10) the triangle runs (40, 0) and then (-20, 30), the numbers that
// recur in the expected output of each language.
const eng::DevicePath kTriangle = figure({{10, 10}, {50, 10}, {30, 40}}, true);
const eng::DevicePath kCurve =
    figure({{0, 0}, {0, 30}, {30, 30}, {30, 0}}, false, eng::kPtBezierTo);

// ---- What each language receives ----

TEST_F(PathEntryTest, PostScriptFillsAClosedAxisRectangleAsARectangle) {
  open(testing::kPs);
  TestBrush black = TestBrush::Solid(0x000000);
  // The rectangle is written as corner and size: 40 - 10 gives 30 and 60 - 20 gives 40. No path
  // operators appear around it.
  ASSERT_TRUE(fill(kSquare, black.get()));
  EXPECT_EQ(out(), " 10 20 30 40 0 g rf\n");
  // The same rectangle open and stroked is a path.
  testing::TestPen pen = testing::TestPen::Cosmetic();
  ASSERT_TRUE(stroke(figure({{10, 20}, {40, 20}, {40, 60}, {10, 60}}, false), pen.get()));
  EXPECT_EQ(out(), " [] 0 sd 0 g 1 lw 1 lc 1 lj\n 10 20 m\n 30 0 L 0 40 L -30 0 L S\n");
}

TEST_F(PathEntryTest, FillsPerLanguage) {
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  // In the HP-GL/2 text the relative moves 40, 0, -20, 30 are packed in base 64. A value is
  // doubled, plus one if negative: 80, 0, 41, 60. The last digit of each number is offset by 191,
  // earlier ones by 63, low digit first. So 80 is 16 + 1 * 64 and becomes 'O' C0, while the others
  // fit in one digit each: BF, E8 and FB.
  const Case cases[] = {
      {testing::kPs, " 0 g 10 10 m\n 40 0 L -20 30 L cp\n f\n"},
      // HP-GL/2 polyline-encoded points, filled with the winding rule.
      {testing::kPcl5, bytes("1B '%0BFT;PAPU10,10PMPEO' C0 BF E8 FB ';PM2FP1;'")},
      {testing::kXl,
       bytes("C0 F0 F8 ',{' C0 01 F8 03 'j' C0 00 F8 09 'c' C0 00 F8 '-x' C0 00 F8 05 "
             "'y' 85 D3 0A 00 0A 00 F8 'Lk' C1 02 00 F8 'M' C0 03 F8 'P' 9D FA 08 00 "
             "00 00 '(' 00 00 00 EC FF 1E 00 84 C0 00 F8 'Fn' 86")},
  };
  for (const Case& c : cases) {
    // Opening anew for each language also drops colours and pens remembered from the case before,
    // so every expected string starts from a fresh state.
    open(c.pdl);
    TestBrush gray = TestBrush::Solid(0x000000);
    ASSERT_TRUE(fill(kTriangle, gray.get(), 0x0D0D, FP_WINDINGMODE)) << c.pdl;
    // Reading the output also empties it, as the successive checks in other tests show. It is kept
    // in a variable because the comparison and the failure message both need it.
    const std::string got = out();
    EXPECT_EQ(got, c.bytes) << c.pdl << " " << hexText(got);
  }
}

// The curve starts at the origin, so its relative control points equal the absolute ones. In PCL
// XL they are three pairs of 16-bit values, hence the data length 0C (12 bytes). Painting a path
// there uses both brush and pen, so the stroke switches the brush off (04 'c'), just as a fill
// switches the pen off (05 'y').
TEST_F(PathEntryTest, CurvesPerLanguage) {
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  const Case cases[] = {
      {testing::kPs, " [] 0 sd 0 g 1 lw 1 lc 1 lj\n 0 0 m\n 0 30 30 30 30 0 C S\n"},
      {testing::kPcl5,
       bytes("1B '%0BLTSV;PW0.085LA1,4LA2,4;PAPU0,0PMPDBR0,30,30,30,30,0PUPM2EP;'")},
      {testing::kXl, bytes("C0 F0 F8 ',{' C0 00 F8 'Np' C0 01 F8 03 'j' C0 00 F8 09 'y' C0 00 F8 "
                           "'-x' C0 01 F8 'Kz' C0 01 F8 'Gq' C0 01 F8 'Hr' C0 00 F8 04 'c' 85 D3 "
                           "00 00 00 00 F8 'Lk' C1 03 00 F8 'M' C0 03 F8 'P' 95 FA 0C 00 00 00 00 "
                           "00 1E 00 1E 00 1E 00 1E 00 00 00 C0 00 F8 'Fn' 86")},
  };
  testing::TestPen pen = testing::TestPen::Cosmetic();
  for (const Case& c : cases) {
    open(c.pdl);
    ASSERT_TRUE(stroke(kCurve, pen.get())) << c.pdl;
    const std::string got = out();
    EXPECT_EQ(got, c.bytes) << c.pdl << " " << hexText(got);
  }
}

TEST_F(PathEntryTest, GeometricPensAreScaledByTheTransform) {
  open(testing::kPs);
  testing::TestPen pen = testing::TestPen::Geometric(2.0f);
  // A uniform scale by 3 turns the pen width of 2 into 6, while the points, already in device
  // units, stay where they are.
  const float scale[4] = {3, 0, 0, 3};
  ASSERT_TRUE(stroke(figure({{0, 0}, {100, 0}}, false), pen.get(), 0, scale));
  EXPECT_EQ(out(), " [] 0 sd 0 g 6 lw 1 lc 1 lj\n 0 0 m\n 100 0 L S\n");
  // Rotated by 90 degrees: the y-to-x element, made positive.
  const float rotated[4] = {0, 5, -5, 0};
  // The width is 2 * 5 = 10; using the negative element as it stands would give a negative width.
  // The gray setting is absent this time, because the colour has not changed since the first
  // stroke on the same context.
  ASSERT_TRUE(stroke(figure({{0, 0}, {100, 0}}, false), pen.get(), 0, rotated));
  EXPECT_EQ(out(), " [] 0 sd 10 lw 1 lc 1 lj\n 0 0 m\n 100 0 L S\n");
}

TEST_F(PathEntryTest, ARectangleClipIsPushedAroundThePathAndPopped) {
  struct Case {
    WORD pdl;
    std::string bytes;
  };
  // The clip at (5, 5), 20 wide and 30 high, is written as corner and size in PostScript, but as
  // two corners elsewhere: 5,5,25,35 in HP-GL/2 and 19 00 '#' 00 (25 and 35) in PCL XL. The pen
  // settings come before the state is saved, so restoring it does not undo them and the driver's
  // record of them stays valid. HP-GL/2 has no saved state here; an IW without parameters resets
  // the window.
  const Case cases[] = {
      {testing::kPs,
       " [] 0 sd 0 g 1 lw 1 lc 1 lj\n gs 5 5 20 30 rc\n 10 10 m\n 40 0 L -20 30 L "
       "cp\n S gr\n"},
      {testing::kPcl5, bytes("1B '%0BLTSV;PW0.085LA1,4LA2,4;IW5,5,25,35PAPU10,10PMPEO' C0 BF E8 FB "
                             "';PM2EPIW;'")},
      {testing::kXl,
       bytes("C0 F0 F8 ',{' C0 00 F8 'Np' C0 01 F8 03 'j' C0 00 F8 09 'y' C0 00 F8 "
             "'-x' C0 01 F8 'Kz' C0 01 F8 'Gq' C0 01 F8 'Hr' C0 00 F8 04 'ca' C0 00 "
             "F8 'S' E3 05 00 05 00 19 00 '#' 00 F8 'Bh' 85 D3 0A 00 0A 00 F8 'Lk' C1 "
             "02 00 F8 'M' C0 03 F8 'P' 9D FA 08 00 00 00 '(' 00 00 00 EC FF 1E 00 84 "
             "C0 00 F8 'Fn' 86 '`'")},
  };
  testing::TestPen pen = testing::TestPen::Cosmetic();
  for (const Case& c : cases) {
    open(c.pdl);
    // The clip is built anew for every language, since open only resets the surface and clip
    // replaces whatever the fixture held.
    ASSERT_TRUE(stroke(kTriangle, pen.get(), 0, nullptr, clip(QRegion(QRect(5, 5, 20, 30)))))
        << c.pdl;
    const std::string got = out();
    EXPECT_EQ(got, c.bytes) << c.pdl << " " << hexText(got);
  }
}

// ---- Calls that write nothing or are left to the engine ----

TEST_F(PathEntryTest, AFillThatChangesNothingWritesNothingOutsideAClipPath) {
  open(testing::kPs);
  TestBrush black = TestBrush::Solid(0x000000);
  EXPECT_TRUE(fill(kTriangle, black.get(), 0x0B0B));  // R2_NOP
  EXPECT_EQ(out(), "");
  // While the application builds a clip path through the escapes, the path is still written.
  pdev_->clipPathDepth = 1;
  EXPECT_TRUE(fill(kTriangle, black.get(), 0x0B0B));
  EXPECT_NE(out().find(" 10 10 m"), std::string::npos);
  pdev_->clipPathDepth = 0;
}

TEST_F(PathEntryTest, ComplexClipsAreLeftToTheEngine) {
  open(testing::kPs);
  // Two separate squares, (0, 0) to (10, 10) and (20, 20) to (30, 30). Their common bounds are 30
  // by 30, so clipping to the bounds would also paint the empty corners between them.
  const QRegion twoParts = QRegion(QRect(0, 0, 10, 10)) + QRegion(QRect(20, 20, 10, 10));
  TestBrush black = TestBrush::Solid(0x000000);
  testing::TestPen pen = testing::TestPen::Cosmetic();
  // FALSE hands the call back to the engine. That works only if nothing has been written yet, or
  // the figure would be drawn twice; the final check for empty output covers this for all the
  // calls.
  EXPECT_FALSE(stroke(kTriangle, pen.get(), 0, nullptr, clip(twoParts)));
  // Fills too, whatever the options say: the clip's bounds would paint outside the region.
  for (FLONG options : {FLONG{FP_ALTERNATEMODE}, FLONG{15}})
    EXPECT_FALSE(fill(kTriangle, black.get(), 0x0D0D, options, clip(twoParts)));
  eng::Owned<PATHOBJ> p(eng::createPath(kTriangle));
  LINEATTRS line = *pen.get();
  for (FLONG options : {FLONG{FP_WINDINGMODE}, FLONG{15}})
    EXPECT_FALSE(DrvStrokeAndFillPath(&surface_, p.get(), clip(twoParts), nullptr, black.get(),
                                      &line, black.get(), nullptr, 0x0D0D, options));
  EXPECT_EQ(out(), "");
}

TEST_F(PathEntryTest, ForeignContextsAreRefusedAndTheIgnoreSwitchSkipsDrawing) {
  open(testing::kPs);
  TestBrush black = TestBrush::Solid(0x000000);
  testing::TestPen pen = testing::TestPen::Cosmetic();
  LINEATTRS line = *pen.get();
  eng::Owned<PATHOBJ> p(eng::createPath(kTriangle));
  SURFOBJ foreign{};
  int notAContext = 0;
  // A pointer that is not null but does not lead to one of the driver's contexts, so a plain null
  // test would not be enough to refuse it.
  foreign.dhpdev = reinterpret_cast<DHPDEV>(&notAContext);
  // Cleared first so that an error left by earlier code cannot satisfy the check after the calls.
  SetLastError(0);
  EXPECT_FALSE(
      DrvStrokePath(&foreign, p.get(), nullptr, nullptr, black.get(), nullptr, &line, 0x0D0D));
  EXPECT_FALSE(DrvFillPath(&foreign, p.get(), nullptr, black.get(), nullptr, 0x0D0D, 1));
  EXPECT_FALSE(DrvStrokeAndFillPath(&foreign, p.get(), nullptr, nullptr, black.get(), &line,
                                    black.get(), nullptr, 0x0D0D, 1));
  EXPECT_FALSE(DrvRealizeBrush(black.get(), &foreign, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // With the switch set, the calls still return TRUE. FALSE would ask the engine to draw the
  // figure itself, which is not what skipping means.
  pdev_->psIgnore = 1;
  EXPECT_TRUE(fill(kTriangle, black.get()));
  EXPECT_TRUE(stroke(kTriangle, pen.get()));
  EXPECT_EQ(out(), "");
  pdev_->psIgnore = 0;
}

// Draws into a small memory band instead of the device surface. The band is visited once per pass,
// and the same fill must leave it untouched in the text pass yet change it in the graphics pass;
// both return TRUE, since the call is handled either way.
TEST_F(PathEntryTest, RasterModeRendersInTheGraphicsPassOnly) {
  open(testing::kPcl5, [](DevmodeFull& s) { s.priv.RasterMode = 1; });
  // Width 0 and a null buffer let the engine choose the row length and allocate the bits. At one
  // bit per pixel, 32 pixels take exactly 4 bytes, and top-down order puts row 0 at pvScan0.
  HSURF band =
      reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{32, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* so = EngLockSurface(band);
  // A bitmap created this way does not carry the driver's context, which the entry point looks for
  // on the surface it is given.
  so->dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  RECTL all{0, 0, 32, 8};
  EngEraseSurface(so, &all, 1);  // white
  eng::Owned<PATHOBJ> p(eng::createPath(figure({{8, 2}, {24, 2}, {24, 6}, {8, 6}}, true)));
  eng::Owned<CLIPOBJ> c(eng::createClip(std::nullopt, so->sizlBitmap));
  eng::Owned<BRUSHOBJ> black(eng::createSolidBrush(0x000000, so));
  // Row 3 lies inside the rectangle, which covers rows 2 to 5. Its x range of 8 to 24 begins and
  // ends on byte boundaries, so whole bytes can be compared and the outer two show that nothing
  // spills over.
  const BYTE* row3 = static_cast<BYTE*>(so->pvScan0) + 3 * so->lDelta;
  pdev_->bandState = kBandText;
  EXPECT_TRUE(DrvFillPath(so, p.get(), c.get(), black.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(row3[1], 0xFF);
  pdev_->bandState = kBandGraphics;
  EXPECT_TRUE(DrvFillPath(so, p.get(), c.get(), black.get(), nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(row3[0], 0xFF);
  EXPECT_EQ(row3[1], 0x00);  // pixels 8 to 23 black (0)
  EXPECT_EQ(row3[2], 0x00);
  EXPECT_EQ(row3[3], 0xFF);
  EXPECT_EQ(out(), "");  // nothing goes out as vectors
  // The lock is released before the bitmap is deleted; row3 and so must not be used after this.
  EngUnlockSurface(so);
  EngDeleteSurface(band);
}

TEST_F(PathEntryTest, AnInvertedFrameHasItsBottomEdgeRaisedOneUnit) {
  // Stroked in pieces, so that the rectangle shortcut does not take it.
  const std::vector<POINTFIX> frame{Fix(10, 20), Fix(40, 20), Fix(40, 60), Fix(10, 60),
                                    Fix(10, 20)};
  testing::TestPen pen = testing::TestPen::Cosmetic();
  open(testing::kPs);
  // PathDispatch is called directly here, so the test itself says that the points are joined by
  // lines.
  pdev_->pointType = kPointsLines;
  // With the inverting operation 5A0049 the bottom edge moves from y 60 to 59: the sides are
  // written as 39 and -39, and the figure still returns to its start. The same points with the
  // copy operation F00021 below keep the full 40.
  ASSERT_EQ(PathDispatch(pdev_, kPathModeWinding, 5, frame.data(), pen.get(), nullptr, nullptr,
                         kChunkFirst | kChunkBegin, 0, 0x5A0049),
            1);
  EXPECT_NE(out().find(" 10 20 m\n 30 0 L 0 39 L -30 0 L 0 -39 L"), std::string::npos);
  ASSERT_EQ(PathDispatch(pdev_, kPathModeWinding, 5, frame.data(), pen.get(), nullptr, nullptr,
                         kChunkFirst | kChunkBegin, 0, 0xF00021),
            1);
  EXPECT_NE(out().find(" 30 0 L 0 40 L -30 0 L 0 -40 L"), std::string::npos);
  // A mode number that the dispatcher does not handle gives 0 instead of drawing.
  EXPECT_EQ(PathDispatch(pdev_, 21, 5, frame.data(), pen.get(), nullptr, nullptr, 0, 0, 0), 0);
}

// ---- Tables ----

TEST(PathEntryRules, AxisRectangles) {
  struct Case {
    const char* name;
    std::vector<POINTFIX> points;
    int result;
    RECTL rect;
  };
  // The rectangles are in sixteenths of a pixel, as the points are: 1, 2, 5 and 9 become 16, 32,
  // 80 and 144. The result is ordered left, top, right, bottom whichever corner comes first and
  // whichever way the edges run. A fifth point is accepted only if it repeats the first.
  const Case cases[] = {
      {"horizontal edge first", {Fix(1, 2), Fix(5, 2), Fix(5, 9), Fix(1, 9)}, 1, {16, 32, 80, 144}},
      {"vertical edge first", {Fix(5, 9), Fix(5, 2), Fix(1, 2), Fix(1, 9)}, 1, {16, 32, 80, 144}},
      {"closed on the first point",
       {Fix(1, 2), Fix(5, 2), Fix(5, 9), Fix(1, 9), Fix(1, 2)},
       1,
       {16, 32, 80, 144}},
      {"fifth point elsewhere", {Fix(1, 2), Fix(5, 2), Fix(5, 9), Fix(1, 9), Fix(1, 3)}, 0, {}},
      {"no height", {Fix(1, 2), Fix(5, 2), Fix(5, 2), Fix(1, 2)}, 0, {}},
      {"slanted", {Fix(1, 2), Fix(5, 3), Fix(5, 9), Fix(1, 9)}, 0, {}},
      {"three points", {Fix(1, 2), Fix(5, 2), Fix(5, 9)}, 0, {}},
  };
  for (const Case& c : cases) {
    // Filled with ones so that a refusal is seen to clear the rectangle; leaving it untouched
    // would fail the comparison with zeros.
    RECTL out{1, 1, 1, 1};
    EXPECT_EQ(PathIsAxisRect(c.points.data(), static_cast<int>(c.points.size()), &out), c.result)
        << c.name;
    EXPECT_EQ(out.left, c.rect.left) << c.name;
    EXPECT_EQ(out.top, c.rect.top) << c.name;
    EXPECT_EQ(out.right, c.rect.right) << c.name;
    EXPECT_EQ(out.bottom, c.rect.bottom) << c.name;
  }
}

// Checks two steps in a row: a mix becomes a ROP4, then the ROP4 becomes a Windows raster
// operation. The second argument of RopToGdiRop selects the PostScript rules and the third is the
// default for codes without an entry of their own.
TEST(PathEntryRules, MixesBecomeRops) {
  struct Case {
    MIX mix;
    DWORD rop4;
    DWORD postScript;
    DWORD other;
  };
  // Each byte of the mix is translated separately: in 0x0B0D the background 0B gives AA and the
  // foreground 0D gives F0, so the ROP4 is AAF0. A code not in the table is moved up eight bits
  // outside PostScript, 0F0F becoming 0F0F00, while PostScript falls back on the default.
  const Case cases[] = {
      {0x0D0D, 0xF0F0, 0xF00021, 0xF00021},  // copy pen
      {0x0101, 0x0000, 0x000042, 0x000042},  // black
      {0x1010, 0xFFFF, 0xFF0062, 0xFF0062},  // white (16: low nibble 0)
      {0x0707, 0x5A5A, 0x5A0049, 0x5A0049},  // xor pen: pattern invert
      {0x0B0B, 0xAAAA, 0xAA0029, 0xAA0029},  // nop
      {0x0B0D, 0xAAF0, 0xF00021, 0xF00021},  // copy pen on a nop background
      {0x0404, 0x0F0F, 0xF00021, 0x0F0F00},  // not copy pen: other languages shift it
      {0x0B04, 0xAA0F, 0xF00021, 0xF00021},  // background nop keeps the default
      {0x0A0A, 0xA5A5, 0xF00021, 0xA5A500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MixToRop4(c.mix), c.rop4) << c.mix;
    EXPECT_EQ(RopToGdiRop(c.rop4, 1, 0xF00021), c.postScript) << c.mix;
    EXPECT_EQ(RopToGdiRop(c.rop4, 0, 0xF00021), c.other) << c.mix;
  }
  EXPECT_EQ(RopToGdiRop(0xA0A0, 1, 0xF00021), 0x5A0049u);
  // The default is 0 in this call and the next, so a nonzero result must come from the conversion
  // itself. In CCAA the high byte decides, giving the source copy operation.
  EXPECT_EQ(RopToGdiRop(0x3333, 0, 0), 0x330008u);
  EXPECT_EQ(RopToGdiRop(0xCCAA, 0, 0), 0xCC0020u);
}

TEST(PathEntryRules, ClipBoundsPenDefaultsAndSurfaceRectangle) {
  eng::Owned<CLIPOBJ> trivial(eng::createClip(std::nullopt, SIZEL{50, 50}));
  eng::Owned<CLIPOBJ> rect(eng::createClip(QRegion(QRect(3, 4, 10, 20)), SIZEL{50, 50}));
  // Preset to nines so that the zeros expected for an unrestricted clip are seen to be written.
  RECTL out{9, 9, 9, 9};
  ClipGetBounds(trivial.get(), &out);
  EXPECT_EQ(out.right, 0);
  // Right and bottom are exclusive: a top of 4 plus a height of 20 gives 24.
  ClipGetBounds(rect.get(), &out);
  EXPECT_EQ(out.left, 3);
  EXPECT_EQ(out.bottom, 24);
  ClipGetBounds(nullptr, &out);
  EXPECT_EQ(out.bottom, 0);

  LINEATTRS line{};
  line.elWidth.l = 7;
  PenInitDefaults(&line, nullptr);
  EXPECT_EQ(line.elWidth.l, 7);  // untouched without a brush
  BRUSHOBJ brush{};
  PenInitDefaults(&line, &brush);
  EXPECT_EQ(line.fl, 13u);
  EXPECT_EQ(line.iEndCap, ENDCAP_ROUND);
  EXPECT_EQ(line.elWidth.l, 0);

  SURFOBJ so{};
  so.sizlBitmap = {640, 480};
  SurfaceGetRect(&so, &out);
  EXPECT_EQ(out.right, 640);
  EXPECT_EQ(out.bottom, 480);
}

TEST(PathEntryRules, BrushColours) {
  DWORD out = 0;
  EXPECT_EQ(BrushGetColor(nullptr, &out), 0xFFFFFFu);
  EXPECT_EQ(out, 0xFFFFFFu);
  // Only the low 24 bits are a colour, so the leading 12 is dropped. The second argument is
  // optional, as the null pointers here show.
  TestBrush solid = TestBrush::Solid(0x12345678);
  EXPECT_EQ(BrushGetColor(solid.get(), nullptr), 0x345678u);
  TestBrush pattern = TestBrush::Pattern(8, 1, {0x55}, 0x111111, 0x222222);
  EXPECT_EQ(BrushGetColor(pattern.get(), nullptr), 0x222222u);  // the foreground
  // A brush that cannot be realized draws in black.
  BRUSHOBJ unrealized{kBrushNotSolid, nullptr, 0};
  EXPECT_EQ(BrushGetColor(&unrealized, nullptr), 0x000000u);
}

// ---- Realized brushes ----

class RealizeTest : public PathEntryTest {
 protected:
  // Releases what the helpers collected before the base class does its own teardown, which
  // therefore has to stay last.
  void TearDown() override {
    for (HSURF b : bitmaps_) EngDeleteSurface(b);
    for (XLATEOBJ* x : xlates_) eng::deleteXlate(x);
    brushes_.clear();
    PathEntryTest::TearDown();
  }

  // A top-down pattern bitmap whose rows all hold `row`.
  SURFOBJ* pattern(ULONG format, LONG width, LONG height, const std::vector<BYTE>& row) {
    // The row length is chosen by the engine and padded to 4 bytes. The loop fills the padding too
    // by repeating the given bytes, so a one-byte row covers the line; a row meant to mark only
    // the pixels must spell out its padding, as in {A5, F0, 0, 0} for 12 one-bit pixels.
    HSURF bitmap = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    bitmaps_.push_back(bitmap);
    SURFOBJ* so = EngLockSurface(bitmap);
    for (LONG y = 0; y < height; ++y)
      for (std::size_t k = 0; k < static_cast<std::size_t>(so->lDelta); ++k)
        static_cast<BYTE*>(so->pvScan0)[y * so->lDelta + static_cast<LONG>(k)] =
            row[k % row.size()];
    EngUnlockSurface(so);
    return EngLockSurface(bitmap);  // stays locked until the bitmap is deleted
  }

  XLATEOBJ* table(std::vector<ULONG> colors) {
    // The list is stored so that the address handed to createXlate stays good for the whole test.
    // When the outer vector grows, the inner ones are moved and their elements keep their place.
    colors_.push_back(std::move(colors));
    const auto& c = colors_.back();
    xlates_.push_back(eng::createXlate({PAL_INDEXED, c.data(), static_cast<ULONG>(c.size())},
                                       {PAL_RGB, nullptr, 0}));
    return xlates_.back();
  }

  // Realizes a brush of that kind; the realization the driver allocated, or null.
  const RealizedBrush* realize(eng::DeviceBrush::Kind kind, SURFOBJ* patternSurface,
                               XLATEOBJ* xlate, ULONG hatch, BOOL expected = TRUE) {
    eng::DeviceBrush b;
    b.kind = kind;
    b.color = 0x123456;
    // The brush is kept in the fixture, not in a local, because the returned realization lives in
    // memory attached to it. A realization that failed before allocating gives null.
    brushes_.emplace_back(eng::createBrush(b, &surface_));
    BRUSHOBJ* brush = brushes_.back().get();
    EXPECT_EQ(DrvRealizeBrush(brush, &surface_, patternSurface, nullptr, xlate, hatch), expected);
    return static_cast<const RealizedBrush*>(eng::brushAllocation(brush));
  }

  // The one-bit rows of a 16 x 16 block of one colour, dithered as the driver dithers.
  std::vector<BYTE> ditheredRows(DWORD rgb) {
    // The colour has red in its lowest byte. All 256 pixels start with the same gray, and the
    // dither then packs its result in place: each row still begins 16 bytes after the last, but
    // only its first 2 bytes hold the 16 one-bit pixels. The copy below gathers these into 32
    // consecutive bytes.
    std::vector<BYTE> gray(16 * 16,
                           RgbToGray(pdev_, static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                                     static_cast<BYTE>(rgb >> 16)));
    GrayBlock block;
    block.width = block.height = block.stride = 16;
    block.bits = gray.data();
    DitherTo1bpp(pdev_, &block);
    std::vector<BYTE> rows;
    for (int y = 0; y < 16; ++y) rows.insert(rows.end(), &gray[y * 16], &gray[y * 16] + 2);
    return rows;
  }

  std::vector<HSURF> bitmaps_;
  std::vector<XLATEOBJ*> xlates_;
  std::vector<std::vector<ULONG>> colors_;
  std::vector<eng::Owned<BRUSHOBJ>> brushes_;
};

TEST_F(RealizeTest, SolidColoursAndHatches) {
  open(testing::kPs);
  const RealizedBrush* solid = realize(eng::DeviceBrush::Kind::Solid, nullptr, nullptr, 0);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->kind, kBrushSolid);
  EXPECT_EQ(solid->firstColor, 0x123456u);
  EXPECT_EQ(solid->secondColor, 0xFFFFFFu);

  // Without a colour table: white lines on black.
  const RealizedBrush* plain = realize(eng::DeviceBrush::Kind::Hatch, nullptr, nullptr, 4);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->kind, kBrushHatch);
  EXPECT_EQ(plain->hatch, 4u);
  EXPECT_EQ(plain->width, 32);
  EXPECT_EQ(plain->height, 8);
  EXPECT_EQ(plain->secondColor, 0xFFFFFFu);
  EXPECT_EQ(plain->firstColor, 0x000000u);
  // For a hatch, the first table entry goes to secondColor and the second to firstColor. One-bit
  // patterns store them the other way round, entry 0 in firstColor, so the two cases cannot share
  // one assignment.
  const RealizedBrush* coloured =
      realize(eng::DeviceBrush::Kind::Hatch, nullptr, table({0x0000FF, 0x00FF00}), 1);
  ASSERT_NE(coloured, nullptr);
  EXPECT_EQ(coloured->secondColor, 0x0000FFu);  // the table's first colour: the lines
  EXPECT_EQ(coloured->firstColor, 0x00FF00u);
}

TEST_F(RealizeTest, OneBitPatternsKeepTheirRows) {
  open(testing::kPs);
  SURFOBJ* bits = pattern(BMF_1BPP, 12, 3, {0xA5, 0xF0, 0, 0});
  const RealizedBrush* r =
      realize(eng::DeviceBrush::Kind::Pattern, bits, table({0x00FF00, 0xFF0000}), 6);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, kBrushPattern);
  EXPECT_EQ(r->width, 12);
  EXPECT_EQ(r->height, 3);
  EXPECT_EQ(r->firstColor, 0x00FF00u);
  EXPECT_EQ(r->secondColor, 0xFF0000u);
  // The rows are stored without the bitmap's padding: 12 pixels round up to 2 bytes, so row y
  // starts at 2 * y although the source rows are 4 bytes apart.
  const BYTE* rows = RealizedBrushBits(r);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(rows[2 * y], 0xA5) << y;
    EXPECT_EQ(rows[2 * y + 1], 0xF0) << y;
  }
}

TEST_F(RealizeTest, DeeperPatternsAreGraysOfTheirColoursDithered) {
  open(testing::kPs);
  struct Case {
    const char* name;
    ULONG format;
    std::vector<BYTE> pixel;
    std::vector<ULONG> palette;
    DWORD rgb;  // the colour the pixel stands for
  };
  // Pixels are given as stored in memory: E0 07 is the little-endian word 07E0, six green bits
  // set, while 24 and 32 bits start with blue. Blue is the high byte of the colour value, hence
  // FF0000. An index of 5 in a table of two entries gives black, and the 4-bit byte 11 holds two
  // pixels of index 1.
  const Case cases[] = {
      {"16 bits 5-6-5 green", BMF_16BPP, {0xE0, 0x07}, {}, 0x00FF00},
      {"24 bits blue, green, red", BMF_24BPP, {0xFF, 0x00, 0x00}, {}, 0xFF0000},
      {"32 bits in the same order", BMF_32BPP, {0x00, 0x00, 0xFF, 0x00}, {}, 0x0000FF},
      {"8 bits through the table", BMF_8BPP, {0x01}, {0x000000, 0x00FFFF}, 0x00FFFF},
      {"8 bits past the table", BMF_8BPP, {0x05}, {0xFFFFFF, 0xFFFFFF}, 0x000000},
      {"4 bits", BMF_4BPP, {0x11}, {0x000000, 0x808080}, 0x808080},
  };
  for (const Case& c : cases) {
    SURFOBJ* bits = pattern(c.format, 16, 16, c.pixel);
    XLATEOBJ* xlate = c.palette.empty() ? nullptr : table(c.palette);
    const RealizedBrush* r = realize(eng::DeviceBrush::Kind::Pattern, bits, xlate, 6);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->firstColor, 0x000000u) << c.name;
    EXPECT_EQ(r->secondColor, 0xFFFFFFu) << c.name;
    const BYTE* rows = RealizedBrushBits(r);
    // The pattern is 16 by 16 like the reference block, so its 32 bytes can be compared directly,
    // without allowing for tiling.
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 32), ditheredRows(c.rgb)) << c.name;
  }
  // The grays tell the colours apart (green is lighter than red is lighter than blue).
  EXPECT_NE(ditheredRows(0x00FF00), ditheredRows(0x0000FF));
  // Without these differences the comparisons above could pass even if the driver mixed up the
  // channels.
  EXPECT_NE(ditheredRows(0x0000FF), ditheredRows(0xFF0000));
}

TEST_F(RealizeTest, PatternsThatCannotBeRealized) {
  open(testing::kPs);
  // Indexed pixels without the translation's colours.
  SURFOBJ* bits = pattern(BMF_8BPP, 4, 4, {0x01});
  // Refusal must also leave the brush without an allocation, which is why null is expected besides
  // FALSE.
  EXPECT_EQ(realize(eng::DeviceBrush::Kind::Pattern, bits, nullptr, 6, FALSE), nullptr);
  // A pattern index without a pattern.
  SetLastError(0);
  realize(eng::DeviceBrush::Kind::Pattern, nullptr, nullptr, 6, FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A brush the engine did not make has nowhere to put its realization.
  BRUSHOBJ plain{kBrushNotSolid, nullptr, 0};
  EXPECT_FALSE(DrvRealizeBrush(&plain, &surface_, nullptr, nullptr, nullptr, 2));
}

}  // namespace
}  // namespace pallux::render
