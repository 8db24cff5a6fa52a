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

LRESULT CALLBACK comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  auto* combo = dynamic_cast<ComboWidget*>(window ? window->widget.data() : nullptr);
  if (combo == nullptr || !window) return defaultProc(hwnd, msg, wParam, lParam);
  DWORD style = window->style;
  auto* state = controlState<ComboState>(hwnd);
  int count = combo->count();
  auto index = static_cast<int>(static_cast<LONG>(wParam));
  bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_CREATE: {
      auto owned = std::make_shared<ComboState>();
      window->control = owned;
      window->ctlColor = combo->isEditable() ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX;
      if (ownerDrawn(style)) {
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
    case WM_SETTEXT: {
      LRESULT r = defaultProc(hwnd, msg, wParam, lParam);
      if (combo->isEditable()) {
        MuteNotifications mute(hwnd);
        combo->setEditText(toQString(window->text));
        return r;
      }
      // A drop-down list shows only its items' texts.
      int found = findItem(
          count, [&](int i) { return combo->itemText(i); }, -1, toQString(window->text), true);
      if (found < 0) return CB_ERR;
      select(hwnd, combo, found);
      return r;
    }
    case CB_ADDSTRING:
      return insert(hwnd, combo, -1, lParam);
    case CB_INSERTSTRING:
      if (index < -1 || index > count) return CB_ERR;
      return insert(hwnd, combo, index < 0 ? count : index, lParam);
    case CB_DELETESTRING: {
      if (!valid) return CB_ERR;
      MuteNotifications mute(hwnd);
      combo->removeItem(index);
      state->lastIndex = combo->currentIndex();
      syncText(hwnd, combo);
      return combo->count();
    }
    case CB_RESETCONTENT: {
      MuteNotifications mute(hwnd);
      combo->clear();
      state->lastIndex = -1;
      syncText(hwnd, combo);
      return CB_OKAY;
    }
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL: {
      // While the list is open its selection follows the highlight.
      int current = combo->currentIndex();
      if (combo->dropped() && combo->view()->currentIndex().isValid())
        current = combo->view()->currentIndex().row();
      return current >= 0 ? current : CB_ERR;
    }
    case CB_SETCURSEL:
      select(hwnd, combo, valid ? index : -1);
      return valid ? index : CB_ERR;
    case CB_GETLBTEXT:
      if (!valid) return CB_ERR;
      if (!hasStrings(style)) {
        auto data = static_cast<ULONG_PTR>(combo->itemData(index, kItemDataRole).toLongLong());
        std::memcpy(reinterpret_cast<void*>(lParam), &data, sizeof data);
        return sizeof data;
      }
      return copyTextOut(fromQString(combo->itemText(index)), lParam, SIZE_MAX / 4);
    case CB_GETLBTEXTLEN:
      if (!valid) return CB_ERR;
      return hasStrings(style) ? textLength(fromQString(combo->itemText(index)))
                               : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      int found =
          hasStrings(style)
              ? findItem(
                    count, [&](int i) { return combo->itemText(i); }, index,
                    toQString(textParam(lParam)), msg == CB_FINDSTRINGEXACT)
              : findItem(
                    count,
                    [&](int i) {
                      return QString::number(combo->itemData(i, kItemDataRole).toLongLong());
                    },
                    index, QString::number(static_cast<qlonglong>(lParam)), true);
      if (found < 0) return CB_ERR;
      if (msg == CB_SELECTSTRING) select(hwnd, combo, found);
      return found;
    }
    case CB_GETITEMDATA:
      return valid ? static_cast<LRESULT>(combo->itemData(index, kItemDataRole).toLongLong())
                   : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      combo->setItemData(index, static_cast<qlonglong>(lParam), kItemDataRole);
      return CB_OKAY;
    case CB_SHOWDROPDOWN:
      if (wParam)
        combo->showPopup();
      else
        combo->hidePopup();
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return combo->dropped() ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      // The box with its open list, in screen coordinates.
      if (lParam == 0) return CB_ERR;
      QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
      if (combo->dropped()) box = box.united(combo->view()->window()->frameGeometry());
      *reinterpret_cast<RECT*>(lParam) =
          RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
      return TRUE;
    }
    case CB_GETTOPINDEX: {
      QModelIndex top = combo->view()->indexAt(QPoint(0, 0));
      return top.isValid() ? top.row() : 0;
    }
    case CB_LIMITTEXT:
      state->limit = static_cast<int>(wParam);
      if (QLineEdit* edit = combo->lineEdit())
        edit->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
      return TRUE;
    case CB_GETEDITSEL: {
      QLineEdit* edit = combo->lineEdit();
      if (edit == nullptr) return CB_ERR;
      int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      int end = start + static_cast<int>(edit->selectedText().size());
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELRESULT(start, end);
    }
    case CB_SETEDITSEL: {
      QLineEdit* edit = combo->lineEdit();
      if (edit == nullptr) return CB_ERR;
      int start = static_cast<short>(LOWORD(lParam));
      int end = static_cast<short>(HIWORD(lParam));
      int length = static_cast<int>(edit->text().size());
      if (start < 0) {
        edit->deselect();
        return TRUE;
      }
      if (end < 0 || end > length) end = length;
      edit->setSelection(start, end - start);
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      auto h = static_cast<int>(lParam);
      if (h <= 0 || h > 255) return CB_ERR;
      if (index == -1) {
        combo->setMinimumHeight(h + 6);
      } else if (state->delegate != nullptr) {
        if (style & CBS_OWNERDRAWVARIABLE) {
          if (!valid) return CB_ERR;
          combo->setItemData(index, h, kItemHeightRole);
        } else {
          state->delegate->fixedHeight = h;
        }
      }
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      if (index == -1) return combo->height() - 6;
      if ((style & CBS_OWNERDRAWVARIABLE) && valid)
        return combo->itemData(index, kItemHeightRole).toInt();
      return state->delegate != nullptr ? state->delegate->fixedHeight
                                        : combo->fontMetrics().height();
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS | (combo->isEditable() ? DLGC_HASSETSEL : 0);
    case WM_SETFOCUS:
      notifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case EM_SETSEL:
      return comboBoxProc(hwnd, CB_SETEDITSEL, 0,
                          MAKELPARAM(static_cast<WORD>(wParam), static_cast<WORD>(lParam)));
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
