#include "gamma/app/tonecurve_app.h"

#include "gamma/app/tonecurve_dlg.h"
#include "gamma/src/lookups.h"
#include "platform/spooler/winspool.h"

namespace pallux::gamma {

BEGIN_MESSAGE_MAP(CTonecurveApp, CWinApp)
ON_COMMAND(kIdHelp, OnHelp)
END_MESSAGE_MAP()

CTonecurveApp::CTonecurveApp() : CWinApp("tonecurve") {}

BOOL CTonecurveApp::InitInstance() {
  printerName = m_lpCmdLine != nullptr ? m_lpCmdLine : "";
  if (printerName.empty()) return FALSE;
  std::string name = printerName;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr)) return FALSE;
  ClosePrinter(printer);
  if (folder.empty()) folder = ProgramFolder();
  CTonecurveDlg dialog(printerName, folder);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

void CTonecurveApp::OnHelp() {
  ShowGammaHelp(folder, printerName, kMainHelpTopic);
}

}  // namespace pallux::gamma
