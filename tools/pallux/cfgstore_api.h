// cfgstore bound the way every component of the suite binds it: loaded by file name from the
// driver folder and its entry points taken by name.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore.h"

namespace pallux::tool {

class CfgStore {
 public:
  CfgStore() = default;
  ~CfgStore();
  CfgStore(const CfgStore&) = delete;
  CfgStore& operator=(const CfgStore&) = delete;

  // Loads "cfgstore.so" and binds the entry points the program uses. On failure `error` says
  // what is missing.
  bool bind(std::string& error);

  PFN_DBGetData getData = nullptr;
  PFN_DBGetDword getDword = nullptr;
  PFN_DBGetString getString = nullptr;
  PFN_DBSetData setData = nullptr;
  PFN_DBSetDword setDword = nullptr;
  PFN_DBSetString setString = nullptr;
  PFN_DBEnumOpen enumOpen = nullptr;
  PFN_DBEnumNext enumNext = nullptr;
  PFN_DBEnumClose enumClose = nullptr;
  PFN_DBSetupFolders setupFolders = nullptr;

 private:
  HMODULE module_ = nullptr;
};

}  // namespace pallux::tool
