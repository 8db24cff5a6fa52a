// Inside the window layer: the process slot that window handles carry, and the exchange with
// other processes' windows (copydata.h says what it offers).
#pragma once

#include <cstdint>
#include <filesystem>

#include <memory>
#include <vector>

#include "platform/ui/core/ui_internal.h"

namespace pallux::ui::detail {

// Window handle bits: the slot of the process above kSlotShift, a counter below.
inline constexpr int kSlotShift = 22;
inline constexpr std::uint32_t kSlotCount = 1024;

// The first handle value of this process's window table (picks the process's slot).
std::uint32_t firstWindowHandle();
// Makes this process's windows reachable from other processes on the current root (again
// after the root changed). Cheap when nothing changed.
void publishWindows();
// SendMessage to a handle that is not one of this process's windows: WM_COPYDATA goes to the
// process the handle names; anything else fails with 1400.
LRESULT sendToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// This process's windows, in handle order (kept by the window table).
std::vector<std::shared_ptr<Window>> windowSnapshot();
// The folder of the sockets and slot locks of a root.
std::filesystem::path windowsRunFolder(const std::filesystem::path& root);

}  // namespace pallux::ui::detail
