// The engine's blits against a straightforward reference: every pair of surface formats through
// EngBitBlt with ROP3s, a pattern, masks and complex clips; EngStretchBlt's modes, mirroring and
// halftoning; device surfaces fed through DrvCopyBits; the driver's own clip objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/color_adjust.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/tests/engine_test_support.h"

namespace {

using namespace pallux::engine;
using pallux::engine::testing::Bitmap;

constexpr ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

ULONG valueMask(const Bitmap& b) {
  const ULONG bpp = BitsPerPixelOfFormat(b.so->iBitmapFormat);
  return bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
}

void setPixel(const Bitmap& b, LONG x, LONG y, ULONG v) {
  BYTE* r = b.row(y);
  switch (BitsPerPixelOfFormat(b.so->iBitmapFormat)) {
    case 1:
      r[x / 8] = static_cast<BYTE>((r[x / 8] & ~(0x80 >> x % 8)) | ((v & 1) << (7 - x % 8)));
      break;
    case 4:
      r[x / 2] = x % 2 != 0 ? static_cast<BYTE>((r[x / 2] & 0xF0) | (v & 0x0F))
                            : static_cast<BYTE>((r[x / 2] & 0x0F) | ((v & 0x0F) << 4));
      break;
    default: {
      const ULONG bytes = BitsPerPixelOfFormat(b.so->iBitmapFormat) / 8;
      for (ULONG i = 0; i < bytes; ++i) r[x * bytes + i] = static_cast<BYTE>(v >> (8 * i));
    }
  }
}

// Deterministic noise in every pixel.
void scramble(const Bitmap& b, std::uint32_t seed) {
  std::uint32_t s = seed;
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x) {
      s = s * 1664525u + 1013904223u;
      setPixel(b, x, y, (s >> 3) & valueMask(b));
    }
}

std::vector<ULONG> pixels(const Bitmap& b) {
  std::vector<ULONG> out;
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y)
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x) out.push_back(b.pixel(x, y));
  return out;
}

// The ROP3 of one pixel, bit by bit from its truth table.
ULONG referenceRop(ULONG rop, ULONG p, ULONG s, ULONG d, ULONG mask) {
  ULONG out = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const ULONG i = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
    out |= ((rop >> i) & 1u) << bit;
  }
  return out & mask;
}

struct RopCase {
  const char* name;
  ULONG rop4;
};

// Source, pattern and destination alone and together, with and without a mask.
constexpr RopCase kRops[] = {
    {"srccopy", 0xCCCC},        {"notsrccopy", 0x3333}, {"srcinvert", 0x6666},
    {"srcand", 0x8888},         {"srcpaint", 0xEEEE},   {"patinvert", 0x5A5A},
    {"psdpxax", 0xB8B8},        {"dstinvert", 0x5555},  {"masked copy", 0xAACC},
    {"masked pattern", 0x0FF0},
};

class BlitFormats : public ::testing::TestWithParam<std::tuple<ULONG, ULONG>> {};

TEST_P(BlitFormats, EngBitBltMatchesTheReferenceForEveryRop) {
  const auto [srcFormat, dstFormat] = GetParam();
  constexpr LONG kW = 37;
  constexpr LONG kH = 11;
  Bitmap src(kW, kH, srcFormat);
  Bitmap mask(kW, kH, BMF_1BPP);
  scramble(src, 7);
  scramble(mask, 99);
  // A complex clip: two rectangles, one cut by the target's edge.
  const QRegion region = QRegion(3, 1, 20, 4) + QRegion(10, 6, 40, 9);
  CLIPOBJ* clip = createClip(region, SIZEL{kW, kH});
  for (const RopCase& c : kRops) {
    SCOPED_TRACE(c.name);
    Bitmap dst(kW, kH, dstFormat);
    scramble(dst, 1234);
    const std::vector<ULONG> before = pixels(dst);
    BRUSHOBJ brush{0x5A5A5A5Au & valueMask(dst), nullptr, 0};
    XLATEOBJ* toDst = createXlate(surfaceColors(src.so).palette(), surfaceColors(dst.so).palette());
    RECTL rect{2, 1, 30, 10};
    POINTL srcPoint{5, 0};
    POINTL maskPoint{1, 1};
    const bool masked = (c.rop4 >> 8) != (c.rop4 & 0xFF);
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, masked ? mask.so : nullptr, clip, toDst, &rect, &srcPoint,
                          &maskPoint, &brush, nullptr, c.rop4));
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) {
        ULONG expected = before[static_cast<std::size_t>(y * kW + x)];
        const LONG sx = x - rect.left + srcPoint.x;
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom &&
                            region.contains(QPoint(x, y)) && sx < kW;
        if (inside) {
          const bool fg =
              !masked || mask.pixel(x - rect.left + maskPoint.x, y - rect.top + maskPoint.y) != 0;
          const ULONG rop = fg ? c.rop4 & 0xFF : c.rop4 >> 8;
          const ULONG s = XLATEOBJ_iXlate(toDst, src.pixel(sx, y - rect.top + srcPoint.y));
          expected = referenceRop(rop, brush.iSolidColor, s, expected, valueMask(dst));
        }
        ASSERT_EQ(dst.pixel(x, y), expected) << "at " << x << "," << y;
      }
    deleteXlate(toDst);
  }
  deleteClip(clip);
}

TEST_P(BlitFormats, EngCopyBitsWithoutTranslationMapsTheSurfacesColours) {
  const auto [srcFormat, dstFormat] = GetParam();
  Bitmap src(19, 3, srcFormat);
  Bitmap dst(19, 3, dstFormat);
  scramble(src, 5);
  XLATEOBJ* toDst = createXlate(surfaceColors(src.so).palette(), surfaceColors(dst.so).palette());
  RECTL rect{0, 0, 19, 3};
  POINTL origin{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, nullptr, &rect, &origin));
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 19; ++x)
      ASSERT_EQ(dst.pixel(x, y), XLATEOBJ_iXlate(toDst, src.pixel(x, y)) & valueMask(dst));
  deleteXlate(toDst);
}

// Enlarged twice and mirrored: every destination pixel is the source pixel it stands on.
TEST_P(BlitFormats, EngStretchBltEnlargesAndMirrors) {
  const auto [srcFormat, dstFormat] = GetParam();
  Bitmap src(5, 3, srcFormat);
  scramble(src, 77);
  XLATEOBJ* toDst = nullptr;
  struct Case {
    RECTL dest;
    bool mirrorX;
    bool mirrorY;
  };
  for (const Case& c : {Case{{0, 0, 10, 6}, false, false}, Case{{10, 0, 0, 6}, true, false},
                        Case{{0, 6, 10, 0}, false, true}}) {
    Bitmap dst(10, 6, dstFormat);
    toDst = createXlate(surfaceColors(src.so).palette(), surfaceColors(dst.so).palette());
    RECTL dest = c.dest;
    RECTL source{0, 0, 5, 3};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, toDst, nullptr, nullptr, &dest,
                              &source, nullptr, COLORONCOLOR));
    for (LONG y = 0; y < 6; ++y)
      for (LONG x = 0; x < 10; ++x) {
        const LONG sx = c.mirrorX ? 4 - x / 2 : x / 2;
        const LONG sy = c.mirrorY ? 2 - y / 2 : y / 2;
        ASSERT_EQ(dst.pixel(x, y), XLATEOBJ_iXlate(toDst, src.pixel(sx, sy)) & valueMask(dst))
            << x << "," << y << " mirror " << c.mirrorX << c.mirrorY;
      }
    deleteXlate(toDst);
  }
}

std::string formatName(const ::testing::TestParamInfo<std::tuple<ULONG, ULONG>>& info) {
  const auto bpp = [](ULONG f) { return std::to_string(BitsPerPixelOfFormat(f)); };
  return "from" + bpp(std::get<0>(info.param)) + "to" + bpp(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BlitFormats,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kFormats)),
                         formatName);

// ---- Edges of EngBitBlt ----

TEST(EngBitBlt, OverlappingCopyOnOneSurfaceReadsTheSourceAsItWas) {
  for (ULONG format : kFormats) {
    Bitmap b(16, 4, format);
    scramble(b, 3);
    const std::vector<ULONG> before = pixels(b);
    RECTL rect{3, 1, 16, 4};
    POINTL from{0, 0};
    ASSERT_TRUE(EngCopyBits(b.so, b.so, nullptr, nullptr, &rect, &from));
    for (LONG y = 1; y < 4; ++y)
      for (LONG x = 3; x < 16; ++x)
        ASSERT_EQ(b.pixel(x, y), before[static_cast<std::size_t>((y - 1) * 16 + x - 3)])
            << "format " << format << " at " << x << "," << y;
  }
}

TEST(EngBitBlt, OnlyPixelsWithASourceBehindThemChange) {
  Bitmap src(4, 4, BMF_8BPP);
  Bitmap dst(10, 10, BMF_8BPP);
  RECTL all{0, 0, 4, 4};
  EngEraseSurface(src.so, &all, 7);
  RECTL rect{0, 0, 10, 10};
  POINTL from{2, -1};  // starts outside the source on the top and runs off its right
  ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, nullptr, &rect, &from));
  EXPECT_EQ(dst.count(7), 2 * 4);  // columns 0-1 (source 2-3), rows 1-4 (source 0-3)
  EXPECT_EQ(dst.pixel(0, 0), 0u);
  EXPECT_EQ(dst.pixel(1, 4), 7u);
}

TEST(EngBitBlt, PatternBrushesFollowTheBrushOrigin) {
  Bitmap dst(8, 2, BMF_1BPP);
  DeviceBrush hatch;
  hatch.kind = DeviceBrush::Kind::Hatch;
  hatch.hatch = 1;  // vertical lines in column 4 of each 8-pixel cell
  hatch.color = 0x000000;
  hatch.background = 0xFFFFFF;
  BRUSHOBJ* brush = createBrush(hatch, dst.so);
  RECTL rect{0, 0, 8, 2};
  POINTL origin{2, 0};
  ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, brush,
                        &origin, 0xF0F0));
  EXPECT_EQ(dst.rows(), "######.#\n######.#\n");
  deleteBrush(brush);
}

TEST(EngBitBlt, RefusesMissingPieces) {
  Bitmap src(4, 4, BMF_8BPP);
  Bitmap dst(4, 4, BMF_8BPP);
  Bitmap wideMask(4, 4, BMF_8BPP);
  RECTL rect{0, 0, 4, 4};
  POINTL at{0, 0};
  struct Case {
    const char* name;
    SURFOBJ* target;
    SURFOBJ* source;
    SURFOBJ* mask;
    RECTL* rect;
    POINTL* point;
    ROP4 rop;
  };
  const Case cases[] = {
      {"no target", nullptr, src.so, nullptr, &rect, &at, 0xCCCC},
      {"no rectangle", dst.so, src.so, nullptr, nullptr, &at, 0xCCCC},
      {"source needed", dst.so, nullptr, nullptr, &rect, &at, 0xCCCC},
      {"source point needed", dst.so, src.so, nullptr, &rect, nullptr, 0x6666},
      {"pattern needs a brush", dst.so, nullptr, nullptr, &rect, nullptr, 0xF0F0},
      {"mask of 8 bits", dst.so, src.so, wideMask.so, &rect, &at, 0xAACC},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(EngBitBlt(c.target, c.source, c.mask, nullptr, nullptr, c.rect, c.point, &at,
                           nullptr, nullptr, c.rop))
        << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }
  // Operations that read neither source nor pattern need neither.
  EXPECT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                        nullptr, nullptr, 0x5555));
  EXPECT_EQ(dst.count(0xFF), 16);
}

TEST(EngCreateClip, TheDriversRectangleLimitsABlit) {
  Bitmap dst(10, 10, BMF_8BPP);
  CLIPOBJ* clip = EngCreateClip();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->iDComplexity, DC_TRIVIAL);
  RECTL rect{0, 0, 10, 10};
  ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr, nullptr,
                        nullptr, 0x5555));
  EXPECT_EQ(dst.count(0xFF), 100);
  clip->iDComplexity = DC_RECT;
  clip->rclBounds = {2, 3, 5, 4};
  ASSERT_TRUE(EngBitBlt(dst.so, nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr, nullptr,
                        nullptr, 0x5555));
  EXPECT_EQ(dst.count(0x00), 3);
  EXPECT_EQ(dst.pixel(2, 3), 0u);
  EngDeleteClip(clip);
}

// ---- Stretch modes ----

// A 4 x 1 source with one odd pixel in column 1, shrunk to 2 x 1.
TEST(EngStretchBlt, ShrinkingModesKeepOrDropThinLines) {
  struct Case {
    ULONG mode;
    ULONG background;
    ULONG line;
    ULONG expectedFirst;
  };
  const Case cases[] = {
      {BLACKONWHITE, 1, 0, 0},  // a black line on white survives
      {WHITEONBLACK, 0, 1, 1},  // a white line on black survives
      {COLORONCOLOR, 1, 0, 1},  // dropped: the pixel sampled is column 1
  };
  for (const Case& c : cases) {
    Bitmap src(4, 1, BMF_1BPP);
    Bitmap dst(2, 1, BMF_1BPP);
    for (LONG x = 0; x < 4; ++x) setPixel(src, x, 0, x == 0 ? c.line : c.background);
    RECTL dest{0, 0, 2, 1};
    RECTL source{0, 0, 4, 1};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                              &source, nullptr, c.mode));
    EXPECT_EQ(dst.pixel(0, 0), c.expectedFirst) << "mode " << c.mode;
    EXPECT_EQ(dst.pixel(1, 0), c.background) << "mode " << c.mode;
  }
}

TEST(EngStretchBlt, AMaskKeepsTheDestinationWhereItIsClear) {
  Bitmap src(2, 1, BMF_8BPP);
  Bitmap mask(2, 1, BMF_1BPP);
  Bitmap dst(4, 1, BMF_8BPP);
  setPixel(src, 0, 0, 5);
  setPixel(src, 1, 0, 6);
  setPixel(mask, 1, 0, 1);
  RECTL dest{0, 0, 4, 1};
  RECTL source{0, 0, 2, 1};
  POINTL maskAt{0, 0};
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, mask.so, nullptr, nullptr, nullptr, nullptr, &dest,
                            &source, &maskAt, COLORONCOLOR));
  EXPECT_EQ(
      (std::vector<ULONG>{dst.pixel(0, 0), dst.pixel(1, 0), dst.pixel(2, 0), dst.pixel(3, 0)}),
      (std::vector<ULONG>{0, 0, 6, 6}));
}

TEST(EngStretchBlt, RefusesBadModesAndMissingRectangles) {
  Bitmap src(2, 2, BMF_8BPP);
  Bitmap dst(2, 2, BMF_8BPP);
  RECTL r{0, 0, 2, 2};
  for (ULONG mode : {0u, 5u}) {
    SetLastError(0);
    EXPECT_FALSE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r,
                               nullptr, mode));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &r, nullptr, HALFTONE));
  // An empty destination draws nothing and succeeds.
  RECTL empty{1, 1, 1, 2};
  EXPECT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &empty, &r,
                            nullptr, COLORONCOLOR));
}

// ---- Halftoning ----

// The share of white dots in a halftoned flat gray.
double whiteShare(COLORREF gray, COLORADJUSTMENT* adjustment) {
  Bitmap src(4, 4, BMF_24BPP);
  RECTL all{0, 0, 4, 4};
  EngEraseSurface(src.so, &all, gray);
  Bitmap dst(64, 64, BMF_1BPP);
  RECTL dest{0, 0, 64, 64};
  EXPECT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, adjustment, nullptr, &dest,
                            &all, nullptr, HALFTONE));
  return dst.count(1) / 4096.0;
}

TEST(Halftone, FlatGraysGiveTheirShareOfWhiteDots) {
  for (ULONG level : {0u, 32u, 64u, 128u, 200u, 255u}) {
    const ULONG gray = level * 0x010101u;
    EXPECT_NEAR(whiteShare(gray, nullptr), level / 255.0, 1.0 / 256 + 1e-9) << level;
  }
}

TEST(Halftone, TheColourAdjustmentIsApplied) {
  COLORADJUSTMENT ca = defaultColorAdjustment();
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 20000;
  // 128 under gamma 2.0 becomes 255 x (128/255)^0.5 = 181.
  EXPECT_NEAR(whiteShare(0x808080, &ca), 181 / 255.0, 1.0 / 256 + 1e-9);
  ca = defaultColorAdjustment();
  ca.caFlags = CA_NEGATIVE;
  EXPECT_NEAR(whiteShare(0x404040, &ca), (255 - 64) / 255.0, 1.0 / 256 + 1e-9);
}

TEST(Halftone, AveragesTheSourcePixelsEachDotStandsFor) {
  // A checkerboard of black and white shrunk four times is a mid gray.
  Bitmap src(256, 256, BMF_1BPP);
  for (LONG y = 0; y < 256; ++y)
    for (LONG x = 0; x < 256; ++x) setPixel(src, x, y, (x + y) % 2);
  Bitmap dst(64, 64, BMF_1BPP);
  RECTL dest{0, 0, 64, 64};
  RECTL source{0, 0, 256, 256};
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest,
                            &source, nullptr, HALFTONE));
  EXPECT_NEAR(dst.count(1) / 4096.0, 128 / 255.0, 0.01);
}

// ---- Device surfaces: the driver receives the pixels through DrvCopyBits ----

struct Received {
  int calls = 0;
  ULONG format = 0;
  RECTL rect{};
  LONG width = 0;
  LONG height = 0;
  int whiteDots = 0;
  ULONG firstPixelRgb = 0;
};
Received* received = nullptr;

BOOL recordCopyBits(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ* xlate, RECTL* rect, POINTL*) {
  ++received->calls;
  received->format = src->iBitmapFormat;
  received->rect = *rect;
  received->width = src->sizlBitmap.cx;
  received->height = src->sizlBitmap.cy;
  if (src->iBitmapFormat == BMF_1BPP) {
    ULONG palette[2] = {};
    XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 2, palette);
    for (LONG y = 0; y < src->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
        const BYTE* row = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta;
        if (palette[(row[x / 8] >> (7 - x % 8)) & 1] == 0xFFFFFF) ++received->whiteDots;
      }
  } else {
    const BYTE* p = static_cast<const BYTE*>(src->pvScan0);
    received->firstPixelRgb = p[2] | (ULONG{p[1]} << 8) | (ULONG{p[0]} << 16);
  }
  return TRUE;
}

class DeviceBlit : public ::testing::Test {
 protected:
  void make(ULONG ditherFormat) {
    received = &received_;
    hdev_ = createDevice();
    const DRVFN table[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(&recordCopyBits)}};
    DEVINFO info{};
    info.iDitherFormat = ditherFormat;
    palette_ = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    info.hpalDefault = palette_;
    GDIINFO gdi{};
    setDeviceDriver(hdev_, table, 1, info, gdi);
    surface_ = EngCreateDeviceSurface(nullptr, SIZEL{100, 80}, BMF_24BPP);
    ASSERT_TRUE(EngAssociateSurface(surface_, hdev_, HOOK_COPYBITS | HOOK_STRETCHBLT));
    so_ = EngLockSurface(surface_);
  }
  void TearDown() override {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (surface_ != nullptr) EngDeleteSurface(surface_);
    if (hdev_ != nullptr) deleteDevice(hdev_);
    if (palette_ != nullptr) EngDeletePalette(palette_);
    received = nullptr;
  }

  Received received_;
  HDEV hdev_ = nullptr;
  HPALETTE palette_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

TEST_F(DeviceBlit, HalftoneHandsTheDriverItsHalftoneFormat) {
  make(BMF_1BPP);
  Bitmap src(8, 8, BMF_24BPP);
  RECTL all{0, 0, 8, 8};
  EngEraseSurface(src.so, &all, 0x808080);
  // The destination runs off the page on the right: only the page's part is halftoned.
  RECTL dest{90, 10, 122, 42};
  ASSERT_TRUE(EngStretchBlt(so_, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &all,
                            nullptr, HALFTONE));
  EXPECT_EQ(received_.calls, 1);
  EXPECT_EQ(received_.format, BMF_1BPP);
  EXPECT_EQ(received_.rect.left, 90);
  EXPECT_EQ(received_.rect.right, 100);
  EXPECT_EQ(received_.rect.bottom, 42);
  EXPECT_EQ(received_.width, 10);
  EXPECT_EQ(received_.height, 32);
  EXPECT_NEAR(received_.whiteDots / 320.0, 0.5, 0.05);
}

TEST_F(DeviceBlit, AColourDeviceReceivesAdjustedColours) {
  make(BMF_24BPP);
  Bitmap src(2, 2, BMF_24BPP);
  RECTL all{0, 0, 2, 2};
  EngEraseSurface(src.so, &all, 0x204080);  // bytes blue 0x80, green 0x40, red 0x20
  COLORADJUSTMENT ca = defaultColorAdjustment();
  ca.caFlags = CA_NEGATIVE;
  RECTL dest{0, 0, 4, 4};
  ASSERT_TRUE(EngStretchBlt(so_, src.so, nullptr, nullptr, nullptr, &ca, nullptr, &dest, &all,
                            nullptr, HALFTONE));
  EXPECT_EQ(received_.format, BMF_24BPP);
  EXPECT_EQ(received_.firstPixelRgb, 0x7FBFDFu);  // each channel inverted, as 0x00BBGGRR
}

TEST_F(DeviceBlit, BitBltOnADeviceSurfaceReachesDrvCopyBits) {
  make(BMF_1BPP);
  Bitmap src(4, 4, BMF_24BPP);
  RECTL all{0, 0, 4, 4};
  EngEraseSurface(src.so, &all, 0xFF0000);  // bytes blue 0, green 0, red 0xFF
  RECTL rect{20, 30, 24, 34};
  POINTL at{0, 0};
  ASSERT_TRUE(EngBitBlt(so_, src.so, nullptr, nullptr, nullptr, &rect, &at, nullptr, nullptr,
                        nullptr, 0xCCCC));
  EXPECT_EQ(received_.calls, 1);
  EXPECT_EQ(received_.format, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(received_.rect.left, 20);
  EXPECT_EQ(received_.rect.top, 30);
  EXPECT_EQ(received_.firstPixelRgb, 0x0000FFu);  // red, as 0x00BBGGRR
}

}  // namespace
