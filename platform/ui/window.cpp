/*
 * Keeps the window classes and the window table, and carries out the calls that create, read,
 * change and destroy windows. Creation copies a class out of the class map, fills a Window and
 * puts it in the table; later calls resolve the HWND through findWindow, whose shared_ptr keeps
 * the object alive even if it leaves the table meanwhile. One mutex covers the class map and each
 * window has its own for its changeable fields. Messages are sent with neither held, since a
 * window procedure may call straight back into these functions.
 */
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/lasterror.h"
#include "platform/ui/remote_windows.h"
#include "platform/ui/ui_internal.h"

namespace pallux::ui::detail {
namespace {

struct WindowClass {
  std::string name;
  WNDPROC proc;
  HINSTANCE instance;
  int cbWndExtra;
  bool system;
};

// Names that differ only in letter case are one class: "edit" finds "EDIT", and registering "Edit"
// fails as a duplicate.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// The procedure of the system EDIT class: hidden windows only need its text handling, which is
// the default procedure's.
LRESULT CALLBACK editWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Guards the class map and nextAtom. It is not recursive, so it must be free before any window
// procedure runs, as that may register or create in turn.
std::mutex classesMutex;
std::map<std::string, WindowClass, CaseLess>& classes() {
  static std::map<std::string, WindowClass, CaseLess> map = [] {
    std::map<std::string, WindowClass, CaseLess> m;
    // The system flag set here makes UnregisterClassA refuse to remove the entry.
    m.emplace("EDIT", WindowClass{"EDIT", editWindowProc, nullptr, 0, true});
    return m;
  }();
  return map;
}
// Advances only on a successful registration: the first class gets 0xC000, the next 0xC001.
ATOM nextAtom = 0xC000;

base::HandleTable<Window>& windows() {
  // Window handles start high enough that they never look like small integers or ids, and
  // carry the process's slot so they stay unique across processes.
  static base::HandleTable<Window> table(firstWindowHandle());
  return table;
}

std::uint32_t value(HWND hwnd) {
  return handleValue(hwnd);
}

}  // namespace

// The copied shared_ptrs let a caller walk the windows without the table; one of them may be
// destroyed while the snapshot is still held.
std::vector<std::shared_ptr<Window>> windowSnapshot() {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [handle, window] : windows().snapshot()) out.push_back(window);
  return out;
}

std::shared_ptr<Window> findWindow(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto window = windows().get(value(hwnd));
  return window;
}

// Copies the procedure out under the lock so that it can be run with the lock free; a procedure
// that sets its own window's text would otherwise deadlock.
WNDPROC windowProc(HWND hwnd) {
  auto window = findWindow(hwnd);
  if (!window) return nullptr;
  std::lock_guard lock(window->mutex);
  return window->proc;
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

namespace pallux::ui {
std::size_t windowCount() {
  return windows().size();
}
}  // namespace pallux::ui

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass) {
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr ||
      *wndClass->lpszClassName == '\0' || wndClass->lpfnWndProc == nullptr ||
      wndClass->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(classesMutex);
  // emplace leaves an existing entry as it was, so a duplicate registration never replaces the
  // first procedure.
  auto [it, inserted] = classes().emplace(
      wndClass->lpszClassName, WindowClass{wndClass->lpszClassName, wndClass->lpfnWndProc,
                                           wndClass->hInstance, wndClass->cbWndExtra, false});
  if (!inserted) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return nextAtom++;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  if (className == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(classesMutex);
  auto it = classes().find(className);
  if (it == classes().end() || it->second.system) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  // Windows of the class live on, as each took its own copy of the name and procedure when it was
  // created.
  classes().erase(it);
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  WindowClass cls;
  {
    std::lock_guard lock(classesMutex);
    auto it = className != nullptr ? classes().find(className) : classes().end();
    if (it == classes().end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Copied so that the lock can go before the creation messages run, and so that a later
    // unregistration cannot affect this window.
    cls = it->second;
  }
  // HWND_MESSAGE is a marker (-3) and not a table handle, so it has to become null before the
  // parent check.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (parent != nullptr && !findWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->className = cls.name;
  window->instance = instance;
  window->parent = parent;
  // Ties the window to the creating thread; DestroyWindow compares against this queue's thread id.
  window->queue = currentQueue();
  window->proc = cls.proc;
  window->style = style;
  window->exStyle = exStyle;
  window->id = reinterpret_cast<LONG_PTR>(menu);
  // Rounds the extra bytes up to whole LONG_PTR slots, all zero: with 8-byte slots, 12 bytes give
  // (12 + 7) / 8 = 2, and 0 bytes give none.
  window->extra.assign(
      (static_cast<std::size_t>(cls.cbWndExtra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
  // Must come before WM_NCCREATE, because the procedure looks the window up by its handle.
  window->handle = windows().add(window);
  if (auto parentWindow = findWindow(parent)) {
    std::lock_guard lock(parentWindow->mutex);
    parentWindow->children.push_back(window->handle);
  }
  HWND hwnd = pallux::ui::toHwnd(window->handle);

  // The initializer is positional and the struct puts height before width and y before x. It lives
  // on this stack frame, so a procedure may not keep the pointer.
  CREATESTRUCTA cs{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  auto lp = reinterpret_cast<LPARAM>(&cs);
  // A procedure refuses creation with 0 from WM_NCCREATE or -1 from WM_CREATE; after the first
  // refusal WM_CREATE is not sent. The error is set after DestroyWindow, which can set one of its
  // own.
  if (SendMessageA(hwnd, WM_NCCREATE, 0, lp) == 0 || SendMessageA(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  publishWindows();
  return hwnd;
}

// Tears down in a fixed order: WM_DESTROY while the children still exist, then the children, then
// the parent's list, then WM_NCDESTROY while the handle still resolves, and last the table entry.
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
    // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here, so the
    // teardown runs once.
    if (window->destroying) return TRUE;
    window->destroying = true;
  }
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  // Children go with their parent.
  std::vector<std::uint32_t> children;
  {
    std::lock_guard lock(window->mutex);
    // Works on a copy because each child's own DestroyWindow locks this mutex and erases itself
    // from the list.
    children = window->children;
  }
  for (auto child : children) DestroyWindow(pallux::ui::toHwnd(child));
  if (auto parent = findWindow(window->parent)) {
    std::lock_guard lock(parent->mutex);
    std::erase(parent->children, window->handle);
  }
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  windows().remove(window->handle);
  window->queue->dropWindow(hwnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  return findWindow(hwnd) ? TRUE : FALSE;
}

// WM_CREATE falls to the default 0, which is not the refusing -1, so a procedure that forwards
// everything here still gets its window.
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs != nullptr && cs->lpszName != nullptr) SetWindowTextA(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      return SetWindowTextA(hwnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return GetWindowTextA(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: {
      auto window = findWindow(hwnd);
      if (!window) return 0;
      std::lock_guard lock(window->mutex);
      // Leaves out the terminator, so a buffer for WM_GETTEXT needs one byte more.
      return static_cast<LRESULT>(window->text.size());
    }
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);  // a previous value of 0 is told from failure this way
  std::lock_guard lock(window->mutex);
  // Stores the new value and returns the old one, narrowing to the field's type: the DWORD styles
  // keep only the low bits of value.
  auto swap = [&](auto& field) {
    LONG_PTR old = static_cast<LONG_PTR>(field);
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    return old;
  };
  switch (index) {
    case GWLP_WNDPROC: {
      // Refused before anything is stored, so a window keeps a callable procedure.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      LONG_PTR old = reinterpret_cast<LONG_PTR>(window->proc);
      window->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    }
    case GWLP_USERDATA:
      return swap(window->userData);
    case GWLP_ID:
      return swap(window->id);
    case GWL_STYLE:
      return swap(window->style);
    case GWL_EXSTYLE:
      return swap(window->exStyle);
    default:
      break;
  }
  // Extra data is addressed by byte offset on slot boundaries: with 8-byte slots, 8 is slot 1 and
  // 4 is an error. GWLP_HINSTANCE and GWLP_HWNDPARENT also end in the error, as they can only be
  // read.
  if (index >= 0 && index % static_cast<int>(sizeof(LONG_PTR)) == 0 &&
      static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size()) {
    return swap(window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)]);
  }
  SetLastError(ERROR_INVALID_INDEX_WINDOW);
  return 0;
}

// Success leaves the last error alone, so a caller that must tell a stored 0 from a failure clears
// it first.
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

// Writes the field directly and sends no WM_SETTEXT; DefWindowProcA answers that message by
// calling this, so sending it here would recurse.
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(window->mutex);
  window->text = text != nullptr ? text : "";
  return TRUE;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (text == nullptr || maxCount <= 0) return 0;
  std::lock_guard lock(window->mutex);
  // maxCount includes the terminator: "printer" with maxCount 5 is cut to "prin" and returns 4.
  std::size_t n = std::min(window->text.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(text, window->text.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto window = findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table holds this process's own windows, so the owner is the calling process.
  if (processId != nullptr) *processId = static_cast<DWORD>(::getpid());
  return window->queue->threadId();
}
