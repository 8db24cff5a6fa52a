// The enumeration contracts drivers rely on: path records (begin, end, close, Bezier runs, the
// chunk bound), clip complexity and rectangles in every direction, transforms and pens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"

namespace {

using namespace pallux::engine;

// Turns whole dots into the sixteenths of a dot that POINTFIX holds, so fx(9, 9) is (144, 144).
// Expected values below are written as n * 16 for the same reason.
POINTFIX fx(LONG x, LONG y) {
  return {x * 16, y * 16};
}

// A path from a compact description: "M" move, "L" line, "C" three Bezier points, "Z" closes the
// figure on its last point.
DevicePath makePath(const std::string& ops, const std::vector<POINTFIX>& points) {
  DevicePath path;
  // Index of the next unused point. "M" and "L" take one, "C" takes three and "Z" none, so
  // `points` must hold at least that many; nothing here checks it.
  std::size_t p = 0;
  for (char op : ops) {
    switch (op) {
      case 'M':
        path.points.push_back(points[p++]);
        path.types.push_back(kPtMoveTo);
        break;
      case 'L':
        path.points.push_back(points[p++]);
        path.types.push_back(kPtLineTo);
        break;
      case 'C':
        for (int i = 0; i < 3; ++i) {
          path.points.push_back(points[p++]);
          path.types.push_back(kPtBezierTo);
        }
        break;
      case 'Z':
        // The close mark is a flag on the type already stored, not a point of its own, so "Z" must
        // come after at least one point.
        path.types.back() |= kPtCloseFigure;
        break;
    }
  }
  return path;
}

// One record as the driver would see it. The points are copied out, so a record does not depend on
// the pointer PATHOBJ_bEnum handed back once the next call is made.
struct Record {
  FLONG flags;
  std::vector<POINTFIX> points;
};

// Collects the records of a path from its start. The last record arrives together with FALSE, so
// each record is stored before the return value is tested; `more` receives those return values in
// order. The limit of 1000 records ends the loop if the enumeration never reports its end.
std::vector<Record> enumerate(PATHOBJ* path, std::vector<BOOL>* more = nullptr) {
  std::vector<Record> out;
  PATHOBJ_vEnumStart(path);
  PATHDATA data;
  BOOL again;
  do {
    again = PATHOBJ_bEnum(path, &data);
    out.push_back({data.flags, std::vector<POINTFIX>(data.pptfx, data.pptfx + data.count)});
    if (more != nullptr) more->push_back(again);
  } while (again && out.size() < 1000);
  return out;
}

// The flags expected on the first record of a figure. A record that continues a figure carries
// neither of them.
constexpr FLONG kBegin = PD_BEGINSUBPATH | PD_RESETSTYLE;

TEST(EnginePath, LongFigureIsCutIntoBoundedRecordsThatContinueEachOther) {
  std::vector<POINTFIX> points;
  std::string ops = "M";
  points.push_back(fx(0, 0));
  for (int i = 1; i < 150; ++i) {
    ops += 'L';
    points.push_back(fx(i, i % 7));
  }
  Owned<PATHOBJ> path(createPath(makePath(ops, points)));
  ASSERT_TRUE(path);
  std::vector<BOOL> more;
  const auto records = enumerate(path.get(), &more);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].flags, kBegin);
  EXPECT_EQ(records[1].flags, 0u);
  EXPECT_EQ(records[2].flags, PD_ENDSUBPATH);
  EXPECT_EQ(more, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
  std::vector<POINTFIX> all;
  for (const auto& r : records) {
    EXPECT_LE(r.points.size(), kPathEnumChunk);
    all.insert(all.end(), r.points.begin(), r.points.end());
  }
  // A continuing record starts with the point after the last one delivered, so joining the records
  // end to end must give back exactly the 150 input points.
  ASSERT_EQ(all.size(), points.size());  // no point is repeated or lost
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].x, points[i].x) << i;
  // The starting move is not counted: 150 points make 149 lines.
  EXPECT_EQ(path->cCurves, 149u);
  EXPECT_EQ(path->fl & PO_BEZIERS, 0u);
  EXPECT_NE(path->fl & PO_ALL_INTEGERS, 0u);
}

TEST(EnginePath, BezierRunsAreRecordsOfTheirOwnCutAtWholeCurves) {
  // A line, 30 curves and a closing line: the curves fill a record of their own in threes.
  std::vector<POINTFIX> points{fx(0, 0), fx(1, 0)};
  std::string ops = "ML";
  for (int i = 0; i < 30; ++i) {
    ops += 'C';
    for (int k = 1; k <= 3; ++k) points.push_back(fx(i * 3 + k, k));
  }
  ops += "LZ";
  points.push_back(fx(0, 5));
  Owned<PATHOBJ> path(createPath(makePath(ops, points)));
  ASSERT_TRUE(path);
  EXPECT_NE(path->fl & PO_BEZIERS, 0u);
  // A Bezier counts once, not once per point: 1 line, 30 curves and the closing line make 32. The
  // "Z" adds nothing.
  EXPECT_EQ(path->cCurves, 32u);
  const auto records = enumerate(path.get());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].flags, kBegin);
  EXPECT_EQ(records[0].points.size(), 2u);
  // The curves continue from the last point of the record before, which is not repeated here. A
  // driver has to remember its current position from one record to the next.
  EXPECT_EQ(records[1].flags, PD_BEZIERS);
  EXPECT_EQ(records[1].points.size(), 63u);  // 21 curves; a 22nd would pass the bound
  EXPECT_EQ(records[2].flags, PD_BEZIERS);
  // The 9 curves left of the 30 after the first 21, at three points each.
  EXPECT_EQ(records[2].points.size(), 27u);
  EXPECT_EQ(records[3].flags, PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(records[3].points.size(), 1u);
}

TEST(EnginePath, EachFigureBeginsAndEndsAndOnlyClosedOnesClose) {
  Owned<PATHOBJ> path(
      createPath(makePath("MLLZMLMC", {fx(0, 0), fx(4, 0), fx(4, 4), fx(8, 8), fx(9, 9), fx(1, 1),
                                       fx(2, 2), fx(3, 1), fx(4, 0)})));
  ASSERT_TRUE(path);
  const auto records = enumerate(path.get());
  ASSERT_EQ(records.size(), 3u);
  // Three points fit one record, so the begin, end and close flags all come together. The figure's
  // first point is not repeated at the end; only the flag says that it closes.
  EXPECT_EQ(records[0].flags, kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  EXPECT_EQ(records[1].flags, kBegin | PD_ENDSUBPATH);
  // When a curve follows the move directly, the start shares the record with the Bezier points. A
  // reader must take one point off the front before counting in threes: 4 = 1 + 3.
  EXPECT_EQ(records[2].flags, kBegin | PD_ENDSUBPATH | PD_BEZIERS);
  EXPECT_EQ(records[2].points.size(), 4u);  // the start and one curve
  RECTFX bounds;
  PATHOBJ_vGetBounds(path.get(), &bounds);
  EXPECT_EQ(bounds.xLeft, 0);
  EXPECT_EQ(bounds.yTop, 0);
  // The bounds span all figures: the far corner is (9, 9), the end of the open second figure.
  EXPECT_EQ(bounds.xRight, 9 * 16);
  EXPECT_EQ(bounds.yBottom, 9 * 16);
}

TEST(EnginePath, FiguresOfALonePointAreDropped) {
  // A path ending on a move (as after MoveToEx) still ends on a record that ends its figure.
  Owned<PATHOBJ> path(
      createPath(makePath("MMLLM", {fx(0, 0), fx(1, 1), fx(5, 1), fx(5, 5), fx(9, 9)})));
  ASSERT_TRUE(path);
  std::vector<BOOL> more;
  const auto records = enumerate(path.get(), &more);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, kBegin | PD_ENDSUBPATH);
  EXPECT_EQ(records[0].points.size(), 3u);
  // The first point is (1, 1), which shows that the move to (0, 0) before it left nothing behind.
  EXPECT_EQ(records[0].points[0].x, 16);
  EXPECT_EQ(more, std::vector<BOOL>{FALSE});
}

TEST(EnginePath, FlatteningKeepsTheEndsAndTheCloseMark) {
  const DevicePath curve = makePath("MCZ", {fx(0, 0), fx(0, 40), fx(40, 40), fx(40, 0)});
  Owned<PATHOBJ> path(createPath(curve, true));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->fl & PO_BEZIERS, 0u);
  const auto records = enumerate(path.get());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  // More points than the four of the curve, so the curve was really divided and its control points
  // were not merely joined by lines.
  ASSERT_GT(records[0].points.size(), 4u);
  EXPECT_EQ(records[0].points.back().x, 40 * 16);
  EXPECT_EQ(records[0].points.back().y, 0);
  // The middle of the curve is at (20, 30).
  bool nearMiddle = false;
  // Halfway along, the curve is at (P0 + 3 P1 + 3 P2 + P3) / 8, so x = (120 + 40) / 8 = 20 and y =
  // (120 + 120) / 8 = 30. The tolerance of 32 is two dots, since the flattened points need not
  // fall exactly there.
  for (const POINTFIX& p : records[0].points)
    if (std::abs(p.x - 20 * 16) <= 32 && std::abs(p.y - 30 * 16) <= 32) nearMiddle = true;
  EXPECT_TRUE(nearMiddle);
}

TEST(EnginePath, MalformedPathsAreRefused) {
  struct Case {
    const char* name;
    DevicePath path;
  };
  DevicePath lengths = makePath("ML", {fx(0, 0), fx(1, 1)});
  // Three types now stand against two points.
  lengths.types.push_back(kPtLineTo);
  DevicePath unknown = makePath("ML", {fx(0, 0), fx(1, 1)});
  unknown.types[1] = 0x08;
  const Case cases[] = {
      {"no move first", makePath("LL", {fx(0, 0), fx(1, 1)})},
      {"curve of two points",
       [] {
         DevicePath p = makePath("ML", {fx(0, 0), fx(1, 1)});
         // Bezier points have to come in threes; this path has only two after its move.
         p.types[1] = kPtBezierTo;
         p.points.push_back(fx(2, 2));
         p.types.push_back(kPtBezierTo);
         return p;
       }()},
      {"types and points differ", lengths},
      {"unknown type", unknown},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the previous one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(createPath(c.path), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }
  // An empty path enumerates as one empty record.
  Owned<PATHOBJ> empty(EngCreatePath());
  ASSERT_TRUE(empty);
  PATHDATA data;
  // FALSE on the very first call is therefore normal for a driver to meet, and the count must be
  // read even then.
  PATHOBJ_vEnumStart(empty.get());
  EXPECT_FALSE(PATHOBJ_bEnum(empty.get(), &data));
  EXPECT_EQ(data.count, 0u);
  // A record made elsewhere is not enumerated.
  PATHOBJ foreign{};
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &data));
}

// ---- Clips ----

QRegion rect(int l, int t, int r, int b) {
  // QRect takes a width and a height, so r and b lie just outside the rectangle, as in RECTL:
  // rect(10, 5, 30, 25) is 20 by 20.
  return QRegion(QRect(l, t, r - l, b - t));
}

// Lists the left,top corner of each rectangle in the order delivered, each followed by a space.
// Every call starts the enumeration afresh, so one clip can be listed in several directions in
// turn.
std::string rects(CLIPOBJ* clip, ULONG direction, ULONG perCall = 1) {
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, direction, 0);
  std::string out;
  // Room for the count and `perCall` rectangles of four 32-bit values each: 20 bytes for one
  // rectangle, 132 for eight.
  std::vector<ULONG> buffer(1 + perCall * 4);
  BOOL more;
  int guard = 0;
  // The final batch comes with FALSE, so it is read before the loop condition is looked at.
  do {
    more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size() * sizeof(ULONG)), buffer.data());
    auto* e = reinterpret_cast<ENUMRECTS*>(buffer.data());
    for (ULONG i = 0; i < e->c; ++i)
      out += std::to_string(e->arcl[i].left) + "," + std::to_string(e->arcl[i].top) + " ";
  } while (more && ++guard < 100);
  return out;
}

TEST(EngineClip, ComplexityAndBoundsFollowTheRegionWithinTheSurface) {
  struct Case {
    const char* name;
    std::optional<QRegion> region;
    BYTE complexity;
    RECTL bounds;
  };
  const Case cases[] = {
      {"none", std::nullopt, DC_TRIVIAL, {0, 0, 100, 50}},
      {"the whole surface", rect(-10, -10, 200, 200), DC_TRIVIAL, {0, 0, 100, 50}},
      {"one rectangle", rect(10, 5, 30, 25), DC_RECT, {10, 5, 30, 25}},
      {"cut by the surface", rect(90, 40, 120, 80), DC_RECT, {90, 40, 100, 50}},
      {"two rectangles", rect(0, 0, 10, 10) + rect(20, 20, 30, 30), DC_COMPLEX, {0, 0, 30, 30}},
  };
  // The region is cut to the 100 by 50 surface before it is classed: one that covers the surface
  // counts as no clip at all, and (90, 40)-(120, 80) shrinks to (90, 40)-(100, 50). For a complex
  // clip the bounds are the box around all its rectangles.
  for (const Case& c : cases) {
    Owned<CLIPOBJ> clip(createClip(c.region, SIZEL{100, 50}));
    ASSERT_TRUE(clip) << c.name;
    EXPECT_EQ(clip->iDComplexity, c.complexity) << c.name;
    EXPECT_EQ(clip->rclBounds.left, c.bounds.left) << c.name;
    EXPECT_EQ(clip->rclBounds.top, c.bounds.top) << c.name;
    EXPECT_EQ(clip->rclBounds.right, c.bounds.right) << c.name;
    EXPECT_EQ(clip->rclBounds.bottom, c.bounds.bottom) << c.name;
  }
}

TEST(EngineClip, RectanglesComeInTheAskedDirection) {
  // Two bands: A (0,0) and B (20,0) on top, C (5,10) below.
  Owned<CLIPOBJ> clip(
      createClip(rect(0, 0, 10, 10) + rect(20, 0, 30, 10) + rect(5, 10, 15, 20), SIZEL{100, 100}));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->iFComplexity, FC_RECT4);
  struct Case {
    ULONG direction;
    const char* order;
  };
  const Case cases[] = {
      {CD_RIGHTDOWN, "0,0 20,0 5,10 "}, {CD_LEFTDOWN, "20,0 0,0 5,10 "},
      {CD_RIGHTUP, "5,10 0,0 20,0 "},   {CD_LEFTUP, "5,10 20,0 0,0 "},
      {CD_ANY, "0,0 20,0 5,10 "},
  };
  for (const Case& c : cases) {
    // One rectangle per call and then up to eight: the order must not depend on how the list is
    // split into batches.
    EXPECT_EQ(rects(clip.get(), c.direction, 1), c.order) << c.direction;
    EXPECT_EQ(rects(clip.get(), c.direction, 8), c.order) << c.direction;
  }
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0), 3u);
  // With a limit below the real count of three, the answer is kClipManyRects instead of the count.
  // The limit of 0 above gives the full count.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 2), kClipManyRects);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, 7, 0), 0u);
  // Four bytes hold the count but not a single rectangle.
  ULONG tiny = 0;
  EXPECT_FALSE(CLIPOBJ_bEnum(clip.get(), sizeof tiny, &tiny));
}

TEST(EngineClip, OutlineOfAnLShapeIsOneClosedFigure) {
  Owned<CLIPOBJ> clip(createClip(rect(0, 0, 20, 10) + rect(0, 10, 10, 20), SIZEL{100, 100}));
  Owned<PATHOBJ> outline(CLIPOBJ_ppoGetPath(clip.get()));
  ASSERT_TRUE(outline);
  const auto records = enumerate(outline.get());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, kBegin | PD_ENDSUBPATH | PD_CLOSEFIGURE);
  // The edge the two rectangles share at y = 10, from x = 0 to 10, is inside the shape and must
  // not appear in the outline.
  EXPECT_EQ(records[0].points.size(), 6u);  // the six corners of the L
  RECTFX bounds;
  PATHOBJ_vGetBounds(outline.get(), &bounds);
  EXPECT_EQ(bounds.xRight, 20 * 16);
  EXPECT_EQ(bounds.yBottom, 20 * 16);
}

// ---- Transforms and pens ----

TEST(EngineXform, KindAndElements) {
  struct Case {
    float m[4];
    ULONG kind;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, GX_IDENTITY}, {{2, 0, 0, 3}, GX_SCALE}, {{0, 1, -1, 0}, GX_GENERAL}};
  for (const Case& c : cases) {
    Owned<XFORMOBJ> x(createXform(c.m));
    XFORML out{};
    EXPECT_EQ(XFORMOBJ_iGetXform(x.get(), &out), c.kind);
    EXPECT_EQ(out.eM11, c.m[0]);
    EXPECT_EQ(out.eM12, c.m[1]);
    EXPECT_EQ(out.eM21, c.m[2]);
    EXPECT_EQ(out.eM22, c.m[3]);
  }
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), kXformError);
}

TEST(EngineLineAttrs, GeometricPensAreHandedOverInWorldUnits) {
  DevicePen pen;
  pen.geometric = true;
  pen.width = 12.0f;
  pen.style = {6.0f, 3.0f};
  pen.endCap = ENDCAP_BUTT;
  pen.join = JOIN_MITER;
  const float scale2[4] = {2, 0, 0, 2};
  LineAttrs la;
  // Lengths are divided by the scale of the transform: the width 12 becomes 6 and the first dash 6
  // becomes 3.
  fillLineAttrs(pen, scale2, la);
  EXPECT_EQ(la.la.fl, LA_GEOMETRIC | LA_STYLED);
  EXPECT_FLOAT_EQ(la.la.elWidth.e, 6.0f);
  ASSERT_EQ(la.la.cstyle, 2u);
  EXPECT_FLOAT_EQ(la.la.pstyle[0].e, 3.0f);
  EXPECT_EQ(la.la.iEndCap, ENDCAP_BUTT);
  EXPECT_EQ(la.la.iJoin, JOIN_MITER);
  // A rotation by 90 degrees scales by its y-to-x element.
  const float rotated[4] = {0, 3, -3, 0};
  // The same LineAttrs is filled again. The scale is now 3, so the width is 12 / 3 = 4.
  fillLineAttrs(pen, rotated, la);
  EXPECT_FLOAT_EQ(la.la.elWidth.e, 4.0f);

  DevicePen cosmetic;
  cosmetic.alternate = true;
  fillLineAttrs(cosmetic, scale2, la);
  EXPECT_EQ(la.la.fl, LA_ALTERNATE);
  // A cosmetic width is read from the integer member of the union, while the geometric widths
  // above are read from the float one. The flags say which of the two holds.
  EXPECT_EQ(la.la.elWidth.l, 1);
  // The dash array of the earlier geometric fills must not linger in the reused structure.
  EXPECT_EQ(la.la.pstyle, nullptr);
}

}  // namespace
