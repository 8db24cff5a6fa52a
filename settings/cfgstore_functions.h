// cfgstore's settings functions as a program or library binds them by name from a loaded
// cfgstore module (the components load it at run time, never link it). Each component binds
// them all and names the ones it cannot work without.
#pragma once

#include <initializer_list>
#include <string_view>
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
  PFN_DBSetupFolders SetupFolders = nullptr;
};

// Fetches every function from the module (out is filled either way, the missing ones null) and
// returns the first of the `required` names ("DBGetData", ...) the module lacks; null when it
// has them all.
inline const char* BindCfgStoreFunctions(HMODULE module, CfgStoreFunctions& out,
                                         std::initializer_list<std::string_view> required) {
  const char* missing = nullptr;
  auto take = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(module, name));
    if (slot != nullptr || missing != nullptr) return;
    for (std::string_view r : required)
      if (r == name) missing = name;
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
  take(out.SetupFolders, "DBSetupFolders");
  return missing;
}

// Binds every function; true only when the 15 settings functions are all there.
inline bool BindCfgStoreFunctions(HMODULE module, CfgStoreFunctions& out) {
  return BindCfgStoreFunctions(
             module, out,
             {"DBDeleteData", "DBDeleteSection", "DBEnumClose", "DBEnumNext", "DBEnumOpen",
              "DBEnumReset", "DBGetData", "DBGetDword", "DBGetInt", "DBGetShort", "DBGetString",
              "DBSetData", "DBSetDword", "DBSetString", "DBGetPath"}) == nullptr;
}

}  // namespace pallux::settings
