// Scroll bars, trackbars, up-down controls, list views and image lists: their messages and
// answers, and the notifications what the user does sends to the parent.
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/base/clock.h"
#include "platform/gdi/screen_dc.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Drives controls with window messages and simulated Qt input, then checks both the answers and
// what reached the parent window. The parent's procedure writes into the shared records below and
// the tests read them back; refuseDelta and acceptLabel go the other way, set by a test to choose
// the parent's reply. The fixture clears the notice and scroll records before each test, but
// within a test they pile up, so counts and indexes depend on the order of the steps. With
// UDN_DELTAPOS, item holds the delta asked for, not an item index.
struct Notice {
  UINT code;
  int item;
  UINT oldState;
  UINT newState;
};
std::vector<Notice> notices;
std::vector<std::pair<UINT, WPARAM>> scrolls;  // WM_HSCROLL / WM_VSCROLL and their wParam
// The parent's reply to UDN_DELTAPOS: nonzero refuses the step, zero lets it through.
LRESULT refuseDelta = 0;
// The parent's reply to LVN_ENDLABELEDITA: TRUE keeps the typed text as the item's label, FALSE
// drops it.
LRESULT acceptLabel = TRUE;
// Filled when a label edit ends, and empty after a cancelled one; endedCancelled tells that from
// an empty label. SetUp resets neither, so they mean something only after an edit has ended in the
// same test.
std::string endedLabel;
bool endedCancelled = false;

HIMAGELIST drawList = nullptr;  // drawn into owner-drawn buttons when set

LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // While drawList is null, owner-draw requests go on to the default procedure. Image 1 is drawn
  // with its top left at (2, 2), and the pixel check in the image list test counts from there.
  if (msg == WM_DRAWITEM && drawList != nullptr) {
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    ImageList_Draw(drawList, 1, d->hDC, 2, 2, ILD_NORMAL);
    return TRUE;
  }
  // Recorded without returning: the message goes on to the default procedure and nothing here
  // moves the bar, which is what the scroll bar test relies on.
  if (msg == WM_HSCROLL || msg == WM_VSCROLL) scrolls.push_back({msg, wParam});
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h->code == UDN_DELTAPOS) {
      notices.push_back({h->code, reinterpret_cast<NMUPDOWN*>(lParam)->iDelta, 0, 0});
      return refuseDelta;
    }
    // Both states are kept so that a test can tell an item losing the focus from one gaining it.
    if (h->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
      notices.push_back({h->code, nm->iItem, nm->uOldState, nm->uNewState});
      return 0;
    }
    if (h->code == LVN_ENDLABELEDITA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      // A null text means the edit was cancelled. It is tested before the string is assigned, as a
      // std::string cannot be assigned from a null pointer.
      endedCancelled = info->item.pszText == nullptr;
      endedLabel = info->item.pszText != nullptr ? info->item.pszText : "";
      notices.push_back({h->code, info->item.iItem, 0, 0});
      return acceptLabel;
    }
    if (h->code == NM_CLICK || h->code == NM_DBLCLK || h->code == LVN_BEGINLABELEDITA ||
        h->code == LVN_DELETEITEM || h->code == LVN_INSERTITEM) {
      notices.push_back({h->code, reinterpret_cast<NMLISTVIEW*>(lParam)->iItem, 0, 0});
      // Zero also lets a label edit go ahead; a nonzero answer to LVN_BEGINLABELEDITA would stop
      // it.
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class CommonControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    notices.clear();
    scrolls.clear();
    // The replies are reset along with the records because a test may leave them changed: the
    // up-down test ends with refuseDelta still TRUE.
    refuseDelta = 0;
    acceptLabel = TRUE;
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "PalluxCommonParent";
    // This runs before each test and its answer is not checked; the window creation below needs
    // only that the class exists by then.
    RegisterClassA(&wc);
    InitCommonControls();
    parent_ = CreateWindowExA(0, "PalluxCommonParent", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              400, 300, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Destroying the parent takes its child windows with it, so tests need not destroy the
    // controls they make. It comes before the base class's tear-down, mirroring the order in
    // SetUp.
    DestroyWindow(parent_);
    UiTest::TearDown();
  }
  // Makes a visible child of parent_, with its top at 10. The id goes in the menu argument, where
  // Win32 takes a child window's identifier, and is widened to pointer size before the cast.
  HWND make(const char* cls, DWORD style, int id = 20, int x = 10, int w = 200, int h = 30) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, 10, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                           nullptr);
  }
  // The low word of wParam is the scroll code; the high word, which can carry a position, is
  // dropped here. The codes run from the start of the test, so later ones are found by index after
  // the earlier ones.
  std::vector<WORD> scrollCodes() {
    std::vector<WORD> codes;
    for (auto& [msg, w] : scrolls) codes.push_back(LOWORD(w));
    return codes;
  }
  HWND parent_ = nullptr;
};

// ---- Scroll bars ----

TEST_F(CommonControls, ScrollBarsMoveOnlyWhenTheProgramSays) {
  HWND sb = make("SCROLLBAR", SBS_HORZ);
  // Range 0 to 99, page 10, position 200: the position is cut to 99 - 10 + 1 = 90.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 200, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 90) << "the position stops at max - page + 1";
  SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &got));
  EXPECT_EQ(got.nMax, 99);
  EXPECT_EQ(got.nPage, 10u);
  // The answer is the position before the call, hence 90, while the new one is read back on the
  // next line.
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, 40, TRUE), 90);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 40);
  auto* bar = qobject_cast<QScrollBar*>(widgetOf(sb));
  // Plays the user's part: the action is reported to the parent as scroll codes, and the bar's own
  // value has to be back at 40 afterwards.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(scrollCodes(), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(scrolls[0].first, WM_HSCROLL);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 40) << "the parent did not move it";
  EXPECT_EQ(bar->value(), 40);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(scrollCodes()[2], SB_PAGEUP);
  int min = -1, max = -1;
  SetScrollRange(sb, SB_CTL, 5, 50, TRUE);
  GetScrollRange(sb, SB_CTL, &min, &max);
  EXPECT_EQ(min, 5);
  EXPECT_EQ(max, 50);
}

TEST_F(CommonControls, WindowScrollBarsTakeTheirSideOfTheClientArea) {
  HWND w = CreateWindowExA(0, "PalluxCommonParent", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0,
                           100, 80, parent_, nullptr, nullptr, nullptr);
  RECT rc;
  GetClientRect(w, &rc);
  // The child has no border, so without the bar its client area would be the full 100 by 80; a
  // vertical bar takes from the width only.
  EXPECT_EQ(rc.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(rc.bottom, 80);
  SetScrollRange(w, SB_VERT, 0, 30, TRUE);
  SetScrollPos(w, SB_VERT, 12, TRUE);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 12);
  // Zero is also a valid position, so only the last error shows the failure. It is cleared first
  // so that an older error cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(GetScrollPos(w, 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Trackbars ----

TEST_F(CommonControls, TrackbarMessagesAndNotifications) {
  HWND tb = make(TRACKBAR_CLASSA, TBS_AUTOTICKS);
  struct Row {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
  };
  // The rows run in order on one trackbar and build on each other. Position 300 is cut to 255 by
  // the range set first, and the two size setters answer the size before, here the defaults 20 and
  // 1. The last position set, 128, is where the key steps below start: 128 + 4 = 132, then 132 +
  // 16 = 148.
  for (Row row :
       {Row{TBM_SETRANGE, TRUE, MAKELPARAM(0, 255), 0}, Row{TBM_GETRANGEMIN, 0, 0, 0},
        Row{TBM_GETRANGEMAX, 0, 0, 255}, Row{TBM_SETPOS, TRUE, 300, 0}, Row{TBM_GETPOS, 0, 0, 255},
        Row{TBM_SETPOS, TRUE, 128, 0}, Row{TBM_SETPAGESIZE, 0, 16, 20},
        Row{TBM_GETPAGESIZE, 0, 0, 16}, Row{TBM_SETLINESIZE, 0, 4, 1},
        Row{TBM_GETLINESIZE, 0, 0, 4}, Row{TBM_SETTICFREQ, 32, 0, 0}})
    EXPECT_EQ(SendMessageA(tb, row.msg, row.wParam, row.lParam), row.answer)
        << "message 0x" << std::hex << row.msg;
  EXPECT_TRUE(scrolls.empty()) << "the program's changes notify nothing";
  SetFocus(tb);
  QTest::keyClick(widgetOf(tb), Qt::Key_Right);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 132) << "a line step of 4";
  QTest::keyClick(widgetOf(tb), Qt::Key_PageDown);
  EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 148);
  // Each key click leaves a pair: the code of the step, then TB_ENDTRACK.
  EXPECT_EQ(scrollCodes(), (std::vector<WORD>{TB_LINEDOWN, TB_ENDTRACK, TB_PAGEDOWN, TB_ENDTRACK}));
  EXPECT_EQ(scrolls[0].first, WM_HSCROLL);
}

// ---- Up-down ----

TEST_F(CommonControls, UpDownStepsItsBuddyWithinItsRange) {
  // The edit has to be made before the up-down: UDS_AUTOBUDDY takes the window that precedes it as
  // the buddy, with no UDM_SETBUDDY sent.
  HWND edit = make("EDIT", WS_BORDER, 30, 10, 80, 24);
  HWND ud = make(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS,
                 31, 200, 16, 24);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0)), edit);
  // UDS_ALIGNRIGHT overrides the x of 200 it was made with. The buddy covered x 10 to 89, and
  // right() is the last pixel inside, so 89; the buddy then gives up the 16 pixels of the
  // up-down's width.
  EXPECT_EQ(widgetOf(ud)->geometry().right(), 10 + 80 - 1) << "it sits inside the buddy's edge";
  EXPECT_EQ(widgetOf(edit)->width(), 80 - 16);
  // The low word is the upper limit and the high word the lower one, so the default range runs
  // from 100 down to 0. The test sets its own range before stepping.
  EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100)) << "the default range";
  SendMessageA(ud, UDM_SETRANGE32, 1, 3);
  // Starting at 2 in a range of 1 to 3, the first click up reaches the maximum and the second has
  // nowhere to go.
  SendMessageA(ud, UDM_SETPOS32, 0, 2);
  char text[16];
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "2");
  auto* widget = widgetOf(ud);
  auto buttons = widget->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  // The order of the two child buttons is not relied on; the arrow tells which one steps up.
  QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(up, Qt::LeftButton);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "3") << "stops at the maximum";
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 3);
  // The parent is asked on both clicks, even though the second changes nothing.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].code, UDN_DELTAPOS);
  EXPECT_EQ(notices[0].item, 1) << "the delta asked";
  // The first click gives SB_THUMBPOSITION and SB_ENDSCROLL. The second moves nothing, so it gives
  // only SB_ENDSCROLL. Setting the position by message added no code.
  EXPECT_EQ(scrollCodes(), (std::vector<WORD>{SB_THUMBPOSITION, SB_ENDSCROLL, SB_ENDSCROLL}));
  EXPECT_EQ(HIWORD(scrolls[0].second), 3);
  // The arrow keys in the buddy step it too; the parent may refuse a step.
  SetFocus(edit);
  QTest::keyClick(widgetOf(edit), Qt::Key_Down);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "2");
  // The step from 2 to 1 would be within the range, so only the parent's refusal can keep the text
  // at 2.
  refuseDelta = TRUE;
  QTest::keyClick(widgetOf(edit), Qt::Key_Down);
  GetWindowTextA(edit, text, sizeof text);
  EXPECT_STREQ(text, "2");
  // A buddy text that is no number reports an error.
  SetWindowTextA(edit, "abc");
  BOOL error = FALSE;
  SendMessageA(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
  EXPECT_TRUE(error);
  // UDM_GETPOS is given no pointer for the error, so it reports it through a nonzero high word.
  EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
}

TEST_F(CommonControls, UpDownAcceleratesWhileHeld) {
  pallux::base::VirtualClock virtualClock;
  pallux::base::setClock(&virtualClock);
  HWND edit = make("EDIT", 0, 30, 10, 80, 24);
  HWND ud = make(UPDOWN_CLASSA, UDS_SETBUDDYINT, 31, 200, 16, 24);
  // This up-down has no UDS_AUTOBUDDY, so its buddy is set by hand.
  SendMessageA(ud, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  SendMessageA(ud, UDM_SETRANGE32, 0, 1000);
  // Each entry is a number of seconds held and the step used from then on: 1 at first, 10 after
  // two seconds.
  UDACCEL accel[] = {{0, 1}, {2, 10}};
  EXPECT_TRUE(SendMessageA(ud, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
  auto buttons = widgetOf(ud)->findChildren<QToolButton*>();
  QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
  QTest::mousePress(up, Qt::LeftButton);  // one step at once
  // 2500 ms is past the two-second mark, so the repeat steps by 10: 0 + 1 + 10 = 11. The virtual
  // clock gets there without any real waiting.
  virtualClock.advance(2500);
  emit up->pressed();  // a repeat two and a half seconds later
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 11);
  // The clock is a local variable, so it must be taken out of use before it goes out of scope.
  pallux::base::setClock(nullptr);
}

// ---- List views ----

class ListViews : public CommonControls {
 protected:
  // Every list view test starts with three rows, given as label, second column and lParam:
  // Helvetica, 10, 100; Arial, 11, 101; Times, 12, 102. LVS_EDITLABELS is there for the label
  // editing tests.
  void SetUp() override {
    CommonControls::SetUp();
    lv_ = make(WC_LISTVIEWA, LVS_REPORT | LVS_EDITLABELS, 40, 10, 300, 200);
    LVCOLUMNA col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<char*>("Nom"), 0, 0};
    EXPECT_EQ(SendMessageA(lv_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)), 0);
    col.pszText = const_cast<char*>("Taille");
    EXPECT_EQ(SendMessageA(lv_, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)), 1);
    const char* names[] = {"Helvetica", "Arial", "Times"};
    for (int i = 0; i < 3; ++i) {
      LVITEMA item{LVIF_TEXT | LVIF_PARAM,      i, 0, 0,       0,
                   const_cast<char*>(names[i]), 0, 0, 100 + i, 0};
      EXPECT_EQ(SendMessageA(lv_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
      LVITEMA sub{};
      sub.iSubItem = 1;
      std::string size = std::to_string(10 + i);
      // The string lives for one turn of the loop, so the control has to copy the text during the
      // call. The row is given by wParam; only the column and the text are set here.
      sub.pszText = size.data();
      SendMessageA(lv_, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&sub));
    }
    // Inserting rows notifies the parent as well; dropping those notices lets tests count and
    // index from their own first action.
    notices.clear();
  }
  // Reads a cell through the control's message rather than the widget. The buffer starts empty, so
  // the result is a proper string even if nothing is written, and it limits the text to 63
  // characters.
  std::string text(int i, int sub = 0) {
    char buffer[64] = "";
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(lv_, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Only the bits in mask change, each to its value in state. An index of -1 applies the change to
  // all items.
  void setState(int i, UINT state, UINT mask) {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageA(lv_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  HWND lv_ = nullptr;
};

TEST_F(ListViews, ItemsSubItemsAndData) {
  EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(text(1), "Arial");
  EXPECT_EQ(text(1, 1), "11");
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  EXPECT_EQ(tree->topLevelItem(2)->text(1), QStringLiteral("12")) << "what the user sees";
  EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Taille"));
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = 2;
  ASSERT_TRUE(SendMessageA(lv_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.lParam, 102);
  item.iItem = 9;
  EXPECT_FALSE(SendMessageA(lv_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_TRUE(SendMessageA(lv_, LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(text(0), "Arial");
  EXPECT_FALSE(SendMessageA(lv_, LVM_DELETEITEM, 5, 0));
  ASSERT_FALSE(notices.empty());
  // The notices of the set-up were cleared, so the first one left comes from deleting row 0.
  EXPECT_EQ(notices[0].code, LVN_DELETEITEM);
  SendMessageA(lv_, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViews, SeveralSelectedAndOneFocused) {
  setState(0, LVIS_SELECTED, LVIS_SELECTED);
  setState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  // The search starts after the given index: -1 takes in row 0, while starting from 0 passes over
  // it and finds row 2.
  EXPECT_EQ(SendMessageA(lv_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);
  setState(1, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMSTATE, 2, LVIS_FOCUSED | LVIS_SELECTED), LVIS_SELECTED)
      << "the focus moved, the selection stayed";
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  EXPECT_TRUE(tree->topLevelItem(0)->isSelected());
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
  // The four are: row 0 selected, row 2 selected and focused, row 2 losing the focus, and row 1
  // gaining it.
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0].newState, LVIS_SELECTED);
  EXPECT_EQ(notices[2].item, 2);
  EXPECT_EQ(notices[2].newState, LVIS_SELECTED) << "the old focus is taken first";
  EXPECT_EQ(notices[3].item, 1);
  setState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(SendMessageA(lv_, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListViews, AClickSelectsAndNotifies) {
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
  // tree widget itself.
  QRect r = tree->visualItemRect(tree->topLevelItem(1));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED),
            LVIS_SELECTED | LVIS_FOCUSED);
  bool changed = false, clicked = false;
  // The two notices are looked for anywhere in the record, so their order and any others the click
  // brings do not matter.
  for (auto& n : notices) {
    if (n.code == LVN_ITEMCHANGED && n.item == 1 && (n.newState & LVIS_SELECTED)) changed = true;
    if (n.code == NM_CLICK && n.item == 1) clicked = true;
  }
  EXPECT_TRUE(changed);
  EXPECT_TRUE(clicked);
}

TEST_F(ListViews, TheSelectionMarkFollowsTheUserAndTheItems) {
  auto mark = [&] { return SendMessageA(lv_, LVM_GETSELECTIONMARK, 0, 0); };
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  EXPECT_EQ(mark(), -1) << "no mark before the user chose";
  setState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(mark(), -1) << "the program's selection leaves the mark";
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    tree->visualItemRect(tree->topLevelItem(1)).center());
  EXPECT_EQ(mark(), 1);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(mark(), 2) << "a key moving the focus moves the mark";

  EXPECT_EQ(SendMessageA(lv_, LVM_SETSELECTIONMARK, 0, 0), 2) << "the mark before";
  EXPECT_EQ(mark(), 0);
  // An index with no item answers the present mark and leaves it alone.
  EXPECT_EQ(SendMessageA(lv_, LVM_SETSELECTIONMARK, 0, 7), 0) << "no item 7";
  EXPECT_EQ(mark(), 0);

  // Items inserted before it push it down; deleting its item takes it away.
  LVITEMA item{LVIF_TEXT, 0, 0, 0, 0, const_cast<char*>("Courier"), 0, 0, 0, 0};
  SendMessageA(lv_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(mark(), 1);
  SendMessageA(lv_, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(mark(), 0);
  // Three items are left, so 2 is the last. Deleting the marked item itself clears the mark
  // instead of passing it to a neighbour.
  SendMessageA(lv_, LVM_SETSELECTIONMARK, 0, 2);
  SendMessageA(lv_, LVM_DELETEITEM, 2, 0);
  EXPECT_EQ(mark(), -1);
  SendMessageA(lv_, LVM_SETSELECTIONMARK, 0, 1);
  SendMessageA(lv_, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(mark(), -1);
}

TEST_F(ListViews, LabelEditingCommitsOrCancels) {
  struct Row {
    const char* name;
    Qt::Key key;
    LRESULT accept;
    std::string after;
    bool cancelled;
  };
  // In the refused row the parent still receives the typed text, so it does not count as cancelled
  // although the label stays Arial.
  for (const Row& row : {Row{"Enter keeps the new text", Qt::Key_Return, TRUE, "Courier", false},
                         Row{"the parent may refuse it", Qt::Key_Return, FALSE, "Arial", false},
                         Row{"Escape cancels", Qt::Key_Escape, TRUE, "Arial", true}}) {
    acceptLabel = row.accept;
    SetFocus(lv_);
    auto edit = reinterpret_cast<HWND>(SendMessageA(lv_, LVM_EDITLABELA, 1, 0));
    ASSERT_NE(edit, nullptr) << row.name;
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(lv_, LVM_GETEDITCONTROL, 0, 0)), edit);
    auto* line = qobject_cast<QLineEdit*>(widgetOf(edit));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Arial"));
    QTest::keyClicks(line, "Courier");  // replaces the selected text
    QTest::keyClick(line, row.key);
    EXPECT_FALSE(IsWindow(edit)) << row.name;
    EXPECT_EQ(text(1), row.after) << row.name;
    EXPECT_EQ(endedCancelled, row.cancelled) << row.name;
    if (!row.cancelled) {
      EXPECT_EQ(endedLabel, "Courier");
    }
    LVITEMA restore{};
    // The accepted edit changed the label, and each turn expects to open the editor on Arial.
    restore.pszText = const_cast<char*>("Arial");
    SendMessageA(lv_, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&restore));
  }
}

TEST_F(ListViews, ASecondClickOnTheFocusedItemsLabelStartsEditingIt) {
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  ASSERT_NE(tree, nullptr);
  // This point lies a quarter of the way along the row, inside the first column, which holds the
  // label.
  const QPoint label = tree->visualItemRect(tree->topLevelItem(1)).center() -
                       QPoint(tree->visualItemRect(tree->topLevelItem(1)).width() / 4, 0);
  auto editor = [&] { return reinterpret_cast<HWND>(SendMessageA(lv_, LVM_GETEDITCONTROL, 0, 0)); };
  // Waiting past the double-click interval gives a delayed edit time to open, so a null editor
  // means none is coming. It also keeps the next click from being taken as the second half of a
  // double click.
  auto wait = [] { QTest::qWait(QApplication::doubleClickInterval() + 100); };
  // The first click focuses the item; nothing is edited.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label);
  wait();
  EXPECT_EQ(editor(), nullptr);
  // A double click opens the item rather than editing it.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, label);
  wait();
  EXPECT_EQ(editor(), nullptr);
  // A click on the item that has the focus edits its label.
  notices.clear();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label);
  wait();
  ASSERT_NE(editor(), nullptr);
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                          [](const auto& n) { return n.code == LVN_BEGINLABELEDITA; }));
  EXPECT_EQ(qobject_cast<QLineEdit*>(widgetOf(editor()))->text(), QStringLiteral("Arial"));
  QTest::keyClick(widgetOf(editor()), Qt::Key_Escape);
}

// The control passes the lParam of two items, not their indexes, and hands on the wParam of
// LVM_SORTITEMS as sort: 1 gives descending order, -1 would reverse it. The values here are 100 to
// 102, so narrowing the difference to int loses nothing.
int CALLBACK byParamDescending(LPARAM a, LPARAM b, LPARAM sort) {
  return static_cast<int>(b - a) * static_cast<int>(sort);
}

TEST_F(ListViews, SortItemsByTheProgramsComparison) {
  // Helvetica is selected before the sort so that its state can be followed from row 0 to row 2.
  setState(0, LVIS_SELECTED, LVIS_SELECTED);
  ASSERT_TRUE(SendMessageA(lv_, LVM_SORTITEMS, 1, reinterpret_cast<LPARAM>(byParamDescending)));
  EXPECT_EQ(text(0), "Times");
  EXPECT_EQ(text(2), "Helvetica");
  EXPECT_EQ(text(2, 1), "10") << "sub-items move with their item";
  EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMSTATE, 2, LVIS_SELECTED), LVIS_SELECTED);
}

// ---- Image lists ----

bool stripImages(HANDLE image, UINT type, QImage* picture) {
  // The handles are plain numbers and are never dereferenced. For any other value, such as the
  // 0x9999 used below, the answer is false and the list adds nothing.
  auto v = reinterpret_cast<std::uintptr_t>(image);
  if (v == 0x8001) {  // two 4x4 images: red with a magenta corner, then blue
    *picture = QImage(8, 4, QImage::Format_RGB32);
    picture->fill(Qt::red);
    QPainter p(picture);
    p.fillRect(4, 0, 4, 4, Qt::blue);
    picture->setPixel(0, 0, qRgb(255, 0, 255));
    return true;
  }
  if (v == 0x8002) {  // an icon
    *picture = QImage(8, 8, QImage::Format_ARGB32);
    picture->fill(Qt::green);
    return true;
  }
  return false;
}

TEST_F(CommonControls, ImageListsCutMaskAndDraw) {
  // Has to be in place before the first image is added, since the lists get their pictures from
  // it.
  setImageResolver(stripImages);
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 4, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_Create(0, 4, ILC_MASK, 1, 1), nullptr);
  // The answer is the index of the first image added. The 8-pixel strip fills 0 and 1, so the icon
  // added next gets 2.
  EXPECT_EQ(ImageList_AddMasked(list, reinterpret_cast<HBITMAP>(0x8001), RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2) << "a strip twice as wide gives two images";
  EXPECT_EQ(ImageList_AddIcon(list, reinterpret_cast<HICON>(0x8002)), 2);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 7, reinterpret_cast<HICON>(0x8002)), -1);
  EXPECT_EQ(ImageList_Add(list, reinterpret_cast<HBITMAP>(0x9999), nullptr), -1);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 4);
  QImage picture;
  ASSERT_TRUE(imageListPicture(list, 0, &picture));
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the mask colour is transparent";
  EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::red));
  // Drawing goes through the painter behind an owner-draw request's device context.
  HWND owner = make("BUTTON", BS_OWNERDRAW, 50, 0, 12, 12);
  drawList = list;
  // The grab paints the button at once, which sends WM_DRAWITEM to the parent; drawList therefore
  // needs to be set only around this call. Pixel (3, 3) of the shot is pixel (1, 1) of the image.
  QImage shot = widgetOf(owner)->grab().toImage();
  drawList = nullptr;
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::blue)) << "image 1 drawn at (2, 2)";
  // Through a memory device context: the image's own pixels, its mask colour left as it was.
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::white);
  HDC memory = pallux::gdi::createImageDc(&target);
  // Drawn at (4, 4), the image's red pixel (1, 1) lands on (5, 5), and its masked corner falls on
  // (4, 4), where the white must show through.
  ASSERT_TRUE(ImageList_Draw(list, 0, memory, 4, 4, ILD_TRANSPARENT));
  EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(target.pixelColor(4, 4), QColor(Qt::white)) << "the mask colour stays transparent";
  // The device context paints into target, so it is deleted while target still exists.
  DeleteDC(memory);
  EXPECT_FALSE(ImageList_Draw(list, 9, nullptr, 0, 0, ILD_NORMAL));
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  setImageResolver(nullptr);
}

}  // namespace
}  // namespace pallux::ui::testing
