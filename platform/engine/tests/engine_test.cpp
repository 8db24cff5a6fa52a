#include "platform/engine/winddi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"

namespace {

// ---- bitmaps and surfaces ----

struct BitmapCase {
  const char* name;
  SIZEL size;
  ULONG format;
  FLONG flags;
  LONG expectedDelta;  // bytes per scan line, negative for bottom-up
};

class BitmapLayout : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapLayout, RowsArePaddedAndOrdered) {
  const BitmapCase& c = GetParam();
  HSURF surface = reinterpret_cast<HSURF>(EngCreateBitmap(c.size, 0, c.format, c.flags, nullptr));
  ASSERT_NE(surface, nullptr);
  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->lDelta, c.expectedDelta);
  EXPECT_EQ(so->cjBits, static_cast<ULONG>(std::abs(c.expectedDelta) * c.size.cy));
  EXPECT_EQ(so->iType, STYPE_BITMAP);
  EXPECT_EQ(so->iBitmapFormat, c.format);
  EXPECT_EQ(so->hsurf, surface);
  auto* first = static_cast<BYTE*>(so->pvBits);
  auto* scan0 = static_cast<BYTE*>(so->pvScan0);
  // The top row is the first in memory for top-down bitmaps, the last for bottom-up ones.
  EXPECT_EQ(scan0 - first, c.expectedDelta > 0 ? 0 : -c.expectedDelta * (c.size.cy - 1));
  // New bitmaps are zeroed.
  EXPECT_EQ(std::count(first, first + so->cjBits, 0), static_cast<long>(so->cjBits));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(surface));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, BitmapLayout,
    ::testing::Values(BitmapCase{"mono_33px_topdown", {33, 3}, BMF_1BPP, BMF_TOPDOWN, 8},
                      BitmapCase{"mono_32px_bottomup", {32, 2}, BMF_1BPP, 0, -4},
                      BitmapCase{"rgb24_5px_topdown", {5, 2}, BMF_24BPP, BMF_TOPDOWN, 16},
                      BitmapCase{"rgb32_3px_bottomup", {3, 4}, BMF_32BPP, 0, -12},
                      BitmapCase{"gray8_1px", {1, 1}, BMF_8BPP, BMF_TOPDOWN, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineSurface, BadBitmapRequestsFail) {
  struct {
    SIZEL size;
    LONG width;
    ULONG format;
  } cases[] = {
      {{0, 10}, 0, BMF_1BPP},               // empty
      {{10, -1}, 0, BMF_1BPP},              // negative height
      {{10, 10}, 0, 99},                    // unknown format
      {{100, 1}, 4, BMF_8BPP},              // scan line shorter than a row
      {{0x7FFFFFF, 0x7FFF}, 0, BMF_32BPP},  // larger than the record's sizes can say
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(c.size, c.width, c.format, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(EngineSurface, CallerMemoryIsUsedAsGiven) {
  std::vector<BYTE> memory(2 * 8, 0xAA);
  HSURF surface = reinterpret_cast<HSURF>(
      EngCreateBitmap({6, 2}, 8, BMF_8BPP, BMF_TOPDOWN | BMF_NOZEROINIT, memory.data()));
  ASSERT_NE(surface, nullptr);
  SURFOBJ* so = EngLockSurface(surface);
  EXPECT_EQ(so->pvBits, memory.data());
  EXPECT_EQ(so->lDelta, 8);
  RECTL all{0, 0, 6, 2};
  EXPECT_TRUE(EngEraseSurface(so, &all, 0x11));
  // The padding after each row's 6 pixels is the caller's and stays as it was.
  EXPECT_EQ(memory, (std::vector<BYTE>{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xAA, 0xAA,  //
                                       0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xAA, 0xAA}));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(surface));
}

TEST(EngineSurface, EraseFillsTheClippedRectangleOnly) {
  // 1 bit per pixel: pixels 3..12 of rows 1..2, the rectangle reaching past the right edge is
  // clipped at 12 (the bitmap's width).
  HSURF mono = reinterpret_cast<HSURF>(EngCreateBitmap({12, 4}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* so = EngLockSurface(mono);
  ULONG before = so->iUniq;
  RECTL rect{3, 1, 40, 3};
  EXPECT_TRUE(EngEraseSurface(so, &rect, 0xFFFFFFFF));
  EXPECT_NE(so->iUniq, before);
  auto* bits = static_cast<BYTE*>(so->pvBits);
  std::vector<BYTE> expected(16, 0);
  expected[4] = 0x1F;  // row 1: pixels 3-7 in the first byte
  expected[5] = 0xF0;  //        pixels 8-11 in the high half of the second
  expected[8] = 0x1F;
  expected[9] = 0xF0;
  EXPECT_EQ(std::vector<BYTE>(bits, bits + 16), expected);
  EngUnlockSurface(so);
  EngDeleteSurface(mono);

  // 24 bits per pixel, bottom-up: the colour's low byte first; row 0 is the last in memory.
  HSURF rgb = reinterpret_cast<HSURF>(EngCreateBitmap({2, 2}, 0, BMF_24BPP, 0, nullptr));
  so = EngLockSurface(rgb);
  RECTL top{1, 0, 2, 1};
  EXPECT_TRUE(EngEraseSurface(so, &top, 0x00AABBCC));
  bits = static_cast<BYTE*>(so->pvBits);
  std::vector<BYTE> rows(bits, bits + 16);
  EXPECT_EQ(rows, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0,  // row 1 (bottom) untouched
                                     0, 0, 0, 0xCC, 0xBB, 0xAA, 0, 0}));
  // A rectangle wholly outside changes nothing and is no error.
  RECTL outside{-5, -5, -1, -1};
  EXPECT_TRUE(EngEraseSurface(so, &outside, 0xFFFFFF));
  EXPECT_EQ(std::vector<BYTE>(bits, bits + 16), rows);
  EngUnlockSurface(so);
  EngDeleteSurface(rgb);
}

TEST(EngineSurface, DeviceSurfaceIsTiedToItsDeviceWithItsHooks) {
  HDEV hdev = pallux::engine::createDevice();
  int pdevStandIn = 0;
  auto* pdev = reinterpret_cast<DHPDEV>(&pdevStandIn);
  pallux::engine::setDevicePdev(hdev, pdev);

  HSURF surface =
      EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&pdevStandIn), {100, 50}, BMF_24BPP);
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(EngAssociateSurface(surface, nullptr, HOOK_BITBLT));
  EXPECT_TRUE(EngAssociateSurface(surface, hdev, 0x4EB));
  EXPECT_TRUE(EngMarkBandingSurface(surface));
  auto state = pallux::engine::surfaceState(surface);
  EXPECT_TRUE(state.valid);
  EXPECT_EQ(state.hdev, hdev);
  EXPECT_EQ(state.hooks, 0x4EBu);
  EXPECT_TRUE(state.banding);

  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->dhpdev, pdev);
  EXPECT_EQ(so->hdev, hdev);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->pvBits, nullptr);
  // The driver draws a device surface; there is nothing here to erase.
  RECTL all{0, 0, 100, 50};
  EXPECT_TRUE(EngEraseSurface(so, &all, 0));

  // Deleting a locked surface ends its handle; the locked record stays usable until unlocked.
  EXPECT_TRUE(EngDeleteSurface(surface));
  EXPECT_FALSE(pallux::engine::surfaceState(surface).valid);
  EXPECT_EQ(so->sizlBitmap.cx, 100);
  EngUnlockSurface(so);
  EXPECT_FALSE(EngDeleteSurface(surface));
  EXPECT_EQ(EngLockSurface(surface), nullptr);
  pallux::engine::deleteDevice(hdev);
}

TEST(EngineSurface, HandlesOfOtherKindsDoNotResolve) {
  ULONG colors[1] = {0};
  HPALETTE palette = EngCreatePalette(PAL_INDEXED, 1, colors, 0, 0, 0);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(palette)), nullptr);
  EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(palette)));
  EXPECT_FALSE(EngMarkBandingSurface(nullptr));
  EXPECT_TRUE(EngDeletePalette(palette));
}

// ---- palettes ----

TEST(EnginePalette, ModesAndTheirArguments) {
  ULONG twoColors[2] = {0x000000, 0xFFFFFF};
  std::size_t before = pallux::engine::livePalettes();
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, twoColors, 0, 0, 0);
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xFF0000, 0xFF00, 0xFF);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  for (HPALETTE p : {indexed, fields, rgb, bgr}) EXPECT_NE(p, nullptr);
  EXPECT_EQ(pallux::engine::livePalettes(), before + 4);

  SetLastError(0);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, twoColors, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);

  for (HPALETTE p : {indexed, fields, rgb, bgr}) EXPECT_TRUE(EngDeletePalette(p));
  EXPECT_FALSE(EngDeletePalette(indexed));
  EXPECT_EQ(pallux::engine::livePalettes(), before);
}

// ---- glyph sets ----

// The glyph handle of a character, searched through the runs as a driver would.
bool glyphOf(const FD_GLYPHSET* set, WCHAR c, HGLYPH& glyph) {
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = (&set->awcrun[0])[r];
    if (c >= run.wcLow && c < run.wcLow + run.cGlyphs) {
      glyph = run.phg[c - run.wcLow];
      return true;
    }
  }
  return false;
}

TEST(EngineGlyphSet, AnsiCodePageMapsEachCodeToItsCharacter) {
  FD_GLYPHSET* set = EngComputeGlyphSet(0, 0, 256);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->flAccel, GS_8BIT_HANDLES);
  ULONG counted = 0;
  WCHAR previousEnd = 0;
  for (ULONG r = 0; r < set->cRuns; ++r) {
    const WCRUN& run = (&set->awcrun[0])[r];
    counted += run.cGlyphs;
    // Runs are sorted, disjoint and not adjacent (adjacent ones would be one run).
    if (r > 0) {
      EXPECT_GT(run.wcLow, previousEnd);
    }
    previousEnd = static_cast<WCHAR>(run.wcLow + run.cGlyphs);
    // The handles sit inside the block the set says it is.
    auto* end = reinterpret_cast<const BYTE*>(set) + set->cjThis;
    EXPECT_LE(reinterpret_cast<const BYTE*>(run.phg + run.cGlyphs), end);
  }
  EXPECT_EQ(counted, set->cGlyphsSupported);

  // Every code's character leads back to the code (codes sharing a character keep the first).
  for (int code = 0; code < 256; ++code) {
    char byte = static_cast<char>(code);
    WCHAR c = 0;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &byte, 1, &c, 1), 1);
    HGLYPH glyph = 0;
    ASSERT_TRUE(glyphOf(set, c, glyph)) << code;
    char back = static_cast<char>(glyph);
    WCHAR again = 0;
    MultiByteToWideChar(CP_ACP, 0, &back, 1, &again, 1);
    EXPECT_EQ(again, c) << code;
  }
  if (GetACP() == 1252) {
    HGLYPH euro = 0;
    ASSERT_TRUE(glyphOf(set, u'\u20AC', euro));
    EXPECT_EQ(euro, 0x80u);
  }
  EngFreeMem(set);
}

TEST(EngineGlyphSet, PartialRangeAndBadArguments) {
  FD_GLYPHSET* set = EngComputeGlyphSet(0, 0x41, 26);  // 'A' to 'Z'
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->cRuns, 1u);
  EXPECT_EQ(set->awcrun[0].wcLow, u'A');
  EXPECT_EQ(set->awcrun[0].cGlyphs, 26);
  EXPECT_EQ(set->awcrun[0].phg[25], 0x5Au);
  EngFreeMem(set);

  EXPECT_EQ(EngComputeGlyphSet(0, 200, 100), nullptr);  // past code 255
  EXPECT_EQ(EngComputeGlyphSet(0, 0, 0), nullptr);
  EXPECT_EQ(EngComputeGlyphSet(-1, 0, 10), nullptr);
}

// ---- memory ----

TEST(EngineMemory, ZeroFlagClearsTheBlock) {
  auto* block = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 4096, 0x54534554));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::count(block, block + 4096, 0), 4096);
  EngFreeMem(block);
  void* empty = EngAllocMem(0, 0, 0);
  EXPECT_NE(empty, nullptr);
  EngFreeMem(empty);
  EngFreeMem(nullptr);
}

}  // namespace
