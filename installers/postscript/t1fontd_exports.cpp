// t1fontd.so: its load (binding cfgstore from its own folder) and the exports of the parts below
// the dialogs, under their decorated names.
#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/exports.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/session.h"
#include "installers/postscript/dialogs/dialogs.h"
#include "installers/postscript/ps_fonts.h"
#include "platform/loader/module.h"

namespace pallux::installers {
namespace {

// The 12 in the exported name is the stdcall count of argument bytes: three arguments of 4 bytes
// in the 32-bit convention.
LPSTR WINAPI splitPathExport(LPSTR folder, LPSTR name, LPCSTR path) {
  return SplitPathPs(folder, name, path);
}
// Gives the export the WINAPI convention, which PsInstallFontCmnDlg itself does not declare.
int WINAPI InstallFontCmnDlgExport(HWND owner, LPSTR path, int room) {
  return PsInstallFontCmnDlg(owner, path, room);
}

}  // namespace
}  // namespace pallux::installers

using namespace pallux::installers;

// C linkage and default visibility keep this name plain and visible in the shared object. The work
// is handed to EnterGuarded as a function, not called directly.
extern "C" __attribute__((visibility("default"))) int WINAPI EnterInstaller(HWND owner,
                                                                            LPCSTR printer,
                                                                            LPCSTR secondName,
                                                                            int which, int flags) {
  return exports::EnterGuarded(EnterPsInstaller, owner, printer, secondName, which, flags);
}

// The names on the left are what callers look up, so they must not change with the functions. The
// shared macro receives the record type and the two Type 1 functions.
PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("EnterInstaller", EnterInstaller),
                    PALLUX_EXPORT_ENTRY("_EditFontDlgProc@16", PsEditFontDlgProc),
                    PALLUX_EXPORT_ENTRY("_FontDlgFn@16", PsFontDlgFn),
                    PALLUX_EXPORT_ENTRY("_InstallFontCmnDlg@12", InstallFontCmnDlgExport),
                    PALLUX_EXPORT_ENTRY("_splitPath@12", splitPathExport),
                    PALLUX_INSTALLER_SHARED_EXPORTS(PsFontRecord, UpdateInfoPsFont, InstallPsFont));

// The third argument has no name because the shared load code takes just the module and the
// reason.
extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  return InstallerDllMain(module, reason);
}
