// The Type 1 font install dialog (template IDD_INSTALL_FONTS in the open dialog): the fonts the
// folder shown offers and the install to the host or the printer's disk.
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

using Dir = PsFontDirectory;

// Declared ahead because gPs below takes its address, while the body itself uses gPs.
void install(HWND dialog);

// The install dialog opens in the Type 1 font manager's PFM folder when there is one.
void opening(HWND) {
  // The profile entry is written only after the change of directory has worked, so a registered
  // folder that no longer exists is not remembered as the font source.
  const std::string atm = AtmPfmFolder();
  if (!atm.empty() && SetCurrentDirectoryA(atm.c_str()))
    WriteProfileStringA("PS Fonts", LoadText(IDS_FONT_SOURCE_KEY).c_str(), atm.c_str());
}

// The one state of the install dialog: the hook feeds it messages, and install() reads the chosen
// font, folder and destination from it.
FontInstallHook<PsFontRecord> gPs{
    .list = ListPsFontSources, .opening = opening, .diskAllowed = nullptr, .install = install};

// Ends an attempt that gives up after the wait cursor is on. Status 0 leaves the status line as it
// is, for a duplicate or for a question the user declined.
void stop(HWND dialog, UINT status) {
  if (status != 0) SetDlgItemTextA(dialog, IDC_STATUS, LoadText(status).c_str());
  SetWaitCursor(false);
}

// Works with two records: selected is the dialog's own entry, changed in place through a
// reference, and candidate is the copy that gets stored. Checks and questions come first, then the
// files or the download, and the stored font list last, so a failure on the way leaves the list
// unchanged.
void install(HWND dialog) {
  Session& s = CurrentSession();
  const int d = gPs.destination;
  if (!gPs.haveSelection) return;
  SetWaitCursor(true);
  PsFontRecord& selected = gPs.selected;
  const std::string pfmName(FieldText(selected.file));
  const std::string source = JoinPathPs(gPs.folder, pfmName);
  // The metric file takes the stem with a lower-case ending, so "ABCDEFGH.PFM" is stored as
  // "ABCDEFGH.pfm".
  const std::string stem = pfmName.substr(0, pfmName.rfind('.'));
  CopyField(selected.metricFile, stem + ".pfm");
  selected.type = d;
  // Copied only after metricFile and type are set, so that candidate carries both.
  PsFontRecord candidate = selected;
  const std::string hostFolder = DataFolder(DB_FOLDER_FONTS_PS);
  if (d == kTypeHost) CopyField(candidate.file, JoinPathPs(hostFolder, pfmName));
  // Kept apart from selected, whose id changes further down; the delete at the end needs the entry
  // as it was here.
  PsFontRecord old = selected;
  bool replace = false;
  // The duplicate test runs first and short-circuits, so the user is not asked about replacing
  // when the font is already there.
  if (FontFileInstalled(dialog, candidate, d, "PSFont") || !AgreeToReplace(dialog, old, replace))
    return stop(dialog, 0);
  if (FieldText(selected.face).empty() && selected.catalogIndex < 0) {
    if (!NameNamelessFont(dialog, selected, PsEditFontDlgProc)) return stop(dialog, 0);
    // candidate was copied before the naming, so the name and pitch given there have to be carried
    // over by hand.
    CopyField(candidate.face, FieldText(selected.face));
    candidate.pitchAndFamily = selected.pitchAndFamily;
  }
  if (d == kTypeHost && !EnsureFolder(hostFolder)) {
    ShowMessage(dialog, LoadText(IDS_FOLDER_FAILED), LoadText(IDS_PS_INSTALLER_ERROR),
                kBoxOk | kBoxError);
    return stop(dialog, IDS_PS_INSTALL_FAILED);
  }
  // The PFM again, for its PFB path; then the duplicate test once more.
  char pfmPath[MAX_PATH] = {};
  // ReadPsFontList overwrites its buffer with the bare file name, so it gets a copy; source must
  // keep the full path for PfmToMetrics below.
  CopyField(pfmPath, source);
  PsFontRecord reread{};
  if (!ReadPsFontList(pfmPath, &reread)) return stop(dialog, IDS_PS_INSTALL_FAILED);
  CopyField(selected.typeface, FieldText(reread.typeface));
  CopyField(candidate.typeface, FieldText(reread.typeface));
  CopyField(candidate.psName, FieldText(reread.psName));
  // candidate now holds the PostScript name and PFB path just read from the file, which the first
  // test could not rely on.
  if (FontFileInstalled(dialog, candidate, d, "PSFont")) return stop(dialog, IDS_PS_INSTALL_FAILED);
  PfmMetricRecord metrics;
  // Done before the first file is written, so a PFM that cannot be converted leaves nothing to
  // clean up.
  if (!PfmToMetrics(source.c_str(), metrics)) {
    ShowMessage(dialog, LoadText(IDS_METRIC_FILE_FAILED), LoadText(IDS_INSTALL_FONTS_CAPTION),
                kBoxOk);
    return stop(dialog, IDS_PS_INSTALL_FAILED);
  }
  // The replaced entry stays until the new one is stored; the new one takes a fresh id.
  candidate.id = Dir::newId(d);
  selected.id = candidate.id;
  const std::string metricFolder = DataFolder(PsMetricFolder(d));
  // For a disk font this is the first point where its metric folder is made; if that fails, the
  // write below reports it.
  EnsureFolder(metricFolder);
  const std::string metricPath = JoinPathPs(metricFolder, FieldText(selected.metricFile));
  if (d == kTypeHost) {
    if (!WritePfmFile(metricPath.c_str(), metrics)) {
      ShowMessage(dialog, LoadText(IDS_METRIC_COPY_FAILED), LoadText(IDS_PS_INSTALLER_ERROR),
                  kBoxOk | kBoxError);
      return stop(dialog, IDS_PS_INSTALL_FAILED);
    }
    const std::string pfb(FieldText(selected.typeface));
    const std::string target = JoinPathPs(hostFolder, FileNameOf(pfb));
    // A PFB picked from the data folder itself is already in place and must not be copied onto
    // itself; case is ignored because Windows paths ignore it.
    const bool copied = !pfb.empty() && (base::equalsNoCase(pfb, target) || CopyOver(pfb, target));
    if (!copied) {
      ShowMessage(dialog, LoadText(IDS_PFB_COPY_FAILED), LoadText(IDS_PS_INSTALLER_ERROR),
                  kBoxOk | kBoxError);
      // When replacing, the old entry is still stored and may name this same metric file, so the
      // file is removed only for a new font. The disk branch follows the same rule.
      if (!replace) DeleteFileA(metricPath.c_str());
      return stop(dialog, IDS_PS_INSTALL_FAILED);
    }
    // From here the stored host entry points at the installed copies and no longer at the source
    // folder.
    CopyField(candidate.typeface, target);
    CopyField(candidate.file, metricPath);
  } else {
    SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOADING).c_str());
    if (!WritePfmFile(metricPath.c_str(), metrics)) {
      ShowMessage(dialog, LoadText(IDS_METRIC_COPY_FAILED), LoadText(IDS_PS_INSTALLER_ERROR),
                  kBoxOk | kBoxError);
      return stop(dialog, IDS_PS_INSTALL_FAILED);
    }
    // The metric file is already written at this point, which is why a failed download has to
    // remove it again.
    if (!DownloadPsFont(dialog, candidate.psName, selected.typeface, s.printer, s.secondName, 2,
                        0)) {
      ShowMessage(dialog, LoadText(IDS_DISK_COPY_FAILED), LoadText(IDS_PS_INSTALLER_ERROR),
                  kBoxOk | kBoxError);
      if (!replace) DeleteFileA(metricPath.c_str());
      return stop(dialog, IDS_PS_DOWNLOAD_FAILED);
    }
  }
  // Adding comes before deleting: if the add fails, the entry to be replaced is still in the list.
  if (!UpdateInfoPsFont(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd))
    return stop(dialog, IDS_PS_INSTALL_FAILED);
  if (replace) {
    UpdateInfoPsFont(s.printer, s.secondName, &old, &old, kUpdateDelete);
    // After a replacement two entries have changed, so the directory is rebuilt and loaded again;
    // a plain install just puts in the one new record.
    Dir::create();
    Dir::load(s.printer);
  } else {
    Dir::put(candidate);
  }
  FinishFontInstall(dialog, candidate, replace);
}

}  // namespace

INT_PTR CALLBACK PsInstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return gPs.handle(dialog, msg, wParam);
}

int PsInstallFontCmnDlg(HWND owner, LPSTR path, int room) {
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, IDD_INSTALL_FONTS, PsInstallFontHook, true);
}

}  // namespace pallux::installers
