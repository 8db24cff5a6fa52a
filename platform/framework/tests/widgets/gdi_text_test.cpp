// The framework's text, font and bitmap calls of CDC: drawing text into a bitmap selected into a
// memory context, measuring it, copying and stretching bitmaps between contexts, and the fonts
// made from point sizes in the units of a context.
#include <cstring>

#include "platform/base/muldiv.h"
#include "platform/framework/gdi.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

class FrameworkText : public UiTest {};

// A memory context over a white 24-bit bitmap of the given size.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  Canvas(int width, int height) {
    CClientDC screen(nullptr);
    EXPECT_TRUE(dc.CreateCompatibleDC(&screen));
    EXPECT_TRUE(bitmap.CreateCompatibleBitmap(&screen, width, height));
    old = dc.SelectObject(&bitmap);
    CRect all(0, 0, width, height);
    dc.FillSolidRect(&all, RGB(255, 255, 255));
  }
  ~Canvas() { dc.SelectObject(old); }
  // Pixels of the rectangle that are not white.
  int inked(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += dc.GetPixel(x, y) != RGB(255, 255, 255);
    return n;
  }
};

TEST_F(FrameworkText, TextIsDrawnWhereAskedAndMeasuredAsDrawn) {
  Canvas canvas(200, 60);
  CFont font;
  ASSERT_TRUE(font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
  CFont* before = canvas.dc.SelectObject(&font);
  ASSERT_NE(before, nullptr) << "the context's own font comes back";
  EXPECT_EQ(canvas.dc.GetCurrentFont()->m_hObject, font.m_hObject);

  const CString text("Haut");
  const CSize extent = canvas.dc.GetTextExtent(text);
  EXPECT_GT(extent.cx, 20);
  EXPECT_EQ(canvas.dc.GetOutputTextExtent(text).cx, extent.cx);
  EXPECT_LT(canvas.dc.GetTextExtent("Ha", 2).cx, extent.cx);
  TEXTMETRICA metrics{};
  ASSERT_TRUE(canvas.dc.GetTextMetrics(&metrics));
  EXPECT_EQ(metrics.tmHeight, extent.cy);

  CRect measured(0, 0, 0, 0);
  EXPECT_EQ(canvas.dc.DrawText(text, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX),
            extent.cy);
  EXPECT_EQ(measured.Width(), extent.cx);

  canvas.dc.SetBkMode(TRANSPARENT);
  canvas.dc.SetTextColor(RGB(0, 0, 0));
  ASSERT_TRUE(canvas.dc.TextOut(10, 5, text));
  EXPECT_GT(canvas.inked(10, 5, 10 + extent.cx, 5 + extent.cy), 20);
  EXPECT_EQ(canvas.inked(10 + extent.cx + 2, 0, 200, 60), 0) << "nothing past the extent";

  // The opaque rectangle of ExtTextOut is filled in the background colour, even past the text.
  canvas.dc.SetBkColor(RGB(0, 0, 255));
  CRect box(100, 30, 190, 55);
  ASSERT_TRUE(canvas.dc.ExtTextOut(100, 30, ETO_OPAQUE, &box, CString("x"), nullptr));
  EXPECT_EQ(canvas.dc.GetPixel(185, 50), RGB(0, 0, 255));

  // Right alignment puts the text's end at the point.
  canvas.dc.SetTextAlign(TA_RIGHT | TA_TOP);
  EXPECT_EQ(canvas.dc.GetTextAlign(), UINT{TA_RIGHT | TA_TOP});
  CRect cleared(0, 0, 100, 30);
  canvas.dc.FillSolidRect(&cleared, RGB(255, 255, 255));
  canvas.dc.SetBkMode(TRANSPARENT);
  canvas.dc.TextOut(90, 2, text);
  EXPECT_EQ(canvas.inked(92, 0, 100, 30), 0);
  EXPECT_GT(canvas.inked(90 - extent.cx, 0, 90, 30), 20);

  CString face;
  EXPECT_GT(canvas.dc.GetTextFace(face), 0);
  canvas.dc.SelectObject(before);
}

TEST_F(FrameworkText, PointFontsTakeTheContextsUnits) {
  CClientDC screen(nullptr);
  const int dpi = screen.GetDeviceCaps(LOGPIXELSY);
  struct Case {
    int mapMode;
    int pointTenths;
    LONG height;  // what the made font asks for
  };
  const Case cases[] = {
      {MM_TEXT, 120, -MulDiv(dpi, 120, 720)},
      {MM_TEXT, 80, -MulDiv(dpi, 80, 720)},
      {MM_LOMETRIC, 100, -MulDiv(MulDiv(dpi, 100, 720), 254, dpi)},  // y goes up: still negative
  };
  for (const Case& c : cases) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
    dc.SetMapMode(c.mapMode);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(c.pointTenths, "Courier New", &dc));
    LOGFONTA made{};
    ASSERT_EQ(font.GetLogFont(&made), static_cast<int>(sizeof made));
    EXPECT_NEAR(made.lfHeight, c.height, 1) << "map mode " << c.mapMode << ", " << c.pointTenths;
    EXPECT_STREQ(made.lfFaceName, "Courier New");
  }
  CFont onScreen;
  ASSERT_TRUE(onScreen.CreatePointFont(90, "MS Sans Serif"));
  LOGFONTA made{};
  onScreen.GetLogFont(&made);
  EXPECT_EQ(made.lfHeight, -MulDiv(dpi, 90, 720)) << "no context: the screen's";
}

TEST_F(FrameworkText, BitmapsAreCopiedAndStretchedBetweenContexts) {
  Canvas source(4, 4);
  source.dc.FillSolidRect(0, 0, 2, 2, RGB(255, 0, 0));
  source.dc.SetPixel(3, 3, RGB(0, 128, 0));
  EXPECT_EQ(source.dc.GetCurrentBitmap()->m_hObject, source.bitmap.m_hObject);
  BITMAP info{};
  source.bitmap.GetBitmap(&info);
  EXPECT_EQ(info.bmWidth, 4);

  Canvas target(16, 16);
  ASSERT_TRUE(target.dc.BitBlt(1, 1, 4, 4, &source.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(target.dc.GetPixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(target.dc.GetPixel(4, 4), RGB(0, 128, 0));
  EXPECT_EQ(target.dc.GetPixel(5, 5), RGB(255, 255, 255));

  target.dc.SetStretchBltMode(COLORONCOLOR);
  EXPECT_EQ(target.dc.GetStretchBltMode(), COLORONCOLOR);
  ASSERT_TRUE(target.dc.StretchBlt(8, 8, 8, 8, &source.dc, 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(target.dc.GetPixel(11, 11), RGB(255, 0, 0)) << "the red quarter doubled";
  EXPECT_EQ(target.dc.GetPixel(12, 12), RGB(255, 255, 255));
  EXPECT_EQ(target.dc.GetPixel(15, 15), RGB(0, 128, 0));

  // A raster operation without source takes no source context; one that reads the destination
  // turns white to black.
  ASSERT_TRUE(target.dc.BitBlt(0, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(target.dc.GetPixel(0, 0), RGB(0, 0, 0));
  ASSERT_TRUE(target.dc.BitBlt(1, 1, 1, 1, &source.dc, 0, 0, SRCINVERT));
  EXPECT_EQ(target.dc.GetPixel(1, 1), RGB(0, 0, 0)) << "red XOR red";
}

}  // namespace
}  // namespace pallux::ui::testing
