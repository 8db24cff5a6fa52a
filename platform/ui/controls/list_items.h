// What list boxes and combo boxes share: finding and sorting item texts the Windows way, and
// the delegate that has the parent draw and measure owner-drawn items.
#pragma once

#include <QAbstractItemDelegate>
#include <QString>
#include <functional>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {

constexpr int kItemDataRole = Qt::UserRole;
constexpr int kItemHeightRole = Qt::UserRole + 1;

// LB_FINDSTRING / CB_FINDSTRING and their EXACT forms: the search starts after `start` (-1: at
// the top), wraps round, and compares without regard to case; a prefix matches unless exact.
int findItem(int count, const std::function<QString(int)>& textAt, int start, const QString& text,
             bool exact);
// Where a text goes in a sorted list: after every item that sorts before it or equal to it.
int sortedPosition(int count, const std::function<QString(int)>& textAt, const QString& text);

// Where an item goes in a sorted owner-drawn list without strings: after every item the parent
// (asked by WM_COMPAREITEM) does not put after it.
int comparedPosition(HWND control, UINT type, int count,
                     const std::function<ULONG_PTR(int)>& dataAt, ULONG_PTR data);

// Draws items by WM_DRAWITEM to the control's parent; the height of an item is its height role,
// else the fixed height given.
class OwnerDrawDelegate final : public QAbstractItemDelegate {
 public:
  OwnerDrawDelegate(HWND control, UINT type, QObject* parent)
      : QAbstractItemDelegate(parent), control_(control), type_(type) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int fixedHeight = 16;
  int width = 0;

 private:
  HWND control_;
  UINT type_;
};

}  // namespace pallux::ui::detail
