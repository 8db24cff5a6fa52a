// The list view common control in report style over QTreeWidget: columns, items with sub-item
// texts, data, images and states (several selected, one focused), label editing, sorting by the
// program's comparison; LVN_* and NM_* notifications through WM_NOTIFY.
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidget>

#include "platform/base/codepage.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// The two states that Qt keeps as well, as selection and current item. Other state bits live only
// in Item::state, so syncFromQt masks with this before it compares or overwrites.
constexpr UINT kStateBits = LVIS_FOCUSED | LVIS_SELECTED;

// One row as the program sees it. The vector of these is the master copy and must stay in step
// with the tree's top-level items, row for row. texts may be shorter than the number of columns;
// the absent ones count as empty. An image of -1 means no picture.
struct Item {
  std::vector<QString> texts;
  LPARAM param = 0;
  int image = -1;
  UINT state = 0;
};

struct ListViewState final : ControlState {
  std::vector<Item> items;
  // Indexed by the LVSIL_ values. The handles are only stored here; a replaced one goes back to
  // the caller of LVM_SETIMAGELIST.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  DWORD extended = 0;
  // True while the code itself changes the tree. Qt's signals then reach syncFromQt, which returns
  // at once, so these changes are neither read back nor reported as the user's.
  bool syncing = false;
  // The label's EDIT window while a label is being edited, otherwise null; editing holds its row,
  // or -1. endEdit treats a null editor as nothing to finish.
  HWND editor = nullptr;
  int editing = -1;
  // The EDIT's own window procedure, to which editorProc passes what it does not handle. It is
  // kept after the edit ends because the editor still gets messages while it is destroyed.
  WNDPROC editorProc = nullptr;
  // Used only for comparison with a clicked item and never dereferenced, since the row may be
  // deleted meanwhile.
  QTreeWidgetItem* focusedAtPress = nullptr;  // the focused item when the mouse went down
  int presses = 0;                            // mouse presses on the items so far
  // The selection mark: the item the user last moved the focus to (a click or a key), or -1.
  // The program's own state changes leave it; it follows insertions and deletions.
  int mark = -1;
};

QTreeWidget* treeOf(HWND hwnd) {
  return qobject_cast<QTreeWidget*>(widgetOf(hwnd));
}

// Sends LVN_ITEMCHANGED for a state change that is already stored. The parent's handler may change
// or even destroy the list, so callers must fetch the control state again before they go on.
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
  // Compares every row with its stored state and reports only differences. Two Qt signals lead
  // here for one click, and whichever comes second finds nothing left to report if the first pass
  // caught it all. A row that became both selected and focused goes from 0 to 3 with one
  // notification.
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
    QTreeWidgetItem* it = tree->topLevelItem(i);
    UINT now =
        (it->isSelected() ? LVIS_SELECTED : 0) | (tree->currentItem() == it ? LVIS_FOCUSED : 0);
    UINT old = s->items[static_cast<std::size_t>(i)].state & kStateBits;
    if (now == old) continue;
    // Only this path moves the mark, because only this path handles the user's own focus moves;
    // setState leaves it alone.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) s->mark = i;
    // Stored before the parent is told, so a handler that asks for the item's state gets the new
    // value.
    s->items[static_cast<std::size_t>(i)].state =
        (s->items[static_cast<std::size_t>(i)].state & ~kStateBits) | now;
    notifyChanged(hwnd, i, old, now);
    s = controlState<ListViewState>(hwnd);
    if (s == nullptr) return;
  }
}

// Copies one row's texts and picture from Item into the tree. The index must be valid in both.
// Columns beyond the stored texts are set to empty, which also wipes what a moved or deleted
// column left behind.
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
  // The small image list is preferred in report style, with the normal one as a fallback when no
  // small list is set.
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
  // Each setSelected and setCurrentItem call below can raise a signal. Without the flag,
  // syncFromQt would run halfway through and write the half-updated Qt selection back over the
  // item states.
  s->syncing = true;
  QTreeWidgetItem* focused = nullptr;
  for (int i = 0; i < static_cast<int>(s->items.size()); ++i) {
    QTreeWidgetItem* it = tree->topLevelItem(i);
    it->setSelected((s->items[static_cast<std::size_t>(i)].state & LVIS_SELECTED) != 0);
    if (s->items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) focused = it;
  }
  // NoUpdate moves only the current item. Otherwise Qt would also select it and undo the selection
  // set in the loop. A null item clears the focus.
  tree->setCurrentItem(focused, 0, QItemSelectionModel::NoUpdate);
  s->syncing = false;
}

// Changes the bits named by mask and tells the parent about each item affected. The index must be
// valid. Items that lose focus or selection are updated and reported first, the target last.
void setState(HWND hwnd, int index, UINT state, UINT mask) {
  auto* s = controlState<ListViewState>(hwnd);
  auto& items = s->items;
  UINT old = items[static_cast<std::size_t>(index)].state;
  // Bits outside mask keep their old value. With old 3 (focused and selected), state 0 and mask 2,
  // the result is 1: still focused, no longer selected.
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return;
  // Only one item has the focus; a single-selection list has one selected.
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  // The losers are gathered before any notification goes out, because a handler may alter states
  // during the scan. In a single-selection list with row 0 at 3, setting row 2 to 3 collects row 0
  // with both bits; the parent then hears 3 to 0 for row 0 and 0 to 3 for row 2.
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
    // Qt is brought up to date before the parent hears of the change, so both views of the list
    // agree inside the handler.
    showStates(hwnd);
    notifyChanged(hwnd, i, before, before & ~clear);
    s = controlState<ListViewState>(hwnd);
    if (s == nullptr) return;
  }
  s->items[static_cast<std::size_t>(index)].state = now;
  showStates(hwnd);
  notifyChanged(hwnd, index, old, now);
}

// Fills the fields that mask asks for. ITEM is the ANSI or the wide structure. A bad row index
// gives FALSE, while a sub-item without text succeeds with an empty string. State is cut down to
// the bits in stateMask.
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
    // A negative cchTextMax is raised to 0, since the cast would otherwise turn it into a huge
    // buffer size.
    copyTextOut(fromQString(text), reinterpret_cast<LPARAM>(item->pszText),
                static_cast<std::size_t>(std::max(item->cchTextMax, 0)));
  }
  if (item->mask & LVIF_PARAM) item->lParam = it.param;
  if (item->mask & LVIF_IMAGE) item->iImage = it.image;
  if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
  return TRUE;
}

// Serves LVM_SETITEM and LVM_SETITEMTEXT. With textOnly the text is taken whatever mask says, and
// param, image and state are left untouched.
template <class ITEM>
LRESULT setItem(HWND hwnd, const ITEM* item, bool textOnly) {
  auto* s = controlState<ListViewState>(hwnd);
  if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(s->items.size()) ||
      item->iSubItem < 0)
    return FALSE;
  Item& it = s->items[static_cast<std::size_t>(item->iItem)];
  if (textOnly || (item->mask & LVIF_TEXT)) {
    // The text list grows on demand: writing sub-item 3 of a row with one text makes it four long,
    // with 1 and 2 empty.
    if (it.texts.size() <= static_cast<std::size_t>(item->iSubItem))
      it.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
    it.texts[static_cast<std::size_t>(item->iSubItem)] =
        toQString(textParam(reinterpret_cast<LPARAM>(item->pszText)));
  }
  // The data and the image belong to the whole row, so they are accepted only through sub-item 0.
  if (!textOnly && item->iSubItem == 0) {
    if (item->mask & LVIF_PARAM) it.param = item->lParam;
    if (item->mask & LVIF_IMAGE) it.image = item->iImage;
  }
  showItem(hwnd, item->iItem);
  // State comes last because setState notifies the parent, which then finds the new text, data and
  // image in place.
  if (!textOnly && (item->mask & LVIF_STATE))
    setState(hwnd, item->iItem, item->state, item->stateMask);
  return TRUE;
}

// Inserts a row and returns the index it really got, which may differ from the one asked for, or
// -1 on failure. Sub-items cannot be inserted, only set later.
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
  // An index past the end appends: 100 in a list of three becomes 3.
  int at = std::clamp(item->iItem, 0, count);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
  // The sort styles override the requested index. The scan stops at the first row that belongs
  // after the new one, so equal texts keep their order of insertion. Ascending, "b" put into "a",
  // "B", "c" passes "a" and "B", stops at "c" and lands at 2.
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
  // The mark stays on its item, which has moved down by one. A mark of -1 is never changed, since
  // the insertion index is at least 0.
  if (s->mark >= at) ++s->mark;
  // Between the two insertions the item vector is one row longer than the tree, and syncFromQt
  // would match states to the wrong rows.
  s->syncing = true;
  tree->insertTopLevelItem(at, new QTreeWidgetItem());
  s->syncing = false;
  showItem(hwnd, at);
  NMLISTVIEW nm{};
  nm.iItem = at;
  notifyParent(hwnd, &nm.hdr, LVN_INSERTITEM);
  // The initial state goes through setState after LVN_INSERTITEM, so the parent knows the row
  // before its LVN_ITEMCHANGED arrives, and other rows give up the focus or single selection.
  if ((item->mask & LVIF_STATE) && (item->state & item->stateMask & kStateBits))
    setState(hwnd, at, item->state, item->stateMask);
  return at;
}

// Rebuilds the header labels and widths with the new column in place and returns the index used.
// Too large an index appends; a negative one fails.
template <class COLUMN>
LRESULT insertColumn(HWND hwnd, int index, const COLUMN* column) {
  QTreeWidget* tree = treeOf(hwnd);
  if (column == nullptr || index < 0) return -1;
  int count = tree->columnCount();
  // The tree starts with one unlabelled column that the program never inserted. With the
  // palluxColumns property still 0, that column is not counted, and the first real column takes
  // its place.
  if (tree->headerItem()->text(0).isEmpty() && count == 1 &&
      tree->property("palluxColumns").toInt() == 0)
    count = 0;
  index = std::min(index, count);
  QStringList labels;
  for (int c = 0; c < count; ++c) labels << tree->headerItem()->text(c);
  labels.insert(index, (column->mask & LVCF_TEXT)
                           ? toQString(textParam(reinterpret_cast<LPARAM>(column->pszText)))
                           : QString());
  // Widths are read before the column count changes and set again afterwards, because Qt keeps
  // them by position. Inserting a 60 wide column at 1 between 100 and 80 gives 100, 60, 80.
  // Without LVCF_WIDTH the new column gets 50.
  std::vector<int> widths;
  for (int c = 0; c < count; ++c) widths.push_back(tree->columnWidth(c));
  widths.insert(widths.begin() + index, (column->mask & LVCF_WIDTH) ? column->cx : 50);
  tree->setColumnCount(static_cast<int>(labels.size()));
  tree->setHeaderLabels(labels);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    tree->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  if (column->mask & LVCF_FMT) {
    // The low two bits of fmt hold the alignment; the mask drops the other format flags before the
    // comparison.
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

void endEdit(HWND hwnd, bool commit);

// Replaces the window procedure of the label's EDIT. Enter and loss of focus commit the text,
// Escape drops it, and everything else goes on to the EDIT's own procedure. The list is found as
// the editor's parent.
LRESULT CALLBACK editorProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND list = GetParent(edit);
  auto* s = controlState<ListViewState>(list);
  WNDPROC base = s != nullptr ? s->editorProc : nullptr;
  switch (msg) {
    case WM_GETDLGCODE:
      // Asking for all keys keeps a dialog from taking Enter and Escape for its default and cancel
      // buttons before they reach the editor.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        endEdit(list, wParam == VK_RETURN);
        return 0;
      }
      break;
    case WM_CHAR:
      // The characters that belong to Enter and Escape are swallowed, as the key press has already
      // been dealt with.
      if (wParam == '\r' || wParam == 0x1B) return 0;
      break;
    case WM_KILLFOCUS:
      // The EDIT handles its loss of focus first, because endEdit destroys the window.
      if (base != nullptr) CallWindowProcA(base, edit, msg, wParam, lParam);
      endEdit(list, true);
      return 0;
    default:
      break;
  }
  return base != nullptr ? CallWindowProcA(base, edit, msg, wParam, lParam)
                         : DefWindowProcA(edit, msg, wParam, lParam);
}

// Finishes label editing, if any is under way: asks the parent, stores the text if it was
// accepted, then destroys the editor. With commit false the parent gets a null text and nothing is
// stored.
void endEdit(HWND hwnd, bool commit) {
  auto* s = controlState<ListViewState>(hwnd);
  if (s == nullptr || s->editor == nullptr) return;
  HWND editor = s->editor;
  int index = s->editing;
  // Cleared before anything else happens. The notification, DestroyWindow and SetFocus can all
  // take the focus from the editor, whose WM_KILLFOCUS calls endEdit again; that call then finds
  // no editor and returns.
  s->editor = nullptr;
  s->editing = -1;
  bool wide = IsWindowUnicode(hwnd) != 0;
  // The text is copied out while the editor still exists. The notification takes the wide or the
  // ANSI copy, and the stored label comes from the wide one, so it loses no characters.
  std::u16string text;
  {
    auto w = findWindow(editor);
    if (w) text = w->text;
  }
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
  // The parent may have destroyed the list or deleted rows during the notification, so both the
  // state and the index are checked again before the label is written.
  s = controlState<ListViewState>(hwnd);
  if (s != nullptr && commit && accepted != 0 && index >= 0 &&
      index < static_cast<int>(s->items.size())) {
    auto& texts = s->items[static_cast<std::size_t>(index)].texts;
    if (texts.empty()) texts.resize(1);
    texts[0] = toQString(text);
    showItem(hwnd, index);
  }
  DestroyWindow(editor);
  if (IsWindow(hwnd)) SetFocus(hwnd);
}

// Starts editing a row's label and returns the EDIT window, or 0 if the index is bad or the parent
// refuses by answering nonzero. An edit already under way is committed first, as there is only one
// editor.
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
  if (refused != 0 || !IsWindow(hwnd)) return 0;
  s = controlState<ListViewState>(hwnd);
  // The rectangle is cut to the first column and moved from viewport to widget coordinates, since
  // the editor is a child of the list and the viewport begins below the header.
  QRect r = tree->visualItemRect(tree->topLevelItem(index));
  r.setWidth(tree->columnWidth(0));
  r.translate(tree->viewport()->mapTo(tree, QPoint(0, 0)));
  HWND editor =
      CreateWindowExW(0, u"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                      r.left(), r.top(), r.width(), r.height(), hwnd, nullptr, nullptr, nullptr);
  if (editor == nullptr) return 0;
  s->editor = editor;
  s->editing = index;
  // The state is complete before the focus moves, because editorProc looks up the original
  // procedure there for each message that SetFocus and EM_SETSEL cause.
  s->editorProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editorProc)));
  if (QWidget* w = widgetOf(editor)) w->raise();
  SetFocus(editor);
  SendMessageA(editor, EM_SETSEL, 0, -1);
  return reinterpret_cast<LRESULT>(editor);
}

// Searches after start, so -1 begins at row 0. Given flags must all match. With states 0, 2, 3,
// asking for selected from -1 gives 1, then from 1 gives 2; asking for selected and focused gives
// 2 at once. Without either flag the next row is returned.
int nextItem(const ListViewState& s, int start, UINT flags) {
  for (int i = start + 1; i < static_cast<int>(s.items.size()); ++i) {
    UINT state = s.items[static_cast<std::size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

// Sends a click notification with the row and column that were hit; the row is -1 when there is no
// item.
void activate(HWND hwnd, QTreeWidgetItem* it, int column, UINT code) {
  QTreeWidget* tree = treeOf(hwnd);
  NMITEMACTIVATE nm{};
  nm.iItem = it != nullptr ? tree->indexOfTopLevelItem(it) : -1;
  nm.iSubItem = column;
  notifyParent(hwnd, &nm.hdr, code);
}

// Remembers which item had the focus when the mouse went down on the list.
class PressWatcher : public QObject {
 public:
  PressWatcher(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  // Runs before the tree handles the event, so currentItem is still the one from before this
  // press. It returns false throughout, which lets the event go on to the tree.
  bool eventFilter(QObject*, QEvent* event) override {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (!press && event->type() != QEvent::MouseButtonDblClick) return false;
    auto* s = controlState<ListViewState>(hwnd_);
    QTreeWidget* tree = treeOf(hwnd_);
    if (s == nullptr || tree == nullptr) return false;
    // Double clicks count too. A click that leaves presses at 5 starts a timer holding 5; the
    // double click makes it 6, and the timer then does nothing.
    ++s->presses;
    if (press) s->focusedAtPress = tree->currentItem();
    return false;
  }

 private:
  HWND hwnd_;
};

// With LVS_EDITLABELS, a click on the label of the item that already had the focus starts
// editing it once the double-click time has passed without a second click.
void clickToEdit(HWND hwnd, QTreeWidgetItem* it, int column) {
  auto* s = controlState<ListViewState>(hwnd);
  QTreeWidget* tree = treeOf(hwnd);
  if (s == nullptr || tree == nullptr || it == nullptr || column != 0) return;
  const bool again = s->focusedAtPress == it;
  // One recorded press serves one click. A double click does not record a new item, so the release
  // that ends it cannot start another edit.
  s->focusedAtPress = nullptr;
  if (!again || !(GetWindowLongPtrA(hwnd, GWL_STYLE) & LVS_EDITLABELS)) return;
  const int index = tree->indexOfTopLevelItem(it);
  const int presses = s->presses;
  // The timer belongs to the tree and dies with it. It carries the index rather than the item
  // pointer, as the row may be gone by then; editLabel checks the range.
  QTimer::singleShot(QApplication::doubleClickInterval(), tree, [hwnd, index, presses] {
    // A double click in the meantime opens the item instead.
    auto* now = controlState<ListViewState>(hwnd);
    if (now != nullptr && now->presses == presses) editLabel(hwnd, index);
  });
}

}  // namespace

// Creates the Qt widget as a flat table without tree branches. Signals are connected later, in
// WM_CREATE, once the control state exists.
QWidget* makeListViewWidget(HWND hwnd, DWORD style, QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setRootIsDecorated(false);
  tree->setItemsExpandable(false);
  tree->setUniformRowHeights(true);
  tree->setAllColumnsShowFocus(true);
  tree->setColumnCount(1);
  // This empty label, together with the unset palluxColumns property, is how insertColumn
  // recognises the placeholder column.
  tree->setHeaderLabels({QString()});
  // Qt's own editing stays off, since editLabel puts an EDIT window over the label and asks the
  // parent first.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
  tree->header()->setVisible(!(style & LVS_NOCOLUMNHEADER));
  tree->header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
  tree->header()->setStretchLastSection(false);
  return tree;
}

// Handles the list view's messages, and passes the rest, or everything when there is no tree
// widget, to defaultProc. The state pointer is null until WM_CREATE, and count is taken before the
// message is handled, so neither can be relied on after a notification.
LRESULT CALLBACK listViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  QTreeWidget* tree = qobject_cast<QTreeWidget*>(window ? window->widget.data() : nullptr);
  if (tree == nullptr) return defaultProc(hwnd, msg, wParam, lParam);
  auto* s = controlState<ListViewState>(hwnd);
  int count = s != nullptr ? static_cast<int>(s->items.size()) : 0;
  // Going through the 32-bit LONG makes -1 come out right whether the caller passed 0xFFFFFFFF or
  // a full 64-bit -1.
  auto index = static_cast<int>(static_cast<LONG>(wParam));
  bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_CREATE:
      // The state is created before the signals are connected. The handlers capture only the
      // window handle and look the state up each time, so they hold no pointer that could go
      // stale.
      window->control = std::make_shared<ListViewState>();
      window->ctlColor = WM_CTLCOLORLISTBOX;
      QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree,
                       [hwnd] { syncFromQt(hwnd); });
      QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [hwnd] { syncFromQt(hwnd); });
      QObject::connect(tree, &QTreeWidget::itemClicked, tree, [hwnd](QTreeWidgetItem* it, int c) {
        activate(hwnd, it, c, NM_CLICK);
        clickToEdit(hwnd, it, c);
      });
      // The filter sits on the viewport, because that is the widget that receives a scroll area's
      // mouse events.
      tree->viewport()->installEventFilter(new PressWatcher(hwnd, tree));
      QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                       [hwnd](QTreeWidgetItem* it, int c) { activate(hwnd, it, c, NM_DBLCLK); });
      QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [hwnd](int c) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = c;
        notifyParent(hwnd, &nm.hdr, LVN_COLUMNCLICK);
      });
      return 0;
    case LVM_INSERTCOLUMNA: {
      TextForm f(false);
      return insertColumn(hwnd, index, reinterpret_cast<const LVCOLUMNA*>(lParam));
    }
    case LVM_INSERTCOLUMNW: {
      TextForm f(true);
      return insertColumn(hwnd, index, reinterpret_cast<const LVCOLUMNW*>(lParam));
    }
    case LVM_DELETECOLUMN: {
      int columns = tree->property("palluxColumns").toInt();
      if (index < 0 || index >= columns) return FALSE;
      QStringList labels;
      for (int c = 0; c < columns; ++c)
        if (c != index) labels << tree->headerItem()->text(c);
      for (auto& it : s->items)
        if (static_cast<std::size_t>(index) < it.texts.size())
          it.texts.erase(it.texts.begin() + index);
      // Qt keeps one column even when the last one is deleted; the palluxColumns property records
      // the true number, here 0.
      tree->setColumnCount(std::max(1, static_cast<int>(labels.size())));
      tree->setHeaderLabels(labels);
      tree->setProperty("palluxColumns", static_cast<int>(labels.size()));
      for (int i = 0; i < count; ++i) showItem(hwnd, i);
      return TRUE;
    }
    case LVM_SETCOLUMNWIDTH:
      tree->setColumnWidth(index, static_cast<short>(LOWORD(lParam)));
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return tree->columnWidth(index);
    case LVM_INSERTITEMA: {
      TextForm f(false);
      return insertItem(hwnd, reinterpret_cast<const LVITEMA*>(lParam));
    }
    case LVM_INSERTITEMW: {
      TextForm f(true);
      return insertItem(hwnd, reinterpret_cast<const LVITEMW*>(lParam));
    }
    case LVM_SETITEMA: {
      TextForm f(false);
      return setItem(hwnd, reinterpret_cast<const LVITEMA*>(lParam), false);
    }
    case LVM_SETITEMW: {
      TextForm f(true);
      return setItem(hwnd, reinterpret_cast<const LVITEMW*>(lParam), false);
    }
    case LVM_SETITEMTEXTA: {
      TextForm f(false);
      // The row comes from wParam in this message, so it is put into a copy and the caller's
      // structure stays unchanged.
      auto item = *reinterpret_cast<const LVITEMA*>(lParam);
      item.iItem = index;
      return setItem(hwnd, &item, true);
    }
    case LVM_SETITEMTEXTW: {
      TextForm f(true);
      auto item = *reinterpret_cast<const LVITEMW*>(lParam);
      item.iItem = index;
      return setItem(hwnd, &item, true);
    }
    case LVM_GETITEMA: {
      TextForm f(false);
      return getItem(hwnd, reinterpret_cast<LVITEMA*>(lParam));
    }
    case LVM_GETITEMW: {
      TextForm f(true);
      return getItem(hwnd, reinterpret_cast<LVITEMW*>(lParam));
    }
    case LVM_GETITEMTEXTA:
    case LVM_GETITEMTEXTW: {
      bool wide = msg == LVM_GETITEMTEXTW;
      TextForm f(wide);
      if (!valid || lParam == 0) return 0;
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      const auto& texts = s->items[static_cast<std::size_t>(index)].texts;
      QString text = item->iSubItem >= 0 && static_cast<std::size_t>(item->iSubItem) < texts.size()
                         ? texts[static_cast<std::size_t>(item->iSubItem)]
                         : QString();
      return copyTextOut(fromQString(text), reinterpret_cast<LPARAM>(item->pszText),
                         static_cast<std::size_t>(std::max(item->cchTextMax, 0)));
    }
    case LVM_DELETEITEM: {
      if (!valid) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = index;
      nm.lParam = s->items[static_cast<std::size_t>(index)].param;
      // The parent is told while the item still exists, so it can read the row and release
      // whatever the item's data refers to.
      notifyParent(hwnd, &nm.hdr, LVN_DELETEITEM);
      s = controlState<ListViewState>(hwnd);
      if (s == nullptr) return FALSE;
      s->items.erase(s->items.begin() + index);
      if (s->mark == index)
        s->mark = -1;
      else if (s->mark > index)
        --s->mark;
      // The item has already left the vector but not the tree. If Qt moves the current item during
      // the removal, syncFromQt must not compare the two lists.
      s->syncing = true;
      delete tree->takeTopLevelItem(index);
      s->syncing = false;
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW all{};
      all.iItem = -1;
      // A parent that answers TRUE wants no LVN_DELETEITEM per item.
      bool each = notifyParent(hwnd, &all.hdr, LVN_DELETEALLITEMS) == 0;
      s = controlState<ListViewState>(hwnd);
      // All rows stay in place until every notification has gone out, so the indexes in them
      // remain true. The loop ends early if a handler destroys the list.
      for (int i = 0; each && s != nullptr && i < static_cast<int>(s->items.size()); ++i) {
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = s->items[static_cast<std::size_t>(i)].param;
        notifyParent(hwnd, &nm.hdr, LVN_DELETEITEM);
        s = controlState<ListViewState>(hwnd);
      }
      if (s == nullptr) return FALSE;
      s->items.clear();
      s->mark = -1;
      s->syncing = true;
      tree->clear();
      s->syncing = false;
      return TRUE;
    }
    case LVM_GETITEMCOUNT:
      return count;
    case LVM_GETNEXTITEM:
      return s != nullptr ? nextItem(*s, index, static_cast<UINT>(LOWORD(lParam))) : -1;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (item == nullptr || index < -1 || index >= count) return FALSE;
      // An index of -1 applies the state to all rows; any other valid index runs the loop once.
      for (int i = index < 0 ? 0 : index; i < (index < 0 ? count : index + 1); ++i)
        setState(hwnd, i, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return valid ? static_cast<LRESULT>(s->items[static_cast<std::size_t>(index)].state &
                                          static_cast<UINT>(lParam))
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
      const auto mark = static_cast<int>(static_cast<LONG>(lParam));
      if (mark >= -1 && mark < count) s->mark = mark;
      return old;
    }
    case LVM_ENSUREVISIBLE:
      if (!valid) return FALSE;
      tree->scrollToItem(tree->topLevelItem(index));
      return TRUE;
    case LVM_GETTOPINDEX: {
      // The item at the viewport's upper left corner is the first visible one. An empty list has
      // none and reports 0.
      QTreeWidgetItem* top = tree->itemAt(QPoint(1, 1));
      return top != nullptr ? tree->indexOfTopLevelItem(top) : 0;
    }
    case LVM_GETITEMRECT: {
      if (!valid || lParam == 0) return FALSE;
      auto* rect = reinterpret_cast<RECT*>(lParam);
      QRect r = tree->visualItemRect(tree->topLevelItem(index));
      // On entry, left carries the code of the part that is wanted, so it must be read before the
      // rectangle is overwritten. The result uses left plus width because a RECT excludes its
      // right edge: a 100 wide row at 0 ends at 100, where QRect's right() gives 99.
      if (rect->left == LVIR_LABEL) r.setWidth(tree->columnWidth(0));
      r.translate(tree->viewport()->mapTo(tree, QPoint(0, 0)));
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return TRUE;
    }
    case LVM_EDITLABELA:
    case LVM_EDITLABELW:
      // A negative index cancels the edit under way without storing its text.
      if (index < 0) {
        endEdit(hwnd, false);
        return 0;
      }
      return editLabel(hwnd, index);
    case LVM_GETEDITCONTROL:
      return s != nullptr ? reinterpret_cast<LRESULT>(s->editor) : 0;
    case LVM_SETIMAGELIST: {
      // wParam is unsigned, so this one upper check keeps it within the three slots.
      if (s == nullptr || wParam > LVSIL_STATE) return 0;
      HIMAGELIST old = s->images[wParam];
      s->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      for (int i = 0; i < count; ++i) showItem(hwnd, i);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
      return s != nullptr && wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[wParam])
                                                   : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->extended;
      // A zero wParam means that all bits are replaced. Otherwise only the masked ones change: old
      // 0x21 with mask 0x20 and value 0 leaves 0x01.
      DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s->extended = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      tree->setSelectionBehavior(QAbstractItemView::SelectRows);
      tree->setAllColumnsShowFocus((s->extended & LVS_EX_FULLROWSELECT) != 0);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->extended;
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr) return FALSE;
      // The program compares the items' data values, not their texts. Items it calls equal keep
      // their order.
      std::stable_sort(s->items.begin(), s->items.end(), [&](const Item& a, const Item& b) {
        return compare(a.param, b.param, static_cast<LPARAM>(wParam)) < 0;
      });
      // Only the Item vector was sorted; the tree items stay where they are and are filled again.
      // Selection and focus moved along inside the items, and showStates passes them to Qt without
      // sending LVN_ITEMCHANGED.
      for (int i = 0; i < count; ++i) showItem(hwnd, i);
      showStates(hwnd);
      return TRUE;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
      NMHDR nm{};
      notifyParent(hwnd, &nm, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR nm{};
      notifyParent(hwnd, &nm, NM_KILLFOCUS);
      return 0;
    }
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
