#include "monitor/src/settings_library.h"

#include <string>

#include "platform/loader/module.h"

namespace pallux::monitor {

bool SWG_SettingsLibrary::Load(const char* path) {
  module = LoadLibraryA(path);
  if (module == nullptr) return false;
  auto bind = [this](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(GetProcAddress(module, name));
    return fn != nullptr;
  };
  bool all = bind(DeleteData, "DBDeleteData") & bind(DeleteSection, "DBDeleteSection") &
             bind(EnumClose, "DBEnumClose") & bind(EnumNext, "DBEnumNext") &
             bind(EnumOpen, "DBEnumOpen") & bind(EnumReset, "DBEnumReset") &
             bind(GetData, "DBGetData") & bind(GetDword, "DBGetDword") & bind(GetInt, "DBGetInt") &
             bind(GetShort, "DBGetShort") & bind(GetString, "DBGetString") &
             bind(SetData, "DBSetData") & bind(SetDword, "DBSetDword") &
             bind(SetString, "DBSetString") & bind(GetPath, "DBGetPath");
  if (!all) Unload();
  return all;
}

void SWG_SettingsLibrary::Unload() {
  if (module != nullptr) FreeLibrary(module);
  *this = SWG_SettingsLibrary{};
}

std::string SWG_SettingsLibrary::DataFolder() const {
  char buffer[MAX_PATH] = {};
  if (GetPath == nullptr || GetPath(DB_FOLDER_DBASE, buffer, sizeof buffer) != 0) return {};
  std::string path = buffer;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace pallux::monitor
