// cfgstore bound the way every component of the suite binds it: loaded by file name from the
// driver folder and its entry points taken by name.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore_functions.h"

namespace pallux::tool {

class CfgStore : public settings::CfgStoreFunctions {
 public:
  CfgStore() = default;
  ~CfgStore();
  CfgStore(const CfgStore&) = delete;
  CfgStore& operator=(const CfgStore&) = delete;

  // Loads "cfgstore.so" and binds the entry points the program uses. On failure `error` says
  // what is missing.
  bool bind(std::string& error);

 private:
  HMODULE module_ = nullptr;
};

}  // namespace pallux::tool
