/*
 * Runs the macro side of the installer: the installed list, the edit dialog and the hooked open
 * dialog that adds macros. MacroDlgFn hands its messages to one InstalledDialog, configured here
 * with the macro functions and texts. InstallMacroHook keeps its state in gMacroInstall:
 * listMacroSources fills the list, a selection is parsed back from its text, and installMacro
 * checks, names, copies or downloads it, then stores it in the settings and last in the directory.
 * EditMacroDlgProc serves both routes, with the full template for installed macros and a name-only
 * one during an install.
 */
#include <cstring>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/downloads.h"
#include "installers/common/files.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "installers/common/installed_dialog.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/font_dialogs.h"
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

constexpr int kIdMacroList = 1039;
using Dir = MacroDirectory;

// A disk macro is deleted through the printer. A host file goes only when no stored host macro
// still uses its file name, since several printers may share one copy.
void deleteMacroFiles(HWND dialog, const MacroRecord& victim, bool) {
  if (victim.type == kTypeDisk)
    DeletePclFile(victim.file, kDiskMacro, CurrentSession().printer, nullptr, &victim);
  else if (CountHostUses(DB_STORE_HOST_MACROS, "Macro", kHostFieldFile, FileNameOf(victim.file)) ==
           0)
    DeleteFileOrSay(dialog, victim.file, LoadText(699), 664);
}

// Built on first use and kept, so each message of the dialog reaches the same object. The
// designated initialisers must stay in the order in which InstalledKind declares its fields.
InstalledDialog<MacroRecord>& macrosDialog() {
  static InstalledDialog<MacroRecord> dialog(InstalledKind<MacroRecord>{
      .list = kIdMacroList,
      .what = kWhatMacros,
      .configureProc = ConfigDlgProc,
      .update = UpdateInfoMacro,
      .download = DownloadPclMacro,
      .downloadAsk = 663,
      .downloadCaption = 719,
      .refuseDownload = 694,
      .refuseEdit = 696,
      .refuseDelete = 693,
      .deleteDiskAsk = 661,
      .deleteHostAsk = 660,
      .deleteCaption = 662,
      .editTemplate = 105,
      .editProc = EditMacroDlgProc,
      .install = InstallMacroCmnDlg,
      .helpTopic = 3,
      .deleteFiles = deleteMacroFiles,
  });
  return dialog;
}

}  // namespace

// Zero means plain, the reverse of MacroNameHasNoReserved, and null counts as not plain. Lead
// bytes depend on the system code page: 0x83 is refused under 932 but passes under 1252.
int MacroNameIsPlain(const char* name) {
  if (name == nullptr) return 1;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || IsDBCSLeadByte(c)) return 1;
  }
  return 0;
}

// An empty name passes, so EditMacroDlgProc turns that away beforehand.
int MacroNameHasNoReserved(const char* name) {
  if (name == nullptr) return 0;
  return std::strpbrk(name, " \\/:*?\"<>|") == nullptr ? 1 : 0;
}

int FillMacroBox(HWND dialog, int control) {
  if (!Dir::exists()) return 0;
  FillItemBox<MacroRecord>(dialog, control);
  return 1;
}

INT_PTR CALLBACK MacroDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return macrosDialog().handle(dialog, msg, wParam);
}

INT_PTR CALLBACK EditMacroDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The record belongs to the caller and must outlive the dialog. Being static, it and the copy
  // serve one edit dialog at a time.
  static MacroRecord* record = nullptr;
  static MacroRecord copy{};
  const Session& s = CurrentSession();
  const bool full = GetDlgItem(dialog, kIdId) != nullptr;  // template 105, not 111
  if (msg == WM_INITDIALOG) {
    record = reinterpret_cast<MacroRecord*>(lParam);
    // Resident box clicks change only the copy's flags, so Cancel leaves the record's flags alone.
    copy = *record;
    SetDlgItemTextA(dialog, kIdFileText, record->file);
    SendDlgItemMessageA(dialog, kIdName, EM_LIMITTEXT, 16, 0);
    SetDlgItemTextA(dialog, kIdName, std::string(FieldText(record->name)).c_str());
    SetDlgItemTextA(dialog, kIdDescription, MakeMacroDescription(*record, 1).c_str());
    if (full) {
      const bool disk = record->type == kTypeDisk;
      SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
      InitResidentBoxes(dialog, record->flags, (s.flags & kSessionStartupOption) != 0 && disk);
      // A disk macro's name is also its file name on the printer, so name and id are open only for
      // host macros, and only with change rights.
      EnableItem(dialog, kIdName, !disk && s.changeRights());
      EnableItem(dialog, kIdId, !disk && s.changeRights());
    }
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (ResidentBoxClicked(dialog, id, copy.flags)) return TRUE;
  if (id == kIdHelp) {
    ShowInstallerHelp(full ? 17 : 47);
    return TRUE;
  }
  if (id == IDCANCEL) {
    ShowInstallerHelp(-1);
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (id != IDOK) return FALSE;
  std::string name = ItemText(dialog, kIdName);
  // EM_LIMITTEXT restrains typing, not text set by the program, so the length is enforced again
  // here.
  if (name.size() > 16) name.resize(16);
  if (name.empty()) {
    MessageBeep(0xFFFFFFFFu);
    SetDlgItemTextA(dialog, kIdName, std::string(FieldText(record->name)).c_str());
    return TRUE;
  }
  if (MacroNameIsPlain(name.c_str()) != 0) {
    ShowMessage(dialog, LoadText(3), LoadText(697), kBoxOk | kBoxWarning);
    return TRUE;
  }
  if (!MacroNameHasNoReserved(name.c_str())) {
    ShowMessage(dialog, LoadText(2) + " \"", LoadText(697), kBoxOk | kBoxWarning);
    return TRUE;
  }
  const bool renamed = name != FieldText(record->name);
  if (renamed) CopyField(record->name, name);
  // During an install the macro is not stored yet: the new name just goes back in the caller's
  // record, and installMacro does the saving.
  if (!full) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  // The record already carries the new name here, so both the directory and the stored entry take
  // it from there.
  if (renamed) {
    Dir::update(*record, *record, kOpChange, 16);
    RewriteStoredMacroName(s.printer, *record);
  }
  // False keeps the dialog open so that the user can correct the entry.
  if (!ApplyIdAndFlags<MacroRecord>(dialog, record, copy, UpdateInfoMacro, nullptr)) return TRUE;
  ShowInstallerHelp(-1);
  EndDialog(dialog, IDOK);
  return TRUE;
}

namespace {

// State of one run of the install dialog. The folder is the one being browsed; macroFolder is
// where host copies are put.
struct MacroInstall {
  int destination = kTypeHost;
  MacroRecord selected{};
  bool haveSelection = false;
  std::string folder;
  std::string macroFolder;
};
MacroInstall gMacroInstall;

void listMacroSources(HWND dialog) {
  const std::string folder = OpenDialogFolder(dialog);
  gMacroInstall.folder = folder;
  // The old selection belonged to the previous folder; installMacro does nothing until a new one
  // is made.
  gMacroInstall.haveSelection = false;
  std::vector<std::string> texts;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const std::string path = JoinPath(folder, found.cFileName);
      // Opened only to see whether it can be read; files that cannot be are left out. The contents
      // are not examined.
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      CloseHandle(h);
      MacroRecord r{};
      CopyField(r.name, 16, found.cFileName);
      CopyField(r.file, path);
      // Format 4 must match the one InstallMacroHook parses, because the list text is the only
      // link back to the file.
      texts.push_back(MakeMacroDescription(r, 4));
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  ShowSourceList(dialog, kIdMacroList, texts);
}

void installMacro(HWND dialog) {
  Session& s = CurrentSession();
  MacroInstall& st = gMacroInstall;
  const int d = st.destination;
  if (!st.haveSelection) return;
  if (d == kTypeDisk && s.shared() && !InfoFileWritable()) {
    ShowMessage(dialog, LoadText(716), LoadText(664), kBoxOk | kBoxError);
    return;
  }
  // Each return from here on has to restore the cursor first.
  SetWaitCursor(true);
  const std::string source(FieldText(st.selected.file));
  const std::string fileName(FileNameOf(source));
  MacroRecord query = st.selected;
  query.type = d;
  CopyField(query.file, JoinPath(st.macroFolder, fileName));
  // Compares by type and file name, not by source path: any logo.mac already installed on the host
  // blocks another from a different folder. Host macros are also checked against the stored
  // settings, which may hold uses the loaded directory lacks.
  const bool duplicate = Dir::find(&query, kFindTypeAndFileName) ||
                         (d == kTypeHost && CountHostUses(DB_STORE_HOST_MACROS, "Macro",
                                                          kHostFieldFile, fileName) > 0);
  if (duplicate) {
    ShowMessage(dialog, LoadText(d == kTypeHost ? 683 : 684), LoadText(685),
                kBoxOk | kBoxInformation);
    SetWaitCursor(false);
    return;
  }
  if (ShowDialog(dialog, 111, EditMacroDlgProc, reinterpret_cast<LPARAM>(&st.selected)) != IDOK) {
    SetWaitCursor(false);
    return;
  }
  // Copied only after the edit dialog, which writes the chosen name into st.selected.
  MacroRecord candidate = st.selected;
  candidate.type = d;
  if (d == kTypeHost) {
    if (GetFileAttributesA(st.macroFolder.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (ShowMessage(dialog, LoadText(669), st.macroFolder, kBoxYesNo) != kAnswerYes) {
        SetWaitCursor(false);
        return;
      }
      if (!EnsureFolder(st.macroFolder)) {
        ShowMessage(dialog, LoadText(670), LoadText(702), kBoxOk | kBoxError);
        SetWaitCursor(false);
        return;
      }
    }
    const std::string target = JoinPath(st.macroFolder, fileName);
    CopyField(candidate.file, target);
    // When the macro is picked from the macro folder itself, source and target are the same file
    // and no copy is needed.
    if (!base::equalsNoCase(target, source) && !CopyOver(source, target)) {
      ShowMessage(dialog, LoadText(725), LoadText(702), kBoxOk | kBoxError);
      SetWaitCursor(false);
      return;
    }
  } else {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(642).c_str());
    MacroRecord sent = st.selected;
    CopyField(sent.file, source);
    if (!DownloadPclMacro(s.printer, &sent, candidate.name, kDownloadToDisk)) {
      SetDlgItemTextA(dialog, kIdStatus, LoadText(640).c_str());
      SetWaitCursor(false);
      return;
    }
    // From now on a disk macro is known by its name on the printer, the value deleteMacroFiles
    // later passes to DeletePclFile.
    CopyField(candidate.file, FieldText(candidate.name));
  }
  // The lookup may overwrite its query, so it works on a copy. A match lends its id; otherwise the
  // type gets a new one.
  MacroRecord same = candidate;
  candidate.id = Dir::find(&same, kFindTypeAndMetric) ? same.id : Dir::newId(d);
  // The box that ends the install says it is done only when the settings took the macro.
  if (!UpdateInfoMacro(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd)) {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(725).c_str());
    SetWaitCursor(false);
    return;
  }
  // Comes after the settings were written, so the directory does not show a macro that failed to
  // be stored.
  Dir::put(candidate);
  SetDlgItemTextA(dialog, kIdStatus, (MakeMacroDescription(candidate, 1) + LoadText(680)).c_str());
  ShowMessage(dialog, LoadText(691), LoadText(697), kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

}  // namespace

INT_PTR CALLBACK InstallMacroHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  const Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    // Clears what an earlier run left, before listMacroSources and the folder settings fill it
    // again.
    gMacroInstall = MacroInstall{};
    EnableItem(dialog, kIdEdit, false);
    ShowItem(dialog, 1041, false);
    ShowItem(dialog, 1043, false);
    gMacroInstall.macroFolder = DataFolder(DB_FOLDER_MACROS_PCL);
    EnableItem(dialog, kIdSourceInstall, false);
    if (s.model == 24) {
      ShowItem(dialog, kIdDiskRadio, false);
      ShowItem(dialog, 1053, false);
      ShowItem(dialog, kIdHostRadio, false);
    } else if (s.shared()) {
      // In a shared session, installing to disk needs an info file, write access and change rights
      // together.
      EnableItem(dialog, kIdDiskRadio, s.infoFile[0] != '\0' && s.writable() && s.changeRights());
    }
    SelectHostRadio(dialog);
    listMacroSources(dialog);
    return TRUE;
  }
  // The test against 0 keeps WM_NULL, whose number is 0, from being taken for a folder change.
  if (msg == FolderChangedMessage() && msg != 0) {
    if (wParam == kIdFolders || wParam == kIdDrives) listMacroSources(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdMacroList:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        const std::string text = SelectedListText(dialog, kIdMacroList);
        MacroRecord r{};
        // Text that does not parse leaves the earlier selection in place.
        if (text.empty() || !ParseMacroDescription(text.c_str(), &r, 4)) return TRUE;
        // The list text lacks the folder, so the file is joined to the one that was listed.
        CopyField(r.file, JoinPath(gMacroInstall.folder, FieldText(r.file)));
        gMacroInstall.selected = r;
        gMacroInstall.haveSelection = true;
        SetDlgItemTextA(dialog, kIdStatus, MakeMacroDescription(r, 2).c_str());
        EnableItem(dialog, kIdEdit, true);
        EnableItem(dialog, kIdSourceInstall, true);
      }
      return TRUE;
    case kIdHelp:
      ShowInstallerHelp(28);
      return TRUE;
    default:
      // FALSE leaves the command to the common dialog's own handling.
      return InstallHookCommand(dialog, LOWORD(wParam), gMacroInstall.destination, installMacro)
                 ? TRUE
                 : FALSE;
  }
}

int InstallMacroCmnDlg(HWND owner, LPSTR path, int room) {
  // Called for its effect, not its result: the message number is asked for before the dialog can
  // send it.
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, 114, InstallMacroHook, false);
}

}  // namespace pallux::installers
