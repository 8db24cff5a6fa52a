// Windows as Qt widgets: the bridge that turns a widget's Qt events into the window's messages,
// and the calls that show, place, enable and focus windows.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>

#include "platform/base/lasterror.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {
namespace {

// Name of the dynamic property that holds a widget's window handle as a quint32. attachWidget
// writes it and windowOfWidget reads it, so both must keep the same value type.
const char* const kHwndProperty = "palluxHwnd";

// One message on its way to the window procedures. It lives on the stack of the function that
// sends it, and letQtHandle sets passed while the send is still running.
struct Delivery {
  HWND hwnd;
  UINT msg;
  bool passed;
};
// Works as a stack, because a procedure may cause further Qt events, and so further deliveries,
// before its own returns. Each push needs its pop before the Delivery goes out of scope, or the
// pointer dangles.
thread_local std::vector<Delivery*> deliveries;
std::atomic<InputMessageFilter> inputFilter{nullptr};

// The filter pointer is loaded once, so the null test and the call use the same value even if
// setInputMessageFilter stores another in between. True means the filter took the message.
bool filtered(MSG& m) {
  InputMessageFilter filter = inputFilter.load();
  return filter != nullptr && filter(&m);
}
// Focus, capture and activation are kept per thread as plain handles. They can outlast their
// windows, so the public getters test them with IsWindow before handing them out.
thread_local HWND focusWindow = nullptr;
thread_local HWND captureWindow = nullptr;
thread_local HWND activeWindow = nullptr;
// The stacking order of the thread's top-level windows, front first.
thread_local std::vector<HWND> stacking;

// Removes the handle before putting it in front, so a window is listed at most once, and drops
// handles of destroyed windows on the way.
void toFront(HWND hwnd) {
  std::erase_if(stacking, [hwnd](HWND h) { return h == hwnd || !IsWindow(h); });
  stacking.insert(stacking.begin(), hwnd);
}

// Sends a message made from a Qt event; true when the procedures let Qt handle the event.
bool deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // passed starts false: unless something calls letQtHandle for this window and message during the
  // send, Qt does not get the event.
  Delivery d{hwnd, msg, false};
  deliveries.push_back(&d);
  SendMessageA(hwnd, msg, wParam, lParam);
  deliveries.pop_back();
  return d.passed;
}

// Runs a paint cycle for the event; true when the procedures left the painting to Qt.
bool paintCycleHandedOn(HWND hwnd, QWidget* widget, QEvent* e) {
  // Recorded under WM_PAINT although paintCycle does the work, so that a letQtHandle call for
  // WM_PAINT made during the cycle finds this entry.
  Delivery d{hwnd, WM_PAINT, false};
  deliveries.push_back(&d);
  paintCycle(hwnd, widget, static_cast<QPaintEvent*>(e)->rect());
  deliveries.pop_back();
  return d.passed;
}

// Uses the buttons that are down after the event. Releasing the left button while the right one is
// held therefore gives MK_RBUTTON alone, as Qt leaves the released button out of buttons().
WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Letters, digits and F1 to F12 run consecutively in both numberings, so an offset converts them:
// Key_F3 is Key_F1 + 2 and gives VK_F1 + 2. Zero means no virtual key is known, and key() then
// works from the event's text alone.
UINT virtualKey(const QKeyEvent* e) {
  int key = e->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Windows messages use VK_TAB for both and leave the
    // Shift state to be asked for separately.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      return 0;
  }
}

// The window a widget belongs to: its own, or that of the nearest ancestor that has one.
HWND owningWindow(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (HWND hwnd = windowOfWidget(widget)) return hwnd;
    // The climb ends at a Qt window even if that has a parent widget, so focus in a popup is not
    // credited to the window that owns the popup.
    if (widget->isWindow()) break;
  }
  return nullptr;
}

// focusWindow changes before either message goes out, so a procedure that asks for the focus sees
// the new window. A WM_KILLFOCUS handler may move the focus again; the nested call then sends its
// own messages, and the test before WM_SETFOCUS stops this one from announcing a focus that has
// already gone. The early return also ends the loop when Qt's focusChanged reports a change that
// SetFocus began.
void changeFocus(HWND to) {
  HWND from = focusWindow;
  if (from == to) return;
  focusWindow = to;
  if (from != nullptr && IsWindow(from))
    SendMessageA(from, WM_KILLFOCUS, reinterpret_cast<WPARAM>(to), 0);
  if (to != nullptr && focusWindow == to)
    SendMessageA(to, WM_SETFOCUS, reinterpret_cast<WPARAM>(from), 0);
}

// A window inside a disabled window takes no input, as the disabled window itself does not.
bool inputHeldBack(HWND hwnd) {
  for (HWND h = hwnd; h != nullptr;) {
    auto window = findWindow(h);
    if (!window) return false;
    if (window->style & WS_DISABLED) return true;
    // Only the WS_CHILD chain counts. A dialog owned by a disabled window is not its child, so it
    // keeps getting input while its owner is held back.
    if (!(window->style & WS_CHILD)) return false;
    h = window->parent;
  }
  return false;
}

// attachWidget calls this every time. The connection is made once, and the flag is set only when
// an application object exists, so a call that comes too early is simply tried again by the next
// one.
void ensureFocusTracking() {
  static bool connected = false;
  if (connected || qApp == nullptr) return;
  connected = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
    if (now == nullptr) return;  // the window lost activation; its focus window stays
    HWND to = owningWindow(now);
    if (to != nullptr && inputHeldBack(to)) {
      // A click into a window disabled by a modal dialog leaves the focus where it was.
      if (old != nullptr) old->setFocus(Qt::OtherFocusReason);
      return;
    }
    // A focused widget that belongs to none of these windows leaves the recorded focus window as
    // it is.
    if (to != nullptr) changeFocus(to);
  });
}

// Screen position of the client area's corner when there is a widget. Without one it is the stored
// rect, which for a child is relative to its parent; ClientToScreen adds the parent's origin in
// that case.
QPoint clientOrigin(HWND hwnd, const Window& window) {
  if (window.widget) return window.widget->mapToGlobal(clientArea(hwnd).topLeft());
  return QPoint(window.rect.left, window.rect.top);
}

QSize clientSize(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return QSize(rc.right, rc.bottom);
}

// Top-level stacking is the window system's; the offscreen one has none. Windows a window owns
// stay in front of it.
void raiseWidget(QWidget* widget) {
  if (!widget->isWindow() || QGuiApplication::platformName() != QLatin1String("offscreen"))
    widget->raise();
  if (!widget->isWindow()) return;
  if (HWND hwnd = windowOfWidget(widget)) toFront(hwnd);
  // The owner goes to the front first and its visible owned windows after it, each in turn with
  // its own. If A owns B, the stacking list goes from A, ... to B, A, ....
  for (QWidget* owned : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (owned->isWindow() && owned->isVisible() && windowOfWidget(owned) != nullptr)
      raiseWidget(owned);
}

// The kind of WM_SIZE that a change of size gives: that of the window's show state.
WPARAM sizeKind(const Window& window) {
  if (window.showState == SW_SHOWMINIMIZED) return SIZE_MINIMIZED;
  return window.showState == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

}  // namespace

// The size is recorded before WM_SIZE is sent. The Resize handler and SetWindowPos compare against
// it, so a size announced here is not announced again by them, even from inside the procedure.
void sendSize(HWND hwnd, Window& window, WPARAM kind) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  window.lastWidth = rc.right;
  window.lastHeight = rc.bottom;
  SendMessageA(hwnd, WM_SIZE, kind, kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(rc.right, rc.bottom));
}

// Top-level positions are screen coordinates; a child's is relative to its parent's client area,
// which begins below the menu bar, so a child widget at y 50 under a 20-pixel bar reports 30. The
// last position is stored before sending, and an unchanged one sends nothing, so a move seen both
// by SetWindowPos and by Qt's Move event gives one WM_MOVE.
void sendMove(HWND hwnd, Window& window) {
  QPoint p =
      window.widget
          ? (window.widget->isWindow()
                 ? window.widget->geometry().topLeft()
                 : window.widget->pos() - QPoint(0, pallux::ui::menuBarHeight(window.parent)))
          : QPoint(window.rect.left, window.rect.top);
  if (p.x() == window.lastX && p.y() == window.lastY) return;
  window.lastX = p.x();
  window.lastY = p.y();
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(p.x(), p.y()));
}

namespace {

// Qt offers an input event its receiver ignored to each parent widget in turn.
bool firstSight(const QInputEvent* e) {
  // Identifies an event by more than its address, since a later event can be built at the same
  // place in memory. The pointer is only compared and never dereferenced, so it may point to an
  // event that is gone.
  struct Seen {
    const QInputEvent* event;
    QEvent::Type type;
    quint64 timestamp;
    int detail;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const Seen&) const = default;
  };
  thread_local Seen last{nullptr, QEvent::None, 0, 0, {}};
  int detail = 0;
  if (auto* k = dynamic_cast<const QKeyEvent*>(e)) detail = k->key();
  // Puts the changed button in the low bits and the held buttons above them. A left press with
  // nothing else down gives 1 ^ (1 << 8) = 257 and its release gives 1, so the two differ.
  if (auto* m = dynamic_cast<const QMouseEvent*>(e))
    detail = static_cast<int>(m->button()) ^ (static_cast<int>(m->buttons()) << 8);
  Seen now{e, e->type(), e->timestamp(), detail, e->modifiers()};
  if (last == now) return false;
  last = now;
  return true;
}

// Event filter for one window's widget and for the inner widgets given to watchInput. As a child
// of the widget it is deleted with it. Returning true from eventFilter keeps the event from Qt,
// while mouse and key return true when Qt may have it, which is why their results are negated.
// painted_ says that the window's procedure does the painting rather than Qt.
class Bridge final : public QObject {
 public:
  Bridge(QWidget* widget, bool painted) : QObject(widget), widget_(widget), painted_(painted) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    // The handle is looked up for each event because the widget can outlast its window; without a
    // live window Qt handles the event alone.
    HWND hwnd = windowOfWidget(widget_);
    if (hwnd == nullptr) return false;
    auto window = findWindow(hwnd);
    if (!window) return false;
    switch (e->type()) {
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        // Wheel and context menu events are only stopped for disabled windows. Otherwise they go
        // on to Qt and make no message here.
        if (inputHeldBack(hwnd)) return true;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        if (inputHeldBack(hwnd)) return true;
        // Input a child window let through and Qt then offered to its parent widget was the
        // child's message already: a window gets the input meant for it, not its children's.
        if (!firstSight(static_cast<QInputEvent*>(e))) return false;
        break;
      default:
        break;
    }
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return !mouse(hwnd, *window, static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(e));
      case QEvent::ShortcutOverride:
        // Keys go to the window procedures and the dialog manager, never to Qt's shortcuts.
        e->accept();
        // Accepting the override makes Qt deliver the same key as an ordinary KeyPress, and that
        // event is the one that makes the messages.
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return !key(hwnd, static_cast<QKeyEvent*>(e));
      default:
        break;
    }
    // Inner widgets share this filter for their input only. Their paint, resize and move events
    // concern themselves and must not be taken for the window's.
    if (watched != widget_) return false;
    switch (e->type()) {
      case QEvent::Paint:
        if (!painted_) {
          // The colours are applied before any drawing, whether Qt or a replaced procedure then
          // paints the control.
          if (window->ctlColor != 0) applyControlColor(hwnd, window->ctlColor, widget_);
          // A control whose procedure was replaced paints through WM_PAINT; Qt draws the
          // control itself only when the procedure leaves the painting to the default.
          if (!isSystemProc(windowProc(hwnd))) return !paintCycleHandedOn(hwnd, widget_, e);
          return false;
        }
        // The window paints itself entirely through the paint cycle, so Qt's own painting of the
        // widget is suppressed.
        paintCycle(hwnd, widget_, static_cast<QPaintEvent*>(e)->rect());
        return true;
      case QEvent::Resize:
        // Scroll bars are laid out for the new size before the procedure hears of it. WM_SIZE
        // follows only if the client size differs from the last one announced, since sendSize may
        // already have reported it.
        layoutWindowScrollBars(*window);
        if (clientSize(hwnd) != QSize(window->lastWidth, window->lastHeight))
          sendSize(hwnd, *window, sizeKind(*window));
        return false;
      case QEvent::Move:
        sendMove(hwnd, *window);
        return false;
      case QEvent::Close:
        // A close request becomes SC_CLOSE and the Qt event is ignored, so the window procedures
        // decide whether the window goes away; Qt by itself would hide the widget.
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        e->ignore();
        return true;
      case QEvent::WindowActivate:
        // SetForegroundWindow also sets activeWindow and sends WM_ACTIVATE. This test keeps the
        // message single whichever of the two comes first. The high word of wParam tells whether
        // the window is minimised.
        if (activeWindow != hwnd) {
          HWND old = activeWindow;
          activeWindow = hwnd;
          SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
                       reinterpret_cast<LPARAM>(old));
        }
        return false;
      case QEvent::WindowDeactivate:
        // If another window has already become the active one, a late deactivation of this one
        // must not clear it.
        if (activeWindow == hwnd) {
          activeWindow = nullptr;
          SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(hwnd) ? 1 : 0), 0);
        }
        return false;
      default:
        return false;
    }
  }

 private:
  bool mouse(HWND hwnd, Window& window, QWidget* source, QMouseEvent* e) {
    // Events from an inner widget, such as a list's viewport, carry that widget's coordinates and
    // are first mapped to the window's widget. Taking off the client area's corner then gives
    // client coordinates: y 50 under a 20-pixel menu bar becomes 30.
    QPoint p = source == widget_ ? e->position().toPoint()
                                 : source->mapTo(widget_, e->position().toPoint());
    p -= clientArea(hwnd).topLeft();  // client coordinates
    UINT msg = WM_MOUSEMOVE;
    bool down = e->type() == QEvent::MouseButtonPress;
    bool dbl = e->type() == QEvent::MouseButtonDblClick;
    if (e->type() != QEvent::MouseMove) {
      int base = e->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                 : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                   : WM_LBUTTONDOWN;
      // Only classes with CS_DBLCLKS get double-click messages; for the others the second press is
      // one more button-down.
      if (dbl && !(window.classStyle & CS_DBLCLKS)) down = true, dbl = false;
      // For each button the messages are numbered down, up, double-click. A right release is
      // WM_RBUTTONDOWN + 1, which is WM_RBUTTONUP.
      msg = static_cast<UINT>(base + (down ? 0 : dbl ? 2 : 1));
    }
    return deliver(hwnd, msg, keyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
  }

  // F1 that no accelerator took: WM_HELP to the window with the focus, whose default handling
  // hands it on to the parent.
  static void askForHelp(HWND hwnd) {
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    // Only a child window has a control id, as a top-level window keeps its menu in that place.
    // The structure is on the stack, so the receiver can use it only while WM_HELP is being
    // handled.
    info.iCtrlId = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(hwnd) : 0;
    info.hItemHandle = hwnd;
    const QPoint at = QCursor::pos();
    info.MousePos = POINT{at.x(), at.y()};
    SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  }

  // Takes a key through the input filter, the dialog manager and the window procedure, in that
  // order, and then does the same for the characters it produces. The first to take it ends the
  // run with false. True lets Qt process the key, which is how a Qt control gets its typing once
  // the procedures let it through.
  bool key(HWND hwnd, QKeyEvent* e) {
    UINT vk = virtualKey(e);
    if (vk == 0 && e->text().isEmpty()) return true;
    bool press = e->type() == QEvent::KeyPress;
    bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    // Follows the Windows layout of lParam: a repeat count of 1, bits 30 and 31 set for a release,
    // bit 29 while Alt is down. A plain release gives 0xC0000001 and a press with Alt 0x20000001.
    LPARAM lp = 1 | (press ? 0 : static_cast<LPARAM>(0xC0000000u));
    if (alt) lp |= 0x20000000;
    MSG m{hwnd, press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP),
          vk,   lp,
          0,    {0, 0}};
    noteKeyMessage(m);  // GetKeyState follows the keys that come from Qt too
    if (vk != 0 && filtered(m)) return false;
    HWND dialog = dialogOf(hwnd);
    if (press && dialog != nullptr && dialogNavigation(dialog, m)) return false;
    // Text without a known virtual key sends no key message and counts as passed, so its
    // characters alone decide whether Qt gets the event.
    bool passed = vk == 0 || deliver(hwnd, m.message, vk, lp);
    // Characters come from presses only. The procedure may have destroyed the window while
    // handling the key, so the handle is tested before it is used again.
    if (!press || !IsWindow(hwnd)) return passed;
    if (vk == VK_F1 && !alt && !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
      askForHelp(hwnd);
      return false;
    }
    for (QChar c : e->text()) {
      // Of the control characters only backspace, Enter and Escape become character messages; the
      // 0x03 that Ctrl+C produces is skipped.
      if (c.unicode() < 0x20 && c.unicode() != 0x08 && c.unicode() != 0x0D && c.unicode() != 0x1B)
        continue;
      MSG ch{hwnd, alt ? WM_SYSCHAR : WM_CHAR, c.unicode(), lp, 0, {0, 0}};
      if (filtered(ch)) return false;
      if (dialog != nullptr && dialogNavigation(dialog, ch)) return false;
      // deliver stands first in the expression so that the character is sent even if an earlier
      // message was not passed. Qt gets the event only if the key message and all its characters
      // were let through.
      passed = deliver(hwnd, ch.message, c.unicode(), lp) && passed;
      if (!IsWindow(hwnd)) return false;
    }
    return passed;
  }

  QWidget* widget_;
  bool painted_;
};

}  // namespace

// Centres on the owner's top-level window if that is visible and not minimised, otherwise on the
// screen, and keeps the result on the screen. A 400 by 300 window on a 1920 by 1080 screen goes to
// 760, 390. The inner max keeps the upper limit from going below 0, which std::clamp requires, so
// a window wider than the screen starts at 0.
QPoint centredPlace(HWND owner, int width, int height) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  RECT area{0, 0, screenWidth, screenHeight};
  if (owner != nullptr) owner = topLevelOf(owner);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  return QPoint(std::clamp(x, 0, std::max(0, screenWidth - width)),
                std::clamp(y, 0, std::max(0, screenHeight - height)));
}

// Changes the recorded order only; no widget is raised.
void stackInFront(HWND hwnd) {
  toFront(hwnd);
}

// Returns a copy, so the caller can create, raise or destroy windows while going through it.
std::vector<HWND> stackingOrder() {
  std::erase_if(stacking, [](HWND h) { return !IsWindow(h); });
  return stacking;
}

// True for child widgets of a real Qt control class. Plain QWidgets and top-level windows are not
// disabled in Qt by EnableWindow; for them the bridge holds back input by the WS_DISABLED style.
bool grayedWhenDisabled(const QWidget* widget) {
  return !widget->isWindow() && widget->metaObject() != &QWidget::staticMetaObject;
}

bool widgetsAvailable() {
  // Widgets need a QApplication and its thread. The cast comes first because it also rules out a
  // missing instance before that is dereferenced.
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void attachWidget(HWND hwnd, QWidget* widget, bool painted) {
  ensureFocusTracking();
  // The property has to be set before the filter can do anything, since the bridge finds its
  // window through it.
  widget->setProperty(kHwndProperty, QVariant::fromValue<quint32>(handleValue(hwnd)));
  auto* bridge = new Bridge(widget, painted);
  widget->installEventFilter(bridge);
  if (painted) {
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, Qt reports mouse moves only while a button is held.
    widget->setMouseTracking(true);
  }
  // In a scroll area the viewport receives the mouse events, so the bridge has to watch it as
  // well. This comes after the bridge is made because watchInput looks for it among the widget's
  // children.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) watchInput(hwnd, area->viewport());
}

void watchInput(HWND hwnd, QWidget* sub) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr || sub == nullptr) return;
  // Finds the bridge that attachWidget made, so a call before that has no effect. Qt keeps a
  // filter only once per object, so repeating the call does not double the messages.
  for (QObject* child : widget->children())
    if (auto* bridge = dynamic_cast<Bridge*>(child)) sub->installEventFilter(bridge);
}

// Searches from the innermost delivery outwards, so nested sends of the same message mark the
// latest one. A message that did not come from a Qt event has no entry, and the call then does
// nothing.
void letQtHandle(HWND hwnd, UINT msg) {
  for (auto it = deliveries.rbegin(); it != deliveries.rend(); ++it) {
    if ((*it)->hwnd == hwnd && (*it)->msg == msg) {
      (*it)->passed = true;
      return;
    }
  }
}

HWND dialogOf(HWND hwnd) {
  HWND dialog = nullptr;
  for (HWND h = hwnd; h != nullptr;) {
    auto window = findWindow(h);
    if (!window) break;
    // The climb goes on after a match, so for a control in a dialog that is itself a child of
    // another dialog the outer one is returned.
    if (window->className == "#32770") dialog = h;
    if (!(window->style & WS_CHILD)) break;
    h = window->parent;
  }
  return dialog;
}

}  // namespace pallux::ui::detail

namespace pallux::ui {
void setInputMessageFilter(InputMessageFilter filter) {
  detail::inputFilter.store(filter);
}
}  // namespace pallux::ui

using namespace pallux::ui::detail;

namespace pallux::ui {

QWidget* widgetOf(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window ? window->widget.data() : nullptr;
}

HWND windowOfWidget(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  QVariant v = widget->property(kHwndProperty);
  if (!v.isValid()) return nullptr;
  // The property stays on the widget after its window is destroyed, so the handle counts only if
  // it still finds a window.
  HWND hwnd = toHwnd(v.value<quint32>());
  return findWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace pallux::ui

// Returns whether the window was visible before the call, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasVisible = (window->style & WS_VISIBLE) != 0;
  QWidget* widget = window->widget.data();
  bool topLevel = widget != nullptr && widget->isWindow();
  int oldState = window->showState;
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    // The message goes out before the style changes, so the procedure still sees the window in its
    // old state.
    SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
    window->style &= ~WS_VISIBLE;
    if (widget != nullptr) widget->hide();
    // A hidden window cannot keep the focus, nor can its descendants. From a child the focus goes
    // to the parent, from a top-level window to none.
    if (focusWindow != nullptr && (focusWindow == hwnd || IsChild(hwnd, focusWindow)))
      SetFocus(window->parent != nullptr && (window->style & WS_CHILD) ? window->parent : nullptr);
    return TRUE;
  }
  if (!wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
  window->style |= WS_VISIBLE;
  bool activate = topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                  command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
  if (widget != nullptr && !topLevel) widget->show();
  switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // showState is set before the Qt call because that can bring a Resize event at once, whose
      // WM_SIZE takes its kind from it. The comparison with oldState keeps a repeated command from
      // sending WM_SIZE again.
      window->showState = SW_SHOWMINIMIZED;
      if (topLevel) widget->showMinimized();
      if (oldState != SW_SHOWMINIMIZED) sendSize(hwnd, *window, SIZE_MINIMIZED);
      break;
    case SW_SHOWMAXIMIZED:
      window->showState = SW_SHOWMAXIMIZED;
      if (topLevel) widget->showMaximized();
      if (oldState != SW_SHOWMAXIMIZED) sendSize(hwnd, *window, SIZE_MAXIMIZED);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      window->showState = 0;
      if (topLevel) widget->showNormal();
      if (oldState != 0) sendSize(hwnd, *window, SIZE_RESTORED);
      break;
    default:
      if (topLevel) {
        // The attribute stays on the widget until it is changed, so it is cleared again right
        // after this show to leave later ones able to activate.
        if (!activate) widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
      }
      break;
  }
  if (activate && window->showState != SW_SHOWMINIMIZED) {
    raiseWidget(widget);
    widget->activateWindow();
  }
  return wasVisible ? TRUE : FALSE;
}

// Works in a fixed order: stacking, geometry, WM_MOVE and WM_SIZE, then showing or hiding. A
// window shown by the same call therefore appears at its new place.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QWidget* widget = window->widget.data();
  if (!(flags & SWP_NOZORDER)) {
    bool topLevel = !(window->style & WS_CHILD);
    if (topLevel && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
      bool top = insertAfter == HWND_TOPMOST;
      window->exStyle =
          top ? (window->exStyle | WS_EX_TOPMOST) : (window->exStyle & ~WS_EX_TOPMOST);
      // Changing window flags on a created widget makes Qt hide it, so this is done only if the
      // flag really changes, and the widget is then shown again as it was, minimised or not.
      if (widget != nullptr && widget->testAttribute(Qt::WA_WState_Created) &&
          (widget->windowFlags() & Qt::WindowStaysOnTopHint) !=
              (top ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())) {
        bool shown = widget->isVisible();
        bool minimized = widget->isMinimized();
        widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
        if (shown) {
          widget->setAttribute(Qt::WA_ShowWithoutActivating, (flags & SWP_NOACTIVATE) != 0);
          minimized ? widget->showMinimized() : widget->show();
          widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
      } else if (widget != nullptr) {
        widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
      }
    } else if (auto parent = findWindow(window->parent); parent && !topLevel) {
      // The z-order of siblings is their order in the parent, which dialogs tab through.
      std::lock_guard lock(parent->mutex);
      auto& kids = parent->children;
      // The list runs front to back and holds each child once, so the handle is removed before it
      // is put in again. With children 1, 2, 3, placing 3 after 1 gives 1, 3, 2; an insertAfter
      // that is not among them puts the window last.
      std::erase(kids, window->handle);
      if (insertAfter == HWND_TOP) {
        kids.insert(kids.begin(), window->handle);
        if (widget != nullptr) widget->raise();
      } else if (insertAfter == HWND_BOTTOM) {
        kids.push_back(window->handle);
        if (widget != nullptr) widget->lower();
      } else {
        auto at = std::find(kids.begin(), kids.end(), handleValue(insertAfter));
        kids.insert(at == kids.end() ? kids.end() : at + 1, window->handle);
        if (widget != nullptr && widgetOf(insertAfter) != nullptr)
          widget->stackUnder(widgetOf(insertAfter));
      }
    } else if (widget != nullptr && insertAfter == HWND_TOP) {
      raiseWidget(widget);
    }
  }
  bool moved = !(flags & SWP_NOMOVE);
  // A minimised window's size is its icon's: the size it is restored to stays as it was.
  bool sized = !(flags & SWP_NOSIZE) &&
               !(window->showState == SW_SHOWMINIMIZED && widget != nullptr && widget->isWindow());
  if (widget != nullptr && widget->isWindow()) {
    // The client area goes where asked: the window has no frame of its own.
    widget->setGeometry(QRect(moved ? QPoint(x, y) : widget->geometry().topLeft(),
                              sized ? QSize(std::max(cx, 0), std::max(cy, 0)) : widget->size()));
  } else if (widget != nullptr) {
    // A child's position is in its parent's client area, which starts below a menu bar.
    if (moved) widget->move(x, y + pallux::ui::menuBarHeight(window->parent));
    if (sized) widget->resize(std::max(cx, 0), std::max(cy, 0));
  } else {
    if (moved) {
      // Moving keeps the size, so the right and bottom edges shift too. It has to come before the
      // sizing below, which measures from the new left and top.
      int w = window->rect.right - window->rect.left, h = window->rect.bottom - window->rect.top;
      window->rect = RECT{x, y, x + w, y + h};
    }
    if (sized) {
      window->rect.right = window->rect.left + std::max(cx, 0);
      window->rect.bottom = window->rect.top + std::max(cy, 0);
    }
  }
  // Qt may already have sent Move and Resize events for the change, but for a hidden widget it
  // delays them until it is shown. Comparing with the last announced values covers both cases with
  // one message each.
  if (moved) sendMove(hwnd, *window);
  if (sized) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (rc.right != window->lastWidth || rc.bottom != window->lastHeight)
      sendSize(hwnd, *window, sizeKind(*window));
  }
  if (flags & SWP_SHOWWINDOW)
    ShowWindow(hwnd, (flags & SWP_NOACTIVATE) || (window->style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER matters here: a null insertAfter equals HWND_TOP and would otherwise raise the
  // window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  auto window = findWindow(hwnd);
  if (!window || rect == nullptr) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Right and bottom lie one past the last pixel, as Windows rectangles have them. They are
  // computed from the width because QRect::right() is one less: at 10, 20 with size 100 by 50 the
  // result is 10, 20, 110, 70.
  if (QWidget* w = window->widget.data()) {
    // Windows have no frame of their own: the window rectangle is the client area's.
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
  }
  *rect = window->rect;
  // Without a widget a child's rect is relative to its parent's client area, so it is moved by
  // that area's screen origin.
  if ((window->style & WS_CHILD) && window->parent != nullptr) {
    POINT origin{0, 0};
    ClientToScreen(window->parent, &origin);
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
  }
  return TRUE;
}

namespace pallux::ui::detail {

// The client area in the widget's own coordinates, which the mouse, size and screen conversions
// all build on. It is empty for a window without a widget.
QRect clientArea(HWND hwnd) {
  auto window = findWindow(hwnd);
  QWidget* w = window ? window->widget.data() : nullptr;
  if (w == nullptr) return QRect();
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    // The items are drawn and found in the viewport, which lies inside the frame (its scroll
    // bars are laid out once the list is shown).
    QRect inside = list->contentsRect();
    if (list->isVisible()) inside.setSize(list->viewport()->size());
    return inside;
  }
  // The window's own scroll bars take their side of it; a menu bar takes the top of it.
  const int side = GetSystemMetrics(SM_CXVSCROLL);
  const int top = pallux::ui::menuBarHeight(hwnd);
  return QRect(0, top, std::max(0, w->width() - (window->scrollBars[SB_VERT] ? side : 0)),
               std::max(0, w->height() - top - (window->scrollBars[SB_HORZ] ? side : 0)));
}

}  // namespace pallux::ui::detail

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  auto window = findWindow(hwnd);
  if (!window || rect == nullptr) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->widget) {
    QSize size = clientArea(hwnd).size();
    *rect = RECT{0, 0, size.width(), size.height()};
  } else
    *rect =
        RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  auto window = findWindow(hwnd);
  if (!window || point == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QPoint o = clientOrigin(hwnd, *window);
  // Adds the parent's origin to the stored rect of a child without a widget; the recursion
  // continues up to an ancestor that has a widget or is not a child. With a widget, Qt has already
  // given the full screen position.
  if (!window->widget && (window->style & WS_CHILD) && window->parent != nullptr) {
    POINT p{0, 0};
    ClientToScreen(window->parent, &p);
    o += QPoint(p.x, p.y);
  }
  point->x += o.x();
  point->y += o.y();
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (point == nullptr) return FALSE;
  // Mapping 0, 0 to the screen gives the client origin, and subtracting it reverses
  // ClientToScreen.
  POINT origin{0, 0};
  if (!ClientToScreen(hwnd, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null window stands for the screen, whose origin is 0, 0. From a window at 100, 50 to one at
// 30, 20 the shift is 70, 30, so the point 5, 5 becomes 75, 35.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if ((from != nullptr && !ClientToScreen(from, &a)) || (to != nullptr && !ClientToScreen(to, &b)))
    return 0;
  int dx = a.x - b.x, dy = a.y - b.y;
  // A return of 0 can mean either failure or two windows with the same origin; the cleared error
  // lets the caller tell them apart.
  SetLastError(ERROR_SUCCESS);
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

// A child is visible only if all its ancestors up to the first non-child window are. An owner's
// visibility is not considered.
BOOL WINAPI IsWindowVisible(HWND hwnd) {
  for (;;) {
    auto window = findWindow(hwnd);
    if (!window || !(window->style & WS_VISIBLE)) return FALSE;
    if (!(window->style & WS_CHILD) || window->parent == nullptr) return TRUE;
    hwnd = window->parent;
  }
}

BOOL WINAPI IsIconic(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && window->showState == SW_SHOWMINIMIZED ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && window->showState == SW_SHOWMAXIMIZED ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasDisabled = (window->style & WS_DISABLED) != 0;
  // Nothing to do if the state is already the wanted one; no WM_ENABLE is sent then. The return
  // value is the earlier disabled state, not success.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable)
    window->style &= ~WS_DISABLED;
  else
    window->style |= WS_DISABLED;
  if (window->widget && grayedWhenDisabled(window->widget))
    window->widget->setEnabled(enable != FALSE);
  // A disabled window must not keep the keyboard, and neither must a window inside it.
  if (!enable && focusWindow != nullptr && (focusWindow == hwnd || IsChild(hwnd, focusWindow)))
    SetFocus(nullptr);
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Looks at the window's own style only, unlike inputHeldBack, which also checks the windows it
// lies in.
BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  HWND top = topLevelOf(hwnd);
  auto window = findWindow(top);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->widget) {
    raiseWidget(window->widget);
    window->widget->activateWindow();
  }
  // activateWindow may have brought the bridge's WindowActivate already, and then the messages
  // have been sent. Otherwise activeWindow is changed first, the old window is told it is
  // inactive, and the new one that it is active.
  if (activeWindow != top) {
    HWND old = activeWindow;
    activeWindow = top;
    if (old != nullptr && IsWindow(old))
      SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    SendMessageA(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  return IsWindow(activeWindow) ? activeWindow : nullptr;
}

HWND WINAPI GetActiveWindow() {
  return GetForegroundWindow();
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
  // Read before the call below, which replaces it.
  HWND old = GetActiveWindow();
  return SetForegroundWindow(hwnd) ? old : nullptr;
}

HWND WINAPI SetFocus(HWND hwnd) {
  if (hwnd != nullptr && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = IsWindow(focusWindow) ? focusWindow : nullptr;
  if (hwnd != nullptr && !IsWindowEnabled(hwnd)) return nullptr;
  changeFocus(hwnd);
  // The procedures may have moved the focus during changeFocus, and Qt's focus must then not be
  // pulled back here. When it is set, the focusChanged signal leads to changeFocus again, which
  // finds nothing to change.
  if (hwnd != nullptr && focusWindow == hwnd) {
    if (QWidget* w = widgetOf(hwnd)) {
      if (QWidget* top = w->window(); top != nullptr && top->isVisible() && !top->isActiveWindow())
        top->activateWindow();
      w->setFocus(Qt::OtherFocusReason);
    }
  }
  return old;
}

HWND WINAPI GetFocus() {
  return IsWindow(focusWindow) ? focusWindow : nullptr;
}

HWND WINAPI SetCapture(HWND hwnd) {
  HWND old = IsWindow(captureWindow) ? captureWindow : nullptr;
  if (!IsWindow(hwnd)) return old;
  if (old == hwnd) return old;
  if (old != nullptr) {
    if (QWidget* w = widgetOf(old); w != nullptr && QWidget::mouseGrabber() == w) w->releaseMouse();
    // Cleared before the message, so the old window sees no capture while it handles
    // WM_CAPTURECHANGED. Its lParam names the window that takes over.
    captureWindow = nullptr;
    SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  captureWindow = hwnd;
  // The offscreen platform has no grabs; events go to the widget under the pointer there.
  if (QWidget* w = widgetOf(hwnd); w != nullptr && w->isVisible() &&
                                   QGuiApplication::platformName() != QLatin1String("offscreen"))
    w->grabMouse();
  return old;
}

BOOL WINAPI ReleaseCapture() {
  HWND old = captureWindow;
  // Cleared before WM_CAPTURECHANGED is sent, so a procedure that answers it with another
  // ReleaseCapture does not start the message again.
  captureWindow = nullptr;
  if (old != nullptr && IsWindow(old)) {
    if (QWidget* w = widgetOf(old); w != nullptr && QWidget::mouseGrabber() == w) w->releaseMouse();
    SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND WINAPI GetCapture() {
  return IsWindow(captureWindow) ? captureWindow : nullptr;
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
  // The zeros are ignored because of the two flags. A child becomes the first among its siblings,
  // while a top-level window is raised together with the windows it owns.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
