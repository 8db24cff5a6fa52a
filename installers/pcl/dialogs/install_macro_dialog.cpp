// The macro install dialog (template IDD_INSTALL_MACROS in the open dialog): the files of the
// folder shown and the install to the host or the printer's disk.
#include <cstring>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/dialogs/installed_dialog.h"
#include "installers/common/directory.h"
#include "installers/common/downloads.h"
#include "installers/common/files.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/dialogs/dialogs.h"
#include "platform/base/codepage.h"
#include "platform/base/strings.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/find.h"
#include "platform/fs/path.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::installers {
namespace {

using Dir = MacroDirectory;

// Carries the choices made in the dialog from the hook to installMacro. The folder is the one last
// listed and completes the path of a selected line; macroFolder is where host macros are stored.
struct MacroInstall {
  int destination = kTypeHost;
  MacroRecord selected{};
  bool haveSelection = false;
  std::string folder;
  std::string macroFolder;
};
MacroInstall gMacroInstall;

// Turns the files of the open folder into list lines in description form 4. The selection code in
// InstallMacroHook parses the lines with the same form, so the two numbers have to change
// together.
void listMacroSources(HWND dialog) {
  const std::string folder = OpenDialogFolder(dialog);
  gMacroInstall.folder = folder;
  // A new folder makes the old choice void. Until another line is picked, installMacro returns at
  // once.
  gMacroInstall.haveSelection = false;
  std::vector<std::string> texts;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
  // If the search finds nothing, texts stays empty and the list is still shown from it.
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const std::string path = JoinPath(folder, found.cFileName);
      // Opens the file for reading and closes it at once, as a test of access. Files that are
      // locked or may not be read are left out of the list; the contents are not looked at.
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      CloseHandle(h);
      MacroRecord r{};
      CopyField(r.name, 16, found.cFileName);
      CopyField(r.file, path);
      texts.push_back(MakeMacroDescription(r, 4));
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  ShowSourceList(dialog, IDC_MACRO_LIST, texts);
}

// Checks for a duplicate, asks for the name, copies or downloads the macro, then stores it in the
// settings and last in the directory. Each failure returns before the later steps. A duplicate
// ends the install here, with no offer to replace it.
void installMacro(HWND dialog) {
  Session& s = CurrentSession();
  MacroInstall& st = gMacroInstall;
  const int d = st.destination;
  if (!st.haveSelection) return;
  if (d == kTypeDisk && s.shared() && !InfoFileWritable()) {
    ShowMessage(dialog, LoadText(IDS_NO_INFO_FILE_RIGHTS), LoadText(IDS_PCL_MACROS),
                kBoxOk | kBoxError);
    return;
  }
  SetWaitCursor(true);
  const std::string source(FieldText(st.selected.file));
  const std::string fileName(FileNameOf(source));
  // The search uses the path the macro would have once installed, not the path it comes from. It
  // works on a copy, because Dir::find takes a pointer to the record it is given.
  MacroRecord query = st.selected;
  query.type = d;
  CopyField(query.file, JoinPath(st.macroFolder, fileName));
  // For the host, the stored entries are counted as well as the loaded directory, so a file name
  // in use there also counts as a duplicate.
  const bool duplicate = Dir::find(&query, kFindTypeAndFileName) ||
                         (d == kTypeHost && CountHostUses(DB_STORE_HOST_MACROS, "Macro",
                                                          kHostFieldFile, fileName) > 0);
  if (duplicate) {
    ShowMessage(dialog, LoadText(d == kTypeHost ? 683 : 684), LoadText(IDS_INSTALL_MACROS_CAPTION),
                kBoxOk | kBoxInformation);
    SetWaitCursor(false);
    return;
  }
  // The dialog edits st.selected in place through the pointer. The candidate is copied only
  // afterwards, so it takes the name the user entered.
  if (ShowDialog(dialog, IDD_MACRO_NAME, EditMacroDlgProc,
                 reinterpret_cast<LPARAM>(&st.selected)) != IDOK) {
    SetWaitCursor(false);
    return;
  }
  MacroRecord candidate = st.selected;
  candidate.type = d;
  if (d == kTypeHost) {
    // A missing macro folder is created only with the user's consent. Any answer but yes ends the
    // install before a file is written.
    if (GetFileAttributesA(st.macroFolder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (ShowMessage(dialog, LoadText(IDS_CREATE_FOLDER), st.macroFolder, kBoxYesNo) !=
          kAnswerYes) {
        SetWaitCursor(false);
        return;
      }
      if (!EnsureFolder(st.macroFolder)) {
        ShowMessage(dialog, LoadText(IDS_FOLDER_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                    kBoxOk | kBoxError);
        SetWaitCursor(false);
        return;
      }
    }
    const std::string target = JoinPath(st.macroFolder, fileName);
    CopyField(candidate.file, target);
    // If the macro was picked from the macro folder itself, source and target differ at most in
    // case, as in C:\M\A.MAC and c:\m\a.mac, and nothing is copied.
    if (!base::equalsNoCase(target, source) && !CopyOver(source, target)) {
      ShowMessage(dialog, LoadText(IDS_INSTALL_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      SetWaitCursor(false);
      return;
    }
  } else {
    SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOADING).c_str());
    // The download reads the macro from its source path, so it gets a record of its own and
    // candidate is free to carry the disk entry.
    MacroRecord sent = st.selected;
    CopyField(sent.file, source);
    if (!DownloadPclMacro(s.printer, &sent, candidate.name, kDownloadToDisk)) {
      SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOAD_FAILED).c_str());
      SetWaitCursor(false);
      return;
    }
    // A disk entry keeps the macro's name in the file field, the same name that was given to the
    // download, because there is no host path to record.
    CopyField(candidate.file, FieldText(candidate.name));
  }
  // Dir::find fills in the record it is given, so the search runs on a copy and candidate keeps
  // its own fields. On a hit the existing id is used again, so if the entry found has id 7 the
  // macro is stored as 7; otherwise a new id is drawn.
  MacroRecord same = candidate;
  candidate.id = Dir::find(&same, kFindTypeAndMetric) ? same.id : Dir::newId(d);
  // The box that ends the install says it is done only when the settings took the macro.
  if (!UpdateInfoMacro(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd)) {
    SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_INSTALL_FAILED).c_str());
    SetWaitCursor(false);
    return;
  }
  // The directory takes the macro only after the settings did, so a refused macro does not appear
  // as installed.
  Dir::put(candidate);
  SetDlgItemTextA(dialog, IDC_STATUS,
                  (MakeMacroDescription(candidate, 1) + LoadText(IDS_INSTALLED)).c_str());
  ShowMessage(dialog, LoadText(IDS_INSTALL_DONE), LoadText(IDS_MACRO_INSTALLER_CAPTION),
              kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

}  // namespace

// Returns TRUE for what it has dealt with, and FALSE to leave a message to the open dialog's own
// handling.
INT_PTR CALLBACK InstallMacroHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  const Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    // The state is global and still holds the values of an earlier run. The reset has to come
    // before macroFolder is filled in and before the files are listed.
    gMacroInstall = MacroInstall{};
    EnableItem(dialog, IDC_EDIT_ITEM, false);
    ShowItem(dialog, IDC_HOST_FOLDER, false);
    ShowItem(dialog, IDC_HOST_BROWSE, false);
    gMacroInstall.macroFolder = DataFolder(DB_FOLDER_MACROS_PCL);
    EnableItem(dialog, IDC_INSTALL_SOURCE, false);
    // For this model the choice of destination is hidden altogether, and the destination stays at
    // kTypeHost from the reset above.
    if (s.model == 24) {
      ShowItem(dialog, IDC_DISK_RADIO, false);
      ShowItem(dialog, IDC_DISK_LABEL, false);
      ShowItem(dialog, IDC_HOST_RADIO, false);
    } else if (s.shared()) {
      EnableItem(dialog, IDC_DISK_RADIO, s.infoFile[0] != '\0' && s.writable() && s.changeRights());
    }
    SelectHostRadio(dialog);
    listMacroSources(dialog);
    return TRUE;
  }
  // A message number of zero would equal WM_NULL, so the second test keeps ordinary null messages
  // from being taken for a folder change.
  if (msg == FolderChangedMessage() && msg != 0) {
    if (wParam == IDC_FOLDERS || wParam == IDC_DRIVES) listMacroSources(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_MACRO_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        const std::string text = SelectedListText(dialog, IDC_MACRO_LIST);
        MacroRecord r{};
        // An empty or unreadable line leaves the state and the buttons as they were.
        if (text.empty() || !ParseMacroDescription(text.c_str(), &r, 4)) return TRUE;
        // The parsed line is completed with the listed folder: C:\M and a.mac become C:\M\a.mac,
        // the path installMacro later reads as its source.
        CopyField(r.file, JoinPath(gMacroInstall.folder, FieldText(r.file)));
        gMacroInstall.selected = r;
        gMacroInstall.haveSelection = true;
        SetDlgItemTextA(dialog, IDC_STATUS, MakeMacroDescription(r, 2).c_str());
        EnableItem(dialog, IDC_EDIT_ITEM, true);
        EnableItem(dialog, IDC_INSTALL_SOURCE, true);
      }
      return TRUE;
    case IDC_HELP_BUTTON:
      ShowInstallerHelp(28);
      return TRUE;
    default:
      // The remaining commands go to the shared handler, which gets the destination and
      // installMacro to call.
      return InstallHookCommand(dialog, LOWORD(wParam), gMacroInstall.destination, installMacro)
                 ? TRUE
                 : FALSE;
  }
}

int InstallMacroCmnDlg(HWND owner, LPSTR path, int room) {
  // The result is dropped here; the call makes sure the message is known before the hook starts
  // comparing against it.
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, IDD_INSTALL_MACROS, InstallMacroHook, false);
}

}  // namespace pallux::installers
