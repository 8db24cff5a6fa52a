// The installed fonts (template IDD_FONTS): download, edit, delete, install, and shared mode's
// update and Configure.
#include "installers/pcl/dialogs/dialogs.h"

#include <cstring>
#include <vector>

#include "installers/common/binding.h"
#include "installers/common/dialogs/installed_dialog.h"
#include "installers/common/downloads.h"
#include "installers/common/files.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "platform/base/strings.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/fs/path.h"

namespace pallux::installers {
namespace {

// Removes the files behind a font. The metric file goes only when the caller passes metricFree,
// and its folder follows from the font's type. A printer-disk font's own file is left to
// DeletePclFile, while a host font's file is deleted here once no host entry uses it.
void deleteFontFiles(HWND dialog, const FontRecord& victim, bool metricFree) {
  const bool disk = victim.type == kTypeDisk;
  if (metricFree)
    DeleteFileOrSay(
        dialog, JoinPath(DataFolder(PclMetricFolder(victim.type)), FieldText(victim.metricFile)),
        "Cannot delete PFM file: %s", IDS_INSTALL_FONTS_CAPTION);
  if (disk) {
    DeletePclFile(victim.file, kDiskFont, CurrentSession().printer, &victim, nullptr);
    return;
  }
  const std::string file(FieldText(victim.file));
  // Uses are looked up by bare file name, so "C:\fonts\a.sfp" is counted as "a.sfp". A count above
  // 0 keeps the file for the fonts that still name it.
  if (CountHostUses(DB_STORE_HOST_FONTS, "PCLFont", kHostFieldFile, FileNameOf(file)) == 0)
    DeleteFileOrSay(dialog, file, "Cannot delete font file: %s", IDS_INSTALL_FONTS_CAPTION);
}

// Built on the first call and then kept, so each message of the dialog reaches the same object.
// The table ties the general installed-items dialog to PCL fonts through its callbacks, text ids
// and template. Designated initializers must follow the order in which InstalledKind declares its
// members.
InstalledDialog<FontRecord>& fontsDialog() {
  static InstalledDialog<FontRecord> dialog(InstalledKind<FontRecord>{
      .what = kWhatFonts,
      .configureProc = ConfigDlgProc,
      .update = UpdateInfoFont,
      .download = DownloadPclFont,
      .downloadAsk = IDS_FONT_DOWNLOAD_ASK,
      .downloadCaption = IDS_FONT_DOWNLOAD_CAPTION,
      .refuseDownload = IDS_FONT_DOWNLOAD_REFUSED,
      .refuseEdit = IDS_FONT_CHANGE_REFUSED,
      .refuseDelete = IDS_FONT_DELETE_REFUSED,
      .deleteDiskAsk = IDS_DELETE_DISK_FONT,
      .deleteHostAsk = IDS_DELETE_HOST_FONT,
      .deleteCaption = IDS_DELETE_FONT_CAPTION,
      .editTemplate = IDD_EDIT_FONT,
      .editProc = EditFontDlgProc,
      .install = InstallFontCmnDlg,
      .helpTopic = 2,
      .hostSection = "PCLFont",
      .deleteFiles = deleteFontFiles,
  });
  return dialog;
}

}  // namespace

// Any type other than printer disk gets the host folder.
DWORD PclMetricFolder(int type) {
  return type == kTypeDisk ? DB_FOLDER_FONTS_PCL_DISK : DB_FOLDER_FONTS_PCL;
}

// Windows needs a plain function as dialog procedure, so this one passes the message on to the
// shared object. The lParam is not used.
INT_PTR CALLBACK FontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return fontsDialog().handle(dialog, msg, wParam);
}

}  // namespace pallux::installers
