/*
 * Draws the rows of the owner-drawn profile list and measures them for horizontal scrolling. Both
 * jobs take the font from the list's widget and choose the weight by comparing the row's index
 * with boldItems, so the measured width fits the painted text. Row texts are converted from ANSI
 * to UTF-16 for Qt.
 */
#include "gamma/controls/profile_list.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/ui/core/winuser.h"

namespace pallux::gamma {

namespace {

QColor sysColor(int index) {
  const COLORREF c = GetSysColor(index);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                static_cast<int>(c >> 16 & 0xFF));
}

QString fromAnsi(const char* text) {
  return QString::fromStdU16String(base::ansiToWide(text));
}

}  // namespace

void MyListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  QPainter* painter = pallux::ui::painterOfDc(item->hDC);
  if (painter == nullptr) return;
  const RECT& rc = item->rcItem;
  const QRect r(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  auto focusRect = [&] {
    painter->save();
    painter->setPen(QPen(sysColor(COLOR_WINDOWTEXT), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
  };
  // An id of -1 means the list is empty: there is no row to draw, just the focus mark.
  if (item->itemID == static_cast<UINT>(-1)) {
    if (item->itemAction & ODA_FOCUS) focusRect();
    return;
  }
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // An unselected row is filled just on a selection change, to wipe the old highlight; a full draw
  // leaves its background alone.
  if (selected && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
    painter->fillRect(r, sysColor(COLOR_HIGHLIGHT));
  else if (!selected && (item->itemAction & ODA_SELECT))
    painter->fillRect(r, sysColor(COLOR_WINDOW));
  if (item->itemAction & ODA_FOCUS) focusRect();

  painter->save();
  painter->setPen(selected                           ? sysColor(COLOR_HIGHLIGHTTEXT)
                  : (item->itemState & ODS_DISABLED) ? sysColor(COLOR_GRAYTEXT)
                                                     : sysColor(COLOR_WINDOWTEXT));
  QWidget* widget = pallux::ui::widgetOf(m_hWnd);
  QFont font = widget != nullptr ? widget->font() : painter->font();
  // Weight goes by position, not by text: with boldItems at 3, rows 0 to 2 are bold.
  font.setBold(static_cast<int>(item->itemID) < boldItems);
  painter->setFont(font);
  CString text;
  GetText(static_cast<int>(item->itemID), text);
  painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fromAnsi(text));
  painter->restore();
}

int MyListBox::WidestItem() {
  QWidget* widget = pallux::ui::widgetOf(m_hWnd);
  if (widget == nullptr) return 0;
  QFont bold = widget->font();
  bold.setBold(true);
  const QFontMetrics plainMetrics(widget->font()), boldMetrics(bold);
  int widest = 0;
  // An empty list skips the loop and gives 2; a list without a widget has already returned 0.
  for (int i = 0; i < GetCount(); ++i) {
    CString text;
    GetText(i, text);
    const QFontMetrics& m = i < boldItems ? boldMetrics : plainMetrics;
    widest = std::max(widest, m.horizontalAdvance(fromAnsi(text)));
  }
  return widest + 2;
}

}  // namespace pallux::gamma
