// The settings functions statwatch binds by name from cfgstore.dll in its program folder.
#pragma once

#include <string>

#include "settings/cfgstore_functions.h"

namespace pallux::monitor {

struct SWG_SettingsLibrary : pallux::settings::CfgStoreFunctions {
  HMODULE module = nullptr;

  // Loads the library from the path and binds all 15 functions; false (and nothing loaded)
  // when the library or any of them is missing.
  bool Load(const char* path);
  void Unload();
  // The DBase folder without a trailing backslash; empty when unknown.
  std::string DataFolder() const;
};

}  // namespace pallux::monitor
