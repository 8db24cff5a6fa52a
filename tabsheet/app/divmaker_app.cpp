/*
 * Checks that the printer named on the command line can be opened and then runs the editor dialog
 * for it. An empty name ends the program silently, and one that cannot be opened ends it with a
 * message. All the work happens inside InitInstance, which gives FALSE on every path so that no
 * message loop follows the dialog.
 */
#include "tabsheet/app/divmaker_app.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "tabsheet/dialogs/divmaker_dialog.h"
#include "tabsheet/res/resource.h"

namespace pallux::tabsheet {

namespace {

std::string loadText(int id) {
  char text[512] = {};
  LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// The printer named on the command line cannot be opened: its name and why.
void showCannotOpen(const std::string& printer, DWORD error) {
  std::string why =
      loadText(error == ERROR_INVALID_PRINTER_NAME ? IDS_NO_SUCH_PRINTER : IDS_PRINTER_ERROR);
  char reason[256] = {};
  std::snprintf(reason, sizeof reason, why.c_str(), static_cast<unsigned long>(error));
  std::string format = loadText(IDS_CANNOT_OPEN_PRINTER);
  // The format's length plus both inserts and the terminator is enough, since the placeholders
  // themselves are replaced.
  std::vector<char> text(format.size() + printer.size() + std::strlen(reason) + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), printer.c_str(), reason);
  MessageBoxA(nullptr, text.data(), loadText(IDS_APP_TITLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BOOL CDivmakerApp::InitInstance() {
  // Set first, before any text is loaded or shown.
  pallux::base::setAnsiCodePage(932);
  std::string printer = m_lpCmdLine != nullptr ? m_lpCmdLine : "";
  HANDLE handle = nullptr;
  if (printer.empty()) return FALSE;
  if (!OpenPrinterA(printer.data(), &handle, nullptr)) {
    showCannotOpen(printer, GetLastError());
    return FALSE;
  }
  // The handle served only as a test; the dialog gets the name.
  ClosePrinter(handle);
  CDivmakerDlg dialog(printer);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog is a local, so the pointer must not outlive it.
  m_pMainWnd = nullptr;
  return FALSE;
}

}  // namespace pallux::tabsheet
