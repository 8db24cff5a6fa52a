// What statwatch's dialogs share: the animation's frames, texts of the string table filled with a
// value, the text and check state of a dialog item, and help for the dialog's topic.
#pragma once

#include <string>

#include "monitor/res/resource.h"
#include "monitor/src/printer_facts.h"
#include "platform/framework/cstring.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

// The frames of the animated printer (the About box, the minimised main window).
inline constexpr UINT kAnimationFrames[] = {IDI_FRAME0, IDI_FRAME1, IDI_FRAME2,
                                            IDI_FRAME3, IDI_FRAME4, IDI_FRAME5};

// An icon of the program's resources; null for id 0 or an icon it does not have.
HICON ProgramIcon(UINT id);
// A format string of the string table with its one %s filled.
CString FormatString(unsigned id, const CString& value);
// The text of a dialog item (at most MAX_PATH characters).
std::string DialogItemText(HWND dialog, int id);
bool IsItemChecked(HWND dialog, int id);
void EnableItem(HWND dialog, int id, bool on);
// Help on the topic (the template id of the dialog that asks) from the printer's help file.
void ShowDialogHelp(const SWG_PrinterFacts& printer, UINT topic);

}  // namespace pallux::monitor
