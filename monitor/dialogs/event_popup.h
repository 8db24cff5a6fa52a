// The pop-up message of a notification (IDD_EVENT_POPUP): modeless, one at a time, closed five
// seconds after its last text.
#pragma once

#include <functional>

#include "monitor/res/resource.h"
#include "platform/framework/cstring.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

constexpr UINT_PTR kPopupTimer = 10;
constexpr UINT kPopupMilliseconds = 5000;

// Shows the text in the pop-up: the open one takes the new text and starts its five seconds
// again, else a new one opens. `closed` runs each time a pop-up is gone.
void ShowEventPopup(const CString& text, std::function<void()> closed = {});
bool IsEventPopupOpen();
// The open pop-up's window, or null.
HWND EventPopupWindow();
// Closes the open pop-up without telling whoever asked for it (the main window going away).
void CloseEventPopup();

}  // namespace pallux::monitor
