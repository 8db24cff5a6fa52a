/*
 * Starts one offscreen Qt application for the whole test program and gives tests the means to
 * drive it. A test calls whenShown before a blocking call; the timer then fires inside that call's
 * event loop, and the callback can send keys with pressKey. Recording windows write into a log the
 * test owns.
 */
#include "platform/ui/tests/resources/qt_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "platform/ui/core/qt_app.h"
#include "tests/support/temp_root.h"

namespace pallux::testing {
namespace {

class OffscreenQt : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt reads this variable when the application is created, so it must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(pallux::ui::ensureQtApplication());
  }
};

// Registered during static initialization, before the tests run; googletest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new OffscreenQt);

LRESULT CALLBACK recordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* log =
      reinterpret_cast<std::vector<RecordedMessage>*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // The log is null until makeRecordingWindow attaches it, so creation messages are not recorded.
  if (log != nullptr) log->push_back({msg, wParam, lParam});
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void whenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, find, act] {
    QWidget* widget = find();
    if (widget == nullptr || !widget->isVisible()) return;
    // Stopped before act runs, because act may spin an event loop and fire the timer again.
    // deleteLater is used since this lambda belongs to the timer.
    timer->stop();
    timer->deleteLater();
    act(widget);
  });
  timer->start();
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

HWND makeRecordingWindow(std::vector<RecordedMessage>* log) {
  // A static initializer registers the class once, however many windows are made.
  static const ATOM kClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = recordProc;
    wc.lpszClassName = "PalluxRecordingWindow";
    return RegisterClassA(&wc);
  }();
  (void)kClass;
  HWND hwnd = CreateWindowExA(0, "PalluxRecordingWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
  // The log must outlive the window, which keeps only this pointer.
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(log));
  return hwnd;
}

HMODULE loadTestModule(const char* file) {
  return LoadLibraryA((testBinDir() / "loader-modules" / file).string().c_str());
}

}  // namespace pallux::testing
