// The COMBOBOX class over QComboBox: simple and drop-down (with an edit), drop-down list,
// sorted, owner-drawn with images; CB_* messages and CBN_* notifications for what the user
// does (changes made by the program notify nothing).
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <cstring>
#include <optional>

#include "platform/ui/controls/list_items.h"

namespace pallux::ui::detail {
namespace {

bool ownerDrawn(DWORD style) {
  return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}
bool hasStrings(DWORD style) {
  return !ownerDrawn(style) || (style & CBS_HASSTRINGS);
}

class ComboWidget final : public QComboBox {
 public:
  ComboWidget(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {}
  void showPopup() override {
    notifyParent(hwnd_, CBN_DROPDOWN);
    cancelled_ = false;
    // Escape reaches the open list before the list's own handling: watched from the
    // application while the list is open.
    qApp->installEventFilter(this);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    qApp->removeEventFilter(this);
    // The list's selection follows its highlight: by the time the list reports it closed, the
    // highlighted entry is the selection, unless Escape cancelled the list.
    const QModelIndex highlighted = view()->currentIndex();
    QComboBox::hidePopup();
    if (!cancelled_ && highlighted.isValid() && highlighted.row() != currentIndex())
      commitHighlight(highlighted.row());
    notifyParent(hwnd_, CBN_CLOSEUP);
    // What the parent made of the selection on CBN_CLOSEUP stands: the entry Qt activates next
    // is the current one.
    if (currentIndex() >= 0) view()->setCurrentIndex(model()->index(currentIndex(), 0));
  }
  bool dropped() const { return view() != nullptr && view()->isVisible(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list acts on the key when it is offered as a shortcut, before it is pressed.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      cancelled_ = true;
    return QComboBox::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent* e) override {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
    if (!ownerDrawn(style) || isEditable()) {
      QComboBox::paintEvent(e);
      return;
    }
    // The frame and arrow are Qt's; the selection field is the owner's to draw.
    QPainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    this->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    QRect field = this->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxEditField, this);
    UINT state = ODS_COMBOBOXEDIT;
    if (GetFocus() == hwnd_) state |= ODS_SELECTED | ODS_FOCUS;
    if (!isEnabled()) state |= ODS_DISABLED;
    int current = currentIndex();
    DRAWITEMSTRUCT item{
        ODT_COMBOBOX,
        0,
        current < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(current),
        ODA_DRAWENTIRE,
        state,
        nullptr,
        nullptr,
        RECT{field.left(), field.top(), field.left() + field.width(), field.top() + field.height()},
        current < 0 ? 0 : static_cast<ULONG_PTR>(itemData(current, kItemDataRole).toLongLong())};
    sendDrawItem(hwnd_, &painter, item);
  }

 private:
  void commitHighlight(int row);
  HWND hwnd_;
  bool cancelled_ = false;
};

struct ComboState final : ControlState {
  OwnerDrawDelegate* delegate = nullptr;
  int lastIndex = -1;
  int limit = 0;
};

void syncText(HWND hwnd, QComboBox* combo) {
  auto window = findWindow(hwnd);
  if (!window) return;
  std::lock_guard lock(window->mutex);
  window->text = fromQString(combo->isEditable()          ? combo->currentText()
                             : combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex())
                                                          : QString());
}

void ComboWidget::commitHighlight(int row) {
  {
    MuteNotifications mute(hwnd_);
    setCurrentIndex(row);
  }
  syncText(hwnd_, this);
  auto* state = controlState<ComboState>(hwnd_);
  if (state != nullptr && state->lastIndex != row) {
    state->lastIndex = row;
    notifyParent(hwnd_, CBN_SELCHANGE);
  }
}

int insert(HWND hwnd, QComboBox* combo, int at, LPARAM value) {
  auto window = findWindow(hwnd);
  DWORD style = window->style;
  auto* state = controlState<ComboState>(hwnd);
  QString text = hasStrings(style) ? toQString(textParam(value)) : QString();
  if (at < 0) {
    if (!(style & CBS_SORT))
      at = combo->count();
    else if (hasStrings(style))
      at = sortedPosition(
          combo->count(), [&](int i) { return combo->itemText(i); }, text);
    else
      at = comparedPosition(
          hwnd, ODT_COMBOBOX, combo->count(),
          [&](int i) {
            return static_cast<ULONG_PTR>(combo->itemData(i, kItemDataRole).toLongLong());
          },
          static_cast<ULONG_PTR>(value));
  }
  MuteNotifications mute(hwnd);
  combo->insertItem(at, text);
  combo->setItemData(at, static_cast<qlonglong>(hasStrings(style) ? 0 : value), kItemDataRole);
  if ((style & CBS_OWNERDRAWVARIABLE) && state->delegate != nullptr) {
    UINT h = sendMeasureItem(hwnd, ODT_COMBOBOX, static_cast<UINT>(at),
                             static_cast<ULONG_PTR>(hasStrings(style) ? 0 : value),
                             static_cast<UINT>(state->delegate->fixedHeight));
    combo->setItemData(at, static_cast<int>(h), kItemHeightRole);
  }
  // Inserting never selects: a list with no selection keeps none.
  if (state->lastIndex < 0) combo->setCurrentIndex(-1);
  state->lastIndex = combo->currentIndex();
  syncText(hwnd, combo);
  return at;
}

void select(HWND hwnd, QComboBox* combo, int index) {
  MuteNotifications mute(hwnd);
  combo->setCurrentIndex(index);
  if (auto* state = controlState<ComboState>(hwnd)) state->lastIndex = combo->currentIndex();
  syncText(hwnd, combo);
}

}  // namespace

QWidget* makeComboBoxWidget(HWND hwnd, DWORD style, QWidget* parent) {
  auto* combo = new ComboWidget(hwnd, parent);
  DWORD kind = style & 3;
  combo->setEditable(kind == CBS_SIMPLE || kind == CBS_DROPDOWN);
  // What the user types stays as typed: no completion from the list's entries.
  if (combo->isEditable()) combo->setCompleter(nullptr);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setDuplicatesEnabled(true);
  // The height a template gives a drop-down combo box includes its list: the box itself keeps
  // the height of one line.
  if (kind != CBS_SIMPLE) combo->setFixedHeight(combo->sizeHint().height());
  return combo;
}

namespace {

// One call of the window procedure, with what its handlers read: the box, its state, and the
// item that wParam names.
struct ComboCall {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  Window& window;
  ComboWidget* combo;
  ComboState* state;  // null until WM_CREATE
  DWORD style;
  int count;  // entries before the message

  int index() const { return static_cast<int>(static_cast<LONG>(wParam)); }
  bool valid() const { return index() >= 0 && index() < count; }
};
using Result = std::optional<LRESULT>;

LRESULT passOn(const ComboCall& c) {
  return defaultProc(c.hwnd, c.msg, c.wParam, c.lParam);
}

// WM_CREATE: the state, the owner-draw delegate, and the user's edits and choices as
// notifications.
LRESULT create(const ComboCall& c) {
  HWND hwnd = c.hwnd;
  ComboWidget* combo = c.combo;
  auto owned = std::make_shared<ComboState>();
  c.window.control = owned;
  c.window.ctlColor = combo->isEditable() ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX;
  if (ownerDrawn(c.style)) {
    owned->delegate = new OwnerDrawDelegate(hwnd, ODT_COMBOBOX, combo);
    owned->delegate->fixedHeight = static_cast<int>(sendMeasureItem(
        hwnd, ODT_COMBOBOX, 0, 0, static_cast<UINT>(combo->fontMetrics().height())));
    combo->setItemDelegate(owned->delegate);
  }
  if (QLineEdit* edit = combo->lineEdit()) {
    watchInput(hwnd, edit);
    QObject::connect(edit, &QLineEdit::textEdited, combo, [hwnd, combo, edit] {
      // Typing into the closed box leaves no entry selected; the typed text stays.
      if (combo->currentIndex() >= 0 && !combo->dropped()) {
        const QString typed = edit->text();
        const int cursor = edit->cursorPosition();
        {
          MuteNotifications mute(hwnd);
          combo->setCurrentIndex(-1);
        }
        edit->setText(typed);
        edit->setCursorPosition(cursor);
        if (auto* s = controlState<ComboState>(hwnd)) s->lastIndex = -1;
      }
      syncText(hwnd, combo);
      notifyParent(hwnd, CBN_EDITUPDATE);
      notifyParent(hwnd, CBN_EDITCHANGE);
    });
  }
  QObject::connect(combo, &QComboBox::activated, combo, [hwnd, combo](int i) {
    auto* s = controlState<ComboState>(hwnd);
    if (s == nullptr) return;
    bool changed = s->lastIndex != i;
    s->lastIndex = i;
    syncText(hwnd, combo);
    if (changed) notifyParent(hwnd, CBN_SELCHANGE);
    notifyParent(hwnd, CBN_SELENDOK);
  });
  return 0;
}

// WM_SETTEXT: an edit takes any text; a drop-down list only one of its items' texts.
LRESULT setText(const ComboCall& c) {
  LRESULT r = passOn(c);
  if (c.combo->isEditable()) {
    MuteNotifications mute(c.hwnd);
    c.combo->setEditText(toQString(c.window.text));
    return r;
  }
  int found = findItem(
      c.count, [&](int i) { return c.combo->itemText(i); }, -1, toQString(c.window.text), true);
  if (found < 0) return CB_ERR;
  select(c.hwnd, c.combo, found);
  return r;
}

// Adding and removing entries.
Result entries(const ComboCall& c) {
  switch (c.msg) {
    case CB_ADDSTRING:
      return insert(c.hwnd, c.combo, -1, c.lParam);
    case CB_INSERTSTRING:
      if (c.index() < -1 || c.index() > c.count) return CB_ERR;
      return insert(c.hwnd, c.combo, c.index() < 0 ? c.count : c.index(), c.lParam);
    case CB_DELETESTRING: {
      if (!c.valid()) return CB_ERR;
      MuteNotifications mute(c.hwnd);
      c.combo->removeItem(c.index());
      c.state->lastIndex = c.combo->currentIndex();
      syncText(c.hwnd, c.combo);
      return c.combo->count();
    }
    case CB_RESETCONTENT: {
      MuteNotifications mute(c.hwnd);
      c.combo->clear();
      c.state->lastIndex = -1;
      syncText(c.hwnd, c.combo);
      return CB_OKAY;
    }
    case CB_GETCOUNT:
      return c.count;
    default:
      return std::nullopt;
  }
}

// The selection, and finding entries by their text (or, without strings, their data).
Result selection(const ComboCall& c) {
  switch (c.msg) {
    case CB_GETCURSEL: {
      // While the list is open its selection follows the highlight.
      int current = c.combo->currentIndex();
      if (c.combo->dropped() && c.combo->view()->currentIndex().isValid())
        current = c.combo->view()->currentIndex().row();
      return current >= 0 ? current : CB_ERR;
    }
    case CB_SETCURSEL:
      select(c.hwnd, c.combo, c.valid() ? c.index() : -1);
      return c.valid() ? c.index() : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      int found =
          hasStrings(c.style)
              ? findItem(
                    c.count, [&](int i) { return c.combo->itemText(i); }, c.index(),
                    toQString(textParam(c.lParam)), c.msg == CB_FINDSTRINGEXACT)
              : findItem(
                    c.count,
                    [&](int i) {
                      return QString::number(c.combo->itemData(i, kItemDataRole).toLongLong());
                    },
                    c.index(), QString::number(static_cast<qlonglong>(c.lParam)), true);
      if (found < 0) return CB_ERR;
      if (c.msg == CB_SELECTSTRING) select(c.hwnd, c.combo, found);
      return found;
    }
    default:
      return std::nullopt;
  }
}

// An entry's text and data.
Result entryContent(const ComboCall& c) {
  switch (c.msg) {
    case CB_GETLBTEXT:
      if (!c.valid()) return CB_ERR;
      if (!hasStrings(c.style)) {
        auto data =
            static_cast<ULONG_PTR>(c.combo->itemData(c.index(), kItemDataRole).toLongLong());
        std::memcpy(reinterpret_cast<void*>(c.lParam), &data, sizeof data);
        return sizeof data;
      }
      return copyTextOut(fromQString(c.combo->itemText(c.index())), c.lParam, SIZE_MAX / 4);
    case CB_GETLBTEXTLEN:
      if (!c.valid()) return CB_ERR;
      return hasStrings(c.style) ? textLength(fromQString(c.combo->itemText(c.index())))
                                 : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case CB_GETITEMDATA:
      return c.valid()
                 ? static_cast<LRESULT>(c.combo->itemData(c.index(), kItemDataRole).toLongLong())
                 : CB_ERR;
    case CB_SETITEMDATA:
      if (!c.valid()) return CB_ERR;
      c.combo->setItemData(c.index(), static_cast<qlonglong>(c.lParam), kItemDataRole);
      return CB_OKAY;
    default:
      return std::nullopt;
  }
}

// The drop-down list.
Result dropDown(const ComboCall& c) {
  switch (c.msg) {
    case CB_SHOWDROPDOWN:
      if (c.wParam)
        c.combo->showPopup();
      else
        c.combo->hidePopup();
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c.combo->dropped() ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      // The box with its open list, in screen coordinates.
      if (c.lParam == 0) return CB_ERR;
      QRect box(c.combo->mapToGlobal(QPoint(0, 0)), c.combo->size());
      if (c.combo->dropped()) box = box.united(c.combo->view()->window()->frameGeometry());
      *reinterpret_cast<RECT*>(c.lParam) =
          RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
      return TRUE;
    }
    case CB_GETTOPINDEX: {
      QModelIndex top = c.combo->view()->indexAt(QPoint(0, 0));
      return top.isValid() ? top.row() : 0;
    }
    default:
      return std::nullopt;
  }
}

// The edit field of the simple and drop-down boxes: its limit and selection.
Result editField(const ComboCall& c) {
  switch (c.msg) {
    case CB_LIMITTEXT:
      c.state->limit = static_cast<int>(c.wParam);
      if (QLineEdit* edit = c.combo->lineEdit())
        edit->setMaxLength(c.wParam == 0 ? 32767 : static_cast<int>(c.wParam));
      return TRUE;
    case CB_GETEDITSEL: {
      QLineEdit* edit = c.combo->lineEdit();
      if (edit == nullptr) return CB_ERR;
      int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      int end = start + static_cast<int>(edit->selectedText().size());
      if (c.wParam != 0) *reinterpret_cast<DWORD*>(c.wParam) = static_cast<DWORD>(start);
      if (c.lParam != 0) *reinterpret_cast<DWORD*>(c.lParam) = static_cast<DWORD>(end);
      return MAKELRESULT(start, end);
    }
    case CB_SETEDITSEL: {
      QLineEdit* edit = c.combo->lineEdit();
      if (edit == nullptr) return CB_ERR;
      int start = static_cast<short>(LOWORD(c.lParam));
      int end = static_cast<short>(HIWORD(c.lParam));
      int length = static_cast<int>(edit->text().size());
      if (start < 0) {
        edit->deselect();
        return TRUE;
      }
      if (end < 0 || end > length) end = length;
      edit->setSelection(start, end - start);
      return TRUE;
    }
    case EM_SETSEL:
      return comboBoxProc(c.hwnd, CB_SETEDITSEL, 0,
                          MAKELPARAM(static_cast<WORD>(c.wParam), static_cast<WORD>(c.lParam)));
    default:
      return std::nullopt;
  }
}

// The heights of the selection field (index -1) and of the entries.
Result itemHeights(const ComboCall& c) {
  switch (c.msg) {
    case CB_SETITEMHEIGHT: {
      auto h = static_cast<int>(c.lParam);
      if (h <= 0 || h > 255) return CB_ERR;
      if (c.index() == -1) {
        c.combo->setMinimumHeight(h + 6);
      } else if (c.state->delegate != nullptr) {
        if (c.style & CBS_OWNERDRAWVARIABLE) {
          if (!c.valid()) return CB_ERR;
          c.combo->setItemData(c.index(), h, kItemHeightRole);
        } else {
          c.state->delegate->fixedHeight = h;
        }
      }
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      if (c.index() == -1) return c.combo->height() - 6;
      if ((c.style & CBS_OWNERDRAWVARIABLE) && c.valid())
        return c.combo->itemData(c.index(), kItemHeightRole).toInt();
      return c.state->delegate != nullptr ? c.state->delegate->fixedHeight
                                          : c.combo->fontMetrics().height();
    default:
      return std::nullopt;
  }
}

// The window messages a control answers: creation, text, the dialog's keys, the focus.
Result windowMessages(const ComboCall& c) {
  switch (c.msg) {
    case WM_CREATE:
      return create(c);
    case WM_SETTEXT:
      return setText(c);
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | (c.combo->isEditable() ? DLGC_HASSETSEL : 0);
    case WM_SETFOCUS:
      notifyParent(c.hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notifyParent(c.hwnd, CBN_KILLFOCUS);
      return 0;
    default:
      return std::nullopt;
  }
}

// The control's messages, group by group; what no group takes goes to the default procedure.
constexpr Result (*kGroups[])(const ComboCall&) = {
    windowMessages, entries, selection, entryContent, dropDown, editField, itemHeights,
};

}  // namespace

LRESULT CALLBACK comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* combo = dynamic_cast<ComboWidget*>(window ? window->widget.data() : nullptr);
  if (combo == nullptr || !window) return defaultProc(hwnd, msg, wParam, lParam);
  const ComboCall call{.hwnd = hwnd,
                       .msg = msg,
                       .wParam = wParam,
                       .lParam = lParam,
                       .window = *window,
                       .combo = combo,
                       .state = controlState<ComboState>(hwnd),
                       .style = window->style,
                       .count = combo->count()};
  for (auto group : kGroups)
    if (Result r = group(call)) return *r;
  return defaultProc(hwnd, msg, wParam, lParam);
}

}  // namespace pallux::ui::detail
