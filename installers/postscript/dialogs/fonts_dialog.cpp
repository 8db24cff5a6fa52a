// The installed Type 1 fonts (template IDD_FONTS): edit, delete and install.
#include "installers/postscript/dialogs/dialogs.h"

#include <vector>

#include "installers/common/binding.h"
#include "installers/common/dialogs/installed_dialog.h"
#include "installers/common/files.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "installers/postscript/pfm.h"
#include "installers/postscript/ps_fonts.h"
#include "platform/base/strings.h"
#include "platform/base/sysinfo.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"

namespace pallux::installers {
namespace {

// Removes what an install left behind: the metric file in the folder PsMetricFolder gives for the
// type, plus the PFB for a host font or the printer's own copy for a disk font. With metricFree
// false, the files in the data folder stay.
void deletePsFiles(HWND dialog, const PsFontRecord& victim, bool metricFree) {
  const bool disk = victim.type == kTypeDisk;
  if (metricFree) {
    const std::string metric =
        JoinPathPs(DataFolder(PsMetricFolder(victim.type)), FieldText(victim.metricFile));
    DeleteFileOrSay(dialog, metric, LoadText(IDS_PFM_DELETE_FAILED), 686);
    if (!disk) {
      // A host install puts the PFB beside the metric file under the same stem, so changing the
      // last letter is enough: "ABCDEFGH.pfm" becomes "ABCDEFGH.pfb".
      std::string pfb = metric;
      pfb.back() = 'b';
      DeleteFileOrSay(dialog, pfb, LoadText(IDS_PFB_DELETE_FAILED), 686);
    }
  }
  // Does not depend on metricFree: the copy on the printer goes even when the metric file is kept.
  if (disk) DeletePsFont(victim.psName, 0, CurrentSession().printer, 1, 0);
}

// No download and no shared mode, so no disk-state check before a change: t1fontd keeps no
// change counters and no printer information file.
InstalledDialog<PsFontRecord>& fontsDialog() {
  // Built on the first call and then kept, so successive dialog messages reach the same object.
  static InstalledDialog<PsFontRecord> dialog(InstalledKind<PsFontRecord>{
      .update = UpdateInfoPsFont,
      .deleteDiskAsk = IDS_DELETE_DISK_FONT,
      .deleteHostAsk = IDS_DELETE_HOST_FONT,
      .deleteCaption = IDS_DELETE_FONT_CAPTION,
      .editTemplate = IDD_EDIT_FONT,
      .editProc = PsEditFontDlgProc,
      .install = PsInstallFontCmnDlg,
      .helpTopic = 2,
      .hostSection = "PSFont",
      .deleteFiles = deletePsFiles,
  });
  return dialog;
}

}  // namespace

// Install and delete both take the folder from here, so they must keep agreeing on it; a type
// other than kTypeDisk counts as host.
DWORD PsMetricFolder(int type) {
  return type == kTypeDisk ? DB_FOLDER_FONTS_PS_DISK : DB_FOLDER_FONTS_PS;
}

INT_PTR CALLBACK PsFontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return fontsDialog().handle(dialog, msg, wParam);
}

}  // namespace pallux::installers
