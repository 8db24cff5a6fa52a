// A menu bar sits above its window's client area: the client rectangle, client coordinates, child
// positions, painting and mouse positions all start below it, and come back when it goes.
#include <QMenuBar>
#include <QTest>

#include "platform/gdi/wingdi.h"
#include "platform/ui/resources/winmenu.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Checks that a menu bar set on a live window takes its height from the client area and gives it
// back when removed. The window procedure paints a known mark and records the last click and each
// reported size in the two file-level variables, and the test compares those with what the
// GDI-style calls and the Qt widgets report. One window goes through the whole sequence: shown
// without a bar, with a bar, then without it again, so later checks rely on the state earlier
// steps left.
POINT lastClick{-1, -1};
std::vector<std::pair<int, int>> sizes;  // WM_SIZE

// Fills its client area white and puts a red 4x4 mark at client (2, 2).
LRESULT CALLBACK markedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      // The right and bottom edges are exclusive, so the mark covers client pixels 2 to 5 both
      // ways, and a probe at client (3, 3) falls inside it.
      RECT mark{2, 2, 6, 6};
      FillRect(dc, &mark, red);
      DeleteObject(red);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      lastClick = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return 0;
    case WM_SIZE:
      sizes.emplace_back(LOWORD(lParam), HIWORD(lParam));
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

class MenuBarClient : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = markedProc;
    wc.lpszClassName = "PalluxMarked";
    RegisterClassA(&wc);  // kept across tests
    // These variables outlive a test, so they are reset here; (-1, -1) stands for no click yet.
    lastClick = POINT{-1, -1};
    sizes.clear();
  }
  static HMENU makeBar() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 100, "&Ouvrir");
    // With MF_POPUP the id argument carries the submenu's handle, and the bar then owns that
    // submenu.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&Fichier");
    return bar;
  }
};

TEST_F(MenuBarClient, TheClientAreaStartsBelowTheBarAndComesBackWhenItGoes) {
  HWND w = CreateWindowExA(0, "PalluxMarked", "Fen\xEAtre", WS_OVERLAPPED | WS_VISIBLE, 40, 30, 200,
                           150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HWND child = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 10, 20, 30, 12, w, nullptr,
                               nullptr, nullptr);
  settle();
  RECT windowBefore{};
  GetWindowRect(w, &windowBefore);
  // Drops the sizes reported during creation, so that whatever is recorded next comes from setting
  // the bar.
  sizes.clear();

  HMENU bar = makeBar();
  ASSERT_TRUE(SetMenu(w, bar));
  settle();
  const int top = menuBarHeight(w);
  ASSERT_GT(top, 0);
  EXPECT_EQ(menuBarOf(w)->geometry(), QRect(0, 0, 200, top));

  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 200);
  // The sums count no caption or border: without a bar the client area is the full 200 by 150.
  EXPECT_EQ(client.bottom, 150 - top);
  ASSERT_FALSE(sizes.empty()) << "the window hears that its client area shrank";
  EXPECT_EQ(sizes.back(), std::make_pair(200, 150 - top));
  RECT windowAfter{};
  GetWindowRect(w, &windowAfter);
  EXPECT_EQ(windowAfter.bottom - windowAfter.top, windowBefore.bottom - windowBefore.top)
      << "the window keeps its size; the bar is taken from the client area";

  // Client coordinates: the origin, a child's place and a click.
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  EXPECT_EQ(origin.y - windowAfter.top, top);
  RECT childRect{};
  GetWindowRect(child, &childRect);
  POINT childAt{childRect.left, childRect.top};
  ScreenToClient(w, &childAt);
  EXPECT_EQ(childAt.x, 10);
  EXPECT_EQ(childAt.y, 20) << "a child keeps its client position";
  // The widget's position counts from the top of the window widget, bar included, so a bar 20 high
  // would put client y 20 at widget y 40.
  EXPECT_EQ(widgetOf(child)->pos(), QPoint(10, 20 + top));
  MoveWindow(child, 5, 7, 30, 12, TRUE);
  EXPECT_EQ(widgetOf(child)->pos(), QPoint(5, 7 + top));
  HWND later = CreateWindowExA(0, "STATIC", "y", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, w, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(widgetOf(later)->pos(), QPoint(0, top)) << "a child made now starts below the bar";
  // The click is given in widget coordinates; the procedure must receive it with the bar's height
  // taken off, as y 60.
  QTest::mouseClick(widgetOf(w), Qt::LeftButton, Qt::NoModifier, QPoint(100, top + 60));
  EXPECT_EQ(lastClick.x, 100);
  EXPECT_EQ(lastClick.y, 60);

  // The painting lands below the bar, which stays whole.
  InvalidateRect(w, nullptr, TRUE);
  QImage shot = screenshot(w, "pallux-menubar-client.png");
  EXPECT_EQ(shot.pixelColor(3, top + 3), QColor(Qt::red)) << "client (2, 2) is below the bar";
  EXPECT_EQ(shot.pixelColor(3, 3), menuBarOf(w)->grab().toImage().pixelColor(3, 3))
      << "the bar is not painted over";
  RECT update{2, 2, 6, 6};
  // Clears what is still pending for the whole window first; otherwise the update rectangle read
  // below could be larger than the one just invalidated.
  ValidateRect(w, nullptr);
  InvalidateRect(w, &update, FALSE);
  RECT got{};
  EXPECT_TRUE(GetUpdateRect(w, &got, FALSE));
  EXPECT_EQ(got.top, 2) << "update rectangles are client coordinates too";
  EXPECT_EQ(got.bottom, 6);

  // The bar goes: everything moves back up.
  ASSERT_TRUE(SetMenu(w, nullptr));
  settle();
  EXPECT_EQ(menuBarHeight(w), 0);
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 150);
  // The child keeps the client position MoveWindow gave it, now with no bar height added.
  EXPECT_EQ(widgetOf(child)->pos(), QPoint(5, 7));
  EXPECT_EQ(sizes.back(), std::make_pair(200, 150));
  DestroyWindow(w);
  // The bar was detached by the null SetMenu, so destroying the window does not free it; this call
  // frees it along with its submenu.
  DestroyMenu(bar);
}

}  // namespace
}  // namespace pallux::ui::testing
