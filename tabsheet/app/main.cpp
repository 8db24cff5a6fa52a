// divmaker: the tab-sheet editor for the printer named on its command line. Its texts are
// Shift-JIS, so the process runs on the Japanese ANSI code page.
#include <string>

#include "platform/base/codepage.h"
#include "platform/framework/winapp.h"
#include "platform/spooler/winspool.h"
#include "tabsheet/src/divmaker_dlg.h"

namespace {

class CDivmakerApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    pallux::base::setAnsiCodePage(932);
    std::string printer = m_lpCmdLine != nullptr ? m_lpCmdLine : "";
    HANDLE handle = nullptr;
    if (printer.empty() || !OpenPrinterA(printer.data(), &handle, nullptr)) return FALSE;
    ClosePrinter(handle);
    pallux::tabsheet::CDivmakerDlg dialog(printer);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};

CDivmakerApp theApp;

}  // namespace

int main() {
  return AfxWinMain();
}
