// The font install dialog (template IDD_INSTALL_FONTS in the open dialog): the fonts of the
// folder shown and the install to the host or the printer's disk.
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
#include "installers/pcl/font_sources.h"
#include "installers/pcl/soft_font.h"
#include "platform/base/codepage.h"
#include "platform/base/strings.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/fs/path.h"
#include "platform/fs/temp_names.h"

namespace pallux::installers {
namespace {

using Dir = FontDirectory;

// Install calls this after a replacement, when one entry has left the settings and another has
// joined them. A plain addition goes through Dir::put instead.
void rebuildDirectory(const char* printer) {
  Dir::create();
  Dir::load(printer);
}

bool diskAllowed();
void install(HWND dialog);

// Runs as the opening callback of gInstall. The disk radio is touched only in shared mode;
// otherwise diskAllowed is true and the button keeps the state its template gave it.
void opening(HWND dialog) {
  ShowItem(dialog, IDC_HOST_FOLDER, false);
  ShowItem(dialog, IDC_HOST_BROWSE, false);
  ShowItem(dialog, IDC_DISK_NAME, false);
  if (CurrentSession().shared()) EnableItem(dialog, IDC_DISK_RADIO, diskAllowed());
}

// Holds the selection, the destination and the callbacks between messages. InstallFontHook feeds
// it each message, and install reads destination, haveSelection and selected from it.
FontInstallHook<FontRecord> gInstall{
    .list = ListFontSources, .opening = opening, .diskAllowed = diskAllowed, .install = install};

// Outside shared mode the disk is open to everyone. In shared mode all three conditions must hold:
// a session with both rights but an empty infoFile still gives false.
bool diskAllowed() {
  const Session& s = CurrentSession();
  return !s.shared() || (s.infoFile[0] != '\0' && s.writable() && s.changeRights());
}

// A unique file name in the folder, made from a prefix.
std::string uniqueFileIn(const std::string& folder, const char* prefix) {
  char name[MAX_PATH] = {};
  // With zero as the unique number, Windows creates an empty file to claim the name. The caller
  // therefore owns a real file and has to delete or rename it. An empty result means no file was
  // made.
  if (GetTempFileNameA(folder.c_str(), prefix, 0, name) == 0) return {};
  return name;
}

// Ends a failed install by setting the status line and giving the cursor back. It removes no
// files, so callers drop their temporary ones first.
void failed(HWND dialog) {
  SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_INSTALL_FAILED).c_str());
  SetWaitCursor(false);
}

// Works in the order checks, metric file, font file or download, settings, and last the removal of
// a replaced entry. Each return after SetWaitCursor(true) has to turn the wait cursor off, either
// directly or through failed.
void install(HWND dialog) {
  Session& s = CurrentSession();
  const int d = gInstall.destination;
  if (!gInstall.haveSelection) return;
  // Only a disk install in shared mode needs the info file here. The test stands before the wait
  // cursor is set, so this return has nothing to restore.
  if (d == kTypeDisk && s.shared() && !InfoFileWritable()) {
    ShowMessage(dialog, LoadText(IDS_NO_INFO_FILE_RIGHTS), LoadText(IDS_PCL_FONTS),
                kBoxOk | kBoxError);
    return;
  }
  SetWaitCursor(true);
  // This is a reference into gInstall, so the metric name, type and id written below outlive the
  // call.
  FontRecord& selected = gInstall.selected;
  const std::string source(FieldText(selected.file));
  std::string stem(FileNameOf(source));
  // Cuts at the last dot only: "ab.c.sfp" gives the stem "ab.c" and the metric file "ab.c.pfm". A
  // name without a dot is kept whole.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  CopyField(selected.metricFile, stem + ".pfm");
  selected.type = d;
  FontRecord candidate = selected;
  // A font on the printer's disk has no path on the host, so its entry carries a description in
  // the file field.
  if (d == kTypeDisk) CopyField(candidate.file, MakeFontDescription(selected, 6));

  FontRecord query = selected;
  CopyField(query.file, source);
  FontRecord old = selected;
  bool replace = false;
  // The installed test comes first, so the user is not asked about replacing a font whose file is
  // already there. When replace comes back true, old is the entry deleted at the end.
  if (FontFileInstalled(dialog, query, d, "PCLFont") || !AgreeToReplace(dialog, old, replace)) {
    SetWaitCursor(false);
    return;
  }
  // A font with no face name and a negative catalogIndex must be named by the user before it can
  // go on.
  if (FieldText(selected.face).empty() && selected.catalogIndex < 0) {
    if (!NameNamelessFont(dialog, selected, EditFontDlgProc)) {
      SetWaitCursor(false);
      return;
    }
    // The naming dialog changed selected, so candidate is copied from it again. The copy
    // overwrites the file field: a disk description is built anew with the new name, while a host
    // value is put back.
    const std::string keep(FieldText(candidate.file));
    candidate = selected;
    CopyField(candidate.file, d == kTypeDisk ? MakeFontDescription(selected, 6) : keep);
  }
  const std::string hostFolder = DataFolder(DB_FOLDER_FONTS_PCL);
  if (d == kTypeHost) {
    if (!EnsureFolder(hostFolder)) {
      ShowMessage(dialog, LoadText(IDS_FOLDER_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    CopyField(candidate.file, JoinPath(hostFolder, FileNameOf(source)));
  }
  // The metric file is written under a unique name and takes its own name only once the new
  // entry is complete, so that a replaced font keeps its file until then.
  const std::string metricFolder = DataFolder(PclMetricFolder(d));
  EnsureFolder(metricFolder);
  const std::string metricPath = JoinPath(metricFolder, FieldText(selected.metricFile));
  std::string pendingMetric;
  // The two cases exclude each other through pointSize. A size of 0 with the typeface "Swiss" is
  // scalable, and a size of 12 with a single space is bitmap. A size of 12 with "Swiss" is
  // neither, so no metric file is made and pendingMetric stays empty.
  const bool scalable = selected.pointSize == 0 && FieldText(selected.typeface) != " " &&
                        !FieldText(selected.typeface).empty();
  const bool bitmap = selected.pointSize != 0 && FieldText(selected.typeface) == " ";
  if (scalable || bitmap) {
    pendingMetric = uniqueFileIn(metricFolder, "pfm");
    // The converter takes a pointer to the record, so it works on a copy and selected stays as it
    // was.
    FontRecord converted = selected;
    if (pendingMetric.empty() ||
        !PclFontToMetricFile(&converted, pendingMetric.c_str(), scalable ? 1 : 0)) {
      if (!pendingMetric.empty()) DeleteFileA(pendingMetric.c_str());
      ShowMessage(dialog, LoadText(IDS_METRIC_FILE_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
  }
  auto dropPending = [&] {
    if (!pendingMetric.empty()) DeleteFileA(pendingMetric.c_str());
  };
  // Both records need the same id: selected is what PclFontToDiskFont converts, while candidate is
  // what the settings store.
  candidate.id = Dir::newId(d);
  selected.id = candidate.id;
  // When the font already lies in the host folder, source and target are the same file and the
  // copy is skipped. The comparison ignores case, as Windows file names do.
  if (d == kTypeHost && !base::equalsNoCase(FieldText(candidate.file), source) &&
      !CopyOver(source, std::string(FieldText(candidate.file)))) {
    dropPending();
    failed(dialog);
    return;
  }
  if (d == kTypeDisk) {
    SetDlgItemTextA(dialog, IDC_STATUS, LoadText(IDS_DOWNLOADING).c_str());
    // A disk install also uses the host font folder, as the place for its temporary file, and the
    // host branch above did not create it in this case.
    EnsureFolder(hostFolder);
    const std::string temp = uniqueFileIn(hostFolder, "tmp");
    if (temp.empty() || !PclFontToDiskFont(temp.c_str(), &selected, 0)) {
      if (!temp.empty()) DeleteFileA(temp.c_str());
      dropPending();
      ShowMessage(dialog, LoadText(IDS_TEMP_FILE_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    const int sent = DownloadPclFont(s.printer, &candidate, temp.c_str(), kDownloadToDisk);
    // The temporary file is deleted before the result is tested, so it goes whether or not the
    // download worked.
    DeleteFileA(temp.c_str());
    if (!sent) {
      dropPending();
      failed(dialog);
      return;
    }
    CopyField(candidate.file, MakeFontDescription(selected, 6));
  }
  if (!pendingMetric.empty()) {
    if (!MoveFileExA(pendingMetric.c_str(), metricPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      dropPending();
      ShowMessage(dialog, LoadText(IDS_METRIC_FILE_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    SetFileAttributesA(metricPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // In shared mode the metric file is also put beside the info file. This comes before the
  // settings change, so a failed copy adds no entry.
  if (d == kTypeDisk && s.shared()) {
    const std::string shared = JoinPath(FolderOf(s.infoFile), FieldText(selected.metricFile));
    if (!CopyOver(metricPath, shared)) {
      ShowMessage(dialog, LoadText(IDS_METRIC_COPY_FAILED), LoadText(IDS_PROGRAM_CAPTION),
                  kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
  }
  if (!UpdateInfoFont(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd)) {
    failed(dialog);
    return;
  }
  if (replace) {
    // The old entry goes now that the new one is stored; its font file too when the new one
    // does not use it.
    UpdateInfoFont(s.printer, s.secondName, &old, &old, kUpdateDelete);
    // The count runs after the old entry is deleted, so zero means no other host entry names the
    // file. The path comparison keeps the file just installed from being deleted when old and new
    // share it.
    if (d == kTypeHost && !base::equalsNoCase(FieldText(old.file), FieldText(candidate.file)) &&
        CountHostUses(DB_STORE_HOST_FONTS, "PCLFont", kHostFieldFile, FileNameOf(old.file)) == 0)
      DeleteFileA(old.file);
    rebuildDirectory(s.printer);
  } else {
    Dir::put(candidate);
  }
  FinishFontInstall(dialog, candidate, replace);
}

}  // namespace

INT_PTR CALLBACK InstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  return gInstall.handle(dialog, msg, wParam);
}

int InstallFontCmnDlg(HWND owner, LPSTR path, int room) {
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, IDD_INSTALL_FONTS, InstallFontHook, true);
}

}  // namespace pallux::installers
