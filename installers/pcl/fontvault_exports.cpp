// fontvault.so: its load (binding cfgstore from its own folder) and the exports of the parts
// below the dialogs, under their decorated names.
#include <cstring>

#include "installers/common/binding.h"
#include "installers/common/dialogs.h"
#include "installers/common/directory.h"
#include "installers/common/downloads.h"
#include "installers/common/exports.h"
#include "installers/common/font_dialogs.h"
#include "installers/common/info_file.h"
#include "installers/common/item_values.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/dialogs/dialogs.h"
#include "installers/pcl/fontvault_install.h"
#include "platform/loader/module.h"

namespace pallux::installers {
namespace {

using R = FontRecord;

int WINAPI GetInfoFileExport(LPCSTR printer, LPSTR out, int room, int which) {
  return GetInfoFile(printer, out, room, which);
}
// Both records and the operation go through unchanged; the macro install passes the same record as
// item and next when it adds one.
int WINAPI UpdateInfoMacroExport(LPCSTR printer, LPCSTR second, MacroRecord* item,
                                 MacroRecord* next, int operation) {
  return UpdateInfoMacro(printer, second, item, next, operation);
}
// The value is writable text here, unlike in parseCartIniEntryExport, so callers should hand over
// a buffer of their own rather than a literal.
int WINAPI parseFontIniEntryExport(LPCSTR key, LPSTR value, R* out) {
  return ParseFontIniEntry(key, value, out);
}
int WINAPI parseMacroIniEntryExport(LPCSTR key, LPSTR value, MacroRecord* out) {
  return ParseMacroIniEntry(key, value, out);
}
int WINAPI parseCartIniEntryExport(LPCSTR key, LPCSTR value, R* out) {
  return ParseCartIniEntry(key, value, out);
}
// Returns the caller's buffer, so the call can be used directly as a string argument.
LPSTR WINAPI makeKeyExport(LPSTR out, int id, int what) {
  MakeMarkerName(out, id, what);
  return out;
}
// The directory is shared state reached through static methods, so there is no real object to hand
// out. The value 1 is only a non-null token: it must not be closed or dereferenced, and no other
// export here takes it back.
HANDLE WINAPI InitMacroDirExport() {
  MacroDirectory::create();
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(1));
}
// The second string is ignored; it stays in the signature because the exported name,
// "_BuildMacroDir@8", promises two arguments.
int WINAPI BuildMacroDirExport(LPCSTR printer, LPCSTR) {
  return MacroDirectory::load(printer);
}
void WINAPI FreeMacroDirExport() {
  MacroDirectory::free();
}
// The query is both input and output: installMacro, for one, reads the id back from it after a
// hit.
int WINAPI getMacroFromDirExport(MacroRecord* query, int mode) {
  return MacroDirectory::find(query, mode);
}
// No room is passed, so the buffer must hold the whole description and its closing NUL, which the
// + 1 copies. A null buffer or record leaves everything untouched and returns out as it came.
LPSTR WINAPI makeMacroDescrExport(LPSTR out, MacroRecord* record, int format) {
  if (out == nullptr || record == nullptr) return out;
  const std::string text = MakeMacroDescription(*record, format);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
int WINAPI parseMacroDescrExport(LPCSTR text, MacroRecord* out, int format) {
  return ParseMacroDescription(text, out, format);
}
// Takes a font and a macro pointer side by side; the macro dialogs pass null for the font and the
// victim as the macro.
int WINAPI deletePCLFileExport(LPCSTR name, int what, LPCSTR printer, R* font, MacroRecord* macro) {
  return DeletePclFile(name, what, printer, font, macro);
}
int WINAPI renamePCLFileExport(LPCSTR oldName, LPCSTR newName, int what, LPCSTR printer) {
  return RenamePclFile(oldName, newName, what, printer);
}
int WINAPI EnableStartupExport(LPCSTR printer, int on) {
  return EnableStartup(printer, on);
}
int WINAPI ExecuteStartupExport(LPCSTR printer) {
  return ExecuteStartup(printer);
}
// The returned HANDLE is the job that SendStringExport and EndPrintJobExport take, so the calls
// run start, send, end.
HANDLE WINAPI StartPrintJobExport(LPCSTR printer, int a, int b) {
  return StartPrintJob(printer, a, b);
}
int WINAPI SendStringExport(HANDLE job, const void* bytes, int count) {
  return SendString(job, bytes, count);
}
int WINAPI EndPrintJobExport(HANDLE job, int count) {
  return EndPrintJob(job, count);
}

// Both output buffers come without a size, so the caller must make them large enough for the parts
// of its path.
LPSTR WINAPI splitPathExport(LPSTR folder, LPSTR name, LPCSTR path) {
  return SplitPathPcl(folder, name, path);
}
int WINAPI getFileExport(HWND owner, LPSTR path, int room, LPCSTR filter, LPCSTR title,
                         DWORD flags) {
  return GetFile(owner, path, room, filter, title, flags);
}
int WINAPI InstallFontCmnDlgExport(HWND owner, LPSTR path, int room) {
  return InstallFontCmnDlg(owner, path, room);
}
int WINAPI InstallMacroCmnDlgExport(HWND owner, LPSTR path, int room) {
  return InstallMacroCmnDlg(owner, path, room);
}
// Gives 0 and leaves the control alone while no macro directory exists, so InitMacroDirExport has
// to come first.
int WINAPI FillMacroBoxExport(HWND dialog, int control) {
  return FillMacroBox(dialog, control);
}

}  // namespace
}  // namespace pallux::installers

using namespace pallux::installers;

// The main entry point, exported under its plain name with C linkage. It adds nothing but the
// guard: EnterGuarded receives EnterPclInstaller and the arguments, and EnterPclInstaller in turn
// picks the font and macro dialog procedures.
extern "C" __attribute__((visibility("default"))) int WINAPI EnterInstaller(HWND owner,
                                                                            LPCSTR printer,
                                                                            LPCSTR secondName,
                                                                            int which, int flags) {
  return exports::EnterGuarded(EnterPclInstaller, owner, printer, secondName, which, flags);
}

// The number after "@" is the argument size in bytes under 32-bit stdcall naming, four for each
// argument: UpdateInfoMacro takes five, hence "@20", and InitMacroDir takes none, hence "@0".
// Callers look the functions up by these exact strings, so a changed parameter list needs a
// changed name. Window procedures already have the right calling convention and are listed
// directly; the others go through the wrappers above. The last entry adds the shared exports,
// given this installer's record type, update function and install function.
PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("EnterInstaller", EnterInstaller),
                    PALLUX_EXPORT_ENTRY("_AboutInstDlgProc@16", AboutInstDlgProc),
                    PALLUX_EXPORT_ENTRY("_getFile@24", getFileExport),
                    PALLUX_EXPORT_ENTRY("_splitPath@12", splitPathExport),
                    PALLUX_EXPORT_ENTRY("_FontDlgFn@16", FontDlgFn),
                    PALLUX_EXPORT_ENTRY("_EditFontDlgProc@16", EditFontDlgProc),
                    PALLUX_EXPORT_ENTRY("_InstallFontCmnDlg@12", InstallFontCmnDlgExport),
                    PALLUX_EXPORT_ENTRY("_MacroDlgFn@16", MacroDlgFn),
                    PALLUX_EXPORT_ENTRY("_EditMacroDlgProc@16", EditMacroDlgProc),
                    PALLUX_EXPORT_ENTRY("_InstallMacroCmnDlg@12", InstallMacroCmnDlgExport),
                    PALLUX_EXPORT_ENTRY("_InstallMacroHook@16", InstallMacroHook),
                    PALLUX_EXPORT_ENTRY("_ConfigDlgProc@16", ConfigDlgProc),
                    PALLUX_EXPORT_ENTRY("_FillMacroBox@8", FillMacroBoxExport),
                    PALLUX_EXPORT_ENTRY("_GetInfoFile@16", GetInfoFileExport),
                    PALLUX_EXPORT_ENTRY("_UpdateInfoMacro@20", UpdateInfoMacroExport),
                    PALLUX_EXPORT_ENTRY("_parseFontIniEntry@12", parseFontIniEntryExport),
                    PALLUX_EXPORT_ENTRY("_parseMacroIniEntry@12", parseMacroIniEntryExport),
                    PALLUX_EXPORT_ENTRY("_parseCartIniEntry@12", parseCartIniEntryExport),
                    PALLUX_EXPORT_ENTRY("_makeKey@12", makeKeyExport),
                    PALLUX_EXPORT_ENTRY("_InitMacroDir@0", InitMacroDirExport),
                    PALLUX_EXPORT_ENTRY("_BuildMacroDir@8", BuildMacroDirExport),
                    PALLUX_EXPORT_ENTRY("_FreeMacroDir@0", FreeMacroDirExport),
                    PALLUX_EXPORT_ENTRY("_getMacroFromDir@8", getMacroFromDirExport),
                    PALLUX_EXPORT_ENTRY("_makeMacroDescr@12", makeMacroDescrExport),
                    PALLUX_EXPORT_ENTRY("_parseMacroDescr@12", parseMacroDescrExport),
                    PALLUX_EXPORT_ENTRY("_deletePCLFile@20", deletePCLFileExport),
                    PALLUX_EXPORT_ENTRY("_renamePCLFile@16", renamePCLFileExport),
                    PALLUX_EXPORT_ENTRY("_EnableStartup@8", EnableStartupExport),
                    PALLUX_EXPORT_ENTRY("_ExecuteStartup@4", ExecuteStartupExport),
                    PALLUX_EXPORT_ENTRY("_StartPrintJob@12", StartPrintJobExport),
                    PALLUX_EXPORT_ENTRY("_SendString@12", SendStringExport),
                    PALLUX_EXPORT_ENTRY("_EndPrintJob@8", EndPrintJobExport),
                    PALLUX_INSTALLER_SHARED_EXPORTS(FontRecord, UpdateInfoFont, InstallPclFont));

// Load and unload notices go straight to the shared handler, whose result decides whether loading
// succeeds.
extern "C" __attribute__((visibility("default"))) BOOL PalluxDllMain(HMODULE module, DWORD reason,
                                                                     void*) {
  return InstallerDllMain(module, reason);
}
