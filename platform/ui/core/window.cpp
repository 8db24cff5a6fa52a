/*
 * Keeps the process's window classes and windows and runs a window's life from registration to
 * destruction. A class name or atom is turned into a key of the class map, createWindow copies
 * that class into a new Window, enters it in the handle table, gives it a Qt widget where there
 * can be one and then sends the creation messages. Messages a procedure does not handle end in
 * defWindowProc, which keeps text, font and icons and passes input on to Qt. The A and W entry
 * points share one implementation; a per-thread flag, set by TextForm, says how text pointers are
 * to be read. classesMutex guards the class map and each Window's own mutex guards its fields;
 * neither can be locked twice by one thread, so messages are sent with them released.
 */
#include <strings.h>
#include <unistd.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/ui/core/remote_windows.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {
namespace {

// A registered class. createWindow works on a copy, so a window keeps its procedure, style and
// brush even if the class is unregistered later.
struct WindowClass {
  std::string name;
  WNDPROC proc;
  HINSTANCE instance;
  int cbWndExtra;
  bool system;
  UINT style = 0;
  HBRUSH background = nullptr;
  bool unicode = false;
  WidgetMaker makeWidget = nullptr;
  ATOM atom = 0;
};

// Orders class names without regard to ASCII case. The map takes two names as equal when neither
// sorts before the other, so "Button" finds "BUTTON".
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// Guards classes() and nextAtom. classes() and classKey() do not lock, so their callers must
// already hold this.
std::mutex classesMutex;
ATOM nextAtom = 0xC000;
// Built on first use with the system classes in it. They take their atoms in the order of the add
// calls: BUTTON gets 0xC000, STATIC 0xC001 and so on to SysListView32 with 0xC009. Reordering the
// calls changes these numbers.
std::map<std::string, WindowClass, CaseLess>& classes() {
  static std::map<std::string, WindowClass, CaseLess> map = [] {
    std::map<std::string, WindowClass, CaseLess> m;
    // Marks the class as a system one: it cannot be unregistered, and its windows take their text
    // form from the call that creates them, not from the class.
    auto add = [&](const char* name, WNDPROC proc, WidgetMaker maker, int extra = 0,
                   UINT style = 0) {
      m.emplace(name, WindowClass{name, proc, nullptr, extra, true, style, nullptr, false, maker,
                                  nextAtom++});
    };
    add("BUTTON", buttonProc, makeButtonWidget, 0, CS_DBLCLKS);
    add("STATIC", staticProc, makeStaticWidget, 0, CS_DBLCLKS);
    add("EDIT", editProc, makeEditWidget, 0, CS_DBLCLKS);
    add("LISTBOX", listBoxProc, makeListBoxWidget, 0, CS_DBLCLKS);
    add("COMBOBOX", comboBoxProc, makeComboBoxWidget, 0, CS_DBLCLKS);
    add("SCROLLBAR", scrollBarProc, makeScrollBarWidget);
    // The dialog class has no widget maker, so makeWidgetFor gives it a plain painted widget, and
    // its windows get DLGWINDOWEXTRA bytes of extra storage.
    add("#32770", dialogClassProc, nullptr, DLGWINDOWEXTRA);
    add("msctls_trackbar32", trackBarProc, makeTrackBarWidget);
    add("msctls_updown32", upDownProc, makeUpDownWidget);
    add("SysListView32", listViewProc, makeListViewWidget, 0, CS_DBLCLKS);
    return m;
  }();
  return map;
}

bool isAtom(const void* name);
// Turns a class argument, a name or an atom in its place, into a map key. An atom is looked up by
// walking the map. Null or an unknown atom gives an empty key, which registerClass never stores,
// so the lookup that follows fails. Needs classesMutex held.
std::string classKey(LPCSTR name) {
  if (name == nullptr) return {};
  if (isAtom(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, cls] : classes())
      if (cls.atom == atom) return key;
    return {};
  }
  return name;
}

base::HandleTable<Window>& windows() {
  // Window handles start high enough that they never look like small integers or ids, and
  // carry the process's slot so they stay unique across processes.
  static base::HandleTable<Window> table(firstWindowHandle());
  return table;
}

std::uint32_t value(HWND hwnd) {
  return handleValue(hwnd);
}

// The text form of the call being handled on this thread. Being per thread, a W call on one thread
// does not change how another reads its text parameters.
thread_local bool wideText = false;

// An atom passed as a name pointer has its value in the low 16 bits and nothing above: 0xC003 >>
// 16 is 0, which no real string's address gives. Null passes this test too, so callers check for
// null first.
bool isAtom(const void* name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Shared by the four register calls. Classes are keyed by name alone, so a name can be registered
// once whatever its instance, and the names of system classes are taken. emplace leaves an
// existing entry as it was, and the call then fails with ERROR_CLASS_ALREADY_EXISTS.
ATOM registerClass(const std::string& name, const WNDCLASSEXA& wc, bool unicode) {
  if (name.empty() || wc.lpfnWndProc == nullptr || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(classesMutex);
  ATOM atom = nextAtom;
  auto [it, inserted] =
      classes().emplace(name, WindowClass{name, wc.lpfnWndProc, wc.hInstance, wc.cbWndExtra, false,
                                          wc.style, wc.hbrBackground, unicode, nullptr, atom});
  if (!inserted) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ++nextAtom;
  return atom;
}

// The arguments of both CreateWindowEx forms. className is the resolved map key; name and classArg
// are the caller's own pointers, passed on untouched in the CREATESTRUCT and readable only in the
// form that wide gives.
struct CreateArgs {
  DWORD exStyle;
  std::string className;
  DWORD style;
  int x, y, width, height;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  LPVOID param;
  const void* name;  // in the form of the call
  const void* classArg;
  bool wide;
};

// Makes and places the Qt widget of a window that is already in the table but has had no message
// yet. The class's maker goes first; if there is none or it returns null, a plain QWidget is used
// and counts as painted, so its contents come from the window's paint messages.
void makeWidgetFor(HWND hwnd, Window& window, const WindowClass& cls, CreateArgs& a) {
  ensureClassicLook();
  bool child = (a.style & WS_CHILD) != 0;
  QWidget* parentWidget = widgetOf(a.parent);
  if (child && parentWidget == nullptr) return;  // a child of a message-only window
  QWidget* widget = cls.makeWidget != nullptr
                        ? cls.makeWidget(hwnd, a.style, child ? parentWidget : nullptr)
                        : nullptr;
  bool painted = widget == nullptr;
  if (widget == nullptr) widget = new QWidget(child ? parentWidget : nullptr);
  if (!child) {
    Qt::WindowFlags flags = Qt::Window;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set: a pop-up with
    // WS_BORDER alone stays frameless. A window without WS_POPUP is an overlapped one and has a
    // title bar in any case.
    if ((a.style & WS_CAPTION) == WS_CAPTION || (a.style & WS_POPUP) == 0) {
      // CustomizeWindowHint turns off Qt's default title bar buttons, so only those the style bits
      // ask for below appear.
      flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
      if (a.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (a.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
      if (a.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    } else {
      flags |= Qt::FramelessWindowHint;
    }
    if (a.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (a.exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    // setParent with flags makes the widget a window of its own, tied to its owner's widget if it
    // has one. It also hides the widget and resets its flags, so the flags are gathered first and
    // passed here together.
    widget->setParent(parentWidget, flags);
  }
  int x = a.x, y = a.y, w = a.width, h = a.height;
  // A default width makes the height default as well, whatever was passed for it. The size is
  // settled before the place because centredPlace needs it.
  if (w == CW_USEDEFAULT) {
    w = child ? 0 : 400;
    h = child ? 0 : 300;
  }
  // Likewise a default x overrides y: a child goes to 0,0, a top-level window where centredPlace
  // puts it.
  if (x == CW_USEDEFAULT) {
    const QPoint place = child ? QPoint(0, 0) : centredPlace(a.parent, w, h);
    x = place.x();
    y = place.y();
  }
  // Turns a client coordinate into a widget coordinate: with a menu bar 20 high in the parent, a
  // child asked for at y 10 is placed at 30.
  if (child)
    y += pallux::ui::menuBarHeight(a.parent);  // the parent's client area starts below its bar
  // QWidget sizes cannot be negative, so a negative width or height becomes 0.
  widget->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
  // A child shows only when asked to, not with its parent.
  if (child) widget->hide();
  window.widget = widget;
  attachWidget(hwnd, widget, painted);
  if (!child) stackInFront(hwnd);
  // Only painted widgets get scroll bars of the window's own; a widget from a class's maker is
  // left to deal with these style bits itself.
  if (painted && (a.style & (WS_HSCROLL | WS_VSCROLL))) makeWindowScrollBars(hwnd, widget, a.style);
  if ((a.style & WS_DISABLED) && grayedWhenDisabled(widget)) widget->setEnabled(false);
}

// Creates a window in a fixed order: check the arguments, enter it in the table, link it to its
// parent, make the widget, send WM_NCCREATE and WM_CREATE, report size and place, show it, publish
// it. A handler can destroy the window at any of these messages, while the local shared_ptr keeps
// the Window object itself alive.
HWND createWindow(CreateArgs a) {
  WindowClass cls;
  {
    // The class is copied and the lock released before any message is sent, since a WM_CREATE
    // handler may well register a class or create windows, which lock classesMutex again.
    std::lock_guard lock(classesMutex);
    auto it = classes().find(a.className);
    if (a.className.empty() || it == classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    cls = it->second;
  }
  // A message-only window gets no widget and is kept without a parent. The flag is remembered
  // because it also exempts the window from the rule that WS_CHILD needs a parent.
  bool messageOnly = a.parent == HWND_MESSAGE;
  if (messageOnly) a.parent = nullptr;
  if (a.parent != nullptr && !findWindow(a.parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if ((a.style & WS_CHILD) && a.parent == nullptr && !messageOnly) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->className = cls.name;
  window->instance = a.instance;
  window->parent = a.parent;
  // Ties the window to the calling thread; DestroyWindow later refuses any other.
  window->queue = currentQueue();
  window->proc = cls.proc;
  // The window starts out hidden. a.style still has WS_VISIBLE, and that decides at the end
  // whether it is shown.
  window->style = a.style & ~WS_VISIBLE;
  window->exStyle = a.exStyle;
  // An application class fixes the form when it is registered; a system class serves both, so the
  // creating call decides.
  window->unicode = cls.system ? a.wide : cls.unicode;
  window->classStyle = cls.style;
  window->background = cls.background;
  // For a child the menu argument is its control id. For other windows the id is 0.
  window->id = (a.style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(a.menu) : 0;
  // Rounds the byte count up to whole LONG_PTR slots: with slots of 8 bytes, 12 extra bytes give
  // (12 + 7) / 8 = 2 slots. They start at zero.
  window->extra.assign(
      (static_cast<std::size_t>(cls.cbWndExtra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
  // From here on the handle resolves through findWindow, which the widget code and the messages
  // below depend on.
  window->handle = windows().add(window);
  // Owned top-level windows go into this list as well as children, so DestroyWindow takes them
  // along; childrenOf filters them out.
  if (auto parentWindow = findWindow(a.parent)) {
    std::lock_guard lock(parentWindow->mutex);
    parentWindow->children.push_back(window->handle);
  }
  // Default values count as 0 here: x 10 with a default width gives left 10 and right 10.
  window->rect =
      RECT{a.x == CW_USEDEFAULT ? 0 : a.x, a.y == CW_USEDEFAULT ? 0 : a.y,
           (a.x == CW_USEDEFAULT ? 0 : a.x) + (a.width == CW_USEDEFAULT ? 0 : a.width),
           (a.y == CW_USEDEFAULT ? 0 : a.y) + (a.height == CW_USEDEFAULT ? 0 : a.height)};
  HWND hwnd = pallux::ui::toHwnd(window->handle);
  if (!messageOnly && widgetsAvailable()) makeWidgetFor(hwnd, *window, cls, a);

  // The creation messages carry a.name as the caller passed it, so the thread must be in the
  // caller's form while they run; otherwise textParam would read UTF-16 as ANSI or the reverse.
  TextForm form(a.wide);
  // CREATESTRUCT has height before width and y before x, the reverse of the argument order. The A
  // struct serves W calls too; only the form of the text its pointers lead to differs.
  CREATESTRUCTA cs{a.param,
                   a.instance,
                   a.menu,
                   a.parent,
                   a.height,
                   a.width,
                   a.y,
                   a.x,
                   static_cast<LONG>(a.style),
                   static_cast<LPCSTR>(a.name),
                   static_cast<LPCSTR>(a.classArg),
                   a.exStyle};
  auto lp = reinterpret_cast<LPARAM>(&cs);
  // Creation is refused by 0 from WM_NCCREATE or -1 from WM_CREATE. IsWindow between the two keeps
  // WM_CREATE from going to a window that its own WM_NCCREATE handler destroyed.
  if (send(hwnd, WM_NCCREATE, 0, lp) == 0 || !IsWindow(hwnd) ||
      send(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    // Set after DestroyWindow, which runs handlers and may set an error of its own.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A WM_CREATE handler may destroy the window and still return success; the caller must not get a
  // dead handle.
  if (!IsWindow(hwnd)) return nullptr;
  // The window learns its first size and place here, after WM_CREATE and before it is shown, so
  // its handlers can rely on what WM_CREATE set up.
  if (window->widget) {
    sendSize(hwnd, *window, SIZE_RESTORED);
    sendMove(hwnd, *window);
  }
  if (a.style & WS_VISIBLE) {
    // A child is shown without being moved, restacked or activated; a top-level window goes
    // through ShowWindow, which can also open it minimized.
    if (a.style & WS_CHILD) {
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
      ShowWindow(hwnd, (a.style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
    }
  }
  publishWindows();
  return hwnd;
}

// Default handling for both DefWindowProc forms. They set the text form first, and textParam,
// copyTextOut and textLength below rely on it. A message without a case of its own returns 0.
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // This is where the name given at creation becomes the window's text, so a procedure that
    // handles WM_NCCREATE without passing it on gets a window with no text. A null name leaves the
    // text empty and creation still goes on.
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs != nullptr && cs->lpszName != nullptr) {
        auto window = findWindow(hwnd);
        if (!window) return FALSE;
        std::lock_guard lock(window->mutex);
        window->text = textParam(reinterpret_cast<LPARAM>(cs->lpszName));
      }
      if (QWidget* w = widgetOf(hwnd);
          w != nullptr && w->isWindow() && cs != nullptr && cs->lpszName != nullptr)
        w->setWindowTitle(toQString(textParam(reinterpret_cast<LPARAM>(cs->lpszName))));
      return TRUE;
    }
    // Closing destroys the window only if the message gets here, so a procedure can refuse by
    // handling WM_CLOSE itself.
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      auto window = findWindow(hwnd);
      if (!window) return FALSE;
      std::u16string text = textParam(lParam);
      {
        // The lock covers the assignment alone. Qt is called after it ends, so whatever a title
        // change sets off can lock the window again. Only top-level widgets have a title to set; a
        // control's own procedure must show its text.
        std::lock_guard lock(window->mutex);
        window->text = text;
      }
      if (QWidget* w = widgetOf(hwnd); w != nullptr && w->isWindow())
        w->setWindowTitle(toQString(text));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      std::lock_guard lock(window->mutex);
      return copyTextOut(window->text, lParam, static_cast<std::size_t>(wParam));
    }
    case WM_GETTEXTLENGTH: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      std::lock_guard lock(window->mutex);
      return textLength(window->text);
    }
    case WM_SETFONT: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      // The handle is kept as given, so WM_GETFONT returns it; a null font is stored but leaves
      // the widget's present font in place.
      window->font = reinterpret_cast<HFONT>(wParam);
      if (window->widget && wParam != 0) window->widget->setFont(fontOf(window->font));
      return 0;
    }
    case WM_GETFONT: {
      auto window = findWindow(hwnd);
      return window ? reinterpret_cast<LRESULT>(window->font) : 0;
    }
    case WM_SETICON: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      // Slot 1 holds the big icon, slot 0 any other kind. Only the big one of a top-level window
      // is shown by Qt, and the handle it replaces is returned.
      int which = wParam == ICON_BIG ? 1 : 0;
      HICON old = window->icons[which];
      window->icons[which] = reinterpret_cast<HICON>(lParam);
      QImage picture;
      if (window->widget && window->widget->isWindow() && which == ICON_BIG &&
          imageOf(reinterpret_cast<HANDLE>(lParam), IMAGE_ICON, &picture))
        window->widget->setWindowIcon(QIcon(QPixmap::fromImage(picture)));
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      return reinterpret_cast<LRESULT>(window->icons[wParam == ICON_BIG ? 1 : 0]);
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are not part of it: 0xF063 & 0xFFF0 is 0xF060,
      // SC_CLOSE. Comparing the raw value would miss such commands.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes through WM_CLOSE and not straight to DestroyWindow, so the window's procedure can
          // still refuse.
          SendMessageA(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      // A control whose procedure was replaced hands its painting back here: Qt draws it.
      letQtHandle(hwnd, msg);
      return 0;
    }
    // Fills the whole widget with the class brush and returns 1 for erased. Without a brush, a
    // widget or a painter behind the device context it returns 0, and the background is left as it
    // is.
    case WM_ERASEBKGND: {
      auto window = findWindow(hwnd);
      QPainter* painter = painterOfDc(reinterpret_cast<HDC>(wParam));
      if (!window || !window->widget || painter == nullptr || window->background == nullptr)
        return 0;
      painter->fillRect(window->widget->rect(), brushColor(window->background, Qt::white));
      return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      // What a parent answers when it does not choose colours itself: the window colour for edits
      // and list boxes, the button face colour for the other kinds.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(
          msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW : COLOR_3DFACE));
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // The widget acts on its input only when the message gets this far, so a procedure that
      // swallows a key or click also keeps the widget from seeing it.
      letQtHandle(hwnd, msg);
      return 0;
    case WM_HELP: {
      // A child hands the request to its parent, a top-level window to its owner.
      const bool child = (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) != 0;
      // Each window that does not handle the request passes it one step up by a new message, until
      // a procedure answers or no parent or owner is left.
      HWND next = child ? GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
      return next != nullptr ? SendMessageA(next, WM_HELP, wParam, lParam) : 0;
    }
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    default:
      return 0;
  }
}

}  // namespace

// The shared pointers keep the listed Window objects alive, but a window may be destroyed after
// the list is taken, so its handle need not resolve any more.
std::vector<std::shared_ptr<Window>> windowSnapshot() {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [handle, window] : windows().snapshot()) out.push_back(window);
  return out;
}

// Tells the built-in procedures from an application's own. setWindowLongPtr uses it so that
// putting a built-in one back does not change the window's text form.
bool isSystemProc(WNDPROC proc) {
  static const WNDPROC system[] = {buttonProc,   staticProc,    editProc,        listBoxProc,
                                   comboBoxProc, scrollBarProc, dialogClassProc, trackBarProc,
                                   upDownProc,   listViewProc,  DefWindowProcA,  DefWindowProcW};
  return std::find(std::begin(system), std::end(system), proc) != std::end(system);
}

// Resolves a handle of this process. Null, destroyed and unknown handles give null. The pointer
// returned keeps the object alive even if DestroyWindow takes it out of the table meanwhile, so
// callers may go on using it.
std::shared_ptr<Window> findWindow(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto window = windows().get(value(hwnd));
  return window;
}

// Reads under the lock because SetWindowLongPtr can replace the procedure. The lock is gone before
// the caller runs it.
WNDPROC windowProc(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) return nullptr;
  std::lock_guard lock(window->mutex);
  return window->proc;
}

// The children list also holds owned top-level windows; the WS_CHILD test leaves them out. Handles
// that no longer resolve are skipped.
std::vector<HWND> childrenOf(HWND hwnd) {
  std::vector<HWND> out;
  auto window = findWindow(hwnd);
  if (!window) return out;
  std::lock_guard lock(window->mutex);
  for (auto child : window->children) {
    auto c = findWindow(pallux::ui::toHwnd(child));
    if (c && (c->style & WS_CHILD)) out.push_back(pallux::ui::toHwnd(child));
  }
  return out;
}

// Climbs while the window is a child: a button in a panel in a dialog gives the dialog. It stops
// there and does not go on to the dialog's owner. An invalid handle gives null.
HWND topLevelOf(HWND hwnd) {
  for (;;) {
    auto window = findWindow(hwnd);
    if (!window) return nullptr;
    if (!(window->style & WS_CHILD) || window->parent == nullptr) return hwnd;
    hwnd = window->parent;
  }
}

bool wideCall() {
  return wideText;
}

// Saves the form it replaces, so calls nest: DefWindowProcA called inside a W message switches to
// ANSI and the destructor brings back UTF-16. The object must end on the thread that made it, as
// the flag is per thread.
TextForm::TextForm(bool wide) : saved_(wideText) {
  wideText = wide;
}
TextForm::~TextForm() {
  wideText = saved_;
}

std::u16string textParam(LPARAM text) {
  if (text == 0) return {};
  if (wideText) return std::u16string(reinterpret_cast<const char16_t*>(text));
  return base::ansiToWide(reinterpret_cast<const char*>(text));
}

// room counts the terminator: "hello" into room 4 of single-byte text stores "hel" and returns 3.
// A null buffer or no room writes nothing and returns 0.
LRESULT copyTextOut(const std::u16string& text, LPARAM buffer, std::size_t room) {
  if (buffer == 0 || room == 0) return 0;
  if (wideText) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    std::size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.data(), n, out);
    out[n] = u'\0';
    return static_cast<LRESULT>(n);
  }
  std::string ansi = base::wideToAnsi(text);
  auto* out = reinterpret_cast<char*>(buffer);
  std::size_t n = std::min(ansi.size(), room - 1);
  // Never split a double-byte character.
  std::size_t cut = 0;
  // Walks whole characters up to the limit. With n 3 and a lead byte at index 2, cut is 2 and a
  // step of 2 would reach 4, so the loop stops and 2 bytes are copied, not half a character.
  while (cut < n) {
    std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[cut])) ? 2 : 1;
    if (cut + step > n) break;
    cut += step;
  }
  std::memcpy(out, ansi.data(), cut);
  out[cut] = '\0';
  return static_cast<LRESULT>(cut);
}

// The two forms can differ for the same text: a double-byte character counts as 1 in UTF-16 and 2
// in ANSI. A buffer must be sized in the form it will be filled in.
LRESULT textLength(const std::u16string& text) {
  if (wideText) return static_cast<LRESULT>(text.size());
  return static_cast<LRESULT>(base::wideToAnsi(text).size());
}

QString toQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string fromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return wideText ? SendMessageW(hwnd, msg, wParam, lParam)
                  : SendMessageA(hwnd, msg, wParam, lParam);
}

// Packs the control id in the low word and the code in the high word: id 5 with code 2 sends
// 0x00020005. It returns after the parent has handled the message, so the control may have been
// changed or destroyed by then.
void notifyParent(HWND control, WORD code) {
  if (notificationsMuted(control)) return;
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

// The parent gets the header's address, often the start of a larger structure, and may write
// answers into it, so it must stay valid until this returns. Unlike the WM_COMMAND form it does
// not look at the muted flag. Without a parent the result is 0.
LRESULT notifyParent(HWND control, NMHDR* header, UINT code) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// A window that no longer exists counts as muted, so a late widget signal sends nothing.
bool notificationsMuted(HWND hwnd) {
  auto window = findWindow(hwnd);
  return !window || window->muted;
}

// Remembers the flag it found, so an inner object does not unmute what an outer one still holds.
// window_ keeps the Window alive, and the destructor can restore the flag even if the handle was
// destroyed meanwhile.
MuteNotifications::MuteNotifications(HWND hwnd) : window_(findWindow(hwnd)) {
  saved_ = window_ && window_->muted;
  if (window_) window_->muted = true;
}
MuteNotifications::~MuteNotifications() {
  if (window_) window_->muted = saved_;
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace pallux::ui {
std::size_t windowCount() {
  return windows().size();
}
}  // namespace pallux::ui

// Widens the old structure to the extended one. The class name travels as a separate argument, so
// it stays null in ex, as does the menu name.
ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,     wc->lpfnWndProc, wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance, wc->hIcon,       wc->hCursor,
                 wc->hbrBackground,   nullptr,       nullptr,         nullptr};
  return registerClass(wc->lpszClassName, ex, false);
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(wc->lpszClassName, *wc, false);
}

// The name becomes UTF-8, the form of the map's keys, and the class is marked as taking UTF-16
// text.
ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,     wc->lpfnWndProc, wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance, wc->hIcon,       wc->hCursor,
                 wc->hbrBackground,   nullptr,       nullptr,         nullptr};
  return registerClass(pallux::base::utf16ToUtf8(wc->lpszClassName), ex, true);
}

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,     wc->lpfnWndProc, wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance, wc->hIcon,       wc->hCursor,
                 wc->hbrBackground,   nullptr,       nullptr,         wc->hIconSm};
  return registerClass(pallux::base::utf16ToUtf8(wc->lpszClassName), ex, true);
}

// System classes are reported as not found. Windows already made from the class keep working,
// since each has its own copy of what it needs.
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  if (className == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(classesMutex);
  auto it = classes().find(classKey(className));
  if (it == classes().end() || it->second.system) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  classes().erase(it);
  return TRUE;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (className == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An atom is no address, so it is passed on as it is; converting it as a string would read from
  // a bad pointer.
  if (isAtom(className)) return UnregisterClassA(reinterpret_cast<LPCSTR>(className), instance);
  return UnregisterClassA(pallux::base::utf16ToUtf8(className).c_str(), instance);
}

// Returns the class's atom as the true value. What the map does not keep (class extra bytes,
// icons, cursor, menu name) comes back as 0 or null, and the class name field is the caller's own
// pointer.
BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc) {
  if (className == nullptr || wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(classesMutex);
  auto it = classes().find(classKey(className));
  if (it == classes().end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *wc = WNDCLASSEXA{sizeof(WNDCLASSEXA),
                    it->second.style,
                    it->second.proc,
                    0,
                    it->second.cbWndExtra,
                    it->second.instance,
                    nullptr,
                    nullptr,
                    it->second.background,
                    nullptr,
                    className,
                    nullptr};
  return it->second.atom;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  std::string key;
  {
    // Only resolving the key needs the lock. It must be released before createWindow, which locks
    // the same mutex again. A class unregistered in between simply is not found there.
    std::lock_guard lock(classesMutex);
    key = classKey(className);
  }
  return createWindow(CreateArgs{exStyle, key, style, x, y, width, height, parent, menu, instance,
                                 param, windowName, className, false});
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  // Stays empty for a null class name, which createWindow turns into ERROR_CANNOT_FIND_WND_CLASS.
  std::string key;
  if (className != nullptr && isAtom(className)) {
    std::lock_guard lock(classesMutex);
    key = classKey(reinterpret_cast<LPCSTR>(className));
  } else if (className != nullptr) {
    key = pallux::base::utf16ToUtf8(className);
  }
  return createWindow(CreateArgs{exStyle, key, style, x, y, width, height, parent, menu, instance,
                                 param, windowName, className, true});
}

// Takes a window down in order: WM_DESTROY, its children and owned windows, its link in the
// parent, WM_NCDESTROY, and only then the table entry and the widget. The handle therefore still
// resolves in both messages, and a parent hears WM_DESTROY before its children do but WM_NCDESTROY
// after them.
BOOL WINAPI DestroyWindow(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (window->queue->threadId() != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);  // only the thread that made a window may destroy it
    return FALSE;
  }
  {
    std::lock_guard lock(window->mutex);
    // A handler that calls DestroyWindow again for the same window ends here, so the messages are
    // sent once.
    if (window->destroying) return TRUE;
    window->destroying = true;
  }
  if (window->widget && window->widget->isVisible()) window->widget->hide();
  if (GetCapture() == hwnd) ReleaseCapture();
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  // Children go with their parent, and owned windows with their owner.
  std::vector<std::uint32_t> children;
  {
    // Works on a copy taken under the lock: each child's own DestroyWindow locks this mutex and
    // erases itself from the list, which would deadlock or upset a loop over the original. The
    // copy is made after WM_DESTROY, so children made or removed by that handler are accounted
    // for.
    std::lock_guard lock(window->mutex);
    children = window->children;
  }
  for (auto child : children) DestroyWindow(pallux::ui::toHwnd(child));
  if (auto parent = findWindow(window->parent)) {
    std::lock_guard lock(parent->mutex);
    std::erase(parent->children, window->handle);
  }
  if (GetFocus() == hwnd) SetFocus(nullptr);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  // From here IsWindow is false. The local shared_ptr keeps the object for the remaining steps.
  windows().remove(window->handle);
  window->queue->dropWindow(hwnd);
  if (QWidget* widget = window->widget.data()) {
    // An invalid QVariant removes the property, so the widget no longer carries the dead handle
    // while it waits to be deleted.
    widget->setProperty("palluxHwnd", QVariant());
    widget->hide();
    // Later: the widget may be the one whose event handler is running now.
    widget->deleteLater();
  }
  // Frees the control's state now; someone else's shared_ptr may keep the Window object itself for
  // longer.
  window->control.reset();
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  return findWindow(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowUnicode(HWND hwnd) {
  auto window = findWindow(hwnd);
  return window && window->unicode ? TRUE : FALSE;
}

// The form comes from the function called, not from the window: text in lParam is read as ANSI
// here and as UTF-16 in the W twin, for the length of the call.
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(false);
  return defWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(true);
  return defWindowProc(hwnd, msg, wParam, lParam);
}

// Runs the given procedure directly, with the thread in the form of this call; a null procedure
// gives 0. A replaced procedure is usually called on this way.
LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(false);
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TextForm form(true);
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {

// A procedure set through the A or W form takes its messages' text in that form.
LONG_PTR setWindowLongPtr(HWND hwnd, int index, LONG_PTR value, bool wide) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    // The window learns of a change of its styles after it is made.
    STYLESTRUCT change{};
    {
      // The lock ends before WM_STYLECHANGED goes out, because its handler may read or set window
      // values, which lock the same mutex.
      std::lock_guard lock(window->mutex);
      DWORD& field = index == GWL_STYLE ? window->style : window->exStyle;
      change = STYLESTRUCT{field, static_cast<DWORD>(value)};
      field = change.styleNew;
    }
    // Setting the value the field already has sends nothing. The cast through LONG_PTR keeps the
    // negative index sign-extended in wParam, so a handler can compare it with GWL_STYLE.
    if (change.styleOld != change.styleNew)
      SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<LONG_PTR>(index)),
                   reinterpret_cast<LPARAM>(&change));
    SetLastError(ERROR_SUCCESS);  // a previous value of 0 is told from failure this way
    return static_cast<LONG_PTR>(change.styleOld);
  }
  // Cleared before the cases, so that a failing one below can put its own error over it.
  SetLastError(ERROR_SUCCESS);
  std::lock_guard lock(window->mutex);
  auto swap = [&](auto& field) {
    LONG_PTR old = static_cast<LONG_PTR>(field);
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    return old;
  };
  switch (index) {
    case GWLP_WNDPROC: {
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      LONG_PTR old = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      // Replacing the procedure through the W form makes this a Unicode window and through the A
      // form an ANSI one. Putting a built-in procedure back leaves the flag alone.
      if (!isSystemProc(window->proc)) window->unicode = wide;
      return old;
    }
    case GWLP_USERDATA:
      return swap(window->userData);
    case GWLP_ID:
      return swap(window->id);
    default:
      break;
  }
  // Indexes from 0 up are byte offsets into the extra storage. With two slots of 8 bytes, 0 and 8
  // are valid, while 4 is not a multiple and 16 is past the end. Negative indexes without a case
  // above fail here too.
  if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
      static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size()) {
    return swap(window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)]);
  }
  SetLastError(ERROR_INVALID_INDEX_WINDOW);
  return 0;
}

}  // namespace

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return setWindowLongPtr(hwnd, index, value, false);
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  return setWindowLongPtr(hwnd, index, value, true);
}

// Reads the values setWindowLongPtr can set, and the instance and parent besides. Success leaves
// the last error alone, so a caller who must tell a stored 0 from a failure clears it beforehand.
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard lock(window->mutex);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(window->parent);
    case GWLP_USERDATA:
      return window->userData;
    case GWLP_ID:
      return window->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(window->exStyle);
    default:
      break;
  }
  if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
      static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size())
    return window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
  SetLastError(ERROR_INVALID_INDEX_WINDOW);
  return 0;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  return GetWindowLongPtrA(hwnd, index);
}

// Goes through the pointer-sized form and cuts the old value to LONG, so values that hold pointers
// belong in the Ptr functions.
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

// Sends WM_SETTEXT instead of storing the text, so a control's procedure can act on it. Null
// counts as an empty text.
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!findWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!findWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) != 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (!findWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (text == nullptr || maxCount <= 0) return 0;
  // Terminated before the message is sent, so a procedure that ignores WM_GETTEXT leaves an empty
  // string and not whatever the buffer held. maxCount includes the terminator.
  text[0] = '\0';
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  if (!findWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (text == nullptr || maxCount <= 0) return 0;
  text[0] = u'\0';
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {
// Gives the name as the class was registered: a window made as "button" reports "BUTTON". No
// message is sent; TextForm is there for copyTextOut. A negative maxCount becomes 0, as the cast
// to size_t would otherwise make it a huge room.
int className(HWND hwnd, LPARAM name, int maxCount, bool wide) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  TextForm form(wide);
  return static_cast<int>(copyTextOut(pallux::base::utf8ToUtf16(window->className), name,
                                      static_cast<std::size_t>(std::max(maxCount, 0))));
}
}  // namespace

int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int maxCount) {
  return className(hwnd, reinterpret_cast<LPARAM>(name), maxCount, false);
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
  return className(hwnd, reinterpret_cast<LPARAM>(name), maxCount, true);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // findWindow resolves only windows of this process, so its own id is the answer.
  if (processId != nullptr) *processId = static_cast<DWORD>(::getpid());
  return window->queue->threadId();
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || *name == u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names are compared without regard to case; the same name always gives the same message.
  static std::mutex mutex;
  static std::map<std::u16string, UINT> messages;
  std::u16string key;
  // The folded name is the key, so spellings that differ only in case meet in one entry.
  for (const char16_t* p = name; *p != u'\0'; ++p) key.push_back(pallux::base::foldCase(*p));
  std::lock_guard lock(mutex);
  // The number comes from the map's size before the insertion: the first name gets 0xC000, the
  // second 0xC001. Entries stay for good, so numbers are not reused; for a known name the new
  // number is dropped and the stored one returned.
  auto [it, inserted] = messages.emplace(key, static_cast<UINT>(0xC000 + messages.size()));
  // Message numbers end at 0xFFFF, which leaves room for 16384 names. The entry just added is
  // taken out again, so later new names fail the same way and known ones still work.
  if (it->second > 0xFFFF) {
    messages.erase(it);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return it->second;
}

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Converts to UTF-16 first, so a name registered through either form gives the same number.
  return RegisterWindowMessageW(pallux::base::ansiToWide(name).c_str());
}

// An overlapped window gives null even if it has an owner; GetWindow with GW_OWNER returns that
// one.
HWND WINAPI GetParent(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child's parent, or the owner of a pop-up; an overlapped window has none.
  if (window->style & WS_CHILD) return window->parent;
  if (window->style & WS_POPUP) return window->parent;
  return nullptr;
}

// Moves the window in the parents' lists first, where it goes to the end of the new parent's
// order, and then moves its widget. The style bits stay as they are. Each parent's lock is
// released before the next is taken, so the old and new parent may be the same window.
HWND WINAPI SetParent(HWND child, HWND newParent) {
  auto window = findWindow(child);
  if (!window || (newParent != nullptr && !findWindow(newParent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = window->parent;
  if (auto p = findWindow(old)) {
    std::lock_guard lock(p->mutex);
    std::erase(p->children, window->handle);
  }
  window->parent = newParent;
  if (auto p = findWindow(newParent)) {
    std::lock_guard lock(p->mutex);
    p->children.push_back(window->handle);
  }
  if (window->widget) {
    // Changing a widget's parent hides it in Qt, so its state is kept and restored. isHidden is
    // asked and not isVisible, because a child that is not seen only because its parent is hidden
    // must still count as shown.
    bool visible = !window->widget->isHidden();
    if (QWidget* pw = widgetOf(newParent); pw != nullptr && (window->style & WS_CHILD))
      window->widget->setParent(pw);
    else
      window->widget->setParent(widgetOf(newParent), Qt::Window);
    if (visible) window->widget->show();
  }
  // A window without a parent before gives the desktop's handle, so null means failure and nothing
  // else.
  return old != nullptr ? old : GetDesktopWindow();
}

HWND WINAPI GetWindow(HWND hwnd, UINT relation) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_CHILD) {
    auto kids = childrenOf(hwnd);
    return kids.empty() ? nullptr : kids.front();
  }
  if (relation == GW_OWNER) return (window->style & WS_CHILD) ? nullptr : window->parent;
  // Children stack in their parent's order; top-level windows as they were brought up.
  auto siblings = (window->style & WS_CHILD) ? childrenOf(window->parent) : stackingOrder();
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  // Happens, for instance, for a child without a parent in the table, whose sibling list is empty.
  // No last error is set.
  if (it == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == siblings.begin() ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetDesktopWindow() {
  // A fixed handle no window of the table ever has.
  return pallux::ui::toHwnd(0x00010001);
}

// Climbs from hwnd, so grandchildren count too, but a window is not its own child. It stops at the
// first window without WS_CHILD, so an owned dialog is not a child of its owner.
BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  for (;;) {
    auto window = findWindow(hwnd);
    if (!window || !(window->style & WS_CHILD)) return FALSE;
    if (window->parent == parent) return TRUE;
    hwnd = window->parent;
  }
}

// Looks at direct children only, in creation order, so of several controls with the same id the
// first made is found.
HWND WINAPI GetDlgItem(HWND dialog, int id) {
  if (!findWindow(dialog)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : childrenOf(dialog))
    if (auto c = findWindow(child); c && static_cast<int>(c->id) == id) return child;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

// The id counts only for children; other windows give 0 without an error.
int WINAPI GetDlgCtrlID(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return (window->style & WS_CHILD) ? static_cast<int>(window->id) : 0;
}
