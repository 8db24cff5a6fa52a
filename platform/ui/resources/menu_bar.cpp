// Menu bars and system menus of windows.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <map>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/ui/core/ui_internal.h"
#include "platform/ui/resources/menu_qt.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::ui {
namespace {

// Keeps, per window handle, the menu handle of its bar, its system menu and the Qt bar that shows
// the first. SetMenu stores a menu and rebuilds the Qt bar from it; DrawMenuBar rebuilds it from
// the stored handle. Both measure the bar's height before and after, so that child windows and the
// client size follow a change. GetSystemMenu makes the system menu on demand, and an event filter
// on the widget opens it. The map is shared under one non-recursive mutex, so code holding it must
// not call menuBarOf, menuBarHeight or openSystemMenu.
struct WindowMenus {
  HMENU bar = nullptr;
  HMENU system = nullptr;
  // The window's widget is the parent and deletes the bar; the QPointer then reads null instead of
  // dangling.
  QPointer<QMenuBar> qtBar;
  bool watched = false;  // the widget's end and its Alt+Space are watched
};

std::mutex& menusMutex() {
  static std::mutex mutex;
  return mutex;
}
// Use only with menusMutex held. References to entries survive inserts for other windows, but not
// the erase done when the widget is destroyed.
std::map<HWND, WindowMenus>& windowMenus() {
  static std::map<HWND, WindowMenus> menus;
  return menus;
}

// Alt+Space opens the system menu of the window whose widget it watches; the bar keeps the
// window's width.
class WindowWatcher : public QObject {
 public:
  WindowWatcher(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      if (QMenuBar* bar = menuBarOf(hwnd_))
        bar->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), bar->height());
      // The resize is only observed: false lets the widget handle it as well.
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || (key->modifiers() & Qt::AltModifier) == 0) return false;
    // The key is swallowed only if a menu was shown; for a window without a system menu it goes on
    // to the widget.
    return openSystemMenu(hwnd_);
  }

 private:
  HWND hwnd_;
};

// The window's menus go when its widget goes (the window is destroyed).
void watch(HWND hwnd, QWidget* widget, WindowMenus* state) {
  // A second call must not add another filter and cleanup. Without a widget the flag stays false,
  // so a later call can still set up the watch.
  if (state->watched || widget == nullptr) return;
  state->watched = true;
  widget->installEventFilter(new WindowWatcher(hwnd, widget));
  QObject::connect(widget, &QObject::destroyed, [hwnd] {
    // The entry is copied out and erased under the lock, and the menus are destroyed after it is
    // released. Erasing also means a later window with the same handle value starts with empty
    // state.
    WindowMenus gone;
    {
      std::lock_guard lock(menusMutex());
      auto it = windowMenus().find(hwnd);
      if (it == windowMenus().end()) return;
      gone = it->second;
      windowMenus().erase(it);
    }
    if (gone.bar != nullptr) DestroyMenu(gone.bar);
    if (gone.system != nullptr) DestroyMenu(gone.system);
  });
}

// Rebuilds the Qt bar from the menu's top-level items.
void buildBar(HWND hwnd, QWidget* widget, WindowMenus* state) {
  // Called with menusMutex held. Without a widget the stored handle stays as it is and no Qt bar
  // is made.
  if (widget == nullptr) return;
  if (state->bar == nullptr) {
    delete state->qtBar.data();
    return;
  }
  if (state->qtBar == nullptr) state->qtBar = new QMenuBar(widget);
  QMenuBar* bar = state->qtBar;
  // A chosen item of a menu of the bar (or of its submenus, which pass it up) is posted.
  auto post = [hwnd](QAction* action) {
    bool ok = false;
    UINT id = action->data().toUInt(&ok);
    if (ok && id != 0) PostMessageA(hwnd, WM_COMMAND, id, 0);
  };
  bar->clear();
  QMenu top;
  // Only the top level is copied, through a temporary menu. This fill sends the owner no message,
  // which matters under the lock: a handler that called GetMenu would lock the mutex again.
  detail::fillQtMenu(&top, state->bar, hwnd);
  int index = 0;
  for (QAction* action : top.actions()) {
    if (action->menu() != nullptr) {
      QMenu* menu = bar->addMenu(action->text());
      menu->setEnabled(action->isEnabled());
      QObject::connect(menu, &QMenu::triggered, menu, post);
      // Submenus are filled when they open, so changes inside them need no rebuild of the bar.
      detail::attachQtMenu(menu, GetSubMenu(state->bar, index), index, hwnd, false);
    } else if (!action->isSeparator()) {
      QAction* item = bar->addAction(action->text());
      item->setData(action->data());
      item->setEnabled(action->isEnabled());
      QObject::connect(item, &QAction::triggered, item, [post, item] { post(item); });
    }
    // Separators are not added to the bar but still count, because GetSubMenu takes the position
    // in the source menu. With File, separator, Help, the Help menu is looked up at 2, not 1.
    ++index;
  }
  bar->setGeometry(0, 0, widget->width(), bar->sizeHint().height());
  bar->show();
}

// The item ids are the SC_ values that openSystemMenu sends on; a null text marks the separator.
HMENU makeSystemMenu() {
  HMENU menu = CreatePopupMenu();
  struct Item {
    UINT id;
    const char16_t* text;
  };
  const Item items[] = {{SC_RESTORE, u"&Restaurer"},   {SC_MOVE, u"&Déplacer"},
                        {SC_SIZE, u"&Taille"},         {SC_MINIMIZE, u"Réd&uire"},
                        {SC_MAXIMIZE, u"Agrandi&r"},   {0, nullptr},
                        {SC_CLOSE, u"&Fermer\tAlt+F4"}};
  for (const auto& item : items) {
    if (item.text == nullptr)
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu, MF_STRING, item.id, item.text);
  }
  return menu;
}

bool topLevelWindow(HWND hwnd) {
  auto window = detail::findWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::lock_guard lock(window->mutex);
  if (window->style & WS_CHILD) {
    SetLastError(ERROR_CHILD_WINDOW_MENU);
    return false;
  }
  return true;
}

}  // namespace

// The lock covers only the lookup, since trackQtMenu waits until the menu closes and the owner may
// call menu functions meanwhile. True means the menu was shown, even if nothing was chosen.
bool openSystemMenu(HWND hwnd) {
  HMENU menu = nullptr;
  {
    std::lock_guard lock(menusMutex());
    auto it = windowMenus().find(hwnd);
    if (it != windowMenus().end()) menu = it->second.system;
  }
  QWidget* widget = widgetOf(hwnd);
  if (menu == nullptr || widget == nullptr) return false;
  UINT id = detail::trackQtMenu(menu, hwnd, widget->mapToGlobal(QPoint(0, 0)), true, true);
  if (id != 0) SendMessageA(hwnd, WM_SYSCOMMAND, id, 0);
  return true;
}

// isHidden, unlike isVisible, does not depend on the parent, so a bar counts even before its
// window is on screen.
int menuBarHeight(HWND hwnd) {
  QMenuBar* bar = menuBarOf(hwnd);
  return bar != nullptr && !bar->isHidden() ? bar->height() : 0;
}

namespace {
// A bar that came, went or changed height moves the client area: the child windows keep their
// client positions and the window hears of its new client size.
void clientAreaMoved(HWND hwnd, int topBefore) {
  // Positive when the bar grew: from no bar to one 24 high gives 24 and children move down by 24;
  // removing it gives -24 and moves them back.
  const int delta = menuBarHeight(hwnd) - topBefore;
  if (delta == 0) return;
  for (HWND child : detail::childrenOf(hwnd))
    if (QWidget* w = widgetOf(child)) w->move(w->pos() + QPoint(0, delta));
  auto window = detail::findWindow(hwnd);
  if (window) detail::sendSize(hwnd, *window, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED);
  if (QWidget* w = widgetOf(hwnd)) w->update();
}
}  // namespace

// Locks menusMutex itself. Null covers both an unknown window and one whose Qt bar is gone or was
// never made.
QMenuBar* menuBarOf(HWND hwnd) {
  std::lock_guard lock(menusMutex());
  auto it = windowMenus().find(hwnd);
  return it == windowMenus().end() ? nullptr : it->second.qtBar.data();
}

}  // namespace pallux::ui

using pallux::ui::menusMutex;
using pallux::ui::windowMenus;

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu) {
  if (!pallux::ui::topLevelWindow(hwnd)) return FALSE;
  if (menu != nullptr && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  QWidget* widget = pallux::ui::widgetOf(hwnd);
  // Must be read before buildBar changes the bar, and outside the lock, which menuBarHeight takes
  // too.
  const int topBefore = pallux::ui::menuBarHeight(hwnd);
  {
    std::lock_guard lock(menusMutex());
    auto& state = windowMenus()[hwnd];
    // The menu that was there stays alive: the caller may set it again or destroy it.
    state.bar = menu;
    pallux::ui::watch(hwnd, widget, &state);
    pallux::ui::buildBar(hwnd, widget, &state);
  }
  pallux::ui::clientAreaMoved(hwnd, topBefore);
  return TRUE;
}

HMENU WINAPI GetMenu(HWND hwnd) {
  std::lock_guard lock(menusMutex());
  auto it = windowMenus().find(hwnd);
  return it == windowMenus().end() ? nullptr : it->second.bar;
}

BOOL WINAPI DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QWidget* widget = pallux::ui::widgetOf(hwnd);
  const int topBefore = pallux::ui::menuBarHeight(hwnd);
  {
    std::lock_guard lock(menusMutex());
    auto it = windowMenus().find(hwnd);
    // A window with no entry has nothing to rebuild, and the call still succeeds.
    if (it != windowMenus().end()) pallux::ui::buildBar(hwnd, widget, &it->second);
  }
  pallux::ui::clientAreaMoved(hwnd, topBefore);
  return TRUE;
}

HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  QWidget* widget = pallux::ui::widgetOf(hwnd);
  std::lock_guard lock(menusMutex());
  auto& state = windowMenus()[hwnd];
  if (revert) {
    // Handles returned earlier for this menu are invalid from here on; the next call without
    // revert builds a fresh default menu.
    if (state.system != nullptr) DestroyMenu(state.system);
    state.system = nullptr;
    return nullptr;
  }
  if (state.system == nullptr) state.system = pallux::ui::makeSystemMenu();
  pallux::ui::watch(hwnd, widget, &state);
  return state.system;
}
