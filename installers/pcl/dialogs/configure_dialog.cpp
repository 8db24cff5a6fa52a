// The printer information file of shared mode (template IDD_CONFIGURE): a path or none.
#include "installers/common/dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/dialogs/dialogs.h"

namespace pallux::installers {
namespace {

// Brings the path controls in line with the check box. The path is erased on checking, so a later
// uncheck starts from an empty box.
void noneChanged(HWND dialog) {
  const bool none = IsDlgButtonChecked(dialog, IDC_INFO_NONE) == BST_CHECKED;
  if (none) SetDlgItemTextA(dialog, IDC_INFO_PATH, "");
  EnableItem(dialog, IDC_INFO_PATH, !none);
  EnableItem(dialog, IDC_INFO_BROWSE, !none);
}

}  // namespace

// Fills the controls from the session on opening and applies the choice only on OK. Messages it
// does not handle return FALSE, which leaves them to the dialog manager.
INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    // Paths are kept as given: this file system has no short forms of names.
    if (s.infoFile[0] != '\0') {
      SetDlgItemTextA(dialog, IDC_INFO_PATH, s.infoFile);
      CheckDlgButton(dialog, IDC_INFO_NONE, BST_UNCHECKED);
    } else {
      CheckDlgButton(dialog, IDC_INFO_NONE, BST_CHECKED);
      // Setting the check from code raises no WM_COMMAND, so the routine for a click is called
      // directly.
      noneChanged(dialog);
    }
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_INFO_NONE:
      noneChanged(dialog);
      return TRUE;
    case IDC_INFO_BROWSE: {
      char path[MAX_PATH] = {};
      // The text now in the box goes in with the buffer, and a zero result from GetFile leaves the
      // box untouched.
      CopyField(path, ItemText(dialog, IDC_INFO_PATH));
      if (GetFile(dialog, path, sizeof path, LoadText(IDS_INFO_FILE_FILTER).c_str(),
                  LoadText(IDS_INFO_FILE_TITLE).c_str(), 0))
        SetDlgItemTextA(dialog, IDC_INFO_PATH, path);
      return TRUE;
    }
    case IDC_HELP_BUTTON:
      ShowInstallerHelp(36);
      return TRUE;
    case IDC_ABOUT:
      ShowDialog(dialog, IDD_ABOUT, AboutInstDlgProc, 0);
      return TRUE;
    case IDOK: {
      const bool none = IsDlgButtonChecked(dialog, IDC_INFO_NONE) == BST_CHECKED;
      std::string path = none ? std::string() : ItemText(dialog, IDC_INFO_PATH);
      // A 300-character text is cut to its first 255 characters before it is applied.
      if (path.size() > 255) path.resize(255);
      SetWaitCursor(true);
      const int done = ApplyInfoFileChoice(dialog, s.printer, path.c_str());
      SetWaitCursor(false);
      // Zero from ApplyInfoFileChoice leaves the dialog open, so the user can choose again or
      // cancel.
      if (done) EndDialog(dialog, 1);
      return TRUE;
    }
    case IDCANCEL:
      ShowInstallerHelp(-1);
      // The dialog's result tells the two ends apart: 1 after an applied OK, 2 after Cancel.
      EndDialog(dialog, 2);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace pallux::installers
