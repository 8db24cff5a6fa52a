// The engine's blits against a straightforward reference: every pair of surface formats through
// EngBitBlt with ROP3s, a pattern, masks and complex clips; EngStretchBlt's modes, mirroring and
// halftoning; device surfaces fed through DrvCopyBits; the driver's own clip objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/color_adjust.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/halftone_rows.h"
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

// Plain copies between packed formats go a row at a time: over many random rectangles, source
// points and clip edges, every pixel is the one a pixel-by-pixel copy gives.
TEST(EngBitBlt, PlainCopiesOfPackedPixelsMatchACopyPixelByPixel) {
  std::mt19937 random(11);
  const auto between = [&](LONG low, LONG high) {
    return std::uniform_int_distribution<LONG>(low, high)(random);
  };
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP}) {
    for (int round = 0; round < 400; ++round) {
      const LONG w = between(1, 70);
      const LONG h = between(1, 3);
      Bitmap src(w, h, format);
      Bitmap dst(w, h, format);
      scramble(src, static_cast<std::uint32_t>(round));
      scramble(dst, static_cast<std::uint32_t>(round + 1000));
      const std::vector<ULONG> before = pixels(dst);
      const LONG left = between(0, w - 1);
      RECTL rect{left, 0, between(left + 1, w), h};
      POINTL from{between(0, w - 1), 0};
      const QRegion region(between(0, w - 1), 0, between(1, w), h);
      CLIPOBJ* clip = createClip(region, SIZEL{w, h});
      ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, clip, nullptr, &rect, &from, nullptr, nullptr,
                            nullptr, 0xCCCC));
      deleteClip(clip);
      for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
          const LONG sx = x - rect.left + from.x;
          const bool copied =
              x >= rect.left && x < rect.right && sx < w && region.contains(QPoint(x, y));
          ASSERT_EQ(dst.pixel(x, y),
                    copied ? src.pixel(sx, y) : before[static_cast<std::size_t>(y * w + x)])
              << BitsPerPixelOfFormat(format) << " bpp, round " << round << ", at " << x << ","
              << y;
        }
    }
  }
}

// The halftone a destination pixel gets, worked out alone: the adjusted average of the source
// pixels it stands for (source columns and rows split evenly among the destination's, each
// destination pixel at least one), as a colour or, on one bit a pixel, as white where its gray
// is above the 16 x 16 ordered-dither threshold at its place.
struct HalftoneReference {
  const Bitmap& src;
  RECTL d;
  RECTL s;
  const ColorAdjuster& adjust;

  // Source span [first, last) of destination pixel k of an axis from d0 to d1.
  static std::pair<LONG, LONG> span(LONG d0, LONG d1, LONG s0, LONG s1, LONG k) {
    const LONG n = std::abs(d1 - d0);
    const bool mirrored = (d1 < d0) != (s1 < s0);
    const LONG lo = std::min(s0, s1);
    const long long sw = std::abs(s1 - s0);
    const LONG i = mirrored ? n - 1 - k : k;
    const LONG a = lo + static_cast<LONG>(i * sw / n);
    const LONG b = std::max<LONG>(lo + static_cast<LONG>((i + 1) * sw / n), a + 1);
    return {a, b};
  }
  static BYTE dither(LONG x, LONG y) {
    ULONG v = 0;
    for (int bit = 3; bit >= 0; --bit) {
      const ULONG xb = (static_cast<ULONG>(x) >> (3 - bit)) & 1u;
      const ULONG yb = (static_cast<ULONG>(y) >> (3 - bit)) & 1u;
      v |= ((xb ^ yb) | (yb << 1)) << (2 * bit);
    }
    return static_cast<BYTE>(v);
  }
  COLORREF colour(LONG x, LONG y) const {
    const auto [x0, x1] = span(d.left, d.right, s.left, s.right, x - std::min(d.left, d.right));
    const auto [y0, y1] = span(d.top, d.bottom, s.top, s.bottom, y - std::min(d.top, d.bottom));
    unsigned long long sum[3] = {}, n = 0;
    for (LONG sy = std::max<LONG>(y0, 0); sy < std::min(y1, src.so->sizlBitmap.cy); ++sy)
      for (LONG sx = std::max<LONG>(x0, 0); sx < std::min(x1, src.so->sizlBitmap.cx); ++sx, ++n) {
        const ULONG v = src.pixel(sx, sy);  // blue, green, red bytes
        sum[0] += (v >> 16) & 0xFF;
        sum[1] += (v >> 8) & 0xFF;
        sum[2] += v & 0xFF;
      }
    if (n == 0) return 0xFFFFFF;
    return adjust.adjust(static_cast<COLORREF>(
        ((sum[0] + n / 2) / n) | (((sum[1] + n / 2) / n) << 8) | (((sum[2] + n / 2) / n) << 16)));
  }
  ULONG pixel(ULONG format, LONG x, LONG y) const {
    const COLORREF c = colour(x, y);
    if (format == BMF_24BPP) return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    const ULONG gray = (30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF)) / 100;
    return gray > dither(x & 15, y & 15) ? 1u : 0u;
  }
};

TEST(Halftone, RandomPicturesMatchAHalftoneWorkedOutPixelByPixel) {
  std::mt19937 random(5);
  const auto between = [&](LONG low, LONG high) {
    return std::uniform_int_distribution<LONG>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    const LONG sw = between(1, 24), sh = between(1, 24);
    Bitmap src(sw, sh, BMF_24BPP);
    // Flat patches of colour, as a picture has them, or noise.
    const bool noise = round % 3 == 0;
    for (LONG y = 0; y < sh; ++y)
      for (LONG x = 0; x < sw; ++x)
        setPixel(src, x, y,
                 noise ? static_cast<ULONG>(random()) & 0xFFFFFF
                       : static_cast<ULONG>((x / 3) * 0x302010 + (y / 4) * 0x0A1F33) & 0xFFFFFF);
    COLORADJUSTMENT ca = defaultColorAdjustment();
    if (round % 2 == 1) {
      ca.caRedGamma = static_cast<WORD>(between(2500, 65000));
      ca.caContrast = static_cast<SHORT>(between(-100, 100));
      ca.caColorfulness = static_cast<SHORT>(between(-100, 100));
    }
    const ColorAdjuster adjust(ca);
    const ULONG format = round % 4 < 2 ? BMF_1BPP : BMF_24BPP;
    constexpr LONG kW = 48, kH = 40;
    Bitmap dst(kW, kH, format);
    // Enlarged, shrunk or mirrored, partly off the destination, the source partly off its
    // bitmap now and then.
    RECTL d{between(-8, 40), between(-8, 30), 0, 0};
    d.right = d.left + between(1, 40) * (round % 5 == 0 ? -1 : 1);
    d.bottom = d.top + between(1, 40) * (round % 7 == 0 ? -1 : 1);
    RECTL s{between(-2, sw - 1), between(0, sh - 1), 0, 0};
    s.right = s.left + between(1, sw + 2);
    s.bottom = s.top + between(1, sh);
    const HalftoneReference reference{src, d, s, adjust};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, &ca, nullptr, &d, &s,
                              nullptr, HALFTONE));
    const LONG l = std::min(d.left, d.right), r = std::max(d.left, d.right);
    const LONG t = std::min(d.top, d.bottom), b = std::max(d.top, d.bottom);
    for (LONG y = std::max<LONG>(t, 0); y < std::min(b, kH); ++y)
      for (LONG x = std::max<LONG>(l, 0); x < std::min(r, kW); ++x)
        ASSERT_EQ(dst.pixel(x, y), reference.pixel(format, x, y))
            << "round " << round << " at " << x << "," << y;
  }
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
  std::vector<ULONG> pixels;  // 24 bits a pixel: blue, green, red bytes, row after row
  std::vector<int> likeAbove;  // what the engine said of the rows; empty when it said nothing
  std::vector<LONG> runs;      // what it said of the columns; empty when it said nothing
};
Received* received = nullptr;

// How the recording driver reads the picture: as it is handed, through an engine copy, or only
// the rows the engine says are new and of those only the first pixel of each run.
enum class Reading { AsHanded, EngineCopy, ByRuns };
Reading reading = Reading::AsHanded;
// Called with the picture the driver receives, before it reads it.
std::function<void(SURFOBJ*)> inspect;

// The 24-bit picture rebuilt from the rows the engine says are new and the first pixel of each
// of their runs.
std::vector<ULONG> pixelsByRuns(const SURFOBJ* src) {
  std::vector<ULONG> out;
  const LONG w = src->sizlBitmap.cx;
  const HalftoneRepeats repeats = halftoneRepeats(src, 0, w);
  if (repeats.rowsLikeAbove.empty() || repeats.runs.empty()) {
    ADD_FAILURE() << "the engine does not say which pixels repeat";
    return out;
  }
  const std::vector<LONG>& runs = repeats.runs;
  for (LONG y = 0; y < src->sizlBitmap.cy; ++y) {
    if (repeats.rowsLikeAbove[static_cast<std::size_t>(y)] != 0) {
      out.insert(out.end(), out.end() - w, out.end());
      continue;
    }
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
      const BYTE* p = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta + 3 * runs[k];
      out.insert(out.end(), static_cast<std::size_t>(runs[k + 1] - runs[k]),
                 p[0] | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16));
    }
  }
  return out;
}

BOOL recordCopyBits(SURFOBJ*, SURFOBJ* src, CLIPOBJ*, XLATEOBJ* xlate, RECTL* rect, POINTL*) {
  ++received->calls;
  received->format = src->iBitmapFormat;
  HalftoneRepeats repeats = halftoneRepeats(src, 0, src->sizlBitmap.cx);
  received->likeAbove.assign(repeats.rowsLikeAbove.begin(), repeats.rowsLikeAbove.end());
  received->runs = std::move(repeats.runs);
  if (inspect) inspect(src);
  std::optional<Bitmap> copy;
  if (reading == Reading::EngineCopy) {
    copy.emplace(src->sizlBitmap.cx, src->sizlBitmap.cy, src->iBitmapFormat);
    RECTL whole{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
    POINTL zero{0, 0};
    if (!EngCopyBits(copy->so, src, nullptr, nullptr, &whole, &zero)) return FALSE;
    src = copy->so;
  }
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
  received->pixels.clear();
  if (reading == Reading::ByRuns)
    received->pixels = pixelsByRuns(src);
  else if (src->iBitmapFormat == BMF_24BPP)
    for (LONG y = 0; y < src->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
        const BYTE* p = static_cast<const BYTE*>(src->pvScan0) + y * src->lDelta + 3 * x;
        received->pixels.push_back(p[0] | (ULONG{p[1]} << 8) | (ULONG{p[2]} << 16));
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
    reading = Reading::AsHanded;
    inspect = nullptr;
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

// A picture already in the device's 24-bit colours, halftoned again without any adjustment at
// its own size (as a driver asks for a second pass), reaches the driver as it is: the part of
// the source the page shows, whatever the source's own stride.
// The engine tells the driver which rows of its enlarged picture repeat the row above, and which
// runs of pixels their left neighbour, only while it hands the picture on, and only rows and
// runs that do; a dithered picture's rows never do, nor its pixels.
TEST_F(DeviceBlit, TheDriverLearnsWhichRowsAndColumnsRepeat) {
  for (const ULONG format : {BMF_24BPP, BMF_1BPP}) {
    SCOPED_TRACE(BitsPerPixelOfFormat(format));
    make(format);
    Bitmap src(5, 4, BMF_24BPP);
    scramble(src, 7);
    RECTL all{0, 0, 5, 4};
    // Thirteen rows from four, the last few off the page.
    RECTL dest{3, 70, 14, 83};
    ASSERT_TRUE(EngStretchBlt(so_, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &all,
                              nullptr, HALFTONE));
    ASSERT_EQ(received_.likeAbove.size(), 10u);
    int repeats = 0;
    for (std::size_t y = 1; y < received_.likeAbove.size(); ++y) {
      if (received_.likeAbove[y] == 0) continue;
      ++repeats;
      for (LONG x = 0; x < received_.width; ++x)
        ASSERT_EQ(received_.pixels[y * 11 + static_cast<std::size_t>(x)],
                  received_.pixels[(y - 1) * 11 + static_cast<std::size_t>(x)])
            << "row " << y;
    }
    // Rows 0 to 9 of the picture stand for source rows 0 (0-3), 1 (4-6) and 2 (7-9).
    EXPECT_EQ(repeats, format == BMF_24BPP ? 7 : 0);
    EXPECT_TRUE(halftoneRepeats(src.so, 0, 5).rowsLikeAbove.empty());
    // Columns 0 to 10 stand for source columns 0 (0-2), 1 (3-4), 2 (5-6), 3 (7-8) and 4 (9-10).
    if (format == BMF_1BPP) {
      EXPECT_TRUE(received_.runs.empty());
    } else {
      ASSERT_EQ(received_.runs, (std::vector<LONG>{0, 3, 5, 7, 9, 11}));
      for (std::size_t y = 0; y < received_.likeAbove.size(); ++y)
        for (LONG x = 0; x < received_.width; ++x) {
          const LONG first =
              *(std::upper_bound(received_.runs.begin(), received_.runs.end(), x) - 1);
          ASSERT_EQ(received_.pixels[y * 11 + static_cast<std::size_t>(x)],
                    received_.pixels[y * 11 + static_cast<std::size_t>(first)])
              << x << "," << y;
        }
    }
    EXPECT_TRUE(halftoneRepeats(src.so, 0, 5).runs.empty());
    TearDown();
    so_ = nullptr;
    surface_ = nullptr;
    hdev_ = nullptr;
    palette_ = nullptr;
  }
}

// The rows and runs of a view of the picture, or of some of its columns, are counted from where
// they begin, which must be where a run begins for the runs to be known.
TEST_F(DeviceBlit, RepeatsOfPartOfThePicture) {
  make(BMF_24BPP);
  Bitmap src(5, 4, BMF_24BPP);
  scramble(src, 7);
  RECTL all{0, 0, 5, 4};
  RECTL dest{3, 10, 14, 23};  // runs begin at columns 0, 3, 5, 7 and 9; rows at 0, 4, 7 and 10
  struct Case {
    const char* name;
    LONG viewRow;     // where the view begins in the picture
    LONG viewColumn;
    LONG left;
    LONG width;
    std::vector<LONG> runs;  // empty: not known
  };
  const std::vector<Case> cases = {
      {"whole", 0, 0, 0, 11, {0, 3, 5, 7, 9, 11}},
      {"right-hand columns", 0, 0, 5, 6, {0, 2, 4, 6}},
      {"columns inside", 0, 0, 3, 3, {0, 2, 3}},
      {"a view across", 0, 3, 0, 8, {0, 2, 4, 6, 8}},
      {"columns of a view across", 0, 3, 2, 3, {0, 2, 3}},
      {"a view of lower rows", 5, 0, 0, 11, {0, 3, 5, 7, 9, 11}},
      {"beginning inside a run", 0, 0, 4, 2, {}},
      {"a view beginning inside a run", 0, 4, 0, 7, {}},
      {"past the right edge", 0, 0, 9, 3, {}},
      {"no columns", 0, 0, 3, 0, {}},
  };
  const std::vector<char> likeAbove = {0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1};
  bool called = false;
  inspect = [&](SURFOBJ* picture) {
    called = true;
    for (const Case& c : cases) {
      SURFOBJ view = *picture;
      view.pvScan0 = static_cast<BYTE*>(picture->pvScan0) + c.viewRow * picture->lDelta +
                     3 * c.viewColumn;
      view.sizlBitmap.cx -= c.viewColumn;
      view.sizlBitmap.cy -= c.viewRow;
      const HalftoneRepeats repeats = halftoneRepeats(&view, c.left, c.width);
      EXPECT_EQ(repeats.rowsLikeAbove, std::vector<char>(likeAbove.begin() + c.viewRow,
                                                         likeAbove.end()))
          << c.name;
      EXPECT_EQ(repeats.runs, c.runs) << c.name;
    }
    // Nothing of the picture's bytes taken from inside a pixel, nor of a picture drawn on since.
    SURFOBJ inside = *picture;
    inside.pvScan0 = static_cast<BYTE*>(picture->pvScan0) + 1;
    inside.sizlBitmap.cx -= 1;
    EXPECT_TRUE(halftoneRepeats(&inside, 0, 1).rowsLikeAbove.empty());
    SURFOBJ changed = *picture;
    ++changed.iUniq;
    EXPECT_TRUE(halftoneRepeats(&changed, 0, 11).rowsLikeAbove.empty());
  };
  ASSERT_TRUE(EngStretchBlt(so_, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &all,
                            nullptr, HALFTONE));
  EXPECT_TRUE(called);
}

// Every pixel of the halftoned picture is written before the driver sees it: read as it is
// handed, through an engine copy, or only where the engine says the pixels are new, it is the
// halftone worked out pixel by pixel, though the device's memory for pictures last held another
// one, or is held by the picture a driver halftones inside its copy.
TEST_F(DeviceBlit, EveryPixelReachesItsReader) {
  make(BMF_24BPP);
  Bitmap picture(5, 4, BMF_24BPP);
  scramble(picture, 7);
  Bitmap other(5, 4, BMF_24BPP);
  scramble(other, 99);
  RECTL all{0, 0, 5, 4};
  RECTL dest{3, 10, 14, 43};  // 33 rows from 4
  // No change; each channel its own curve; colourfulness, which mixes the channels.
  COLORADJUSTMENT none = defaultColorAdjustment();
  COLORADJUSTMENT curves = none;
  curves.caRedGamma = 20000;
  curves.caGreenGamma = 10000;
  curves.caBlueGamma = 5000;
  curves.caBrightness = 10;
  COLORADJUSTMENT colourful = none;
  colourful.caColorfulness = 40;
  for (COLORADJUSTMENT* adjustment : {&none, &curves, &colourful}) {
    SCOPED_TRACE(adjustment == &none ? "no change" : adjustment == &curves ? "curves" : "mixed");
    const ColorAdjuster adjust(*adjustment);
    const HalftoneReference reference{picture, dest, all, adjust};
    std::vector<ULONG> whole;
    for (LONG y = dest.top; y < dest.bottom; ++y)
      for (LONG x = dest.left; x < dest.right; ++x)
        whole.push_back(reference.pixel(BMF_24BPP, x, y));
    const auto halftone = [&](const Bitmap& source) {
      ASSERT_TRUE(EngStretchBlt(so_, source.so, nullptr, nullptr, nullptr, adjustment, nullptr,
                                &dest, &all, nullptr, HALFTONE));
    };
    for (const Reading r : {Reading::AsHanded, Reading::EngineCopy, Reading::ByRuns}) {
      SCOPED_TRACE(static_cast<int>(r));
      halftone(other);
      reading = r;
      halftone(picture);
      reading = Reading::AsHanded;
      EXPECT_EQ(received_.pixels, whole);
    }
    // The driver halftones another picture while it holds this one, then reads this one.
    bool nested = false;
    inspect = [&](SURFOBJ*) {
      if (nested) return;
      nested = true;
      halftone(other);
    };
    halftone(picture);
    inspect = nullptr;
    EXPECT_TRUE(nested);
    EXPECT_EQ(received_.pixels, whole);
  }
}

TEST_F(DeviceBlit, AnUnchangingHalftoneHandsOnTheSourcesPixels) {
  make(BMF_24BPP);
  Bitmap src(13, 9, BMF_24BPP, 0);  // bottom-up rows
  scramble(src, 21);
  COLORADJUSTMENT identity = defaultColorAdjustment();
  COLORADJUSTMENT darker = identity;
  darker.caBrightness = -20;
  struct Case {
    const char* name;
    COLORADJUSTMENT* adjustment;
    RECTL dest, source;
  };
  const Case cases[] = {
      {"inside", &identity, {10, 20, 21, 27}, {2, 1, 13, 8}},
      {"off the page's right and bottom", &identity, {95, 75, 106, 82}, {1, 2, 12, 9}},
      {"adjusted", &darker, {10, 20, 21, 27}, {2, 1, 13, 8}},
      {"enlarged", &identity, {10, 20, 32, 27}, {2, 1, 13, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECTL dest = c.dest, source = c.source;
    ASSERT_TRUE(EngStretchBlt(so_, src.so, nullptr, nullptr, nullptr, c.adjustment, nullptr, &dest,
                              &source, nullptr, HALFTONE));
    const LONG w = std::min<LONG>(dest.right, 100) - dest.left;
    const LONG h = std::min<LONG>(dest.bottom, 80) - dest.top;
    EXPECT_EQ(received_.rect.left, dest.left);
    EXPECT_EQ(received_.rect.top, dest.top);
    ASSERT_EQ(received_.width, w);
    ASSERT_EQ(received_.height, h);
    const ColorAdjuster adjust(*c.adjustment);
    const LONG scale = (dest.right - dest.left) / (source.right - source.left);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        const ULONG v = src.pixel(source.left + x / scale, source.top + y);
        const COLORREF rgb = adjust.adjust(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
        ASSERT_EQ(received_.pixels[static_cast<std::size_t>(y * w + x)],
                  ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF))
            << x << "," << y;
      }
  }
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
