// The blit calls as a device context's back end receives them: rectangles in device space with
// mirroring and cutting, raster operations with their brush and mask, the source's colours, the
// stretch mode and colour adjustment, the two DIB calls' scan-line rules, and pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

// Rectangles compared and printed by value (found by argument lookup, so not in a namespace).
inline bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECTL& r) {
  return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

using pallux::engine::BlitCall;
using pallux::testing::RecordingHandle;

// The table sits straight after the header, as in BITMAPINFO, so get() can hand out this object
// under that type. The 256 entries are enough for the largest table used here, that of 8-bit
// pixels. The pointer is good for as long as the Info itself lives.
struct Info {
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A negative height asks for a top-down DIB. The colour count is left at zero, which in a DIB
// header stands for the full table of the depth, and the table's entries stay black.
Info header(LONG width, LONG height, WORD bpp) {
  Info i;
  i.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, bpp, BI_RGB, 0, 0, 0, 0, 0};
  return i;
}

// A destination and a "memory" source with a 4 x 3 bitmap of `bpp` selected.
class BlitTest : public ::testing::Test {
 protected:
  // At 24 bits a row of four pixels is 12 bytes and needs no padding, which the byte offsets in
  // the tests rely on.
  void SetUp() override { select(24); }
  void TearDown() override {
    SelectObject(src, GetStockObject(BLACK_PEN));
    DeleteObject(bitmap);
  }
  // Replaces the fixture's bitmap and its bits pointer, so a pointer taken from bits before this
  // call must not be used after it. The height is negated to make the section top-down: bits then
  // points at the top row of the picture.
  void select(WORD bpp, LONG width = 4, LONG height = 3) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    Info info = header(width, -height, bpp);
    bitmap = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    // This has to come before the selection: a recording context refuses bitmaps until it is set,
    // and the assertion below would fail.
    src->takesBitmaps = true;
    SelectObject(src, bitmap);
    ASSERT_EQ(GetCurrentObject(src, OBJ_BITMAP), bitmap);
  }
  // Needs at least one recorded blit, since back() on an empty container is undefined. The
  // reference does not outlive a clear of the list.
  const BlitCall& last() { return dst->blits.back(); }

  RecordingHandle dst;
  RecordingHandle src;
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
};

// Each case makes one call and compares the two rectangles the back end was given. Mirroring shows
// up in the destination alone, as edges in reverse order, while the expected source rectangles all
// have left below right and top below bottom.
TEST_F(BlitTest, RectanglesReachTheBackEndInDeviceSpaceMirroredAndCut) {
  struct Case {
    const char* name;
    // Held as a function so that the call, and any mapping it sets first, runs inside the loop
    // after the record has been cleared.
    std::function<BOOL()> call;
    RECTL destination;
    RECTL source;
  } cases[] = {
      {"same size",
       [&] { return BitBlt(dst, 10, 20, 4, 3, src, 0, 0, SRCCOPY); },
       {10, 20, 14, 23},
       {0, 0, 4, 3}},
      {"twice the size",
       [&] { return StretchBlt(dst, 10, 20, 8, 6, src, 0, 0, 4, 3, SRCCOPY); },
       {10, 20, 18, 26},
       {0, 0, 4, 3}},
      {"negative destination width mirrors",
       [&] { return StretchBlt(dst, 10, 20, -4, 3, src, 0, 0, 4, 3, SRCCOPY); },
       {10, 20, 6, 23},
       {0, 0, 4, 3}},
      {"negative source height mirrors",
       [&] { return StretchBlt(dst, 10, 20, 4, 3, src, 0, 3, 4, -3, SRCCOPY); },
       {10, 23, 14, 20},
       {0, 0, 4, 3}},
      {"source left of the bitmap is cut",
       [&] { return BitBlt(dst, 10, 20, 4, 3, src, -2, 0, SRCCOPY); },
       {12, 20, 14, 23},
       {0, 0, 2, 3}},
      {"stretched source past the right is cut in proportion",
       [&] { return StretchBlt(dst, 0, 0, 8, 6, src, 2, 0, 4, 3, SRCCOPY); },
       {0, 0, 4, 6},
       {2, 0, 4, 3}},
      {"destination viewport origin",
       [&] {
         // The origin is added to the logical position: (1, 2) becomes (101, 52), and the 4 x 3
         // size puts the far corner at (105, 55).
         SetViewportOrgEx(dst, 100, 50, nullptr);
         return BitBlt(dst, 1, 2, 4, 3, src, 0, 0, SRCCOPY);
       },
       {101, 52, 105, 55},
       {0, 0, 4, 3}},
      {"source window origin",
       [&] {
         // The source has its own mapping: a window origin of 1 turns x = 2 into column 1, so
         // columns 1 and 2 are read.
         SetWindowOrgEx(src, 1, 0, nullptr);
         return BitBlt(dst, 0, 0, 2, 2, src, 2, 1, SRCCOPY);
       },
       {0, 0, 2, 2},
       {1, 1, 3, 3}},
      {"a y-up mapping mode leaves the picture upright",
       [&] {
         // With y negated, logical 10 to 13 becomes device -10 to -13. The expected rectangle is
         // put back in order as -13 to -10, so the flip of the axis does not count as mirroring.
         SetMapMode(dst, MM_ANISOTROPIC);
         SetViewportExtEx(dst, 1, -1, nullptr);
         return BitBlt(dst, 0, 10, 4, 3, src, 0, 0, SRCCOPY);
       },
       {0, -13, 4, -10},
       {0, 0, 4, 3}},
      {"both extents negative: no mirror",
       [&] { return StretchBlt(dst, 14, 23, -4, -3, src, 4, 3, -4, -3, SRCCOPY); },
       {10, 20, 14, 23},
       {0, 0, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dst->blits.clear();
    ASSERT_TRUE(c.call());
    ASSERT_EQ(dst->blits.size(), 1u);
    // Cutting the source moves the destination with it. With source x = -2 two columns are lost
    // and the destination starts at 12 instead of 10. In the stretched case source columns 2 to 6
    // are cut to 2 to 4, half the width, so the destination shrinks from 8 to 4.
    EXPECT_EQ(last().destination, c.destination);
    EXPECT_EQ(last().sourceRect, c.source);
    // Both bytes hold SRCCOPY's 0xCC, because without a mask foreground and background use the
    // same operation.
    EXPECT_EQ(last().rop4, 0xCCCCu);
    ASSERT_TRUE(last().source);
    EXPECT_EQ(last().source->format, BMF_24BPP);
    EXPECT_EQ(last().source->bits, bits);  // read in place, not copied
    // The contexts are shared by all cases, so the mappings some of them set are undone here.
    // MM_TEXT also brings back extents of 1 after the y-up case.
    SetViewportOrgEx(dst, 0, 0, nullptr);
    SetMapMode(dst, MM_TEXT);
    SetWindowOrgEx(src, 0, 0, nullptr);
  }
  // A source entirely outside its bitmap draws nothing and succeeds.
  dst->blits.clear();
  EXPECT_TRUE(BitBlt(dst, 0, 0, 4, 3, src, 10, 10, SRCCOPY));
  EXPECT_TRUE(dst->blits.empty());
}

// What a call must carry follows from the bits of its operation. The brush does not matter when
// both hex digits are equal, as in 0xCC or 0x66, whereas 0xC0 differs and needs one. The source
// does not matter when the two bit pairs of each digit are equal, as in 0x5A.
TEST_F(BlitTest, RasterOperationsCarryTheirBrushAndMask) {
  struct Case {
    const char* name;
    std::function<BOOL()> call;
    // The low byte applies where the mask is 1 and the high byte where it is 0.
    ULONG rop4;
    bool source;
    bool brush;
    bool mask;
  } cases[] = {
      {"SRCCOPY", [&] { return BitBlt(dst, 0, 0, 4, 3, src, 0, 0, SRCCOPY); }, 0xCCCC, true, false,
       false},
      {"SRCINVERT", [&] { return BitBlt(dst, 0, 0, 4, 3, src, 0, 0, SRCINVERT); }, 0x6666, true,
       false, false},
      {"MERGECOPY reads the brush", [&] { return BitBlt(dst, 0, 0, 4, 3, src, 0, 0, MERGECOPY); },
       0xC0C0, true, true, false},
      {"PATINVERT needs no source",
       [&] { return BitBlt(dst, 0, 0, 4, 3, nullptr, 0, 0, PATINVERT); }, 0x5A5A, false, true,
       false},
      {"DSTINVERT reads neither", [&] { return BitBlt(dst, 0, 0, 4, 3, nullptr, 0, 0, DSTINVERT); },
       0x5555, false, false, false},
      {"MaskBlt: source where the mask is 1, destination elsewhere",
       [&] {
         // Rows of CreateBitmap are padded to 16 bits, so each takes two bytes and the second is
         // padding. 0xA0 sets pixels 0 and 2, 0x50 sets pixels 1 and 3, and 0xF0 sets all four.
         const BYTE rows[6] = {0xA0, 0, 0x50, 0, 0xF0, 0};
         HBITMAP mask = CreateBitmap(4, 3, 1, 1, rows);
         // 0x00AA0029 leaves the destination as it is. MAKEROP4 moves its 0xAA into the top byte
         // above SRCCOPY's 0xCC, which gives the 0xAACC expected below.
         BOOL ok = MaskBlt(dst, 0, 0, 4, 3, src, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
         // The mask is gone before the checks run, so they look at the recorded format and not at
         // the mask's bits.
         DeleteObject(mask);
         return ok;
       },
       0xAACC, true, false, true},
      {"MaskBlt without a mask is a BitBlt",
       [&] {
         // The background operation is dropped along with the mask: 0xCCCC arrives and not 0xAACC.
         return MaskBlt(dst, 0, 0, 4, 3, src, 0, 0, nullptr, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029));
       },
       0xCCCC, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dst->blits.clear();
    ASSERT_TRUE(c.call());
    ASSERT_EQ(dst->blits.size(), 1u);
    EXPECT_EQ(last().rop4, c.rop4);
    EXPECT_EQ(last().source.has_value(), c.source);
    EXPECT_EQ(last().brush.has_value(), c.brush);
    EXPECT_EQ(last().mask.has_value(), c.mask);
    if (c.mask) {
      EXPECT_EQ(last().mask->format, BMF_1BPP);
    }
  }
  // A ROP that reads a source needs one; a mask must be monochrome.
  EXPECT_FALSE(BitBlt(dst, 0, 0, 4, 3, nullptr, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HBITMAP deep = CreateBitmap(4, 3, 1, 8, nullptr);
  EXPECT_FALSE(MaskBlt(dst, 0, 0, 4, 3, src, 0, 0, deep, 0, 0, SRCCOPY));
  DeleteObject(deep);
  // A source device context without a bitmap has nothing to read.
  RecordingHandle printerLike;
  EXPECT_FALSE(BitBlt(dst, 0, 0, 4, 3, printerLike, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(BlitTest, SourceColoursAsTheDriverReadsThem) {
  // A monochrome bitmap takes the destination's text colour for 0 and background for 1.
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
  // Takes the place of the fixture's bitmap until that one is selected again below, which has to
  // happen before mono is deleted.
  SelectObject(src, mono);
  SetTextColor(dst, RGB(255, 0, 0));
  SetBkColor(dst, RGB(0, 0, 255));
  ASSERT_TRUE(BitBlt(dst, 0, 0, 8, 1, src, 0, 0, SRCCOPY));
  EXPECT_EQ(last().source->format, BMF_1BPP);
  EXPECT_EQ(last().source->palette, (std::vector<ULONG>{RGB(255, 0, 0), RGB(0, 0, 255)}));
  SelectObject(src, bitmap);
  DeleteObject(mono);

  // 16-bit pixels reach the back end as 32-bit blue, green, red.
  select(16);
  // The second 16-bit word is pixel (1, 0). 0x7C00 sets the five red bits, the full value 31.
  static_cast<WORD*>(bits)[1] = 0x7C00;  // red in 5-5-5
  ASSERT_TRUE(BitBlt(dst, 0, 0, 4, 3, src, 0, 0, SRCCOPY));
  EXPECT_EQ(last().source->format, BMF_32BPP);
  // Converted pixels cannot point into the section, so the call carries a buffer of its own.
  ASSERT_NE(last().source->owned, nullptr);
  // At four bytes a pixel this is pixel 1 of the top row. Byte 0 is blue and byte 2 is red, where
  // the 31 of the 16-bit pixel has widened to 255.
  const BYTE* pixel = last().source->bits + 4;
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[2], 255);

  // An 8-bit section keeps its colour table.
  select(8);
  ASSERT_TRUE(BitBlt(dst, 0, 0, 4, 3, src, 0, 0, SRCCOPY));
  EXPECT_EQ(last().source->format, BMF_8BPP);
  EXPECT_EQ(last().source->palette.size(), 256u);
}

TEST_F(BlitTest, StretchModeAndColourAdjustment) {
  EXPECT_EQ(GetStretchBltMode(dst), static_cast<int>(BLACKONWHITE));
  // The modes run from 1 to 4, so 0 and 5 are the nearest values on either side.
  for (int bad : {0, 5, -1}) {
    EXPECT_EQ(SetStretchBltMode(dst, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The result is the mode in force before, which also shows that the refused values above changed
  // nothing.
  EXPECT_EQ(SetStretchBltMode(dst, COLORONCOLOR), static_cast<int>(BLACKONWHITE));
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 8, 6, src, 0, 0, 4, 3, SRCCOPY));
  EXPECT_EQ(last().stretchMode, COLORONCOLOR);
  EXPECT_FALSE(last().adjustment);

  COLORADJUSTMENT ca{};
  ASSERT_TRUE(GetColorAdjustment(dst, &ca));
  EXPECT_EQ(ca.caSize, sizeof ca);
  EXPECT_EQ(ca.caRedGamma, 10000);
  EXPECT_EQ(ca.caReferenceWhite, 10000);
  // Halftoning hands on the adjustment the program set, and only then.
  SetStretchBltMode(dst, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 8, 6, src, 0, 0, 4, 3, SRCCOPY));
  // Reading the default values above does not count as setting them, so even a halftone blit
  // carries no adjustment yet.
  EXPECT_FALSE(last().adjustment);
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 20000;
  ca.caContrast = 50;
  ASSERT_TRUE(SetColorAdjustment(dst, &ca));
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 8, 6, src, 0, 0, 4, 3, SRCCOPY));
  ASSERT_TRUE(last().adjustment);
  EXPECT_EQ(last().adjustment->caRedGamma, 20000);
  EXPECT_EQ(last().adjustment->caContrast, 50);

  // Each entry spoils one field, mostly by a single step past its limit: 2499 is just under the
  // lowest gamma of 2500, and 4001 is just over the highest reference black of 4000.
  struct Bad {
    const char* name;
    std::function<void(COLORADJUSTMENT&)> change;
  } bad[] = {
      {"size", [](COLORADJUSTMENT& a) { a.caSize = 20; }},
      {"unknown flag", [](COLORADJUSTMENT& a) { a.caFlags = 4; }},
      {"illuminant", [](COLORADJUSTMENT& a) { a.caIlluminantIndex = 9; }},
      {"gamma too low", [](COLORADJUSTMENT& a) { a.caGreenGamma = 2499; }},
      {"reference black", [](COLORADJUSTMENT& a) { a.caReferenceBlack = 4001; }},
      {"reference white", [](COLORADJUSTMENT& a) { a.caReferenceWhite = 5999; }},
      {"brightness", [](COLORADJUSTMENT& a) { a.caBrightness = 101; }},
      {"tint", [](COLORADJUSTMENT& a) { a.caRedGreenTint = -101; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // Starts from the values accepted above, so the one changed field is the sole cause of the
    // refusal.
    COLORADJUSTMENT wrong = ca;
    b.change(wrong);
    EXPECT_FALSE(SetColorAdjustment(dst, &wrong));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  COLORADJUSTMENT kept{};
  GetColorAdjustment(dst, &kept);
  // Contrast is still the 50 set earlier: a refused structure is not taken over in part.
  EXPECT_EQ(kept.caContrast, 50);
}

TEST_F(BlitTest, StretchDIBitsCountsSourceRowsFromTheBottomOfABottomUpDib) {
  std::vector<BYTE> rows(16 * 4, 0);
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Info info = header(4, topDown ? -4 : 4, 24);
    dst->blits.clear();
    // The result counts source rows, here 1, and not the 2 rows of the destination or the 4 of the
    // DIB.
    EXPECT_EQ(StretchDIBits(dst, 5, 6, 8, 2, 1, 0, 2, 1, rows.data(), info.get(), DIB_RGB_COLORS,
                            SRCCOPY),
              1);
    ASSERT_EQ(dst->blits.size(), 1u);
    EXPECT_EQ(last().destination, (RECTL{5, 6, 13, 8}));
    // Row 0 of a bottom-up DIB is the lowest of the picture. With 4 rows and a height of 1 the top
    // edge is 4 - 0 - 1 = 3; top-down, row 0 is already at the top.
    EXPECT_EQ(last().sourceRect, topDown ? (RECTL{1, 0, 3, 1}) : (RECTL{1, 3, 3, 4}));
    EXPECT_EQ(last().source->bits, rows.data());
    // The bits pointer is the same in both orders, so this flag is what tells the back end which
    // row comes first in memory.
    EXPECT_EQ(last().source->topDown, topDown);
  }
  Info bad = header(4, 4, 3);
  EXPECT_EQ(
      StretchDIBits(dst, 0, 0, 4, 4, 0, 0, 4, 4, rows.data(), bad.get(), DIB_RGB_COLORS, SRCCOPY),
      0);
  Info ok = header(4, 4, 24);
  EXPECT_EQ(StretchDIBits(dst, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, ok.get(), DIB_RGB_COLORS, SRCCOPY),
            0);
}

TEST_F(BlitTest, SetDIBitsToDeviceDrawsOnlyTheScanLinesGiven) {
  // A bottom-up DIB of 10 rows whose bits hold scan lines 2 to 5.
  Info info = header(4, 10, 8);
  std::vector<BYTE> rows(4 * 4, 0);
  dst->blits.clear();
  EXPECT_EQ(
      SetDIBitsToDevice(dst, 20, 30, 4, 10, 0, 0, 2, 4, rows.data(), info.get(), DIB_RGB_COLORS),
      4);
  ASSERT_EQ(dst->blits.size(), 1u);
  // Scan 5 is the sixth row from the bottom: fifth from the top of the picture.
  EXPECT_EQ(last().destination, (RECTL{20, 34, 24, 38}));
  EXPECT_EQ(last().sourceRect, (RECTL{0, 0, 4, 4}));
  // The source is described as a picture of just the four rows supplied, which is why its
  // rectangle starts at 0 and not at the DIB's row 4.
  EXPECT_EQ(last().source->height, 4);
  // Scan lines outside the ones asked for draw nothing.
  dst->blits.clear();
  EXPECT_EQ(SetDIBitsToDevice(dst, 0, 0, 4, 2, 0, 7, 2, 4, rows.data(), info.get(), DIB_RGB_COLORS),
            0);
  EXPECT_TRUE(dst->blits.empty());
  // The size is in device pixels whatever the mapping mode.
  SetMapMode(dst, MM_ANISOTROPIC);
  SetViewportExtEx(dst, 2, 2, nullptr);
  Info top = header(4, -2, 8);
  EXPECT_EQ(
      SetDIBitsToDevice(dst, 10, 10, 4, 2, 0, 0, 0, 2, rows.data(), top.get(), DIB_RGB_COLORS), 2);
  // The extents double the position, from 10 to 20, but the size stays 4 x 2.
  EXPECT_EQ(last().destination, (RECTL{20, 20, 24, 22}));
}

TEST_F(BlitTest, PixelsAreReadFromTheSelectedBitmapAndPaintedThroughTheBackEnd) {
  // Three bytes a pixel and 12 a row put pixel (2, 1) at byte 18, and its red is the third byte,
  // 20.
  static_cast<BYTE*>(bits)[3 * 2 + 12 * 1 + 2] = 255;  // (2, 1) red
  EXPECT_EQ(GetPixel(src, 2, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(src, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(src, 4, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(src, -1, 0), CLR_INVALID);
  // The clip leaves out its right edge, so x = 2 falls outside although the bitmap still holds the
  // red pixel read above.
  IntersectClipRect(src, 0, 0, 2, 2);
  EXPECT_EQ(GetPixel(src, 2, 1), CLR_INVALID);
  EXPECT_EQ(GetPixel(dst, 0, 0), CLR_INVALID);  // no bitmap to read

  EXPECT_EQ(SetPixel(dst, 7, 9, RGB(1, 2, 3)), RGB(1, 2, 3));
  ASSERT_EQ(dst->paints.size(), 1u);
  // A pixel is painted as a rectangle one dot wide and high, with right and bottom exclusive.
  EXPECT_EQ(dst->paints[0].rect, (RECTL{7, 9, 8, 10}));
  EXPECT_EQ(dst->paints[0].brush.color, RGB(1, 2, 3));
  EXPECT_EQ(dst->paints[0].rop3, 0xF0u);
  EXPECT_EQ(SetPixel(nullptr, 0, 0, 0), CLR_INVALID);
}

}  // namespace
