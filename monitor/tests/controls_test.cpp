// The control library driven offscreen as a user would, in the program's own dialog templates:
// the spin buttons and their time units, the arrow edit, the owner-drawn list and its rows, the
// list of child dialogs, the animated icon; the dialog fonts; the About box.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "monitor/controls/px_animated_icon.h"
#include "monitor/controls/px_arrow_edit.h"
#include "monitor/controls/px_dialog_list.h"
#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/controls/px_spin_button.h"
#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/about_dialog.h"
#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/framework/dialog.h"
#include "platform/loader/resource.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/qt_app.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {
namespace {

// What the host dialog heard: WM_COMMAND notifications and spin reports.
struct Heard {
  // Filled by Host::WindowProc in arrival order, so a test reads the latest notification with
  // back(), whatever other commands came before it.
  std::vector<std::pair<int, int>> commands;  // (control id, code)
  std::vector<WPARAM> reports;
};
// Points at the running fixture's heard_ from SetUp to TearDown and is null outside that span.
// Host has no member for the record, so its window procedure reaches it through this pointer and
// must test it for null first.
Heard* gHeard = nullptr;

using testing::EngineRoot;
using ui::widgetOf;

// The program's dialog templates, made modeless as framework dialogs that record what they hear.
class Host : public CDialog {
 protected:
  // Records the message first and then hands it on unchanged, so the dialog reacts as it would
  // without the recording. For WM_COMMAND the low word of wParam is the control's id and the high
  // word the notification code; for kSpinReport the whole wParam is kept.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (gHeard != nullptr && message == WM_COMMAND)
      gHeard->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (gHeard != nullptr && message == kSpinReport) gHeard->reports.push_back(wParam);
    return CDialog::WindowProc(message, wParam, lParam);
  }
};

// GetDlgItemTextA cuts the text to the buffer, so anything past 255 characters is lost. The zeroed
// buffer gives an empty string when the control is missing or has no text.
std::string textOf(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// What the window shows, as the user sees it.
QImage shot(HWND window) {
  return widgetOf(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
// Turns Qt's pixel value into a COLORREF, whose bytes lie in the other order, so that expected
// colours can be written with RGB(). Pure red is 0xFFFF0000 in Qt and 0x000000FF as a COLORREF.
COLORREF pixel(const QImage& image, int x, int y) {
  QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}
// Walks the size of a and reads b at the same places, so both pictures must have the same size;
// the caller has to assert that first. Each comparison adds 0 or 1 to the count.
int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += pixel(a, x, y) != pixel(b, x, y);
  return n;
}

// A memory device context on a 32-bit bitmap filled with one colour.
struct MemoryCanvas {
  // The bitmap is selected before the fill because a new memory context draws on a one-pixel
  // monochrome bitmap. FillRect leaves out the right and bottom edges, so the rectangle 0, 0,
  // width, height covers exactly the whole bitmap.
  MemoryCanvas(int width, int height, COLORREF fill)
      : dc(CreateCompatibleDC(nullptr)), bitmap(CreateBitmap(width, height, 1, 32, nullptr)) {
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  // The order matters: a bitmap cannot be deleted while it is selected into a context, so the
  // first bitmap goes back in before ours is deleted, and the context goes last.
  ~MemoryCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // A copy would hold the same handles and both destructors would delete them.
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A bitmap of the program's resources as an image, drawn through a memory device context.
QImage bitmapImage(const char* name) {
  // Loaded just to learn its width and height, then deleted at once; the drawing further down goes
  // by the name and not by this handle.
  HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), name);
  BITMAP info{};
  GetObjectA(b, sizeof info, &info);
  DeleteObject(b);
  // A pixel the drawing leaves out keeps the fill RGB(1, 2, 3), so it shows up as a difference
  // when the image is compared with a button that has another colour there.
  MemoryCanvas canvas(info.bmWidth, info.bmHeight, RGB(1, 2, 3));
  DrawBitmapResource(canvas.dc, 0, 0, name);
  QImage image(info.bmWidth, info.bmHeight, QImage::Format_RGB32);
  for (int y = 0; y < info.bmHeight; ++y)
    for (int x = 0; x < info.bmWidth; ++x) {
      COLORREF c = GetPixel(canvas.dc, x, y);
      image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  return image;
}

// Each test gets a virtual clock, a record of what its host dialogs hear and an engine root of its
// own. Time stands still for the controls until a test calls advance(), which is what lets the
// tests check a timer one millisecond before it is due.
class Controls : public ::testing::Test {
 protected:
  // Qt reads the platform variable when its application object is made, so it is set first. The
  // clock and the record are installed before a test can make a dialog. If the assertion fails,
  // googletest skips the test body but still runs TearDown.
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(ui::ensureQtApplication());
    base::setClock(&clock_);
    gHeard = &heard_;
  }
  // The dialogs go first, while the record and the clock their messages and timers may use are
  // still installed. Then both globals are cleared, before the members they point at are destroyed
  // with the fixture.
  void TearDown() override {
    dialogs_.clear();
    gHeard = nullptr;
    base::setClock(nullptr);
  }
  // One of the program's dialog templates, shown modeless.
  HWND host(UINT templateId) {
    // The dialog is held through a unique_ptr, so its address stays the same when dialogs_ grows.
    // The returned handle is good until TearDown clears the vector. A failed Create is reported
    // with the template id but does not stop the test, because a function with a result cannot use
    // ASSERT.
    auto d = std::make_unique<Host>();
    EXPECT_TRUE(d->Create(templateId)) << templateId;
    d->ShowWindow(SW_SHOW);
    dialogs_.push_back(std::move(d));
    return dialogs_.back()->GetSafeHwnd();
  }
  // Moving the clock makes timers due and the pump then delivers their messages; without the pump
  // no control would react. ms must not be negative, since the cast would turn it into a huge step
  // forward.
  void advance(int ms) {
    clock_.advance(static_cast<std::uint64_t>(ms));
    testing::pump();
  }

  // Members are destroyed in reverse order, so the clock and the record, declared before dialogs_,
  // outlive the windows even if some were left in the vector.
  base::VirtualClock clock_;
  Heard heard_;
  std::vector<std::unique_ptr<Host>> dialogs_;
  EngineRoot root_;
};

// ---- spin buttons
// --------------------------------------------------------------------------------

TEST_F(Controls, HoldingASpinHalfStepsAtOnceAfterASecondThenEveryTenthUntilLeft) {
  // The last argument of SetBuddy decides what a press does: false changes the number in the edit,
  // true sends the dialog kSpinReport. The first part of the test uses false and the end uses
  // true.
  HWND d = host(IDD_SETTINGS);  // the rate spin on the rate edit
  PX_CSpinButton spin;
  ASSERT_TRUE(spin.Attach(IDC_RATE_SPIN, d));
  spin.SetBuddy(IDC_RATE, "5", false);
  RECT r{};
  GetClientRect(spin, &r);
  // The sensitive area is a square in the upper left of the control, its side the shorter edge of
  // the client area. The points below are given relative to that side.
  int side = std::min(r.right, r.bottom);
  ASSERT_GT(side, 6);
  // The diagonal from the upper right to the lower left corner parts the halves.
  EXPECT_EQ(spin.HitTest(1, 1), PX_CSpinButton::kUpper);
  // The sum of x and y tells the half. With a side of 16, the point 13,1 sums to 14 and is still
  // in the upper half, while 15,2 sums to 17 and is in the lower. A point with x equal to the side
  // is already outside.
  EXPECT_EQ(spin.HitTest(side - 3, 1), PX_CSpinButton::kUpper);
  EXPECT_EQ(spin.HitTest(side - 2, side - 2), PX_CSpinButton::kLower);
  EXPECT_EQ(spin.HitTest(side - 1, 2), PX_CSpinButton::kLower);
  EXPECT_EQ(spin.HitTest(side, side / 2), PX_CSpinButton::kNone);

  QWidget* w = widgetOf(spin);
  ASSERT_NE(w, nullptr);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  EXPECT_EQ(textOf(d, IDC_RATE), "6");
  // The press puts the focus in the number's edit and not on the spin, so the user can go on
  // typing there.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_RATE));
  // The press has stepped 5 to 6 at once. Nothing more happens up to 999 ms; the millisecond that
  // completes the second gives 7, and two further tenths of a second give 8 and 9.
  advance(999);
  EXPECT_EQ(textOf(d, IDC_RATE), "6");
  advance(1);
  EXPECT_EQ(textOf(d, IDC_RATE), "7");
  advance(100);
  advance(100);
  EXPECT_EQ(textOf(d, IDC_RATE), "9");
  // Onto the other half: the repeat stops.
  QTest::mouseMove(w, QPoint(side - 2, side - 2));
  // MK_LBUTTON says the button is still held while the pointer is over the other half. The spin
  // must not start counting down there: a further second leaves 9 in the edit and the state is
  // kNone.
  SendMessageA(spin, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(side - 2, side - 2));
  advance(1000);
  EXPECT_EQ(textOf(d, IDC_RATE), "9");
  EXPECT_EQ(spin.state(), PX_CSpinButton::kNone);

  // The lower half counts down, never below 0.
  SetDlgItemTextA(d, IDC_RATE, "1");
  // Two clicks from 1: the first gives 0 and the second leaves it at 0. The button-up message
  // after each click ends any hold, so no repeat can run into the next press.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(side - 2, side - 2));
    SendMessageA(spin, WM_LBUTTONUP, 0, 0);
  }
  EXPECT_EQ(textOf(d, IDC_RATE), "0");

  // A reporting spin tells its owner instead.
  spin.SetBuddy(IDC_RATE, "3", true);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  SendMessageA(spin, WM_LBUTTONUP, 0, 0);
  // The report's wParam is 1 for the upper half. The vector holds this one report, which also
  // shows that the earlier presses, made while the spin was not reporting, sent none.
  EXPECT_EQ(heard_.reports, std::vector<WPARAM>{1});
  EXPECT_EQ(textOf(d, IDC_RATE), "3");
}

TEST_F(Controls, TheTimeSpinShowsWhatItGivesBackAndKeepsToItsUnitsRange) {
  HWND d = host(IDD_NOTIFICATION_METHODS);  // the keep time: spin, edit and unit box
  PX_CSpinButtonTimeManager spin;
  ASSERT_TRUE(spin.Attach(IDC_KEEP_SPIN, d));
  const UINT all = kUnitSeconds | kUnitMinutes | kUnitHours | kUnitDays;
  spin.Setup(IDC_KEEP, IDC_KEEP_UNIT, all, 60);
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_KEEP_UNIT, CB_GETCOUNT, 0, 0), 4);
  struct Case {
    LONGLONG span;
    const char* number;
    PX_TimeUnit unit;
  };
  // A span is shown in the largest unit that divides it without remainder: 7200 is 2 hours, but
  // 5400 is one and a half hours and so becomes 90 minutes. 86401 stays in seconds, so setting a
  // value is not held to the limits that stop a step. Zero is shown as 1 second.
  const Case cases[] = {{90, "90", kUnitSeconds},          {120, "2", kUnitMinutes},
                        {5400, "90", kUnitMinutes},        {7200, "2", kUnitHours},
                        {3 * 86400, "3", kUnitDays},       {0, "1", kUnitSeconds},
                        {86400 + 1, "86401", kUnitSeconds}};
  for (const auto& c : cases) {
    spin.SetValue(c.span);
    EXPECT_EQ(textOf(d, IDC_KEEP), c.number) << c.span;
    EXPECT_EQ(spin.GetUnit(), c.unit) << c.span;
    // Zero is left out because it is shown as 1 second and so does not come back as 0.
    if (c.span != 0) {
      EXPECT_EQ(spin.GetValue().GetTotalSeconds(), c.span);
    }
  }
  // A mask without seconds shows the nearest number of its smallest unit.
  spin.Setup(IDC_KEEP, IDC_KEEP_UNIT, kUnitMinutes | kUnitHours | kUnitDays, 90);
  // Three entries and not seven: a second Setup refills the unit box instead of adding to it. The
  // 90 seconds are one and a half minutes, which this mask shows as 2 minutes.
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_KEEP_UNIT, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(spin.GetUnit(), kUnitMinutes);
  EXPECT_EQ(textOf(d, IDC_KEEP), "2");

  int beeps = 0;
  ui::setBeepListener([&](UINT) { ++beeps; });
  struct Step {
    LONGLONG span;
    bool up;
    const char* after;
    int beeps;
  };
  // At the end of a unit's range the number stays and a beep sounds; the spin does not move on to
  // the next unit. So 30 days cannot go up, 1 hour does not become 60 minutes downwards, and 59
  // seconds does not become 1 minute. Inside the range 5 minutes becomes 6 in silence.
  const Step steps[] = {{30 * 86400, true, "30", 1},
                        {3600, false, "1", 1},
                        {5 * 60, true, "6", 0},
                        {59, true, "59", 1}};
  // All four units again, since the mask before had no seconds and the last step needs them.
  spin.Setup(IDC_KEEP, IDC_KEEP_UNIT, all, 60);
  QWidget* w = widgetOf(spin);
  for (const auto& s : steps) {
    // Reset before SetValue, so a beep made by setting the value would be counted along with the
    // step's own.
    beeps = 0;
    spin.SetValue(s.span);
    RECT r{};
    GetClientRect(spin, &r);
    int side = std::min(r.right, r.bottom);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                      s.up ? QPoint(1, 1) : QPoint(side - 2, side - 2));
    SendMessageA(spin, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(textOf(d, IDC_KEEP), s.after) << s.span;
    EXPECT_EQ(beeps, s.beeps) << s.span;
  }
  // The listener refers to the local counter, so it is removed before the counter goes out of
  // scope.
  ui::setBeepListener({});
}

// From 1, the up key gives 2 and three down keys give 1, 0 and 0 again, so the keys keep to the
// same lower limit as the mouse. The keys change the number directly even though the spin is a
// reporting one, the dialog gets no report, and the focus stays in the edit.
TEST_F(Controls, ArrowKeysInTheEditStepItsSpin) {
  HWND d = host(IDD_SETTINGS);
  PX_CSpinButton spin;
  ASSERT_TRUE(spin.Attach(IDC_RATE_SPIN, d));
  spin.SetBuddy(IDC_RATE, "1", true);  // a reporting spin: the keys still step the number
  CArrowEdit edit;
  ASSERT_TRUE(edit.Attach(IDC_RATE, d, IDC_RATE_SPIN));
  QWidget* w = widgetOf(edit);
  SetFocus(edit);
  QTest::keyClick(w, Qt::Key_Up);
  EXPECT_EQ(textOf(d, IDC_RATE), "2");
  QTest::keyClick(w, Qt::Key_Down);
  QTest::keyClick(w, Qt::Key_Down);
  QTest::keyClick(w, Qt::Key_Down);
  EXPECT_EQ(textOf(d, IDC_RATE), "0");
  EXPECT_EQ(GetFocus(), edit.GetSafeHwnd());
  EXPECT_TRUE(heard_.reports.empty());
}

// ---- owner-drawn list
// ----------------------------------------------------------------------------

struct Row : PX_COwnerDrawListBoxItem {
  // The row keeps a bare pointer to the log and writes to it from its destructor too, so the log
  // must outlive the row, including rows that are deleted by the list.
  Row(int height, std::vector<std::string>* log, std::string name)
      : height_(height), log_(log), name_(std::move(name)) {}
  ~Row() override { log_->push_back("deleted " + name_); }
  int GetHeight() override { return height_; }
  // x and y arrive relative to the row's own corner, not the list's, and the log keeps them as
  // they come.
  bool OnMouseDown(UINT, int x, int y) override {
    log_->push_back(name_ + " at " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  int height_;
  std::vector<std::string>* log_;
  std::string name_;
};

TEST_F(Controls, OwnerDrawnListRowsMeasureHearTheMouseAndAreDeletedByTheirOwner) {
  HWND d = host(IDD_MAIN);  // the main dialog's events list
  std::vector<std::string> log;
  // Made outside the block because it outlives the list: it is added with false, so the list does
  // not own it, and the test deletes it at the end.
  Row* kept = new Row(30, &log, "kept");
  {
    PX_COwnerDrawListBox list;
    ASSERT_TRUE(list.Attach(IDC_EVENTS, d));
    EXPECT_EQ(list.AddItem(new Row(20, &log, "first"), true), 0);
    EXPECT_EQ(list.AddItem(kept, false), 1);
    // Inserting at 0 moves the others down, so \"first\" is now entry 1 and \"kept\" entry 2. The
    // entry without a row gets the height 26, while the other two answer with their own heights,
    // 20 and 30.
    EXPECT_EQ(list.InsertItem(0, nullptr, false), 0);  // an entry without a row
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 26);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 1, 0), 20);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 2, 0), 30);
    EXPECT_EQ(list.GetItem(2), kept);
    EXPECT_EQ(kept->list, &list);

    // A press on the second row reaches it, relative to the row.
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 4, r.top + 3));
    EXPECT_EQ(log, std::vector<std::string>{"first at 4,3"});
    // Clicked by the user, the row is selected and hears the press too.
    QWidget* view = qobject_cast<QAbstractScrollArea*>(widgetOf(list))->viewport();
    // The press goes to the list's viewport, the inner widget that takes the mouse in a Qt scroll
    // area. Unlike the bare message before it, this click must also select the row; the log then
    // holds two entries.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 3));
    EXPECT_EQ(list.GetSelectedItem(), list.GetItem(1));
    EXPECT_EQ(log.size(), 2u);
    log.clear();

    // Delete tells the dialog whatever the selection.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(list);
    QTest::keyClick(widgetOf(list), Qt::Key_Delete);
    ASSERT_FALSE(heard_.commands.empty());
    // The selection was cleared with -1 beforehand, so the notification depends on the key alone;
    // the dialog has to find out for itself whether a row is selected.
    EXPECT_EQ(heard_.commands.back(), std::make_pair(IDC_EVENTS, static_cast<int>(kListDeleteKey)));

    list.DeleteItem(0);   // no row
    list.ResetContent();  // deletes the owned row only
    EXPECT_EQ(list.GetCount(), 0);
    // The log was cleared earlier, so its last entry shows what the reset did. \"kept\" comes
    // after \"first\" in the list, so had it been deleted as well, its entry would stand last.
    EXPECT_EQ(log.back(), "deleted first");
    EXPECT_EQ(list.AddItem(new Row(20, &log, "last"), true), 0);
  }
  EXPECT_EQ(log.back(), "deleted last");  // with the list
  delete kept;
}

// ---- list of child dialogs
// -----------------------------------------------------------------------

TEST_F(Controls, DialogListStacksItsRowsScrollsAndSelectsTheRowPressed) {
  // The new list takes over the id of the placeholder control, so the dialog finds it and hears
  // from it under IDC_CATEGORY_PLACE.
  HWND d = host(IDD_EVENT_CONFIGURATION);  // the category list replaces its place
  PX_CDialogListBox list;
  ASSERT_TRUE(list.CreateInPlace(IDC_CATEGORY_PLACE, d));
  EXPECT_EQ(GetDlgItem(d, IDC_CATEGORY_PLACE), list.GetSafeHwnd());
  char title[32] = {};
  GetWindowTextA(list, title, sizeof title);
  EXPECT_STREQ(title, "ScrollWindow");
  EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL, 0);
  const UINT icons[] = {IDI_CRITICAL, IDI_SERIOUS, IDI_JOBS};
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(list.AddItem(std::make_unique<PX_IconListBoxItem>(icons[i % 3], "Critique")));
  int height = list.GetItem(0)->height();
  ASSERT_GT(height, 0);
  RECT second{}, first{};
  GetWindowRect(list.GetItem(1)->hwnd(), &second);
  GetWindowRect(list.GetItem(0)->hwnd(), &first);
  // Rows follow each other without a gap: the second starts exactly one row height below the
  // first. This is also why twelve rows minus the client height gives the furthest scroll
  // position.
  EXPECT_EQ(second.top - first.top, height);
  EXPECT_EQ(textOf(list.GetItem(0)->hwnd(), PX_IconListBoxItem::kTextControl), "Critique");
  RECT client{};
  GetClientRect(list, &client);
  EXPECT_EQ(list.maxScroll(), 12 * height - client.bottom);

  struct Scroll {
    WORD code;
    int expected;
  };
  const int end = list.maxScroll();
  // A line is 5 pixels and a page 15. From 0 the positions are 5, 20, 15, 0, then 0 again because
  // the position never goes negative, and 15. Each entry starts where the one before it ended, so
  // the order of the table matters.
  const Scroll scrolls[] = {{SB_LINEDOWN, 5}, {SB_PAGEDOWN, 20}, {SB_LINEUP, 15},
                            {SB_PAGEUP, 0},   {SB_LINEUP, 0},    {SB_PAGEDOWN, 15}};
  for (const auto& s : scrolls) {
    SendMessageA(list, WM_VSCROLL, s.code, 0);
    EXPECT_EQ(list.scrollPos(), s.expected) << s.code;
  }
  // A thumb position far past the end is held to maxScroll().
  SendMessageA(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10000), 0);
  EXPECT_EQ(list.scrollPos(), end);
  // The variable now holds the first row's new place. The rows are real child windows, so
  // scrolling moves them: the first one lies higher by the whole scroll distance.
  GetWindowRect(list.GetItem(0)->hwnd(), &second);
  EXPECT_EQ(first.top - second.top, end);

  // A press on the last row selects it and the dialog hears of it.
  HWND last = list.GetItem(11)->hwnd();
  QTest::mouseClick(widgetOf(last), Qt::LeftButton, Qt::NoModifier, QPoint(height / 2, 1));
  EXPECT_EQ(list.selectedIndex(), 11);
  EXPECT_TRUE(list.GetItem(11)->selected());
  ASSERT_FALSE(heard_.commands.empty());
  EXPECT_EQ(heard_.commands.back(),
            std::make_pair(IDC_CATEGORY_PLACE, static_cast<int>(LBN_SELCHANGE)));
  // Selecting another row from the code takes the mark off the old one, so a single row is
  // selected at a time.
  list.Select(2);
  EXPECT_FALSE(list.GetItem(11)->selected());
  EXPECT_EQ(list.GetSelectedItem(), list.GetItem(2));
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetSelectedItem(), nullptr);
}

// ---- animated icon
// -------------------------------------------------------------------------------

TEST_F(Controls, TheAnimatedIconShowsItsFramesInTurn) {
  HWND d = host(IDD_ABOUT);
  PX_CAnimatedIcon icon;
  ASSERT_TRUE(icon.Attach(IDC_ABOUT_ANIMATION, d, nullptr));
  for (UINT id : {174u, 175u, 176u}) icon.AddIcon(id);
  icon.Start(200);
  std::vector<std::size_t> frames;
  // Each round looks 1 ms before the 200 ms tick and then completes it. The index is 0 before the
  // first tick, moves by one with each tick and wraps after the third icon: 0, 1, 2, 0, and 1
  // after the fourth tick.
  for (int tick = 0; tick < 4; ++tick) {
    advance(199);
    frames.push_back(icon.nextFrame());
    advance(1);
  }
  frames.push_back(icon.nextFrame());
  EXPECT_EQ(frames, (std::vector<std::size_t>{0, 1, 2, 0, 1}));
  EXPECT_NE(SendMessageA(icon, STM_GETICON, 0, 0), 0);
}

// ---- dialog fonts and profile texts
// --------------------------------------------------------------

TEST_F(Controls, DialogFontsAndProfileTexts) {
  struct Case {
    const PX_DialogFontSpec* spec;
    LONG height;
    const char16_t* face;
    BYTE pitch;
  };
  // A negative lfHeight asks for a character height instead of a cell height. The expected face
  // names are UTF-16 because the wide LOGFONT is checked.
  const Case cases[] = {{&kWin95DialogFont, -10, u"MS Sans Serif", 34},
                        {&kSmallFont, -8, u"Small Fonts", 34},
                        {&kCourier12Font, -12, u"Courier New", 49}};
  for (const auto& c : cases) {
    PX_CDialogFont font(*c.spec);
    EXPECT_EQ(font.logFont().lfHeight, c.height);
    EXPECT_EQ(std::u16string(font.logFont().lfFaceName), c.face);
    EXPECT_EQ(font.logFont().lfWeight, 400);
    EXPECT_EQ(font.logFont().lfCharSet, 0);
    EXPECT_EQ(font.logFont().lfOutPrecision, 1);
    EXPECT_EQ(font.logFont().lfClipPrecision, 2);
    EXPECT_EQ(font.logFont().lfQuality, 1);
    EXPECT_EQ(font.logFont().lfPitchAndFamily, c.pitch);
  }
  std::string ini = root_.environment.dataFolder + "\\PX.INI";
  // Read before anything is written: a missing key gives the text PX_NONE and not an empty string,
  // so callers have to compare with it.
  EXPECT_EQ(std::string(ReadProfileText("S", "K", ini.c_str())), "PX_NONE");
  EXPECT_TRUE(WriteProfileText("S", "K", "valeur", ini.c_str()));
  EXPECT_EQ(std::string(ReadProfileText("S", "K", ini.c_str())), "valeur");
  EXPECT_TRUE(FileExists(ini.c_str()));
  EXPECT_FALSE(FileExists((ini + ".absent").c_str()));
  EXPECT_EQ(std::string(FormatDecimal(-42)), "-42");
  // The folder ends in a backslash, so a file name can be appended to it directly.
  EXPECT_EQ(GetProgramFolder().back(), '\\');
}

// ---- bitmap buttons
// ------------------------------------------------------------------------------

TEST_F(Controls, BitmapButtonsTakeTheirBitmapsFromTheResources) {
  HWND d = host(IDD_MAIN);
  CWnd* dialog = CWnd::FromHandle(d);
  struct Case {
    UINT id;
    const char* normal;
    int side;  // of the bitmap, the button's size once attached
  };
  const Case cases[] = {{IDC_REFRESH, "REFRESH_U", 32},
                        {IDC_CONFIGURE, "CFG_EVENT_MONITORING_U", 32},
                        {IDC_PICTURE, "PRINTER24_BASE_U", 96}};
  // The buttons stay attached to their windows for the rest of the test, so each lives on the heap
  // at a fixed address and is not destroyed at the end of its round.
  std::vector<std::unique_ptr<CBitmapButton>> buttons;
  for (const auto& c : cases) {
    buttons.push_back(std::make_unique<CBitmapButton>());
    std::string name = c.normal;
    // Cuts the last letter so the other states can be named from the same stem: REFRESH_U gives
    // REFRESH_, then REFRESH_D, REFRESH_F and REFRESH_X.
    std::string base = name.substr(0, name.size() - 1);
    bool full = c.id != IDC_PICTURE;  // the printer picture has its normal image only
    // The joined names are temporaries whose characters live just until this call has returned; a
    // pointer to one must not be kept for later use. Where a state has no bitmap, null is passed
    // and the matching member stays empty.
    ASSERT_TRUE(AttachBitmapButton(
        dialog, *buttons.back(), c.id, c.normal, full ? (base + "D").c_str() : nullptr,
        full ? (base + "F").c_str() : nullptr, full ? (base + "X").c_str() : nullptr))
        << c.normal;
    CBitmapButton& b = *buttons.back();
    EXPECT_NE(b.m_bitmap.m_hObject, nullptr);
    EXPECT_EQ(b.m_bitmapSel.m_hObject != nullptr, full);
    EXPECT_EQ(b.m_bitmapDisabled.m_hObject != nullptr, full);
    EXPECT_EQ(GetDlgItem(d, static_cast<int>(c.id)), b.GetSafeHwnd());
    RECT r{};
    GetWindowRect(b, &r);
    EXPECT_EQ(r.right - r.left, c.side) << c.normal;
    EXPECT_EQ(r.bottom - r.top, c.side) << c.normal;
    // On the screen the button is its bitmap, pixel for pixel: the focused one while it has
    // the focus (the picture has none), else the normal one.
    QImage shown = shot(b);
    std::string focused = base + "F";
    // Attaching does not say which button has the focus, so the expected bitmap is picked by
    // asking for it at this moment.
    QImage bitmap = bitmapImage(full && GetFocus() == b.GetSafeHwnd() ? focused.c_str() : c.normal);
    ASSERT_EQ(shown.size(), bitmap.size()) << c.normal;
    EXPECT_EQ(differingPixels(shown, bitmap), 0) << c.normal;
  }
  CBitmapButton missing;
  EXPECT_FALSE(
      AttachBitmapButton(dialog, missing, IDC_PANEL, "NO_SUCH_BITMAP", nullptr, nullptr, nullptr));
}

// ---- drawing a bitmap of the resources, the shared dialog font ---------------------------------

TEST_F(Controls, ABitmapResourceIsCopiedAsItIsAndGivesItsSize) {
  MemoryCanvas canvas(40, 40, RGB(255, 0, 0));
  // Values no bitmap can have, so the checks show that both sizes were really written. A failed
  // draw must write them as well, with 0.
  int width = -1, height = -1;
  ASSERT_TRUE(DrawBitmapResource(canvas.dc, 5, 7, "CHECK_ON_U", &width, &height));
  EXPECT_EQ(width, 14);
  EXPECT_EQ(height, 14);
  struct Pixel {
    int x, y;
    COLORREF colour;
  };
  // The bitmap is 14 by 14 and drawn at 5,7, so its last pixel is 18,20 and the first point past
  // its corner is 19,21. The red points are the canvas's own fill just outside the bitmap.
  const Pixel pixels[] = {
      {5, 7, RGB(0, 0, 0)},  // the check's outline, at the point given
      {5 + 13, 7 + 13, RGB(0, 0, 0)}, {5 + 1, 7 + 1, RGB(255, 255, 255)},  // inside the box
      {5 + 3, 7 + 6, RGB(0, 0, 0)},                                        // the tick
      {4, 7, RGB(255, 0, 0)},  // nothing around it is touched
      {5, 6, RGB(255, 0, 0)},         {5 + 14, 7 + 14, RGB(255, 0, 0)},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(GetPixel(canvas.dc, p.x, p.y), p.colour) << p.x << "," << p.y;

  // A missing bitmap draws nothing and has no size.
  EXPECT_FALSE(DrawBitmapResource(canvas.dc, 0, 0, "NO_SUCH_BITMAP", &width, &height));
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(255, 0, 0));
}

TEST_F(Controls, TheSharedDialogFontReachesEveryDescendantOfTheDialog) {
  HWND d = host(IDD_EVENT_CONFIGURATION);  // with a list of child dialogs: controls two levels down
  PX_CDialogListBox list;
  ASSERT_TRUE(list.CreateInPlace(IDC_CATEGORY_PLACE, d));
  ASSERT_TRUE(list.AddItem(std::make_unique<PX_IconListBoxItem>(IDI_CRITICAL, "Critique")));
  // The text control sits in a row, the row in the list and the list in the dialog, so setting the
  // font on the dialog's direct children would not reach it.
  HWND nested = GetDlgItem(list.GetItem(0)->hwnd(), PX_IconListBoxItem::kTextControl);
  ASSERT_NE(nested, nullptr);
  ApplyDialogFont(d);
  HFONT font = SharedDialogFont();
  ASSERT_NE(font, nullptr);
  // Both calls give the same handle, and the controls share it, so a caller must not delete it.
  EXPECT_EQ(SharedDialogFont(), font) << "made once";
  for (HWND w : {GetDlgItem(d, IDC_CATEGORY_NAME), GetDlgItem(d, IDC_LOG), GetDlgItem(d, IDOK),
                 list.GetSafeHwnd(), list.GetItem(0)->hwnd(), nested})
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font);
  LOGFONTW made{};
  ASSERT_NE(GetObjectW(font, sizeof made, &made), 0);
  EXPECT_EQ(made.lfHeight, -10);
  EXPECT_EQ(std::u16string(made.lfFaceName), u"MS Sans Serif");
}

// ---- what the owner-drawn controls look like
// -----------------------------------------------------

TEST_F(Controls, TheSpinButtonIsDrawnRaisedWithTwoTrianglesSunkOnThePressedHalf) {
  HWND d = host(IDD_SETTINGS);
  PX_CSpinButton spin;
  ASSERT_TRUE(spin.Attach(IDC_RATE_SPIN, d));
  spin.SetBuddy(IDC_RATE, "5", false);
  RECT r{};
  GetClientRect(spin, &r);
  const int side = std::min(r.right, r.bottom);
  ASSERT_GE(side, 14);
  // The two triangles are looked for at 30 and 70 per cent of the diagonal. With a side of 20 that
  // is 6 and 14, with mid at 10; whole-number division rounds down.
  const int up = side * 30 / 100, down = side * 70 / 100, mid = side / 2;
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), shadow = RGB(128, 128, 128),
                 face = RGB(192, 192, 192);
  struct Look {
    const char* what;
    std::function<void()> make;
    std::vector<std::tuple<int, int, COLORREF>> pixels;
  };
  QWidget* w = widgetOf(spin);
  // The looks build on each other, so their order counts. At rest the upper and left edges are
  // white and the lower and right ones shadow; holding the upper half turns its edges to shadow
  // and moves its triangle by one pixel, hence up + 1.
  const Look looks[] = {
      {"at rest",
       [] {},
       {{0, 0, black},
        {side - 1, mid, black},
        {1, mid, white},
        {mid, 1, white},
        {side - 2, mid, shadow},
        {mid, side - 2, shadow},
        {up, up, black},
        {down, down, black},
        {down, up, face},
        {up, down, face}}},
      {"upper half held",
       [&] { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1)); },
       {{1, mid, shadow}, {mid, 1, shadow}, {side - 2, mid, shadow}, {up + 1, up + 1, black}}},
      {"lower half held",
       [&] {
         // Lets go of the upper half first, so the picture shows the lower half held alone.
         SendMessageA(spin, WM_LBUTTONUP, 0, 0);
         QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(side - 2, side - 2));
       },
       {{1, mid, white}, {side - 2, mid, white}, {down + 1, down + 1, black}}},
      {"disabled",
       [&] {
         SendMessageA(spin, WM_LBUTTONUP, 0, 0);
         EnableWindow(spin, FALSE);
       },
       {{up, up, shadow}, {down, down, shadow}, {0, 0, black}}},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.what);
    look.make();
    // Lets pending paint messages run before the picture is taken.
    testing::pump();
    QImage image = shot(spin);
    for (const auto& [x, y, colour] : look.pixels)
      EXPECT_EQ(pixel(image, x, y), colour) << x << "," << y;
  }
}

// ---- About box
// -----------------------------------------------------------------------------------

TEST_F(Controls, TheAboutBoxShowsVersionModelPrinterAndAddressAndAClickClosesIt) {
  struct Case {
    const char* address;
    const char* shown;
  };
  const Case cases[] = {{"10.1.2.3", "Adresse de l'imprimante: 10.1.2.3"}, {"", ""}};
  EngineRoot::writeDescription(24, {}, "PX-2400");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string printer = std::string("Office") + c.address;
    root_.addPrinter(printer, c.address);
    auto engine = root_.engine("_{" + printer + "}_ NORMAL");
    // Static because the timer callback is a plain function pointer: a lambda turned into one
    // cannot capture, but it can use a static. It therefore has to be cleared in each round.
    static std::vector<std::string> seen;
    seen.clear();
    // The box is found by its caption once it is up, read, and clicked.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      // The timer may fire before the box exists; it then returns and tries again 50 ms later.
      // Once the box is found the timer is stopped, so the texts are read once and one click is
      // made.
      HWND box = FindWindowA(nullptr, "A propos du gestionnaire d'impression");
      if (box == nullptr) return;
      KillTimer(nullptr, id);
      for (int control : {IDC_ABOUT_VERSION, IDC_ABOUT_MODEL, IDC_ABOUT_PRINTER, IDC_ABOUT_ADDRESS})
        seen.push_back(textOf(box, control));
      QTest::mouseClick(widgetOf(box), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    });
    base::setClock(nullptr);  // the box's own timers run on real time here
    SWG_CAboutDlg about(*engine);
    EXPECT_EQ(about.DoModal(), IDOK);
    // The virtual clock comes back after the modal loop has ended, so the next round starts as the
    // first did.
    base::setClock(&clock_);
    EXPECT_EQ(seen, (std::vector<std::string>{"Version 1.0.0", "PX-2400", printer, c.shown}));
  }
}

}  // namespace
}  // namespace pallux::monitor
