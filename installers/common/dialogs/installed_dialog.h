// The installed-items dialogs (fontvault's fonts and macros, t1fontd's fonts) over their record
// type: the buttons a selection enables, shared mode's disk-state check, the permanent
// download, edit, delete and install, and the dialog's commands (what differs between the
// three is given by an InstalledKind); the steps both font installs share and the font install
// dialog's hook.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "installers/common/downloads.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"

namespace pallux::installers {

template <typename Record>
struct InstalledKind {
  int list = IDC_FONT_LIST;
  int what = 0;  // kWhatFonts or kWhatMacros in shared mode's change counters; 0: no shared mode
  DLGPROC configureProc = nullptr;  // shared mode's Configure dialog (IDD_CONFIGURE)
  ItemUpdate<Record> update = nullptr;
  // Permanent download into printer memory; null: the dialog has no download.
  int (*download)(const char* printer, const Record* record, const char* path, int flags) = nullptr;
  UINT downloadAsk = 0, downloadCaption = 0;
  // Refusals of shared mode when this computer is behind the printer's disk.
  UINT refuseDownload = 0, refuseEdit = 0, refuseDelete = 0;
  UINT deleteDiskAsk = 0, deleteHostAsk = 0, deleteCaption = 0;
  int editTemplate = 0;
  DLGPROC editProc = nullptr;
  int (*install)(HWND owner, LPSTR path, int room) = nullptr;
  int helpTopic = 0;
  // Fonts: the host-items prefix ("PCLFont", "PSFont") whose entries of every model may share a
  // metric file.
  const char* hostSection = nullptr;
  // The files of a deleted item, when the user said Yes and the settings no longer name it;
  // metricFree: fonts only, no other entry uses the metric file.
  void (*deleteFiles)(HWND dialog, const Record& victim, bool metricFree) = nullptr;
};

// Deletes a file; on failure a box with the text formed from `format` and the path.
inline void DeleteFileOrSay(HWND dialog, const std::string& path, const std::string& format,
                            UINT caption) {
  if (!DeleteFileA(path.c_str()))
    ShowMessage(dialog, Format(format.c_str(), path.c_str()), LoadText(caption),
                kBoxOk | kBoxQuestion);
}

// The install steps the font installers share. A font already installed from a file of that
// name (host: in any model's entries, the host folder is shared) refuses the install.
template <typename Record>
bool FontFileInstalled(HWND dialog, const Record& query, int destination, const char* hostSection) {
  Record found = query;
  found.type = destination;
  const bool installed =
      FontDirectoryApi<Record>::find(&found, kFindTypeAndFileName) ||
      (destination == kTypeHost &&
       CountHostUses(DB_STORE_HOST_FONTS, hostSection, kHostFieldFile, FileNameOf(query.file)) > 0);
  if (installed)
    ShowMessage(dialog, LoadText(destination == kTypeHost ? 681 : 682),
                LoadText(IDS_INSTALL_FONTS_CAPTION), kBoxOk | kBoxInformation);
  return installed;
}

// An installed font with the same metric file is replaced once the user agrees; `old` becomes
// that font. False when the user cancels.
template <typename Record>
bool AgreeToReplace(HWND dialog, Record& old, bool& replace) {
  replace = FontDirectoryApi<Record>::find(&old, kFindTypeAndMetric) != 0;
  return !replace || ShowMessage(dialog, LoadText(IDS_REPLACE_FONT),
                                 LoadText(IDS_INSTALL_FONTS_CAPTION), kBoxOkCancel) == kAnswerOk;
}

// A font without a name is named in IDD_FONT_NAME once the user agrees; false otherwise.
template <typename Record>
bool NameNamelessFont(HWND dialog, Record& font, DLGPROC edit) {
  if (!FieldText(font.face).empty() || font.catalogIndex >= 0) return true;
  return ShowMessage(dialog, LoadText(IDS_NAMELESS_FONT), LoadText(IDS_INSTALLER_CAPTION),
                     kBoxYesNo | kBoxWarning) == kAnswerYes &&
         ShowDialog(dialog, IDD_FONT_NAME, edit, reinterpret_cast<LPARAM>(&font)) == IDOK;
}

// The end of an install: the status line names the font, and a box says the install is done
// unless it replaced an installed font.
template <typename Record>
void FinishFontInstall(HWND dialog, const Record& installed, bool replaced) {
  SetDlgItemTextA(dialog, IDC_STATUS,
                  (MakeFontDescription(installed, 1) + LoadText(IDS_INSTALLED)).c_str());
  if (!replaced)
    ShowMessage(dialog, LoadText(IDS_INSTALL_DONE), LoadText(IDS_INSTALLER_CAPTION),
                kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

// Copies over a possibly read-only target and leaves it writable.
inline bool CopyOver(const std::string& from, const std::string& to) {
  if (GetFileAttributesA(to.c_str()) != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return false;
  SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

// Shared mode: the printer information file can be written.
inline bool InfoFileWritable() {
  HANDLE h =
      CreateFileA(CurrentSession().infoFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The font install dialog's hook (IDD_INSTALL_FONTS in the open dialog) over the library's record
// type: the sources of the folder the dialog shows, the chosen source, the destination radios.
// `opening` is what the library does first; `diskAllowed`, when set, decides the printer-disk
// radio in shared mode; `install` installs the chosen source.
template <typename Record>
struct FontInstallHook {
  int (*list)(const char* folder, std::vector<Record>& records,
              std::vector<std::string>& texts) = nullptr;
  void (*opening)(HWND dialog) = nullptr;
  bool (*diskAllowed)() = nullptr;
  void (*install)(HWND dialog) = nullptr;
  int destination = kTypeHost;
  Record selected{};
  bool haveSelection = false;
  std::string folder{};

  INT_PTR handle(HWND dialog, UINT msg, WPARAM wParam) {
    if (msg == WM_INITDIALOG) {
      destination = kTypeHost;
      selected = Record{};
      haveSelection = false;
      EnableItem(dialog, IDC_EDIT_ITEM, false);
      EnableItem(dialog, IDC_INSTALL_SOURCE, false);
      opening(dialog);
      SelectHostRadio(dialog);
      listSources(dialog);
      return TRUE;
    }
    if (msg == FolderChangedMessage() && msg != 0) {
      if (wParam == IDC_FOLDERS || wParam == IDC_DRIVES) listSources(dialog);
      return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
      case IDC_FONT_LIST:
        if (HIWORD(wParam) == LBN_SELCHANGE) sourceSelected(dialog);
        return TRUE;
      case IDC_HELP_BUTTON:
        ShowInstallerHelp(23);
        return TRUE;
      case IDC_EDIT_ITEM:
        return TRUE;
      default:
        return InstallHookCommand(dialog, LOWORD(wParam), destination, install) ? TRUE : FALSE;
    }
  }

 private:
  void listSources(HWND dialog) {
    folder = OpenDialogFolder(dialog);
    haveSelection = false;
    std::vector<Record> records;
    std::vector<std::string> texts;
    list(folder.c_str(), records, texts);
    ShowSourceList(dialog, IDC_FONT_LIST, texts);
  }

  void sourceSelected(HWND dialog) {
    const std::string text = SelectedListText(dialog, IDC_FONT_LIST);
    Record r{};
    if (text.empty() || !ParseItem(text.c_str(), &r, 4)) return;
    selected = r;
    haveSelection = true;
    SetDlgItemTextA(dialog, IDC_STATUS, DescribeItem(r, 2).c_str());
    const bool cartridge = r.type == kTypeCartridge;
    EnableItem(dialog, IDC_EDIT_ITEM, !cartridge);
    EnableItem(dialog, IDC_INSTALL_SOURCE, true);
    if (cartridge) {
      EnableItem(dialog, IDC_DISK_RADIO, false);
      SelectHostRadio(dialog);
      destination = kTypeHost;
    } else if (diskAllowed != nullptr && CurrentSession().shared()) {
      EnableItem(dialog, IDC_DISK_RADIO, diskAllowed());
    }
  }
};

template <typename Record>
class InstalledDialog {
 public:
  using Dir = typename ItemDirectory<Record>::type;
  static constexpr bool kFont = !std::is_same_v<Record, MacroRecord>;

  explicit InstalledDialog(const InstalledKind<Record>& kind) : kind_(kind) {}

  INT_PTR handle(HWND dialog, UINT msg, WPARAM wParam) {
    Session& s = CurrentSession();
    if (msg == WM_INITDIALOG) {
      s.owner = dialog;
      DisableItemButtons(dialog);
      EnableItem(dialog, IDC_INSTALL, s.changeRights());
      ShowItem(dialog, IDC_UPDATE, sharedMode());
      ShowItem(dialog, IDC_CONFIGURE, sharedMode());
      if (sharedMode()) {
        enableSharedButtons(dialog);
        SyncFromInfoFile(s.printer);
      }
      rebuild(dialog);
      return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == kind_.list) {
      if (HIWORD(wParam) == LBN_SELCHANGE) selectionChanged(dialog);
      return TRUE;
    }
    switch (id) {
      case IDC_DOWNLOAD:
        if (kind_.download == nullptr) return FALSE;
        download(dialog);
        return TRUE;
      case IDC_EDIT_ITEM:
        edit(dialog);
        return TRUE;
      case IDC_DELETE:
        remove(dialog);
        return TRUE;
      case IDC_INSTALL: {
        SetWaitCursor(true);
        char path[MAX_PATH] = {};
        kind_.install(dialog, path, sizeof path);
        fill(dialog);
        DisableItemButtons(dialog);
        SetWaitCursor(false);
        return TRUE;
      }
      case IDC_UPDATE:
        if (kind_.what == 0) return FALSE;
        UpdateFromInfoFile(dialog, s.printer, kind_.what);
        fill(dialog);
        DisableItemButtons(dialog);
        return TRUE;
      case IDC_CONFIGURE:
        if (kind_.what == 0) return FALSE;
        ShowDialog(dialog, IDD_CONFIGURE, kind_.configureProc, 0);
        fill(dialog);
        DisableItemButtons(dialog);
        enableSharedButtons(dialog);
        return TRUE;
      case IDC_HELP_BUTTON:
        ShowInstallerHelp(kind_.helpTopic);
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

 private:
  bool sharedMode() const { return kind_.what != 0 && CurrentSession().shared(); }

  void fill(HWND dialog) const { FillItemBox<Record>(dialog, kind_.list); }

  void rebuildDirectory() const {
    Dir::create();
    Dir::load(CurrentSession().printer);
  }

  void rebuild(HWND dialog) const {
    rebuildDirectory();
    fill(dialog);
  }

  void enableSharedButtons(HWND dialog) const {
    const Session& s = CurrentSession();
    EnableItem(dialog, IDC_UPDATE, s.changeRights() && s.writable() && s.infoFile[0] != '\0');
    EnableItem(dialog, IDC_CONFIGURE, s.changeRights() && s.writable());
  }

  void replaceSelectedText(HWND dialog) const {
    GetSetListItem(dialog, kind_.list, 0, DescribeItem(selected_, 5).c_str(), kListReplaceSelected);
  }

  void selectionChanged(HWND dialog) {
    const Session& s = CurrentSession();
    if (!SelectedItem<Record>(dialog, kind_.list, selected_)) {
      DisableItemButtons(dialog);
      return;
    }
    SetDlgItemTextA(dialog, IDC_STATUS, DescribeItem(selected_, 3).c_str());
    const bool disk = selected_.type == kTypeDisk;
    const bool change = s.changeRights() && (!sharedMode() || s.writable() || !disk);
    EnableItem(dialog, IDC_EDIT_ITEM, change);
    EnableItem(dialog, IDC_DELETE, change);
    if (kind_.download != nullptr) EnableItem(dialog, IDC_DOWNLOAD, !disk && s.changeRights());
  }

  // In shared mode a printer-disk item may change only while this computer knows the disk's
  // latest state; otherwise the refusal is shown and the list is read again.
  bool diskStateKnown(HWND dialog, UINT refusal) const {
    if (selected_.type != kTypeDisk || !sharedMode()) return true;
    if (CheckCounters(dialog, kind_.what, refusal)) return true;
    fill(dialog);
    DisableItemButtons(dialog);
    return false;
  }

  void download(HWND dialog) {
    Session& s = CurrentSession();
    if (!diskStateKnown(dialog, kind_.refuseDownload)) return;
    if (ShowMessage(dialog, LoadText(kind_.downloadAsk), LoadText(kind_.downloadCaption),
                    kBoxOkCancel | kBoxInformation) != kAnswerOk)
      return;
    SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOADING).c_str());
    if (!kind_.download(s.printer, &selected_, nullptr, kDownloadPermanent)) {
      SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOAD_FAILED).c_str());
      return;
    }
    SetDlgItemTextA(dialog, IDC_STATUS,
                    (DescribeItem(selected_, 1) + LoadText(IDS_DOWNLOADED)).c_str());
    Record next = selected_;
    next.flags |= kFlagResident;
    Dir::update(selected_, next, kOpChange, 3);
    kind_.update(s.printer, s.secondName, &selected_, &next, kUpdateResident);
    selected_ = next;
    replaceSelectedText(dialog);
  }

  void edit(HWND dialog) {
    if (!diskStateKnown(dialog, kind_.refuseEdit)) return;
    if (ShowDialog(dialog, kind_.editTemplate, kind_.editProc,
                   reinterpret_cast<LPARAM>(&selected_)) != IDOK)
      return;
    replaceSelectedText(dialog);
    SetDlgItemTextA(dialog, IDC_STATUS, DescribeItem(selected_, 3).c_str());
  }

  void remove(HWND dialog) {
    Session& s = CurrentSession();
    if (!diskStateKnown(dialog, kind_.refuseDelete)) return;
    const bool disk = selected_.type == kTypeDisk;
    const int answer =
        ShowMessage(dialog, LoadText(disk ? kind_.deleteDiskAsk : kind_.deleteHostAsk),
                    LoadText(kind_.deleteCaption), kBoxYesNoCancel | kBoxQuestion | MB_DEFBUTTON3);
    if (answer == kAnswerCancel) return;
    const Record victim = selected_;
    bool metricShared = false;
    if constexpr (kFont) metricShared = Dir::countSharedMetric(victim) != 0;
    Dir::update(victim, victim, kOpDelete, 0);
    // The files go only when the settings no longer name the item.
    const bool removed =
        kind_.update(s.printer, s.secondName, &victim, &victim, kUpdateDelete) != 0;
    bool metricFree = false;
    if constexpr (kFont) {
      // Host folders are shared by every model: a metric file another entry names stays.
      metricFree = !metricShared &&
                   (disk || CountHostUses(DB_STORE_HOST_FONTS, kind_.hostSection, kHostFieldMetric,
                                          FieldText(victim.metricFile)) == 0);
    }
    GetSetListItem(dialog, kind_.list, SendDlgItemMessageA(dialog, kind_.list, LB_GETCURSEL, 0, 0),
                   nullptr, kListDelete);
    if (answer == kAnswerYes && removed) kind_.deleteFiles(dialog, victim, metricFree);
    rebuildDirectory();
    SetDlgItemTextA(dialog, IDC_STATUS, "");
    DisableItemButtons(dialog);
  }

  InstalledKind<Record> kind_;
  Record selected_{};
};

}  // namespace pallux::installers
