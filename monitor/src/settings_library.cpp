/*
 * Loads a DLL and binds its functions all or nothing, undoing a partial bind.
 */
#include "monitor/src/settings_library.h"

#include <string>

#include "platform/loader/module.h"

namespace pallux::monitor {

bool SWG_SettingsLibrary::Load(const char* path) {
  module = LoadLibraryA(path);
  if (module == nullptr) return false;
  bool all = pallux::settings::BindCfgStoreFunctions(module, *this);
  if (!all) Unload();
  return all;
}

// Resets the whole object, so no bound pointer outlives the library; with no module loaded it just
// clears.
void SWG_SettingsLibrary::Unload() {
  if (module != nullptr) FreeLibrary(module);
  *this = SWG_SettingsLibrary{};
}

std::string SWG_SettingsLibrary::DataFolder() const {
  char buffer[MAX_PATH] = {};
  // An unbound GetPath or a nonzero result gives an empty string.
  if (GetPath == nullptr || GetPath(DB_FOLDER_DBASE, buffer, sizeof buffer) != 0) return {};
  std::string path = buffer;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace pallux::monitor
