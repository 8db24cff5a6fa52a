/*
 * Fills a dialog by asking the event for its texts and icon through Command, which writes each
 * answer into the variable passed to it. The description is fetched first, because the marker text
 * ends the dialog before anything is shown.
 */
#include "monitor/dialogs/problem_info_dialog.h"

#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/dialog_support.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

BEGIN_MESSAGE_MAP(SWG_CProblemInfoDlg, CDialog)
ON_BN_CLICKED(IDM_HELP, OnHelp)
END_MESSAGE_MAP()

BOOL SWG_CProblemInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyDialogFont(m_hWnd);
  CenterWindow();
  CString description;
  event_->Command(kEvtGetDescription, &description);
  if (std::string(description) == kHandledByEvent) {
    EndDialog(0);
    return TRUE;
  }
  CString title;
  event_->Command(kEvtGetTitle, &title);
  std::uint32_t icon = 0;
  event_->Command(kEvtGetCategoryIcon, &icon);
  if (HICON h = ProgramIcon(icon))
    SendDlgItemMessage(IDC_PROBLEM_ICON, STM_SETICON, reinterpret_cast<WPARAM>(h));
  SetDlgItemText(IDC_PROBLEM_TITLE, title);
  SetDlgItemText(IDC_PROBLEM_DESCRIPTION, description);
  return TRUE;
}

void SWG_CProblemInfoDlg::OnHelp() {
  // The help function is optional, and without one the button does nothing.
  if (help_) help_();
}

}  // namespace pallux::monitor
