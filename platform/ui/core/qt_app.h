// The Qt widget application that menus and message boxes need to show anything.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::ui {

// Makes the process's QApplication when there is none yet (a program that never made one, such
// as a library's host); false when a non-widget Qt application is already running, or when no
// display can be reached (no platform chosen in QT_QPA_PLATFORM and neither DISPLAY nor
// WAYLAND_DISPLAY set), where Qt would end the process.
PALLUX_API bool ensureQtApplication();

}  // namespace pallux::ui
