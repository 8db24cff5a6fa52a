/*
 * Wraps the resource and dialog-item calls that the dialogs have in common.
 */
#include "monitor/dialogs/dialog_support.h"

#include "monitor/src/help.h"
#include "monitor/src/strings.h"
#include "platform/loader/module.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {

HICON ProgramIcon(UINT id) {
  return id == 0 ? nullptr : LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

CString FormatString(unsigned id, const CString& value) {
  CString text;
  // The cast matters: Format takes variable arguments, and %s needs a plain char pointer, not a
  // CString object.
  text.Format(SWG_LoadString(id), static_cast<const char*>(value));
  return text;
}

std::string DialogItemText(HWND dialog, int id) {
  // MAX_PATH is 260 and includes the terminator, so longer text is cut at 259 characters.
  char text[MAX_PATH] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

bool IsItemChecked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void EnableItem(HWND dialog, int id, bool on) {
  ::EnableWindow(::GetDlgItem(dialog, id), on);
}

void ShowDialogHelp(const SWG_PrinterFacts& printer, UINT topic) {
  // Without settings the request is silently dropped.
  if (printer.settings() != nullptr)
    ShowMonitorHelp(*printer.settings(), printer.printerName(), topic);
}

}  // namespace pallux::monitor
