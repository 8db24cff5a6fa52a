// Drawing calls as the back end receives them: figures in 28.4 device points, the modes of the
// state, rectangle and region fills with their ROPs, and the path bracket.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::engine::DrawCall;
using pallux::engine::DrawOp;
using pallux::testing::RecordingHandle;

// Whole device dots of a call's points.
std::vector<POINT> dots(const DrawCall& call) {
  std::vector<POINT> out;
  // 28.4 fixed point has 16 steps to a dot. The division drops the fraction towards zero, so 95.5
  // dots, stored as 1528, reads as 95.
  for (const POINTFIX& p : call.path.points) out.push_back(POINT{p.x / 16, p.y / 16});
  return out;
}

TEST(Shapes, RectanglesLeaveOutTheirRightAndBottomEdgesOnlyInTheCompatibleMode) {
  RecordingHandle dc;
  ASSERT_TRUE(Rectangle(dc, 10, 20, 110, 70));
  // Changed between two identical calls, so draws[0] is from the compatible mode and draws[1] from
  // the advanced one.
  SetGraphicsMode(dc, GM_ADVANCED);
  ASSERT_TRUE(Rectangle(dc, 10, 20, 110, 70));
  ASSERT_EQ(dc->draws.size(), 2u);
  struct Case {
    LONG right;
    LONG bottom;
  } expected[] = {{109, 69}, {110, 70}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DrawCall& call = dc->draws[i];
    EXPECT_EQ(call.op, DrawOp::StrokeAndFill);
    ASSERT_EQ(call.path.types.size(), 4u);
    EXPECT_EQ(call.path.types[0], PT_MOVETO);
    // Four points are enough for the four sides: the last line carries the close flag, and closing
    // draws the side back to the start.
    EXPECT_EQ(call.path.types[3], PT_LINETO | PT_CLOSEFIGURE);
    // The minimums start far above and the maximums at 0, below the coordinates used here, so the
    // box comes out the same whichever corner the figure starts from.
    LONG right = 0, bottom = 0, left = 1 << 20, top = 1 << 20;
    for (POINT p : dots(call)) {
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
      left = std::min(left, p.x);
      top = std::min(top, p.y);
    }
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(right, expected[i].right);
    EXPECT_EQ(bottom, expected[i].bottom);
  }
}

TEST(Shapes, EllipsesAndArcsStayBeziersAndFollowTheArcDirection) {
  RecordingHandle dc;
  SetGraphicsMode(dc, GM_ADVANCED);
  ASSERT_TRUE(Ellipse(dc, 0, 0, 200, 100));
  const DrawCall& ellipse = dc->draws.at(0);
  // Each quarter is one Bezier curve of three points, so 1 + 4 * 3 = 13.
  ASSERT_EQ(ellipse.path.points.size(), 13u);  // a start and four quarter curves
  for (std::size_t i = 1; i < 13; ++i)
    EXPECT_EQ(ellipse.path.types[i] & ~PT_CLOSEFIGURE, PT_BEZIERTO);
  EXPECT_EQ(ellipse.path.types[12] & PT_CLOSEFIGURE, PT_CLOSEFIGURE);
  // The figure starts at the right-hand point. In the advanced mode the box is the full 200 x 100,
  // which puts that point at (200, 50).
  EXPECT_EQ(dots(ellipse)[0].x, 200);
  EXPECT_EQ(dots(ellipse)[0].y, 50);

  // From the right-hand point to the top one: a quarter counterclockwise, three quarters
  // clockwise.
  struct Case {
    int direction;
    // One start point and three for each quarter turn: 4 for one quarter and 10 for three.
    std::size_t points;
    POINT passes;  // the end of the first curve
  } cases[] = {{AD_COUNTERCLOCKWISE, 4, {100, 0}}, {AD_CLOCKWISE, 10, {100, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    dc->draws.clear();
    SetArcDirection(dc, c.direction);
    // The last four numbers are two points that give directions from the centre (100, 50). (300,
    // 50) lies straight to the right and starts the arc, and (100, -40) lies straight above and
    // ends it.
    ASSERT_TRUE(Arc(dc, 0, 0, 200, 100, 300, 50, 100, -40));
    const DrawCall& arc = dc->draws.at(0);
    EXPECT_EQ(arc.op, DrawOp::Stroke);
    ASSERT_EQ(arc.path.points.size(), c.points);
    // Point 3 ends the first quarter: the top of the ellipse going counterclockwise, its bottom
    // going clockwise. This tells the two directions apart even where the count would not.
    EXPECT_EQ(dots(arc)[3].x, c.passes.x);
    EXPECT_EQ(dots(arc)[3].y, c.passes.y);
  }
  EXPECT_EQ(SetArcDirection(dc, 3), 0);

  // The direction is the page's: with y running up (MM_LOENGLISH) a counterclockwise arc from
  // the right-hand point still passes over the top.
  dc->draws.clear();
  // The loop ended on the clockwise direction, so it is set again for this part.
  SetArcDirection(dc, AD_COUNTERCLOCKWISE);
  SetMapMode(dc, MM_LOENGLISH);
  ASSERT_TRUE(Arc(dc, 0, 0, 200, -100, 300, -50, 100, 40));
  const DrawCall& flipped = dc->draws.at(0);
  ASSERT_EQ(flipped.path.points.size(), 4u);
  // A unit of MM_LOENGLISH is six dots here, so the top of the ellipse at logical (100, 0) lands
  // on device (600, 0).
  EXPECT_EQ(dots(flipped)[3].x, 600);
  EXPECT_EQ(dots(flipped)[3].y, 0);
  SetMapMode(dc, MM_TEXT);

  // A pie comes back through the centre and closes; a chord just closes.
  dc->draws.clear();
  SetArcDirection(dc, AD_COUNTERCLOCKWISE);
  ASSERT_TRUE(Pie(dc, 0, 0, 200, 100, 300, 50, 100, -40));
  ASSERT_TRUE(Chord(dc, 0, 0, 200, 100, 300, 50, 100, -40));
  const DrawCall& pie = dc->draws.at(0);
  EXPECT_EQ(pie.op, DrawOp::StrokeAndFill);
  // The quarter arc takes four points and the centre is the fifth. Closing from there draws the
  // second straight side back to the arc's start.
  ASSERT_EQ(pie.path.points.size(), 5u);
  EXPECT_EQ(dots(pie)[4].x, 100);
  EXPECT_EQ(dots(pie)[4].y, 50);
  EXPECT_EQ(pie.path.types[4], PT_LINETO | PT_CLOSEFIGURE);
  // A chord adds no point of its own: the close flag on the end of the curve makes the straight
  // side.
  EXPECT_EQ(dc->draws.at(1).path.types.back() & PT_CLOSEFIGURE, PT_CLOSEFIGURE);
}

TEST(Shapes, AnInsideFramePenKeepsItsStrokeInsideTheBox) {
  RecordingHandle dc;
  // The pen is 10 wide, so the figure moves in by half of that, 5 dots. In the compatible mode the
  // box of 101 runs from 0 to 100, and its right-hand point comes to 95.
  HPEN frame = CreatePen(PS_INSIDEFRAME, 10, 0);
  SelectObject(dc, frame);
  ASSERT_TRUE(Ellipse(dc, 0, 0, 101, 101));
  const auto p = dots(dc->draws.at(0));
  EXPECT_EQ(p[0].x, 95);  // the right-hand point of the box 5 dots in
  // The figure shrinks to make room and the pen keeps its full width.
  EXPECT_FLOAT_EQ(dc->draws[0].pen.width, 10);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(frame);
}

TEST(Lines, TheCurrentPositionLinksLineToPolylineToAndArcTo) {
  RecordingHandle dc;
  POINT old{};
  ASSERT_TRUE(MoveToEx(dc, 10, 10, &old));
  EXPECT_EQ(old.x, 0);
  ASSERT_TRUE(LineTo(dc, 20, 10));
  const POINT more[] = {{20, 20}, {30, 20}};
  ASSERT_TRUE(PolylineTo(dc, more, 2));
  const POINT curve[] = {{40, 20}, {40, 30}, {30, 30}};
  ASSERT_TRUE(PolyBezierTo(dc, curve, 3));
  POINT at{};
  ASSERT_TRUE(GetCurrentPositionEx(dc, &at));
  // The position follows the last point of the curve, not its control points.
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 30);
  // MoveToEx sets the position without drawing, so there is one figure each for LineTo, PolylineTo
  // and PolyBezierTo.
  ASSERT_EQ(dc->draws.size(), 3u);
  EXPECT_EQ(dots(dc->draws[1])[0].x, 20);  // each starts where the last one ended
  EXPECT_EQ(dc->draws[2].path.types,
            (std::vector<BYTE>{PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO}));
  // ArcTo draws a line to the arc's start and leaves the position at its end.
  ASSERT_TRUE(ArcTo(dc, 0, 0, 100, 100, 200, 50, 50, -100));
  const auto p = dots(dc->draws.at(3));
  // Point 0 is the old position (30, 30), where the curve ended, and point 1 is the start of the
  // arc. The line between them belongs to the same figure.
  EXPECT_EQ(p[0].x, 30);
  EXPECT_EQ(p[1].x, 99);  // compatible mode: the box is 0..99
  ASSERT_TRUE(GetCurrentPositionEx(dc, &at));
  // The box from 0 to 99 has its middle at 49.5, and the position is kept in whole units, so the
  // arc's end at the top reads as 50.
  EXPECT_EQ(at.x, 50);
  EXPECT_EQ(at.y, 0);
  // Polyline ignores and keeps the position.
  const POINT line[] = {{0, 0}, {5, 5}};
  ASSERT_TRUE(Polyline(dc, line, 2));
  ASSERT_TRUE(GetCurrentPositionEx(dc, &at));
  // Had Polyline moved the position, x would now be 5, the end of its line.
  EXPECT_EQ(at.x, 50);
}

TEST(Lines, ContextsDrawnOnFromInsideAnotherOnesFigureKeepTheirPointsApart) {
  // The back end of one context draws lines on another while it is handed each figure: every
  // call carries its own points, and the outer context's next line starts where its last ended.
  RecordingHandle outer, inner;
  // Makes the figures of each round different: the first uses 7 and 100, the second 14 and 200.
  // Points left over from an earlier round would therefore show.
  LONG nested = 0;
  // Runs while the outer context is handing over a figure. The inner context has no such function
  // set, so the nesting stops at one level.
  outer->whileDrawing = [&] {
    ++nested;
    const POINT line[] = {{100 * nested, 0}, {100 * nested, 50}, {0, 0}};
    // The inner context keeps a position of its own. The first line runs from (0, 0) to (7, 7) and
    // the second from there to (14, 14), since the Polyline in between leaves the position alone.
    EXPECT_TRUE(LineTo(inner, 7 * nested, 7 * nested));
    EXPECT_TRUE(Polyline(inner, line, 3));
  };
  ASSERT_TRUE(MoveToEx(outer, 10, 20, nullptr));
  ASSERT_TRUE(LineTo(outer, 30, 40));
  ASSERT_TRUE(LineTo(outer, 50, 60));
  // Lists x and y in turn as plain numbers, because POINT has no comparison that a vector could
  // use.
  const auto coordinates = [](const DrawCall& call) {
    std::vector<LONG> out;
    for (POINT p : dots(call)) out.insert(out.end(), {p.x, p.y});
    return out;
  };
  ASSERT_EQ(outer->draws.size(), 2u);
  EXPECT_EQ(coordinates(outer->draws[0]), (std::vector<LONG>{10, 20, 30, 40}));
  EXPECT_EQ(coordinates(outer->draws[1]), (std::vector<LONG>{30, 40, 50, 60}));
  // In the order drawn: a line and then a polyline for each of the two outer figures.
  const std::vector<std::vector<LONG>> drawnInside = {
      {0, 0, 7, 7}, {100, 0, 100, 50, 0, 0}, {7, 7, 14, 14}, {200, 0, 200, 50, 0, 0}};
  ASSERT_EQ(inner->draws.size(), drawnInside.size());
  for (std::size_t i = 0; i < drawnInside.size(); ++i)
    EXPECT_EQ(coordinates(inner->draws[i]), drawnInside[i]) << "figure " << i;
}

TEST(Lines, PointCountsOutsideWhatEachCallTakesAreRefused) {
  RecordingHandle dc;
  // The coordinates play no part here, so they are all zero. Seven points cover the largest count
  // passed below.
  const POINT p[7] = {};
  // The first figure is valid with two points and the second is not. One bad count must refuse the
  // whole call.
  const DWORD twoAndOne[] = {2, 1};
  const INT polygonCounts[] = {3, 1};
  // The calls are made while this array is filled, one after another, and the loop merely looks at
  // their results.
  struct Case {
    const char* name;
    BOOL result;
  } cases[] = {
      {"polyline of one", Polyline(dc, p, 1)},
      {"polyline of none", Polyline(dc, nullptr, 2)},
      {"bezier of five", PolyBezier(dc, p, 5)},
      {"bezier of one", PolyBezier(dc, p, 1)},
      {"bezier-to of two", PolyBezierTo(dc, p, 2)},
      {"polyline-to of none", PolylineTo(dc, p, 0)},
      {"polygon of one", Polygon(dc, p, 1)},
      {"polypolyline with a single point", PolyPolyline(dc, p, twoAndOne, 2)},
      {"polypolygon with a single point", PolyPolygon(dc, p, polygonCounts, 2)},
      {"polypolygon of none", PolyPolygon(dc, p, polygonCounts, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result);
  }
  // Also shows that the valid first figures of the mixed calls were not drawn before the bad one
  // was found.
  EXPECT_TRUE(dc->draws.empty());
  // PolyBezier takes one start point and three for each curve, so 7 makes two curves. PolyBezierTo
  // starts from the current position and needs 6 for the same.
  EXPECT_TRUE(PolyBezier(dc, p, 7));
  EXPECT_TRUE(PolyBezierTo(dc, p, 6));
}

TEST(Modes, FillRuleMixBrushOriginAndTransformReachTheCall) {
  RecordingHandle dc;
  const POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  SetPolyFillMode(dc, WINDING);
  SetROP2(dc, R2_XORPEN);
  SetBrushOrgEx(dc, 3, 4, nullptr);
  SelectObject(dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Polygon(dc, square, 4));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(Polygon(dc, square, 4));
  SelectObject(dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Polygon(dc, square, 4));  // neither pen nor brush: nothing to draw
  // Three polygons were asked for and all succeeded, but the one with neither pen nor brush did
  // not reach the back end.
  ASSERT_EQ(dc->draws.size(), 2u);
  // The null pen turns the figure into a plain fill. In the next one the null brush turns it into
  // a plain stroke.
  EXPECT_EQ(dc->draws[0].op, DrawOp::Fill);
  EXPECT_TRUE(dc->draws[0].winding);
  EXPECT_EQ(dc->draws[0].mix, static_cast<ULONG>(R2_XORPEN));
  EXPECT_EQ(dc->draws[0].brushOrigin.x, 3);
  EXPECT_EQ(dc->draws[1].op, DrawOp::Stroke);
  // The mixes run from 1 to 16. A refused value gives 0, which is not a valid mode for any of
  // these three calls.
  EXPECT_EQ(SetROP2(dc, 17), 0);
  EXPECT_EQ(SetPolyFillMode(dc, 0), 0);
  EXPECT_EQ(SetBkMode(dc, 3), 0);

  dc->draws.clear();
  // The null brush is still selected, so without a pen this polygon would not be recorded at all.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SetMapMode(dc, MM_LOENGLISH);
  ASSERT_TRUE(Polygon(dc, square, 4));
  const DrawCall& call = dc->draws.at(0);
  EXPECT_FLOAT_EQ(call.xform[0], 6);
  EXPECT_FLOAT_EQ(call.xform[3], -6);
  // The points arrive already mapped: x = 10 is 60 dots, or 960 in 28.4 units. The transform is
  // handed over beside them and must not be applied to them again.
  EXPECT_EQ(call.path.points[1].x, 60 * 16);
  EXPECT_EQ(call.path.points[2].y, -60 * 16);
}

TEST(Fills, PatBltTakesPatternRopsOnly) {
  RecordingHandle dc;
  struct Case {
    DWORD rop;
    // placeholder
    ULONG rop3;
  } cases[] = {
      {PATCOPY, 0xF0}, {PATINVERT, 0x5A}, {DSTINVERT, 0x55}, {BLACKNESS, 0x00}, {WHITENESS, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop3);
    dc->paints.clear();
    // A negative width runs leftwards from x.
    ASSERT_TRUE(PatBlt(dc, 100, 10, -50, 20, c.rop));
    ASSERT_EQ(dc->paints.size(), 1u);
    EXPECT_EQ(dc->paints[0].rop3, c.rop3);
    EXPECT_EQ(dc->paints[0].rect.left, 50);
    EXPECT_EQ(dc->paints[0].rect.right, 100);
    EXPECT_EQ(dc->paints[0].rect.bottom, 30);
  }
  SetLastError(0);
  EXPECT_FALSE(PatBlt(dc, 0, 0, 10, 10, 0x00CC0020));  // a copy of the source
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null brush paints nothing where the pattern counts, but inverts all the same.
  dc->paints.clear();
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  ASSERT_TRUE(PatBlt(dc, 0, 0, 10, 10, PATCOPY));
  ASSERT_TRUE(PatBlt(dc, 0, 0, 10, 10, DSTINVERT));
  // Both calls succeed, but the one record is from DSTINVERT: the result of 0x55 does not depend
  // on the pattern, so it needs no brush.
  ASSERT_EQ(dc->paints.size(), 1u);
  EXPECT_EQ(dc->paints[0].rop3, 0x55u);
}

TEST(Fills, RectanglesAndRegionsPaintInsideTheClip) {
  RecordingHandle dc;
  HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
  const RECT r{10, 10, 50, 40};
  ASSERT_TRUE(FillRect(dc, &r, gray));
  ASSERT_EQ(dc->paints.size(), 1u);
  EXPECT_EQ(dc->paints[0].rop3, 0xF0u);
  EXPECT_EQ(dc->paints[0].brush.color, RGB(128, 128, 128));
  // The rectangle lies wholly in view, so no clip is passed.
  EXPECT_FALSE(dc->paints[0].clip.has_value());

  // A frame is its own clip: the rectangle less its inside.
  ASSERT_TRUE(FrameRect(dc, &r, gray));
  ASSERT_EQ(dc->paints.size(), 2u);
  ASSERT_TRUE(dc->paints[1].clip.has_value());
  // x = 10 is the left edge of the frame, while x = 20 is well inside it and must stay unpainted.
  EXPECT_TRUE(dc->paints[1].clip->contains(QPoint(10, 20)));
  EXPECT_FALSE(dc->paints[1].clip->contains(QPoint(20, 20)));

  // Regions to fill are logical: in MM_LOENGLISH a unit is six dots and y runs up.
  SetMapMode(dc, MM_LOENGLISH);
  HRGN region = CreateRectRgn(0, 0, 10, -10);
  ASSERT_TRUE(FillRgn(dc, region, gray));
  // Ten units are 60 dots, and logical y = -10 lies 60 dots below the origin.
  EXPECT_EQ(dc->paints.back().rect.right, 60);
  EXPECT_EQ(dc->paints.back().rect.bottom, 60);
  // The frame is one unit thick, which is six dots. A point 2 dots from the left edge is therefore
  // on it, and (30, 30) is in the hollow middle.
  ASSERT_TRUE(FrameRgn(dc, region, gray, 1, 1));
  ASSERT_TRUE(dc->paints.back().clip.has_value());
  EXPECT_FALSE(dc->paints.back().clip->contains(QPoint(30, 30)));
  EXPECT_TRUE(dc->paints.back().clip->contains(QPoint(2, 30)));
  ASSERT_TRUE(PaintRgn(dc, region));
  // PaintRgn takes no brush and uses the selected one. That is still the white default, since gray
  // was passed to the fills but not selected.
  EXPECT_EQ(dc->paints.back().brush.color, RGB(255, 255, 255));

  // Outside the clip nothing reaches the back end.
  const std::size_t before = dc->paints.size();
  // Back to dots first, so that the clip starts at 1000 dots, far from the rectangle that ends at
  // (50, 40).
  SetMapMode(dc, MM_TEXT);
  IntersectClipRect(dc, 1000, 1000, 1100, 1100);
  ASSERT_TRUE(FillRect(dc, &r, gray));
  EXPECT_EQ(dc->paints.size(), before);

  SetLastError(0);
  EXPECT_FALSE(FillRect(dc, &r, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A frame with no width is refused even though region and brush are valid.
  EXPECT_FALSE(FrameRgn(dc, region, gray, 0, 1));
  DeleteObject(region);
  DeleteObject(gray);
}

TEST(Paths, TheBracketRecordsFiguresInsteadOfDrawingThem) {
  RecordingHandle dc;
  ASSERT_TRUE(BeginPath(dc));
  ASSERT_TRUE(MoveToEx(dc, 0, 0, nullptr));
  ASSERT_TRUE(LineTo(dc, 100, 0));
  ASSERT_TRUE(LineTo(dc, 100, 100));
  ASSERT_TRUE(CloseFigure(dc));
  // In this mode the rectangle keeps its right and bottom edges; the number of its points is four
  // either way.
  SetGraphicsMode(dc, GM_ADVANCED);
  ASSERT_TRUE(Rectangle(dc, 200, 0, 300, 100));
  EXPECT_TRUE(dc->draws.empty());
  SetLastError(0);
  EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1);  // not ended yet
  EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
  // The bracket is still open, so there is no finished path to stroke. The refusal leaves the
  // bracket as it was, and EndPath succeeds next.
  EXPECT_FALSE(StrokePath(dc));
  ASSERT_TRUE(EndPath(dc));
  EXPECT_FALSE(CloseFigure(dc));

  const int count = GetPath(dc, nullptr, nullptr, 0);
  // Three points from the lines and four from the rectangle. CloseFigure marks the last point and
  // adds none.
  ASSERT_EQ(count, 7);
  std::vector<POINT> points(7);
  std::vector<BYTE> types(7);
  // A size of 0 asks for the count, but a size that is too small, 6 for 7 points, is an error.
  EXPECT_EQ(GetPath(dc, points.data(), types.data(), 6), -1);
  ASSERT_EQ(GetPath(dc, points.data(), types.data(), 7), 7);
  EXPECT_EQ(types, (std::vector<BYTE>{PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO,
                                      PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}));
  EXPECT_EQ(points[2].y, 100);

  // Drawing hands the whole path over as one call, with both figures in it.
  ASSERT_TRUE(StrokeAndFillPath(dc));
  ASSERT_EQ(dc->draws.size(), 1u);
  EXPECT_EQ(dc->draws[0].op, DrawOp::StrokeAndFill);
  EXPECT_EQ(dc->draws[0].path.points.size(), 7u);
  // The path is used up.
  EXPECT_FALSE(FillPath(dc));
  EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
}

TEST(Paths, PathsKeepDeviceUnitsAcrossAChangeOfMapping) {
  RecordingHandle dc;
  SetMapMode(dc, MM_LOENGLISH);
  BeginPath(dc);
  MoveToEx(dc, 0, 0, nullptr);
  // Stored as device (60, 60): ten units of six dots, with y turned round.
  LineTo(dc, 10, -10);
  EndPath(dc);
  // The mapping changes after the path is ended, so the read below shows dots and not the units
  // the line was given in.
  SetMapMode(dc, MM_TEXT);
  POINT points[2];
  BYTE types[2];
  ASSERT_EQ(GetPath(dc, points, types, 2), 2);
  EXPECT_EQ(points[1].x, 60);  // read back through the mapping of now
  EXPECT_EQ(points[1].y, 60);
}

TEST(Paths, FlattenWidenAndRegions) {
  RecordingHandle dc;
  BeginPath(dc);
  Ellipse(dc, 0, 0, 401, 201);
  EndPath(dc);
  ASSERT_TRUE(FlattenPath(dc));
  const int count = GetPath(dc, nullptr, nullptr, 0);
  // The curves had 13 points, and flattening replaces each with a run of short lines, so the count
  // must grow.
  ASSERT_GT(count, 20);
  std::vector<POINT> points(static_cast<std::size_t>(count));
  std::vector<BYTE> types(static_cast<std::size_t>(count));
  GetPath(dc, points.data(), types.data(), count);
  for (BYTE t : types) EXPECT_NE(t & ~PT_CLOSEFIGURE, PT_BEZIERTO);
  EXPECT_EQ(types.back() & PT_CLOSEFIGURE, PT_CLOSEFIGURE);

  HRGN region = PathToRegion(dc);
  ASSERT_NE(region, nullptr);
  EXPECT_TRUE(PtInRegion(region, 200, 100));
  // (5, 5) is inside the box around the ellipse but outside its curve, which shows that the region
  // follows the outline.
  EXPECT_FALSE(PtInRegion(region, 5, 5));
  EXPECT_EQ(PathToRegion(dc), nullptr);  // used up
  DeleteObject(region);

  // A flat-capped line 20 dots wide widens to the rectangle around it.
  const LOGBRUSH black{BS_SOLID, 0, 0};
  // The flat cap keeps the ends at 100 and 300, where a square one would add 10 dots to each. Half
  // the width on either side of y = 100 gives 90 and 110.
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 20, &black, 0, nullptr);
  SelectObject(dc, wide);
  BeginPath(dc);
  MoveToEx(dc, 100, 100, nullptr);
  LineTo(dc, 300, 100);
  EndPath(dc);
  ASSERT_TRUE(WidenPath(dc));
  region = PathToRegion(dc);
  RECT box{};
  EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 100);
  EXPECT_EQ(box.top, 90);
  EXPECT_EQ(box.right, 300);
  EXPECT_EQ(box.bottom, 110);
  DeleteObject(region);

  // The path as clip, then nothing to widen with a null pen.
  BeginPath(dc);
  Rectangle(dc, 10, 10, 60, 60);
  EndPath(dc);
  ASSERT_TRUE(SelectClipPath(dc, RGN_COPY));
  RECT clip{};
  EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
  EXPECT_EQ(clip.left, 10);
  // The context is in the compatible mode, so the rectangle stops one dot short of 60.
  EXPECT_EQ(clip.right, 59);
  SelectObject(dc, GetStockObject(NULL_PEN));
  BeginPath(dc);
  Rectangle(dc, 10, 10, 60, 60);
  EndPath(dc);
  SetLastError(0);
  EXPECT_FALSE(WidenPath(dc));
  EXPECT_EQ(GetLastError(), ERROR_CAN_NOT_COMPLETE);
  // The combine modes run from 1 to 5, so 9 is refused. RGN_AND below is a valid mode and fails
  // because the path has been dropped.
  EXPECT_FALSE(SelectClipPath(dc, 9));
  ASSERT_TRUE(AbortPath(dc));
  EXPECT_FALSE(SelectClipPath(dc, RGN_AND));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

}  // namespace
