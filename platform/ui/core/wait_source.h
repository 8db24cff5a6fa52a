// A descriptor that a thread watches inside its own reading of its message queue.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/core/winuser.h"

namespace pallux::ui {

// Watches `fd` for reading on the thread that owns `window`, inside that thread's reading of
// its message queue (GetMessage, WaitMessage, PeekMessage) and, when Qt runs the thread's
// events, inside Qt's loop too (a modal dialog's, the application's): `readable` runs on that
// thread when data waits, again while some is left. A thread that waits for what arrives on the
// descriptor then wakes once, instead of a second thread waking to read it and then waking this
// one with a message.
// Returns 0 when that thread cannot watch: no such window, or a Qt application exists and the
// caller is not the window's thread or Qt does not run that thread's events. Otherwise the id
// for unwatchFd. `dropped` runs once, without locks held, when the thread stops watching on its
// own (Qt took over events it watched without Qt, or the thread ended): from then on the caller
// watches the descriptor itself.
std::uint64_t watchFdOnWindowThread(HWND window, int fd, std::function<void()> readable,
                                    std::function<void()> dropped);

// Stops watching; after it returns only a `readable` call that had already begun on the owner
// thread may still run. Unknown ids are ignored. Under Qt, called from another thread than the
// owner, Qt's loop on the owner thread lets go of the descriptor at its next look.
void unwatchFd(std::uint64_t id);

}  // namespace pallux::ui
