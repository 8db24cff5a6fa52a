/*
 * Puts the program's own template into the common print dialog and adjusts two of its controls
 * whenever the dialog is painted.
 */
#include "tabsheet/dialogs/print_dialog.h"

#include "platform/framework/winapp.h"
#include "tabsheet/res/resource.h"

namespace pallux::tabsheet {

BEGIN_MESSAGE_MAP(CDivmakerPrintDialog, CPrintDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDivmakerPrintDialog::CDivmakerPrintDialog(DWORD flags, CWnd* parent)
    : CPrintDialog(FALSE, flags, parent) {
  m_pd.Flags |= PD_ENABLEPRINTTEMPLATE | PD_NOSELECTION | PD_RETURNDC;
  m_pd.hInstance = AfxGetResourceHandle();
  m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT);
}

void CDivmakerPrintDialog::OnPaint() {
  // Repeated at each paint, so the list is disabled again should something have enabled it.
  if (CWnd* list = GetDlgItem(IDC_PRINT_PRINTERS)) list->EnableWindow(FALSE);
  if (CWnd* toFile = GetDlgItem(IDC_PRINT_TO_FILE)) toFile->ShowWindow(SW_HIDE);
  // Passes WM_PAINT on, so the dialog still paints itself.
  Default();
}

}  // namespace pallux::tabsheet
