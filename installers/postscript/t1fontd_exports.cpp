// t1fontd.so: its load (binding cfgstore from its own folder) and the exports of the parts below
// the dialogs, under their decorated names.
#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/session.h"
#include "installers/postscript/ps_dialogs.h"
#include "installers/postscript/ps_fonts.h"
#include "platform/loader/module.h"

namespace pallux::installers {
namespace {

int WINAPI UpdateInfoFontExport(LPCSTR printer, LPCSTR second, PsFontRecord* item,
                                PsFontRecord* next, int operation) {
  return UpdateInfoPsFont(printer, second, item, next, operation);
}
int WINAPI InstallFontExport(LPCSTR printer, LPCSTR second, PsFontRecord* record) {
  return InstallPsFont(printer, second, record);
}
int WINAPI getNewFontIDExport(int type) {
  return PsFontDirectory::newId(type);
}
HANDLE WINAPI InitEnumIniEntriesExport(LPCSTR file, LPCSTR section) {
  return InitEnumIniEntries(file, section);
}
int WINAPI EnumIniEntriesExport(HANDLE h, LPSTR key, int keyRoom, LPSTR value, int valueRoom) {
  return EnumIniEntries(h, key, keyRoom, value, valueRoom);
}
void WINAPI EndEnumIniEntriesExport(HANDLE h) {
  EndEnumIniEntries(h);
}

LPSTR WINAPI splitPathExport(LPSTR folder, LPSTR name, LPCSTR path) {
  return SplitPathPs(folder, name, path);
}
int WINAPI InstallFontCmnDlgExport(HWND owner, LPSTR path, int room) {
  return PsInstallFontCmnDlg(owner, path, room);
}
int WINAPI getSetListItemExport(HWND dialog, int control, LPARAM indexOrBuffer, LPCSTR text,
                                int operation) {
  return GetSetListItem(dialog, control, indexOrBuffer, text, operation);
}

}  // namespace
}  // namespace pallux::installers

using namespace pallux::installers;

extern "C" __attribute__((visibility("default"))) int WINAPI EnterInstaller(HWND owner,
                                                                            LPCSTR printer,
                                                                            LPCSTR secondName,
                                                                            int which, int flags) {
  try {
    return EnterPsInstaller(owner, printer, secondName, which, flags);
  } catch (...) {
    CurrentSession().open = false;
    return 0;
  }
}

PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("EnterInstaller", EnterInstaller),
                    PALLUX_EXPORT_ENTRY("_EditFontDlgProc@16", PsEditFontDlgProc),
                    PALLUX_EXPORT_ENTRY("_FontDlgFn@16", PsFontDlgFn),
                    PALLUX_EXPORT_ENTRY("_InstallFontCmnDlg@12", InstallFontCmnDlgExport),
                    PALLUX_EXPORT_ENTRY("_getSetListItem@20", getSetListItemExport),
                    PALLUX_EXPORT_ENTRY("_splitPath@12", splitPathExport),
                    PALLUX_EXPORT_ENTRY("_UpdateInfoFont@20", UpdateInfoFontExport),
                    PALLUX_EXPORT_ENTRY("_InstallFont@12", InstallFontExport),
                    PALLUX_EXPORT_ENTRY("_getNewFontID@4", getNewFontIDExport),
                    PALLUX_EXPORT_ENTRY("_InitEnumIniEntries@8", InitEnumIniEntriesExport),
                    PALLUX_EXPORT_ENTRY("_EnumIniEntries@20", EnumIniEntriesExport),
                    PALLUX_EXPORT_ENTRY("_EndEnumIniEntries@4", EndEnumIniEntriesExport));

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  return InstallerDllMain(module, reason);
}
