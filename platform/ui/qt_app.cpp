#include "platform/ui/qt_app.h"

#include <QApplication>
#include <mutex>

namespace pallux::ui {

bool ensureQtApplication() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (QCoreApplication::instance() != nullptr)
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  // Lives until the process ends: Qt keeps pointers to its arguments.
  static int argc = 1;
  static char name[] = "pallux";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}

}  // namespace pallux::ui
