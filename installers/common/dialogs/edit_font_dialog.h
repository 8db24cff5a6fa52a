// The edit dialogs both installer libraries share: the resident and start-up boxes and the new
// id and flags of an installed item (templates IDD_EDIT_FONT and fontvault's IDD_EDIT_MACRO), and
// the font edit dialog itself over the library's record type and item update (IDD_EDIT_FONT,
// and IDD_FONT_NAME for a nameless font).
#pragma once

#include <string>

#include "installers/common/font_dialogs.h"

namespace pallux::installers {

// The resident and start-up boxes of the edit dialogs (IDD_EDIT_FONT and IDD_EDIT_MACRO), from the
// flags.
inline void InitResidentBoxes(HWND dialog, int flags, bool showStartup) {
  CheckDlgButton(dialog, IDC_RESIDENT,
                 (flags & (kFlagResident | kFlagStartup)) != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_STARTUP, (flags & kFlagStartup) != 0 ? BST_CHECKED : BST_UNCHECKED);
  EnableItem(dialog, IDC_RESIDENT, (flags & kFlagResident) != 0 && (flags & kFlagStartup) == 0);
  ShowItem(dialog, IDC_STARTUP, showStartup);
}

// A click on one of those boxes changes the new flags; false for any other control.
inline bool ResidentBoxClicked(HWND dialog, int id, std::int32_t& flags) {
  if (id == IDC_STARTUP) {
    if (IsDlgButtonChecked(dialog, IDC_STARTUP) == BST_CHECKED) {
      CheckDlgButton(dialog, IDC_RESIDENT, BST_CHECKED);
      EnableItem(dialog, IDC_RESIDENT, false);
      flags |= kFlagStartup;
    } else {
      const bool resident = (flags & kFlagResident) != 0;
      CheckDlgButton(dialog, IDC_RESIDENT, resident ? BST_CHECKED : BST_UNCHECKED);
      EnableItem(dialog, IDC_RESIDENT, resident);
      flags &= ~kFlagStartup;
    }
    return true;
  }
  if (id == IDC_RESIDENT) {
    // A resident mark can only be taken away here.
    EnableItem(dialog, IDC_RESIDENT, false);
    flags &= ~kFlagResident;
    return true;
  }
  return false;
}

inline int FamilyOfRadio(int control) {
  return control >= IDC_ROMAN && control < IDC_IGNORE ? (control - IDC_ROMAN + 1) * 0x10 : 0;
}
inline int RadioOfFamily(unsigned pitchAndFamily) {
  const unsigned family = pitchAndFamily & 0xF0;
  return family >= 0x10 && family <= 0x50 ? IDC_ROMAN + static_cast<int>(family / 0x10) - 1
                                          : IDC_IGNORE;
}

// The OK of the full edit dialogs (IDD_EDIT_FONT and IDD_EDIT_MACRO) after the name: a new id
// (refused when an item of the same type has it; a moved item loses its resident mark), then
// changed resident and start-up flags, each stored with the library's item update. `rewritten` runs
// after the stored entry was written again from the metric file (a new id, a new start-up flag),
// so that the edited face stays. False (the dialog stays open) when the id is refused.
template <typename Record>
bool ApplyIdAndFlags(HWND dialog, Record* record, Record& copy, ItemUpdate<Record> update,
                     int (*rewritten)(const char* printer, const Record& record)) {
  using Dir = typename ItemDirectory<Record>::type;
  const Session& session = CurrentSession();
  char idText[32] = {};
  GetDlgItemTextA(dialog, IDC_ITEM_ID, idText, sizeof idText);
  const int newId = ParseIdText(idText);
  if (newId < 0) {
    MessageBeep(0xFFFFFFFFu);
    SetDlgItemInt(dialog, IDC_ITEM_ID, static_cast<UINT>(record->id), TRUE);
    return false;
  }
  if (newId != record->id) {
    if (IdUsedWithinType<Record>(newId, record->type)) {
      ShowMessage(dialog, LoadText(IDS_ID_USED), LoadText(IDS_ID_USED_CAPTION),
                  kBoxOk | kBoxInformation);
      SetDlgItemInt(dialog, IDC_ITEM_ID, static_cast<UINT>(record->id), TRUE);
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
  const bool full = GetDlgItem(dialog, IDC_ITEM_ID) != nullptr;  // IDD_EDIT_FONT, not IDD_FONT_NAME
  switch (msg) {
    case WM_INITDIALOG: {
      record = reinterpret_cast<Record*>(lParam);
      copy = *record;
      family = static_cast<int>(record->pitchAndFamily & 0xF0);
      SetDlgItemTextA(dialog, IDC_FILE, std::string(FieldText(record->file)).c_str());
      SendDlgItemMessageA(dialog, IDC_NAME, EM_LIMITTEXT, kNameRoom, 0);
      SetDlgItemTextA(dialog, IDC_NAME, std::string(FieldText(record->face)).c_str());
      SetDlgItemTextA(dialog, IDC_DESCRIPTION, MakeFontDescription(*record, 1).c_str());
      const bool disk = record->type == kTypeDisk;
      if (full) {
        SetDlgItemInt(dialog, IDC_ITEM_ID, static_cast<UINT>(record->id), TRUE);
        InitResidentBoxes(dialog, record->flags,
                          (session.flags & kSessionStartupOption) != 0 && disk);
        const bool names = kPs || (!disk && session.changeRights());
        EnableItem(dialog, IDC_NAME, names);
        EnableItem(dialog, IDC_ITEM_ID, names);
        for (int id = IDC_ROMAN; id <= IDC_IGNORE; ++id)
          EnableItem(dialog, id, !disk || session.changeRights());
      }
      CheckRadioButton(dialog, IDC_ROMAN, IDC_IGNORE, RadioOfFamily(record->pitchAndFamily));
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_ROMAN && id <= IDC_IGNORE) {
        family = FamilyOfRadio(id);
        return TRUE;
      }
      if (ResidentBoxClicked(dialog, id, copy.flags)) return TRUE;
      if (id == IDC_HELP_BUTTON) {
        ShowInstallerHelp(full ? 10 : 46);
        return TRUE;
      }
      if (id == IDCANCEL) {
        ShowInstallerHelp(-1);
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (id != IDOK) return FALSE;
      std::string name = ItemText(dialog, IDC_NAME);
      if (name.size() > kNameRoom) name.resize(kNameRoom);
      if (name.empty()) {
        ShowMessage(dialog, LoadText(IDS_NAME_NEEDED), LoadText(IDS_EDIT_FONT_CAPTION),
                    kBoxOk | kBoxWarning);
        SetDlgItemTextA(dialog, IDC_NAME, std::string(FieldText(record->face)).c_str());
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
