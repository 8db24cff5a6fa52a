// The list view's icon, small-icon and list views: where the items go, what a point hits, where
// the arrow keys move the focus, what clicks select and tell the parent, and switching views by
// changing the window's style.
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

// Checks the list view's layouts by sending it messages, mouse clicks and keys, and comparing the
// answers with a small grid worked out by hand. The parent window's procedure stores the
// notifications it gets in `notices`, which the tests clear just before the step they examine.
// make() creates the seven-item control in `lv_`, which the other helpers use, so it has to come
// first. It sizes the control so that three whole cells fit across, or down in the list view. The
// expected cells, key moves and empty places rest on that three, so a change to the size or the
// item count means new tables.
struct Notice {
  UINT code;
  int item;  // the virtual key for LVN_KEYDOWN
  UINT oldState;
  UINT newState;
};
std::vector<Notice> notices;

// The code in the common NMHDR is read first, because it decides which larger structure lParam
// really points to. Codes not listed are dropped, so `notices` holds only what the tests ask
// about.
LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
      notices.push_back({h->code, nm->iItem, nm->uOldState, nm->uNewState});
    } else if (h->code == LVN_KEYDOWN) {
      notices.push_back({h->code, reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey, 0, 0});
    } else if (h->code == LVN_BEGINLABELEDITA) {
      notices.push_back({h->code, reinterpret_cast<NMLVDISPINFOA*>(lParam)->item.iItem, 0, 0});
    } else if (h->code == NM_CLICK || h->code == NM_DBLCLK) {
      // A click beside the items is recorded too, with item -1.
      notices.push_back({h->code, reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem, 0, 0});
    }
    // Zero also serves as the answer to LVN_BEGINLABELEDITA, where it allows the editing to begin;
    // a nonzero answer would stop it.
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Icon 0x7001 is red, 0x7002 blue; image lists scale them to their size.
bool pictures(HANDLE image, UINT, QImage* picture) {
  // The handles are bare numbers with no icon behind them, so the value itself chooses the colour.
  const auto v = reinterpret_cast<std::uintptr_t>(image);
  // Any other handle is refused and `*picture` left untouched.
  if (v != 0x7001 && v != 0x7002) return false;
  *picture = QImage(8, 8, QImage::Format_ARGB32);
  picture->fill(v == 0x7001 ? Qt::red : Qt::blue);
  return true;
}

// Seven items in threes leave the last one alone in its row or column, which gives the tests an
// empty cell next to it. The cell lists in viewRows have one entry for each item.
constexpr int kItems = 7;

class ListViewLayouts : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    notices.clear();
    // Set before the icons are added below, since their made-up handles mean something only to
    // this function.
    setImageResolver(pictures);
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "PalluxListViewParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700,
                              560, nullptr, nullptr, nullptr, nullptr);
    // The two lists differ in size and in colour, so both a measured rectangle and a pixel tell
    // which list a view used.
    large_ = ImageList_Create(32, 32, ILC_COLOR32, 1, 1);
    small_ = ImageList_Create(24, 24, ILC_COLOR32, 1, 1);
    ImageList_AddIcon(large_, reinterpret_cast<HICON>(0x7001));
    ImageList_AddIcon(small_, reinterpret_cast<HICON>(0x7002));
  }
  void TearDown() override {
    // The parent takes the list view with it, so the control is gone before the image lists it
    // refers to are destroyed.
    DestroyWindow(parent_);
    ImageList_Destroy(large_);
    ImageList_Destroy(small_);
    // Takes the test's function out again, so that later tests do not get their pictures from it.
    setImageResolver(nullptr);
    UiTest::TearDown();
  }

  // A list view of seven items "Bac 1" to "Bac 7" with both image lists.
  HWND make(DWORD style) {
    lv_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | style, 10, 10,
                          400, 400, parent_, reinterpret_cast<HMENU>(30), nullptr, nullptr);
    SendMessageA(lv_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large_));
    SendMessageA(lv_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small_));
    // One column 120 wide; TheReportViewHitsItsFirstColumn counts on that width.
    LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<char*>("Bac"), 0, 0};
    SendMessageA(lv_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < kItems; ++i) {
      std::string text = "Bac " + std::to_string(i + 1);
      // lParam is 100 plus the index, so item 4 carries 104;
      // SwitchingTheViewKeepsItemsAndSelection checks it to see that the data stays with its item.
      LVITEMA item{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, 0, 0, 0, text.data(), 0, 0, 100 + i, 0};
      SendMessageA(lv_, LVM_INSERTITEMA, 0x7FFF, reinterpret_cast<LPARAM>(&item));
    }
    // In the list view this sets the width of each column of items.
    // TheListScrollsSidewaysToShowAnItem relies on the 90.
    if ((style & LVS_TYPEMASK) == LVS_LIST) SendMessageA(lv_, LVM_SETCOLUMNWIDTH, 0, 90);
    // Comes after the image lists and the column width, because it works from the resulting cell
    // size.
    fitThree();
    // Drops what creating and filling the control reported, so that a test starts with an empty
    // record.
    notices.clear();
    return lv_;
  }

  // The distance from one cell of the grid to the next, across and down.
  QSize spacing() {
    const DWORD view = static_cast<DWORD>(GetWindowLongPtrA(lv_, GWL_STYLE)) & LVS_TYPEMASK;
    const auto small = static_cast<DWORD>(SendMessageA(lv_, LVM_GETITEMSPACING, TRUE, 0));
    // The list view takes its step across from the column width and its step down from the
    // small-icon spacing.
    if (view == LVS_LIST)
      return QSize(static_cast<int>(SendMessageA(lv_, LVM_GETCOLUMNWIDTH, 0, 0)), HIWORD(small));
    // wParam chooses the small-icon spacing when TRUE and the large-icon spacing when FALSE. The
    // answer packs the step across in the low word and the step down in the high word.
    const auto cell =
        static_cast<DWORD>(SendMessageA(lv_, LVM_GETITEMSPACING, view == LVS_SMALLICON, 0));
    return QSize(LOWORD(cell), HIWORD(cell));
  }

  // Sizes the control so that three and a half cells fit across (icon views) or down (list).
  void fitThree() {
    auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
    // The border and whatever else surrounds the viewport; it is added back below, so that the
    // viewport itself gets the wanted area.
    const QSize frame = tree->size() - tree->viewport()->size();
    const QSize cell = spacing();
    const bool list = (GetWindowLongPtrA(lv_, GWL_STYLE) & LVS_TYPEMASK) == LVS_LIST;
    // The half cell keeps the count at three whatever the small margins are. For a cell 75 wide,
    // 75 × 7 / 2 = 262: three cells need 225 and four would need 300.
    const QSize area = list ? QSize(400, cell.height() * 7 / 2) : QSize(cell.width() * 7 / 2, 400);
    MoveWindow(lv_, 10, 10, area.width() + frame.width(), area.height() + frame.height(), TRUE);
  }

  QPoint position(int index) {
    // Starts at a point that no first item has, so an answer that was never written is noticed.
    POINT p{-1, -1};
    EXPECT_TRUE(SendMessageA(lv_, LVM_GETITEMPOSITION, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&p)));
    return QPoint(p.x, p.y);
  }
  QRect part(int index, int which) {
    // LVM_GETITEMRECT reads the wanted part from the `left` field on the way in and overwrites it
    // with the result.
    RECT r{which, 0, 0, 0};
    EXPECT_TRUE(SendMessageA(lv_, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(&r)));
    // Win32 rectangles exclude their right and bottom edges while QRect includes its corners,
    // hence the -1: left 10 and right 42 become pixels 10 to 41, 32 wide.
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
  }
  UINT state(int index) {
    // Asks for these two bits only, so a test can compare the answer for equality.
    return static_cast<UINT>(SendMessageA(lv_, LVM_GETITEMSTATE, static_cast<WPARAM>(index),
                                          LVIS_SELECTED | LVIS_FOCUSED));
  }
  void setState(int index, UINT state) {
    LVITEMA item{};
    item.state = state;
    // The mask covers both bits, so a bit absent from `state` is cleared: passing LVIS_SELECTED
    // alone also takes the focus off that item.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv_, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
  }
  std::vector<int> selected() {
    std::vector<int> out;
    for (int i = 0; i < kItems; ++i)
      if (state(i) & LVIS_SELECTED) out.push_back(i);
    return out;
  }
  int focused() {
    // Starting from -1 searches from the first item on; the answer is -1 when no item has the
    // focus.
    return static_cast<int>(SendMessageA(lv_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         LVNI_FOCUSED));
  }
  // A mouse click (or double click) at a point in client coordinates.
  void click(QPoint at, Qt::KeyboardModifiers keys = {}, bool twice = false) {
    auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
    // part() and position() give coordinates of the control, but the viewport receives the mouse
    // events, so the point is converted first.
    const QPoint p = tree->viewport()->mapFrom(tree, at);
    if (twice)
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, keys, p);
    else
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, p);
  }
  bool noticed(UINT code, int item, UINT newState = 0) {
    return std::any_of(notices.begin(), notices.end(), [&](const Notice& n) {
      // A `newState` of 0 matches any state, which suits the click codes, recorded with no state.
      return n.code == code && n.item == item && (newState == 0 || n.newState == newState);
    });
  }

  HWND parent_ = nullptr;
  HWND lv_ = nullptr;
  HIMAGELIST large_ = nullptr;
  HIMAGELIST small_ = nullptr;
};

struct ViewRow {
  const char* name;
  DWORD view;
  std::vector<QPoint> cells;  // column and row of each item
};

// The icon views put item i at column i % 3, row i / 3, and the list view swaps the two. Item 5 is
// therefore at column 2, row 1 among the icons, but at column 1, row 2 in the list.
const std::vector<ViewRow>& viewRows() {
  static const std::vector<ViewRow> rows = {
      {"large icons fill rows of three", LVS_ICON,
       {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}},
      {"small icons fill rows of three", LVS_SMALLICON,
       {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}},
      {"the list fills columns of three", LVS_LIST,
       {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}},
  };
  return rows;
}

TEST_F(ListViewLayouts, ItemsFillTheGridOfTheirView) {
  for (const auto& row : viewRows()) {
    SCOPED_TRACE(row.name);
    make(row.view);
    // LVM_ARRANGE answers whether it did anything, and the list view has to answer no.
    EXPECT_EQ(SendMessageA(lv_, LVM_ARRANGE, LVA_DEFAULT, 0), row.view != LVS_LIST)
        << "only the icon views arrange";
    const QSize cell = spacing();
    // The first item's place is measured instead of assumed; the checks below allow it a margin of
    // up to 3 pixels, and the other items are compared relative to it.
    const QPoint origin = position(0);
    EXPECT_GE(origin.x(), 0);
    EXPECT_LT(origin.x(), 4) << "the first item at the left of the client area";
    EXPECT_LT(origin.y(), 4);
    for (int i = 0; i < kItems; ++i) {
      const QPoint c = row.cells[static_cast<std::size_t>(i)];
      // In the large-icon view, for example, item 5 must be two cell widths to the right of the
      // first item and one cell height below it.
      EXPECT_EQ(position(i), origin + QPoint(c.x() * cell.width(), c.y() * cell.height()))
          << "item " << i;
      const QRect icon = part(i, LVIR_ICON), label = part(i, LVIR_LABEL);
      // The bounds are exactly the icon and label together and begin at the item's position, so
      // the three ways of asking agree.
      EXPECT_EQ(part(i, LVIR_BOUNDS), icon.united(label));
      EXPECT_EQ(part(i, LVIR_BOUNDS).topLeft(), position(i));
      if (row.view == LVS_ICON) {
        // QRect's bottom is the last row inside, so +1 means that the label touches the icon with
        // neither gap nor overlap.
        EXPECT_EQ(label.top(), icon.bottom() + 1) << "the label under the icon";
        // One pixel of difference is allowed, since centring an odd width in an even one has to
        // round.
        EXPECT_LE(std::abs(label.center().x() - icon.center().x()), 1) << "centred";
        EXPECT_GE(icon.height(), 32);
      } else {
        EXPECT_EQ(label.left(), icon.right() + 1) << "the label right of the icon";
        EXPECT_EQ(label.top(), icon.top());
        EXPECT_GE(icon.width(), 24);
      }
    }
    // make() overwrites `lv_`, so the control of this round must go before the next one is
    // created.
    DestroyWindow(lv_);
  }
}

TEST_F(ListViewLayouts, HitTestsTellIconLabelAndNowhere) {
  for (const auto& row : viewRows()) {
    SCOPED_TRACE(row.name);
    make(row.view);
    // The cell after the last item is empty: one further along the way the view fills.
    const QSize cell = spacing();
    // Item 6 stands alone in the third row of the icon views, so the cell to its right is free. In
    // the list it heads the third column, so the cell below it is free.
    const QPoint empty = part(6, LVIR_ICON).center() +
                         (row.view == LVS_LIST ? QPoint(0, cell.height()) : QPoint(cell.width(), 0));
    RECT client{};
    GetClientRect(lv_, &client);
    struct Probe {
      const char* name;
      QPoint at;
      int item;
      UINT flags;
    };
    // The "first label's end" point is the last pixel inside the rectangle and must still hit,
    // which pins down the inclusive edge from part().
    const Probe probes[] = {
        {"an icon", part(4, LVIR_ICON).center(), 4, LVHT_ONITEMICON},
        {"a label", part(4, LVIR_LABEL).center(), 4, LVHT_ONITEMLABEL},
        {"the first label's end", part(0, LVIR_LABEL).bottomRight(), 0, LVHT_ONITEMLABEL},
        {"an empty cell", empty, -1, LVHT_NOWHERE},
        {"left of the control", QPoint(-3, 5), -1, LVHT_TOLEFT},
        {"below the control", QPoint(5, client.bottom + 2), -1, LVHT_BELOW},
    };
    for (const auto& probe : probes) {
      SCOPED_TRACE(probe.name);
      // The two 99s are values that no answer here has, so a field the control leaves unwritten is
      // caught.
      LVHITTESTINFO info{{probe.at.x(), probe.at.y()}, 0, 99, 99};
      // The item comes back both as the result and in the structure, and the two must agree, also
      // on -1 for a miss.
      EXPECT_EQ(SendMessageA(lv_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), probe.item);
      EXPECT_EQ(info.iItem, probe.item);
      EXPECT_EQ(info.flags, probe.flags);
    }
    DestroyWindow(lv_);
  }
}

TEST_F(ListViewLayouts, TheReportViewHitsItsFirstColumn) {
  make(LVS_REPORT);
  LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<char*>("Format"), 0, 0};
  SendMessageA(lv_, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  const QRect icon = part(2, LVIR_ICON), label = part(2, LVIR_LABEL);
  EXPECT_EQ(label.left(), icon.right() + 1);
  // The icon's left edge is where the column begins, so pixel 119 after it is the last of 120.
  EXPECT_EQ(label.right(), icon.left() + 119) << "the first column is 120 wide";
  // 40 pixels into the second column, half its width of 80, so the point is clear of both column
  // edges.
  const QPoint second = QPoint(label.right() + 40, label.center().y());
  struct Probe {
    const char* name;
    QPoint at;
    DWORD extended;
    int item;
    UINT flags;
  };
  const Probe probes[] = {
      {"the icon", icon.center(), 0, 2, LVHT_ONITEMICON},
      {"the label", label.center(), 0, 2, LVHT_ONITEMLABEL},
      {"a sub-item", second, 0, -1, LVHT_NOWHERE},
      {"a sub-item of a full row", second, LVS_EX_FULLROWSELECT, 2, LVHT_ONITEMLABEL},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.name);
    // wParam is the mask of bits to change, so only the full-row bit is touched, and a probe with
    // 0 switches it off.
    SendMessageA(lv_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, probe.extended);
    LVHITTESTINFO info{{probe.at.x(), probe.at.y()}, 0, 99, 99};
    EXPECT_EQ(SendMessageA(lv_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), probe.item);
    EXPECT_EQ(info.flags, probe.flags);
  }
}

TEST_F(ListViewLayouts, ArrowKeysMoveInTheGridOfTheView) {
  struct Row {
    DWORD view;
    int from;
    Qt::Key key;
    int to;
  };
  // Moves stop at the edge instead of wrapping or jumping to the nearest item. Down from 3 reaches
  // 3 + 3 = 6 in the icon views, but Down from 4 stays because there is no item 7. In the list the
  // same holds for Right, while Up from 3 stays because 3 is the top of its column.
  const Row rows[] = {
      {LVS_ICON, 0, Qt::Key_Right, 1},     {LVS_ICON, 2, Qt::Key_Right, 2},
      {LVS_ICON, 3, Qt::Key_Left, 3},      {LVS_ICON, 1, Qt::Key_Down, 4},
      {LVS_ICON, 4, Qt::Key_Down, 4},      {LVS_ICON, 3, Qt::Key_Down, 6},
      {LVS_ICON, 5, Qt::Key_Up, 2},        {LVS_ICON, 5, Qt::Key_Home, 0},
      {LVS_ICON, 1, Qt::Key_End, 6},       {LVS_SMALLICON, 1, Qt::Key_Down, 4},
      {LVS_SMALLICON, 4, Qt::Key_Left, 3}, {LVS_LIST, 0, Qt::Key_Down, 1},
      {LVS_LIST, 2, Qt::Key_Down, 2},      {LVS_LIST, 1, Qt::Key_Right, 4},
      {LVS_LIST, 4, Qt::Key_Right, 4},     {LVS_LIST, 5, Qt::Key_Left, 2},
      {LVS_LIST, 3, Qt::Key_Up, 3},        {LVS_LIST, 3, Qt::Key_Right, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "view " << row.view << " from " << row.from << " key "
                                      << std::hex << row.key);
    make(row.view);
    SetFocus(lv_);
    setState(row.from, LVIS_SELECTED | LVIS_FOCUSED);
    // Selects a second item, so the selection check below means something even in the rows where
    // the focus stays put: the key must still clear the other item.
    setState(row.from == 0 ? 1 : 0, LVIS_SELECTED);
    notices.clear();
    QTest::keyClick(widgetOf(lv_), row.key);
    EXPECT_EQ(focused(), row.to);
    EXPECT_EQ(selected(), std::vector<int>{row.to}) << "the item moved to is selected alone";
    EXPECT_FALSE(notices.empty());
    // The key is reported before any LVN_ITEMCHANGED that it causes.
    EXPECT_EQ(notices.front().code, LVN_KEYDOWN) << "the parent hears of the key first";
    DestroyWindow(lv_);
  }
}

TEST_F(ListViewLayouts, ControlMovesTheFocusAndShiftSelectsFromTheMark) {
  make(LVS_ICON);
  SetFocus(lv_);
  // The click sets the focus and also the mark, the item from which Shift selections are counted.
  click(part(1, LVIR_ICON).center());
  QWidget* w = widgetOf(lv_);
  // The modifier goes down as a key of its own and is also named with the arrow key, as with a
  // real keyboard.
  QTest::keyPress(w, Qt::Key_Control);
  QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyRelease(w, Qt::Key_Control);
  EXPECT_EQ(focused(), 2);
  EXPECT_EQ(selected(), std::vector<int>{1}) << "Ctrl moves only the focus";
  QTest::keyPress(w, Qt::Key_Shift);
  // Down from item 2 lands on 2 + 3 = 5. The range begins at 1 because Ctrl+Right moved the focus
  // but left the mark; had the mark moved too, item 1 would be missing.
  QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyRelease(w, Qt::Key_Shift);
  EXPECT_EQ(focused(), 5);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4, 5})) << "from the mark, item 1";
}

TEST_F(ListViewLayouts, ClicksSelectAndTellTheParent) {
  make(LVS_ICON | LVS_EDITLABELS);
  click(part(1, LVIR_ICON).center());
  EXPECT_EQ(state(1), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_TRUE(noticed(LVN_ITEMCHANGED, 1, LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_TRUE(noticed(NM_CLICK, 1));
  EXPECT_EQ(GetFocus(), lv_);
  struct Row {
    const char* name;
    int item;  // -1: an empty cell
    Qt::KeyboardModifiers keys;
    std::vector<int> selected;
    int focused;
  };
  // The rows are one sequence, each starting from the selection the last one left, so their order
  // cannot change. Ctrl on 3 moves the mark there, so Shift on 5 gives 3 to 5. Ctrl on 4 removes
  // it but makes it the mark, so Ctrl+Shift on 6 adds 4 to 6 to the remaining 3 and 5.
  const Row rows[] = {
      {"Ctrl adds an item", 3, Qt::ControlModifier, {1, 3}, 3},
      {"Shift selects from the mark", 5, Qt::ShiftModifier, {3, 4, 5}, 5},
      {"Ctrl takes one out", 4, Qt::ControlModifier, {3, 5}, 4},
      {"Ctrl+Shift adds a range", 6, Qt::ControlModifier | Qt::ShiftModifier, {3, 4, 5, 6}, 6},
      {"a plain click selects one", 2, {}, {2}, 2},
      {"beside the items clears the selection", -1, {}, {}, 2},
  };
  const QPoint empty = part(6, LVIR_ICON).center() + QPoint(spacing().width(), 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    notices.clear();
    click(row.item >= 0 ? part(row.item, LVIR_LABEL).center() : empty, row.keys);
    EXPECT_EQ(selected(), row.selected);
    EXPECT_EQ(focused(), row.focused);
    // Also holds for the empty cell, where the parent hears of the click with item -1.
    EXPECT_TRUE(noticed(NM_CLICK, row.item));
  }
  notices.clear();
  click(part(2, LVIR_ICON).center(), {}, true);
  EXPECT_TRUE(noticed(NM_DBLCLK, 2));
  // A second click on the label of the focused item edits it once no double click follows.
  click(part(2, LVIR_LABEL).center());
  // The control cannot tell a single click from the start of a double click until this interval is
  // over; the extra 100 milliseconds give the timer room.
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  auto editor = reinterpret_cast<HWND>(SendMessageA(lv_, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(noticed(LVN_BEGINLABELEDITA, 2));
  EXPECT_TRUE(part(2, LVIR_BOUNDS).intersects(widgetOf(editor)->geometry()))
      << "the editor sits on the item";
  // Item -1 cancels the editing, so the clicks that follow do not meet an open editor.
  SendMessageA(lv_, LVM_EDITLABELA, static_cast<WPARAM>(-1), 0);
  // A right click keeps a selection it falls in and replaces one it falls outside.
  click(part(4, LVIR_ICON).center(), Qt::ShiftModifier);
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  auto rightClick = [&](int item) {
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                      tree->viewport()->mapFrom(tree, part(item, LVIR_ICON).center()));
  };
  rightClick(3);
  // Item 3 lies in the range 2 to 4 that the Shift click made from the mark at 2, so the right
  // click changes nothing.
  EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4}));
  rightClick(6);
  EXPECT_EQ(selected(), std::vector<int>{6});
  EXPECT_EQ(focused(), 6);
}

TEST_F(ListViewLayouts, ASingleSelectionListKeepsOneSelected) {
  make(LVS_SMALLICON | LVS_SINGLESEL);
  click(part(1, LVIR_ICON).center());
  click(part(3, LVIR_ICON).center(), Qt::ControlModifier);
  click(part(5, LVIR_ICON).center(), Qt::ShiftModifier);
  // With LVS_SINGLESEL, Ctrl and Shift neither add nor extend: each click replaces the selection,
  // and the last one remains.
  EXPECT_EQ(selected(), std::vector<int>{5});
}

TEST_F(ListViewLayouts, SwitchingTheViewKeepsItemsAndSelection) {
  make(LVS_REPORT);
  // Two separated items with the focus on the second, so that losing either item or moving the
  // focus would show.
  setState(2, LVIS_SELECTED);
  setState(4, LVIS_SELECTED | LVIS_FOCUSED);
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  const QRect reportRow = part(4, LVIR_BOUNDS);
  // Starts from the report view and ends with it, so the last round can compare row 4 with the
  // rectangle taken before any switch.
  for (DWORD view : {LVS_ICON, LVS_LIST, LVS_SMALLICON, LVS_REPORT}) {
    SCOPED_TRACE(::testing::Message() << "view " << view);
    notices.clear();
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(lv_, GWL_STYLE));
    // Replaces only the view bits; the child, visible and border bits of the style must stay as
    // they are.
    SetWindowLongPtrA(lv_, GWL_STYLE, static_cast<LONG_PTR>((style & ~LVS_TYPEMASK) | view));
    EXPECT_EQ(SendMessageA(lv_, LVM_GETITEMCOUNT, 0, 0), kItems);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
    EXPECT_EQ(focused(), 4);
    // A switch that rebuilt the items and selected them again would report the changes to the
    // parent.
    EXPECT_TRUE(notices.empty()) << "the items' states did not change";
    char text[16] = {};
    LVITEMA item{LVIF_TEXT | LVIF_PARAM, 4, 0, 0, 0, text, sizeof text, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(lv_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "Bac 5");
    EXPECT_EQ(item.lParam, 104);
    EXPECT_EQ(tree->isHeaderHidden(), view != LVS_REPORT);
    if (view == LVS_REPORT) {
      EXPECT_EQ(part(4, LVIR_BOUNDS), reportRow) << "the report rows come back";
    } else {
      UINT flags = 0;
      LVHITTESTINFO info{{part(4, LVIR_ICON).center().x(), part(4, LVIR_ICON).center().y()},
                         flags, -1, 0};
      EXPECT_EQ(SendMessageA(lv_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 4);
    }
  }
}

TEST_F(ListViewLayouts, TheListScrollsSidewaysToShowAnItem) {
  make(LVS_LIST);
  auto* tree = qobject_cast<QTreeWidget*>(widgetOf(lv_));
  // Two columns wide and three rows high under the scroll bar: the third column is out of sight.
  const QSize frame = tree->size() - tree->viewport()->size();
  const int bar = tree->horizontalScrollBar()->sizeHint().height();
  // 180 is two of the columns of 90 that make() sets. The height leaves room for the scroll bar
  // and 2 spare pixels below three rows, so the columns still hold three items each.
  MoveWindow(lv_, 10, 10, 180 + frame.width(), spacing().height() * 3 + bar + 2 + frame.height(),
             TRUE);
  settle();
  EXPECT_EQ(SendMessageA(lv_, LVM_GETTOPINDEX, 0, 0), 0);
  // Taken before scrolling, when the item still lies beyond the right edge; rectangles are
  // reported for items out of sight too.
  const int before = part(6, LVIR_BOUNDS).left();
  ASSERT_TRUE(SendMessageA(lv_, LVM_ENSUREVISIBLE, 6, FALSE));
  EXPECT_GT(tree->horizontalScrollBar()->value(), 0);
  // Rectangles are relative to the visible area, so scrolling right by some pixels moves the item
  // left by as many.
  EXPECT_EQ(part(6, LVIR_BOUNDS).left(), before - tree->horizontalScrollBar()->value());
  EXPECT_LE(part(6, LVIR_BOUNDS).right(), tree->viewport()->geometry().right());
  // The third column ends near 3 × 90 = 270 and 180 are visible, so the view moves by about one
  // column and item 3, the first of the second column, leads.
  EXPECT_EQ(SendMessageA(lv_, LVM_GETTOPINDEX, 0, 0), 3) << "the second column leads";
}

TEST_F(ListViewLayouts, EachViewAsAPersonSeesIt) {
  for (const auto& row : viewRows()) {
    SCOPED_TRACE(row.name);
    // The control is never given the focus here, and without this style an unfocused list view
    // hides its selection.
    make(row.view | LVS_SHOWSELALWAYS);
    setState(1, LVIS_SELECTED | LVIS_FOCUSED);
    // A long label wraps under a large icon and is cut to its cell beside a small one.
    LVITEMA text{};
    // The structure is otherwise zero, so the sub-item is 0 and the text replaces the item's own
    // label.
    text.pszText = const_cast<char*>("Bac manuel du haut, papier fort");
    SendMessageA(lv_, LVM_SETITEMTEXTA, 4, reinterpret_cast<LPARAM>(&text));
    settle();
    // The view's number is in the name, so the three pictures do not overwrite each other.
    const std::string name = "pallux-listview-" + std::to_string(row.view) + ".png";
    const QImage shot = screenshot(lv_, name.c_str());
    // The pictures of the view's image list: red large icons, blue small ones.
    const QColor expected = row.view == LVS_ICON ? QColor(Qt::red) : QColor(Qt::blue);
    const QPoint icon0 = part(0, LVIR_ICON).center();
    // The picture is of the control itself, so points from part() can be used as pixel positions
    // without conversion.
    EXPECT_EQ(shot.pixelColor(icon0), expected);
    const QPoint icon6 = part(6, LVIR_ICON).center();
    EXPECT_EQ(shot.pixelColor(icon6), expected);
    // The selected label is filled; an unselected one shows the background between letters.
    const QRect label = part(1, LVIR_LABEL);
    // Both samples are one pixel inside the label's corner, a place letters are unlikely to reach,
    // so the fill is compared with the plain background.
    EXPECT_NE(shot.pixelColor(label.left() + 1, label.top() + 1),
              shot.pixelColor(part(3, LVIR_LABEL).left() + 1, part(3, LVIR_LABEL).top() + 1));
    DestroyWindow(lv_);
  }
}

}  // namespace
}  // namespace pallux::ui::testing
