// The EDIT class: single-line (QLineEdit) and multi-line (QPlainTextEdit) edits; read-only,
// password, number-only, length limit, selection and replacement; EN_* notifications. Without
// a widget (a message-only window) it keeps its text as any window does.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {
namespace {

// Keeps the text in two places, the Qt widget the user edits and window->text, and holds them in
// step. makeEditWidget builds the widget from the style bits, and WM_CREATE then fills it and
// connects its textChanged signal to changed(). From there an edit in the widget flows back
// through changed() into window->text, the modified flag and the parent's notifications. Messages
// go the other way: editProc turns them into calls on whichever of the two widget types is
// present, and both casts give null when there is no widget.
constexpr int kDefaultLimit = 30000;
constexpr int kMaxLimit = 0x7FFFFFFE;

struct EditState final : ControlState {
  // The limit as the program set it. The widget's own maximum length can be higher, so
  // EM_REPLACESEL and EM_GETLIMITTEXT read this value instead.
  int limit = kDefaultLimit;
  // Set by changed() whoever caused the change, so code that sets text for the program must clear
  // it afterwards.
  bool modified = false;
};

QString textOf(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) return text->toPlainText();
  return {};
}

// Windows keeps multi-line text with CR LF line ends; Qt with LF.
QString toWindowsLines(QString text) {
  // Expects bare LF line ends, as toPlainText gives them. Text that already has CR LF would gain a
  // second CR: "a\r\nb" would become "a\r\r\nb".
  return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}
QString fromWindowsLines(QString text) {
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void setWidgetText(QWidget* widget, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    line->setText(text);
  else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    edit->setPlainText(fromWindowsLines(text));
}

// Runs on textChanged. The text and the modified flag are stored before the parent hears of the
// change, so a handler for EN_UPDATE or EN_CHANGE that asks for them gets the new state.
void changed(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window || !window->widget) return;
  QString text = textOf(window->widget);
  if (qobject_cast<QPlainTextEdit*>(window->widget)) text = toWindowsLines(text);
  {
    // The lock covers just the store and is released before the notifications, because the
    // parent's handler may call back into this window.
    std::lock_guard lock(window->mutex);
    window->text = fromQString(text);
  }
  if (auto* state = controlState<EditState>(hwnd)) state->modified = true;
  notifyParent(hwnd, EN_UPDATE);
  notifyParent(hwnd, EN_CHANGE);
}

std::pair<int, int> selection(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    // QLineEdit reports -1 as the selection start when nothing is selected, so the cursor position
    // stands in as an empty range.
    if (!line->hasSelectedText()) return {line->cursorPosition(), line->cursorPosition()};
    int start = line->selectionStart();
    return {start, start + static_cast<int>(line->selectedText().size())};
  }
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor c = edit->textCursor();
    return {c.selectionStart(), c.selectionEnd()};
  }
  return {0, 0};
}

// Selects from start to end, with end as the moving side. With five characters, (0, -1) becomes
// (0, 5) and selects the whole text, while (9, 2) becomes (5, 2), a selection of three characters
// with the cursor at 2.
void select(QWidget* widget, int start, int end) {
  int length = static_cast<int>(textOf(widget).size());
  if (start < 0) {  // -1 removes the selection
    // The selection collapses to its beginning, and the cursor goes there too.
    int at = selection(widget).first;
    start = end = at;
  }
  if (end < 0 || end > length) end = length;
  start = std::min(start, length);
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setSelection(start, end - start);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor c = edit->textCursor();
    // The first call drops the old anchor and sets a new one at start; KeepAnchor then stretches
    // the selection to end.
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
  }
}

void applyReadOnly(QWidget* widget, bool readOnly) {
  if (auto* line = qobject_cast<QLineEdit*>(widget))
    line->setReadOnly(readOnly);
  else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
    edit->setReadOnly(readOnly);
}

}  // namespace

QWidget* makeEditWidget(HWND hwnd, DWORD style, QWidget* parent) {
  if (style & ES_MULTILINE) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode((style & (WS_HSCROLL | ES_AUTOHSCROLL)) ? QPlainTextEdit::NoWrap
                                                                  : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of being typed into the text.
    edit->setTabChangesFocus(true);
    return edit;
  }
  auto* line = new QLineEdit(parent);
  // Matches the initial EditState::limit; Qt's own default differs.
  line->setMaxLength(kDefaultLimit);
  line->setFrame((style & WS_BORDER) != 0);
  if (style & ES_PASSWORD) line->setEchoMode(QLineEdit::Password);
  // The pattern accepts empty text too, so the user can delete the last digit. The line edit owns
  // the validator.
  if (style & ES_NUMBER)
    line->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
  line->setAlignment((style & ES_RIGHT)    ? Qt::AlignRight
                     : (style & ES_CENTER) ? Qt::AlignHCenter
                                           : Qt::AlignLeft);
  return line;
}

LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto window = findWindow(hwnd);
  QWidget* widget = window ? window->widget.data() : nullptr;
  auto* line = qobject_cast<QLineEdit*>(widget);
  auto* multi = qobject_cast<QPlainTextEdit*>(widget);
  switch (msg) {
    case WM_CREATE:
      // The state exists before the signals are connected, since changed() looks it up. The
      // initial text goes in before the connection as well, so it does not count as a change.
      window->control = std::make_shared<EditState>();
      window->ctlColor = (window->style & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
      if (widget != nullptr) {
        MuteNotifications mute(hwnd);
        setWidgetText(widget, toQString(window->text));
        applyReadOnly(widget, (window->style & ES_READONLY) != 0);
      }
      if (line != nullptr)
        QObject::connect(line, &QLineEdit::textChanged, line, [hwnd] { changed(hwnd); });
      if (multi != nullptr)
        QObject::connect(multi, &QPlainTextEdit::textChanged, multi, [hwnd] { changed(hwnd); });
      if (auto* state = controlState<EditState>(hwnd)) state->modified = false;
      return 0;
    case WM_SETTEXT: {
      LRESULT r = defaultProc(hwnd, msg, wParam, lParam);
      if (widget != nullptr) {
        // A multi-line edit tells no change for text set by the program.
        std::optional<MuteNotifications> mute;
        if (multi != nullptr) mute.emplace(hwnd);
        QString text = toQString(window->text);
        // QLineEdit cuts text longer than its maximum length, so the maximum is raised first.
        // EditState::limit stays as it was.
        if (line != nullptr && text.size() > line->maxLength()) line->setMaxLength(kMaxLimit);
        setWidgetText(widget, text);
        if (textOf(widget).isEmpty() && !text.isEmpty()) return FALSE;
      }
      // Comes after setWidgetText, whose textChanged signal has just set the flag through
      // changed().
      if (auto* state = controlState<EditState>(hwnd)) state->modified = false;
      return r;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Enter is claimed for a multi-line edit with ES_WANTRETURN; otherwise the key is left to
      // the dialog.
      if ((window->style & ES_MULTILINE) && (window->style & ES_WANTRETURN) && wParam == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case EM_LIMITTEXT: {
      auto* state = controlState<EditState>(hwnd);
      // Zero asks for the largest limit, and larger values are cut to it, so the result fits an
      // int.
      int limit = wParam == 0 || wParam > static_cast<WPARAM>(kMaxLimit) ? kMaxLimit
                                                                         : static_cast<int>(wParam);
      if (state != nullptr) state->limit = limit;
      // Lowering the maximum length would cut text already there. With 25 characters and a new
      // limit of 10, the widget gets 25 and the state keeps 10.
      if (line != nullptr)
        line->setMaxLength(std::max(limit, static_cast<int>(line->text().size())));
      return 0;
    }
    case EM_GETLIMITTEXT: {
      auto* state = controlState<EditState>(hwnd);
      return state != nullptr ? state->limit : kDefaultLimit;
    }
    case EM_SETSEL:
      if (widget != nullptr)
        select(widget, static_cast<int>(static_cast<LONG>(wParam)), static_cast<int>(lParam));
      return 0;
    case EM_GETSEL: {
      auto [start, end] = selection(widget);
      // Either pointer may be null. The packed result has 16 bits for each position, so positions
      // above 65535 come whole through the pointers alone.
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELRESULT(start, end);
    }
    case EM_REPLACESEL: {
      QString text = toQString(textParam(lParam));
      if (line != nullptr) {
        auto* state = controlState<EditState>(hwnd);
        // The selected text is about to be replaced, so it does not count. With a limit of 10, 8
        // characters and 3 of them selected, room is 10 - (8 - 3) = 5, and a text of 7 is cut to
        // 5.
        int room = (state != nullptr ? state->limit : kDefaultLimit) -
                   static_cast<int>(line->text().size() - line->selectedText().size());
        if (text.size() > room) {
          // Room is negative when the text is already over the limit. The insertion then becomes
          // empty, though a selection is still deleted.
          text.truncate(std::max(room, 0));
          notifyParent(hwnd, EN_MAXTEXT);
        }
        line->insert(text);
      } else if (multi != nullptr) {
        multi->textCursor().insertText(fromWindowsLines(text));
      }
      return 0;
    }
    case EM_SETREADONLY: {
      DWORD style = window->style;
      SetWindowLongPtrA(
          hwnd, GWL_STYLE,
          static_cast<LONG_PTR>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      // The style bit, the color message and the widget's own flag describe the same thing and
      // must change together, as WM_CREATE sets them up.
      window->ctlColor = wParam ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
      if (widget != nullptr) applyReadOnly(widget, wParam != 0);
      return TRUE;
    }
    case EM_GETMODIFY: {
      auto* state = controlState<EditState>(hwnd);
      return state != nullptr && state->modified ? TRUE : FALSE;
    }
    case EM_SETMODIFY:
      if (auto* state = controlState<EditState>(hwnd)) state->modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return multi != nullptr ? multi->document()->blockCount() : 1;
    case EM_SETPASSWORDCHAR:
      // Zero or nonzero is what counts here; the character shown is Qt's choice.
      if (line != nullptr) line->setEchoMode(wParam != 0 ? QLineEdit::Password : QLineEdit::Normal);
      return 0;
    case EM_CANUNDO:
      return line != nullptr    ? line->isUndoAvailable()
             : multi != nullptr ? multi->document()->isUndoAvailable()
                                : 0;
    // Undo and the clipboard commands work on the widget directly. A change they make comes back
    // through textChanged, so nothing here needs to store text or notify.
    case EM_UNDO:
    case WM_UNDO:
      if (line != nullptr)
        line->undo();
      else if (multi != nullptr)
        multi->undo();
      return TRUE;
    case WM_CUT:
      if (line != nullptr)
        line->cut();
      else if (multi != nullptr)
        multi->cut();
      return 0;
    case WM_COPY:
      if (line != nullptr)
        line->copy();
      else if (multi != nullptr)
        multi->copy();
      return 0;
    case WM_PASTE:
      if (line != nullptr)
        line->paste();
      else if (multi != nullptr)
        multi->paste();
      return 0;
    case WM_CLEAR:
      if (line != nullptr)
        line->del();
      else if (multi != nullptr)
        multi->textCursor().removeSelectedText();
      return 0;
    case WM_SETFOCUS:
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      notifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    default:
      return defaultProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace pallux::ui::detail
