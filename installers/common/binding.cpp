/*
 * Loads cfgstore.dll from the calling module's own folder and keeps its entry points in one table,
 * which Cfg() hands out by reference. InstallerDllMain binds at process attach and unbinds at
 * detach. The table and the module handle change together, so a null handle means that the table
 * is empty too.
 */
#include "installers/common/binding.h"

#include <cstring>
#include <string>

#include "platform/loader/module.h"

namespace pallux::installers {
namespace {

CfgApi gApi;
HMODULE gModule = nullptr;

}  // namespace

bool BindCfgStoreFrom(const char* path) {
  UnbindCfgStore();
  HMODULE m = LoadLibraryA(path);
  if (m == nullptr) return false;
  // The names are looked up into a local table, so gApi is replaced only when they were all found;
  // otherwise the library is freed and nothing stays bound.
  CfgApi a;
  if (settings::BindCfgStoreFunctions(m, a,
                                      {"DBGetDword", "DBSetDword", "DBGetString", "DBSetString",
                                       "DBGetData", "DBSetData", "DBDeleteData", "DBGetPath"}) !=
      nullptr) {
    FreeLibrary(m);
    return false;
  }
  gApi = a;
  gModule = m;
  return true;
}

bool BindCfgStore(HMODULE self) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  char* cut = std::strrchr(path, '\\');
  if (cut == nullptr) return false;
  // Keeps the backslash: "C:\drv\inst.dll" becomes "C:\drv\", ready for the library's name.
  cut[1] = '\0';
  const std::string library = std::string(path) + "cfgstore.dll";
  return BindCfgStoreFrom(library.c_str());
}

void UnbindCfgStore() {
  if (gModule != nullptr) FreeLibrary(gModule);
  gModule = nullptr;
  gApi = {};
}

BOOL InstallerDllMain(HMODULE module, DWORD reason) {
  try {
    if (reason == DLL_PROCESS_ATTACH) return BindCfgStore(module) ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) UnbindCfgStore();
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

const CfgApi& Cfg() {
  return gApi;
}

bool CfgBound() {
  return gModule != nullptr;
}

std::string DataFolder(DWORD folder) {
  if (!CfgBound()) return {};
  char path[MAX_PATH] = {};
  if (gApi.GetPath(folder, path, sizeof path) != ERROR_SUCCESS) return {};
  path[sizeof path - 1] = '\0';
  // A drive root loses its backslash as well: "C:\" comes back as "C:".
  std::string text(path);
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

}  // namespace pallux::installers
