// The settings database as the installers bind it: cfgstore is loaded by name from the
// installer library's own folder while the library is being loaded, and the eight entry points
// below are taken by name. Without any of them the installer library refuses to load.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore_functions.h"

namespace pallux::installers {

// The functions bound; GetDword, SetDword, GetString, SetString, GetData, SetData, DeleteData
// and GetPath are set while bound.
using CfgApi = settings::CfgStoreFunctions;

// Binds cfgstore from the folder of the given module's file; false (nothing bound) when the
// library or an entry point is missing.
bool BindCfgStore(HMODULE self);
// Binds cfgstore from a path (Windows or native); for programs that link the installers' code.
bool BindCfgStoreFrom(const char* path);
void UnbindCfgStore();

// What an installer library's attach function does: binds cfgstore at load (refusing the load
// without it) and frees it at unload.
BOOL InstallerDllMain(HMODULE module, DWORD reason);

// The bound entry points; all null while unbound.
const CfgApi& Cfg();
bool CfgBound();

// A folder of the data folder tree (DBFolder), without a trailing "\"; empty when unknown.
std::string DataFolder(DWORD folder);

}  // namespace pallux::installers
