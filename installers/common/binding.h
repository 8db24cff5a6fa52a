// The settings database as the installers bind it: cfgstore is loaded by name from the
// installer library's own folder while the library is being loaded, and the eight entry points
// below are taken by name. Without any of them the installer library refuses to load.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore.h"

namespace pallux::installers {

struct CfgApi {
  PFN_DBGetDword GetDword = nullptr;
  PFN_DBSetDword SetDword = nullptr;
  PFN_DBGetString GetString = nullptr;
  PFN_DBSetString SetString = nullptr;
  PFN_DBGetData GetData = nullptr;
  PFN_DBSetData SetData = nullptr;
  PFN_DBDeleteData DeleteData = nullptr;
  PFN_DBGetPath GetPath = nullptr;
};

// Binds cfgstore from the folder of the given module's file; false (nothing bound) when the
// library or an entry point is missing.
bool BindCfgStore(HMODULE self);
// Binds cfgstore from a path (Windows or native); for programs that link the installers' code.
bool BindCfgStoreFrom(const char* path);
void UnbindCfgStore();

// What an installer library's attach function does: binds cfgstore at load (refusing the load
// without it) and frees it at unload.
BOOL InstallerDllMain(HMODULE module, DWORD reason);

// The bound entry points; every member is set while bound, all null otherwise.
const CfgApi& Cfg();
bool CfgBound();

// A folder of the data folder tree (DBFolder), without a trailing "\"; empty when unknown.
std::string DataFolder(DWORD folder);

}  // namespace pallux::installers
