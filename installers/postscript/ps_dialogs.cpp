/*
 * Runs the dialogs that install, list, edit and delete Type 1 fonts, and carries out the install
 * itself. The shared dialog code takes the messages and calls back here through two objects: the
 * installed fonts dialog through its InstalledKind, the open dialog through gPs, which holds the
 * folder, destination and selection. An install goes from the chosen PFM through duplicate checks
 * to a metric file, then copies the PFB to the host folder or downloads it to the printer's disk.
 * Only after that is the entry stored and the font directory brought up to date.
 */
#include "installers/postscript/ps_dialogs.h"

#include <vector>

#include "installers/common/binding.h"
#include "installers/common/files.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/host_items.h"
#include "installers/common/info_file.h"
#include "installers/common/installed_dialog.h"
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

// Disk fonts keep their metric files in a folder of their own; any other type falls to the host
// folder.
DWORD metricFolderOf(int type) {
  return type == kTypeDisk ? DB_FOLDER_FONTS_PS_DISK : DB_FOLDER_FONTS_PS;
}

// With metricFree false the files on the host stay, but a disk font is still deleted from the
// printer.
void deletePsFiles(HWND dialog, const PsFontRecord& victim, bool metricFree) {
  const bool disk = victim.type == kTypeDisk;
  if (metricFree) {
    const std::string metric =
        JoinPathPs(DataFolder(metricFolderOf(victim.type)), FieldText(victim.metricFile));
    DeleteFileOrSay(dialog, metric, LoadText(713), 686);
    if (!disk) {
      // Only the last letter changes, so GARA.pfm gives GARA.pfb beside it.
      std::string pfb = metric;
      pfb.back() = 'b';
      DeleteFileOrSay(dialog, pfb, LoadText(714), 686);
    }
  }
  // The printer's copy goes by PostScript name, not by file name. The 1 is the on argument; with 0
  // DeletePsFont sends nothing.
  if (disk) DeletePsFont(victim.psName, 0, CurrentSession().printer, 1, 0);
}

// No download and no shared mode, so no disk-state check before a change: t1fontd keeps no
// change counters and no printer information file.
InstalledDialog<PsFontRecord>& fontsDialog() {
  // One static object, built on the first call, serves every message, so what it holds lasts from
  // one message to the next.
  static InstalledDialog<PsFontRecord> dialog(InstalledKind<PsFontRecord>{
      .update = UpdateInfoPsFont,
      .deleteDiskAsk = 657,
      .deleteHostAsk = 656,
      .deleteCaption = 658,
      .editTemplate = 109,
      .editProc = PsEditFontDlgProc,
      .install = PsInstallFontCmnDlg,
      .helpTopic = 2,
      .hostSection = "PSFont",
      .deleteFiles = deletePsFiles,
  });
  return dialog;
}

}  // namespace

INT_PTR CALLBACK PsEditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditFontDialog<PsFontRecord, UpdateInfoPsFont>(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK PsFontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return fontsDialog().handle(dialog, msg, wParam);
}

namespace {

// Declared ahead because gPs needs its address while its body uses gPs.
void install(HWND dialog);

// The install dialog opens in the Type 1 font manager's PFM folder when there is one.
void opening(HWND) {
  // The profile is written only when the folder could be made current, so an unreachable folder
  // leaves the stored setting alone.
  const std::string atm = AtmPfmFolder();
  if (!atm.empty() && SetCurrentDirectoryA(atm.c_str()))
    WriteProfileStringA("PS Fonts", LoadText(653).c_str(), atm.c_str());
}

FontInstallHook<PsFontRecord> gPs{
    .list = ListPsFontSources, .opening = opening, .diskAllowed = nullptr, .install = install};

// The way out of install once the wait cursor is on: every early return must pass here or the
// cursor stays. Status 0 leaves the status text as it is.
void stop(HWND dialog, UINT status) {
  if (status != 0) SetDlgItemTextA(dialog, kIdStatus, LoadText(status).c_str());
  SetWaitCursor(false);
}

// Works with three records: selected keeps the source PFB path in typeface, candidate becomes the
// stored entry, and old is the entry deleted on a replacement.
void install(HWND dialog) {
  Session& s = CurrentSession();
  const int d = gPs.destination;
  if (!gPs.haveSelection) return;
  SetWaitCursor(true);
  PsFontRecord& selected = gPs.selected;
  const std::string pfmName(FieldText(selected.file));
  const std::string source = JoinPathPs(gPs.folder, pfmName);
  // Without a dot rfind gives npos and the whole name is the stem, so both "GARA.PFM" and "GARA"
  // give "GARA.pfm".
  const std::string stem = pfmName.substr(0, pfmName.rfind('.'));
  CopyField(selected.metricFile, stem + ".pfm");
  selected.type = d;
  PsFontRecord candidate = selected;
  const std::string hostFolder = DataFolder(DB_FOLDER_FONTS_PS);
  // The duplicate test must see where a host font would be installed, not where it comes from.
  if (d == kTypeHost) CopyField(candidate.file, JoinPathPs(hostFolder, pfmName));
  PsFontRecord old = selected;
  bool replace = false;
  // The replace question comes only when the first test finds no installed font file.
  if (FontFileInstalled(dialog, candidate, d, "PSFont") || !AgreeToReplace(dialog, old, replace))
    return stop(dialog, 0);
  // The candidate was copied before the user gave the name, so name and pitch must be copied to it
  // again.
  if (FieldText(selected.face).empty() && selected.catalogIndex < 0) {
    if (!NameNamelessFont(dialog, selected, PsEditFontDlgProc)) return stop(dialog, 0);
    CopyField(candidate.face, FieldText(selected.face));
    candidate.pitchAndFamily = selected.pitchAndFamily;
  }
  if (d == kTypeHost && !EnsureFolder(hostFolder)) {
    ShowMessage(dialog, LoadText(670), LoadText(728), kBoxOk | kBoxError);
    return stop(dialog, 730);
  }
  // The PFM again, for its PFB path; then the duplicate test once more.
  char pfmPath[MAX_PATH] = {};
  CopyField(pfmPath, source);
  PsFontRecord reread{};
  if (!ReadPsFontList(pfmPath, &reread)) return stop(dialog, 730);
  CopyField(selected.typeface, FieldText(reread.typeface));
  CopyField(candidate.typeface, FieldText(reread.typeface));
  CopyField(candidate.psName, FieldText(reread.psName));
  if (FontFileInstalled(dialog, candidate, d, "PSFont")) return stop(dialog, 730);
  PfmMetricRecord metrics;
  if (!PfmToMetrics(source.c_str(), metrics)) {
    ShowMessage(dialog, LoadText(654), LoadText(686), kBoxOk);
    return stop(dialog, 730);
  }
  // The replaced entry stays until the new one is stored; the new one takes a fresh id.
  candidate.id = Dir::newId(d);
  selected.id = candidate.id;
  const std::string metricFolder = DataFolder(metricFolderOf(d));
  EnsureFolder(metricFolder);
  const std::string metricPath = JoinPathPs(metricFolder, FieldText(selected.metricFile));
  if (d == kTypeHost) {
    if (!WritePfmFile(metricPath.c_str(), metrics)) {
      ShowMessage(dialog, LoadText(672), LoadText(728), kBoxOk | kBoxError);
      return stop(dialog, 730);
    }
    const std::string pfb(FieldText(selected.typeface));
    const std::string target = JoinPathPs(hostFolder, FileNameOf(pfb));
    // A PFB already at the target counts as copied, so installing from the host folder does not
    // copy a file onto itself.
    const bool copied = !pfb.empty() && (base::equalsNoCase(pfb, target) || CopyOver(pfb, target));
    if (!copied) {
      ShowMessage(dialog, LoadText(727), LoadText(728), kBoxOk | kBoxError);
      // On a replacement the metric file stays, since the old entry is still stored and may name
      // the same file.
      if (!replace) DeleteFileA(metricPath.c_str());
      return stop(dialog, 730);
    }
    CopyField(candidate.typeface, target);
    CopyField(candidate.file, metricPath);
  } else {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(642).c_str());
    if (!WritePfmFile(metricPath.c_str(), metrics)) {
      ShowMessage(dialog, LoadText(672), LoadText(728), kBoxOk | kBoxError);
      return stop(dialog, 730);
    }
    // A disk font is sent straight from its source PFB; the host keeps just the metric file.
    if (!DownloadPsFont(dialog, candidate.psName, selected.typeface, s.printer, s.secondName, 2,
                        0)) {
      ShowMessage(dialog, LoadText(673), LoadText(728), kBoxOk | kBoxError);
      if (!replace) DeleteFileA(metricPath.c_str());
      return stop(dialog, 721);
    }
  }
  // Stored last, so a failed copy or download leaves the font list unchanged.
  if (!UpdateInfoPsFont(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd))
    return stop(dialog, 730);
  // A replacement touches two entries, so the directory is rebuilt from the stored list; a plain
  // install puts in its one record.
  if (replace) {
    UpdateInfoPsFont(s.printer, s.secondName, &old, &old, kUpdateDelete);
    Dir::create();
    Dir::load(s.printer);
  } else {
    Dir::put(candidate);
  }
  SetDlgItemTextA(dialog, kIdStatus, (MakeFontDescription(candidate, 1) + LoadText(680)).c_str());
  if (!replace) ShowMessage(dialog, LoadText(691), LoadText(687), kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

}  // namespace

INT_PTR CALLBACK PsInstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return gPs.handle(dialog, msg, wParam);
}

int PsInstallFontCmnDlg(HWND owner, LPSTR path, int room) {
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, 112, PsInstallFontHook, true);
}

// An entry made while a session is open skips the import. The import's result is ignored, and
// EnterInstallerWith is called either way.
int EnterPsInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags) {
  // The system's Type 1 list goes into ATM.INI first when the user may change fonts.
  if ((flags & kSessionChangeRights) != 0 && !CurrentSession().open) ImportType1Registry();
  return EnterInstallerWith(kPsInstaller, owner, printer, secondName, which, flags, PsFontDlgFn,
                            nullptr);
}

}  // namespace pallux::installers
