// Memory device contexts drawing with QPainter: shapes, pens, brushes, the binary raster
// operations, clips, saved states and mapping, pixel by pixel; and the same drawing through the
// engine's raster of the printer road, which must give the same pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/base/lasterror.h"
#include "platform/engine/tests/engine_test_support.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/screen_dc.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/core/winuser.h"

namespace {

using pallux::gdi::createImageDc;

// COLORREF keeps red in its low byte (0x00BBGGRR) while QRgb keeps blue there, so the two cannot
// be compared raw. RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFFFF0000 after this. qRgb sets
// the alpha byte to 0xFF, which the values compared with it need as well.
QRgb rgb(COLORREF c) {
  return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A white image with a memory device context on it, deleted at the end of the test.
struct Canvas {
  // The context draws straight into this member through its address, so a Canvas has to stay where
  // it was built. The destructor body deletes the context before the members go, so the image
  // outlives it.
  QImage image;
  HDC dc;
  explicit Canvas(int width = 40, int height = 40) : image(width, height, QImage::Format_RGB32) {
    image.fill(Qt::white);
    dc = createImageDc(&image);
  }
  ~Canvas() { DeleteDC(dc); }
  // RGB32 gives its top byte no meaning, so it is forced to 0xFF to make the value comparable with
  // what qRgb returns.
  QRgb at(int x, int y) const { return image.pixel(x, y) | 0xFF000000u; }
  // The picture: '#' for pixels of the colour, '.' for any other.
  std::string row(int y, int x0, int x1, COLORREF color) const {
    // x1 is left out, so the string has x1 - x0 characters and its index is the offset from x0.
    std::string out;
    for (int x = x0; x < x1; ++x) out += at(x, y) == rgb(color) ? '#' : '.';
    return out;
  }
};

// Selects an object for the rest of the test and deletes it at the end.
struct Selected {
  HDC dc;
  HGDIOBJ object;
  HGDIOBJ old;
  // The previous object is taken in the initializer because the destructor has to hand it back.
  // Declare a Selected after its Canvas: locals go in reverse order, so the objects are unselected
  // while the context still exists.
  Selected(HDC d, HGDIOBJ o) : dc(d), object(o), old(SelectObject(d, o)) {}
  ~Selected() {
    // The old object goes back first, since GDI does not delete a pen or brush properly while a
    // context still has it selected.
    SelectObject(dc, old);
    DeleteObject(object);
  }
};

// The box (2,2)-(10,8) covers x 2 to 9 and y 2 to 7. The one-pixel pen takes x 2 and 9, which
// leaves the six brush pixels 3 to 8 in row 4.
TEST(MemoryDc, RectanglesStrokeThePenAndFillInsideLeavingTheRightAndBottomEdgesOut) {
  Canvas c;
  Selected pen(c.dc, CreatePen(PS_SOLID, 0, RGB(0, 0, 255)));
  Selected brush(c.dc, CreateSolidBrush(RGB(255, 0, 0)));
  ASSERT_TRUE(Rectangle(c.dc, 2, 2, 10, 8));
  EXPECT_EQ(c.row(2, 0, 12, RGB(0, 0, 255)), "..########..");
  EXPECT_EQ(c.row(4, 0, 12, RGB(255, 0, 0)), "...######...");
  EXPECT_EQ(c.at(9, 4), rgb(RGB(0, 0, 255)));
  EXPECT_EQ(c.at(5, 7), rgb(RGB(0, 0, 255))) << "bottom edge at 7";
  EXPECT_EQ(c.at(5, 8), rgb(RGB(255, 255, 255)));
}

// A width of 0 makes the pen cosmetic. With three pixels a unit, a dot is 3 on and 3 off, a dash
// 18 on and 6 off, and dash-dot 9 on, 6 off, 3 on, 6 off. The 24 pixels compared hold four periods
// of the dot and one of each longer style.
TEST(MemoryDc, CosmeticDashesUseThreePixelsAStyleUnitAsOnScreen) {
  struct Case {
    int style;
    const char* row;
  } cases[] = {
      {PS_SOLID, "########################"},
      {PS_DOT, "###...###...###...###..."},
      {PS_DASH, "##################......"},
      {PS_DASHDOT, "#########......###......"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.style);
    Canvas c;
    Selected pen(c.dc, CreatePen(k.style, 0, RGB(0, 0, 0)));
    MoveToEx(c.dc, 0, 5, nullptr);
    // LineTo leaves its end point out, so x 0 to 29 belong to the line, more than the 24 pixels
    // that are compared.
    ASSERT_TRUE(LineTo(c.dc, 30, 5));
    EXPECT_EQ(c.row(5, 0, 24, RGB(0, 0, 0)), k.row);
  }
}

TEST(MemoryDc, TheSixteenMixesCombineTheBrushWithWhatIsThere) {
  const COLORREF pen = RGB(0xF0, 0xA0, 0x0F);
  const COLORREF dest = RGB(0x3C, 0x5A, 0x99);
  // The mixes work bit by bit, so computing them on COLORREF values gives the same channels as
  // computing them on QRgb. For example R2_XORPEN gives F0^3C = CC, A0^5A = FA and 0F^99 = 96.
  const ULONG p = pen, d = dest;
  struct Case {
    int mix;
    ULONG result;
  } cases[] = {
      {R2_BLACK, 0},
      {R2_NOTMERGEPEN, ~(p | d)},
      {R2_MASKNOTPEN, ~p & d},
      {R2_NOTCOPYPEN, ~p},
      {R2_MASKPENNOT, p & ~d},
      {R2_NOT, ~d},
      {R2_XORPEN, p ^ d},
      {R2_NOTMASKPEN, ~(p & d)},
      {R2_MASKPEN, p & d},
      {R2_NOTXORPEN, ~(p ^ d)},
      {R2_NOP, d},
      {R2_MERGENOTPEN, ~p | d},
      {R2_COPYPEN, p},
      {R2_MERGEPENNOT, p | ~d},
      {R2_MERGEPEN, p | d},
      {R2_WHITE, 0xFFFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mix);
    Canvas c(8, 8);
    c.image.fill(rgb(dest));
    Selected brush(c.dc, CreateSolidBrush(pen));
    // A stock pen needs no deleting, so it is selected directly and not through Selected.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetROP2(c.dc, k.mix);
    ASSERT_TRUE(Rectangle(c.dc, 0, 0, 9, 9));  // a null pen fills one less each way
    // The complements in the table also set bits above the 24 colour bits. The mask drops them
    // before the conversion.
    EXPECT_EQ(c.at(3, 3), rgb(k.result & 0xFFFFFF));
    // Lines take the same mix.
    Canvas l(8, 8);
    // The line gets a fresh canvas because mixing twice on the same pixels would give another
    // result: a second R2_XORPEN, for instance, would bring the destination colour back.
    l.image.fill(rgb(dest));
    Selected linePen(l.dc, CreatePen(PS_SOLID, 0, pen));
    SetROP2(l.dc, k.mix);
    MoveToEx(l.dc, 0, 2, nullptr);
    LineTo(l.dc, 8, 2);
    EXPECT_EQ(l.at(4, 2), rgb(k.result & 0xFFFFFF));
  }
}

// The 16 rows hold two hatch lines and 14 rows between them. Those show the green background
// colour in opaque mode and the blue that was already there in transparent mode. Counting rows
// keeps the test independent of which row in eight carries the line.
TEST(MemoryDc, HatchesDrawTheirBackgroundOnlyWhenOpaque) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    SCOPED_TRACE(mode);
    Canvas c(16, 16);
    c.image.fill(rgb(RGB(0, 0, 255)));
    Selected brush(c.dc, CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0)));
    SetBkMode(c.dc, mode);
    SetBkColor(c.dc, RGB(0, 255, 0));
    RECT all{0, 0, 16, 16};
    // FillRect uses the brush it is passed rather than the selected one. Selected serves here to
    // delete the brush at the end.
    ASSERT_TRUE(FillRect(c.dc, &all, static_cast<HBRUSH>(brush.object)));
    int hatchRows = 0;
    for (int y = 0; y < 16; ++y) hatchRows += c.at(5, y) == rgb(RGB(255, 0, 0)) ? 1 : 0;
    EXPECT_EQ(hatchRows, 2) << "one line every eight rows";
    const COLORREF between = mode == OPAQUE ? RGB(0, 255, 0) : RGB(0, 0, 255);
    int others = 0;
    for (int y = 0; y < 16; ++y) others += c.at(5, y) == rgb(between) ? 1 : 0;
    EXPECT_EQ(others, 14);
  }
}

TEST(MemoryDc, MonochromePatternsTakeTheTextAndBackgroundColoursFromTheBrushOrigin) {
  // Columns: 0 bits (text colour) on the left half, 1 bits (background) on the right; each row
  // is one byte padded to 16 bits.
  const BYTE rows[16] = {0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
  // Bits run from the left with the highest first, so 0x0F is four 0 bits and then four 1 bits.
  // The second byte of each pair is the padding to 16 bits.
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
  ASSERT_NE(bitmap, nullptr);
  for (int origin : {0, 2}) {
    SCOPED_TRACE(origin);
    Canvas c(16, 4);
    Selected brush(c.dc, CreatePatternBrush(bitmap));
    SetTextColor(c.dc, RGB(255, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 255));
    // Moving the origin to 2 shifts the pattern right by two: pixels 0 and 1 then show pattern
    // columns 6 and 7, which are background, and the text colour starts at x = 2.
    SetBrushOrgEx(c.dc, origin, 0, nullptr);
    ASSERT_TRUE(PatBlt(c.dc, 0, 0, 16, 4, PATCOPY));
    const std::string expected = origin == 0 ? "####....####...." : "..####....####..";
    EXPECT_EQ(c.row(1, 0, 16, RGB(255, 0, 0)), expected);
  }
  DeleteObject(bitmap);
}

TEST(MemoryDc, ClipsNarrowTheDrawingAndSavedStatesBringThemBack) {
  Canvas c(20, 4);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT all{0, 0, 20, 4};
  // The state is saved before the clips are set, so restoring it removes both of them at once.
  const int saved = SaveDC(c.dc);
  ASSERT_EQ(IntersectClipRect(c.dc, 2, 0, 18, 4), SIMPLEREGION);
  // Cutting x 8 to 11 out of 2 to 17 leaves two pieces, 2 to 7 and 12 to 17, which is why the
  // region type changes from simple to complex.
  ASSERT_EQ(ExcludeClipRect(c.dc, 8, 0, 12, 4), COMPLEXREGION);
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.row(1, 0, 20, RGB(0, 0, 0)), "..######....######..");
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.row(1, 0, 20, RGB(0, 0, 0)), "####################");
}

TEST(MemoryDc, MappingModesAndWorldTransformsScaleWhatIsDrawn) {
  Canvas c(40, 40);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The mode has to be set before the extents, as SetWindowExtEx and SetViewportExtEx have no
  // effect in the fixed-scale modes. Device x is then 2 * x + 4 and device y is 3 * y.
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowExtEx(c.dc, 1, 1, nullptr);
  SetViewportExtEx(c.dc, 2, 3, nullptr);
  SetViewportOrgEx(c.dc, 4, 0, nullptr);
  ASSERT_TRUE(Rectangle(c.dc, 0, 0, 6, 6));  // device (4,0)-(16,18), one less for no pen
  // The box ends before x = 16 and the null pen takes one more column off, so x 4 to 14 are
  // filled: eleven pixels.
  EXPECT_EQ(c.row(5, 0, 20, RGB(0, 0, 0)), "....###########.....");
  EXPECT_EQ(c.at(6, 16), rgb(RGB(0, 0, 0)));
  EXPECT_EQ(c.at(6, 18), rgb(RGB(255, 255, 255)));

  Canvas w(40, 40);
  SelectObject(w.dc, GetStockObject(NULL_PEN));
  SelectObject(w.dc, GetStockObject(BLACK_BRUSH));
  // World transforms are accepted only in the advanced graphics mode, so this has to come before
  // SetWorldTransform.
  ASSERT_TRUE(SetGraphicsMode(w.dc, GM_ADVANCED));
  const XFORM mirror{-1, 0, 0, 1, 30, 0};  // x' = 30 - x
  ASSERT_TRUE(SetWorldTransform(w.dc, &mirror));
  // The mirror takes x 0 to 10 onto device x 30 to 20, so x = 25 lies inside and x = 5, inside
  // before the transform, now lies outside.
  ASSERT_TRUE(Rectangle(w.dc, 0, 0, 10, 10));
  EXPECT_EQ(w.at(25, 5), rgb(RGB(0, 0, 0)));
  EXPECT_EQ(w.at(5, 5), rgb(RGB(255, 255, 255)));
}

TEST(MemoryDc, InvertingTwiceLeavesThePictureAsItWas) {
  Canvas c(12, 12);
  // A coloured pixel shows that the channels are inverted one by one: 255 - 10 = 245, 255 - 200 =
  // 55 and 255 - 30 = 225.
  c.image.setPixel(3, 3, qRgb(10, 200, 30));
  // copy() gives the reference picture pixels of its own, which the drawing on the canvas cannot
  // reach.
  const QImage before = c.image.copy();
  RECT r{1, 1, 11, 11};
  ASSERT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.at(3, 3), qRgb(245, 55, 225));
  EXPECT_EQ(c.at(0, 0), qRgb(255, 255, 255)) << "outside the rectangle";
  ASSERT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.image, before);

  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  // Here '#' stands for untouched white. The rectangle covers x 1 to 10, and its top edge changes
  // the odd pixels 1 to 9.
  EXPECT_EQ(c.row(1, 0, 12, RGB(255, 255, 255)), "#.#.#.#.#.##") << "dotted top edge";
  EXPECT_EQ(c.at(5, 5), qRgb(255, 255, 255)) << "the inside is left alone";
  // The focus rectangle is drawn by exclusive or, so the same call again takes it away.
  ASSERT_TRUE(DrawFocusRect(c.dc, &r));
  EXPECT_EQ(c.image, before);
}

TEST(MemoryDc, BadHandlesAndDeletedContextsFail) {
  // The last error is cleared first, so that a value left by an earlier call cannot satisfy the
  // check below.
  SetLastError(0);
  EXPECT_EQ(createImageDc(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(0x1234)), nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 1) << "a new memory context is one pixel";
  // Drawing past the one-pixel bitmap still succeeds, because the part outside is simply clipped
  // away.
  EXPECT_TRUE(Rectangle(memory, 0, 0, 5, 5));
  ASSERT_TRUE(DeleteDC(memory));
  // The value is cleared again so that ERROR_INVALID_HANDLE must come from drawing on the deleted
  // context.
  SetLastError(0);
  EXPECT_FALSE(Rectangle(memory, 0, 0, 5, 5));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  RECT r{0, 0, 2, 2};
  EXPECT_FALSE(InvertRect(memory, &r));
  EXPECT_FALSE(DrawFocusRect(memory, nullptr));
}

TEST(MemoryDc, DrawTextMeasuresAsGetTextExtentAndDrawsInsideWhatItMeasured) {
  Canvas c(200, 40);
  HFONT font =
      CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
  Selected selected(c.dc, font);
  const std::u16string text = u"Imprimante pr\u00eate";
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, text.c_str(), static_cast<int>(text.size()), &extent));
  // The rectangle starts empty at (10, 5). DT_CALCRECT moves its right and bottom edges to fit the
  // text and the call returns the height, so width and height can both be held against the extent.
  RECT measured{10, 5, 10, 5};
  const int height = DrawTextW(c.dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(measured.right - measured.left, extent.cx);
  EXPECT_EQ(height, extent.cy);
  EXPECT_EQ(c.image, [] {
    QImage blank(200, 40, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
  }()) << "measuring draws nothing";
  // In transparent mode the cell background is not painted, which leaves the glyphs as what the
  // counts below can find.
  SetBkMode(c.dc, TRANSPARENT);
  // DrawTextW gets a copy, so the measured rectangle stays as the bound for the ink count.
  RECT drawn = measured;
  ASSERT_GT(DrawTextW(c.dc, text.c_str(), -1, &drawn, DT_SINGLELINE), 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      if (c.at(x, y) == qRgb(255, 255, 255)) continue;
      const bool in =
          x >= measured.left && x < measured.right && y >= measured.top && y < measured.bottom;
      (in ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 50) << "the text is drawn";
  EXPECT_EQ(outside, 0);
}

// ---- Bitmaps selected into memory device contexts ----

// A DIB section of `bits` per pixel, top-down, with a gray colour table up to 8 bits.
HBITMAP dibSection(int width, int height, WORD bits, void** pixels) {
  // BITMAPINFO declares room for a single colour, while an 8-bit bitmap needs 256 after the
  // header. This struct has the same layout with the full table, which is why it can be passed by
  // a cast.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  // The negative height makes the bitmap top-down, so the pixel pointer starts at row 0.
  info.header = {sizeof(BITMAPINFOHEADER), width, -height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
  if (bits <= 8) {
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
      // The grays are spread evenly from black to white: two entries, 0 and 255, for 1 bit, and v
      // = i for 8 bits.
      const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
      info.colors[i] = RGBQUAD{v, v, v, 0};
    }
  }
  // The pixel memory belongs to the bitmap, so the pointer given back through `pixels` is good
  // until the bitmap is deleted.
  return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                          pixels, nullptr, 0);
}

// Colours are stored as they are at 32 and 24 bits and matched to the table below that. Gray 200
// is itself an entry of the 8-bit table, while at 1 bit 250 is nearer to 255 than to 0 and becomes
// white.
TEST(MemoryDc, DrawingLandsInTheSelectedBitmapWhateverItsDepth) {
  struct Case {
    WORD bits;
    COLORREF drawn;     // the brush
    COLORREF expected;  // what the bitmap holds then
  } cases[] = {
      {32, RGB(10, 200, 30), RGB(10, 200, 30)},
      {24, RGB(10, 200, 30), RGB(10, 200, 30)},
      {8, RGB(200, 200, 200), RGB(200, 200, 200)},  // nearest gray of the table
      {1, RGB(250, 250, 250), RGB(255, 255, 255)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bits);
    void* pixels = nullptr;
    HBITMAP bitmap = dibSection(16, 8, k.bits, &pixels);
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    ASSERT_NE(old, nullptr) << "the default bitmap comes back";
    EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), bitmap);
    // The size the context reports follows the selected bitmap: 16 here, where the default bitmap
    // gave 1.
    EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 16);
    HBRUSH brush = CreateSolidBrush(k.drawn);
    RECT r{2, 2, 6, 6};
    ASSERT_TRUE(FillRect(memory, &r, brush));
    auto b = pallux::gdi::findBitmap(bitmap);
    EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 3, 3), k.expected);
    // A new DIB section starts with zeroed pixels, so what the brush did not reach reads as black.
    EXPECT_EQ(pallux::gdi::bitmapPixel(*b, 7, 3), RGB(0, 0, 0)) << "outside the rectangle";
    // The default bitmap goes back in before the context is deleted, and the return value confirms
    // that the section had stayed selected until then.
    EXPECT_EQ(SelectObject(memory, old), bitmap);
    DeleteDC(memory);
    DeleteObject(brush);
    DeleteObject(bitmap);
  }
}

// CreateCompatibleBitmap takes its depth from the bitmap selected in the context, and a new memory
// context holds a one-bit one.
TEST(MemoryDc, ANewMemoryContextMakesMonochromeCompatibleBitmaps) {
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 8, 8);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

// Blits as the back end receives them, on a 32-bit DIB section.
struct BlitCase {
  const char* name;
  // The low byte is the raster operation where the mask bit is 1 and the high byte the one where
  // it is 0. With both bytes equal, as in 0xCCCC, the mask makes no difference.
  ULONG rop4;
  bool withMask;
  QRgb expected[4];  // pixels (0,0), (1,0), (2,0), (3,0) of the destination
};

TEST(MemoryDc, BlitsCombineSourcePatternAndDestinationByTheirRop) {
  // Source: 4 x 1 pixels red, green, blue, white; destination gray 0x808080; pattern 0x0000FF;
  // mask 1, 0, 1, 0.
  const BYTE sourceBits[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  // The bits are read from the highest down, so 0xA0 gives 1, 0, 1, 0 for the four pixels.
  const BYTE maskBits[4] = {0xA0, 0, 0, 0};
  pallux::engine::BlitBits source{4, 1, BMF_32BPP, true, sourceBits, nullptr, {}};
  pallux::engine::BlitBits mask{4, 1, BMF_1BPP, true, maskBits, nullptr, {0x000000, 0xFFFFFF}};
  const QRgb gray = 0x808080, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF;
  // Worked on the red pixel over gray: "and" keeps 0xFF & 0x80 = 0x80 in red and 0 elsewhere,
  // while "invert" gives 0xFF ^ 0x80 = 0x7F in red and leaves 0x80 in the others. In the masked
  // case 0xCC copies the source at x 0 and 2, and 0xAA keeps the destination at x 1 and 3.
  const BlitCase cases[] = {
      {"copy", 0xCCCC, false, {red, green, blue, white}},
      {"and", 0x8888, false, {0x800000, 0x008000, 0x000080, gray}},
      {"invert", 0x6666, false, {0x7F8080, 0x807F80, 0x80807F, 0x7F7F7F}},
      {"pattern and source", 0xC0C0, false, {0, 0, blue, blue}},
      {"masked copy over what is there", 0xAACC, true, {red, gray, blue, gray}},
  };
  for (const BlitCase& k : cases) {
    SCOPED_TRACE(k.name);
    void* pixels = nullptr;
    HBITMAP bitmap = dibSection(4, 1, 32, &pixels);
    // The destination is prepared by writing through the section's own memory, and the result is
    // read back the same way.
    std::fill_n(static_cast<quint32*>(pixels), 4, gray);
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    pallux::engine::BlitCall call;
    call.destination = RECTL{0, 0, 4, 1};
    call.source = source;
    call.sourceRect = RECTL{0, 0, 4, 1};
    if (k.withMask) call.mask = mask;
    pallux::engine::DeviceBrush pattern;
    // This is a COLORREF, so blue is in its high colour byte. It is the same blue as the 0x0000FF
    // in the expected values, which are QRgb.
    pattern.color = RGB(0, 0, 255);
    call.brush = pattern;
    call.rop4 = k.rop4;
    {
      // The inner block ends the life of the LockedDc before DeleteDC is called on the same
      // handle.
      pallux::gdi::LockedDc dc = pallux::gdi::lockDc(memory);
      ASSERT_TRUE(dc->backend.blit(call));
    }
    const auto* out = static_cast<const quint32*>(pixels);
    // The fourth byte of a pixel carries no colour, so it is masked off. The expected values are
    // written without it.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x] & 0xFFFFFFu, k.expected[x]) << x;
    // The section is still selected here, so the context has to go before the bitmap is deleted.
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
}

TEST(MemoryDc, BlitsStretchAndMirrorTheSource) {
  const BYTE sourceBits[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
  pallux::engine::BlitBits source{2, 1, BMF_32BPP, true, sourceBits, nullptr, {}};
  QImage target(8, 1, QImage::Format_RGB32);
  target.fill(Qt::white);
  HDC dc = createImageDc(&target);
  pallux::engine::BlitCall call;
  call.source = source;
  call.sourceRect = RECTL{0, 0, 2, 1};
  // Two source pixels go onto four, so each doubles: red on x 0 and 1, blue on x 2 and 3.
  call.destination = RECTL{0, 0, 4, 1};
  {
    pallux::gdi::LockedDc locked = pallux::gdi::lockDc(dc);
    ASSERT_TRUE(locked->backend.blit(call));
    // With left at 8 and right at 4, the source's first pixel lands at the right end. Pixels 4 and
    // 5 become blue, 6 and 7 red, which completes "rrbbbbrr".
    call.destination = RECTL{8, 0, 4, 1};  // right to left: mirrored
    ASSERT_TRUE(locked->backend.blit(call));
  }
  DeleteDC(dc);
  std::string row;
  for (int x = 0; x < 8; ++x) row += target.pixel(x, 0) == qRgb(255, 0, 0) ? 'r' : 'b';
  EXPECT_EQ(row, "rrbbbbrr");
}

// ---- The same drawing on a memory device context and through the printer road ----

// A device context whose back end is the engine's raster of the printer road, on a 32-bit
// engine bitmap.
class EngineRasterDc final : public pallux::gdi::DeviceContext, public pallux::gdi::DcBackend {
 public:
  // The base constructor receives a reference to this object's DcBackend part before that part and
  // `bitmap` are built, so it may keep the reference but must not call through it.
  EngineRasterDc(LONG width, LONG height)
      : DeviceContext(static_cast<DcBackend&>(*this)), bitmap(width, height, BMF_32BPP) {
    // Setting the bytes to 0xFF makes the page white, the colour a Canvas starts with, so the two
    // roads begin from equal pixels.
    std::fill_n(static_cast<BYTE*>(bitmap.so->pvScan0), static_cast<std::size_t>(bitmap.so->cjBits),
                0xFF);
  }
  pallux::gdi::DeviceInfo deviceInfo() const override {
    return {bitmap.so->sizlBitmap.cx, bitmap.so->sizlBitmap.cy, 96, 96};
  }
  // This and the two overrides below hand the call unchanged to the engine with the bitmap's
  // surface. Differences in the compared pixels therefore come from the drawing behind the back
  // end and not from this class.
  BOOL draw(const pallux::engine::DrawCall& call) override {
    return pallux::engine::drawOnSurface(bitmap.so, call);
  }
  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const pallux::engine::DeviceBrush& brush, POINTL origin, ULONG rop3) override {
    return pallux::engine::paintOnSurface(bitmap.so, rect, clip, brush, origin, rop3);
  }
  BOOL text(const pallux::engine::TextCall& call) override {
    return pallux::engine::textOnSurface(bitmap.so, call);
  }
  // The top byte is forced to 0xFF as in Canvas::at, so that pixels of both roads can be compared
  // directly.
  QRgb at(int x, int y) const { return bitmap.pixel(x, y) | 0xFF000000u; }

  pallux::engine::testing::Bitmap bitmap;
};

// A page of the calls the suite's windows use: shapes with solid, wide and dashed geometric
// pens, solid, hatched and pattern brushes, both fill modes, clips with saved states, mapping,
// a world transform, raster operations and rectangle fills.
void drawScene(HDC dc, HBITMAP pattern) {
  const HGDIOBJ pens[] = {CreatePen(PS_SOLID, 0, RGB(0, 0, 0)),
                          CreatePen(PS_SOLID, 5, RGB(0, 0, 200)),
                          CreatePen(PS_DASH, 3, RGB(0, 128, 0))};
  const HGDIOBJ brushes[] = {CreateSolidBrush(RGB(220, 30, 30)),
                             CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 160)),
                             CreatePatternBrush(pattern)};
  RECT panel{0, 0, 320, 240};
  FillRect(dc, &panel, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  SelectObject(dc, pens[0]);
  SelectObject(dc, brushes[0]);
  Rectangle(dc, 10, 10, 90, 60);
  SelectObject(dc, pens[1]);
  SelectObject(dc, brushes[1]);
  Ellipse(dc, 100, 10, 200, 80);
  SelectObject(dc, pens[2]);
  SelectObject(dc, brushes[2]);
  // The colours are set before RoundRect because a monochrome pattern brush paints its 0 bits in
  // the text colour and its 1 bits in the background colour.
  SetTextColor(dc, RGB(90, 40, 0));
  SetBkColor(dc, RGB(250, 240, 200));
  RoundRect(dc, 210, 10, 310, 90, 30, 20);
  SelectObject(dc, pens[0]);
  SelectObject(dc, brushes[0]);
  // The points follow a five-pointed star whose sides cross. WINDING fills the middle, which the
  // outline goes round twice, and ALTERNATE leaves it open.
  const POINT star[] = {{50, 100}, {70, 170}, {10, 125}, {90, 125}, {30, 170}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  SetPolyFillMode(dc, ALTERNATE);
  // The second star is the same polygon moved 90 pixels right by the viewport origin. The opposite
  // offset afterwards keeps the later shapes in place.
  OffsetViewportOrgEx(dc, 90, 0, nullptr);
  Polygon(dc, star, 5);
  OffsetViewportOrgEx(dc, -90, 0, nullptr);
  Pie(dc, 200, 100, 280, 180, 280, 140, 240, 100);
  Chord(dc, 220, 150, 310, 230, 220, 190, 310, 190);
  SelectObject(dc, pens[1]);
  const POINT zigzag[] = {{10, 200}, {40, 180}, {70, 220}, {100, 185}, {130, 225}};
  Polyline(dc, zigzag, 5);
  const int saved = SaveDC(dc);
  // The ellipse reaches past this rectangle on all four sides, so the clip edges cut it. RestoreDC
  // then brings back the earlier brush along with the clip.
  IntersectClipRect(dc, 140, 190, 200, 235);
  SelectObject(dc, brushes[1]);
  Ellipse(dc, 120, 170, 220, 250);
  RestoreDC(dc, saved);
  // Exclusive or with a white pen inverts what lies under the line. The mix is set back right
  // after it, as the following shapes would otherwise be combined with the page too.
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  MoveToEx(dc, 0, 95, nullptr);
  LineTo(dc, 320, 95);
  SetROP2(dc, R2_COPYPEN);
  SetGraphicsMode(dc, GM_ADVANCED);
  // A turn by 30 degrees (cosine 0.866, sine 0.5) and a move to (180, 120). The corner (15, 10)
  // lands near (188, 136): 13 - 5 + 180 across and 7.5 + 8.7 + 120 down.
  const XFORM tilt{0.8660254f, 0.5f, -0.5f, 0.8660254f, 180, 120};
  SetWorldTransform(dc, &tilt);
  SelectObject(dc, brushes[0]);
  // WHITE_PEN is still selected from the line above, so this rectangle has a white outline.
  Rectangle(dc, -15, -10, 15, 10);
  // The world has to be the identity again before the mode goes back, because SetGraphicsMode
  // refuses GM_COMPATIBLE while another transform is set.
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SetGraphicsMode(dc, GM_COMPATIBLE);
  PatBlt(dc, 150, 200, 40, 20, PATINVERT);
  // Text in the faces the suite's windows ask for, opaque and transparent.
  HFONT sans =
      CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"MS Sans Serif");
  HFONT mono =
      CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 1, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Courier New");
  HGDIOBJ oldFont = SelectObject(dc, sans);
  SetTextColor(dc, RGB(0, 0, 128));
  SetBkColor(dc, RGB(255, 255, 0));
  SetBkMode(dc, OPAQUE);
  TextOutW(dc, 120, 96, u"Bac 1 : papier A4", 17);
  SelectObject(dc, mono);
  SetBkMode(dc, TRANSPARENT);
  RECT box{200, 200, 320, 240};
  DrawTextW(dc, u"En ligne", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The former font is selected again so that neither of the two is in use when they are deleted.
  SelectObject(dc, oldFont);
  DeleteObject(sans);
  DeleteObject(mono);
  // Stock objects take the place of the scene's pen and brush, so that none of those deleted below
  // is still selected.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  for (HGDIOBJ o : pens) DeleteObject(o);
  for (HGDIOBJ o : brushes) DeleteObject(o);
}

// Both contexts get the same call sequence and the same pattern, and then the pixels are compared.
// Up to 383 of the 76,800 may differ. More than 19,200 must differ from the light gray panel, so
// that two roads drawing nothing cannot pass as equal.
TEST(ScreenAndPrinterRoads, TheSameCallsGiveTheSamePixels) {
  const BYTE rows[16] = {0x81, 0, 0x42, 0, 0x24, 0, 0x18, 0, 0x18, 0, 0x24, 0, 0x42, 0, 0x81, 0};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  Canvas memory(320, 240);
  drawScene(memory.dc, pattern);
  auto raster = std::make_shared<EngineRasterDc>(320, 240);
  HDC rasterDc = pallux::gdi::addDc(raster);
  drawScene(rasterDc, pattern);
  // The handle is taken away, but the shared pointer keeps the object and its bitmap alive for the
  // comparison.
  pallux::gdi::removeDc(rasterDc);
  DeleteObject(pattern);

  int differing = 0, painted = 0;
  QImage diff(320, 240, QImage::Format_RGB32);
  QImage printed(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool same = memory.at(x, y) == raster->at(x, y);
      differing += same ? 0 : 1;
      painted += memory.at(x, y) != rgb(RGB(192, 192, 192)) ? 1 : 0;
      // Differing pixels are marked in magenta over the memory picture, so that the saved file
      // shows where the roads part.
      diff.setPixel(x, y, same ? memory.at(x, y) : qRgb(255, 0, 255));
      printed.setPixel(x, y, raster->at(x, y));
    }
  // The pictures are written only when the variable is set. The results of save() are not looked
  // at, so a folder that cannot be written does not fail the test.
  if (const char* dir = std::getenv("PALLUX_SCREENSHOT_DIR")) {
    memory.image.save(QString("%1/scene-memory.png").arg(dir));
    diff.save(QString("%1/scene-diff.png").arg(dir));
    printed.scaled(640, 480).save(QString("%1/scene-printer.png").arg(dir));
    memory.image.scaled(640, 480).save(QString("%1/scene-memory-2x.png").arg(dir));
  }
  EXPECT_GT(painted, 320 * 240 / 4) << "the scene draws something";
  EXPECT_LT(differing, 320 * 240 / 200) << differing << " pixels differ";
}

}  // namespace

// The screen's text takes the same road as the printer's: a world that shears (advanced mode)
// leans the glyphs, and DrawText underlines the mnemonic.
TEST(MemoryDc, TextLeansWithTheWorldAndDrawTextUnderlinesTheMnemonic) {
  Canvas c(200, 120);
  HFONT font =
      CreateFontW(-80, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
  Selected selected(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  // The ink's mean x on a row.
  const auto middle = [&](int y) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < 200; ++x)
      if (c.at(x, y) != qRgb(255, 255, 255)) sum += x, ++n;
    return n == 0 ? -1.0 : sum / n;
  };
  ASSERT_TRUE(SetGraphicsMode(c.dc, GM_ADVANCED));
  // The shift of 40 makes up for the lean: at y = 80 the shear moves x by -40, so the glyph stays
  // on the canvas.
  const XFORM shear{1, 0, -0.5, 1, 40, 0};  // x' = x - y / 2 + 40
  ASSERT_TRUE(SetWorldTransform(c.dc, &shear));
  ASSERT_TRUE(TextOutW(c.dc, 0, 0, u"I", 1));
  // The stem leans: half a pixel to the left for every pixel down.
  const double top = middle(30), bottom = middle(70);
  ASSERT_GE(top, 0);
  ASSERT_GE(bottom, 0);
  // Rows 30 and 70 are 40 apart, which at half a pixel a row makes 20. The tolerance leaves room
  // for the rounding of the stem's edges.
  EXPECT_NEAR(top - bottom, 20, 3);
  if (const char* folder = std::getenv("PALLUX_TEST_IMAGES"))
    c.image.save(QString::fromUtf8(folder) + "/sheared-text.png");

  Canvas m(200, 120);
  Selected other(m.dc, CreateFontW(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                   u"DejaVu Sans"));
  SetBkMode(m.dc, TRANSPARENT);
  RECT box{10, 10, 190, 110};
  // The "&" is not drawn: it marks the character after it for the underline, so two letters
  // appear.
  ASSERT_GT(DrawTextW(m.dc, u"&II", -1, &box, DT_SINGLELINE), 0);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(m.dc, &tm));
  SIZE one{};
  // One letter is measured without its prefix, which gives the width that the underline may take.
  ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"I", 1, &one));
  // Below the baseline only the underline has ink, under the first character alone.
  int under = 0, beyond = 0;
  for (int y = 10 + tm.tmAscent + 1; y < 10 + tm.tmHeight; ++y)
    for (int x = 0; x < 200; ++x)
      if (m.at(x, y) != qRgb(255, 255, 255)) (x < 10 + one.cx + 1 ? under : beyond) += 1;
  EXPECT_GT(under, 0);
  EXPECT_EQ(beyond, 0);
  if (const char* folder = std::getenv("PALLUX_TEST_IMAGES"))
    m.image.save(QString::fromUtf8(folder) + "/mnemonic.png");
}

namespace {

// The ink of a picture (pixels that are not white) cut to its bounding box, as a 1-bit image.
QImage inkOf(const std::function<QRgb(int, int)>& at, int width, int height) {
  // The box starts inside out, so the first ink pixel sets all four sides. If `right` is still -1
  // after the loop there was no ink, and a null image is returned.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (at(x, y) != qRgb(255, 255, 255)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  QImage ink(right - left + 1, bottom - top + 1, QImage::Format_Mono);
  // A new QImage has undefined pixels, so it is cleared first. In this one-bit format the pixel
  // values are indices, with 1 for ink.
  ink.fill(0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (at(x, y) != qRgb(255, 255, 255)) ink.setPixel(x - left, y - top, 1);
  return ink;
}

// How many pixels two ink pictures differ by (sizes a pixel apart compare on what they share),
// and how many ink pixels the first has.
std::pair<int, int> inkDifference(const QImage& a, const QImage& b) {
  // Rows or columns that one picture has beyond the other count as differing in full: 20 x 30
  // against 21 x 30 starts at 30.
  int differing =
      std::abs(a.width() - b.width()) * a.height() + std::abs(a.height() - b.height()) * a.width();
  int ink = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      // Ink is counted over the shared area, and from `a` alone, so callers that set a limit
      // relative to it pass the drawn picture first.
      ink += a.pixelIndex(x, y);
      differing += a.pixelIndex(x, y) != b.pixelIndex(x, y) ? 1 : 0;
    }
  return {differing, ink};
}

}  // namespace

// A face named with "@" writes vertically: its full-width characters are turned a quarter turn
// counter-clockwise in the line (and so stand upright when the line runs down the page at
// escapement 2700), while half-width characters stay as in the upright face. On a memory device
// context and through the engine's raster of the printer road alike.
TEST(VerticalFaces, FullWidthGlyphsTurnAndHalfWidthOnesDoNot) {
  constexpr int kSize = 480;
  const auto draw = [&](bool printer, const char16_t* face, LONG escapement,
                        std::u16string text) -> QImage {
    // A font is made for each call and deleted by the Selected inside `write`, so `write` may run
    // only once for it.
    HFONT font =
        CreateFontW(-64, 0, escapement, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, face);
    const auto write = [&](HDC dc) {
      Selected selected(dc, font);
      SetBkMode(dc, TRANSPARENT);
      EXPECT_TRUE(TextOutW(dc, 60, 60, text.c_str(), static_cast<int>(text.size())));
    };
    if (!printer) {
      Canvas c(kSize, kSize);
      write(c.dc);
      return inkOf([&](int x, int y) { return c.at(x, y); }, kSize, kSize);
    }
    auto raster = std::make_shared<EngineRasterDc>(kSize, kSize);
    HDC dc = pallux::gdi::addDc(raster);
    write(dc);
    pallux::gdi::removeDc(dc);
    // The raster is read after its handle is gone, which works because the shared pointer still
    // holds it.
    return inkOf([&](int x, int y) { return raster->at(x, y); }, kSize, kSize);
  };
  // With y pointing down, QTransform's positive angles turn clockwise, so -90 is a quarter turn
  // counter-clockwise.
  const QTransform counterClockwise = QTransform().rotate(-90);
  for (const bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "printer road" : "memory");
    // The reference is drawn on the same road as the cases, so a difference between the two roads
    // does not enter here. An L has no symmetry that could hide a missing or wrong turn.
    const QImage upright = draw(printer, u"IPAGothic", 0, u"\uFF2C");  // full-width L
    ASSERT_FALSE(upright.isNull());
    // Escapement is in tenths of a degree counter-clockwise. The glyph's own quarter turn of 90
    // and a line at 270 add up to a full circle, which is why the second case expects the upright
    // picture.
    const struct {
      const char* name;
      const char16_t* face;
      LONG escapement;
      std::u16string text;
      QImage expected;
    } cases[] = {
        {"turned in the line", u"@IPAGothic", 0, u"\uFF2C", upright.transformed(counterClockwise)},
        {"upright down the page", u"@IPAGothic", 2700, u"\uFF2C", upright},
        {"half-width stays", u"@IPAGothic", 0, u"L", draw(printer, u"IPAGothic", 0, u"L")},
        {"alias of the Japanese face", u"@\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", 0, u"\uFF2C",
         upright.transformed(counterClockwise)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const QImage ink = draw(printer, c.face, c.escapement, c.text);
      ASSERT_FALSE(ink.isNull());
      // The boxes may differ by a pixel from rounding. The shapes are then held to less than a
      // tenth of the ink count.
      EXPECT_NEAR(ink.width(), c.expected.width(), 1);
      EXPECT_NEAR(ink.height(), c.expected.height(), 1);
      const auto [differing, pixels] = inkDifference(ink, c.expected);
      EXPECT_LT(differing, pixels / 10) << differing << " of " << pixels << " pixels differ";
    }
    // Down the page the characters follow one another downwards, each upright.
    const QImage two = draw(printer, u"@IPAGothic", 2700, u"\uFF2C\uFF2C");
    // These pictures are for looking at and take no part in the checks. The text mixes full-width
    // characters with the half-width "Ab" to show both kinds in one line.
    if (const char* folder = std::getenv("PALLUX_TEST_IMAGES")) {
      const QString name =
          QString::fromUtf8(folder) + (printer ? "/vertical-printer-" : "/vertical-memory-");
      draw(printer, u"@IPAGothic", 0, u"\u7E26\u66F8\u304D\u3001Ab\uFF2C").save(name + "line.png");
      draw(printer, u"@IPAGothic", 2700, u"\u7E26\u66F8\u304D\u3001Ab\uFF2C")
          .save(name + "down.png");
    }
    EXPECT_NEAR(two.width(), upright.width(), 1);
    EXPECT_GT(two.height(), 2 * upright.height());
    // The box begins at the first character's ink, so its top part, cut to the height of one
    // character, can be laid directly over the upright picture.
    const auto [differing, pixels] =
        inkDifference(two.copy(0, 0, two.width(), upright.height()), upright);
    EXPECT_LT(differing, pixels / 10);
  }
}
