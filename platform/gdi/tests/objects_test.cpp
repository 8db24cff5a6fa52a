// GDI objects: stock objects, pens and brushes as made and as a device context hands them on,
// GetObject, SelectObject and DeleteObject.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/gdi/device_calls.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::engine::DeviceBrush;
using pallux::testing::RecordingHandle;

// Checks GDI objects from both sides: what the creation calls, GetObjectW and GetObjectType
// report, and what the device receives through devicePen, deviceBrush and the draws a
// RecordingHandle keeps. Most cases sit in tables whose loops name the failing row with
// SCOPED_TRACE. Refused pens and DIB brushes must return null and set ERROR_INVALID_PARAMETER.
// Accepted ones are traced through the transform, the text and background colours, or the
// conversion of DIB pixels. packedDib builds the in-memory bitmaps for the brush tests.
TEST(StockObjects, EveryStockPenAndBrushWithItsValues) {
  struct Case {
    int index;
    DWORD type;
    UINT style;
    COLORREF color;
  } cases[] = {
      {WHITE_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(255, 255, 255)},
      {LTGRAY_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(192, 192, 192)},
      {GRAY_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(128, 128, 128)},
      {DKGRAY_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(64, 64, 64)},
      {BLACK_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(0, 0, 0)},
      {NULL_BRUSH, OBJ_BRUSH, BS_NULL, 0},
      {DC_BRUSH, OBJ_BRUSH, BS_SOLID, RGB(255, 255, 255)},
      {WHITE_PEN, OBJ_PEN, PS_SOLID, RGB(255, 255, 255)},
      {BLACK_PEN, OBJ_PEN, PS_SOLID, RGB(0, 0, 0)},
      {NULL_PEN, OBJ_PEN, PS_NULL, 0},
      {DC_PEN, OBJ_PEN, PS_SOLID, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    HGDIOBJ object = GetStockObject(c.index);
    ASSERT_NE(object, nullptr);
    // The same index must give the same handle, since a stock object is shared and not created per
    // call.
    EXPECT_EQ(GetStockObject(c.index), object);
    EXPECT_EQ(GetObjectType(object), c.type);
    if (c.type == OBJ_BRUSH) {
      LOGBRUSH b{};
      ASSERT_EQ(GetObjectW(object, sizeof b, &b), static_cast<int>(sizeof b));
      EXPECT_EQ(b.lbStyle, c.style);
      EXPECT_EQ(b.lbColor, c.color);
    } else {
      LOGPEN p{};
      ASSERT_EQ(GetObjectW(object, sizeof p, &p), static_cast<int>(sizeof p));
      EXPECT_EQ(p.lopnStyle, c.style);
      EXPECT_EQ(p.lopnColor, c.color);
    }
    // Deleting a stock object succeeds and leaves it in place.
    EXPECT_TRUE(DeleteObject(object));
    EXPECT_EQ(GetObjectType(object), c.type);
  }
  EXPECT_EQ(GetStockObject(9), nullptr);  // fonts and palettes are not here
  EXPECT_EQ(GetStockObject(-1), nullptr);

  RecordingHandle dc;
  // A fresh device context starts with these two stock objects selected, so code can select them
  // back without having saved a handle.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

TEST(Pens, BadStylesAndWidthsAreRefused) {
  const LOGBRUSH solid{BS_SOLID, RGB(0, 0, 0), 0};
  const LOGBRUSH hatched{BS_HATCHED, RGB(0, 0, 0), HS_CROSS};
  // Two lengths are enough for the cases below. The row that claims 17 must be refused on its
  // count, before the array is read, because there are just two entries here.
  const DWORD dashes[] = {4, 2};
  const DWORD zeros[] = {0, 0};
  struct Case {
    const char* name;
    DWORD style;
    DWORD width;
    const LOGBRUSH* brush;
    DWORD count;
    const DWORD* styles;
  } cases[] = {
      {"cosmetic wider than one", PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr},
      {"cosmetic with a hatch", PS_COSMETIC | PS_SOLID, 1, &hatched, 0, nullptr},
      {"geometric alternate", PS_GEOMETRIC | PS_ALTERNATE, 4, &solid, 0, nullptr},
      {"user style without lengths", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 0, nullptr},
      {"user style all zero", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 2, zeros},
      {"user style too long", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 17, dashes},
      {"lengths without the user style", PS_GEOMETRIC | PS_DASH, 4, &solid, 2, dashes},
      {"no brush", PS_GEOMETRIC | PS_SOLID, 4, nullptr, 0, nullptr},
      {"unknown type", 0x20000 | PS_SOLID, 1, &solid, 0, nullptr},
      {"unknown cap", PS_GEOMETRIC | 0x300, 4, &solid, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared in each round, so an error left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(ExtCreatePen(c.style, c.width, c.brush, c.count, c.styles), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // PS_USERSTYLE needs an array of lengths, which CreatePen has no parameter for.
  EXPECT_EQ(CreatePen(PS_USERSTYLE, 1, 0), nullptr);
  EXPECT_EQ(CreatePenIndirect(nullptr), nullptr);
}

TEST(Pens, GetObjectReportsTheRecordTheyWereMadeFrom) {
  HPEN plain = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  LOGPEN lp{};
  // With a null buffer GetObjectW returns the size needed.
  EXPECT_EQ(GetObjectW(plain, 0, nullptr), static_cast<int>(sizeof(LOGPEN)));
  ASSERT_EQ(GetObjectW(plain, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_DASH);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectType(plain), OBJ_PEN);

  const LOGBRUSH brush{BS_SOLID, RGB(9, 8, 7), 0};
  const DWORD lengths[] = {5, 3, 1};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 12, &brush,
                          3, lengths);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(GetObjectType(ext), OBJ_EXTPEN);
  const int size = GetObjectW(ext, 0, nullptr);
  // The size of an extended pen depends on its style entries: the fixed part up to elpStyleEntry
  // plus one DWORD for each, here 3 * 4 = 12 bytes.
  EXPECT_EQ(size, static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + 3 * sizeof(DWORD)));
  std::vector<BYTE> buffer(static_cast<std::size_t>(size));
  EXPECT_EQ(GetObjectW(ext, size - 1, buffer.data()), 0);  // too small
  ASSERT_EQ(GetObjectW(ext, size, buffer.data()), size);
  EXTLOGPEN head{};
  // Copies just the fixed part into a local structure. EXTLOGPEN declares room for a single style
  // entry, so copying all three would run past its end.
  std::memcpy(&head, buffer.data(), offsetof(EXTLOGPEN, elpStyleEntry));
  EXPECT_EQ(head.elpWidth, 12u);
  EXPECT_EQ(head.elpColor, RGB(9, 8, 7));
  EXPECT_EQ(head.elpNumEntries, 3u);
  DWORD third = 0;
  // The third length is at index 2, hence 2 * 4 = 8 bytes into the style entries.
  std::memcpy(&third, buffer.data() + offsetof(EXTLOGPEN, elpStyleEntry) + 8, 4);
  EXPECT_EQ(third, 1u);
  DeleteObject(plain);
  DeleteObject(ext);
}

// Doubles the world transform and checks which pen measurements follow it. Geometric widths and
// lengths double, while cosmetic pens stay one pixel wide with dashes in style units.
TEST(Pens, ReachTheDeviceScaledByTheTransform) {
  RecordingHandle dc;
  // World transforms are accepted in advanced graphics mode only, so this comes before
  // SetWorldTransform.
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM twice{2, 0, 0, 2, 0, 0};
  SetWorldTransform(dc, &twice);
  const LOGBRUSH blue{BS_SOLID, RGB(0, 0, 255), 0};
  const DWORD lengths[] = {5, 3};
  struct Case {
    const char* name;
    HPEN pen;
    bool null;
    bool geometric;
    float width;
    // The expected on and off lengths. For PS_DASH they are three widths on and one off: the pen
    // of width 4 becomes 8 on the device, giving 24 and 8. The user lengths 5 and 3 double to 10
    // and 6 whatever the pen's width. An empty list is expected for solid pens and also for the
    // alternate one.
    std::vector<float> style;
    ULONG cap;
    ULONG join;
  } cases[] = {
      {"one-pixel dashes in style units",
       CreatePen(PS_DASH, 0, 0),
       false,
       false,
       1,
       {6, 2},
       ENDCAP_ROUND,
       JOIN_ROUND},
      {"width 1 scales", CreatePen(PS_SOLID, 1, 0), false, true, 2, {}, ENDCAP_ROUND, JOIN_ROUND},
      {"a wide dashed pen draws solid",
       CreatePen(PS_DASHDOT, 5, 0),
       false,
       true,
       10,
       {},
       ENDCAP_ROUND,
       JOIN_ROUND},
      {"null", CreatePen(PS_NULL, 3, 0), true, false, 1, {}, ENDCAP_ROUND, JOIN_ROUND},
      {"geometric dashes in widths",
       ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 4, &blue, 0,
                    nullptr),
       false,
       true,
       8,
       {24, 8},
       ENDCAP_SQUARE,
       JOIN_BEVEL},
      {"user style scaled",
       ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &blue, 2,
                    lengths),
       false,
       true,
       6,
       {10, 6},
       ENDCAP_BUTT,
       JOIN_MITER},
      {"cosmetic alternate",
       ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &blue, 0, nullptr),
       false,
       false,
       1,
       {},
       ENDCAP_ROUND,
       JOIN_ROUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.pen, nullptr);
    HGDIOBJ old = SelectObject(dc, c.pen);
    ASSERT_NE(old, nullptr);
    const pallux::engine::DevicePen p = pallux::gdi::devicePen(dc->state);
    EXPECT_EQ(p.null, c.null);
    // For a null pen the other values in the row are placeholders and are not compared.
    if (!c.null) {
      EXPECT_EQ(p.geometric, c.geometric);
      EXPECT_FLOAT_EQ(p.width, c.width);
      EXPECT_EQ(p.style, c.style);
      EXPECT_EQ(p.endCap, c.cap);
      EXPECT_EQ(p.join, c.join);
    }
    // Takes the case's pen out of the device context before it is deleted, so the next row starts
    // from the black pen.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(c.pen);
  }
}

// Deleting a selected pen ends the handle at once, yet the device context goes on drawing with the
// pen. A second delete therefore fails, while the line drawn afterwards is still red.
TEST(Pens, ASelectedPenOutlivesItsDeletedHandle) {
  RecordingHandle dc;
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  SelectObject(dc, red);
  EXPECT_TRUE(DeleteObject(red));
  SetLastError(0);
  EXPECT_EQ(GetObjectType(red), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteObject(red));
  ASSERT_TRUE(MoveToEx(dc, 0, 0, nullptr));
  ASSERT_TRUE(LineTo(dc, 5, 5));
  ASSERT_EQ(dc->draws.size(), 1u);
  EXPECT_EQ(dc->draws[0].pen.color, RGB(255, 0, 0));
  // Selecting a null handle is refused and returns null, not the previous object.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
}

// A packed DIB: header, colour table, rows.
template <std::size_t N>
std::vector<BYTE> packedDib(LONG width, LONG height, WORD bits, DWORD compression,
                            std::vector<DWORD> table, const BYTE (&rows)[N]) {
  // The table's size is written as the number of colours used, which lets a test claim more
  // colours than the depth allows.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER),         width, height, 1, bits, compression, 0, 0, 0,
                     static_cast<DWORD>(table.size()), 0};
  // With BI_BITFIELDS the three DWORDs after the header are colour masks, not palette entries, so
  // no colours are counted for them.
  if (compression == BI_BITFIELDS) h.biClrUsed = 0;
  // For the 2 x 2 DIB below this is a 40-byte header, 2 * 4 bytes of table and 8 bytes of rows, 56
  // in all.
  std::vector<BYTE> out(sizeof h + 4 * table.size() + N);
  std::memcpy(out.data(), &h, sizeof h);
  if (!table.empty()) std::memcpy(out.data() + sizeof h, table.data(), 4 * table.size());
  std::memcpy(out.data() + sizeof h + 4 * table.size(), rows, N);
  return out;
}

TEST(Brushes, KindsReachTheDeviceWithTheirColours) {
  RecordingHandle dc;
  // These three settings belong to the device context, not the brush. They are set before the
  // conversions, because deviceBrush takes them from dc->state.
  SetBkColor(dc, RGB(0, 0, 255));
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkMode(dc, TRANSPARENT);

  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 255, 0));
  DeviceBrush b = pallux::gdi::deviceBrush(dc->state, *pallux::gdi::findObject(hatch)->brush);
  EXPECT_EQ(b.kind, DeviceBrush::Kind::Hatch);
  EXPECT_EQ(b.hatch, 5u);
  EXPECT_EQ(b.color, RGB(0, 255, 0));
  // The gaps between hatch lines take the background colour, and the transparent mode above shows
  // up as opaque being false.
  EXPECT_EQ(b.background, RGB(0, 0, 255));
  EXPECT_FALSE(b.opaque);

  // A monochrome bitmap: 0 bits take the text colour, 1 bits the background.
  const WORD rows[8] = {0x00AA, 0x0055, 0x00AA, 0x0055, 0x00AA, 0x0055, 0x00AA, 0x0055};
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(mono);
  ASSERT_NE(pattern, nullptr);
  b = pallux::gdi::deviceBrush(dc->state, *pallux::gdi::findObject(pattern)->brush);
  EXPECT_EQ(b.kind, DeviceBrush::Kind::Pattern);
  EXPECT_EQ(b.color, RGB(255, 0, 0));
  // An empty palette goes with a monochrome pattern, whose colours come from the device context.
  EXPECT_TRUE(b.palette.empty());
  ASSERT_EQ(b.bits.size(), 32u);  // 8 rows of 4 bytes
  EXPECT_EQ(b.bits[0], 0xAA);
  EXPECT_EQ(b.bits[4], 0x55);
  LOGBRUSH lb{};
  GetObjectW(pattern, sizeof lb, &lb);
  EXPECT_EQ(lb.lbStyle, BS_PATTERN);
  EXPECT_EQ(lb.lbHatch, reinterpret_cast<ULONG_PTR>(mono));

  // A bottom-up 2 x 2 DIB of 4 bits with a palette: rows come out top-down.
  const BYTE four[] = {0x10, 0, 0, 0, 0x01, 0, 0, 0};
  auto dib = packedDib(2, 2, 4, BI_RGB, {0x00000000, 0x00FF8000}, four);
  HBRUSH dibBrush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
  ASSERT_NE(dibBrush, nullptr);
  b = pallux::gdi::deviceBrush(dc->state, *pallux::gdi::findObject(dibBrush)->brush);
  EXPECT_EQ(b.bitsPerPixel, 4u);
  EXPECT_EQ(b.bits[0], 0x01);  // the last row of the DIB is the top one
  ASSERT_EQ(b.palette.size(), 2u);
  // Palette entries hold red in bits 16 to 23, while a COLORREF holds it in the low byte.
  // 0x00FF8000 therefore has to come out as RGB(0xFF, 0x80, 0x00), with red and blue exchanged.
  EXPECT_EQ(b.palette[1], RGB(0xFF, 0x80, 0x00));

  // 16-bit pixels become blue, green, red bytes: 5-5-5 by default, or the masks given.
  const BYTE sixteen[] = {0x00, 0x7C, 0x00, 0x00};  // pure red in 5-5-5
  auto dib16 = packedDib(1, -1, 16, BI_RGB, {}, sixteen);
  HBRUSH red = CreateDIBPatternBrushPt(dib16.data(), DIB_RGB_COLORS);
  b = pallux::gdi::deviceBrush(dc->state, *pallux::gdi::findObject(red)->brush);
  EXPECT_EQ(b.bitsPerPixel, 32u);
  EXPECT_EQ(b.bits[0], 0);
  EXPECT_EQ(b.bits[2], 255);
  // The pixel is 0x07E0, equal to the green mask. All six green bits are set, so 63 of 63 becomes
  // 255 and the other channels stay 0.
  const BYTE green565[] = {0xE0, 0x07, 0x00, 0x00};
  auto dib565 = packedDib(1, 1, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, green565);
  HBRUSH green = CreateDIBPatternBrushPt(dib565.data(), DIB_RGB_COLORS);
  ASSERT_NE(green, nullptr);
  b = pallux::gdi::deviceBrush(dc->state, *pallux::gdi::findObject(green)->brush);
  EXPECT_EQ(b.bits[0], 0);
  EXPECT_EQ(b.bits[1], 255);
  EXPECT_EQ(b.bits[2], 0);

  // The bitmap is deleted before the pattern brush made from it, and both deletions are expected
  // to succeed.
  for (HGDIOBJ o : {reinterpret_cast<HGDIOBJ>(hatch), reinterpret_cast<HGDIOBJ>(mono),
                    reinterpret_cast<HGDIOBJ>(pattern), reinterpret_cast<HGDIOBJ>(dibBrush),
                    reinterpret_cast<HGDIOBJ>(red), reinterpret_cast<HGDIOBJ>(green)})
    EXPECT_TRUE(DeleteObject(o));
}

TEST(Brushes, BadDescriptionsAreRefused) {
  const BYTE row[] = {0, 0, 0, 0};
  // A well-formed DIB, so that in the "unknown usage" row the usage value is the one thing wrong.
  auto eightBits = packedDib(1, 1, 8, BI_RGB, {0}, row);
  auto badDepth = packedDib(1, 1, 7, BI_RGB, {}, row);
  // At one bit a pixel, a row this wide would take 100000 / 8 = 12500 bytes, but 4 are supplied.
  // The width has to be refused before any row is read.
  auto huge = packedDib(100000, 1, 1, BI_RGB, {0, 0}, row);
  auto compressed = packedDib(1, 1, 8, 1 /* run-length */, {0}, row);
  // One bit a pixel can address two colours, and the header claims three.
  auto tooManyColours = packedDib(1, 1, 1, BI_RGB, {0, 0, 0}, row);
  struct Case {
    const char* name;
    const void* dib;
    UINT usage;
  } cases[] = {
      {"bit count 7", badDepth.data(), DIB_RGB_COLORS},
      {"wider than a pattern", huge.data(), DIB_RGB_COLORS},
      {"compressed rows", compressed.data(), DIB_RGB_COLORS},
      {"more colours than the depth has", tooManyColours.data(), DIB_RGB_COLORS},
      {"unknown usage", eightBits.data(), 7},
      {"no DIB", nullptr, DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(CreateDIBPatternBrushPt(c.dib, c.usage), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The hatch styles run from 0 to 5, so 6 is the first value out of range.
  EXPECT_EQ(CreateHatchBrush(6, 0), nullptr);
  EXPECT_EQ(CreatePatternBrush(nullptr), nullptr);
  const LOGBRUSH unknown{4, 0, 0};
  EXPECT_EQ(CreateBrushIndirect(&unknown), nullptr);
  const LOGBRUSH hollow{BS_HOLLOW, 0, 0};
  // A hollow brush made from a description is the stock null brush itself, not a new object.
  EXPECT_EQ(CreateBrushIndirect(&hollow), GetStockObject(NULL_BRUSH));
  // A bitmap with no width and one with two colour planes are both turned down.
  EXPECT_EQ(CreateBitmap(0, 1, 1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(1, 1, 2, 1, nullptr), nullptr);
}

}  // namespace
