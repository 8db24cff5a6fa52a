// The offscreen Qt application of these tests and a way to act on a window once it shows.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/loader/module.h"
#include "platform/ui/core/winuser.h"

namespace pallux::testing {

// Polls from Qt's loop (which the call under test runs) until find() gives a widget, then acts
// on it once.
void whenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act);

// Presses and releases a key on the widget.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A hidden window that records the messages it receives.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
HWND makeRecordingWindow(std::vector<RecordedMessage>* log);

// The test modules with resources.
HMODULE loadTestModule(const char* file);

}  // namespace pallux::testing
