// The settings functions statwatch binds by name from cfgstore.dll in its program folder.
#pragma once

#include <string>

#include "settings/cfgstore.h"

namespace pallux::monitor {

struct SWG_SettingsLibrary {
  HMODULE module = nullptr;
  PFN_DBDeleteData DeleteData = nullptr;
  PFN_DBDeleteSection DeleteSection = nullptr;
  PFN_DBEnumClose EnumClose = nullptr;
  PFN_DBEnumNext EnumNext = nullptr;
  PFN_DBEnumOpen EnumOpen = nullptr;
  PFN_DBEnumReset EnumReset = nullptr;
  PFN_DBGetData GetData = nullptr;
  PFN_DBGetDword GetDword = nullptr;
  PFN_DBGetInt GetInt = nullptr;
  PFN_DBGetShort GetShort = nullptr;
  PFN_DBGetString GetString = nullptr;
  PFN_DBSetData SetData = nullptr;
  PFN_DBSetDword SetDword = nullptr;
  PFN_DBSetString SetString = nullptr;
  PFN_DBGetPath GetPath = nullptr;

  // Loads the library from the path and binds all 15 functions; false (and nothing loaded)
  // when the library or any of them is missing.
  bool Load(const char* path);
  void Unload();
  // The DBase folder without a trailing backslash; empty when unknown.
  std::string DataFolder() const;
};

}  // namespace pallux::monitor
