// An installed macro edited (template IDD_EDIT_MACRO), or a macro named before it is installed
// (IDD_MACRO_NAME); the checks of a macro name.
#include <cstring>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/dialogs/edit_font_dialog.h"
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
// The result reads the other way round from the name: 0 lets the name pass and 1 refuses it, also
// for null. Which bytes count as double-byte leads depends on the system's ANSI code page.
int MacroNameIsPlain(const char* name) {
  if (name == nullptr) return 1;
  for (const char* p = name; *p != '\0'; ++p) {
    // As a signed char, a byte above 127 would be negative and fall under the test for control
    // characters.
    const auto c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || IsDBCSLeadByte(c)) return 1;
  }
  return 0;
}

// Here 1 lets the name pass, the opposite sense of MacroNameIsPlain. "my macro" gives 0 because of
// its blank.
int MacroNameHasNoReserved(const char* name) {
  if (name == nullptr) return 0;
  return std::strpbrk(name, " \\/:*?\"<>|") == nullptr ? 1 : 0;
}

// Serves both templates. The record pointer arrives only with WM_INITDIALOG and is kept in a
// static for the later messages, so the caller's record must live as long as the dialog, and only
// one such dialog can be open at a time. On OK the name is checked, written to the record and, in
// the edit template, stored before the id and flags are applied.
INT_PTR CALLBACK EditMacroDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  static MacroRecord* record = nullptr;
  static MacroRecord copy{};
  const Session& s = CurrentSession();
  const bool full =
      GetDlgItem(dialog, IDC_ITEM_ID) != nullptr;  // IDD_EDIT_MACRO, not IDD_MACRO_NAME
  if (msg == WM_INITDIALOG) {
    record = reinterpret_cast<MacroRecord*>(lParam);
    // A snapshot from the opening. Clicks on the resident boxes are handled with the snapshot's
    // flags, not with those of the caller's record.
    copy = *record;
    SetDlgItemTextA(dialog, IDC_FILE, record->file);
    // The name field has 17 bytes: 16 characters and the terminator.
    SendDlgItemMessageA(dialog, IDC_NAME, EM_LIMITTEXT, 16, 0);
    SetDlgItemTextA(dialog, IDC_NAME, std::string(FieldText(record->name)).c_str());
    SetDlgItemTextA(dialog, IDC_DESCRIPTION, MakeMacroDescription(*record, 1).c_str());
    if (full) {
      const bool disk = record->type == kTypeDisk;
      SetDlgItemInt(dialog, IDC_ITEM_ID, static_cast<UINT>(record->id), TRUE);
      InitResidentBoxes(dialog, record->flags, (s.flags & kSessionStartupOption) != 0 && disk);
      // Name and id can be edited only for items that are not on the printer disk, and only when
      // the session has change rights.
      EnableItem(dialog, IDC_NAME, !disk && s.changeRights());
      EnableItem(dialog, IDC_ITEM_ID, !disk && s.changeRights());
    }
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (ResidentBoxClicked(dialog, id, copy.flags)) return TRUE;
  if (id == IDC_HELP_BUTTON) {
    ShowInstallerHelp(full ? 17 : 47);
    return TRUE;
  }
  if (id == IDCANCEL) {
    ShowInstallerHelp(-1);
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (id != IDOK) return FALSE;
  std::string name = ItemText(dialog, IDC_NAME);
  // EM_LIMITTEXT limits what the user enters, not text set by code, so the length is held to the
  // field again here.
  if (name.size() > 16) name.resize(16);
  // An empty name is not accepted: the record's name comes back into the box and the dialog stays
  // open.
  if (name.empty()) {
    MessageBeep(0xFFFFFFFFu);
    SetDlgItemTextA(dialog, IDC_NAME, std::string(FieldText(record->name)).c_str());
    return TRUE;
  }
  if (MacroNameIsPlain(name.c_str()) != 0) {
    ShowMessage(dialog, LoadText(IDS_MACRO_NAME_INVALID), LoadText(IDS_MACRO_INSTALLER_CAPTION),
                kBoxOk | kBoxWarning);
    return TRUE;
  }
  if (!MacroNameHasNoReserved(name.c_str())) {
    ShowMessage(dialog, LoadText(IDS_MACRO_NAME_CHARACTERS) + " \"",
                LoadText(IDS_MACRO_INSTALLER_CAPTION), kBoxOk | kBoxWarning);
    return TRUE;
  }
  // Compared before the copy below overwrites the record's name; afterwards the two would match
  // and the rename would go unnoticed.
  const bool renamed = name != FieldText(record->name);
  if (renamed) CopyField(record->name, name);
  // The naming template ends here, with the name in the caller's record and nothing stored by this
  // procedure.
  if (!full) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (renamed) {
    MacroDirectory::update(*record, *record, kOpChange, 16);
    RewriteStoredMacroName(s.printer, *record);
  }
  // A zero result keeps the dialog open, so the user can correct the entries and press OK again.
  if (!ApplyIdAndFlags<MacroRecord>(dialog, record, copy, UpdateInfoMacro, nullptr)) return TRUE;
  ShowInstallerHelp(-1);
  EndDialog(dialog, IDOK);
  return TRUE;
}

}  // namespace pallux::installers
