// The Qt widget application that menus and message boxes need to show anything.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::ui {

// Makes the process's QApplication when there is none yet (a program that never made one, such
// as a library's host); false when a non-widget Qt application is already running.
PALLUX_API bool ensureQtApplication();

}  // namespace pallux::ui
