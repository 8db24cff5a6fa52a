/*
 * Runs the editor for a single printer. InitInstance takes the command line as the printer's name,
 * tests that it can be opened, and then either reports the failure or shows the dialog modally. It
 * returns FALSE on every path, so the framework starts no message loop of its own and the program
 * ends with the dialog. OnHelp uses the name and folder that InitInstance has set.
 */
#include "gamma/app/tonecurve_app.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamma/dialogs/tonecurve_dialog.h"
#include "gamma/res/resource.h"
#include "gamma/src/lookups.h"
#include "platform/base/lasterror.h"
#include "platform/base/message.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::gamma {
namespace {

// The printer named on the command line cannot be opened: its name and the system's reason.
void ShowCannotOpenPrinter(const std::string& name, DWORD error) {
  char reason[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     reason, sizeof reason, nullptr) == 0)
    std::snprintf(reason, sizeof reason, "%lu", static_cast<unsigned long>(error));
  // System messages end in a line break, which would split the sentence the reason is put into.
  std::string why = reason;
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
  char format[512] = {};
  char caption[128] = {};
  LoadStringA(AfxGetResourceHandle(), IDS_CANNOT_OPEN_PRINTER, format, sizeof format);
  LoadStringA(AfxGetResourceHandle(), IDS_APP_TITLE, caption, sizeof caption);
  std::vector<char> text(std::strlen(format) + name.size() + why.size() + 1);
  std::snprintf(text.data(), text.size(), format, name.c_str(), why.c_str());
  MessageBoxA(nullptr, text.data(), caption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BEGIN_MESSAGE_MAP(CTonecurveApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CTonecurveApp::CTonecurveApp() : CWinApp("tonecurve") {}

BOOL CTonecurveApp::InitInstance() {
  printerName = m_lpCmdLine != nullptr ? m_lpCmdLine : "";
  if (printerName.empty()) return FALSE;
  std::string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr)) {
    // The error is fetched at once, before another call can replace it.
    ShowCannotOpenPrinter(name, GetLastError());
    return FALSE;
  }
  // The handle served only as a test; the dialog opens the printer itself.
  ClosePrinter(printer);
  if (folder.empty()) folder = ProgramFolder();
  CTonecurveDlg dialog(printerName, folder);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog is a local object, so the pointer must not outlast it.
  m_pMainWnd = nullptr;
  return FALSE;
}

void CTonecurveApp::OnHelp() {
  ShowGammaHelp(folder, printerName, kMainHelpTopic);
}

}  // namespace pallux::gamma
