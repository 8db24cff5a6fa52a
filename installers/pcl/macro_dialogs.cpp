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
#include "platform/ui/msgbox.h"

namespace pallux::installers {
namespace {

constexpr int kIdMacroList = 1039;
using Dir = MacroDirectory;

MacroRecord gMacro{};

void rebuild(HWND dialog) {
  Dir::create();
  Dir::load(CurrentSession().printer);
  FillMacroBox(dialog, kIdMacroList);
}

bool selectedMacro(HWND dialog, MacroRecord& out) {
  const std::string text = SelectedListText(dialog, kIdMacroList);
  MacroRecord query{};
  if (text.empty() || !ParseMacroDescription(text.c_str(), &query, 5)) return false;
  if (!Dir::find(&query, kFindTypeAndMetric)) return false;
  out = query;
  return true;
}

bool checkDisk(HWND dialog, const MacroRecord& r, UINT refusal) {
  if (r.type != kTypeDisk || !CurrentSession().shared()) return true;
  if (CheckCounters(dialog, kWhatMacros, refusal)) return true;
  rebuild(dialog);
  DisableItemButtons(dialog);
  return false;
}

void replaceSelected(HWND dialog) {
  GetSetListItem(dialog, kIdMacroList, 0, MakeMacroDescription(gMacro, 5).c_str(),
                 kListReplaceSelected);
}

void onSelection(HWND dialog) {
  const Session& s = CurrentSession();
  if (!selectedMacro(dialog, gMacro)) {
    DisableItemButtons(dialog);
    return;
  }
  SetDlgItemTextA(dialog, kIdStatus, MakeMacroDescription(gMacro, 3).c_str());
  const bool disk = gMacro.type == kTypeDisk;
  const bool change = s.changeRights() && (!s.shared() || s.writable() || !disk);
  EnableItem(dialog, kIdEdit, change);
  EnableItem(dialog, kIdDelete, change);
  EnableItem(dialog, kIdDownload, !disk && s.changeRights());
}

void download(HWND dialog) {
  Session& s = CurrentSession();
  if (!checkDisk(dialog, gMacro, 694)) return;
  if (ShowMessage(dialog, LoadText(663), LoadText(719), kBoxOkCancel | kBoxInformation) !=
      kAnswerOk)
    return;
  SetDlgItemTextA(dialog, kIdStatus, LoadText(642).c_str());
  if (!DownloadPclMacro(s.printer, &gMacro, nullptr, kDownloadPermanent)) {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(640).c_str());
    return;
  }
  SetDlgItemTextA(dialog, kIdStatus, (MakeMacroDescription(gMacro, 1) + LoadText(641)).c_str());
  MacroRecord next = gMacro;
  next.flags |= kFlagResident;
  Dir::update(gMacro, next, kOpChange, 3);
  UpdateInfoMacro(s.printer, s.secondName, &gMacro, &next, kUpdateResident);
  gMacro = next;
  replaceSelected(dialog);
}

void deleteMacro(HWND dialog) {
  Session& s = CurrentSession();
  if (!checkDisk(dialog, gMacro, 693)) return;
  const bool disk = gMacro.type == kTypeDisk;
  const int answer = ShowMessage(dialog, LoadText(disk ? 661 : 660), LoadText(662),
                                 kBoxYesNoCancel | kBoxQuestion | MB_DEFBUTTON3);
  if (answer == kAnswerCancel) return;
  const MacroRecord victim = gMacro;
  Dir::update(victim, victim, kOpDelete, 0);
  const bool removed =
      UpdateInfoMacro(s.printer, s.secondName, &victim, &victim, kUpdateDelete) != 0;
  GetSetListItem(dialog, kIdMacroList,
                 SendDlgItemMessageA(dialog, kIdMacroList, LB_GETCURSEL, 0, 0), nullptr,
                 kListDelete);
  if (answer == kAnswerYes && removed) {
    if (disk) {
      DeletePclFile(victim.file, kDiskMacro, s.printer, nullptr, &victim);
    } else if (CountHostUses(DB_STORE_HOST_MACROS, "Macro", kHostFieldFile,
                             FileNameOf(victim.file)) == 0 &&
               !DeleteFileA(victim.file)) {
      ShowMessage(dialog, Format(LoadText(699).c_str(), victim.file), LoadText(664),
                  kBoxOk | kBoxQuestion);
    }
  }
  SetDlgItemTextA(dialog, kIdStatus, "");
  DisableItemButtons(dialog);
}

void edit(HWND dialog) {
  if (!checkDisk(dialog, gMacro, 696)) return;
  if (ShowDialog(dialog, 105, EditMacroDlgProc, reinterpret_cast<LPARAM>(&gMacro)) != IDOK) return;
  replaceSelected(dialog);
  SetDlgItemTextA(dialog, kIdStatus, MakeMacroDescription(gMacro, 3).c_str());
}

}  // namespace

int MacroNameIsPlain(const char* name) {
  if (name == nullptr) return 1;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || IsDBCSLeadByte(c)) return 1;
  }
  return 0;
}

int MacroNameHasNoReserved(const char* name) {
  if (name == nullptr) return 0;
  return std::strpbrk(name, " \\/:*?\"<>|") == nullptr ? 1 : 0;
}

int FillMacroBox(HWND dialog, int control) {
  if (!Dir::exists()) return 0;
  GetSetListItem(dialog, control, 0, nullptr, kListEmpty);
  for (const MacroRecord& r : Dir::records())
    GetSetListItem(dialog, control, 0, MakeMacroDescription(r, 5).c_str(), kListAdd);
  SetDlgItemTextA(dialog, kIdStatus, "");
  return 1;
}

INT_PTR CALLBACK MacroDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    s.owner = dialog;
    DisableItemButtons(dialog);
    EnableItem(dialog, kIdInstall, s.changeRights());
    ShowItem(dialog, kIdUpdate, s.shared());
    ShowItem(dialog, kIdConfigure, s.shared());
    if (s.shared()) {
      EnableItem(dialog, kIdUpdate, s.changeRights() && s.writable() && s.infoFile[0] != '\0');
      EnableItem(dialog, kIdConfigure, s.changeRights() && s.writable());
      SyncFromInfoFile(s.printer);
    }
    rebuild(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdMacroList:
      if (HIWORD(wParam) == LBN_SELCHANGE) onSelection(dialog);
      return TRUE;
    case kIdDownload:
      download(dialog);
      return TRUE;
    case kIdEdit:
      edit(dialog);
      return TRUE;
    case kIdDelete:
      deleteMacro(dialog);
      return TRUE;
    case kIdInstall: {
      SetWaitCursor(true);
      char path[MAX_PATH] = {};
      InstallMacroCmnDlg(dialog, path, sizeof path);
      FillMacroBox(dialog, kIdMacroList);
      DisableItemButtons(dialog);
      SetWaitCursor(false);
      return TRUE;
    }
    case kIdUpdate:
      UpdateFromInfoFile(dialog, s.printer, kWhatMacros);
      rebuild(dialog);
      DisableItemButtons(dialog);
      return TRUE;
    case kIdConfigure:
      ShowDialog(dialog, 110, ConfigDlgProc, 0);
      rebuild(dialog);
      DisableItemButtons(dialog);
      EnableItem(dialog, kIdUpdate, s.changeRights() && s.writable() && s.infoFile[0] != '\0');
      return TRUE;
    case kIdHelp:
      ShowInstallerHelp(3);
      return TRUE;
    case IDCANCEL:
      Dir::free();
      ShowInstallerHelp(-1);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK EditMacroDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static MacroRecord* record = nullptr;
  static MacroRecord copy{};
  const Session& s = CurrentSession();
  const bool full = GetDlgItem(dialog, kIdId) != nullptr;  // template 105, not 111
  if (msg == WM_INITDIALOG) {
    record = reinterpret_cast<MacroRecord*>(lParam);
    copy = *record;
    SetDlgItemTextA(dialog, kIdFileText, record->file);
    SendDlgItemMessageA(dialog, kIdName, EM_LIMITTEXT, 16, 0);
    SetDlgItemTextA(dialog, kIdName, std::string(FieldText(record->name)).c_str());
    SetDlgItemTextA(dialog, kIdDescription, MakeMacroDescription(*record, 1).c_str());
    if (full) {
      const bool disk = record->type == kTypeDisk;
      SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
      InitResidentBoxes(dialog, record->flags, (s.flags & kSessionStartupOption) != 0 && disk);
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
  if (!full) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (renamed) {
    Dir::update(*record, *record, kOpChange, 16);
    RewriteStoredMacroName(s.printer, *record);
  }
  char idText[32] = {};
  GetDlgItemTextA(dialog, kIdId, idText, sizeof idText);
  const int newId = ParseIdText(idText);
  if (newId < 0) {
    MessageBeep(0xFFFFFFFFu);
    SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
    return TRUE;
  }
  if (newId != record->id) {
    for (const MacroRecord& r : Dir::records()) {
      if (r.id == newId && r.type == record->type) {
        ShowMessage(dialog, LoadText(711), LoadText(712), kBoxOk | kBoxInformation);
        SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
        return TRUE;
      }
    }
    MacroRecord moved = *record;
    moved.id = newId;
    moved.flags = copy.flags & ~kFlagResident;
    copy.id = newId;
    copy.flags = moved.flags;
    Dir::update(*record, moved, kOpChange, 8);
    UpdateInfoMacro(s.printer, s.secondName, record, &moved, kUpdateChange);
    record->id = newId;
  }
  if (copy.flags != record->flags) {
    MacroRecord next = *record;
    next.flags = copy.flags;
    Dir::update(*record, next, kOpChange, 3);
    if (((copy.flags ^ record->flags) & kFlagResident) != 0)
      UpdateInfoMacro(s.printer, s.secondName, record, &next, kUpdateResident);
    if (((copy.flags ^ record->flags) & kFlagStartup) != 0)
      UpdateInfoMacro(s.printer, s.secondName, record, &next, kUpdateChange);
    record->flags = copy.flags;
  }
  ShowInstallerHelp(-1);
  EndDialog(dialog, IDOK);
  return TRUE;
}

namespace {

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
  gMacroInstall.haveSelection = false;
  GetSetListItem(dialog, kIdMacroList, 0, nullptr, kListEmpty);
  SetDlgItemTextA(dialog, kIdStatus, "");
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const std::string path = JoinPath(folder, found.cFileName);
      HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      CloseHandle(h);
      MacroRecord r{};
      CopyField(r.name, 16, found.cFileName);
      CopyField(r.file, path);
      GetSetListItem(dialog, kIdMacroList, 0, MakeMacroDescription(r, 4).c_str(), kListAdd);
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  EnableItem(dialog, kIdEdit, false);
  EnableItem(dialog, kIdSourceInstall, false);
}

void installMacro(HWND dialog) {
  Session& s = CurrentSession();
  MacroInstall& st = gMacroInstall;
  const int d = st.destination;
  if (!st.haveSelection) return;
  if (d == kTypeDisk && s.shared()) {
    HANDLE h = CreateFileA(s.infoFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ShowMessage(dialog, LoadText(716), LoadText(664), kBoxOk | kBoxError);
      return;
    }
    CloseHandle(h);
  }
  SetWaitCursor(true);
  const std::string source(FieldText(st.selected.file));
  const std::string fileName(FileNameOf(source));
  MacroRecord query = st.selected;
  query.type = d;
  CopyField(query.file, JoinPath(st.macroFolder, fileName));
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
    if (!base::equalsNoCase(target, source)) {
      if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        ShowMessage(dialog, LoadText(725), LoadText(702), kBoxOk | kBoxError);
        SetWaitCursor(false);
        return;
      }
      SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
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
    CopyField(candidate.file, FieldText(candidate.name));
  }
  MacroRecord same = candidate;
  candidate.id = Dir::find(&same, kFindTypeAndMetric) ? same.id : Dir::newId(d);
  // The box that ends the install says it is done only when the settings took the macro.
  if (!UpdateInfoMacro(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd)) {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(725).c_str());
    SetWaitCursor(false);
    return;
  }
  Dir::put(candidate);
  SetDlgItemTextA(dialog, kIdStatus, (MakeMacroDescription(candidate, 1) + LoadText(680)).c_str());
  ShowMessage(dialog, LoadText(691), LoadText(697), kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

}  // namespace

INT_PTR CALLBACK InstallMacroHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  const Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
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
      EnableItem(dialog, kIdDiskRadio, s.infoFile[0] != '\0' && s.writable() && s.changeRights());
    }
    SelectHostRadio(dialog);
    listMacroSources(dialog);
    return TRUE;
  }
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
        if (text.empty() || !ParseMacroDescription(text.c_str(), &r, 4)) return TRUE;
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
      return InstallHookCommand(dialog, LOWORD(wParam), gMacroInstall.destination, installMacro)
                 ? TRUE
                 : FALSE;
  }
}

int InstallMacroCmnDlg(HWND owner, LPSTR path, int room) {
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, 114, InstallMacroHook, false);
}

}  // namespace pallux::installers
