// The parts of the font dialogs both installer libraries share, on their own record types: the
// installed-items list (FillItemBox), the selected record read back from it, and the edit dialog
// (templates 109 and 7) with the library's item update.
#pragma once

#include <string>
#include <vector>

#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::installers {

// Controls of the font dialogs.
constexpr int kIdStatus = 1019;
constexpr int kIdFontList = 1029;
constexpr int kIdDownload = 1009;
constexpr int kIdEdit = 1022;
constexpr int kIdDelete = 1041;
constexpr int kIdUpdate = 1037;
constexpr int kIdInstall = 1024;
constexpr int kIdConfigure = 1047;
constexpr int kIdHelp = 1012;
constexpr int kIdFileText = 171;
constexpr int kIdDescription = 172;
constexpr int kIdName = 173;
constexpr int kIdId = 174;
constexpr int kIdResident = 1038;
constexpr int kIdStartup = 1007;
constexpr int kIdRoman = 177;  // to 182: Swiss, Modern, Script, Decorative, Ignore
constexpr int kIdIgnore = 182;
constexpr int kIdSourceInstall = 1026;
constexpr int kIdHostRadio = 1027;
constexpr int kIdDiskRadio = 1010;
constexpr int kIdFolders = 1121;
constexpr int kIdDrives = 1137;
constexpr int kIdClose3 = 3;

// The directory, list texts and parse of each installed-item record type.
template <typename Record>
struct ItemDirectory {
  using type = FontDirectoryApi<Record>;
};
template <>
struct ItemDirectory<MacroRecord> {
  using type = MacroDirectory;
};
inline std::string DescribeItem(const FontRecord& r, int format) {
  return MakeFontDescription(r, format);
}
inline std::string DescribeItem(const PsFontRecord& r, int format) {
  return MakeFontDescription(r, format);
}
inline std::string DescribeItem(const MacroRecord& r, int format) {
  return MakeMacroDescription(r, format);
}
inline bool ParseItem(const char* text, FontRecord* out, int format) {
  return ParseFontDescription(format, out, text) != 0;
}
inline bool ParseItem(const char* text, PsFontRecord* out, int format) {
  return ParseFontDescription(format, out, text) != 0;
}
inline bool ParseItem(const char* text, MacroRecord* out, int format) {
  return ParseMacroDescription(text, out, format) != 0;
}

// Lists the directory (format 5 of every live record) and clears the status text.
template <typename Record>
void FillItemBox(HWND dialog, int control) {
  GetSetListItem(dialog, control, 0, nullptr, kListEmpty);
  for (const Record& r : ItemDirectory<Record>::type::records())
    GetSetListItem(dialog, control, 0, DescribeItem(r, 5).c_str(), kListAdd);
  SetDlgItemTextA(dialog, kIdStatus, "");
}

// The installed record behind the selected list text (format 5, found by type and metric file;
// macros by type and file).
template <typename Record>
bool SelectedItem(HWND dialog, int control, Record& out) {
  const std::string text = SelectedListText(dialog, control);
  if (text.empty()) return false;
  Record query{};
  if (!ParseItem(text.c_str(), &query, 5)) return false;
  if (!ItemDirectory<Record>::type::find(&query, kFindTypeAndMetric)) return false;
  out = query;
  return true;
}

// 1 when a live record of the same type already has that id.
template <typename Record>
bool IdUsedWithinType(int id, int type) {
  for (const Record& r : ItemDirectory<Record>::type::records())
    if (r.id == id && r.type == type) return true;
  return false;
}

// An install dialog's list of the sources in the folder it shows: the texts replace the list,
// the status is cleared, and edit and install wait for a selection.
inline void ShowSourceList(HWND dialog, int list, const std::vector<std::string>& texts) {
  GetSetListItem(dialog, list, 0, nullptr, kListEmpty);
  SetDlgItemTextA(dialog, kIdStatus, "");
  for (const std::string& text : texts) GetSetListItem(dialog, list, 0, text.c_str(), kListAdd);
  EnableItem(dialog, kIdEdit, false);
  EnableItem(dialog, kIdSourceInstall, false);
}

// The destination radios of the install dialogs: the host one checked.
inline void SelectHostRadio(HWND dialog) {
  CheckDlgButton(dialog, kIdHostRadio, BST_CHECKED);
  CheckDlgButton(dialog, kIdDiskRadio, BST_UNCHECKED);
}

// Delete, edit and download wait for a selection.
inline void DisableItemButtons(HWND dialog) {
  EnableItem(dialog, kIdDelete, false);
  EnableItem(dialog, kIdEdit, false);
  EnableItem(dialog, kIdDownload, false);
}

// The resident and start-up boxes of the edit dialogs (templates 109 and 105), from the flags.
inline void InitResidentBoxes(HWND dialog, int flags, bool showStartup) {
  CheckDlgButton(dialog, kIdResident,
                 (flags & (kFlagResident | kFlagStartup)) != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kIdStartup, (flags & kFlagStartup) != 0 ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(dialog, kIdResident, (flags & kFlagResident) != 0 && (flags & kFlagStartup) == 0);
  ShowItem(dialog, kIdStartup, showStartup);
}

// A click on one of those boxes changes the new flags; false for any other control.
inline bool ResidentBoxClicked(HWND dialog, int id, std::int32_t& flags) {
  if (id == kIdStartup) {
    if (IsDlgButtonChecked(dialog, kIdStartup) == BST_CHECKED) {
      CheckDlgButton(dialog, kIdResident, BST_CHECKED);
      EnableItem(dialog, kIdResident, false);
      flags |= kFlagStartup;
    } else {
      const bool resident = (flags & kFlagResident) != 0;
      CheckDlgButton(dialog, kIdResident, resident ? BST_CHECKED : BST_UNCHECKED);
      EnableItem(dialog, kIdResident, resident);
      flags &= ~kFlagStartup;
    }
    return true;
  }
  if (id == kIdResident) {
    // A resident mark can only be taken away here.
    EnableItem(dialog, kIdResident, false);
    flags &= ~kFlagResident;
    return true;
  }
  return false;
}

// The commands every install hook shares: the destination radios, Install, Help and Close.
// false for any other control.
inline bool InstallHookCommand(HWND dialog, int id, int& destination, void (*install)(HWND)) {
  switch (id) {
    case kIdHostRadio:
      destination = kTypeHost;
      return true;
    case kIdDiskRadio:
      destination = kTypeDisk;
      return true;
    case kIdSourceInstall:
      install(dialog);
      return true;
    case kIdClose3:
    case IDCANCEL:
      ShowInstallerHelp(-1);
      EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

inline int FamilyOfRadio(int control) {
  return control >= kIdRoman && control < kIdIgnore ? (control - kIdRoman + 1) * 0x10 : 0;
}
inline int RadioOfFamily(unsigned pitchAndFamily) {
  const unsigned family = pitchAndFamily & 0xF0;
  return family >= 0x10 && family <= 0x50 ? kIdRoman + static_cast<int>(family / 0x10) - 1
                                          : kIdIgnore;
}

// The OK of the full edit dialogs (templates 109 and 105) after the name: a new id (refused
// when an item of the same type has it; a moved item loses its resident mark), then changed
// resident and start-up flags, each stored with the library's item update. `rewritten` runs
// after the stored entry was written again from the metric file (a new id, a new start-up flag),
// so that the edited face stays. False (the dialog stays open) when the id is refused.
template <typename Record>
bool ApplyIdAndFlags(HWND dialog, Record* record, Record& copy, ItemUpdate<Record> update,
                     int (*rewritten)(const char* printer, const Record& record)) {
  using Dir = typename ItemDirectory<Record>::type;
  const Session& session = CurrentSession();
  char idText[32] = {};
  GetDlgItemTextA(dialog, kIdId, idText, sizeof idText);
  const int newId = ParseIdText(idText);
  if (newId < 0) {
    MessageBeep(0xFFFFFFFFu);
    SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
    return false;
  }
  if (newId != record->id) {
    if (IdUsedWithinType<Record>(newId, record->type)) {
      ShowMessage(dialog, LoadText(711), LoadText(712), kBoxOk | kBoxInformation);
      SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
      return false;
    }
    Record next = *record;
    next.id = newId;
    next.flags = copy.flags & ~kFlagResident;
    copy.id = newId;
    copy.flags = next.flags;
    Dir::update(*record, next, kOpChange, 8);
    update(session.printer, session.secondName, record, &next, kUpdateChange);
    record->id = newId;
    if (rewritten != nullptr) rewritten(session.printer, *record);
  }
  if (copy.flags != record->flags) {
    Record next = *record;
    next.flags = copy.flags;
    Dir::update(*record, next, kOpChange, 3);
    if (((copy.flags ^ record->flags) & kFlagResident) != 0)
      update(session.printer, session.secondName, record, &next, kUpdateResident);
    const bool startup = ((copy.flags ^ record->flags) & kFlagStartup) != 0;
    if (startup) update(session.printer, session.secondName, record, &next, kUpdateChange);
    record->flags = copy.flags;
    if (startup && rewritten != nullptr) rewritten(session.printer, *record);
  }
  return true;
}

// The edit dialog: lParam is the record to edit; the library's item update stores changes.
template <typename Record, ItemUpdate<Record> Update>
INT_PTR CALLBACK EditFontDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static Record* record = nullptr;
  static Record copy{};
  static int family = 0;
  constexpr bool kPs = sizeof(Record) == sizeof(PsFontRecord);
  constexpr std::size_t kNameRoom = kPs ? 63 : 16;
  const Session& session = CurrentSession();
  const bool full = GetDlgItem(dialog, kIdId) != nullptr;  // template 109, not 7
  switch (msg) {
    case WM_INITDIALOG: {
      record = reinterpret_cast<Record*>(lParam);
      copy = *record;
      family = static_cast<int>(record->pitchAndFamily & 0xF0);
      SetDlgItemTextA(dialog, kIdFileText, std::string(FieldText(record->file)).c_str());
      SendDlgItemMessageA(dialog, kIdName, EM_LIMITTEXT, kNameRoom, 0);
      SetDlgItemTextA(dialog, kIdName, std::string(FieldText(record->face)).c_str());
      SetDlgItemTextA(dialog, kIdDescription, MakeFontDescription(*record, 1).c_str());
      const bool disk = record->type == kTypeDisk;
      if (full) {
        SetDlgItemInt(dialog, kIdId, static_cast<UINT>(record->id), TRUE);
        InitResidentBoxes(dialog, record->flags,
                          (session.flags & kSessionStartupOption) != 0 && disk);
        const bool names = kPs || (!disk && session.changeRights());
        EnableItem(dialog, kIdName, names);
        EnableItem(dialog, kIdId, names);
        for (int id = kIdRoman; id <= kIdIgnore; ++id)
          EnableItem(dialog, id, !disk || session.changeRights());
      }
      CheckRadioButton(dialog, kIdRoman, kIdIgnore, RadioOfFamily(record->pitchAndFamily));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= kIdRoman && id <= kIdIgnore) {
        family = FamilyOfRadio(id);
        return TRUE;
      }
      if (ResidentBoxClicked(dialog, id, copy.flags)) return TRUE;
      if (id == kIdHelp) {
        ShowInstallerHelp(full ? 10 : 46);
        return TRUE;
      }
      if (id == IDCANCEL) {
        ShowInstallerHelp(-1);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (id != IDOK) return FALSE;
      std::string name = ItemText(dialog, kIdName);
      if (name.size() > kNameRoom) name.resize(kNameRoom);
      if (name.empty()) {
        ShowMessage(dialog, LoadText(600), LoadText(701), kBoxOk | kBoxWarning);
        SetDlgItemTextA(dialog, kIdName, std::string(FieldText(record->face)).c_str());
        return TRUE;
      }
      const bool nameChanged = name != FieldText(record->face);
      const bool familyChanged = static_cast<int>(record->pitchAndFamily & 0xF0) != family;
      if (nameChanged) CopyField(record->face, name);
      if (familyChanged)
        record->pitchAndFamily = (record->pitchAndFamily & ~0xF0u) | static_cast<unsigned>(family);
      if (!full) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (nameChanged || familyChanged) {
        RewriteStoredFace(session.printer, *record);
        FontDirectoryApi<Record>::update(*record, *record, kOpChange, 16);
      }
      constexpr auto rewrite = [](const char* printer, const Record& r) {
        return RewriteStoredFace(printer, r);
      };
      if (!ApplyIdAndFlags<Record>(dialog, record, copy, Update, rewrite)) return TRUE;
      ShowInstallerHelp(-1);
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace pallux::installers
