// Screen device contexts: windows painting through BeginPaint with GDI pens, brushes, shapes,
// icons and focus rectangles; owner-drawn controls drawing through their item's context; what a
// GetDC context draws showing until the next repaint. Shots are kept for a person to look at.
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <functional>
#include <string>

#include "platform/gdi/wingdi.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/tests/widgets/template_builder.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

QColor color(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A status panel in the suite's manner: black with a sunken frame, shapes, an icon and a focus
// rectangle.
void paintPanel(HDC dc, const RECT& rc) {
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, gray);
  MoveToEx(dc, rc.left, rc.bottom - 2, nullptr);
  LineTo(dc, rc.left, rc.top);
  LineTo(dc, rc.right, rc.top);
  SelectObject(dc, white);
  MoveToEx(dc, rc.right - 1, rc.top, nullptr);
  LineTo(dc, rc.right - 1, rc.bottom - 1);
  LineTo(dc, rc.left - 1, rc.bottom - 1);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 255, 0));
  SelectObject(dc, green);
  Ellipse(dc, 10, 10, 60, 50);
  SelectObject(dc, hatch);
  SetBkMode(dc, TRANSPARENT);
  const POINT arrow[] = {{80, 10}, {120, 30}, {80, 50}};
  Polygon(dc, arrow, 3);
  DrawIcon(dc, 140, 10, LoadIconA(nullptr, IDI_WARNING));
  RECT focus{8, 60, 180, 80};
  DrawFocusRect(dc, &focus);
  // Green text on the black, in the panel's fixed face.
  HFONT courier = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH,
                              u"Courier New");
  HGDIOBJ oldFont = SelectObject(dc, courier);
  SetTextColor(dc, RGB(0, 255, 0));
  TextOutW(dc, 12, 63, u"Pr\u00eate", 5);
  SelectObject(dc, oldFont);
  DeleteObject(courier);
  SelectObject(dc, old);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(gray);
  DeleteObject(white);
  DeleteObject(green);
  DeleteObject(hatch);
}

LRESULT CALLBACK panelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    paintPanel(dc, rc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ScreenDc : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = panelProc;
    wc.lpszClassName = "PalluxPanel";
    RegisterClassA(&wc);  // kept across tests
  }
  HWND panel() {
    HWND w = CreateWindowExA(0, "PalluxPanel", "Panneau", WS_OVERLAPPED | WS_VISIBLE, 40, 30, 200,
                             90, nullptr, nullptr, nullptr, nullptr);
    settle();
    return w;
  }
};

TEST_F(ScreenDc, AWindowPaintsWithPensBrushesShapesIconsAndFocusRectangles) {
  HWND w = panel();
  ASSERT_NE(w, nullptr);
  QImage image = screenshot(w, "pallux-panel.png");
  ASSERT_EQ(image.size(), QSize(200, 90));
  EXPECT_EQ(image.pixelColor(100, 85), QColor(Qt::black)) << "the panel's fill";
  EXPECT_EQ(image.pixelColor(0, 40), QColor(128, 128, 128)) << "the left edge";
  EXPECT_EQ(image.pixelColor(199, 40), QColor(Qt::white)) << "the right edge";
  EXPECT_EQ(image.pixelColor(35, 30), QColor(Qt::green)) << "inside the ellipse";
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::black)) << "outside the ellipse's curve";
  // The transparent hatch: yellow lines over the black fill, nothing else.
  int yellow = 0, black = 0;
  for (int x = 85; x < 100; ++x) {
    const QColor c = image.pixelColor(x, 30);
    yellow += c == QColor(Qt::yellow) ? 1 : 0;
    black += c == QColor(Qt::black) ? 1 : 0;
  }
  EXPECT_GE(yellow, 1);
  EXPECT_GE(black, 10);
  // The icon is drawn at its own size.
  QImage icon;
  ASSERT_TRUE(pictureOf(LoadIconA(nullptr, IDI_WARNING), IMAGE_ICON, &icon));
  const QPoint inside(140 + icon.width() / 2, 10 + icon.height() / 2);
  EXPECT_EQ(image.pixelColor(inside), icon.pixelColor(icon.width() / 2, icon.height() / 2));
  // The text lies inside the focus rectangle (its edges smoothed toward the black fill).
  int green = 0;
  for (int y = 61; y < 79; ++y)
    for (int x = 9; x < 80; ++x) {
      const QColor c = image.pixelColor(x, y);
      green += c.green() >= 128 && c.red() == 0 && c.blue() == 0 ? 1 : 0;
    }
  EXPECT_GT(green, 20) << "the text's ink";
  // The focus rectangle inverts every other pixel of the black fill.
  EXPECT_EQ(image.pixelColor(8, 60), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(9, 60), QColor(Qt::black));
  DestroyWindow(w);
}

// A job's name as the status monitor's job rows write it: the small dialog face, black on white,
// in a box of its own.
constexpr char16_t kJobName[] = u"Rapport annuel \u00e9t\u00e9 2026.doc";

// Paints a window white and writes on it in a font, ink black, background left as it is.
LRESULT paintOnWhite(HWND hwnd, HFONT font, const std::function<void(HDC)>& write) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  write(dc);
  SelectObject(dc, old);
  DeleteObject(font);
  EndPaint(hwnd, &ps);
  return 0;
}

// A shown pop-up window of its own class painted by `proc`.
HWND textWindow(const char* className, WNDPROC proc, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
  settle();
  return w;
}

LRESULT CALLBACK smallTextProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return paintOnWhite(
      hwnd, CreateFontW(-8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 1, 2, 1, 34, u"Small Fonts"),
      [](HDC dc) {
        RECT box{86, 1, 260, 25};
        DrawTextW(dc, kJobName, -1, &box, DT_LEFT | DT_NOPREFIX);
      });
}

// Small text keeps its blanks: the room at the blank between "annuel" and "été" is wider than
// any room between the letters of "annuel", so the words read apart.
TEST_F(ScreenDc, SmallTextKeepsTheRoomOfItsBlanks) {
  HWND w = textWindow("PalluxSmallText", smallTextProc, 260, 26);
  const QImage image = screenshot(w, "pallux-small-text.png");
  // Where the words lie: the extents of the name's beginnings in the same face.
  HDC measure = CreateCompatibleDC(nullptr);
  HFONT small =
      CreateFontW(-8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 1, 2, 1, 34, u"Small Fonts");
  HGDIOBJ old = SelectObject(measure, small);
  auto extent = [&](int characters) {
    SIZE size{};
    GetTextExtentPoint32W(measure, kJobName, characters, &size);
    return 86 + static_cast<int>(size.cx);
  };
  const int wordStart = extent(8), wordEnd = extent(14);  // "annuel"
  SelectObject(measure, old);
  DeleteObject(small);
  DeleteDC(measure);
  auto inked = [&](int x) {
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 192) return true;
    return false;
  };
  // The widest run of clear columns inside "annuel".
  int widestWithin = 0, run = 0;
  for (int x = wordStart + 1; x < wordEnd - 1; ++x) {
    run = inked(x) ? 0 : run + 1;
    widestWithin = std::max(widestWithin, run);
  }
  // The clear columns around the blank's place.
  int from = wordEnd, to = wordEnd;
  while (from > wordStart && !inked(from - 1)) --from;
  while (to < image.width() && !inked(to)) ++to;
  EXPECT_GT(to - from, widestWithin)
      << "the blank between the words is no wider than the room between letters";
  DestroyWindow(w);
}

// The Japanese dialog face at the size of a 9-point label, black on white: "M" has four close
// stems in a half-width em.
LRESULT CALLBACK gothicTextProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return paintOnWhite(hwnd,
                      CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0,
                                  FIXED_PITCH, u"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af"),
                      [](HDC dc) { TextOutW(dc, 4, 4, u"M", 1); });
}

// A small "M" shows its outer stems as dark columns the height of the letter with lighter
// columns between them, not a gray block whose stems blur into their neighbours.
TEST_F(ScreenDc, SmallTextKeepsCloseStemsApart) {
  HWND w = textWindow("PalluxGothicText", gothicTextProc, 24, 24);
  const QImage image = screenshot(w, "pallux-small-gothic-m.png");
  // The letter's ink box.
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right - left, 3) << "no letter drawn";
  const int height = bottom - top + 1;
  ASSERT_GE(height, 6);
  // Per column, the rows of the letter it covers darkly.
  auto darkRows = [&](int x) {
    int rows = 0;
    for (int y = top; y <= bottom; ++y) rows += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
    return rows;
  };
  std::string columns;
  for (int x = left; x <= right; ++x) columns += std::to_string(darkRows(x)) + " ";
  int stemFrom = -1, stemTo = -1;
  for (int x = left; x <= right; ++x)
    if (darkRows(x) * 4 >= height * 3) {
      if (stemFrom < 0) stemFrom = x;
      stemTo = x;
    }
  ASSERT_GE(stemFrom, 0) << "no stem runs the letter's height; dark rows per column: " << columns;
  EXPECT_GE(stemTo - stemFrom, 3) << "dark rows per column: " << columns;
  int lightest = height;
  for (int x = stemFrom + 1; x < stemTo; ++x) lightest = std::min(lightest, darkRows(x));
  EXPECT_LE(lightest * 2, height) << "no lighter column between the stems: " << columns;
  DestroyWindow(w);
}

TEST_F(ScreenDc, WhatAWindowContextDrawsShowsUntilTheWindowRepaints) {
  HWND w = panel();
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 200);
  RECT mark{150, 60, 190, 80};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  ASSERT_TRUE(FillRect(dc, &mark, red));
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  DeleteObject(red);
  settle();
  EXPECT_EQ(screenshot(w, "pallux-getdc.png").pixelColor(170, 70), QColor(Qt::red));
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  settle();
  EXPECT_EQ(widgetOf(w)->grab().toImage().pixelColor(170, 70), QColor(Qt::black))
      << "the window's own painting covers it";
  // The whole screen's context measures the screen and draws nowhere.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_TRUE(Rectangle(screen, 0, 0, 10, 10));
  ReleaseDC(nullptr, screen);
  DestroyWindow(w);
}

TEST_F(ScreenDc, ControlsTakeTheInstalledFaceOfAGdiFont) {
  struct Case {
    const char16_t* face;
    const char* family;
  } cases[] = {{u"Courier New", "Liberation Mono"},
               {u"MS Sans Serif", "Liberation Sans"},
               {u"\uff2d\uff33 \u30b4\u30b7\u30c3\u30af", "IPAGothic"}};
  HWND label = CreateWindowExA(0, "STATIC", "Etat", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, panel(),
                               nullptr, nullptr, nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.family);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, k.face);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const QFont qt = widgetOf(label)->font();
    EXPECT_EQ(qt.family().toStdString(), k.family);
    EXPECT_EQ(qt.pixelSize(), 16);
    EXPECT_TRUE(qt.bold());
    SendMessageA(label, WM_SETFONT, 0, FALSE);
    DeleteObject(font);
  }
  DestroyWindow(GetParent(label));
}

// An owner-drawn list box whose items are drawn with FillRect and a focus rectangle, in the
// system's highlight colours.
INT_PTR CALLBACK ownerDrawProc(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      for (LPARAM data : {1, 2, 3}) SendDlgItemMessageA(dialog, 100, LB_ADDSTRING, 0, data);
      SendDlgItemMessageA(dialog, 100, LB_SETCURSEL, 1, 0);
      return TRUE;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      return TRUE;
    case WM_DRAWITEM: {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      const bool selected = (d->itemState & ODS_SELECTED) != 0;
      FillRect(d->hDC, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      HBRUSH swatch = CreateSolidBrush(d->itemData == 1   ? RGB(255, 0, 0)
                                       : d->itemData == 2 ? RGB(0, 160, 0)
                                                          : RGB(0, 0, 255));
      RECT r{d->rcItem.left + 2, d->rcItem.top + 2, d->rcItem.left + 30, d->rcItem.bottom - 2};
      FillRect(d->hDC, &r, swatch);
      DeleteObject(swatch);
      if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

TEST_F(ScreenDc, OwnerDrawnItemsDrawThroughTheirItemsContext) {
  DialogSpec d;
  d.title = u"Couleurs";
  d.cx = 120;
  d.cy = 70;
  d.items = {{kListBox, {}, u"", LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_BORDER, 5, 5, 110, 60, 100}};
  HWND dialog = showDialog(d, ownerDrawProc);
  ASSERT_NE(dialog, nullptr);
  QImage image = screenshot(GetDlgItem(dialog, 100), "pallux-ownerdraw.png");
  // Find each item's swatch down the column at x = 10.
  auto rowsOf = [&](QColor c) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += image.pixelColor(10, y) == c ? 1 : 0;
    return n;
  };
  EXPECT_GE(rowsOf(color(RGB(255, 0, 0))), 10);
  EXPECT_GE(rowsOf(color(RGB(0, 160, 0))), 10);
  EXPECT_GE(rowsOf(color(RGB(0, 0, 255))), 10);
  EXPECT_GE(rowsOf(color(GetSysColor(COLOR_HIGHLIGHT))), 2) << "the selected item's background";
  DestroyWindow(dialog);
}

// Statics whose parent colours them as a selected row: highlight background, highlight text.
bool highlighted = true;
INT_PTR CALLBACK rowColourProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg != WM_CTLCOLORSTATIC || !highlighted) return FALSE;
  auto dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_HIGHLIGHT));
}

TEST_F(ScreenDc, StaticsWriteInTheTextColourTheirParentSets) {
  DialogSpec d;
  d.title = u"Cat\u00e9gories";
  d.cx = 120;
  d.cy = 50;
  d.items = {{kStatic, {}, u"Critique", SS_LEFT, 5, 5, 100, 12, 100},
             {kStatic, {}, u"Critique", SS_LEFT | WS_DISABLED, 5, 25, 100, 12, 101}};
  highlighted = true;
  HWND dialog = showDialog(d, rowColourProc);
  ASSERT_NE(dialog, nullptr);
  // How many pixels of the control pass the test.
  auto count = [](const QImage& image, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  // The ink of the text, smoothed at its edges.
  auto light = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
  auto dark = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
  auto highlight = [](QColor c) { return c == color(GetSysColor(COLOR_HIGHLIGHT)); };
  QImage selected = screenshot(GetDlgItem(dialog, 100), "pallux-static-highlight.png");
  EXPECT_GT(count(selected, highlight), selected.width() * selected.height() / 2);
  EXPECT_GT(count(selected, light), 5) << "the text in the highlight text colour";
  EXPECT_EQ(count(selected, dark), 0);
  // A disabled static keeps the gray text of disabled controls.
  auto gray = [](QColor c) {
    return std::abs(c.red() - 128) < 24 && std::abs(c.green() - 128) < 24 &&
           std::abs(c.blue() - 128) < 24;
  };
  EXPECT_GT(count(widgetOf(GetDlgItem(dialog, 101))->grab().toImage(), gray), 5);

  // Left to the default, the text is the window text again.
  highlighted = false;
  InvalidateRect(GetDlgItem(dialog, 100), nullptr, TRUE);
  settle();
  QImage plain = screenshot(GetDlgItem(dialog, 100), "pallux-static-plain.png");
  EXPECT_EQ(count(plain, highlight), 0);
  EXPECT_GT(count(plain, dark), 5);
  EXPECT_EQ(count(plain, light), 0);
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace pallux::ui::testing
