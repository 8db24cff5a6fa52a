// Controls a program takes over: a subclassed control paints through its own WM_PAINT when it
// handles it and keeps the control's painting when it does not; an open combo list's highlight
// is its selection, so the parent reads the chosen entry when the list reports it closed.
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QTest>

#include "platform/gdi/wingdi.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

WNDPROC staticBefore = nullptr;
// The selection the parent read at each CBN_CLOSEUP.
std::vector<LRESULT> selectionAtCloseUp;

LRESULT CALLBACK paintsRed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &client, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return CallWindowProcA(staticBefore, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK passesOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(staticBefore, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_CLOSEUP)
    selectionAtCloseUp.push_back(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class SubclassedControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    selectionAtCloseUp.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "PalluxSubclassParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "PalluxSubclassParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UiTest::TearDown();
  }
  HWND make(const char* cls, DWORD style) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 120, 40, parent_,
                           reinterpret_cast<HMENU>(10), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
};

TEST_F(SubclassedControls, AStaticPaintsThroughTheProcedureThatHandlesWmPaint) {
  const struct {
    const char* name;
    WNDPROC proc;
    QColor centre;
  } rows[] = {
      {"handles WM_PAINT", paintsRed, QColor(255, 0, 0)},
      {"passes everything on", passesOn, QColor(Qt::black)},
  };
  for (const auto& row : rows) {
    HWND frame = make("STATIC", SS_BLACKRECT);
    staticBefore = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(row.proc)));
    InvalidateRect(frame, nullptr, TRUE);
    const QImage picture = widgetOf(frame)->grab().toImage();
    EXPECT_EQ(picture.pixelColor(60, 20), row.centre) << row.name;
    DestroyWindow(frame);
  }
}

TEST_F(SubclassedControls, AClosingListSelectsItsHighlightUnlessEscaped) {
  HWND cb = make("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL);
  for (const char* s : {"zero", "one", "two", "three"})
    SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(cb, CB_SETCURSEL, 0, 0);
  auto* combo = qobject_cast<QComboBox*>(widgetOf(cb));
  ASSERT_NE(combo, nullptr);
  QAbstractItemView* view = combo->view();

  // The highlight moves: while the list is open, it is the selection.
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  view->setCurrentIndex(combo->model()->index(2, 0));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  QTest::keyClick(view, Qt::Key_Return);
  settle();
  EXPECT_EQ(selectionAtCloseUp, std::vector<LRESULT>{2});
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);

  // Escape closes the list on the selection it had.
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  view->setCurrentIndex(combo->model()->index(3, 0));
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_EQ(selectionAtCloseUp, (std::vector<LRESULT>{2, 2}));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);

  // The open list's place on the screen covers the box and its list.
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  RECT dropped{}, box{};
  EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)));
  GetWindowRect(cb, &box);
  EXPECT_LE(dropped.top, box.top);
  EXPECT_GT(dropped.bottom, box.bottom);
  EXPECT_EQ(SendMessageA(cb, CB_GETTOPINDEX, 0, 0), 0);
  SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
}  // namespace pallux::ui::testing
