// The LISTBOX class over QListWidget: plain, sorted, multiple and extended selection,
// owner-drawn fixed and variable height, horizontal extent; LB_* messages and LBN_*
// notifications (with LBS_NOTIFY; changes made by the program notify nothing).
#include <QListWidget>
#include <QScrollBar>
#include <cstring>

#include "platform/ui/controls/list_items.h"

namespace pallux::ui::detail {
namespace {

struct ListBoxState final : ControlState {
  // Set by LB_SETITEMHEIGHT and read again by insert, so that later items follow it too.
  int itemHeight = 0;  // 0: the font's
  int extent = 0;
  // Null unless the list was created owner-drawn; the list widget is its QObject parent and
  // deletes it.
  OwnerDrawDelegate* delegate = nullptr;
};

// An owner-drawn list without LBS_HASSTRINGS keeps the caller's value in kItemDataRole in place of
// a text. Insertion, search and text retrieval all branch on this.
bool hasStrings(DWORD style) {
  return !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
}

bool multiple(DWORD style) {
  return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

QString textAt(QListWidget* list, int i) {
  return list->item(i)->text();
}

// The message carries no buffer size, so the caller must provide enough room, as told by
// LB_GETTEXTLEN. A list without strings copies out the raw pointer-sized value and returns its
// size.
LRESULT itemText(QListWidget* list, DWORD style, int i, LPARAM buffer) {
  if (i < 0 || i >= list->count()) return LB_ERR;
  if (!hasStrings(style)) {
    // Owner-drawn lists without strings give the item's data.
    auto data = static_cast<ULONG_PTR>(list->item(i)->data(kItemDataRole).toLongLong());
    if (buffer != 0) std::memcpy(reinterpret_cast<void*>(buffer), &data, sizeof data);
    return sizeof data;
  }
  return copyTextOut(fromQString(list->item(i)->text()), buffer, SIZE_MAX / 4);
}

// Reads the item's data, so it must run while the item is still in the list at index i. Plain
// lists send nothing.
void deleteItemOf(HWND hwnd, QListWidget* list, int i) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) return;
  DELETEITEMSTRUCT d{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i), hwnd,
                     static_cast<ULONG_PTR>(list->item(i)->data(kItemDataRole).toLongLong())};
  if (HWND parent = GetParent(hwnd))
    SendMessageA(parent, WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

// A negative `at` lets the style choose the place: the end, the sorted position by text, or the
// one the parent picks by comparing data. Returns the index the item got.
int insert(HWND hwnd, QListWidget* list, int at, LPARAM value) {
  auto window = findWindow(hwnd);
  DWORD style = window->style;
  auto* state = controlState<ListBoxState>(hwnd);
  auto* item = new QListWidgetItem();
  if (hasStrings(style)) {
    item->setText(toQString(textParam(value)));
    item->setData(kItemDataRole, 0);
  } else {
    item->setData(kItemDataRole, static_cast<qlonglong>(value));
  }
  // LB_INSERTSTRING passes an index that is never negative, so it bypasses sorting even in an
  // LBS_SORT list.
  if (at < 0) {
    if (!(style & LBS_SORT))
      at = list->count();
    else if (hasStrings(style))
      at = sortedPosition(
          list->count(), [&](int i) { return textAt(list, i); }, item->text());
    else
      at = comparedPosition(
          hwnd, ODT_LISTBOX, list->count(),
          [&](int i) {
            return static_cast<ULONG_PTR>(list->item(i)->data(kItemDataRole).toLongLong());
          },
          static_cast<ULONG_PTR>(value));
  }
  // Lasts to the end of the function, so selection signals caused by the insertion do not reach
  // the parent as LBN_SELCHANGE.
  MuteNotifications mute(hwnd);
  list->insertItem(at, item);
  // Each item is measured once, when its index is known, with the delegate's fixed height as the
  // starting value. The answer goes into the role that OwnerDrawDelegate::sizeHint reads first.
  if (style & LBS_OWNERDRAWVARIABLE) {
    UINT h = sendMeasureItem(hwnd, ODT_LISTBOX, static_cast<UINT>(at),
                             static_cast<ULONG_PTR>(item->data(kItemDataRole).toLongLong()),
                             static_cast<UINT>(state->delegate->fixedHeight));
    item->setData(kItemHeightRole, static_cast<int>(h));
  } else if (state->itemHeight > 0 || state->extent > 0) {
    item->setSizeHint(
        QSize(state->extent > 0 ? state->extent : -1,
              state->itemHeight > 0 ? state->itemHeight : list->fontMetrics().height()));
  }
  return at;
}

bool isSelected(QListWidget* list, int i) {
  return list->item(i)->isSelected();
}

// A negative index drops both the selection and the current item, because LB_GETCURSEL looks at
// both. NoUpdate keeps the second step from touching the selection again.
void setCurrent(QListWidget* list, int i) {
  if (i < 0) {
    list->clearSelection();
    list->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    return;
  }
  list->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

QWidget* makeListBoxWidget(HWND hwnd, DWORD style, QWidget* parent) {
  auto* list = new QListWidget(parent);
  // The first matching style wins: LBS_NOSEL beats the others, and LBS_EXTENDEDSEL beats
  // LBS_MULTIPLESEL when both are set.
  list->setSelectionMode((style & LBS_NOSEL)         ? QAbstractItemView::NoSelection
                         : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                         : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                     : QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
  list->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  // Variable owner-drawn items differ in height, so the view must ask for the size of each one.
  list->setUniformItemSizes(false);
  return list;
}

LRESULT CALLBACK listBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* list = qobject_cast<QListWidget*>(window ? window->widget.data() : nullptr);
  if (list == nullptr || !window) return defaultProc(hwnd, msg, wParam, lParam);
  DWORD style = window->style;
  auto* state = controlState<ListBoxState>(hwnd);
  int count = list->count();
  // Going through LONG keeps the low 32 bits with their sign, so both 0xFFFFFFFF and a full-width
  // -1 become -1. Not every message has an index in wParam; those cases ignore `index` and
  // `valid`.
  auto index = static_cast<int>(static_cast<LONG>(wParam));
  bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_CREATE: {
      // The state fetched above predates this object, so the case works through `owned`. Storing
      // it in the window lets later messages find it with controlState.
      auto owned = std::make_shared<ListBoxState>();
      window->control = owned;
      window->ctlColor = WM_CTLCOLORLISTBOX;
      if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        owned->delegate = new OwnerDrawDelegate(hwnd, ODT_LISTBOX, list);
        // The parent is asked once, with the font's height as the default. A fixed-height list
        // uses the answer for all its items; a variable one uses it only as the starting value for
        // measuring each item.
        owned->delegate->fixedHeight = static_cast<int>(sendMeasureItem(
            hwnd, ODT_LISTBOX, 0, 0, static_cast<UINT>(list->fontMetrics().height())));
        list->setItemDelegate(owned->delegate);
      }
      // The style is read at each signal, so LBS_NOTIFY may be switched on or off after creation.
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, [hwnd] {
        if (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_NOTIFY) notifyParent(hwnd, LBN_SELCHANGE);
      });
      QObject::connect(list, &QListWidget::itemDoubleClicked, list, [hwnd] {
        if (GetWindowLongPtrA(hwnd, GWL_STYLE) & LBS_NOTIFY) notifyParent(hwnd, LBN_DBLCLK);
      });
      return 0;
    }
    case LB_ADDSTRING:
      return insert(hwnd, list, -1, lParam);
    case LB_INSERTSTRING:
      // -1 appends, and an index equal to count is also valid because it means the place after the
      // last item.
      if (index < -1 || index > count) return LB_ERR;
      return insert(hwnd, list, index < 0 ? count : index, lParam);
    case LB_DELETESTRING: {
      if (!valid) return LB_ERR;
      // The parent hears of the deletion first, while the item's data can still be read. takeItem
      // then hands ownership to the caller, hence the delete.
      deleteItemOf(hwnd, list, index);
      MuteNotifications mute(hwnd);
      delete list->takeItem(index);
      return list->count();
    }
    case LB_RESETCONTENT: {
      // All WM_DELETEITEM messages go out before anything is removed, so the indexes they carry
      // are still the original ones.
      for (int i = 0; i < count; ++i) deleteItemOf(hwnd, list, i);
      MuteNotifications mute(hwnd);
      list->clear();
      return 0;
    }
    case LB_GETCOUNT:
      return count;
    case LB_GETCURSEL:
      // In a multiple-selection list the current row is the caret and counts even when unselected.
      // In a single-selection list it must also be selected, since LB_SETCARETINDEX can move the
      // row alone.
      if (multiple(style)) return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
      return list->currentRow() >= 0 && isSelected(list, list->currentRow()) ? list->currentRow()
                                                                             : LB_ERR;
    case LB_SETCURSEL: {
      if (multiple(style)) return LB_ERR;
      MuteNotifications mute(hwnd);
      // An index out of range, -1 included, clears the selection. The result is then LB_ERR, even
      // if clearing was what the caller wanted.
      setCurrent(list, valid ? index : -1);
      return valid ? index : LB_ERR;
    }
    case LB_GETSEL:
      return valid ? (isSelected(list, index) ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
      if (!multiple(style)) return LB_ERR;
      // Here the index is in lParam and the new state in wParam, so `index` and `valid` do not
      // apply. A target of -1 means every item.
      auto target = static_cast<int>(lParam);
      if (target < -1 || target >= count) return LB_ERR;
      MuteNotifications mute(hwnd);
      for (int i = 0; i < count; ++i)
        if (target == -1 || i == target) list->item(i)->setSelected(wParam != 0);
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!multiple(style)) return LB_ERR;
      return static_cast<LRESULT>(list->selectedItems().size());
    }
    case LB_GETSELITEMS: {
      if (!multiple(style)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // wParam is the capacity of the caller's array. With items 1, 4 and 6 selected and room for
      // two, it writes 1 and 4 and returns 2.
      for (int i = 0; i < count && n < static_cast<int>(wParam); ++i)
        if (isSelected(list, i)) out[n++] = i;
      return n;
    }
    case LB_GETTEXT:
      return itemText(list, style, index, lParam);
    case LB_GETTEXTLEN:
      if (!valid) return LB_ERR;
      if (!hasStrings(style)) return sizeof(ULONG_PTR);
      return textLength(fromQString(list->item(index)->text()));
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      int found;
      if (hasStrings(style)) {
        found = findItem(
            count, [&](int i) { return textAt(list, i); }, index, toQString(textParam(lParam)),
            msg == LB_FINDSTRINGEXACT);
      } else {
        // Without strings the search is for a data value. Values are compared as decimal text and
        // always exactly, so that 4 does not match 42 as a prefix would.
        found = findItem(
            count,
            [&](int i) { return QString::number(list->item(i)->data(kItemDataRole).toLongLong()); },
            index, QString::number(static_cast<qlonglong>(lParam)), true);
      }
      if (found < 0) return LB_ERR;
      if (msg == LB_SELECTSTRING) {
        MuteNotifications mute(hwnd);
        // In a multiple-selection list the found item joins those already selected; otherwise it
        // replaces the selection.
        if (multiple(style))
          list->item(found)->setSelected(true);
        else
          setCurrent(list, found);
      }
      return found;
    }
    case LB_GETITEMDATA:
      // LB_ERR is -1, so a stored value of -1 cannot be told from a bad index by the result alone.
      return valid ? static_cast<LRESULT>(list->item(index)->data(kItemDataRole).toLongLong())
                   : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      list->item(index)->setData(kItemDataRole, static_cast<qlonglong>(lParam));
      return LB_OKAY;
    case LB_GETTOPINDEX: {
      // Probes just inside the viewport's corner. An empty list has no item there and gives 0.
      QListWidgetItem* top = list->itemAt(QPoint(1, 1));
      return top != nullptr ? list->row(top) : 0;
    }
    case LB_SETTOPINDEX:
      // Index 0 on an empty list counts as success and does nothing.
      if (!valid && !(index == 0 && count == 0)) return LB_ERR;
      if (valid) list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
      return LB_OKAY;
    // Client coordinates are the viewport's (see clientArea), as are the rectangles of
    // WM_DRAWITEM.
    case LB_GETITEMRECT: {
      if (!valid || lParam == 0) return LB_ERR;
      QRect r = list->visualItemRect(list->item(index));
      *reinterpret_cast<RECT*>(lParam) =
          RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      QListWidgetItem* it = list->itemAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      if (it != nullptr) return MAKELRESULT(list->row(it), 0);
      // The high word 1 says that the point hit no item, and the low word falls back to the last
      // one: below a list of 3 items the result is (2, 1).
      return MAKELRESULT(count > 0 ? count - 1 : 0, 1);
    }
    case LB_SETITEMHEIGHT: {
      auto h = static_cast<int>(LOWORD(lParam));
      if (h <= 0 || h > 255) return LB_ERR;
      // A variable-height list changes only the item at `index`; any other list ignores the index
      // and sets the height for all.
      if (style & LBS_OWNERDRAWVARIABLE) {
        if (!valid) return LB_ERR;
        list->item(index)->setData(kItemHeightRole, h);
      } else {
        state->itemHeight = h;
        // The delegate does not look at item size hints, so it needs the height in its own field.
        if (state->delegate != nullptr) state->delegate->fixedHeight = h;
        for (int i = 0; i < count; ++i)
          list->item(i)->setSizeHint(QSize(state->extent > 0 ? state->extent : -1, h));
      }
      // The view does not watch the delegate's fields, so the layout has to be asked for.
      list->doItemsLayout();
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      // An invalid index in a variable-height list falls through to the delegate's fixed height.
      if ((style & LBS_OWNERDRAWVARIABLE) && valid)
        return list->item(index)->data(kItemHeightRole).toInt();
      if (state->delegate != nullptr) return state->delegate->fixedHeight;
      return state->itemHeight > 0 ? state->itemHeight : list->fontMetrics().height();
    case LB_SETHORIZONTALEXTENT:
      state->extent = static_cast<int>(wParam);
      // Owner-drawn items get their width from here, plain ones from the size hints set below.
      if (state->delegate != nullptr) state->delegate->width = state->extent;
      for (int i = 0; i < count; ++i)
        list->item(i)->setSizeHint(QSize(state->extent, state->itemHeight > 0
                                                            ? state->itemHeight
                                                            : list->fontMetrics().height()));
      list->doItemsLayout();
      return 0;
    case LB_GETHORIZONTALEXTENT:
      return state->extent;
    case LB_GETCARETINDEX:
      // Gives 0 when there is no current row, where LB_GETCURSEL would give LB_ERR.
      return list->currentRow() >= 0 ? list->currentRow() : 0;
    case LB_SETCARETINDEX:
      if (!valid) return LB_ERR;
      // NoUpdate moves the caret without changing which items are selected.
      list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
      return LB_OKAY;
    case WM_SETREDRAW:
      list->setUpdatesEnabled(wParam != 0);
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog keyboard handling to leave the arrow keys and characters to the list.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      if (style & LBS_NOTIFY) notifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (style & LBS_NOTIFY) notifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
