// The installed macros (template IDD_MACROS): download, edit, delete, install, and shared
// mode's update and Configure.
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

// A macro on the printer's disk is removed there, with the whole record passed along. A host file
// is deleted only when no host entry names it any more, so the victim's own entry must already be
// out of the settings, or its file stays. The last argument is not used.
void deleteMacroFiles(HWND dialog, const MacroRecord& victim, bool) {
  if (victim.type == kTypeDisk)
    DeletePclFile(victim.file, kDiskMacro, CurrentSession().printer, nullptr, &victim);
  else if (CountHostUses(DB_STORE_HOST_MACROS, "Macro", kHostFieldFile, FileNameOf(victim.file)) ==
           0)
    DeleteFileOrSay(dialog, victim.file, LoadText(IDS_MACRO_DELETE_FAILED), IDS_PCL_MACROS);
}

// The dialog object is built on the first call and the same one is returned from then on, so its
// state lasts from one message to the next. The table holds what is particular to macros: texts,
// templates and the functions that update, download, install and delete.
InstalledDialog<MacroRecord>& macrosDialog() {
  static InstalledDialog<MacroRecord> dialog(InstalledKind<MacroRecord>{
      .list = IDC_MACRO_LIST,
      .what = kWhatMacros,
      .configureProc = ConfigDlgProc,
      .update = UpdateInfoMacro,
      .download = DownloadPclMacro,
      .downloadAsk = IDS_MACRO_DOWNLOAD_ASK,
      .downloadCaption = IDS_MACRO_DOWNLOAD_CAPTION,
      .refuseDownload = IDS_MACRO_DOWNLOAD_REFUSED,
      .refuseEdit = IDS_MACRO_CHANGE_REFUSED,
      .refuseDelete = IDS_MACRO_DELETE_REFUSED,
      .deleteDiskAsk = IDS_DELETE_DISK_MACRO,
      .deleteHostAsk = IDS_DELETE_HOST_MACRO,
      .deleteCaption = IDS_DELETE_MACRO_CAPTION,
      .editTemplate = IDD_EDIT_MACRO,
      .editProc = EditMacroDlgProc,
      .install = InstallMacroCmnDlg,
      .helpTopic = 3,
      .deleteFiles = deleteMacroFiles,
  });
  return dialog;
}

}  // namespace

// Returns 0 and leaves the control alone when no directory has been created, and 1 once the box
// has been filled.
int FillMacroBox(HWND dialog, int control) {
  if (!Dir::exists()) return 0;
  FillItemBox<MacroRecord>(dialog, control);
  return 1;
}

// Passes the message to the one shared dialog object and returns its answer unchanged.
INT_PTR CALLBACK MacroDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return macrosDialog().handle(dialog, msg, wParam);
}

}  // namespace pallux::installers
