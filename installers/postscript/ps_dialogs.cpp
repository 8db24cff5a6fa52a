#include "installers/postscript/ps_dialogs.h"

#include <vector>

#include "installers/common/binding.h"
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

PsFontRecord gSelected{};

DWORD metricFolderOf(int type) {
  return type == kTypeDisk ? DB_FOLDER_FONTS_PS_DISK : DB_FOLDER_FONTS_PS;
}

void rebuild(HWND dialog) {
  Dir::create();
  Dir::load(CurrentSession().printer);
  FillFontBox<PsFontRecord>(dialog, kIdFontList);
}

void deleteFont(HWND dialog) {
  Session& s = CurrentSession();
  const bool disk = gSelected.type == kTypeDisk;
  const int answer = ShowMessage(dialog, LoadText(disk ? 657 : 656), LoadText(658),
                                 kBoxYesNoCancel | kBoxQuestion | MB_DEFBUTTON3);
  if (answer == kAnswerCancel) return;
  const PsFontRecord victim = gSelected;
  const bool shared = Dir::countSharedMetric(victim) != 0;
  Dir::update(victim, victim, kOpDelete, 0);
  const bool removed =
      UpdateInfoPsFont(s.printer, s.secondName, &victim, &victim, kUpdateDelete) != 0;
  GetSetListItem(dialog, kIdFontList, SendDlgItemMessageA(dialog, kIdFontList, LB_GETCURSEL, 0, 0),
                 nullptr, kListDelete);
  if (answer == kAnswerYes && removed) {
    const std::string metric =
        JoinPathPs(DataFolder(metricFolderOf(victim.type)), FieldText(victim.metricFile));
    const bool otherUses = !disk && CountHostUses(DB_STORE_HOST_FONTS, "PSFont", kHostFieldMetric,
                                                  FieldText(victim.metricFile)) > 0;
    if (!shared && !otherUses) {
      if (!DeleteFileA(metric.c_str()))
        ShowMessage(dialog, Format(LoadText(713).c_str(), metric.c_str()), LoadText(686),
                    kBoxOk | kBoxQuestion);
      if (!disk) {
        std::string pfb = metric;
        pfb.back() = 'b';
        if (!DeleteFileA(pfb.c_str()))
          ShowMessage(dialog, Format(LoadText(714).c_str(), pfb.c_str()), LoadText(686),
                      kBoxOk | kBoxQuestion);
      }
    }
    if (disk) DeletePsFont(victim.psName, 0, s.printer, 1, 0);
  }
  Dir::create();
  Dir::load(s.printer);
  SetDlgItemTextA(dialog, kIdStatus, "");
  DisableItemButtons(dialog);
}

}  // namespace

INT_PTR CALLBACK PsEditFontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return EditFontDialog<PsFontRecord, UpdateInfoPsFont>(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK PsFontDlgFn(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Session& s = CurrentSession();
  if (msg == WM_INITDIALOG) {
    s.owner = dialog;
    DisableItemButtons(dialog);
    EnableItem(dialog, kIdInstall, s.changeRights());
    ShowItem(dialog, kIdUpdate, false);
    ShowItem(dialog, kIdConfigure, false);
    rebuild(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdFontList:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        if (!SelectedFontRecord(dialog, kIdFontList, gSelected)) {
          DisableItemButtons(dialog);
          return TRUE;
        }
        SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(gSelected, 3).c_str());
        EnableItem(dialog, kIdEdit, s.changeRights());
        EnableItem(dialog, kIdDelete, s.changeRights());
      }
      return TRUE;
    case kIdEdit:
      if (ShowDialog(dialog, 109, PsEditFontDlgProc, reinterpret_cast<LPARAM>(&gSelected)) ==
          IDOK) {
        GetSetListItem(dialog, kIdFontList, 0, MakeFontDescription(gSelected, 5).c_str(),
                       kListReplaceSelected);
        SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(gSelected, 3).c_str());
      }
      return TRUE;
    case kIdDelete:
      deleteFont(dialog);
      return TRUE;
    case kIdInstall: {
      SetWaitCursor(true);
      char path[MAX_PATH] = {};
      PsInstallFontCmnDlg(dialog, path, sizeof path);
      FillFontBox<PsFontRecord>(dialog, kIdFontList);
      DisableItemButtons(dialog);
      SetWaitCursor(false);
      return TRUE;
    }
    case kIdHelp:
      ShowInstallerHelp(2);
      return TRUE;
    case IDCANCEL:
      Dir::free();
      ShowInstallerHelp(-1);
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      // Download, update and configure have no action here.
      return FALSE;
  }
}

namespace {

struct PsInstall {
  int destination = kTypeHost;
  PsFontRecord selected{};
  bool haveSelection = false;
  std::string folder;
};
PsInstall gPs;

void listSources(HWND dialog) {
  const std::string folder = OpenDialogFolder(dialog);
  gPs.folder = folder;
  gPs.haveSelection = false;
  GetSetListItem(dialog, kIdFontList, 0, nullptr, kListEmpty);
  SetDlgItemTextA(dialog, kIdStatus, "");
  std::vector<PsFontRecord> records;
  std::vector<std::string> texts;
  ListPsFontSources(folder.c_str(), records, texts);
  for (const std::string& text : texts)
    GetSetListItem(dialog, kIdFontList, 0, text.c_str(), kListAdd);
  EnableItem(dialog, kIdEdit, false);
  EnableItem(dialog, kIdSourceInstall, false);
}

void stop(HWND dialog, UINT status) {
  if (status != 0) SetDlgItemTextA(dialog, kIdStatus, LoadText(status).c_str());
  SetWaitCursor(false);
}

bool duplicate(HWND dialog, const PsFontRecord& candidate, int d) {
  PsFontRecord query = candidate;
  const bool found = Dir::find(&query, kFindTypeAndFileName) ||
                     (d == kTypeHost && CountHostUses(DB_STORE_HOST_FONTS, "PSFont", kHostFieldFile,
                                                      FileNameOf(candidate.file)) > 0);
  if (found)
    ShowMessage(dialog, LoadText(d == kTypeHost ? 681 : 682), LoadText(686),
                kBoxOk | kBoxInformation);
  return found;
}

void install(HWND dialog) {
  Session& s = CurrentSession();
  const int d = gPs.destination;
  if (!gPs.haveSelection) return;
  SetWaitCursor(true);
  PsFontRecord& selected = gPs.selected;
  const std::string pfmName(FieldText(selected.file));
  const std::string source = JoinPathPs(gPs.folder, pfmName);
  const std::string stem = pfmName.substr(0, pfmName.rfind('.'));
  CopyField(selected.metricFile, stem + ".pfm");
  selected.type = d;
  PsFontRecord candidate = selected;
  const std::string hostFolder = DataFolder(DB_FOLDER_FONTS_PS);
  if (d == kTypeHost) CopyField(candidate.file, JoinPathPs(hostFolder, pfmName));
  if (duplicate(dialog, candidate, d)) return stop(dialog, 0);
  PsFontRecord old = selected;
  const bool replace = Dir::find(&old, kFindTypeAndMetric) != 0;
  if (replace && ShowMessage(dialog, LoadText(726), LoadText(686), kBoxOkCancel) != kAnswerOk)
    return stop(dialog, 0);
  if (FieldText(selected.face).empty() && selected.catalogIndex < 0) {
    if (ShowMessage(dialog, LoadText(599), LoadText(687), kBoxYesNo | kBoxWarning) != kAnswerYes ||
        ShowDialog(dialog, 7, PsEditFontDlgProc, reinterpret_cast<LPARAM>(&selected)) != IDOK)
      return stop(dialog, 0);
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
  if (duplicate(dialog, candidate, d)) return stop(dialog, 730);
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
    bool copied = !pfb.empty();
    if (copied && !base::equalsNoCase(pfb, target)) {
      if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
      copied = CopyFileA(pfb.c_str(), target.c_str(), FALSE) != FALSE;
      if (copied) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    if (!copied) {
      ShowMessage(dialog, LoadText(727), LoadText(728), kBoxOk | kBoxError);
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
    if (!DownloadPsFont(dialog, candidate.psName, selected.typeface, s.printer, s.secondName, 2,
                        0)) {
      ShowMessage(dialog, LoadText(673), LoadText(728), kBoxOk | kBoxError);
      if (!replace) DeleteFileA(metricPath.c_str());
      return stop(dialog, 721);
    }
  }
  if (!UpdateInfoPsFont(s.printer, s.secondName, &candidate, &candidate, kUpdateAdd))
    return stop(dialog, 730);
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
  if (msg == WM_INITDIALOG) {
    gPs = PsInstall{};
    EnableItem(dialog, kIdEdit, false);
    EnableItem(dialog, kIdSourceInstall, false);
    const std::string atm = AtmPfmFolder();
    if (!atm.empty() && SetCurrentDirectoryA(atm.c_str()))
      WriteProfileStringA("PS Fonts", LoadText(653).c_str(), atm.c_str());
    SelectHostRadio(dialog);
    listSources(dialog);
    return TRUE;
  }
  if (msg == FolderChangedMessage() && msg != 0) {
    if (wParam == kIdFolders || wParam == kIdDrives) listSources(dialog);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kIdFontList:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        const std::string text = SelectedListText(dialog, kIdFontList);
        PsFontRecord r{};
        if (text.empty() || !ParseFontDescription(4, &r, text.c_str())) return TRUE;
        gPs.selected = r;
        gPs.haveSelection = true;
        SetDlgItemTextA(dialog, kIdStatus, MakeFontDescription(r, 2).c_str());
        const bool cartridge = r.type == kTypeCartridge;
        EnableItem(dialog, kIdEdit, !cartridge);
        EnableItem(dialog, kIdSourceInstall, true);
        if (cartridge) {
          EnableItem(dialog, kIdDiskRadio, false);
          SelectHostRadio(dialog);
          gPs.destination = kTypeHost;
        }
      }
      return TRUE;
    case kIdHelp:
      ShowInstallerHelp(23);
      return TRUE;
    default:
      return InstallHookCommand(dialog, LOWORD(wParam), gPs.destination, install) ? TRUE : FALSE;
  }
}

int PsInstallFontCmnDlg(HWND owner, LPSTR path, int room) {
  FolderChangedMessage();
  return RunHookedOpenDialog(owner, path, room, 112, PsInstallFontHook, true);
}

int EnterPsInstaller(HWND owner, LPCSTR printer, LPCSTR secondName, int which, int flags) {
  // The system's Type 1 list goes into ATM.INI first when the user may change fonts.
  if ((flags & kSessionChangeRights) != 0 && !CurrentSession().open) ImportType1Registry();
  return EnterInstallerWith(kPsInstaller, owner, printer, secondName, which, flags, PsFontDlgFn,
                            nullptr);
}

}  // namespace pallux::installers
