// cfgstore's 15 settings functions as a program or library binds them by name from a loaded
// cfgstore module (the components load it at run time, never link it).
#pragma once

#include <type_traits>

#include "platform/loader/module.h"
#include "settings/cfgstore.h"

namespace pallux::settings {

struct CfgStoreFunctions {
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
};

// Fetches every function from the module; true only when all 15 are there (out is filled
// either way, the missing ones null).
inline bool BindCfgStoreFunctions(HMODULE module, CfgStoreFunctions& out) {
  bool all = true;
  auto take = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(module, name));
    all = all && slot != nullptr;
  };
  take(out.DeleteData, "DBDeleteData");
  take(out.DeleteSection, "DBDeleteSection");
  take(out.EnumClose, "DBEnumClose");
  take(out.EnumNext, "DBEnumNext");
  take(out.EnumOpen, "DBEnumOpen");
  take(out.EnumReset, "DBEnumReset");
  take(out.GetData, "DBGetData");
  take(out.GetDword, "DBGetDword");
  take(out.GetInt, "DBGetInt");
  take(out.GetShort, "DBGetShort");
  take(out.GetString, "DBGetString");
  take(out.SetData, "DBSetData");
  take(out.SetDword, "DBSetDword");
  take(out.SetString, "DBSetString");
  take(out.GetPath, "DBGetPath");
  return all;
}

}  // namespace pallux::settings
