// How a drawing call reaches the page: the driver's hooked entry points with the objects it
// reads, the engine's renderer when the driver declines or does not hook, the calls a declined
// call is broken into on a surface without bits, brush realization, and the page record that
// bands replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/tests/engine_test_support.h"

#include <QPainterPath>
#include <QPolygonF>

namespace {

using namespace pallux::engine;
using pallux::engine::testing::Bitmap;
using pallux::engine::testing::box;
using pallux::engine::testing::fx;

// ---- A driver that logs what it is handed ----

struct FakeDriver {
  std::string log;
  std::vector<double> fillAreas;  // the area each fill's path encloses, in pixels
  bool acceptFill = true;
  bool acceptComplexFill = false;
  bool acceptStroke = true;
  bool acceptStrokeAndFill = true;
  bool acceptPaint = true;
  int realizeCalls = 0;
};
FakeDriver* fake = nullptr;

std::string clipText(CLIPOBJ* clip) {
  if (clip == nullptr) return "none";
  const RECTL& b = clip->rclBounds;
  return std::to_string(clip->iDComplexity) + "@" + std::to_string(b.left) + "," +
         std::to_string(b.top) + "," + std::to_string(b.right) + "," + std::to_string(b.bottom);
}

std::string pathText(PATHOBJ* path) {
  FLONG flags = 0;
  ULONG points = 0;
  PATHDATA data;
  PATHOBJ_vEnumStart(path);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(path, &data);
    flags |= data.flags;
    points += data.count;
  } while (more);
  return std::string((flags & PD_BEZIERS) != 0 ? "curves" : "lines") + "/" + std::to_string(points);
}

// The area the path's figures enclose, for figures that do not overlap.
double enclosedArea(PATHOBJ* path) {
  double area = 0;
  for (const QPolygonF& p : qtPath(*pathPoints(path)).toSubpathPolygons()) {
    double twice = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
      const QPointF& a = p[i];
      const QPointF& b = p[(i + 1) % p.size()];
      twice += a.x() * b.y() - b.x() * a.y();
    }
    area += std::abs(twice) / 2;
  }
  return area;
}

BOOL fakeFill(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL*, MIX mix,
              FLONG options) {
  fake->fillAreas.push_back(enclosedArea(path));
  // Asking twice realizes once.
  BRUSHOBJ_pvGetRbrush(brush);
  const void* realized = BRUSHOBJ_pvGetRbrush(brush);
  fake->log += "fill " + clipText(clip) + " " + pathText(path) + " mix=" + std::to_string(mix) +
               " opt=" + std::to_string(options) + " color=" + std::to_string(brush->iSolidColor) +
               (realized != nullptr ? " realized" : "") + "\n";
  if (clip->iDComplexity == DC_COMPLEX && !fake->acceptComplexFill) return FALSE;
  return fake->acceptFill;
}

BOOL fakeStroke(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL*,
                LINEATTRS* line, MIX) {
  XFORML m{};
  XFORMOBJ_iGetXform(xform, &m);
  fake->log += "stroke " + clipText(clip) + " " + pathText(path) +
               " width=" + std::to_string(line->elWidth.e * m.eM11) +
               " color=" + std::to_string(brush->iSolidColor) + "\n";
  return clip->iDComplexity != DC_COMPLEX && fake->acceptStroke;
}

BOOL fakeStrokeAndFill(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                       BRUSHOBJ*, POINTL*, MIX, FLONG) {
  fake->log += "strokefill " + clipText(clip) + " " + pathText(path) + "\n";
  return fake->acceptStrokeAndFill;
}

BOOL fakePaint(SURFOBJ*, CLIPOBJ* clip, BRUSHOBJ*, POINTL*, MIX mix) {
  fake->log += "paint " + clipText(clip) + " mix=" + std::to_string(mix) + "\n";
  return fake->acceptPaint;
}

BOOL fakeRealize(BRUSHOBJ* brush, SURFOBJ*, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                 ULONG hatch) {
  ++fake->realizeCalls;
  std::string text = "realize hatch=" + std::to_string(hatch);
  if (pattern != nullptr)
    text += " " + std::to_string(pattern->sizlBitmap.cx) + "x" +
            std::to_string(pattern->sizlBitmap.cy) +
            " bmf=" + std::to_string(pattern->iBitmapFormat);
  if (mask != nullptr)
    text += " mask=" + std::to_string(static_cast<const BYTE*>(mask->pvScan0)[0]);
  if (const ULONG* v = XLATEOBJ_piVector(xlate))
    for (ULONG i = 0; i < xlate->cEntries; ++i) text += " " + std::to_string(v[i]);
  fake->log += text + "\n";
  return BRUSHOBJ_pvAllocRbrush(brush, 8) != nullptr;
}

template <typename F>
PFN pfn(F f) {
  return reinterpret_cast<PFN>(f);
}

// A device with the fake driver and a surface: a device surface (no bits) or a bitmap.
class DrawRoute : public ::testing::Test {
 protected:
  void SetUp() override { fake = &driver_; }
  void TearDown() override {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (surface_ != nullptr) EngDeleteSurface(surface_);
    if (hdev_ != nullptr) deleteDevice(hdev_);
    if (palette_ != nullptr) EngDeletePalette(palette_);
    fake = nullptr;
  }

  void make(FLONG hooks, FLONG caps = GCAPS_BEZIERS, ULONG bitmapFormat = 0,
            SIZEL size = {100, 100}) {
    hdev_ = createDevice();
    const DRVFN table[] = {
        {INDEX_DrvFillPath, pfn(&fakeFill)},
        {INDEX_DrvStrokePath, pfn(&fakeStroke)},
        {INDEX_DrvStrokeAndFillPath, pfn(&fakeStrokeAndFill)},
        {INDEX_DrvPaint, pfn(&fakePaint)},
        {INDEX_DrvRealizeBrush, pfn(&fakeRealize)},
    };
    DEVINFO info{};
    info.flGraphicsCaps = caps;
    if (bitmapFormat == BMF_1BPP) {
      ULONG colors[2] = {0x000000, 0xFFFFFF};
      palette_ = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    } else {
      palette_ = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    }
    info.hpalDefault = palette_;
    GDIINFO gdi{};
    setDeviceDriver(hdev_, table, 5, info, gdi);
    surface_ =
        bitmapFormat == 0
            ? EngCreateDeviceSurface(nullptr, size, BMF_24BPP)
            : reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, bitmapFormat, BMF_TOPDOWN, nullptr));
    ASSERT_TRUE(EngAssociateSurface(surface_, hdev_, hooks));
    so_ = EngLockSurface(surface_);
  }

  static DrawCall fill(const DevicePath& path, COLORREF color = 0x336699) {
    DrawCall call;
    call.op = DrawOp::Fill;
    call.path = path;
    call.brush.color = color;
    return call;
  }

  FakeDriver driver_;
  HDEV hdev_ = nullptr;
  HPALETTE palette_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

constexpr FLONG kPathHooks = HOOK_FILLPATH | HOOK_STROKEPATH | HOOK_STROKEANDFILLPATH;

TEST_F(DrawRoute, HookedCallsGoToTheDriverWithItsObjects) {
  make(kPathHooks);
  DrawCall call = fill(box(10, 10, 20, 20));
  call.mix = 7;  // R2_XORPEN, foreground and background
  call.winding = true;
  ASSERT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log, "fill 0@0,0,100,100 lines/4 mix=1799 opt=2 color=3368601\n");

  driver_.log.clear();
  DrawCall stroke;
  stroke.path = box(10, 10, 20, 20);
  stroke.pen.geometric = true;
  stroke.pen.width = 6;
  stroke.pen.color = 0x0000FF;
  stroke.xform[0] = stroke.xform[3] = 3;  // the driver gets 2 world units times 3
  stroke.clip = QRegion(QRect(0, 0, 50, 50));
  ASSERT_TRUE(drawOnSurface(so_, stroke));
  EXPECT_EQ(driver_.log, "stroke 1@0,0,50,50 lines/4 width=6.000000 color=255\n");
}

TEST_F(DrawRoute, NothingHappensForNullPensBrushesAndEmptyClips) {
  make(kPathHooks);
  DrawCall call = fill(box(0, 0, 5, 5));
  call.brush.kind = DeviceBrush::Kind::Null;
  EXPECT_TRUE(drawOnSurface(so_, call));
  call.op = DrawOp::StrokeAndFill;
  call.pen.null = true;
  EXPECT_TRUE(drawOnSurface(so_, call));
  call = fill(box(0, 0, 5, 5));
  call.clip = QRegion(QRect(200, 200, 5, 5));  // off the surface
  EXPECT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log, "");
  // Stroke and fill without a brush strokes only.
  call = fill(box(0, 0, 5, 5));
  call.op = DrawOp::StrokeAndFill;
  call.brush.kind = DeviceBrush::Kind::Null;
  EXPECT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log.substr(0, 7), "stroke ");
}

TEST_F(DrawRoute, CurvesReachTheDriverOnlyWhenItDrawsThem) {
  DevicePath curve;
  curve.points = {fx(0, 0), fx(0, 30), fx(30, 30), fx(30, 0)};
  curve.types = {kPtMoveTo, kPtBezierTo, kPtBezierTo, kPtBezierTo};
  for (FLONG caps : {FLONG{GCAPS_BEZIERS}, FLONG{0}}) {
    SCOPED_TRACE(caps);
    TearDown();
    SetUp();
    make(kPathHooks, caps);
    ASSERT_TRUE(drawOnSurface(so_, fill(curve)));
    if (caps != 0)
      EXPECT_EQ(driver_.log.find("curves/4"), driver_.log.find("curves"));
    else
      EXPECT_NE(driver_.log.find(" lines/"), std::string::npos) << driver_.log;
  }
}

// Three squares of 10 x 10 pixels: a clip region the driver declines.
QRegion threeSquares() {
  return QRegion(QRect(0, 0, 10, 10)) + QRegion(QRect(20, 0, 10, 10)) +
         QRegion(QRect(5, 30, 10, 10));
}

TEST_F(DrawRoute, ADeclinedComplexFillIsFilledAsItsPartInsideTheClip) {
  make(kPathHooks);
  // Over all three squares: their outlines, filled once without a clip.
  DrawCall call = fill(box(0, 0, 60, 60));
  call.clip = threeSquares();
  ASSERT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log,
            "fill 3@0,0,30,40 lines/4 mix=3341 opt=1 color=3368601\n"
            "fill 0@0,0,100,100 lines/12 mix=3341 opt=1 color=3368601\n");
  ASSERT_EQ(driver_.fillAreas.size(), 2u);
  EXPECT_DOUBLE_EQ(driver_.fillAreas[1], 300);

  // Within one square: the fill again, with that square (cut to the fill's box) as its clip.
  driver_.log.clear();
  call.path = box(2, 2, 8, 8);
  ASSERT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log,
            "fill 3@0,0,30,40 lines/4 mix=3341 opt=1 color=3368601\n"
            "fill 1@1,1,9,9 lines/4 mix=3341 opt=1 color=3368601\n");

  // Between the squares: nothing more.
  driver_.log.clear();
  call.path = box(12, 12, 18, 18);
  ASSERT_TRUE(drawOnSurface(so_, call));
  EXPECT_EQ(driver_.log, "fill 3@0,0,30,40 lines/4 mix=3341 opt=1 color=3368601\n");
}

// A green line from (10, 10) to (50, 10), 4 pixels wide with flat ends: its pen covers (10, 8)
// to (50, 12).
DrawCall thickLine() {
  DrawCall call;
  call.path.points = {fx(10, 10), fx(50, 10)};
  call.path.types = {kPtMoveTo, kPtLineTo};
  call.pen.geometric = true;
  call.pen.width = 4;
  call.pen.endCap = ENDCAP_BUTT;
  call.pen.color = 0x00FF00;
  return call;
}

TEST_F(DrawRoute, AStrokeTheDriverRefusesBecomesTheFilledAreaOfThePen) {
  make(kPathHooks);
  driver_.acceptStroke = false;
  ASSERT_TRUE(drawOnSurface(so_, thickLine()));
  // Refused, then filled as the pen's rectangle with the winding rule in the pen's colour.
  EXPECT_EQ(driver_.log,
            "stroke 0@0,0,100,100 lines/2 width=4.000000 color=65280\n"
            "fill 0@0,0,100,100 lines/4 mix=3341 opt=2 color=65280\n");
}

// A stroke declined for a complex clip (as this driver declines them all): the clip cut to the
// pen's area, a stroke again where that leaves one rectangle (filled as the pen's area where
// refused once more), else the part of the pen's area inside the clip filled without a clip.
TEST_F(DrawRoute, AStrokeDeclinedForItsClipIsCutToTheClip) {
  struct Case {
    const char* name;
    QRegion clip;
    bool acceptStroke;
    std::string log;
    double lastFillArea;  // 0: no fill
  };
  // The clip is cut to one pixel around the pen's area.
  const std::string declined = "stroke 3@0,0,40,40 lines/2 width=4.000000 color=65280\n";
  const Case cases[] = {
      {"one rectangle near the line, stroked",
       QRegion(QRect(0, 0, 20, 20)) + QRegion(QRect(30, 30, 10, 10)), true,
       declined + "stroke 1@9,7,20,13 lines/2 width=4.000000 color=65280\n", 0},
      {"one rectangle near the line, refused",
       QRegion(QRect(0, 0, 20, 20)) + QRegion(QRect(30, 30, 10, 10)), false,
       declined + "stroke 1@9,7,20,13 lines/2 width=4.000000 color=65280\n" +
           "fill 1@9,7,20,13 lines/4 mix=3341 opt=2 color=65280\n",
       160},
      {"two rectangles across the line",
       QRegion(QRect(0, 0, 20, 20)) + QRegion(QRect(30, 0, 10, 40)), true,
       declined + "fill 0@0,0,100,100 lines/8 mix=3341 opt=2 color=65280\n", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    driver_ = FakeDriver{};
    SetUp();
    make(kPathHooks);
    driver_.acceptStroke = c.acceptStroke;
    DrawCall call = thickLine();
    call.clip = c.clip;
    ASSERT_TRUE(drawOnSurface(so_, call));
    EXPECT_EQ(driver_.log, c.log);
    if (c.lastFillArea > 0) {
      ASSERT_FALSE(driver_.fillAreas.empty());
      EXPECT_DOUBLE_EQ(driver_.fillAreas.back(), c.lastFillArea);
    }
  }
}

// A stroke across a round clip: one figure for the rows in which the pen lies inside the clip,
// pieces cut to the clip only where the pen crosses its edge, all of it filling the pen's area
// inside the clip.
TEST_F(DrawRoute, AStrokeAcrossARoundClipIsCutOnlyAtItsEdge) {
  make(kPathHooks);
  const QRegion round(QRect(0, 0, 80, 80), QRegion::Ellipse);
  DrawCall call;
  call.path.points = {fx(0, 0), fx(80, 80)};
  call.path.types = {kPtMoveTo, kPtLineTo};
  call.pen.geometric = true;
  call.pen.width = 6;
  call.pen.endCap = ENDCAP_BUTT;
  call.clip = round;
  ASSERT_TRUE(drawOnSurface(so_, call));
  ASSERT_EQ(driver_.fillAreas.size(), 1u);
  const std::size_t at = driver_.log.find("fill 0@0,0,100,100 lines/");
  ASSERT_NE(at, std::string::npos) << driver_.log;
  // The ellipse has about 80 bands; a figure for each would take 4 points or more.
  EXPECT_LT(std::stoi(driver_.log.substr(at + 25)), 120) << driver_.log;
  // The pen's area inside the clip, by Qt's own cut of the two shapes.
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(80, 80);
  QPainterPathStroker pen;
  pen.setWidth(6);
  pen.setCapStyle(Qt::FlatCap);
  QPainterPath clip;
  clip.addRegion(round);
  double inside = 0;
  for (const QPolygonF& p : pen.createStroke(line).intersected(clip).toFillPolygons()) {
    double twice = 0;
    for (qsizetype i = 0; i < p.size(); ++i)
      twice += p[i].x() * p[(i + 1) % p.size()].y() - p[(i + 1) % p.size()].x() * p[i].y();
    inside += std::abs(twice) / 2;
  }
  EXPECT_NEAR(driver_.fillAreas[0], inside, inside * 0.005) << driver_.log;
}

TEST_F(DrawRoute, AFillDeclinedOnASimpleClipWithoutBitsFails) {
  make(kPathHooks);
  driver_.acceptFill = false;
  SetLastError(0);
  EXPECT_FALSE(drawOnSurface(so_, fill(box(0, 0, 5, 5))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(driver_.log, "fill 0@0,0,100,100 lines/4 mix=3341 opt=1 color=3368601\n");
}

TEST_F(DrawRoute, UnhookedCallsOnASurfaceWithoutBitsDrawNothing) {
  make(0);
  EXPECT_TRUE(drawOnSurface(so_, fill(box(0, 0, 5, 5))));
  EXPECT_EQ(driver_.log, "");
}

TEST_F(DrawRoute, ABitmapTheDriverDeclinesIsRenderedByTheEngine) {
  make(kPathHooks, GCAPS_BEZIERS, BMF_1BPP, SIZEL{16, 4});
  driver_.acceptFill = false;
  ASSERT_TRUE(drawOnSurface(so_, fill(box(4, 1, 12, 3), 0xFFFFFF)));
  EXPECT_EQ(driver_.log.substr(0, 5), "fill ");
  const BYTE* rows = static_cast<BYTE*>(so_->pvScan0);
  EXPECT_EQ(rows[0 * so_->lDelta], 0x00);
  EXPECT_EQ(rows[1 * so_->lDelta], 0x0F);
  EXPECT_EQ(rows[1 * so_->lDelta + 1], 0xF0);
  EXPECT_EQ(rows[3 * so_->lDelta + 1], 0x00);
}

TEST_F(DrawRoute, BrushesAreRealizedOnceWithTheirPatternColoursAndHatch) {
  make(kPathHooks);
  DrawCall hatch = fill(box(0, 0, 10, 10), 0x0000FF);
  hatch.brush.kind = DeviceBrush::Kind::Hatch;
  hatch.brush.hatch = 3;
  hatch.brush.background = 0x00FF00;
  ASSERT_TRUE(drawOnSurface(so_, hatch));
  DrawCall pattern = fill(box(0, 0, 10, 10));
  pattern.brush.kind = DeviceBrush::Kind::Pattern;
  pattern.brush.width = 3;
  pattern.brush.height = 2;
  pattern.brush.bitsPerPixel = 4;
  pattern.brush.bits = {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0};
  pattern.brush.palette = {0x000000, 0x0000FF, 0xFFFFFF};
  ASSERT_TRUE(drawOnSurface(so_, pattern));
  EXPECT_EQ(driver_.realizeCalls, 2);
  EXPECT_EQ(driver_.log,
            "realize hatch=3 8x8 bmf=1 mask=1 65280 255\n"
            "fill 0@0,0,100,100 lines/4 mix=3341 opt=1 color=4294967295 realized\n"
            "realize hatch=6 3x2 bmf=2 0 255 16777215\n"
            "fill 0@0,0,100,100 lines/4 mix=3341 opt=1 color=4294967295 realized\n");
  // A solid brush is never realized.
  ASSERT_TRUE(drawOnSurface(so_, fill(box(0, 0, 10, 10))));
  EXPECT_EQ(driver_.realizeCalls, 2);
}

TEST_F(DrawRoute, PaintsUseTheDriversPaintOrAFilledRectangle) {
  make(kPathHooks | HOOK_PAINT);
  DeviceBrush brush;
  brush.color = 0xFFFFFF;
  ASSERT_TRUE(paintOnSurface(so_, RECTL{5, 5, 15, 25}, std::nullopt, brush, {0, 0}, 0x5A));
  EXPECT_EQ(driver_.log, "paint 1@5,5,15,25 mix=1799\n");  // pattern invert is R2_XORPEN
  driver_.log.clear();
  driver_.acceptPaint = false;
  ASSERT_TRUE(
      paintOnSurface(so_, RECTL{5, 5, 15, 25}, QRegion(QRect(0, 0, 10, 10)), brush, {0, 0}, 0xF0));
  EXPECT_EQ(driver_.log,
            "paint 1@5,5,10,10 mix=3341\n"
            "fill 1@5,5,10,10 lines/4 mix=3341 opt=1 color=16777215\n");
  // A ROP that reads a source is not a paint.
  EXPECT_FALSE(paintOnSurface(so_, RECTL{0, 0, 5, 5}, std::nullopt, brush, {0, 0}, 0xCC));
}

// ---- Bands ----

// The same calls on a full page, and recorded on a band surface a third of its height and
// replayed band by band, give the same pixels.
TEST(DrawBands, ReplayedBandsGiveTheWholePage) {
  const LONG width = 64, height = 60, bandHeight = 20;
  std::vector<DrawCall> calls;
  {
    DrawCall c;
    c.op = DrawOp::Fill;
    c.path = box(5, 5, 50, 45);
    c.brush.color = 0x808080;  // dithered
    c.brushOrigin = {0, 0};
    calls.push_back(c);
    c.brush.kind = DeviceBrush::Kind::Hatch;
    c.brush.hatch = 5;
    c.brush.color = 0x000000;
    c.path = box(20, 15, 60, 58);
    c.clip = QRegion(QRect(0, 10, 64, 30)) + QRegion(QRect(30, 40, 20, 20));
    calls.push_back(c);
    DrawCall s;
    s.path.points = {fx(2, 58), fx(60, 3)};
    s.path.types = {kPtMoveTo, kPtLineTo};
    s.pen.geometric = true;
    s.pen.width = 3;
    s.pen.style = {9, 4};
    s.mix = 6;  // R2_NOT
    calls.push_back(s);
  }
  DeviceBrush white;
  white.color = 0xFFFFFF;

  Bitmap page(width, height, BMF_1BPP);
  for (const DrawCall& c : calls) ASSERT_TRUE(drawOnSurface(page.so, c));
  ASSERT_TRUE(paintOnSurface(page.so, RECTL{40, 2, 60, 50}, std::nullopt, white, {0, 0}, 0x55));

  Bitmap band(width, bandHeight, BMF_1BPP);
  ASSERT_TRUE(EngMarkBandingSurface(band.handle));
  beginPageRecord(band.so);
  for (const DrawCall& c : calls) ASSERT_TRUE(drawOnSurface(band.so, c));
  ASSERT_TRUE(paintOnSurface(band.so, RECTL{40, 2, 60, 50}, std::nullopt, white, {0, 0}, 0x55));
  EXPECT_EQ(band.count(0), width * bandHeight);  // recorded, not drawn
  std::string bands;
  for (LONG top = 0; top < height; top += bandHeight) {
    RECTL all{0, 0, width, bandHeight};
    EngEraseSurface(band.so, &all, 0);
    ASSERT_TRUE(replayPageRecord(band.so, POINTL{0, top}));
    bands += band.rows();
  }
  // Calls that cannot be drawn are refused when recorded, not band after band.
  DrawCall bad = calls[0];
  bad.path.types[0] = kPtLineTo;
  EXPECT_FALSE(drawOnSurface(band.so, bad));
  EXPECT_FALSE(paintOnSurface(band.so, RECTL{0, 0, 5, 5}, std::nullopt, white, {0, 0}, 0xCC));
  EXPECT_TRUE(replayPageRecord(band.so, POINTL{0, 0}));
  endPageRecord(band.so);
  EXPECT_EQ(bands, page.rows());
  EXPECT_GT(page.count(1), 200);  // something was drawn
  // Once the record is closed, calls draw at once.
  ASSERT_TRUE(drawOnSurface(band.so, calls[0]));
  EXPECT_GT(band.count(1), 0);
}

}  // namespace
