// Modules loaded by name: shared libraries (and the program itself) behind module handles, with
// the Windows loading rules the suite relies on. Thread-safe.
//
// - A bare name ("cfgstore.dll") is looked for in the folder of the module that calls
//   LoadLibrary, then in the program's folder, then in the folder named by PALLUX_DRIVER_DIR.
//   A name with a folder is a path (Windows or native). ".dll" in any case stands for ".so"; a
//   name without an extension gets ".so".
// - Loads are counted per module; the last FreeLibrary unloads it.
// - A module may export `PalluxDllMain`: it is called with DLL_PROCESS_ATTACH after the first
//   load (FALSE refuses the load: the module is unloaded and LoadLibrary fails with
//   ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH before the last release.
// - Names that cannot be ELF symbols ("_InstallFont@12") are found through the module's export
//   table (PALLUX_EXPORT_TABLE below); other names through the module's own symbols.
// - Module handles are values from a handle table: never a pointer, never reused.
// - The calling module is the one LoadLibrary returns to: a call compiled as a tail jump
//   counts for the caller's caller, so bare-name loads should not be the last thing a function
//   does with its result.
#pragma once

#include "platform/base/wintypes.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

// The attach function a module may export, with C linkage, under this name.
using PalluxDllMainProc = BOOL (*)(HMODULE module, DWORD reason, void* reserved);
#define PALLUX_DLLMAIN_NAME "PalluxDllMain"

PALLUX_EXPORT HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
PALLUX_EXPORT HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
PALLUX_EXPORT BOOL WINAPI FreeLibrary(HMODULE module);
PALLUX_EXPORT FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);

// The module's file as a Windows path (see pallux::fs::toWindows). A null module is the
// program. The Windows size rules: the length without the terminator; when the room is too
// small the path is cut to room - 1 characters and a terminator, the result is the room and the
// last error ERROR_INSUFFICIENT_BUFFER.
PALLUX_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
PALLUX_EXPORT DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// A null name gives the program. A name gives a module already loaded under that file name
// (without regard to case, ".dll" standing for ".so"); the load count is not changed.
PALLUX_EXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);

// One entry of a module's export table: a decorated name and the function it names.
struct PalluxExportEntry {
  const char* name;
  FARPROC proc;
};

#define PALLUX_EXPORT_ENTRY(decoratedName, function)    \
  PalluxExportEntry {                                   \
    decoratedName, reinterpret_cast<FARPROC>(&function) \
  }

// Declares a module's export table (once per module, at namespace scope):
//   PALLUX_EXPORT_TABLE(PALLUX_EXPORT_ENTRY("_InstallFont@12", InstallFont), ...);
#define PALLUX_EXPORT_TABLE(...)                    \
  extern "C" __attribute__((visibility("default"))) \
  const PalluxExportEntry PalluxExportTable[] = {__VA_ARGS__, PalluxExportEntry{nullptr, nullptr}}

namespace pallux::loader {

// For programs that link a library at build time: finds the already-mapped library by file
// name ("snmpstat.so"), gives it a module handle and calls its attach as LoadLibrary would.
// Returns the handle, or null when the library is not part of the process (ERROR_MOD_NOT_FOUND)
// or its attach refused (ERROR_DLL_INIT_FAILED; the program should then stop).
PALLUX_API HMODULE attachLinkedModule(const char* fileName);

// The module whose code or data holds the address (the program or a library), for code that
// needs its own module handle outside an attach call: PALLUX_THIS_MODULE() below. Null when
// the address lies in no module. The handle stays valid until the module is unloaded.
PALLUX_API HMODULE moduleFromAddress(const void* address);

}  // namespace pallux::loader

// The handle of the module this expression is compiled into (__func__ is a constant of the
// enclosing function, so it lies in this module whatever the call is compiled to).
#define PALLUX_THIS_MODULE() (::pallux::loader::moduleFromAddress(__func__))
