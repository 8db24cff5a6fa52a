// The parts of the item dialogs both installer libraries share, on their own record types: the
// installed-items list (FillItemBox), the selected record read back from it, and the install
// dialogs' source list and destination radios.
#pragma once

#include <string>
#include <vector>

#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/messages.h"
#include "installers/common/res/resource.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "platform/ui/common_dialogs/msgbox.h"

namespace pallux::installers {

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
  SetDlgItemTextA(dialog, IDC_STATUS, "");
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
  SetDlgItemTextA(dialog, IDC_STATUS, "");
  for (const std::string& text : texts) GetSetListItem(dialog, list, 0, text.c_str(), kListAdd);
  EnableItem(dialog, IDC_EDIT_ITEM, false);
  EnableItem(dialog, IDC_INSTALL_SOURCE, false);
}

// The destination radios of the install dialogs: the host one checked.
inline void SelectHostRadio(HWND dialog) {
  CheckDlgButton(dialog, IDC_HOST_RADIO, BST_CHECKED);
  CheckDlgButton(dialog, IDC_DISK_RADIO, BST_UNCHECKED);
}

// Delete, edit and download wait for a selection.
inline void DisableItemButtons(HWND dialog) {
  EnableItem(dialog, IDC_DELETE, false);
  EnableItem(dialog, IDC_EDIT_ITEM, false);
  EnableItem(dialog, IDC_DOWNLOAD, false);
}

// The commands every install hook shares: the destination radios, Install, Help and Close.
// false for any other control.
inline bool InstallHookCommand(HWND dialog, int id, int& destination, void (*install)(HWND)) {
  switch (id) {
    case IDC_HOST_RADIO:
      destination = kTypeHost;
      return true;
    case IDC_DISK_RADIO:
      destination = kTypeDisk;
      return true;
    case IDC_INSTALL_SOURCE:
      install(dialog);
      return true;
    case IDC_CLOSE:
    case IDCANCEL:
      ShowInstallerHelp(-1);
      EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace pallux::installers
