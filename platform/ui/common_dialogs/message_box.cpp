// Message boxes on QMessageBox, beeps on the desktop's bell.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/common_dialogs/standard_texts.h"
#include "platform/ui/core/qt_app.h"

namespace pallux::ui {
namespace {

// Turns a Windows message-box request into one button id, trying an installed answerer first, then
// the environment's button, then a real Qt box. Both entry points build the same UTF-16 request
// and hand it to messageBox, which rejects an unknown button set before any of the three is tried.
// The answerer and the beep listener are process-wide slots behind one mutex: a caller copies the
// slot under the lock and calls the copy after releasing it.
std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}
// Built on first use. The reference leads to the shared slot itself, so hold seamMutex while
// reading or replacing it.
MessageBoxAnswerer& answerer() {
  static MessageBoxAnswerer a;
  return a;
}
BeepListener& beepListener() {
  static BeepListener l;
  return l;
}

// Ties the id returned to the caller to Qt's button and to the label. NoButton marks a choice that
// has no Qt standard button; showBox then adds it by label and role.
struct ButtonSpec {
  int id;
  QMessageBox::StandardButton standard;
  detail::StandardText text;
};

// The buttons of each set, left to right.
std::vector<ButtonSpec> buttonsOf(UINT set) {
  using T = detail::StandardText;
  constexpr ButtonSpec ok{IDOK, QMessageBox::Ok, T::kOk};
  constexpr ButtonSpec cancel{IDCANCEL, QMessageBox::Cancel, T::kCancel};
  constexpr ButtonSpec yes{IDYES, QMessageBox::Yes, T::kYes};
  constexpr ButtonSpec no{IDNO, QMessageBox::No, T::kNo};
  constexpr ButtonSpec retry{IDRETRY, QMessageBox::Retry, T::kRetry};
  switch (set) {
    case MB_OK:
      return {ok};
    case MB_OKCANCEL:
      return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, QMessageBox::Abort, T::kAbort},
              retry,
              {IDIGNORE, QMessageBox::Ignore, T::kIgnore}};
    case MB_YESNOCANCEL:
      return {yes, no, cancel};
    case MB_YESNO:
      return {yes, no};
    case MB_RETRYCANCEL:
      return {retry, cancel};
    case MB_CANCELTRYCONTINUE:
      return {cancel,
              {IDTRYAGAIN, QMessageBox::NoButton, T::kTryAgain},
              {IDCONTINUE, QMessageBox::NoButton, T::kContinue}};
    // The type mask leaves values 0 to 15, so 7 to 15 end here. The empty list is how messageBox
    // recognises a set that does not exist.
    default:
      return {};
  }
}

// Keeps Escape and the close box from ending a box whose buttons have no Cancel (Qt would take
// No or the only button for it).
class NoEscape : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Installed on the box and on its buttons, because a key press goes first to the widget with the
  // focus. Returning true consumes the event.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      return true;
    // The parent is the box. Without ignore() the close event would stay accepted and Qt would
    // hide the box although the filter had consumed it.
    if (event->type() == QEvent::Close && watched == parent()) {
      event->ignore();
      return true;
    }
    return false;
  }
};

QString qtText(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Needs a known button set: the default index and the last fallback both read `made`, which must
// not be empty. messageBox checks this beforehand.
int showBox(const MessageBoxRequest& request) {
  auto buttons = buttonsOf(request.type & MB_TYPEMASK);
  if (!ensureQtApplication()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Owned by the owner's window (centred on it) when it has one.
  QMessageBox box(request.owner != nullptr ? widgetOf(request.owner) : nullptr);
  box.setWindowTitle(qtText(request.caption));
  box.setText(qtText(request.text));
  switch (request.type & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  std::vector<std::pair<QAbstractButton*, int>> made;
  int escapeId = 0;
  // The buttons speak the program's language, as the system of its users does.
  const detail::UiLanguage language = detail::uiLanguageFor(request.owner);
  for (const auto& spec : buttons) {
    const QString label = qtText(detail::standardText(language, spec.text));
    QAbstractButton* button = nullptr;
    if (spec.standard != QMessageBox::NoButton) {
      // The standard button brings its role with it; its text is then replaced by the label in the
      // chosen language.
      button = box.addButton(spec.standard);
      button->setText(label);
    } else {
      button = box.addButton(label, QMessageBox::AcceptRole);
    }
    made.emplace_back(button, spec.id);
    if (spec.id == IDCANCEL) escapeId = IDCANCEL;
  }
  // A lone OK button also answers Escape; sets without Cancel cannot be escaped.
  if (buttons.size() == 1) escapeId = IDOK;
  for (const auto& [button, id] : made)
    if (id == escapeId) box.setEscapeButton(button);
  // MB_DEFBUTTON2 is 0x100, which shifts to index 1. An index beyond the set, such as 3 from
  // MB_DEFBUTTON4 on a Yes/No box, falls back to the first button.
  std::size_t defaultIndex = ((request.type & MB_DEFMASK) >> 8);
  if (defaultIndex >= made.size()) defaultIndex = 0;
  if (auto* push = qobject_cast<QPushButton*>(made[defaultIndex].first)) box.setDefaultButton(push);
  Qt::WindowFlags flags = box.windowFlags();
  if (request.type & (MB_SYSTEMMODAL | MB_TOPMOST)) flags |= Qt::WindowStaysOnTopHint;
  // Changing window flags hides a widget that is already visible, so this has to come before
  // show().
  box.setWindowFlags(flags);
  if (escapeId == 0) {
    auto* filter = new NoEscape(&box);
    box.installEventFilter(filter);
    for (const auto& entry : made) entry.first->installEventFilter(filter);
  }
  box.setWindowModality(Qt::ApplicationModal);
  // exec() would show the box by itself; showing it earlier gives raise() and activateWindow() a
  // visible window to act on.
  if (request.type & (MB_SETFOREGROUND | MB_SYSTEMMODAL)) {
    box.show();
    box.raise();
    box.activateWindow();
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, id] : made)
    if (button == clicked) return id;
  // Reached when Qt reports none of our buttons as clicked. The caller still gets an id from the
  // set, so 0 keeps its meaning of failure.
  return escapeId != 0 ? escapeId : made.front().second;
}

// The seam of a program started by a test: PALLUX_MESSAGE_BOX_ANSWER holds the button that
// answers every box, and each box is written to the debugger output instead of shown.
int environmentAnswer() {
  // Read once per process, so later changes to the variable have no effect. Unset or non-numeric
  // text gives 0, which messageBox takes as no answer.
  static const int answer = [] {
    const char* text = std::getenv("PALLUX_MESSAGE_BOX_ANSWER");
    return text != nullptr ? std::atoi(text) : 0;
  }();
  return answer;
}

int messageBox(MessageBoxRequest request) {
  if (buttonsOf(request.type & MB_TYPEMASK).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  MessageBoxAnswerer seam;
  {
    // The copy lets the answerer run without the lock; it may then open another box or replace
    // itself without deadlocking on this non-recursive mutex.
    std::lock_guard lock(seamMutex());
    seam = answerer();
  }
  if (seam) return seam(request);
  if (int answer = environmentAnswer(); answer != 0) {
    std::string line = "MessageBox: " + base::utf16ToUtf8(request.caption) + ": " +
                       base::utf16ToUtf8(request.text) + "\n";
    OutputDebugStringA(line.c_str());
    return answer;
  }
  return showBox(request);
}

}  // namespace

// A box that has already copied the previous answerer still uses it; the new one counts from the
// next request.
void setMessageBoxAnswerer(MessageBoxAnswerer a) {
  std::lock_guard lock(seamMutex());
  answerer() = std::move(a);
}

void setBeepListener(BeepListener listener) {
  std::lock_guard lock(seamMutex());
  beepListener() = std::move(listener);
}

}  // namespace pallux::ui

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // No exception leaves through the Windows-style interface: whatever is thrown becomes 0 with
  // ERROR_NOT_ENOUGH_MEMORY.
  try {
    pallux::ui::MessageBoxRequest request;
    request.owner = owner;
    request.text = text != nullptr ? std::u16string(text) : std::u16string();
    request.caption = caption != nullptr ? std::u16string(caption) : std::u16string(u"Erreur");
    request.type = type;
    return pallux::ui::messageBox(std::move(request));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  try {
    pallux::ui::MessageBoxRequest request;
    request.owner = owner;
    // Converted before the request is passed on, so answerers and the debugger line see the same
    // UTF-16 form as from MessageBoxW.
    request.text = text != nullptr ? pallux::base::ansiToWide(text) : std::u16string();
    request.caption =
        caption != nullptr ? pallux::base::ansiToWide(caption) : std::u16string(u"Erreur");
    request.type = type;
    return pallux::ui::messageBox(std::move(request));
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL WINAPI MessageBeep(UINT type) {
  pallux::ui::BeepListener listener;
  {
    std::lock_guard lock(pallux::ui::seamMutex());
    listener = pallux::ui::beepListener();
  }
  if (listener) {
    listener(type);
    return TRUE;
  }
  // A plain QCoreApplication has no bell, hence the cast. Unlike showBox, this does not call
  // ensureQtApplication, and `type` matters to the listener alone.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    QApplication::beep();
    return TRUE;
  }
  return FALSE;
}
