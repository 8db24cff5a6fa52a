// Shared pieces of the widget tests: the Qt application (offscreen), a message log that window
// procedures write to, and the comparison of a recorded sequence with an expected table.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/ui/common_controls/commctrl.h"
#include "platform/ui/core/winuser.h"

namespace pallux::ui::testing {

struct Message {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// One expected row: the message and, where it matters, its wParam (kAny: not compared).
struct Expected {
  UINT msg;
  WPARAM wParam = kAny;
  static constexpr WPARAM kAny = ~WPARAM{0};
};

// The messages seen by recording procedures (and subclassed controls), in order.
std::vector<Message>& messageLog();
// Clears the log; from now on only these messages are recorded (empty: all).
void recordOnly(std::vector<UINT> messages);
std::string messageName(UINT msg);

// Compares the log (only messages for hwnd when given) with the table; on mismatch the first
// differing row is reported with both sequences.
::testing::AssertionResult sequenceIs(const std::vector<Expected>& expected, HWND only = nullptr);

// A window procedure that records and then does the default handling.
LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Subclasses a window so that what it receives is recorded before its own procedure runs.
void recordWindow(HWND hwnd);

// Runs Qt's pending events, deferred deletes included.
void settle();

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::size_t windowsBefore_ = 0;
  int topLevelsBefore_ = 0;
};

int visibleTopLevels();

// The window as it shows now, also saved as a PNG in the test's temporary folder (its path is
// printed) for a person to look at.
QImage screenshot(HWND hwnd, const char* fileName);

// The dialog that has the focus (the active window when no control has it).
HWND activeDialog();

// Runs a call that shows a modal dialog; each step runs on the dialog then active, once the
// dialog's loop has handled the step before.
template <class Call>
auto runModal(Call call, std::vector<std::function<void(HWND)>> steps) {
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  // Pending timers keep the chain alive; the chain does not keep itself.
  std::weak_ptr<std::function<void(std::size_t)>> weak = next;
  *next = [steps, weak](std::size_t i) {
    if (i >= steps.size()) return;
    steps[i](activeDialog());
    if (auto self = weak.lock()) QTimer::singleShot(5, [self, i] { (*self)(i + 1); });
  };
  QTimer::singleShot(0, [next] { (*next)(0); });
  return call();
}

}  // namespace pallux::ui::testing
