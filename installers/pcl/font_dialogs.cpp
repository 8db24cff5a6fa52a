/*
 * Runs two dialogs: the list of installed fonts, and the open dialog from which new ones are
 * installed. In the first, a list selection fills gSelected, and download, edit and delete then
 * act on that record. In the second, a selection fills gInstall.selected, and install turns it
 * into files, a download and a settings entry. Both work with the same FontDirectory, which
 * FontDlgFn loads on opening and frees on closing, while UpdateInfoFont carries changes into the
 * settings. The directory has to be loaded before install runs, because install searches it for
 * duplicates and draws new ids from it.
 */
#include "installers/pcl/font_dialogs.h"

#include <cstring>
#include <vector>

#include "installers/common/binding.h"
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

FontRecord gSelected{};  // the installed font selected in the fonts dialog
HWND gFontsDialog = nullptr;

// Every type but the printer's disk shares the host metric folder, cartridge fonts included.
DWORD metricFolderOf(int type) {
  return type == kTypeDisk ? DB_FOLDER_FONTS_PCL_DISK : DB_FOLDER_FONTS_PCL;
}

// Loads the whole directory afresh. It is used on opening, after a deletion and after a
// replacement, where changing single entries would not be enough.
void rebuildDirectory(const char* printer) {
  Dir::create();
  Dir::load(printer);
}

// Asks only for attributes, so a folder of that name counts as existing too.
bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Fills gSelected, on which every button of the dialog acts, and then sets the buttons to what
// this font allows.
void onSelection(HWND dialog) {
  const Session& s = CurrentSession();
  // Without a readable selection there is nothing to act on, so the buttons go off before
  // gSelected can be used.
  if (!SelectedFontRecord(dialog, kIdFontList, gSelected)) {
    DisableItemButtons(dialog);
    return;
  }
  SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(gSelected, 3).c_str());
  const bool disk = gSelected.type == kTypeDisk;
  // In shared mode a disk font can be changed only when the session is writable, while a host font
  // needs just the right to change. So in a shared session that is not writable, Edit is on for a
  // host font and off for a disk font.
  const bool change = s.changeRights() && (!s.shared() || s.writable() || !disk);
  EnableItem(dialog, kIdEdit, change);
  EnableItem(dialog, kIdDelete, change);
  // A disk font is already on the printer, so only the others can be downloaded.
  EnableItem(dialog, kIdDownload, !disk && s.changeRights());
}

// True means the action may go on. Only disk fonts in shared mode are checked against the
// counters. When the check fails, the list is filled again and the buttons go off, so the user has
// to select anew; callers must return without touching the font.
bool checkDisk(HWND dialog, const FontRecord& r, UINT refusal) {
  if (r.type != kTypeDisk || !CurrentSession().shared()) return true;
  if (CheckCounters(dialog, kWhatFonts, refusal)) return true;
  FillFontBox<FontRecord>(dialog, kIdFontList);
  DisableItemButtons(dialog);
  return false;
}

// Sends the selected font to the printer and, once that has worked, marks it resident in the
// directory, the settings and the list. A failed download changes the status line and nothing
// else.
void download(HWND dialog) {
  Session& s = CurrentSession();
  if (!checkDisk(dialog, gSelected, 688)) return;
  if (ShowMessage(dialog, LoadText(659), LoadText(720), kBoxOkCancel | kBoxInformation) !=
      kAnswerOk)
    return;
  SetDlgItemTextA(dialog, kIdStatus, LoadText(642).c_str());
  if (!DownloadPclFont(s.printer, &gSelected, nullptr, kDownloadPermanent)) {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(640).c_str());
    return;
  }
  SetDlgItemTextA(dialog, kIdStatus, (MakeFontDescription(gSelected, 1) + LoadText(641)).c_str());
  // Both updates need the record before and after the change, so the flag is set on a copy and
  // gSelected moves on only after both calls.
  FontRecord next = gSelected;
  next.flags |= kFlagResident;
  Dir::update(gSelected, next, kOpChange, 3);
  UpdateInfoFont(s.printer, s.secondName, &gSelected, &next, kUpdateResident);
  gSelected = next;
  GetSetListItem(dialog, kIdFontList, 0, MakeFontDescription(gSelected, 5).c_str(),
                 kListReplaceSelected);
}

// The dialog edits gSelected in place, so after OK only the list line and the status have to be
// drawn again from it.
void edit(HWND dialog) {
  if (!checkDisk(dialog, gSelected, 689)) return;
  if (ShowDialog(dialog, 109, EditFontDlgProc, reinterpret_cast<LPARAM>(&gSelected)) != IDOK)
    return;
  GetSetListItem(dialog, kIdFontList, 0, MakeFontDescription(gSelected, 5).c_str(),
                 kListReplaceSelected);
  SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(gSelected, 3).c_str());
}

// Cancel leaves everything alone, No removes the entry but keeps the files, and Yes removes both.
// The entry leaves the directory and the settings first, and the files follow.
void deleteFont(HWND dialog) {
  Session& s = CurrentSession();
  if (!checkDisk(dialog, gSelected, 690)) return;
  const bool disk = gSelected.type == kTypeDisk;
  // The third button, Cancel, is the default, so pressing Enter deletes nothing.
  const int answer = ShowMessage(dialog, LoadText(disk ? 657 : 656), LoadText(658),
                                 kBoxYesNoCancel | kBoxQuestion | MB_DEFBUTTON3);
  if (answer == kAnswerCancel) return;
  const FontRecord victim = gSelected;
  // Asked while the victim is still in the directory, since the next line takes it out.
  const bool shared = Dir::countSharedMetric(victim) != 0;
  Dir::update(victim, victim, kOpDelete, 0);
  // The files go only when the settings no longer name the font.
  const bool removed =
      UpdateInfoFont(s.printer, s.secondName, &victim, &victim, kUpdateDelete) != 0;
  // Takes the line out at the list's current position, which still belongs to the victim because
  // the list has not been filled again yet.
  GetSetListItem(dialog, kIdFontList, SendDlgItemMessageA(dialog, kIdFontList, LB_GETCURSEL, 0, 0),
                 nullptr, kListDelete);
  if (answer == kAnswerYes && removed) {
    // The metric file's path is built from the folder for the font's type and the name in its
    // record. The folder differs between host and disk fonts, so the type has to come from the
    // victim.
    const std::string metric =
        JoinPath(DataFolder(metricFolderOf(victim.type)), FieldText(victim.metricFile));
    // Host folders are shared by every model: a file another model's entry names stays.
    const bool otherUsesMetric =
        !disk && CountHostUses(DB_STORE_HOST_FONTS, "PCLFont", kHostFieldMetric,
                               FieldText(victim.metricFile)) > 0;
    // The file goes only when neither the directory nor the host settings name it elsewhere. A
    // failed deletion is reported, and the rest of the work goes on.
    if (!shared && !otherUsesMetric && !DeleteFileA(metric.c_str()))
      ShowMessage(dialog, Format("Cannot delete PFM file: %s", metric.c_str()), LoadText(686),
                  kBoxOk | kBoxQuestion);
    if (!disk) {
      // The settings entry is already gone at this point, so a count above zero means that another
      // entry uses the font file.
      const std::string file(FieldText(victim.file));
      const bool otherUsesFile =
          CountHostUses(DB_STORE_HOST_FONTS, "PCLFont", kHostFieldFile, FileNameOf(file)) > 0;
      if (!otherUsesFile && !DeleteFileA(file.c_str()))
        ShowMessage(dialog, Format("Cannot delete font file: %s", file.c_str()), LoadText(686),
                    kBoxOk | kBoxQuestion);
    } else {
      // Nothing of a disk font but its metric file lies on the host, so the font itself is removed
      // through the printer.
      DeletePclFile(victim.file, kDiskFont, s.printer, &victim, nullptr);
    }
  }
  // Done for Yes and No alike, so that the directory matches the settings again even if the update
  // failed.
  rebuildDirectory(s.printer);
  SetDlgItemTextA(dialog, kIdStatus, "");
  DisableItemButtons(dialog);
}

// Update needs an info file to read from, but Configure does not, so Configure stays available
// when none is named yet.
void enableSharedButtons(HWND dialog) {
  const Session& s = CurrentSession();
  EnableItem(dialog, kIdUpdate, s.changeRights() && s.writable() && s.infoFile[0] != '\0');
  EnableItem(dialog, kIdConfigure, s.changeRights() && s.writable());
}

}  // namespace

// Expects a pointer to a FontRecord in lParam when the dialog opens. Both edit and the naming step
// of install use it, and each passes its own global record, which is changed in place.
INT_PTR CALLBACK EditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditFontDialog<FontRecord, UpdateInfoFont>(dialog, msg, wParam, lParam);
}

// Handles the fonts dialog. Actions that may change many lines fill the whole list again and turn
// the item buttons off, since the old selection no longer stands.
INT_PTR CALLBACK FontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Session& s = CurrentSession();
  switch (msg) {
    case WM_INITDIALOG:
      gFontsDialog = dialog;
      s.owner = dialog;
      DisableItemButtons(dialog);
      EnableItem(dialog, kIdInstall, s.changeRights());
      ShowItem(dialog, kIdUpdate, s.shared());
      ShowItem(dialog, kIdConfigure, s.shared());
      // The info file is synchronised before the directory is loaded, and the list is filled last,
      // so that it shows the shared state and not the one from before.
      if (s.shared()) {
        enableSharedButtons(dialog);
        SyncFromInfoFile(s.printer);
      }
      rebuildDirectory(s.printer);
      FillFontBox<FontRecord>(dialog, kIdFontList);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kIdFontList:
          if (HIWORD(wParam) == LBN_SELCHANGE) onSelection(dialog);
          return TRUE;
        case kIdDownload:
          download(dialog);
          return TRUE;
        case kIdEdit:
          edit(dialog);
          return TRUE;
        case kIdDelete:
          deleteFont(dialog);
          return TRUE;
        case kIdInstall: {
          SetWaitCursor(true);
          char path[MAX_PATH] = {};
          // The result is not used: the list is filled again whether or not anything was
          // installed. The path buffer is working room for the open dialog.
          InstallFontCmnDlg(dialog, path, sizeof path);
          FillFontBox<FontRecord>(dialog, kIdFontList);
          DisableItemButtons(dialog);
          SetWaitCursor(false);
          return TRUE;
        }
        case kIdUpdate:
          UpdateFromInfoFile(dialog, s.printer, kWhatFonts);
          FillFontBox<FontRecord>(dialog, kIdFontList);
          DisableItemButtons(dialog);
          return TRUE;
        case kIdConfigure:
          ShowDialog(dialog, 110, ConfigDlgProc, 0);
          FillFontBox<FontRecord>(dialog, kIdFontList);
          DisableItemButtons(dialog);
          // Configure may have changed what the session allows, so the two shared buttons are
          // worked out again.
          enableSharedButtons(dialog);
          return TRUE;
        case kIdHelp:
          ShowInstallerHelp(2);
          return TRUE;
        case IDCANCEL:
          // After this the directory must not be used until the dialog opens again and loads it.
          Dir::free();
          ShowInstallerHelp(-1);
          gFontsDialog = nullptr;
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// The install dialog's hook.
namespace {

// What the install dialog remembers between messages. The selected record means something only
// while haveSelection is true. InstallFontHook starts each run with a fresh copy.
struct InstallState {
  int destination = kTypeHost;
  FontRecord selected{};
  bool haveSelection = false;
  std::string folder;
};
InstallState gInstall;

// Runs on opening and on each change of folder. The old lines and the old selection go first, and
// the buttons stay off until onSourceSelection turns them on.
void listSources(HWND dialog) {
  gInstall.folder = OpenDialogFolder(dialog);
  gInstall.haveSelection = false;
  GetSetListItem(dialog, kIdFontList, 0, nullptr, kListEmpty);
  SetDlgItemTextA(dialog, kIdStatus, "");
  std::vector<FontRecord> records;
  std::vector<std::string> texts;
  ListFontSources(gInstall.folder.c_str(), records, texts);
  for (const std::string& text : texts)
    GetSetListItem(dialog, kIdFontList, 0, text.c_str(), kListAdd);
  EnableItem(dialog, kIdEdit, false);
  EnableItem(dialog, kIdSourceInstall, false);
}

// Shared mode needs an info file, a writable session and the right to change; leaving out one of
// them closes the disk. Without sharing none of them matters.
bool diskAllowed() {
  const Session& s = CurrentSession();
  return !s.shared() || (s.infoFile[0] != '\0' && s.writable() && s.changeRights());
}

void onSourceSelection(HWND dialog) {
  const std::string text = SelectedListText(dialog, kIdFontList);
  FontRecord r{};
  // An empty or unreadable line returns early and leaves the earlier state standing. The form
  // number 4 has to match the form in which the list lines were written.
  if (text.empty() || !ParseFontDescription(4, &r, text.c_str())) return;
  gInstall.selected = r;
  gInstall.haveSelection = true;
  SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(r, 2).c_str());
  const bool cartridge = r.type == kTypeCartridge;
  EnableItem(dialog, kIdEdit, !cartridge);
  EnableItem(dialog, kIdSourceInstall, true);
  // A cartridge font can go only to the host. The destination is set here as well as the radio
  // button, because install reads gInstall.destination and not the button.
  if (cartridge) {
    EnableItem(dialog, kIdDiskRadio, false);
    SelectHostRadio(dialog);
    gInstall.destination = kTypeHost;
  } else if (CurrentSession().shared()) {
    EnableItem(dialog, kIdDiskRadio, diskAllowed());
  }
}

// Tries the real access and not the session's flags. OPEN_EXISTING keeps the test from creating a
// file, and the sharing flags let it succeed while others have the file open for reading or
// writing. Nothing is written.
bool infoFileWritable() {
  const Session& s = CurrentSession();
  HANDLE h = CreateFileA(s.infoFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// A unique file name in the folder, made from a prefix.
std::string uniqueFileIn(const std::string& folder, const char* prefix) {
  // GetTempFileNameA creates the file it names when given zero, so each path in install has to
  // delete or move it. It uses at most three characters of the prefix.
  char name[MAX_PATH] = {};
  if (GetTempFileNameA(folder.c_str(), prefix, 0, name) == 0) return {};
  return name;
}

// Copies a file over one that may be read-only. CopyFileA fails on a read-only target, so the
// attributes are cleared first. It also carries the source's attributes along, so they are cleared
// again afterwards, for instance after copying from a read-only medium.
bool copyOver(const std::string& from, const std::string& to) {
  if (fileExists(to)) SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) return false;
  SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

// Common end of a failed install once the wait cursor is on. Message boxes and the removal of
// temporary files are left to the caller.
void failed(HWND dialog) {
  SetDlgItemTextA(dialog, kIdStatus, LoadText(725).c_str());
  SetWaitCursor(false);
}

// Two records run through this function: selected, the source font as the user sees it, and
// candidate, the entry to be stored. Files are prepared first, the settings follow, and a replaced
// entry is removed last, so a failure before UpdateInfoFont leaves the old entry in the settings.
void install(HWND dialog) {
  Session& s = CurrentSession();
  const int d = gInstall.destination;
  if (!gInstall.haveSelection) return;
  if (d == kTypeDisk && s.shared() && !infoFileWritable()) {
    ShowMessage(dialog, LoadText(716), LoadText(652), kBoxOk | kBoxError);
    return;
  }
  SetWaitCursor(true);
  FontRecord& selected = gInstall.selected;
  const std::string source(FieldText(selected.file));
  std::string stem(FileNameOf(source));
  // The metric name comes from the font's file name up to its last dot: "times.12.sfp" gives
  // "times.12.pfm".
  if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  CopyField(selected.metricFile, stem + ".pfm");
  selected.type = d;
  FontRecord candidate = selected;
  // For a disk font the file field holds description form 6, since the font will have no path on
  // the host.
  if (d == kTypeDisk) CopyField(candidate.file, MakeFontDescription(selected, 6));

  FontRecord query = selected;
  query.type = d;
  CopyField(query.file, source);
  // The same file name under the same type refuses the install outright. For the host the stored
  // entries are counted too, as they can name files the loaded directory does not list.
  const bool sameFile = Dir::find(&query, kFindTypeAndFileName) ||
                        (d == kTypeHost && CountHostUses(DB_STORE_HOST_FONTS, "PCLFont",
                                                         kHostFieldFile, FileNameOf(source)) > 0);
  if (sameFile) {
    ShowMessage(dialog, LoadText(d == kTypeHost ? 681 : 682), LoadText(686),
                kBoxOk | kBoxInformation);
    SetWaitCursor(false);
    return;
  }
  FontRecord old = selected;
  // On a hit, old holds the entry that was found, which may have another file and id than the new
  // font. That record is what gets deleted at the end if the user agrees.
  const bool replace = Dir::find(&old, kFindTypeAndMetric) != 0;
  if (replace && ShowMessage(dialog, LoadText(726), LoadText(686), kBoxOkCancel) != kAnswerOk) {
    SetWaitCursor(false);
    return;
  }
  // A font with neither a face name nor a catalog entry, shown by a negative catalogIndex, has to
  // be named. Saying no or cancelling the edit ends the install with no files written.
  if (FieldText(selected.face).empty() && selected.catalogIndex < 0) {
    if (ShowMessage(dialog, LoadText(599), LoadText(687), kBoxYesNo | kBoxWarning) != kAnswerYes ||
        ShowDialog(dialog, 7, EditFontDlgProc, reinterpret_cast<LPARAM>(&selected)) != IDOK) {
      SetWaitCursor(false);
      return;
    }
    // Copying selected into candidate again brings in the new name but loses the file field. For
    // the disk it is rebuilt from the new name, and for the host the kept value stands until the
    // target path is set below.
    const std::string keep(FieldText(candidate.file));
    candidate = selected;
    CopyField(candidate.file, d == kTypeDisk ? MakeFontDescription(selected, 6) : keep);
  }
  const std::string hostFolder = DataFolder(DB_FOLDER_FONTS_PCL);
  if (d == kTypeHost) {
    if (!EnsureFolder(hostFolder)) {
      ShowMessage(dialog, LoadText(670), LoadText(702), kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    // The entry names the installed copy and not the source. The test before copyOver compares
    // this path with the source.
    CopyField(candidate.file, JoinPath(hostFolder, FileNameOf(source)));
  }
  // The metric file is written under a unique name and takes its own name only once the new
  // entry is complete, so that a replaced font keeps its file until then.
  const std::string metricFolder = DataFolder(metricFolderOf(d));
  EnsureFolder(metricFolder);
  const std::string metricPath = JoinPath(metricFolder, FieldText(selected.metricFile));
  std::string pendingMetric;
  // A metric file is made for two kinds only: pointSize 0 with a real typeface, and a non-zero
  // pointSize with a typeface of one space. With pointSize 0 and an empty typeface both tests are
  // false, and the conversion is skipped.
  const bool scalable = selected.pointSize == 0 && FieldText(selected.typeface) != " " &&
                        !FieldText(selected.typeface).empty();
  const bool bitmap = selected.pointSize != 0 && FieldText(selected.typeface) == " ";
  if (scalable || bitmap) {
    pendingMetric = uniqueFileIn(metricFolder, "pfm");
    // Works on a copy, so whatever the conversion does to the record does not reach selected.
    FontRecord converted = selected;
    if (pendingMetric.empty() ||
        !PclFontToMetricFile(&converted, pendingMetric.c_str(), scalable ? 1 : 0)) {
      if (!pendingMetric.empty()) DeleteFileA(pendingMetric.c_str());
      ShowMessage(dialog, LoadText(654), LoadText(702), kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
  }
  // For the failure paths between here and the rename. When no metric file was made the name is
  // empty and the call does nothing.
  auto dropPending = [&] {
    if (!pendingMetric.empty()) DeleteFileA(pendingMetric.c_str());
  };
  // A new id is drawn even for a replacement, so for a while the old and the new entry stand side
  // by side in the settings. The converted disk font and the stored entry must carry the same id.
  candidate.id = Dir::newId(d);
  selected.id = candidate.id;
  // Skipped when the font was picked from the host folder itself, where source and target are one
  // file.
  if (d == kTypeHost && !base::equalsNoCase(FieldText(candidate.file), source) &&
      !copyOver(source, std::string(FieldText(candidate.file)))) {
    dropPending();
    failed(dialog);
    return;
  }
  // The font is converted into a temporary file on the host, which is then sent to the printer.
  // The file is deleted right after the attempt, before its result is tested, so neither outcome
  // leaves it behind.
  if (d == kTypeDisk) {
    SetDlgItemTextA(dialog, kIdStatus, LoadText(642).c_str());
    EnsureFolder(hostFolder);
    const std::string temp = uniqueFileIn(hostFolder, "tmp");
    if (temp.empty() || !PclFontToDiskFont(temp.c_str(), &selected, 0)) {
      if (!temp.empty()) DeleteFileA(temp.c_str());
      dropPending();
      ShowMessage(dialog, LoadText(717), LoadText(702), kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    const int sent = DownloadPclFont(s.printer, &candidate, temp.c_str(), kDownloadToDisk);
    DeleteFileA(temp.c_str());
    if (!sent) {
      dropPending();
      failed(dialog);
      return;
    }
    CopyField(candidate.file, MakeFontDescription(selected, 6));
  }
  if (!pendingMetric.empty()) {
    // The pending file lies in the same folder as its target, so this is a rename that takes the
    // place of an older metric file of that name.
    if (!MoveFileExA(pendingMetric.c_str(), metricPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      dropPending();
      ShowMessage(dialog, LoadText(654), LoadText(702), kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
    SetFileAttributesA(metricPath.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (d == kTypeDisk && s.shared()) {
    // Puts the metric file beside the info file too, under the same name. With an info file in
    // S:\share and a metric file a.pfm, the copy is S:\share\a.pfm.
    const std::string shared = JoinPath(FolderOf(s.infoFile), FieldText(selected.metricFile));
    if (!copyOver(metricPath, shared)) {
      ShowMessage(dialog, LoadText(672), LoadText(702), kBoxOk | kBoxError);
      failed(dialog);
      return;
    }
  }
  // An addition has no earlier record, so the same one is passed for both. From here on the font
  // is installed, and what follows only tidies up and reports.
  if (!UpdateInfoFont(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd)) {
    failed(dialog);
    return;
  }
  if (replace) {
    // The old entry goes now that the new one is stored; its font file too when the new one
    // does not use it.
    UpdateInfoFont(s.printer, s.secondName, &old, &old, kUpdateDelete);
    // The old font file is deleted only for a host font, only when its path differs from the new
    // one, and only when no remaining entry names it. The count is right because the old entry
    // left the settings on the line before.
    if (d == kTypeHost && !base::equalsNoCase(FieldText(old.file), FieldText(candidate.file)) &&
        CountHostUses(DB_STORE_HOST_FONTS, "PCLFont", kHostFieldFile, FileNameOf(old.file)) == 0)
      DeleteFileA(old.file);
    rebuildDirectory(s.printer);
  } else {
    // A single new entry can be added directly, while a replacement also has to lose the old one
    // and so reloads the directory.
    Dir::put(candidate);
  }
  SetDlgItemTextA(dialog, kIdStatus, (MakeFontDescription(candidate, 1) + LoadText(680)).c_str());
  // After a replacement the status line alone reports success; the box appears for a newly added
  // font.
  if (!replace) ShowMessage(dialog, LoadText(691), LoadText(687), kBoxOk | kBoxInformation);
  SetWaitCursor(false);
}

}  // namespace

INT_PTR CALLBACK InstallFontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // Clears what an earlier run of the dialog left in the global state, including a cartridge's
    // or the user's choice of destination.
    gInstall = InstallState{};
    EnableItem(dialog, kIdEdit, false);
    EnableItem(dialog, kIdSourceInstall, false);
    ShowItem(dialog, 1041, false);
    ShowItem(dialog, 1043, false);
    ShowItem(dialog, 1015, false);
    if (CurrentSession().shared()) EnableItem(dialog, kIdDiskRadio, diskAllowed());
    // Matches the kTypeHost destination that the fresh state starts with.
    SelectHostRadio(dialog);
    listSources(dialog);
    return TRUE;
  }
  // The test for zero keeps WM_NULL from passing as a folder change if the message number could
  // not be obtained.
  if (msg == FolderChangedMessage() && msg != 0) {
    if (wParam == kIdFolders || wParam == kIdDrives) listSources(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdFontList:
      if (HIWORD(wParam) == LBN_SELCHANGE) onSourceSelection(dialog);
      return TRUE;
    case kIdHelp:
      ShowInstallerHelp(23);
      return TRUE;
    case kIdEdit:
      return TRUE;
    default:
      // Gets the destination and install, so the shared handler can deal with the commands this
      // switch does not name. Whatever it does not handle goes back to the open dialog as FALSE.
      return InstallHookCommand(dialog, LOWORD(wParam), gInstall.destination, install) ? TRUE
                                                                                       : FALSE;
  }
}

int InstallFontCmnDlg(HWND owner, LPSTR path, int room) {
  // Called before the dialog runs so that the message number exists when the hook first compares
  // against it.
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, 112, InstallFontHook, true);
}

}  // namespace pallux::installers
