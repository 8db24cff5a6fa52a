/*
 * Works out where list view items go from measurements taken once. The constructor derives a cell
 * size and a number of items per line from the icon size, font, labels and visible area; later
 * calls compute positions from those two and store nothing per item. gridOf and itemAt convert
 * between an index and its cell, and part builds the rectangles that picture, text and hit rely
 * on. Labels are read again through labelAt_ on demand, while the cell size stays as first
 * measured.
 */
#include "platform/ui/common_controls/listview_layout.h"

#include <algorithm>

namespace pallux::ui::detail {
namespace {

constexpr int kIconPad = 3;     // above and below a large icon
constexpr int kLabelLines = 2;  // lines of a label under a large icon
constexpr int kRowGap = 4;      // between rows of large icons
constexpr int kTextPad = 2;     // each side of a label's text
constexpr int kItemGap = 6;     // between items side by side in the small-icon and list views

}  // namespace

ItemLayout::ItemLayout(DWORD view, QSize icon, const QFontMetrics& metrics, int count,
                       std::function<QString(int)> labelAt, QSize area, int columnWidth)
    : view_(view),
      icon_(icon.isValid() ? icon : QSize(0, 0)),
      metrics_(metrics),
      count_(std::max(count, 0)),
      labelAt_(std::move(labelAt)),
      area_(area) {
  const int line = metrics_.lineSpacing();
  if (view_ == LVS_ICON) {
    // A 32 by 32 icon with a line spacing of 13 gets a cell max(75, 48) = 75 wide and 32 + 6 + 26
    // + 2 + 4 = 70 high.
    cell_ = QSize(std::max(kIconSpacing, icon_.width() + 16),
                  icon_.height() + 2 * kIconPad + kLabelLines * line + 2 + kRowGap);
  } else {
    int widest = 0;
    // Measuring calls labelAt_ for each item, so a list view with a set column width skips it.
    if (view_ == LVS_SMALLICON || columnWidth <= 0)
      for (int i = 0; i < count_; ++i) widest = std::max(widest, iconWidth() + labelWidth(i));
    const int width = view_ == LVS_SMALLICON ? std::max(kIconSpacing, widest + kItemGap)
                      : columnWidth > 0      ? columnWidth
                                             : std::max(widest + kItemGap, 16);
    cell_ = QSize(width, std::max(icon_.height(), line) + 2);
  }
  // A partly visible cell does not count, but the result is at least 1 because the index
  // arithmetic divides by it.
  perLine_ = view_ == LVS_LIST ? std::max(1, area_.height() / cell_.height())
                               : std::max(1, area_.width() / cell_.width());
}

int ItemLayout::iconWidth() const {
  return icon_.width() > 0 ? icon_.width() + 2 : 0;
}

int ItemLayout::labelWidth(int index) const {
  return metrics_.horizontalAdvance(labelAt_(index)) + 2 * kTextPad;
}

QSize ItemLayout::contentSize() const {
  // Rounds up: 7 items at 3 per line take (7 + 2) / 3 = 3 lines, and no items take 0.
  const int lines = (count_ + perLine_ - 1) / perLine_;
  if (view_ == LVS_LIST) return QSize(lines * cell_.width(), perLine_ * cell_.height());
  return QSize(perLine_ * cell_.width(), lines * cell_.height());
}

QPoint ItemLayout::gridOf(int index) const {
  // The point is (column, row). At 3 per line, item 7 is 1 along and 2 across: column 1, row 2, or
  // column 2, row 1 in the list view.
  const int along = index % perLine_, across = index / perLine_;
  return view_ == LVS_LIST ? QPoint(across, along) : QPoint(along, across);
}

int ItemLayout::itemAt(int row, int column) const {
  if (row < 0 || column < 0) return -1;
  const bool list = view_ == LVS_LIST;
  // Without this check, column 3 of row 0 at 3 per line would name item 3, which starts the next
  // row.
  if ((list ? row : column) >= perLine_) return -1;
  const int index = list ? column * perLine_ + row : row * perLine_ + column;
  return index < count_ ? index : -1;
}

QRect ItemLayout::cellRect(int index) const {
  const QPoint g = gridOf(index);
  return QRect(QPoint(g.x() * cell_.width(), g.y() * cell_.height()), cell_);
}

QRect ItemLayout::part(int index, int which) const {
  const QRect cell = cellRect(index);
  QRect icon, label;
  if (view_ == LVS_ICON) {
    icon = QRect(cell.left(), cell.top(), cell.width(), icon_.height() + 2 * kIconPad);
    // Only the icon view may call lines here: in the other views lines asks part for the label's
    // width, and the two would recurse endlessly.
    const QStringList text = lines(index);
    int width = 0;
    for (const QString& line : text) width = std::max(width, metrics_.horizontalAdvance(line));
    // A cell of 75 wraps at 69, so the label is at most 73 wide and keeps 1 pixel on each side.
    width = std::min(width, wrapWidth()) + 2 * kTextPad;
    label = QRect(cell.left() + (cell.width() - width) / 2, icon.bottom() + 1, width,
                  static_cast<int>(std::max<qsizetype>(text.size(), 1)) * metrics_.lineSpacing() +
                      2);
  } else {
    icon = QRect(cell.left(), cell.top(), iconWidth(), cell.height());
    // The inner max keeps clamp's upper bound from falling below 0 when the icon is wider than the
    // cell.
    const int width = std::clamp(labelWidth(index), 0, std::max(cell.width() - iconWidth(), 0));
    label = QRect(icon.right() + 1, cell.top(), width, cell.height());
  }
  switch (which) {
    case LVIR_ICON:
      return icon;
    case LVIR_LABEL:
      return label;
    default:
      return icon.united(label);
  }
}

QRect ItemLayout::picture(int index) const {
  const QRect icon = part(index, LVIR_ICON);
  if (view_ == LVS_ICON)
    return QRect(QPoint(icon.left() + (icon.width() - icon_.width()) / 2, icon.top() + kIconPad),
                 icon_);
  return QRect(QPoint(icon.left() + 1, icon.top() + (icon.height() - icon_.height()) / 2), icon_);
}

QRect ItemLayout::text(int index) const {
  return part(index, LVIR_LABEL).adjusted(kTextPad, view_ == LVS_ICON ? 1 : 0, -kTextPad, 0);
}

int ItemLayout::wrapWidth() const {
  return cell_.width() - 2 * kTextPad - 2;
}

QStringList ItemLayout::lines(int index) const {
  QString rest = labelAt_(index);
  if (view_ != LVS_ICON) {
    const int room = part(index, LVIR_LABEL).width() - 2 * kTextPad;
    return {metrics_.elidedText(rest, Qt::ElideRight, std::max(room, 0))};
  }
  const int room = wrapWidth();
  QStringList out;
  while (out.size() < kLabelLines - 1 && !rest.isEmpty()) {
    // The most whole words that fit on the line.
    int cut = -1;
    // The end of the text counts as a break, so text that fits whole gives cut = size and leaves
    // nothing for a second line.
    for (int i = 0; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != QLatin1Char(' ')) continue;
      if (metrics_.horizontalAdvance(rest.left(i)) > room) break;
      cut = i;
    }
    if (cut <= 0) break;  // a word wider than the cell: the last line cuts it
    out << rest.left(cut);
    rest = rest.mid(cut + 1);
  }
  if (!rest.isEmpty()) out << metrics_.elidedText(rest, Qt::ElideRight, room);
  return out;
}

int ItemLayout::textFlags() const {
  return view_ == LVS_ICON ? Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine
                           : Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
}

int ItemLayout::hit(QPoint p, UINT* flags) const {
  *flags = LVHT_NOWHERE;
  // Integer division truncates toward zero, so -5 would otherwise land in the first row or column.
  if (p.x() < 0 || p.y() < 0) return -1;
  const int index = itemAt(p.y() / cell_.height(), p.x() / cell_.width());
  if (index < 0) return -1;
  if (part(index, LVIR_ICON).contains(p))
    *flags = LVHT_ONITEMICON;
  else if (part(index, LVIR_LABEL).contains(p))
    *flags = LVHT_ONITEMLABEL;
  // A point in the cell but outside both parts, such as beside a short label, is a miss.
  return *flags == LVHT_NOWHERE ? -1 : index;
}

int ItemLayout::moveFrom(int index, UINT key) const {
  if (count_ == 0) return -1;
  if (index < 0 || index >= count_) return 0;
  if (key == VK_HOME) return 0;
  if (key == VK_END) return count_ - 1;
  if (key == VK_PRIOR || key == VK_NEXT) {
    // A page is as many rows (columns in the list view) as are wholly visible.
    const bool list = view_ == LVS_LIST;
    const int lines = list ? area_.width() / cell_.width() : area_.height() / cell_.height();
    const int step = std::max(lines, 1) * perLine_;
    // With 4 per line and 3 visible rows a page is 12 items: Page Down from 5 gives 17, or 14 if
    // there are only 15 items.
    return std::clamp(index + (key == VK_NEXT ? step : -step), 0, count_ - 1);
  }
  const QPoint g = gridOf(index);
  const int dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
  const int dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
  // Arrows do not wrap. With 7 items at 3 per line, Down from 5 would reach cell 8, which is
  // empty, so the focus stays on 5.
  const int next = itemAt(g.y() + dy, g.x() + dx);
  return next >= 0 ? next : index;
}

}  // namespace pallux::ui::detail
