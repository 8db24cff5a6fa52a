/*
 * Finds and places item texts, and stands in for the parent's drawing of owner-drawn items. The
 * list functions reach items only through a count and a callback, so they hold no state and serve
 * different widgets. The delegate turns Qt's paint request into a DRAWITEMSTRUCT for the control's
 * parent, and gets sizes from item roles and its own public fields, which the control must keep up
 * to date.
 */
#include "platform/ui/controls/list_items.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace pallux::ui::detail {

int findItem(int count, const std::function<QString(int)>& textAt, int start, const QString& text,
             bool exact) {
  if (count <= 0) return -1;
  // A start outside the list falls back to item 0. With 5 items and start 3 the order is 4, 0, 1,
  // 2, 3, so the start item itself is tried last.
  int first = start < 0 || start >= count ? 0 : start + 1;
  for (int n = 0; n < count; ++n) {
    int i = (first + n) % count;
    QString item = textAt(i);
    bool hit = exact ? item.compare(text, Qt::CaseInsensitive) == 0
                     : item.startsWith(text, Qt::CaseInsensitive);
    if (hit) return i;
  }
  return -1;
}

// Equal texts keep their order of arrival: "b" put into a, b, c gives 2. The scan relies on the
// list being sorted already.
int sortedPosition(int count, const std::function<QString(int)>& textAt, const QString& text) {
  int i = 0;
  while (i < count && textAt(i).compare(text, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

int comparedPosition(HWND control, UINT type, int count,
                     const std::function<ULONG_PTR(int)>& dataAt, ULONG_PTR data) {
  HWND parent = GetParent(control);
  // With no parent to ask, the item goes at the end.
  if (parent == nullptr) return count;
  const auto id = static_cast<UINT>(GetDlgCtrlID(control));
  int i = 0;
  for (; i < count; ++i) {
    // The new item has no index yet, so it goes in as item -1 on the left side; a negative answer
    // means it belongs before item i.
    COMPAREITEMSTRUCT c{type,      id, control, static_cast<UINT>(-1), data, static_cast<UINT>(i),
                        dataAt(i), 0};
    if (SendMessageA(parent, WM_COMPAREITEM, id, reinterpret_cast<LPARAM>(&c)) < 0) break;
  }
  return i;
}

void OwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  UINT state = 0;
  if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
  if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
  if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
  QRect r = option.rect;
  DRAWITEMSTRUCT item{type_,
                      0,
                      static_cast<UINT>(index.row()),
                      ODA_DRAWENTIRE,
                      state,
                      nullptr,
                      nullptr,
                      RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()},
                      static_cast<ULONG_PTR>(index.data(kItemDataRole).toLongLong())};
  // The item is painted on the view's viewport (an open combo box's list is a window of its own).
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  painter->save();
  sendDrawItem(control_, painter, item, view != nullptr ? view->viewport() : nullptr);
  painter->restore();
}

QSize OwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QVariant h = index.data(kItemHeightRole);
  // A width of 0 means none was set, and the view's own width is used.
  return QSize(width > 0 ? width : option.rect.width(), h.isValid() ? h.toInt() : fixedHeight);
}

}  // namespace pallux::ui::detail
