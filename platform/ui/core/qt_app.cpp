/*
 * Creates the process's widget application on demand, holding one lock over check and creation so
 * concurrent callers cannot make two.
 */
#include "platform/ui/core/qt_app.h"

#include <QApplication>
#include <cstdlib>
#include <mutex>

namespace pallux::ui {

bool ensureQtApplication() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (QCoreApplication::instance() != nullptr)
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset: DISPLAY="" alone still gives false.
    return value != nullptr && *value != '\0';
  };
  if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
  // Lives until the process ends: Qt keeps pointers to its arguments.
  static int argc = 1;
  // A writable array, since argv takes char* and a string literal is const.
  static char name[] = "pallux";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}

}  // namespace pallux::ui
