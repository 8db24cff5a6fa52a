// Bitmaps and palettes: DIB sections of every depth in both row orders, the DIB calls in and
// out, the 16-bit rows of CreateBitmap, palettes and DIB_PAL_COLORS, and the picture view.
#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::testing::RecordingHandle;

// A BITMAPINFO with room for a full colour table or the three masks.
struct Info {
  BITMAPINFOHEADER h{};
  RGBQUAD colors[256]{};
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

Info header(LONG width, LONG height, WORD bpp, DWORD compression = BI_RGB) {
  Info i;
  i.h.biSize = sizeof(BITMAPINFOHEADER);
  i.h.biWidth = width;
  i.h.biHeight = height;
  i.h.biPlanes = 1;
  i.h.biBitCount = bpp;
  i.h.biCompression = compression;
  return i;
}

// Writes a pixel value of a depth into DIB rows.
void put(BYTE* row, int x, WORD bpp, DWORD v) {
  if (bpp <= 8) {
    const int bit = x * bpp;
    const int shift = 8 - bpp - bit % 8;
    row[bit / 8] = static_cast<BYTE>((row[bit / 8] & ~(((1 << bpp) - 1) << shift)) | (v << shift));
  } else {
    std::memcpy(row + x * bpp / 8, &v, bpp / 8);
  }
}

struct Depth {
  WORD bpp;
  DWORD compression;
  DWORD masks[3];
  DWORD redValue;  // the pixel value for pure red (an index for palettes)
};

const Depth kDepths[] = {
    {1, BI_RGB, {}, 1},
    {4, BI_RGB, {}, 3},
    {8, BI_RGB, {}, 200},
    {16, BI_RGB, {}, 0x7C00},
    {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0xF800},
    {24, BI_RGB, {}, 0xFF0000},
    {32, BI_RGB, {}, 0xFF0000},
    {32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x0000FF},
};

TEST(DibSections, EveryDepthInBothRowOrdersReadsBackThroughGetDIBits) {
  for (const Depth& d : kDepths) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(::testing::Message() << d.bpp << " bits, compression " << d.compression
                                        << (topDown ? " top-down" : " bottom-up"));
      Info info = header(5, topDown ? -3 : 3, d.bpp, d.compression);
      if (d.compression == BI_BITFIELDS) std::memcpy(info.colors, d.masks, sizeof d.masks);
      if (d.bpp <= 8) info.colors[d.redValue] = RGBQUAD{0, 0, 255, 0};
      void* bits = nullptr;
      HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(section, nullptr);
      ASSERT_NE(bits, nullptr);
      // Red at (4, 0): the first row in memory for top-down, the last for bottom-up.
      const std::size_t stride = (5 * d.bpp + 31) / 32 * 4;
      BYTE* top = static_cast<BYTE*>(bits) + (topDown ? 0 : 2 * stride);
      put(top, 4, d.bpp, d.redValue);

      DIBSECTION ds{};
      ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
      EXPECT_EQ(ds.dsBm.bmBits, bits);
      EXPECT_EQ(ds.dsBm.bmWidthBytes, static_cast<LONG>(stride));
      EXPECT_EQ(ds.dsBm.bmBitsPixel, d.bpp);
      EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -3 : 3);

      // Read as a bottom-up 24-bit DIB: the top row is the last scan line.
      Info out = header(5, 3, 24);
      std::vector<BYTE> rows(16 * 3, 0xEE);
      RecordingHandle dc;
      ASSERT_EQ(GetDIBits(dc, section, 0, 3, rows.data(), out.get(), DIB_RGB_COLORS), 3);
      const BYTE* red = rows.data() + 2 * 16 + 4 * 3;
      EXPECT_EQ(red[0], 0);
      EXPECT_EQ(red[1], 0);
      EXPECT_EQ(red[2], 255);
      EXPECT_EQ(pallux::gdi::bitmapPixel(*pallux::gdi::findBitmap(section), 4, 0), RGB(255, 0, 0));
      EXPECT_TRUE(DeleteObject(section));
    }
  }
}

TEST(DibSections, SetDIBitsConvertsAndCountsScanLines) {
  // A 2 x 2 bottom-up 24-bit DIB: bottom row blue, white; top row red, black.
  Info info = header(2, 2, 24);
  const BYTE rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  Info gray = header(2, -2, 8);
  for (int i = 0; i < 256; ++i) gray.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  gray.colors[7] = RGBQUAD{0, 0, 255, 0};  // one red entry
  HBITMAP target = CreateDIBSection(nullptr, gray.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(SetDIBits(nullptr, target, 0, 2, rows, info.get(), DIB_RGB_COLORS), 2);
  const BYTE* b = static_cast<const BYTE*>(bits);
  EXPECT_EQ(b[0], 7);    // red: the nearest entry
  EXPECT_EQ(b[1], 0);    // black
  EXPECT_EQ(b[4], 85);   // blue: the nearest gray by distance
  EXPECT_EQ(b[5], 255);  // white
  // Only the scan lines given: scan 1 (the top row) alone.
  std::memset(bits, 0x11, 8);
  EXPECT_EQ(SetDIBits(nullptr, target, 1, 1, rows + 8, info.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[4], 0x11);
  // Lines past the DIB's height are not copied.
  EXPECT_EQ(SetDIBits(nullptr, target, 1, 5, rows + 8, info.get(), DIB_RGB_COLORS), 1);
  DeleteObject(target);
}

TEST(DibSections, BadHeadersAndRequestsAreRefused) {
  struct Case {
    const char* name;
    Info info;
    UINT usage;
  } cases[] = {
      {"3 bits", header(4, 4, 3), DIB_RGB_COLORS},
      {"two planes",
       [] {
         Info i = header(4, 4, 8);
         i.h.biPlanes = 2;
         return i;
       }(),
       DIB_RGB_COLORS},
      {"bit fields at 8 bits", header(4, 4, 8, BI_BITFIELDS), DIB_RGB_COLORS},
      {"bit fields without masks", header(4, 4, 16, BI_BITFIELDS), DIB_RGB_COLORS},
      {"zero width", header(0, 4, 24), DIB_RGB_COLORS},
      {"zero height", header(4, 0, 24), DIB_RGB_COLORS},
      {"more colours than the depth has",
       [] {
         Info i = header(4, 4, 1);
         i.h.biClrUsed = 3;
         return i;
       }(),
       DIB_RGB_COLORS},
      {"short header",
       [] {
         Info i = header(4, 4, 24);
         i.h.biSize = 12;
         return i;
       }(),
       DIB_RGB_COLORS},
      {"too large", header(0x10000, 0x10000, 32), DIB_RGB_COLORS},
      {"unknown usage", header(4, 4, 24), 7},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* bits = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, c.info.get(), c.usage, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  Info ok = header(4, 4, 24);
  void* bits = nullptr;
  EXPECT_EQ(
      CreateDIBSection(nullptr, ok.get(), DIB_RGB_COLORS, &bits, reinterpret_cast<HANDLE>(1), 0),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // The palette's colours need a device context.
  EXPECT_EQ(CreateDIBSection(nullptr, ok.get(), DIB_PAL_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(DeviceBitmaps, CreateBitmapRowsArePaddedTo16BitsInAndOut) {
  // 9 pixels of 1 bit: two bytes a row, not four.
  const BYTE rows[6] = {0xFF, 0x80, 0x00, 0x00, 0xAA, 0x80};
  HBITMAP mono = CreateBitmap(9, 3, 1, 1, rows);
  ASSERT_NE(mono, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, 2);
  EXPECT_EQ(bm.bmBits, nullptr);
  EXPECT_EQ(GetBitmapBits(mono, 0, nullptr), 6);
  BYTE back[6]{};
  EXPECT_EQ(GetBitmapBits(mono, sizeof back, back), 6);
  EXPECT_EQ(std::memcmp(back, rows, 6), 0);
  // A shorter buffer takes what fits.
  BYTE part[3]{};
  EXPECT_EQ(GetBitmapBits(mono, 3, part), 3);
  EXPECT_EQ(part[2], 0x00);
  // Monochrome: 1 is white, 0 black.
  auto b = pallux::gdi::findBitmap(mono);
  EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 8, 0), RGB(255, 255, 255));
  EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 1, 2), RGB(0, 0, 0));

  // GetDIBits with no bits and no depth describes the bitmap.
  Info query{};
  query.h.biSize = sizeof(BITMAPINFOHEADER);
  RecordingHandle dc;
  EXPECT_EQ(GetDIBits(dc, mono, 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 3);
  EXPECT_EQ(query.h.biWidth, 9);
  EXPECT_EQ(query.h.biHeight, 3);
  EXPECT_EQ(query.h.biBitCount, 1);
  EXPECT_EQ(query.h.biSizeImage, 12u);  // rows of 4 bytes as a DIB
  // Out as a top-down 1-bit DIB with its black and white table.
  Info out = header(9, -3, 1);
  BYTE dib[12]{};
  EXPECT_EQ(GetDIBits(dc, mono, 0, 3, dib, out.get(), DIB_RGB_COLORS), 3);
  EXPECT_EQ(dib[0], 0xFF);
  EXPECT_EQ(dib[1], 0x80);
  EXPECT_EQ(dib[8], 0xAA);
  EXPECT_EQ(out.colors[1].rgbRed, 255);
  DeleteObject(mono);
}

TEST(DeviceBitmaps, CompatibleBitmapsFollowTheSelectedBitmapOrAre32Bits) {
  RecordingHandle dc;
  HBITMAP plain = CreateCompatibleBitmap(dc, 4, 2);
  BITMAP bm{};
  GetObjectW(plain, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 16);
  // An empty size gives one monochrome pixel.
  HBITMAP empty = CreateCompatibleBitmap(dc, 0, 5);
  GetObjectW(empty, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A device context that is not a memory device context takes no bitmap.
  EXPECT_EQ(SelectObject(dc, plain), nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), nullptr);

  // CreateDIBitmap with CBM_INIT copies the DIB in.
  Info info = header(2, 1, 24);
  const BYTE row[8] = {0, 0, 255, 0, 255, 0};
  HBITMAP init = CreateDIBitmap(dc, &info.h, CBM_INIT, row, info.get(), DIB_RGB_COLORS);
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(pallux::gdi::bitmapPixel(*pallux::gdi::findBitmap(init), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pallux::gdi::bitmapPixel(*pallux::gdi::findBitmap(init), 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(CreateDIBitmap(dc, &info.h, CBM_INIT, nullptr, info.get(), DIB_RGB_COLORS), nullptr);
  for (HBITMAP b : {plain, empty, init}) EXPECT_TRUE(DeleteObject(b));
}

TEST(Palettes, MadeSelectedAndReadAndIndexedByPalColors) {
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[2];
  } lp{{0x300, 3, {{10, 20, 30, 0}}}, {{40, 50, 60, 0}, {255, 0, 0, 0}}};
  HPALETTE palette = CreatePalette(&lp.head);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(GetObjectType(palette), OBJ_PAL);
  WORD count = 0;
  EXPECT_EQ(GetObjectW(palette, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);
  PALETTEENTRY entries[4]{};
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  EXPECT_EQ(GetPaletteEntries(palette, 1, 4, entries), 2u);
  EXPECT_EQ(entries[0].peRed, 40);
  EXPECT_EQ(entries[1].peRed, 255);
  EXPECT_EQ(GetPaletteEntries(palette, 3, 1, entries), 0u);

  RecordingHandle dc;
  HPALETTE standard = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(GetPaletteEntries(standard, 0, 0, nullptr), 20u);
  EXPECT_EQ(SelectPalette(dc, palette, FALSE), standard);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette);
  EXPECT_EQ(RealizePalette(dc), 3u);

  // A DIB_PAL_COLORS table names the selected palette's entries.
  Info info = header(2, 1, 1);
  const WORD indexes[2] = {2, 0};
  std::memcpy(info.colors, indexes, sizeof indexes);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, info.get(), DIB_PAL_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  static_cast<BYTE*>(bits)[0] = 0x40;  // pixel 0: index 0, pixel 1: index 1
  auto b = pallux::gdi::findBitmap(section);
  EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 1, 0), RGB(10, 20, 30));

  LOGPALETTE bad{0x200, 1, {{0, 0, 0, 0}}};
  EXPECT_EQ(CreatePalette(&bad), nullptr);
  bad.palVersion = 0x300;
  bad.palNumEntries = 0;
  EXPECT_EQ(CreatePalette(&bad), nullptr);
  EXPECT_EQ(SelectPalette(dc, reinterpret_cast<HPALETTE>(section), FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Palettes are selected with SelectPalette only.
  EXPECT_EQ(SelectObject(dc, palette), nullptr);
  DeleteObject(section);
  DeleteObject(palette);
}

TEST(BitmapViews, TopDownBitsAreSharedOthersAreCopiedAndWrittenBack) {
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    Info info = header(4, topDown ? -4 : 4, 24);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    auto b = pallux::gdi::findBitmap(section);
    pallux::gdi::BitmapView view = pallux::gdi::viewBitmap(*b);
    EXPECT_EQ(view.shared, topDown);
    {
      QPainter painter(&view.image);
      painter.fillRect(0, 0, 2, 1, QColor(0, 0, 255));
    }
    if (!view.shared) {
      EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 0, 0), RGB(0, 0, 0));
      pallux::gdi::writeBack(*b, view.image);
    }
    EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 2, 0), RGB(0, 0, 0));
    // Top row in memory: first for top-down, last for bottom-up.
    const BYTE* top = static_cast<const BYTE*>(bits) + (topDown ? 0 : 3 * 12);
    EXPECT_EQ(top[0], 255);
    DeleteObject(section);
  }
}

}  // namespace
