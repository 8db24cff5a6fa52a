// The built-in test page, in a layout of 800 x 1050 units (hundredths of an inch on a letter
// page) mapped isotropically onto the printable area.
#include "tools/pallux/test_page.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace pallux::tool {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 1050;

// Runs the drawing calls of one part of the page; the first failure stops the page.
class Page {
 public:
  explicit Page(HDC dc) : dc_(dc) {}
  bool ok() const { return ok_; }
  void check(BOOL result) { ok_ = ok_ && result != FALSE; }
  HDC dc() const { return dc_; }

  // Selects an object for the scope of `draw`, then deletes it.
  template <typename H, typename F>
  void with(H object, F draw) {
    if (object == nullptr) {
      ok_ = false;
      return;
    }
    HGDIOBJ old = SelectObject(dc_, object);
    draw();
    SelectObject(dc_, old);
    DeleteObject(object);
  }

 private:
  HDC dc_;
  bool ok_ = true;
};

// Lines of every width (0 to 12 units) and style, then the three caps and joins.
void lines(Page& page) {
  HDC dc = page.dc();
  int y = 30;
  for (int width : {0, 1, 2, 4, 8, 12}) {
    page.with(CreatePen(PS_SOLID, width, RGB(0, 0, 0)), [&] {
      page.check(MoveToEx(dc, 20, y, nullptr));
      page.check(LineTo(dc, 370, y));
    });
    y += 16;
  }
  for (UINT style : {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT}) {
    page.with(CreatePen(static_cast<int>(style), 0, RGB(0, 0, 0)), [&] {
      page.check(MoveToEx(dc, 20, y, nullptr));
      page.check(LineTo(dc, 370, y));
    });
    y += 12;
  }
  const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
  for (UINT style : {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT}) {
    page.with(ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT, 4, &black, 0, nullptr), [&] {
      page.check(MoveToEx(dc, 20, y, nullptr));
      page.check(LineTo(dc, 370, y));
    });
    y += 12;
  }
  const DWORD user[] = {20, 5, 5, 5};
  page.with(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &black, 4, user), [&] {
    page.check(MoveToEx(dc, 20, y, nullptr));
    page.check(LineTo(dc, 370, y));
  });
  y += 12;
  page.with(ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &black, 0, nullptr), [&] {
    page.check(MoveToEx(dc, 20, y, nullptr));
    page.check(LineTo(dc, 370, y));
  });
  // Caps: round, square, flat; joins: round, bevel, miter.
  const UINT caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
  const UINT joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
  for (int i = 0; i < 3; ++i) {
    const int x = 40 + 110 * i;
    page.with(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | caps[i] | joins[i], 14, &black, 0, nullptr),
              [&] {
                const POINT zigzag[] = {{x, 300}, {x + 35, 250}, {x + 70, 300}};
                page.check(Polyline(dc, zigzag, 3));
              });
  }
}

// Béziers: an S curve and a loop, the first through PolyBezier, the second continuing the
// current position.
void curves(Page& page) {
  HDC dc = page.dc();
  page.with(CreatePen(PS_SOLID, 3, RGB(0, 0, 0)), [&] {
    const POINT s[] = {{420, 60}, {480, -20}, {540, 160}, {600, 60},
                       {640, 0},  {700, 120}, {760, 60}};
    page.check(PolyBezier(dc, s, 7));
    page.check(MoveToEx(dc, 420, 200, nullptr));
    const POINT loop[] = {{700, 100}, {700, 300}, {430, 200}};
    page.check(PolyBezierTo(dc, loop, 3));
  });
  // Arcs: an arc, a pie and a chord of the same ellipse.
  page.with(CreatePen(PS_SOLID, 2, RGB(0, 0, 0)), [&] {
    page.with(CreateSolidBrush(RGB(200, 200, 200)), [&] {
      page.check(Arc(dc, 420, 240, 520, 320, 520, 240, 420, 320));
      page.check(Pie(dc, 540, 240, 640, 320, 640, 280, 590, 240));
      page.check(Chord(dc, 660, 240, 760, 320, 760, 240, 660, 320));
    });
  });
}

// Rectangles, rounded rectangles and ellipses, outlined and filled in grays.
void shapes(Page& page) {
  HDC dc = page.dc();
  page.with(CreatePen(PS_SOLID, 2, RGB(0, 0, 0)), [&] {
    page.with(CreateSolidBrush(RGB(160, 160, 160)), [&] {
      page.check(Rectangle(dc, 20, 340, 140, 420));
      page.check(RoundRect(dc, 160, 340, 280, 420, 40, 30));
      page.check(Ellipse(dc, 300, 340, 420, 420));
    });
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    page.check(Rectangle(dc, 440, 340, 560, 420));
    page.check(RoundRect(dc, 580, 340, 700, 420, 60, 60));
    page.check(Ellipse(dc, 720, 340, 780, 420));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
  });
  // An inside-frame pen keeps its width inside the box.
  page.with(CreatePen(PS_INSIDEFRAME, 10, RGB(0, 0, 0)),
            [&] { page.check(Rectangle(dc, 440, 430, 560, 470)); });
}

// A five-pointed star in each fill mode: the centre is a hole only in the alternate mode.
void polygons(Page& page) {
  HDC dc = page.dc();
  page.with(CreateSolidBrush(RGB(96, 96, 96)), [&] {
    for (int i = 0; i < 2; ++i) {
      const int x = 20 + 160 * i;
      const POINT star[] = {
          {x + 70, 440}, {x + 111, 566}, {x + 3, 488}, {x + 137, 488}, {x + 29, 566}};
      SetPolyFillMode(dc, i == 0 ? ALTERNATE : WINDING);
      page.check(Polygon(dc, star, 5));
    }
    SetPolyFillMode(dc, ALTERNATE);
    // Two squares in one call, the inner one a hole.
    const POINT squares[] = {{340, 480}, {420, 480}, {420, 560}, {340, 560},
                             {360, 500}, {400, 500}, {400, 540}, {360, 540}};
    const INT counts[] = {4, 4};
    page.check(PolyPolygon(dc, squares, counts, 2));
  });
}

// The six hatches, then a pattern brush of a monochrome bitmap.
void brushes(Page& page) {
  HDC dc = page.dc();
  for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
    const int x = 20 + 100 * hatch;
    page.with(CreateHatchBrush(hatch, RGB(0, 0, 0)),
              [&] { page.check(Rectangle(dc, x, 600, x + 80, 680)); });
  }
  // A diamond of 8 x 8 pixels, repeated.
  const WORD diamond[8] = {0xE7, 0xC3, 0x81, 0x00, 0x00, 0x81, 0xC3, 0xE7};
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, diamond);
  page.with(CreatePatternBrush(bitmap), [&] { page.check(Rectangle(dc, 620, 600, 780, 680)); });
  DeleteObject(bitmap);
}

// Gray levels from black to white in eleven steps, framed.
void grays(Page& page) {
  HDC dc = page.dc();
  for (int i = 0; i <= 10; ++i) {
    const BYTE level = static_cast<BYTE>(i * 255 / 10);
    const RECT r{20 + 60 * i, 700, 80 + 60 * i, 760};
    HBRUSH gray = CreateSolidBrush(RGB(level, level, level));
    page.check(FillRect(dc, &r, gray));
    DeleteObject(gray);
  }
  const RECT frame{20, 700, 680, 760};
  page.check(FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
}

// A clip path: an ellipse as the clip, with lines across it and a line of text in a device
// font cut by its top.
void clipPath(Page& page) {
  HDC dc = page.dc();
  const int saved = SaveDC(dc);
  page.check(BeginPath(dc));
  page.check(Ellipse(dc, 20, 790, 360, 1030));
  page.check(EndPath(dc));
  page.check(SelectClipPath(dc, RGN_AND));
  page.with(CreatePen(PS_SOLID, 2, RGB(0, 0, 0)), [&] {
    for (int x = 20; x <= 600; x += 16) {
      page.check(MoveToEx(dc, x, 790, nullptr));
      page.check(LineTo(dc, x - 240, 1030));
    }
  });
  page.check(SetBkMode(dc, TRANSPARENT) != 0);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  page.with(CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Courier"),
            [&] {
              const std::u16string_view t(u"Courier clipped by the ellipse");
              page.check(TextOutW(dc, 40, 800, t.data(), static_cast<int>(t.size())));
            });
  page.check(RestoreDC(dc, saved));
  page.check(Arc(dc, 20, 790, 360, 1030, 360, 910, 360, 910));
}

// A group rotated by 30 degrees and scaled by 1.5 about its centre.
void rotatedGroup(Page& page) {
  HDC dc = page.dc();
  const int saved = SaveDC(dc);
  page.check(SetGraphicsMode(dc, GM_ADVANCED));
  const double a = 30 * 3.14159265358979323846 / 180;
  const FLOAT c = static_cast<FLOAT>(1.5 * std::cos(a));
  const FLOAT s = static_cast<FLOAT>(1.5 * std::sin(a));
  // About (580, 910): translate it to the origin, turn and scale, translate back.
  const XFORM turn{c,
                   s,
                   -s,
                   c,
                   static_cast<FLOAT>(580 - 580 * c + 910 * s),
                   static_cast<FLOAT>(910 - 580 * s - 910 * c)};
  page.check(SetWorldTransform(dc, &turn));
  page.with(CreatePen(PS_SOLID, 2, RGB(0, 0, 0)), [&] {
    page.with(CreateSolidBrush(RGB(220, 220, 220)), [&] {
      page.check(Rectangle(dc, 530, 870, 630, 950));
      page.check(Ellipse(dc, 545, 880, 615, 940));
    });
    page.with(CreateHatchBrush(HS_CROSS, RGB(0, 0, 0)),
              [&] { page.check(Rectangle(dc, 560, 895, 600, 925)); });
  });
  page.check(RestoreDC(dc, saved));
}

// Pictures through StretchDIBits in the right-hand column: a gray ramp of sixteen steps (an 8-bit
// gray DIB), a photo-like colour picture (24 bits) and a 1-bit pattern, each stretched.
void pictures(Page& page) {
  HDC dc = page.dc();
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i)
    info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  BYTE ramp[16];
  for (int i = 0; i < 16; ++i) ramp[i] = static_cast<BYTE>(i * 17);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
  const int oldMode = SetStretchBltMode(dc, HALFTONE);
  page.check(
      StretchDIBits(dc, 690, 780, 100, 40, 0, 0, 16, 1, ramp, bmi, DIB_RGB_COLORS, SRCCOPY) == 1);

  // A bright spot on gradients of green across and blue down, 32 x 24 pixels, top row first.
  constexpr int kW = 32, kH = 24, kStride = kW * 3;
  BYTE photo[kStride * kH];
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      BYTE* p = photo + y * kStride + 3 * x;
      const double spot = std::max(0.0, 1 - std::hypot(x - 12.0, y - 9.0) / 18);
      p[0] = static_cast<BYTE>(255 * y / kH);
      p[1] = static_cast<BYTE>(200 * x / kW);
      p[2] = static_cast<BYTE>(255 * spot);
    }
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kW, -kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  page.check(StretchDIBits(dc, 690, 840, 100, 75, 0, 0, kW, kH, photo, bmi, DIB_RGB_COLORS,
                           SRCCOPY) == kH);

  // Checks of 2 x 2 pixels, black on white, 8 x 8 pixels (rows of 4 bytes).
  const BYTE checks[8 * 4] = {0x33, 0, 0, 0, 0x33, 0, 0, 0, 0xCC, 0, 0, 0, 0xCC, 0, 0, 0,
                              0x33, 0, 0, 0, 0x33, 0, 0, 0, 0xCC, 0, 0, 0, 0xCC, 0, 0, 0};
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  info.colors[0] = RGBQUAD{0, 0, 0, 0};
  info.colors[1] = RGBQUAD{255, 255, 255, 0};
  SetStretchBltMode(dc, COLORONCOLOR);
  page.check(
      StretchDIBits(dc, 690, 935, 100, 100, 0, 0, 8, 8, checks, bmi, DIB_RGB_COLORS, SRCCOPY) == 8);
  if (oldMode != 0) SetStretchBltMode(dc, oldMode);
}

// Text: a face printers have as a device font, one the driver substitutes, one it downloads, a
// line of Japanese, and a line turned to read upwards.
void text(Page& page) {
  HDC dc = page.dc();
  const int saved = SaveDC(dc);
  page.check(SetBkMode(dc, TRANSPARENT) != 0);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, RGB(0, 0, 0));
  struct Line {
    const char16_t* face;
    BYTE charSet;
    const char16_t* text;
  };
  const Line lines[] = {
      {u"Courier", ANSI_CHARSET, u"Courier: a device font"},
      {u"Arial", ANSI_CHARSET, u"Arial: a substituted face"},
      {u"DejaVu Serif", ANSI_CHARSET, u"DejaVu Serif: a downloaded face"},
      {u"ＭＳ ゴシック", SHIFTJIS_CHARSET, u"日本語の行：ＭＳ ゴシック"},
  };
  int y = 480;
  for (const Line& line : lines) {
    page.with(CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, line.charSet, 0, 0, 0, 0, line.face),
              [&] {
                const std::u16string_view t(line.text);
                page.check(TextOutW(dc, 460, y, t.data(), static_cast<int>(t.size())));
              });
    y += 27;
  }
  // Upwards from the bottom of the gap between the clipped ellipse and the rotated group, clear
  // of the pictures in the right-hand column.
  page.with(CreateFontW(-18, 0, 900, 900, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"Arial"),
            [&] { page.check(TextOutW(dc, 400, 1030, u"Turned to read upwards", 22)); });
  page.check(RestoreDC(dc, saved));
}

}  // namespace

bool DrawTestPage(HDC dc) {
  const int width = GetDeviceCaps(dc, HORZRES);
  const int height = GetDeviceCaps(dc, VERTRES);
  if (width <= 0 || height <= 0) return false;
  const int saved = SaveDC(dc);
  if (saved == 0) return false;
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, kWidth, kHeight, nullptr);
  SetViewportExtEx(dc, width, height, nullptr);
  Page page(dc);
  lines(page);
  curves(page);
  shapes(page);
  polygons(page);
  brushes(page);
  grays(page);
  clipPath(page);
  rotatedGroup(page);
  pictures(page);
  text(page);
  page.check(RestoreDC(dc, saved));
  return page.ok();
}

}  // namespace pallux::tool
