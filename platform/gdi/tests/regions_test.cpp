// Regions and the clip region of a device context.
#include <gtest/gtest.h>

#include "platform/base/lasterror.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::testing::RecordingHandle;

// A region handle deleted at the end of the scope.
struct Rgn {
  // A constructor cannot use ASSERT_NE, so a failed creation is reported here and the test runs on
  // with a null handle.
  explicit Rgn(HRGN h) : handle(h) { EXPECT_NE(h, nullptr); }
  // The object owns its handle, so pass it on as an HRGN: a copy of the object would delete the
  // same region twice.
  ~Rgn() { DeleteObject(handle); }
  operator HRGN() const { return handle; }
  HRGN handle;
};

// Gives the bounding box, and through the pointer the complexity that the same GetRgnBox call
// returns.
RECT box(HRGN region, int* complexity = nullptr) {
  RECT r{};
  int c = GetRgnBox(region, &r);
  if (complexity != nullptr) *complexity = c;
  return r;
}

TEST(Regions, CombineInEveryMode) {
  // Two overlapping squares: (0,0)-(10,10) and (5,5)-(15,15).
  struct Case {
    const char* name;
    int mode;
    int complexity;
    RECT box;
    POINT in;
    // A point the mode must leave out. For "or", (12,2) lies inside the bounding box but in
    // neither square, so a result filled out to its box would fail.
    POINT out;
  } cases[] = {
      {"and", RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {"or", RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {"xor", RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {"diff", RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
      {"copy", RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {7, 7}, {12, 12}},
  };
  Rgn a(CreateRectRgn(0, 0, 10, 10));
  Rgn b(CreateRectRgn(5, 5, 15, 15));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CombineRgn needs an existing region to write to. A new one for each mode keeps an earlier
    // result from passing for this one.
    Rgn dest(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(dest, a, b, c.mode), c.complexity);
    int complexity = 0;
    RECT r = box(dest, &complexity);
    EXPECT_EQ(complexity, c.complexity);
    EXPECT_EQ(r.left, c.box.left);
    EXPECT_EQ(r.top, c.box.top);
    EXPECT_EQ(r.right, c.box.right);
    EXPECT_EQ(r.bottom, c.box.bottom);
    EXPECT_TRUE(PtInRegion(dest, c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(dest, c.out.x, c.out.y));
  }
  Rgn empty(CreateRectRgn(0, 0, 0, 0));
  Rgn apart(CreateRectRgn(20, 20, 30, 30));
  // An empty result is a success of its own kind, NULLREGION, and not ERROR.
  EXPECT_EQ(CombineRgn(empty, a, apart, RGN_AND), NULLREGION);
  EXPECT_EQ(box(empty).right, 0);
  // Cleared first, so that the code read below must come from the failing call.
  SetLastError(0);
  EXPECT_EQ(CombineRgn(empty, a, b, 9), ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CombineRgn(empty, a, nullptr, RGN_OR), ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Regions, ShapesOffsetsAndEquality) {
  Rgn rect(CreateRectRgn(10, 10, 0, 0));  // corners in any order
  EXPECT_EQ(box(rect).right, 10);
  // The corners were put in order as (0,0)-(10,10), so the move gives (5,-5)-(15,5).
  EXPECT_EQ(OffsetRgn(rect, 5, -5), SIMPLEREGION);
  EXPECT_EQ(box(rect).left, 5);
  EXPECT_EQ(box(rect).top, -5);
  Rgn same(CreateRectRgn(5, -5, 15, 5));
  EXPECT_TRUE(EqualRgn(rect, same));
  Rgn other(CreateRectRgn(5, -5, 15, 6));
  EXPECT_FALSE(EqualRgn(rect, other));

  Rgn ellipse(CreateEllipticRgn(0, 0, 100, 50));
  EXPECT_TRUE(PtInRegion(ellipse, 50, 25));
  // For this point (48/50)² + (23/25)² is about 1.77, above 1, so it is inside the box but outside
  // the curve.
  EXPECT_FALSE(PtInRegion(ellipse, 2, 2));
  Rgn rounded(CreateRoundRectRgn(0, 0, 100, 100, 40, 40));
  EXPECT_TRUE(PtInRegion(rounded, 50, 1));
  // The corner arcs have a radius of 20. This point is about 26.9 from the arc's centre at
  // (20,20), so it is cut off.
  EXPECT_FALSE(PtInRegion(rounded, 1, 1));
  EXPECT_TRUE(PtInRegion(rounded, 10, 50));
}

TEST(Regions, PolygonsFollowTheirFillRule) {
  // A five-pointed star drawn in one stroke: its centre is inside by winding, outside by parity.
  const POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}};
  Rgn alternate(CreatePolygonRgn(star, 5, ALTERNATE));
  Rgn winding(CreatePolygonRgn(star, 5, WINDING));
  EXPECT_FALSE(PtInRegion(alternate, 50, 50));
  EXPECT_TRUE(PtInRegion(winding, 50, 50));
  // The top tip is enclosed only once, so parity counts it as inside too.
  EXPECT_TRUE(PtInRegion(alternate, 50, 10));

  // Two nested squares of the same sense: a hole by parity, solid by winding.
  const POINT squares[] = {{0, 0},   {100, 0}, {100, 100}, {0, 100},
                           {25, 25}, {75, 25}, {75, 75},   {25, 75}};
  // Splits the eight points into two closed polygons of four.
  const INT counts[] = {4, 4};
  Rgn holed(CreatePolyPolygonRgn(squares, counts, 2, ALTERNATE));
  Rgn solid(CreatePolyPolygonRgn(squares, counts, 2, WINDING));
  EXPECT_FALSE(PtInRegion(holed, 50, 50));
  EXPECT_TRUE(PtInRegion(holed, 10, 50));
  EXPECT_TRUE(PtInRegion(solid, 50, 50));

  SetLastError(0);
  EXPECT_EQ(CreatePolygonRgn(star, 5, 3), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreatePolygonRgn(star, 1, ALTERNATE), nullptr);
  EXPECT_EQ(CreatePolygonRgn(nullptr, 5, ALTERNATE), nullptr);
}

TEST(ClipRegion, IntersectExcludeAndSelectShapeTheClip) {
  RecordingHandle dc;
  RECT r{};
  // Without a clip the box is the whole surface.
  EXPECT_EQ(GetClipBox(dc, &r), SIMPLEREGION);
  EXPECT_EQ(r.right, 5100);
  Rgn probe(CreateRectRgn(0, 0, 0, 0));
  // The result is not a complexity: 0 means no clip is set, 1 that the clip was copied into the
  // probe.
  EXPECT_EQ(GetClipRgn(dc, probe), 0);

  EXPECT_EQ(IntersectClipRect(dc, 100, 100, 300, 300), SIMPLEREGION);
  // The hole lies wholly inside, so the region turns complex while its box stays
  // (100,100)-(300,300).
  EXPECT_EQ(ExcludeClipRect(dc, 150, 150, 200, 200), COMPLEXREGION);
  EXPECT_EQ(GetClipBox(dc, &r), COMPLEXREGION);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(GetClipRgn(dc, probe), 1);
  EXPECT_FALSE(PtInRegion(probe, 160, 160));
  EXPECT_TRUE(PtInRegion(probe, 110, 110));

  EXPECT_EQ(OffsetClipRgn(dc, 10, 0), COMPLEXREGION);
  EXPECT_EQ(GetClipBox(dc, &r), COMPLEXREGION);
  EXPECT_EQ(r.left, 110);

  Rgn other(CreateRectRgn(0, 0, 50, 50));
  EXPECT_EQ(ExtSelectClipRgn(dc, other, RGN_OR), COMPLEXREGION);
  EXPECT_EQ(SelectClipRgn(dc, other), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(dc, &r), SIMPLEREGION);
  EXPECT_EQ(r.right, 50);
  // The region handle is copied: changing it later leaves the clip alone.
  OffsetRgn(other, 1000, 1000);
  EXPECT_EQ(GetClipBox(dc, &r), SIMPLEREGION);
  EXPECT_EQ(r.right, 50);
  // For a region SelectObject returns the complexity, not the object selected before, hence the
  // casts.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(SelectObject(dc, other)),
            static_cast<std::uintptr_t>(SIMPLEREGION));

  // A clip region off the page leaves nothing to draw on.
  EXPECT_EQ(IntersectClipRect(dc, -100, -100, -50, -50), NULLREGION);
  EXPECT_EQ(GetClipBox(dc, &r), NULLREGION);

  SetLastError(0);
  // A null region is accepted only with RGN_COPY, where it removes the clip, as SelectClipRgn does
  // below.
  EXPECT_EQ(ExtSelectClipRgn(dc, nullptr, RGN_AND), ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(dc, probe), 0);
}

TEST(ClipRegion, LogicalRectanglesFollowTheMappingAndReachTheDrawingCalls) {
  RecordingHandle dc;
  SetMapMode(dc, MM_LOENGLISH);  // 1/100 inch, y upwards: 6 dots per unit
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 100, -50), SIMPLEREGION);
  RECT r{};
  EXPECT_EQ(GetClipBox(dc, &r), SIMPLEREGION);
  // GetClipBox answers in logical units, GetClipRgn in device pixels: 100 units here are 600
  // pixels there.
  EXPECT_EQ(r.right, 100);
  Rgn device(CreateRectRgn(0, 0, 0, 0));
  ASSERT_EQ(GetClipRgn(dc, device), 1);
  RECT d{};
  GetRgnBox(device, &d);
  EXPECT_EQ(d.right, 600);
  EXPECT_EQ(d.bottom, 300);

  ASSERT_TRUE(MoveToEx(dc, 0, 0, nullptr));
  ASSERT_TRUE(LineTo(dc, 10, -10));
  // Stops the test before draws[0] is read from an empty list.
  ASSERT_EQ(dc->draws.size(), 1u);
  ASSERT_TRUE(dc->draws[0].clip.has_value());
  // QRect takes a width and a height, which equal the right and bottom edges here because the clip
  // starts at (0,0).
  EXPECT_EQ(dc->draws[0].clip->boundingRect(), QRect(0, 0, 600, 300));
}

}  // namespace
