// The list view common control over QTreeWidget: columns, items with sub-item texts, data,
// images and states (several selected, one focused), label editing, sorting by the program's
// comparison; LVN_* and NM_* notifications through WM_NOTIFY. The report view is Qt's tree; the
// icon, small-icon and list views lay the same items out in a grid of their own (ItemLayout),
// painted, clicked and moved through here. The view follows the window's style.
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/common_controls/listview_layout.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {
namespace {

constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED;

struct Item {
  std::vector<QString> texts;
  LPARAM param = 0;
  int image = -1;
  UINT state = 0;
};

struct ListViewState final : ControlState {
  std::vector<Item> items;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD extended = 0;
  bool syncing = false;
  HWND editor = nullptr;
  int editing = -1;
  WNDPROC editorProc = nullptr;
  QTreeWidgetItem* focusedAtPress = nullptr;  // the focused item when the mouse went down
  int presses = 0;                            // mouse presses on the items so far
  // The selection mark: the item the user last moved the focus to (a click or a key), or -1.
  // The program's own state changes leave it; it follows insertions and deletions.
  int mark = -1;
  int listColumnWidth = 0;    // the list view's column width set by the program (0: automatic)
  int pressed = -1;           // the item the left button went down on, in the drawn views
  bool clickPending = false;  // the left button is down and no double click came yet
};

QString labelOf(const Item& item) {
  return item.texts.empty() ? QString() : item.texts[0];
}

// The tree of the report view, which draws, scrolls and lays out the other views itself.
class ListViewWidget final : public QTreeWidget {
 public:
  ListViewWidget(HWND hwnd, QWidget* parent) : QTreeWidget(parent), hwnd_(hwnd) {}

  // LVS_ICON, LVS_REPORT, LVS_SMALLICON or LVS_LIST.
  DWORD view() const { return view_; }
  bool drawn() const { return view_ != LVS_REPORT; }
  // Takes the view and the options of a window style.
  void setStyle(DWORD style);
  // The layout of the items in one of the drawn views, at the present size.
  ItemLayout layout(DWORD view) const;
  // From the drawn views' content coordinates to the control's client coordinates.
  QPoint contentOrigin() const;
  void ensureVisible(int index);
  // The items, their texts or images changed: the scroll range and the picture follow.
  void relayout();
  void scrollTo(const QModelIndex& index, ScrollHint hint) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void paintItem(QPainter& painter, const ItemLayout& layout, int index, const Item& item,
                 QPoint shift, bool showSelection);

  HWND hwnd_;
  DWORD view_ = LVS_REPORT;
};

ListViewWidget* viewOf(HWND hwnd) {
  return dynamic_cast<ListViewWidget*>(widgetOf(hwnd));
}

void ListViewWidget::setStyle(DWORD style) {
  const bool newView = view_ != (style & LVS_TYPEMASK);
  view_ = style & LVS_TYPEMASK;
  setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                           : QAbstractItemView::ExtendedSelection);
  setHeaderHidden(drawn() || (style & LVS_NOCOLUMNHEADER));
  header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
  // The icon views grow downwards, the list view sideways.
  setHorizontalScrollBarPolicy(view_ == LVS_ICON || view_ == LVS_SMALLICON ? Qt::ScrollBarAlwaysOff
                                                                          : Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(view_ == LVS_LIST ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  if (newView) {
    // Scroll positions mean pixels in the drawn views and rows in the report.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  updateGeometries();
  viewport()->update();
}

ItemLayout ListViewWidget::layout(DWORD view) const {
  auto* s = controlState<ListViewState>(hwnd_);
  QSize icon;
  int cx = 0, cy = 0;
  if (s != nullptr &&
      ImageList_GetIconSize(s->images[view == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL], &cx, &cy))
    icon = QSize(cx, cy);
  else if (view == LVS_ICON)
    icon = QSize(32, 32);  // large icons keep their place without an image list
  const int count = s != nullptr ? static_cast<int>(s->items.size()) : 0;
  return ItemLayout(
      view, icon, fontMetrics(), count,
      [s](int i) { return labelOf(s->items[static_cast<std::size_t>(i)]); }, viewport()->size(),
      s != nullptr ? s->listColumnWidth : 0);
}

QPoint ListViewWidget::contentOrigin() const {
  return viewport()->mapTo(this, QPoint(0, 0)) -
         QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ListViewWidget::ensureVisible(int index) {
  updateGeometries();
  // Whole cells come into sight: the list view scrolls by columns.
  const QRect r = layout(view_).cellRect(index);
  const bool across = view_ == LVS_LIST;
  QScrollBar* bar = across ? horizontalScrollBar() : verticalScrollBar();
  const int first = across ? r.left() : r.top(), last = across ? r.right() : r.bottom();
  const int room = across ? viewport()->width() : viewport()->height();
  int value = bar->value();
  if (last >= value + room) value = last - room + 1;
  if (first < value) value = first;
  bar->setValue(value);
}

void ListViewWidget::relayout() {
  if (!drawn()) return;
  updateGeometries();
  viewport()->update();
}

void ListViewWidget::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!drawn()) return QTreeWidget::scrollTo(index, hint);
  if (index.isValid()) ensureVisible(index.row());
}

void ListViewWidget::updateGeometries() {
  if (!drawn()) return QTreeWidget::updateGeometries();
  const ItemLayout items = layout(view_);
  const QSize content = items.contentSize(), room = viewport()->size();
  const bool across = view_ == LVS_LIST;
  QScrollBar* bar = across ? horizontalScrollBar() : verticalScrollBar();
  QScrollBar* other = across ? verticalScrollBar() : horizontalScrollBar();
  bar->setRange(0, std::max(0, across ? content.width() - room.width()
                                      : content.height() - room.height()));
  bar->setPageStep(across ? room.width() : room.height());
  bar->setSingleStep(across ? items.cell().width() : items.cell().height());
  other->setRange(0, 0);
  QAbstractItemView::updateGeometries();
}

void ListViewWidget::focusInEvent(QFocusEvent* event) {
  // Qt's tree would make its first item current; a list view leaves the items as they are.
  if (!drawn()) return QTreeWidget::focusInEvent(event);
  QWidget::focusInEvent(event);
  viewport()->update();
}

void ListViewWidget::scrollContentsBy(int dx, int dy) {
  if (!drawn()) return QTreeWidget::scrollContentsBy(dx, dy);
  viewport()->update();
}

void ListViewWidget::paintEvent(QPaintEvent* event) {
  if (!drawn()) return QTreeWidget::paintEvent(event);
  auto* s = controlState<ListViewState>(hwnd_);
  if (s == nullptr) return;
  QPainter painter(viewport());
  const ItemLayout items = layout(view_);
  const QPoint shift = -QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // Without the focus the selection shows only with LVS_SHOWSELALWAYS, in the face colour.
  const bool showSelection =
      hasFocus() || (GetWindowLongPtrA(hwnd_, GWL_STYLE) & LVS_SHOWSELALWAYS) != 0;
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i)
    if (items.part(i, LVIR_BOUNDS).translated(shift).intersects(event->rect()))
      paintItem(painter, items, i, s->items[static_cast<std::size_t>(i)], shift, showSelection);
}

void ListViewWidget::paintItem(QPainter& painter, const ItemLayout& items, int index,
                               const Item& item, QPoint shift, bool showSelection) {
  auto* s = controlState<ListViewState>(hwnd_);
  const bool selected = showSelection && (item.state & LVIS_SELECTED);
  QImage picture;
  if (item.image >= 0 &&
      imageListPicture(s->images[view_ == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL], item.image,
                       &picture)) {
    if (selected && hasFocus()) {
      // A selected icon is blended half with the highlight colour.
      picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      QPainter tint(&picture);
      tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      QColor highlight = palette().color(QPalette::Highlight);
      highlight.setAlphaF(0.5);
      tint.fillRect(picture.rect(), highlight);
    }
    painter.drawImage(items.picture(index).translated(shift).topLeft(), picture);
  }
  const QRect label = items.part(index, LVIR_LABEL).translated(shift);
  const QRect text = items.text(index).translated(shift);
  QColor ink = palette().color(QPalette::Text);
  if (selected) {
    painter.fillRect(label, hasFocus() ? palette().color(QPalette::Highlight)
                                       : sysColor(COLOR_BTNFACE));
    if (hasFocus()) ink = palette().color(QPalette::HighlightedText);
  }
  painter.setPen(ink);
  const QStringList lines = items.lines(index);
  const int line = view_ == LVS_ICON ? fontMetrics().lineSpacing() : text.height();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    painter.drawText(QRect(text.left(), text.top() + i * line, text.width(), line),
                     items.textFlags(), lines[i]);
  if (hasFocus() && (item.state & LVIS_FOCUSED)) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = label;
    frame.backgroundColor = selected ? palette().color(QPalette::Highlight)
                                     : palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  }
}

QTreeWidget* treeOf(HWND hwnd) {
  return qobject_cast<QTreeWidget*>(widgetOf(hwnd));
}

// The drawn views show a change of the items' states.
void repaint(HWND hwnd) {
  if (auto* view = viewOf(hwnd); view != nullptr && view->drawn()) view->viewport()->update();
}

void relayout(HWND hwnd) {
  if (auto* view = viewOf(hwnd)) view->relayout();
}

void notifyChanged(HWND hwnd, int index, UINT oldState, UINT newState) {
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  if (auto* s = controlState<ListViewState>(hwnd);
      s != nullptr && index >= 0 && index < static_cast<int>(s->items.size()))
    nm.lParam = s->items[static_cast<std::size_t>(index)].param;
  notifyParent(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

// Qt's selection and current item, as the user changed them, become item states.
void syncFromQt(HWND hwnd) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  if (s == nullptr || tree == nullptr || s->syncing) return;
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
    QTreeWidgetItem* it = tree->topLevelItem(i);
    UINT now =
        (it->isSelected() ? LVIS_SELECTED : 0) | (tree->currentItem() == it ? LVIS_FOCUSED : 0);
    UINT old = s->items[static_cast<std::size_t>(i)].state & kStateBits;
    if (now == old) continue;
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) s->mark = i;
    s->items[static_cast<std::size_t>(i)].state =
        (s->items[static_cast<std::size_t>(i)].state & ~kStateBits) | now;
    notifyChanged(hwnd, i, old, now);
    s = controlState<ListViewState>(hwnd);
    if (s == nullptr) return;
  }
  repaint(hwnd);
}

void showItem(HWND hwnd, int index) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  QTreeWidgetItem* it = tree->topLevelItem(index);
  const Item& item = s->items[static_cast<std::size_t>(index)];
  for (int c = 0; c < tree->columnCount(); ++c)
    it->setText(c, static_cast<std::size_t>(c) < item.texts.size()
                       ? item.texts[static_cast<std::size_t>(c)]
                       : QString());
  QImage picture;
  HIMAGELIST list =
      s->images[LVSIL_SMALL] != nullptr ? s->images[LVSIL_SMALL] : s->images[LVSIL_NORMAL];
  if (item.image >= 0 && pallux::ui::imageListPicture(list, item.image, &picture))
    it->setIcon(0, QIcon(QPixmap::fromImage(picture)));
  else
    it->setIcon(0, QIcon());
}

// Puts the item states into Qt's selection without telling anyone.
void showStates(HWND hwnd) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  s->syncing = true;
  QTreeWidgetItem* focused = nullptr;
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
    QTreeWidgetItem* it = tree->topLevelItem(i);
    it->setSelected((s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED) != 0);
    if (s->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) focused = it;
  }
  tree->setCurrentItem(focused, 0, QItemSelectionModel::NoUpdate);
  s->syncing = false;
  repaint(hwnd);
}

void setState(HWND hwnd, int index, UINT state, UINT mask) {
  auto* s = controlState<ListViewState>(hwnd);
  auto& items = s->items;
  UINT old = items[static_cast<std::size_t>(index)].state;
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return;
  // Only one item has the focus; a single-selection list has one selected.
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  std::vector<std::pair<int, UINT>> others;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (i == index) continue;
    UINT clear = 0;
    if ((now & LVIS_FOCUSED) && (items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED))
      clear |= LVIS_FOCUSED;
    if ((style & LVS_SINGLESEL) && (now & LVIS_SELECTED) &&
        (items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
      clear |= LVIS_SELECTED;
    if (clear != 0) others.push_back({i, clear});
  }
  for (auto [i, clear] : others) {
    UINT before = items[static_cast<std::size_t>(i)].state;
    items[static_cast<std::size_t>(i)].state &= ~clear;
    showStates(hwnd);
    notifyChanged(hwnd, i, before, before & ~clear);
    s = controlState<ListViewState>(hwnd);
    if (s == nullptr) return;
  }
  s->items[static_cast<std::size_t>(index)].state = now;
  showStates(hwnd);
  notifyChanged(hwnd, index, old, now);
}

template <class ITEM>
LRESULT getItem(HWND hwnd, ITEM* item) {
  auto* s = controlState<ListViewState>(hwnd);
  if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(s->items.size()))
    return FALSE;
  const Item& it = s->items[static_cast<std::size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    QString text = static_cast<std::size_t>(item->iSubItem) < it.texts.size() && item->iSubItem >= 0
                       ? it.texts[static_cast<std::size_t>(item->iSubItem)]
                       : QString();
    copyTextOut(fromQString(text), reinterpret_cast<LPARAM>(item->pszText),
                static_cast<std::size_t>(std::max(item->cchTextMax, 0)));
  }
  if (item->mask & LVIF_PARAM) item->lParam = it.param;
  if (item->mask & LVIF_IMAGE) item->iImage = it.image;
  if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
  return TRUE;
}

template <class ITEM>
LRESULT setItem(HWND hwnd, const ITEM* item, bool textOnly) {
  auto* s = controlState<ListViewState>(hwnd);
  if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(s->items.size()) ||
      item->iSubItem < 0)
    return FALSE;
  Item& it = s->items[static_cast<std::size_t>(item->iItem)];
  if (textOnly || (item->mask & LVIF_TEXT)) {
    if (it.texts.size() <= static_cast<std::size_t>(item->iSubItem))
      it.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
    it.texts[static_cast<std::size_t>(item->iSubItem)] =
        toQString(textParam(reinterpret_cast<LPARAM>(item->pszText)));
  }
  if (!textOnly && item->iSubItem == 0) {
    if (item->mask & LVIF_PARAM) it.param = item->lParam;
    if (item->mask & LVIF_IMAGE) it.image = item->iImage;
  }
  showItem(hwnd, item->iItem);
  relayout(hwnd);
  if (!textOnly && (item->mask & LVIF_STATE))
    setState(hwnd, item->iItem, item->state, item->stateMask);
  return TRUE;
}

template <class ITEM>
LRESULT insertItem(HWND hwnd, const ITEM* item) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  if (item == nullptr || item->iSubItem != 0) return -1;
  Item it;
  if (item->mask & LVIF_TEXT)
    it.texts.push_back(toQString(textParam(reinterpret_cast<LPARAM>(item->pszText))));
  if (item->mask & LVIF_PARAM) it.param = item->lParam;
  if (item->mask & LVIF_IMAGE) it.image = item->iImage;
  int count = static_cast<int>(s->items.size());
  int at = std::clamp(item->iItem, 0, count);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    QString text = it.texts.empty() ? QString() : it.texts[0];
    bool down = (style & LVS_SORTDESCENDING) != 0;
    at = 0;
    while (at < count) {
      const auto& other = s->items[static_cast<std::size_t>(at)].texts;
      int c = (other.empty() ? QString() : other[0]).compare(text, Qt::CaseInsensitive);
      if (down ? c < 0 : c > 0) break;
      ++at;
    }
  }
  s->items.insert(s->items.begin() + at, it);
  if (s->mark >= at) ++s->mark;
  s->syncing = true;
  tree->insertTopLevelItem(at, new QTreeWidgetItem());
  s->syncing = false;
  showItem(hwnd, at);
  relayout(hwnd);
  NMLISTVIEW nm{};
  nm.iItem = at;
  notifyParent(hwnd, &nm.hdr, LVN_INSERTITEM);
  if ((item->mask & LVIF_STATE) && (item->state & item->stateMask & kStateBits))
    setState(hwnd, at, item->state, item->stateMask);
  return at;
}

template <class COLUMN>
LRESULT insertColumn(HWND hwnd, int index, const COLUMN* column) {
  QTreeWidget* tree = treeOf(hwnd);
  if (column == nullptr || index < 0) return -1;
  int count = tree->columnCount();
  if (tree->headerItem()->text(0).isEmpty() && count == 1 &&
      tree->property("palluxColumns").toInt() == 0)
    count = 0;
  index = std::min(index, count);
  QStringList labels;
  for (int c = 0; c < count; ++c) labels << tree->headerItem()->text(c);
  labels.insert(index, (column->mask & LVCF_TEXT)
                           ? toQString(textParam(reinterpret_cast<LPARAM>(column->pszText)))
                           : QString());
  std::vector<int> widths;
  for (int c = 0; c < count; ++c) widths.push_back(tree->columnWidth(c));
  widths.insert(widths.begin() + index, (column->mask & LVCF_WIDTH) ? column->cx : 50);
  tree->setColumnCount(static_cast<int>(labels.size()));
  tree->setHeaderLabels(labels);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    tree->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  if (column->mask & LVCF_FMT) {
    Qt::Alignment a = (column->fmt & 3) == LVCFMT_RIGHT    ? Qt::AlignRight
                      : (column->fmt & 3) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
    tree->headerItem()->setTextAlignment(index, a | Qt::AlignVCenter);
  }
  tree->setProperty("palluxColumns", static_cast<int>(labels.size()));
  auto* s = controlState<ListViewState>(hwnd);
  // Sub-item texts move with their columns.
  for (auto& it : s->items)
    if (index > 0 && static_cast<std::size_t>(index) <= it.texts.size())
      it.texts.insert(it.texts.begin() + index, QString());
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i) showItem(hwnd, i);
  return index;
}

// A part of an item (LVIR_*) in client coordinates. In the report view the icon and the label
// share the first column and the bounds are the whole row.
QRect itemRect(HWND hwnd, int index, int which) {
  ListViewWidget* view = viewOf(hwnd);
  if (view->drawn())
    return view->layout(view->view()).part(index, which).translated(view->contentOrigin());
  QRect row = view->visualItemRect(view->topLevelItem(index));
  row.translate(view->viewport()->mapTo(view, QPoint(0, 0)));
  if (which == LVIR_BOUNDS) return row;
  auto* s = controlState<ListViewState>(hwnd);
  int cx = 0, cy = 0;
  const bool images = ImageList_GetIconSize(s->images[LVSIL_SMALL], &cx, &cy) ||
                      ImageList_GetIconSize(s->images[LVSIL_NORMAL], &cx, &cy);
  const QRect icon(row.left(), row.top(), images ? cx + 4 : 0, row.height());
  const QRect label(icon.right() + 1, row.top(), view->columnWidth(0) - icon.width(),
                    row.height());
  if (which == LVIR_ICON) return icon;
  if (which == LVIR_LABEL) return label;
  return (s->extended & LVS_EX_FULLROWSELECT) ? row : icon.united(label);
}

// The item at a point in client coordinates, with LVHT_* flags saying where on it the point is
// or on which side of the control it lies; -1 for no item.
int hitTest(HWND hwnd, QPoint at, UINT* flags) {
  ListViewWidget* view = viewOf(hwnd);
  *flags = 0;
  if (at.x() < 0) *flags |= LVHT_TOLEFT;
  if (at.x() >= view->width()) *flags |= LVHT_TORIGHT;
  if (at.y() < 0) *flags |= LVHT_ABOVE;
  if (at.y() >= view->height()) *flags |= LVHT_BELOW;
  if (*flags != 0) return -1;
  if (view->drawn()) return view->layout(view->view()).hit(at - view->contentOrigin(), flags);
  *flags = LVHT_NOWHERE;
  QTreeWidgetItem* row = view->itemAt(at - view->viewport()->mapTo(view, QPoint(0, 0)));
  if (row == nullptr) return -1;
  const int index = view->indexOfTopLevelItem(row);
  if (itemRect(hwnd, index, LVIR_ICON).contains(at))
    *flags = LVHT_ONITEMICON;
  else if (itemRect(hwnd, index, LVIR_SELECTBOUNDS).contains(at))
    *flags = LVHT_ONITEMLABEL;
  return *flags == LVHT_NOWHERE ? -1 : index;
}

void endEdit(HWND hwnd, bool commit);

LRESULT CALLBACK editorProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND list = GetParent(edit);
  auto* s = controlState<ListViewState>(list);
  WNDPROC base = s != nullptr ? s->editorProc : nullptr;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        endEdit(list, wParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == '\r' || wParam == 0x1B) return 0;
      break;
    case WM_KILLFOCUS:
      if (base != nullptr) CallWindowProcA(base, edit, msg, wParam, lParam);
      endEdit(list, true);
      return 0;
    default:
      break;
  }
  return base != nullptr ? CallWindowProcA(base, edit, msg, wParam, lParam)
                         : DefWindowProcA(edit, msg, wParam, lParam);
}

void endEdit(HWND hwnd, bool commit) {
  auto* s = controlState<ListViewState>(hwnd);
  if (s == nullptr || s->editor == nullptr) return;
  HWND editor = s->editor;
  int index = s->editing;
  s->editor = nullptr;
  s->editing = -1;
  bool wide = IsWindowUnicode(hwnd) != 0;
  // What the edit holds now: typed by the user or set by the parent.
  std::u16string text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(editor), 0)) + 1,
                      u'\0');
  text.resize(static_cast<std::size_t>(
      std::max(GetWindowTextW(editor, text.data(), static_cast<int>(text.size())), 0)));
  std::string ansi = pallux::base::wideToAnsi(text);
  LRESULT accepted = 0;
  if (wide) {
    NMLVDISPINFOW info{};
    info.item.iItem = index;
    info.item.mask = LVIF_TEXT;
    info.item.pszText = commit ? text.data() : nullptr;
    accepted = notifyParent(hwnd, &info.hdr, LVN_ENDLABELEDITW);
  } else {
    NMLVDISPINFOA info{};
    info.item.iItem = index;
    info.item.mask = LVIF_TEXT;
    info.item.pszText = commit ? ansi.data() : nullptr;
    accepted = notifyParent(hwnd, &info.hdr, LVN_ENDLABELEDITA);
  }
  s = controlState<ListViewState>(hwnd);
  if (s != nullptr && commit && accepted != 0 && index >= 0 &&
      index < static_cast<int>(s->items.size())) {
    auto& texts = s->items[static_cast<std::size_t>(index)].texts;
    if (texts.empty()) texts.resize(1);
    texts[0] = toQString(text);
    showItem(hwnd, index);
    relayout(hwnd);
  }
  DestroyWindow(editor);
  if (IsWindow(hwnd)) SetFocus(hwnd);
}

LRESULT editLabel(HWND hwnd, int index) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  if (s == nullptr || tree == nullptr || index < 0 || index >= static_cast<int>(s->items.size()))
    return 0;
  endEdit(hwnd, true);
  s = controlState<ListViewState>(hwnd);
  bool wide = IsWindowUnicode(hwnd) != 0;
  QString current = s->items[static_cast<std::size_t>(index)].texts.empty()
                        ? QString()
                        : s->items[static_cast<std::size_t>(index)].texts[0];
  std::u16string text = fromQString(current);
  std::string ansi = pallux::base::wideToAnsi(text);
  // The edit exists, hidden, while the parent hears of the edit beginning: it may change the
  // edit's text or limit (LVM_GETEDITCONTROL) before the user sees it.
  QRect r = itemRect(hwnd, index, LVIR_LABEL);
  r.setHeight(std::max(r.height(), tree->fontMetrics().height() + 6));
  r.setWidth(std::max(r.width(), 40));
  HWND editor =
      CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, r.left(),
                      r.top(), r.width(), r.height(), hwnd, nullptr, nullptr, nullptr);
  if (editor == nullptr) return 0;
  s->editor = editor;
  s->editing = index;
  s->editorProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc)));
  LRESULT refused;
  if (wide) {
    NMLVDISPINFOW info{};
    info.item.iItem = index;
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.pszText = text.data();
    info.item.lParam = s->items[static_cast<std::size_t>(index)].param;
    refused = notifyParent(hwnd, &info.hdr, LVN_BEGINLABELEDITW);
  } else {
    NMLVDISPINFOA info{};
    info.item.iItem = index;
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.pszText = ansi.data();
    info.item.lParam = s->items[static_cast<std::size_t>(index)].param;
    refused = notifyParent(hwnd, &info.hdr, LVN_BEGINLABELEDITA);
  }
  if (!IsWindow(hwnd)) return 0;
  s = controlState<ListViewState>(hwnd);
  if (refused != 0 || s == nullptr || s->editor != editor) {
    if (s != nullptr && s->editor == editor) {
      s->editor = nullptr;
      s->editing = -1;
    }
    if (IsWindow(editor)) DestroyWindow(editor);
    return 0;
  }
  ShowWindow(editor, SW_SHOW);
  if (QWidget* w = widgetOf(editor)) w->raise();
  SetFocus(editor);
  SendMessageA(editor, EM_SETSEL, 0, -1);
  return reinterpret_cast<LRESULT>(editor);
}

int nextItem(const ListViewState& s, int start, UINT flags) {
  for (int i = start + 1; i < static_cast<int>(s.items.size()); ++i) {
    UINT state = s.items[static_cast<std::size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

void activate(HWND hwnd, int index, int column, UINT code, QPoint at = {}) {
  NMITEMACTIVATE nm{};
  nm.iItem = index;
  nm.iSubItem = column;
  nm.ptAction = POINT{at.x(), at.y()};
  notifyParent(hwnd, &nm.hdr, code);
}

// Remembers which item had the focus when the mouse went down on the list.
class PressWatcher : public QObject {
 public:
  PressWatcher(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (!press && event->type() != QEvent::MouseButtonDblClick) return false;
    auto* s = controlState<ListViewState>(hwnd_);
    QTreeWidget* tree = treeOf(hwnd_);
    if (s == nullptr || tree == nullptr) return false;
    ++s->presses;
    if (press) s->focusedAtPress = tree->currentItem();
    return false;
  }

 private:
  HWND hwnd_;
};

// With LVS_EDITLABELS, a click on the label of the item that already had the focus starts
// editing it once the double-click time has passed without a second click.
void clickToEdit(HWND hwnd, int index, bool onLabel) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  if (s == nullptr || tree == nullptr || index < 0 || !onLabel) return;
  const bool again =
      s->focusedAtPress != nullptr && tree->indexOfTopLevelItem(s->focusedAtPress) == index;
  s->focusedAtPress = nullptr;
  if (!again || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & LVS_EDITLABELS)) return;
  const int presses = s->presses;
  QTimer::singleShot(QApplication::doubleClickInterval(), tree, [hwnd, index, presses] {
    // A double click in the meantime opens the item instead.
    auto* now = controlState<ListViewState>(hwnd);
    if (now != nullptr && now->presses == presses) editLabel(hwnd, index);
  });
}

// What a click or a key of the user does to the selection in the drawn views. The item gets the
// focus in every case; the mark moves to it when it alone is chosen or flipped.
enum class Pick {
  Only,       // it alone is selected
  Toggle,     // its selection flips (Ctrl)
  Range,      // the items from the mark to it are selected, no others (Shift)
  AddRange,   // the items from the mark to it are added (Ctrl+Shift)
  FocusOnly,  // the selection stays (Ctrl with a key)
};

void pick(HWND hwnd, int index, Pick how) {
  auto* s = controlState<ListViewState>(hwnd);
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->items.size())) return;
  if (GetWindowLongPtrA(hwnd, GWL_STYLE) & LVS_SINGLESEL) how = Pick::Only;
  const int mark = s->mark >= 0 && s->mark < static_cast<int>(s->items.size()) ? s->mark : index;
  const int low = std::min(mark, index), high = std::max(mark, index);
  auto wanted = [&](int i, bool selected) {
    const bool inRange = i >= low && i <= high;
    switch (how) {
      case Pick::Only:
        return i == index;
      case Pick::Toggle:
        return i == index ? !selected : selected;
      case Pick::Range:
        return inRange;
      case Pick::AddRange:
        return inRange || selected;
      case Pick::FocusOnly:
        break;
    }
    return selected;
  };
  // The others first, so that the item's own change comes last with its focus.
  for (int i = 0; s != nullptr && i < static_cast<int>(s->items.size()); ++i) {
    const bool selected = (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED) != 0;
    if (i != index && wanted(i, selected) != selected)
      setState(hwnd, i, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    s = controlState<ListViewState>(hwnd);
  }
  if (s == nullptr || index >= static_cast<int>(s->items.size())) return;
  const bool selected = (s->items[static_cast<std::size_t>(index)].state & LVIS_SELECTED) != 0;
  setState(hwnd, index, LVIS_FOCUSED | (wanted(index, selected) ? LVIS_SELECTED : 0),
           LVIS_FOCUSED | LVIS_SELECTED);
  s = controlState<ListViewState>(hwnd);
  if (s == nullptr) return;
  if (how == Pick::Only || how == Pick::Toggle) s->mark = index;
  if (auto* view = viewOf(hwnd); view != nullptr && view->drawn()) view->ensureVisible(index);
}

Pick pickOf(bool control, bool shift, bool key) {
  if (control && shift) return Pick::AddRange;
  if (shift) return Pick::Range;
  if (control) return key ? Pick::FocusOnly : Pick::Toggle;
  return Pick::Only;
}

// The mouse in the drawn views; Qt's tree sees none of it.
void viewMouse(HWND hwnd, UINT msg, WPARAM keys, QPoint at) {
  auto* s = controlState<ListViewState>(hwnd);
  if (s == nullptr) return;
  UINT flags = 0;
  const int index = hitTest(hwnd, at, &flags);
  const bool control = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      s = controlState<ListViewState>(hwnd);
      if (s == nullptr) return;
      s->pressed = index;
      s->clickPending = true;
      if (index >= 0) {
        pick(hwnd, index, pickOf(control, shift, false));
      } else if (!control && !shift) {
        // A click beside the items clears the selection.
        for (int i = 0; s != nullptr && i < static_cast<int>(s->items.size()); ++i) {
          if (s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED)
            setState(hwnd, i, 0, LVIS_SELECTED);
          s = controlState<ListViewState>(hwnd);
        }
      }
      return;
    case WM_LBUTTONUP: {
      if (!s->clickPending) return;
      s->clickPending = false;
      const int pressed = s->pressed;
      activate(hwnd, index, 0, NM_CLICK, at);
      if (index == pressed && !control && !shift && IsWindow(hwnd))
        clickToEdit(hwnd, index, (flags & LVHT_ONITEMLABEL) != 0);
      return;
    }
    case WM_LBUTTONDBLCLK:
      s->clickPending = false;
      activate(hwnd, index, 0, NM_DBLCLK, at);
      return;
    case WM_RBUTTONDOWN: {
      SetFocus(hwnd);
      s = controlState<ListViewState>(hwnd);
      // A right click on an item outside the selection selects it alone.
      if (s != nullptr && index >= 0 && index < static_cast<int>(s->items.size()) &&
          !(s->items[static_cast<std::size_t>(index)].state & LVIS_SELECTED))
        pick(hwnd, index, Pick::Only);
      return;
    }
    default:
      return;
  }
}

// The keys that move the focus and choose the selection in the drawn views; false for others.
bool viewKey(HWND hwnd, UINT key) {
  auto* s = controlState<ListViewState>(hwnd);
  ListViewWidget* view = viewOf(hwnd);
  if (s == nullptr || view == nullptr) return false;
  const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  const int focused = nextItem(*s, -1, LVNI_FOCUSED);
  switch (key) {
    case VK_SPACE:
      if (focused >= 0) pick(hwnd, focused, pickOf(control, shift, false));
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT: {
      const int target = view->layout(view->view()).moveFrom(focused, key);
      if (target >= 0) pick(hwnd, target, pickOf(control, shift, true));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

QWidget* makeListViewWidget(HWND hwnd, DWORD style, QWidget* parent) {
  auto* tree = new ListViewWidget(hwnd, parent);
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  tree->setAllColumnsShowFocus(true);
  tree->setColumnCount(1);
  tree->setHeaderLabels({QString()});
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->header()->setStretchLastSection(false);
  tree->setStyle(style);
  return tree;
}

namespace {

// One call of the window procedure, with what its handlers read: the control, its state, and
// the item that wParam names.
struct ListViewCall {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Window& window;
  ListViewWidget* tree;
  ListViewState* state;  // null until WM_CREATE
  int count;             // items before the message

  int index() const { return static_cast<int>(static_cast<LONG>(wParam)); }
  bool valid() const { return index() >= 0 && index() < count; }
};
using Result = std::optional<LRESULT>;

// WM_CREATE: the state, and what the user does to Qt's tree as notifications.
LRESULT create(const ListViewCall& c) {
  HWND hwnd = c.hwnd;
  ListViewWidget* tree = c.tree;
  c.window.control = std::make_shared<ListViewState>();
  c.window.ctlColor = WM_CTLCOLORLISTBOX;
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [hwnd] { syncFromQt(hwnd); });
  QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [hwnd] { syncFromQt(hwnd); });
  QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                   [hwnd, tree](QTreeWidgetItem* it, int column) {
                     const int index = tree->indexOfTopLevelItem(it);
                     activate(hwnd, index, column, NM_CLICK);
                     clickToEdit(hwnd, index, column == 0);
                   });
  tree->viewport()->installEventFilter(new PressWatcher(hwnd, tree));
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                   [hwnd, tree](QTreeWidgetItem* it, int column) {
                     activate(hwnd, tree->indexOfTopLevelItem(it), column, NM_DBLCLK);
                   });
  QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [hwnd](int column) {
    NMLISTVIEW nm{};
    nm.iItem = -1;
    nm.iSubItem = column;
    notifyParent(hwnd, &nm.hdr, LVN_COLUMNCLICK);
  });
  return 0;
}

// WM_STYLECHANGED: the view follows the style; the focused item stays in sight.
LRESULT styleChanged(const ListViewCall& c) {
  const auto* change = reinterpret_cast<const STYLESTRUCT*>(c.lParam);
  if (static_cast<int>(static_cast<LONG_PTR>(c.wParam)) != GWL_STYLE || change == nullptr) return 0;
  if ((change->styleOld ^ change->styleNew) & LVS_TYPEMASK) endEdit(c.hwnd, false);
  c.tree->setStyle(change->styleNew);
  auto* s = controlState<ListViewState>(c.hwnd);
  const int focused = s != nullptr ? nextItem(*s, -1, LVNI_FOCUSED) : -1;
  if (focused >= 0) SendMessageA(c.hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(focused), 0);
  return 0;
}

// The window messages a control answers: creation, the dialog's keys, the focus, the style.
Result windowMessages(const ListViewCall& c) {
  switch (c.msg) {
    case WM_CREATE:
      return create(c);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
      repaint(c.hwnd);
      NMHDR nm{};
      notifyParent(c.hwnd, &nm, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      repaint(c.hwnd);
      NMHDR nm{};
      notifyParent(c.hwnd, &nm, NM_KILLFOCUS);
      return 0;
    }
    case WM_STYLECHANGED:
      return styleChanged(c);
    default:
      return std::nullopt;
  }
}

// LVM_DELETECOLUMN: the column goes with its sub-item texts.
LRESULT deleteColumn(const ListViewCall& c) {
  ListViewWidget* tree = c.tree;
  const int index = c.index();
  int columns = tree->property("palluxColumns").toInt();
  if (index < 0 || index >= columns) return FALSE;
  QStringList labels;
  for (int column = 0; column < columns; ++column)
    if (column != index) labels << tree->headerItem()->text(column);
  for (auto& it : c.state->items)
    if (static_cast<std::size_t>(index) < it.texts.size()) it.texts.erase(it.texts.begin() + index);
  tree->setColumnCount(std::max(1, static_cast<int>(labels.size())));
  tree->setHeaderLabels(labels);
  tree->setProperty("palluxColumns", static_cast<int>(labels.size()));
  for (int i = 0; i < c.count; ++i) showItem(c.hwnd, i);
  return TRUE;
}

// The report view's columns, and the list view's one column width.
Result columns(const ListViewCall& c) {
  ListViewWidget* tree = c.tree;
  switch (c.msg) {
    case LVM_INSERTCOLUMNA: {
      TextForm f(false);
      return insertColumn(c.hwnd, c.index(), reinterpret_cast<const LVCOLUMNA*>(c.lParam));
    }
    case LVM_INSERTCOLUMNW: {
      TextForm f(true);
      return insertColumn(c.hwnd, c.index(), reinterpret_cast<const LVCOLUMNW*>(c.lParam));
    }
    case LVM_DELETECOLUMN:
      return deleteColumn(c);
    case LVM_SETCOLUMNWIDTH: {
      const int width = static_cast<short>(LOWORD(c.lParam));
      if (tree->view() == LVS_LIST) {
        // The list view's one width for all its columns; the automatic sizes fit the items.
        if (c.index() != 0) return FALSE;
        c.state->listColumnWidth = std::max(width, 0);
        tree->relayout();
        return TRUE;
      }
      if (tree->drawn()) return FALSE;
      tree->setColumnWidth(c.index(), width);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      if (tree->view() == LVS_LIST) return tree->layout(LVS_LIST).cell().width();
      return tree->drawn() ? 0 : tree->columnWidth(c.index());
    default:
      return std::nullopt;
  }
}

// LVM_GETITEMTEXTA / W: the text of the sub-item the record names.
LRESULT getItemText(const ListViewCall& c) {
  TextForm f(c.msg == LVM_GETITEMTEXTW);
  if (!c.valid() || c.lParam == 0) return 0;
  auto* item = reinterpret_cast<LVITEMA*>(c.lParam);
  const auto& texts = c.state->items[static_cast<std::size_t>(c.index())].texts;
  QString text = item->iSubItem >= 0 && static_cast<std::size_t>(item->iSubItem) < texts.size()
                     ? texts[static_cast<std::size_t>(item->iSubItem)]
                     : QString();
  return copyTextOut(fromQString(text), reinterpret_cast<LPARAM>(item->pszText),
                     static_cast<std::size_t>(std::max(item->cchTextMax, 0)));
}

// LVM_SORTITEMS: the program's comparison of the items' data orders them.
LRESULT sortItems(const ListViewCall& c) {
  auto compare = reinterpret_cast<PFNLVCOMPARE>(c.lParam);
  if (compare == nullptr) return FALSE;
  std::stable_sort(c.state->items.begin(), c.state->items.end(), [&](const Item& a, const Item& b) {
    return compare(a.param, b.param, static_cast<LPARAM>(c.wParam)) < 0;
  });
  for (int i = 0; i < c.count; ++i) showItem(c.hwnd, i);
  showStates(c.hwnd);
  return TRUE;
}

// LVM_DELETEITEM: the parent hears of the item before it goes.
LRESULT deleteItem(const ListViewCall& c) {
  const int index = c.index();
  if (!c.valid()) return FALSE;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.lParam = c.state->items[static_cast<std::size_t>(index)].param;
  notifyParent(c.hwnd, &nm.hdr, LVN_DELETEITEM);
  auto* s = controlState<ListViewState>(c.hwnd);
  if (s == nullptr) return FALSE;
  s->items.erase(s->items.begin() + index);
  if (s->mark == index)
    s->mark = -1;
  else if (s->mark > index)
    --s->mark;
  s->syncing = true;
  delete c.tree->takeTopLevelItem(index);
  s->syncing = false;
  c.tree->relayout();
  return TRUE;
}

// LVM_DELETEALLITEMS: the parent hears of the whole, then of each item unless it declines.
LRESULT deleteAllItems(const ListViewCall& c) {
  NMLISTVIEW all{};
  all.iItem = -1;
  // A parent that answers TRUE wants no LVN_DELETEITEM per item.
  bool each = notifyParent(c.hwnd, &all.hdr, LVN_DELETEALLITEMS) == 0;
  auto* s = controlState<ListViewState>(c.hwnd);
  for (int i = 0; each && s != nullptr && i < static_cast<int>(s->items.size()); ++i) {
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = s->items[static_cast<std::size_t>(i)].param;
    notifyParent(c.hwnd, &nm.hdr, LVN_DELETEITEM);
    s = controlState<ListViewState>(c.hwnd);
  }
  if (s == nullptr) return FALSE;
  s->items.clear();
  s->mark = -1;
  s->syncing = true;
  c.tree->clear();
  s->syncing = false;
  c.tree->relayout();
  return TRUE;
}

// Items: adding and removing them, their texts, data and images, their order.
Result items(const ListViewCall& c) {
  switch (c.msg) {
    case LVM_INSERTITEMA: {
      TextForm f(false);
      return insertItem(c.hwnd, reinterpret_cast<const LVITEMA*>(c.lParam));
    }
    case LVM_INSERTITEMW: {
      TextForm f(true);
      return insertItem(c.hwnd, reinterpret_cast<const LVITEMW*>(c.lParam));
    }
    case LVM_SETITEMA: {
      TextForm f(false);
      return setItem(c.hwnd, reinterpret_cast<const LVITEMA*>(c.lParam), false);
    }
    case LVM_SETITEMW: {
      TextForm f(true);
      return setItem(c.hwnd, reinterpret_cast<const LVITEMW*>(c.lParam), false);
    }
    case LVM_SETITEMTEXTA: {
      TextForm f(false);
      auto item = *reinterpret_cast<const LVITEMA*>(c.lParam);
      item.iItem = c.index();
      return setItem(c.hwnd, &item, true);
    }
    case LVM_SETITEMTEXTW: {
      TextForm f(true);
      auto item = *reinterpret_cast<const LVITEMW*>(c.lParam);
      item.iItem = c.index();
      return setItem(c.hwnd, &item, true);
    }
    case LVM_GETITEMA: {
      TextForm f(false);
      return getItem(c.hwnd, reinterpret_cast<LVITEMA*>(c.lParam));
    }
    case LVM_GETITEMW: {
      TextForm f(true);
      return getItem(c.hwnd, reinterpret_cast<LVITEMW*>(c.lParam));
    }
    case LVM_GETITEMTEXTA:
    case LVM_GETITEMTEXTW:
      return getItemText(c);
    case LVM_DELETEITEM:
      return deleteItem(c);
    case LVM_DELETEALLITEMS:
      return deleteAllItems(c);
    case LVM_GETITEMCOUNT:
      return c.count;
    case LVM_SORTITEMS:
      return sortItems(c);
    default:
      return std::nullopt;
  }
}

// Item states: selection, focus and the selection mark.
Result states(const ListViewCall& c) {
  auto* s = c.state;
  switch (c.msg) {
    case LVM_GETNEXTITEM:
      return s != nullptr ? nextItem(*s, c.index(), static_cast<UINT>(LOWORD(c.lParam))) : -1;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMA*>(c.lParam);
      const int index = c.index();
      if (item == nullptr || index < -1 || index >= c.count) return FALSE;
      for (int i = index < 0 ? 0 : index; i < (index < 0 ? c.count : index + 1); ++i)
        setState(c.hwnd, i, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return c.valid() ? static_cast<LRESULT>(s->items[static_cast<std::size_t>(c.index())].state &
                                              static_cast<UINT>(c.lParam))
                       : 0;
    case LVM_GETSELECTEDCOUNT: {
      LRESULT n = 0;
      for (auto& it : s->items)
        if (it.state & LVIS_SELECTED) ++n;
      return n;
    }
    case LVM_GETSELECTIONMARK:
      return s != nullptr ? s->mark : -1;
    case LVM_SETSELECTIONMARK: {
      // An index that names no item leaves the mark as it is.
      if (s == nullptr) return -1;
      const int old = s->mark;
      const auto mark = static_cast<int>(static_cast<LONG>(c.lParam));
      if (mark >= -1 && mark < c.count) s->mark = mark;
      return old;
    }
    default:
      return std::nullopt;
  }
}

// LVM_GETTOPINDEX: the first item in sight.
LRESULT topIndex(const ListViewCall& c) {
  ListViewWidget* tree = c.tree;
  if (tree->view() == LVS_LIST) {
    // The first item of the first column in sight.
    const ItemLayout items = tree->layout(LVS_LIST);
    const int column = tree->horizontalScrollBar()->value() / items.cell().width();
    return std::min(column * items.perLine(), std::max(c.count - 1, 0));
  }
  if (tree->drawn()) return 0;
  QTreeWidgetItem* top = tree->itemAt(QPoint(1, 1));
  return top != nullptr ? tree->indexOfTopLevelItem(top) : 0;
}

// Where the items are: scrolling to them, their rectangles, hit tests, the icon grid.
Result geometry(const ListViewCall& c) {
  ListViewWidget* tree = c.tree;
  const int index = c.index();
  switch (c.msg) {
    case LVM_ENSUREVISIBLE:
      if (!c.valid()) return FALSE;
      if (tree->drawn())
        tree->ensureVisible(index);
      else
        tree->scrollToItem(tree->topLevelItem(index));
      return TRUE;
    case LVM_GETTOPINDEX:
      return topIndex(c);
    case LVM_GETITEMRECT: {
      if (!c.valid() || c.lParam == 0) return FALSE;
      auto* rect = reinterpret_cast<RECT*>(c.lParam);
      if (rect->left < LVIR_BOUNDS || rect->left > LVIR_SELECTBOUNDS) return FALSE;
      const QRect r = itemRect(c.hwnd, index, rect->left);
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      if (!c.valid() || c.lParam == 0) return FALSE;
      const QPoint at = itemRect(c.hwnd, index, LVIR_BOUNDS).topLeft();
      *reinterpret_cast<POINT*>(c.lParam) = POINT{at.x(), at.y()};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(c.lParam);
      if (info == nullptr) return -1;
      info->iItem = hitTest(c.hwnd, QPoint(info->pt.x, info->pt.y), &info->flags);
      info->iSubItem = 0;
      return info->iItem;
    }
    case LVM_GETITEMSPACING: {
      const QSize cell = tree->layout(c.wParam != 0 ? LVS_SMALLICON : LVS_ICON).cell();
      return MAKELONG(cell.width(), cell.height());
    }
    case LVM_ARRANGE:
      // The icon views keep their items arranged in the grid at all times.
      if (tree->view() != LVS_ICON && tree->view() != LVS_SMALLICON) return FALSE;
      tree->relayout();
      return TRUE;
    default:
      return std::nullopt;
  }
}

// Editing an item's label.
Result labelEditing(const ListViewCall& c) {
  switch (c.msg) {
    case LVM_EDITLABELA:
    case LVM_EDITLABELW:
      if (c.index() < 0) {
        endEdit(c.hwnd, false);
        return 0;
      }
      return editLabel(c.hwnd, c.index());
    case LVM_GETEDITCONTROL:
      return c.state != nullptr ? reinterpret_cast<LRESULT>(c.state->editor) : 0;
    default:
      return std::nullopt;
  }
}

// The image lists and the extended styles.
Result looks(const ListViewCall& c) {
  auto* s = c.state;
  switch (c.msg) {
    case LVM_SETIMAGELIST: {
      if (s == nullptr || c.wParam > LVSIL_STATE) return 0;
      HIMAGELIST old = s->images[c.wParam];
      s->images[c.wParam] = reinterpret_cast<HIMAGELIST>(c.lParam);
      for (int i = 0; i < c.count; ++i) showItem(c.hwnd, i);
      c.tree->relayout();
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return s != nullptr && c.wParam <= LVSIL_STATE
                 ? reinterpret_cast<LRESULT>(s->images[c.wParam])
                 : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->extended;
      DWORD mask = c.wParam != 0 ? static_cast<DWORD>(c.wParam) : 0xFFFFFFFFu;
      s->extended = (old & ~mask) | (static_cast<DWORD>(c.lParam) & mask);
      c.tree->setSelectionBehavior(QAbstractItemView::SelectRows);
      c.tree->setAllColumnsShowFocus((s->extended & LVS_EX_FULLROWSELECT) != 0);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->extended;
    default:
      return std::nullopt;
  }
}

// Keys and the mouse: the parent hears of keys first; the drawn views handle both themselves,
// the report view leaves them to Qt's tree.
Result input(const ListViewCall& c) {
  switch (c.msg) {
    case WM_KEYDOWN: {
      NMLVKEYDOWN nm{};
      nm.wVKey = static_cast<WORD>(c.wParam);
      notifyParent(c.hwnd, &nm.hdr, LVN_KEYDOWN);
      if (!IsWindow(c.hwnd)) return 0;
      if (c.tree->drawn() && viewKey(c.hwnd, static_cast<UINT>(c.wParam))) return 0;
      return defaultProc(c.hwnd, c.msg, c.wParam, c.lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE:
      if (!c.tree->drawn()) return defaultProc(c.hwnd, c.msg, c.wParam, c.lParam);
      viewMouse(c.hwnd, c.msg, c.wParam,
                QPoint(static_cast<short>(LOWORD(c.lParam)), static_cast<short>(HIWORD(c.lParam))));
      return 0;
    default:
      return std::nullopt;
  }
}

// The control's messages, group by group; what no group takes goes to the default procedure.
constexpr Result (*kGroups[])(const ListViewCall&) = {
    windowMessages, columns, items, states, geometry, labelEditing, looks, input,
};

}  // namespace

LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* tree = dynamic_cast<ListViewWidget*>(window ? window->widget.data() : nullptr);
  if (tree == nullptr) return defaultProc(hwnd, msg, wParam, lParam);
  auto* state = controlState<ListViewState>(hwnd);
  const ListViewCall call{.hwnd = hwnd,
                          .msg = msg,
                          .wParam = wParam,
                          .lParam = lParam,
                          .window = *window,
                          .tree = tree,
                          .state = state,
                          .count = state != nullptr ? static_cast<int>(state->items.size()) : 0};
  for (auto group : kGroups)
    if (Result r = group(call)) return *r;
  return defaultProc(hwnd, msg, wParam, lParam);
}

}  // namespace pallux::ui::detail
