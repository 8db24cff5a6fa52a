// Where the icon, small-icon and list views of the list view control put their items: a grid of
// equal cells filled row by row (icon and small-icon views) or column by column (list view), the
// icon and label inside each cell, what a point hits and where the arrow keys go.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/common_controls/commctrl.h"

namespace pallux::ui::detail {

class ItemLayout {
 public:
  // view: LVS_ICON, LVS_SMALLICON or LVS_LIST; icon: the size of the view's images (empty
  // without an image list); area: the size of the visible part; columnWidth: the list view's
  // column width set by the program, 0 for one as wide as the widest item.
  ItemLayout(DWORD view, QSize icon, const QFontMetrics& metrics, int count,
             std::function<QString(int)> labelAt, QSize area, int columnWidth);

  // The default width of the icon view's cells (and the least of the small-icon view's).
  static constexpr int kIconSpacing = 75;

  QSize cell() const { return cell_; }
  // Items per row, or per column in the list view.
  int perLine() const { return perLine_; }
  QSize contentSize() const;
  // The cell of an item and the item of a cell (-1: none); rows and columns count from 0.
  QPoint gridOf(int index) const;
  int itemAt(int row, int column) const;
  QRect cellRect(int index) const;

  // The parts of an item in content coordinates (LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL,
  // LVIR_SELECTBOUNDS), where its picture goes and where its text is written.
  QRect part(int index, int which) const;
  QRect picture(int index) const;
  QRect text(int index) const;
  // The item at a point in content coordinates and LVHT_ONITEMICON, LVHT_ONITEMLABEL or
  // LVHT_NOWHERE in *flags; -1 when no item is there.
  int hit(QPoint p, UINT* flags) const;
  // Where an arrow, Home, End, Page Up or Page Down key moves the focus from an item; the item
  // itself when there is nowhere to go.
  int moveFrom(int index, UINT key) const;
  // The lines of an item's text as they are written: under a large icon wrapped at the spaces
  // (two lines at most), beside a small one a single line; cut short with an ellipsis when the
  // text needs more room.
  QStringList lines(int index) const;
  // Flags for writing each line in its part of the text rectangle.
  int textFlags() const;

 private:
  int labelWidth(int index) const;
  int iconWidth() const;
  int wrapWidth() const;

  DWORD view_;
  QSize icon_;
  QFontMetrics metrics_;
  int count_;
  std::function<QString(int)> labelAt_;
  QSize area_;
  QSize cell_;
  int perLine_ = 1;
};

}  // namespace pallux::ui::detail
