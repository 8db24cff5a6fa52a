/*
 * Runs the dialog that picks a printer information file or none, and starts the PCL installer by
 * handing its kind and two dialog procedures to EnterInstallerWith. The dialog opens with the
 * session's infoFile. Browse changes only the path box, and the choice is applied when OK passes
 * the path to ApplyInfoFileChoice. While the none box is checked, the path is empty and its
 * controls are disabled.
 */
#include "installers/common/dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/font_dialogs.h"

namespace pallux::installers {
namespace {

constexpr int kIdPath = 1050;
constexpr int kIdNone = 1044;
constexpr int kIdBrowse = 1049;
constexpr int kIdHelpButton = 1012;
constexpr int kIdAbout = 1013;

// Checking the box erases the path, so unchecking it again enables an empty path box and does not
// bring the old text back.
void noneChanged(HWND dialog) {
  const bool none = IsDlgButtonChecked(dialog, kIdNone) == BST_CHECKED;
  if (none) SetDlgItemTextA(dialog, kIdPath, "");
  EnableItem(dialog, kIdPath, !none);
  EnableItem(dialog, kIdBrowse, !none);
}

}  // namespace

INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    // Paths are kept as given: this file system has no short forms of names.
    if (s.infoFile[0] != '\0') {
      SetDlgItemTextA(dialog, kIdPath, s.infoFile);
      CheckDlgButton(dialog, kIdNone, BST_UNCHECKED);
    } else {
      CheckDlgButton(dialog, kIdNone, BST_CHECKED);
      // CheckDlgButton raises no click message, so the path controls have to be brought in line
      // here.
      noneChanged(dialog);
    }
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdNone:
      noneChanged(dialog);
      return TRUE;
    case kIdBrowse: {
      char path[MAX_PATH] = {};
      // The buffer goes in with the current path and is copied back to the box only when GetFile
      // returns nonzero.
      CopyField(path, ItemText(dialog, kIdPath));
      if (GetFile(dialog, path, sizeof path, LoadText(648).c_str(), LoadText(649).c_str(), 0))
        SetDlgItemTextA(dialog, kIdPath, path);
      return TRUE;
    }
    case kIdHelpButton:
      ShowInstallerHelp(36);
      return TRUE;
    case kIdAbout:
      ShowDialog(dialog, 20, AboutInstDlgProc, 0);
      return TRUE;
    case IDOK: {
      const bool none = IsDlgButtonChecked(dialog, kIdNone) == BST_CHECKED;
      // A checked none box and an empty path box both hand on an empty path.
      std::string path = none ? std::string() : ItemText(dialog, kIdPath);
      if (path.size() > 255) path.resize(255);
      SetWaitCursor(true);
      const int done = ApplyInfoFileChoice(dialog, s.printer, path.c_str());
      SetWaitCursor(false);
      // A result of 0 keeps the dialog open for another choice.
      if (done) EndDialog(dialog, 1);
      return TRUE;
    }
    case IDCANCEL:
      ShowInstallerHelp(-1);
      EndDialog(dialog, 2);
      return TRUE;
    default:
      return FALSE;
  }
}

int EnterPclInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags) {
  return EnterInstallerWith(kPclInstaller, owner, printer, secondName, which, flags, FontDlgFn,
                            MacroDlgFn);
}

}  // namespace pallux::installers
