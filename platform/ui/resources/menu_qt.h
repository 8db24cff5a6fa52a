// Menus shown on Qt: the pieces the pop-up menu, the menu bar and the system menu share.
#pragma once

#include <QMenu>
#include <QPoint>

#include "platform/ui/resources/winmenu.h"

namespace pallux::ui::detail {

// Builds the Qt menu from the menu handle each time it is about to show, after the owner was
// asked to prepare it (WM_INITMENUPOPUP with the index, and the system-menu flag).
void attachQtMenu(QMenu* qmenu, HMENU menu, int index, HWND owner, bool systemMenu);
// Fills the Qt menu from the menu as it is now (no message to the owner).
void fillQtMenu(QMenu* qmenu, HMENU menu, HWND owner);
// Shows the menu as a pop-up at the screen point and waits; the chosen command, 0 for none.
UINT trackQtMenu(HMENU menu, HWND owner, QPoint at, bool notify, bool systemMenu);

}  // namespace pallux::ui::detail
