// ctxmenu.so, the printers-folder extension: one COM class (CShellExt) whose objects add the
// suite's tools to a printer's context menu and keep the suite's per-printer INI sections in
// step when a printer is renamed or deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/shell/com.h"
#include "settings/cfgstore.h"

namespace pallux::shellext {

// The class registered for printer objects.
extern const CLSID kClassId;

// Objects alive (class factories and extension objects); DllCanUnloadNow reads it.
std::atomic<long>& objectCount();
// This module's instance, kept by the application object at load.
HMODULE moduleInstance();

// The item codes of the menu; 6 is the submenu's title string.
enum ShellMenuItem : std::uint32_t {
  kStatwatch = 1,
  kReadme = 2,
  kImgrelay = 3,
  kFaxSetup = 4,
  kPhoneBook = 5,
  kSubmenuTitle = 6,
  kJobdrop = 7,
  kKindelo = 8,
  kAddressBook = 9,
  kAutoDetect = 10,
  kGammaCorrection = 11,
};
constexpr UINT kRenameTakenText = 111;

// cfgstore's entry points bound at each menu build: the object that built the menu owns the
// binding, so a failed build elsewhere cannot free it under its feet.
struct CfgStoreBinding {
  HMODULE module = nullptr;
  PFN_DBGetData GetData = nullptr;
  PFN_DBGetDword GetDword = nullptr;
  PFN_DBGetInt GetInt = nullptr;
  PFN_DBGetShort GetShort = nullptr;
  PFN_DBGetString GetString = nullptr;
  PFN_DBEnumClose EnumClose = nullptr;
  PFN_DBEnumNext EnumNext = nullptr;
  PFN_DBEnumOpen EnumOpen = nullptr;
  PFN_DBSetString SetString = nullptr;  // looked up, not required

  CfgStoreBinding() = default;
  CfgStoreBinding(const CfgStoreBinding&) = delete;
  CfgStoreBinding& operator=(const CfgStoreBinding&) = delete;
  ~CfgStoreBinding() { unbind(); }
  // Loads cfgstore from the folder and binds the entry points; false (and nothing loaded) when
  // the library or one of the eight required entry points is missing.
  bool bind(const std::string& folder);
  void unbind();
  bool bound() const { return module != nullptr; }
};

// The platform the extension runs on: 2 for the NT family, 0 when unknown.
DWORD platformId();

// The printer's driver folder (with its separator) from its driver information; empty when
// the printer has none. The suite's deliverables, cfgstore among them, live there.
std::string driverFolder(HANDLE printer);

// PRINTER_INFO_2 of an open printer, empty when it cannot be read.
std::vector<BYTE> queryPrinterInfo2(HANDLE printer);

// The checks the menu's conditions are made of.
bool isBroadcastPort(HANDLE printer);
bool isOwnPrinter(const CfgStoreBinding& cfg, HANDLE printer);
bool hasFullAccess(const std::string& printer);
// "ProductVersion" of drvui in the folder; empty when the file or the value is missing.
std::string driverUiVersion(const std::string& folder);
struct InstallableOption {
  bool fax = false;
  bool installed = false;
};
InstallableOption parseInstallableOption(const char* key, const char* value);
bool isFaxInstalled(const CfgStoreBinding& cfg, HANDLE printer);

// Registration (exported RegisterShellExtension, and the print-file types).
void registerPrintFileTypes();

// A string of this module's string table (ANSI), at most room - 1 characters.
std::string loadText(UINT id, int room = 100);

}  // namespace pallux::shellext

extern "C" PALLUX_API HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
extern "C" PALLUX_API HRESULT WINAPI DllCanUnloadNow();
extern "C" PALLUX_API void WINAPI RegisterShellExtension();
// The print-file types' registration, exported as well for the installation (`pallux printer
// add`), which makes it where the quick-print item would.
extern "C" PALLUX_API void WINAPI RegisterPrintFileTypes();
