// Top-level and child windows as widgets: creation, showing and placing, the paint cycle,
// mouse and keyboard input, the close box, focus, capture and enabling.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "platform/base/codepage.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Paints its client area red through the painter behind the paint context.
LRESULT CALLBACK paintingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Logged before BeginPaint, because BeginPaint sends WM_ERASEBKGND back into this procedure.
  // That is why the paint test expects WM_PAINT ahead of WM_ERASEBKGND.
  if (msg == WM_PAINT) {
    messageLog().push_back({hwnd, msg, wParam, lParam});
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Without a painter nothing is filled, yet EndPaint still runs, as each BeginPaint needs its
    // partner. The right and bottom of rcPaint lie just outside the area, so plain differences
    // give the width and height that QRect takes.
    if (QPainter* p = painterOfDc(dc))
      p->fillRect(QRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                        ps.rcPaint.bottom - ps.rcPaint.top),
                  Qt::red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return recordingProc(hwnd, msg, wParam, lParam);
}

class Windows : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = paintingProc;
    // Without this style the second press of a double click would arrive as another
    // WM_LBUTTONDOWN, and the mouse test would fail.
    wc.style = CS_DBLCLKS;
    // A system colour is passed as its index plus 1, so that index 0 is not mistaken for having no
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "PalluxWidgetWindow";
    // From the second test on, this call fails because the name is taken. The result is ignored,
    // as the first registration still serves.
    RegisterClassA(&wc);  // kept across tests
  }
  // Hidden unless the caller adds WS_VISIBLE. Several tests rely on the size of 200 by 120 given
  // here.
  HWND topLevel(DWORD style = WS_OVERLAPPEDWINDOW) {
    return CreateWindowExA(0, "PalluxWidgetWindow", "Fen\xEAtre", style, 40, 30, 200, 120, nullptr,
                           nullptr, nullptr, nullptr);
  }
  // For a child window the menu argument carries the control id. The id is widened to pointer size
  // before it is cast to a handle.
  HWND child(HWND parent, int id, int x = 10, int y = 10) {
    return CreateWindowExA(0, "PalluxWidgetWindow", "", WS_CHILD | WS_VISIBLE, x, y, 50, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                           nullptr);
  }
};

TEST_F(Windows, ATopLevelWindowIsAWidgetWithItsTitleAndPlace) {
  HWND w = topLevel();
  ASSERT_NE(w, nullptr);
  QWidget* widget = widgetOf(w);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isWindow());
  EXPECT_FALSE(widget->isVisible()) << "not shown without WS_VISIBLE";
  EXPECT_EQ(widget->windowTitle(), QString::fromUtf8("Fenêtre"));
  EXPECT_EQ(windowOfWidget(widget), w);
  RECT rc;
  ASSERT_TRUE(GetClientRect(w, &rc));
  // The size given at creation comes back whole as the client size: nothing is taken off for a
  // title bar or borders.
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 120);
  char cls[32];
  // The result counts the characters without the terminating zero.
  EXPECT_EQ(GetClassNameA(w, cls, sizeof cls), 18);
  EXPECT_STREQ(cls, "PalluxWidgetWindow");
  DestroyWindow(w);
}

TEST_F(Windows, ShowMinimiseRestoreAndHide) {
  HWND w = topLevel();
  // Narrows the log to these two messages, so that other traffic from showing the window cannot
  // upset the exact sequence checked below.
  recordOnly({WM_SHOWWINDOW, WM_SIZE});
  // ShowWindow reports whether the window was visible before, not whether the call worked: FALSE
  // for this first show, TRUE when it is hidden later.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(widgetOf(w)->isVisible());
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(widgetOf(w)->isVisible());
  // Minimising and restoring show up only as WM_SIZE, with no WM_SHOWWINDOW, and the first show
  // sends no WM_SIZE.
  EXPECT_TRUE(sequenceIs({{WM_SHOWWINDOW, TRUE},
                          {WM_SIZE, SIZE_MINIMIZED},
                          {WM_SIZE, SIZE_RESTORED},
                          {WM_SHOWWINDOW, FALSE}},
                         w));
  DestroyWindow(w);
}

TEST_F(Windows, SetWindowPosMovesSizesAndMakesTopmost) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  recordOnly({WM_MOVE, WM_SIZE});
  // The zeros for the size are ignored because of SWP_NOSIZE. Moving and sizing in separate calls
  // ties each expected message to one of them.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER));
  RECT rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 70);
  EXPECT_EQ(rc.top, 80);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_TRUE(sequenceIs({{WM_MOVE}, {WM_SIZE, SIZE_RESTORED}}, w));
  // The new width is in the low word and the height in the high word.
  EXPECT_EQ(messageLog().back().lParam, MAKELPARAM(300, 150));

  // SWP_NOZORDER is left out on purpose: with it, HWND_TOPMOST would be ignored.
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(widgetOf(w)->windowFlags() & Qt::WindowStaysOnTopHint);
  // Qt's setWindowFlags hides a widget, so a change of the topmost flag has to leave the window
  // shown again.
  EXPECT_TRUE(widgetOf(w)->isVisible()) << "changing the flag must not hide the window";
  SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(w));
  DestroyWindow(w);
}

// Made topmost while minimised with the size left at 0 (as a monitor's icon does it), the window
// stays minimised, hears of no restoring, and comes back at its own size.
TEST_F(Windows, AMinimisedWindowKeepsItsRestoredSizeAndStaysMinimised) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ShowWindow(w, SW_MINIMIZE);
  recordOnly({WM_SIZE});
  // SWP_NOSIZE is missing, so a size of 0 by 0 is really asked for while the window is minimised.
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(sequenceIs({}, w)) << "no WM_SIZE while its size stays";
  ShowWindow(w, SW_RESTORE);
  RECT rc{};
  // The 0 by 0 from the call above must not have replaced the remembered size.
  GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, 200);
  EXPECT_EQ(rc.bottom, 120);
  EXPECT_TRUE(sequenceIs({{WM_SIZE, SIZE_RESTORED}}, w));
  DestroyWindow(w);
}

TEST_F(Windows, ChildWindowsArePlacedInTheirParentsClientArea) {
  HWND parent = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = child(parent, 101, 10, 20);
  // Created directly, because the child() helper always adds WS_VISIBLE.
  HWND hidden = CreateWindowExA(0, "PalluxWidgetWindow", "", WS_CHILD, 0, 0, 5, 5, parent,
                                reinterpret_cast<HMENU>(102), nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(widgetOf(a)->parentWidget(), widgetOf(parent));
  EXPECT_TRUE(widgetOf(a)->isVisible());
  EXPECT_FALSE(widgetOf(hidden)->isVisible()) << "a child without WS_VISIBLE stays hidden";
  EXPECT_EQ(GetParent(a), parent);
  EXPECT_EQ(GetDlgItem(parent, 102), hidden);
  EXPECT_EQ(GetDlgCtrlID(hidden), 102);
  // Siblings are listed in the order they were created, hidden ones included.
  EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), hidden);
  EXPECT_EQ(GetWindow(hidden, GW_HWNDPREV), a);
  POINT p{1, 2};
  // The child sits at (10, 20) in its parent, so its point (1, 2) becomes (11, 22).
  MapWindowPoints(a, parent, &p, 1);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  POINT s{0, 0};
  // Going out to the screen and back into the parent cancels the parent's own place, leaving the
  // child's offset of (10, 20).
  ClientToScreen(a, &s);
  ScreenToClient(parent, &s);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 20);
  EXPECT_TRUE(IsChild(parent, a));
  // Cleared first, so that the code read afterwards comes from this lookup.
  SetLastError(0);
  EXPECT_EQ(GetDlgItem(parent, 999), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(Windows, PaintCycleErasesThenPaintsThroughThePaintContext) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Lets the messages of the first showing run out before the log is emptied, so only the paint
  // asked for below is recorded.
  settle();
  messageLog().clear();
  recordOnly({WM_ERASEBKGND, WM_PAINT});
  RECT r{10, 10, 30, 20};
  InvalidateRect(w, &r, TRUE);
  RECT update;
  // FALSE asks for no erasing, so this query adds no WM_ERASEBKGND to the log.
  EXPECT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.right, 30);
  // Sends WM_PAINT at once instead of waiting for the message loop, so the update area is already
  // empty on the next line.
  UpdateWindow(w);
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
  EXPECT_TRUE(sequenceIs({{WM_PAINT}, {WM_ERASEBKGND}}, w));
  // What the procedure painted is what a screenshot shows.
  QImage shot = widgetOf(w)->grab().toImage();
  // The point lies outside the rectangle invalidated above, so this checks the painting of the
  // whole window and not just of the last update.
  EXPECT_EQ(shot.pixelColor(100, 60), QColor(Qt::red));
  DestroyWindow(w);
}

TEST_F(Windows, MouseAndKeyboardBecomeMessages) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  recordOnly({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
              WM_KEYDOWN, WM_CHAR, WM_KEYUP});
  // On the press both the button and Shift are reported as held. On the release the button is
  // already up, so only MK_SHIFT remains.
  QTest::mouseClick(widgetOf(w), Qt::LeftButton, Qt::ShiftModifier, QPoint(15, 25));
  QTest::mouseDClick(widgetOf(w), Qt::LeftButton, Qt::NoModifier, QPoint(15, 25));
  QTest::mouseClick(widgetOf(w), Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  QTest::keyClick(widgetOf(w), Qt::Key_A);
  EXPECT_TRUE(sequenceIs({{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
                          {WM_LBUTTONUP, MK_SHIFT},
                          {WM_LBUTTONDBLCLK},
                          {WM_RBUTTONDOWN},
                          {WM_RBUTTONUP},
                          {WM_KEYDOWN, 'A'},
                          {WM_CHAR, 'a'},
                          {WM_KEYUP, 'A'}},
                         w));
  EXPECT_EQ(messageLog()[0].lParam, MAKELPARAM(15, 25));
  DestroyWindow(w);
}

TEST_F(Windows, TheCloseBoxClosesThroughTheSystemCommand) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  recordOnly({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY});
  // The window is gone when close() returns, so the whole chain from SC_CLOSE to WM_NCDESTROY runs
  // inside this call.
  widgetOf(w)->close();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(sequenceIs({{WM_SYSCOMMAND, SC_CLOSE}, {WM_CLOSE}, {WM_DESTROY}, {WM_NCDESTROY}}));
}

TEST_F(Windows, FocusMovesBetweenChildrenWithKillAndSetFocus) {
  HWND parent = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = child(parent, 1);
  // The first child spans x from 10 to 60, so one at 70 does not overlap it.
  HWND b = child(parent, 2, 70);
  recordOnly({WM_SETFOCUS, WM_KILLFOCUS});
  SetFocus(a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  // The first SetFocus brings only WM_SETFOCUS. The move to b then tells a that it lost the focus
  // before b hears that it gained it.
  EXPECT_TRUE(sequenceIs({{WM_SETFOCUS}, {WM_KILLFOCUS}, {WM_SETFOCUS}}));
  EXPECT_EQ(messageLog()[1].hwnd, a);
  // The window losing the focus is told which one gets it.
  EXPECT_EQ(messageLog()[1].wParam, reinterpret_cast<WPARAM>(b));
  // A disabled window takes no focus; disabling the focused one takes it away.
  EXPECT_FALSE(EnableWindow(a, FALSE));
  EXPECT_TRUE(EnableWindow(a, FALSE)) << "it was disabled already";
  EXPECT_FALSE(IsWindowEnabled(a));
  // A refused SetFocus returns null and leaves the focus where it was.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(parent);
}

TEST_F(Windows, CaptureAndItsRelease) {
  HWND w = topLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND c = child(w, 1);
  recordOnly({WM_CAPTURECHANGED});
  EXPECT_EQ(SetCapture(w), nullptr);
  EXPECT_EQ(GetCapture(), w);
  EXPECT_EQ(SetCapture(c), w);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // The message goes to the window that loses the capture: w when c takes it, then c on release.
  // The first SetCapture has no loser and so sends none.
  EXPECT_TRUE(sequenceIs({{WM_CAPTURECHANGED}, {WM_CAPTURECHANGED}}));
  EXPECT_EQ(messageLog()[0].hwnd, w);
  EXPECT_EQ(messageLog()[1].hwnd, c);
  DestroyWindow(w);
}

TEST_F(Windows, TextsInBothFormsRoundTripThroughTheAnsiCodePage) {
  HWND w = topLevel();
  ASSERT_TRUE(SetWindowTextW(w, u"Paramètres"));
  char ansi[32];
  // Ten letters give ten bytes, as the accented one takes a single byte in this code page.
  EXPECT_EQ(GetWindowTextA(w, ansi, sizeof ansi), 10);
  // The cast is needed because a signed char would hold this byte as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(ansi[5]), 0xE8) << "è in code page 1252";
  EXPECT_EQ(GetWindowTextLengthA(w), 10);
  char16_t wide[4];
  EXPECT_EQ(GetWindowTextW(w, wide, 4), 3) << "cut to the buffer, terminated";
  EXPECT_EQ(std::u16string(wide), u"Par");
  EXPECT_EQ(widgetOf(w)->windowTitle(), QString::fromUtf8("Paramètres"));
  DestroyWindow(w);
}

TEST_F(Windows, IconsAreKeptPerSize) {
  HWND w = topLevel();
  // Made-up values will do, since the test only asks that the same number comes back for each
  // size.
  auto big = reinterpret_cast<HICON>(0x1234);
  auto small = reinterpret_cast<HICON>(0x5678);
  // WM_SETICON answers with the icon it replaces, and 0 when there was none.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
  DestroyWindow(w);
}

TEST_F(Windows, SystemColoursMetricsAndRegisteredMessages) {
  struct Row {
    int index;
    COLORREF color;
  };
  for (Row row :
       {Row{COLOR_WINDOW, RGB(255, 255, 255)}, Row{COLOR_BTNFACE, RGB(192, 192, 192)},
        Row{COLOR_HIGHLIGHT, RGB(0, 0, 128)}, Row{COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
        Row{COLOR_WINDOWTEXT, RGB(0, 0, 0)}, Row{COLOR_BTNSHADOW, RGB(128, 128, 128)}})
    EXPECT_EQ(GetSysColor(row.index), row.color) << "colour " << row.index;
  EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), nullptr);
  EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
  UINT a = RegisterWindowMessageA("PalluxStatus");
  // Registered messages start at 0xC000, which keeps them apart from numbers that windows choose
  // from WM_USER upward.
  EXPECT_GE(a, 0xC000u);
  // Names match without regard to case and across the narrow and wide forms, so separate callers
  // agree on one number.
  EXPECT_EQ(RegisterWindowMessageA("palluxstatus"), a);
  EXPECT_EQ(RegisterWindowMessageW(u"PalluxStatus"), a);
  EXPECT_NE(RegisterWindowMessageA("PalluxOther"), a);
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Windows, MessageOnlyWindowsHaveNoWidget) {
  HWND w = CreateWindowExA(0, "PalluxWidgetWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
  // The handle is valid although no widget stands behind it, so callers of widgetOf must be ready
  // for null.
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(widgetOf(w), nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, "PalluxWidgetWindow", "", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr)
      << "a child needs a parent";
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  DestroyWindow(w);
}

}  // namespace
}  // namespace pallux::ui::testing
