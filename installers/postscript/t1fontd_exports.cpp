// t1fontd.so: its load (binding cfgstore from its own folder) and the exports of the parts below
// the dialogs, under their decorated names.
#include "installers/common/binding.h"
#include "installers/common/directory.h"
#include "installers/common/info_file.h"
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

}  // namespace
}  // namespace pallux::installers

using namespace pallux::installers;

PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("_UpdateInfoFont@20", UpdateInfoFontExport),
                    PALLUX_EXPORT_ENTRY("_InstallFont@12", InstallFontExport),
                    PALLUX_EXPORT_ENTRY("_getNewFontID@4", getNewFontIDExport),
                    PALLUX_EXPORT_ENTRY("_InitEnumIniEntries@8", InitEnumIniEntriesExport),
                    PALLUX_EXPORT_ENTRY("_EnumIniEntries@20", EnumIniEntriesExport),
                    PALLUX_EXPORT_ENTRY("_EndEnumIniEntries@4", EndEnumIniEntriesExport));

extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  return InstallerDllMain(module, reason);
}
