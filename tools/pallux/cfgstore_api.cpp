/*
 * Loads cfgstore.so and fills the inherited function table by name; the module is held until
 * destruction, so the bound functions must not be called after that.
 */
#include "tools/pallux/cfgstore_api.h"

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"

namespace pallux::tool {

CfgStore::~CfgStore() {
  if (module_ != nullptr) FreeLibrary(module_);
}

bool CfgStore::bind(std::string& error) {
  module_ = LoadLibraryA("cfgstore.so");
  if (module_ == nullptr) {
    error = "cannot load cfgstore.so from the driver folder (error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  // A missing entry point fails the bind but leaves the module loaded; the destructor releases it.
  const char* missing = settings::BindCfgStoreFunctions(
      module_, *this,
      {"DBGetData", "DBGetDword", "DBGetString", "DBSetData", "DBSetDword", "DBSetString",
       "DBEnumOpen", "DBEnumNext", "DBEnumClose", "DBSetupFolders"});
  if (missing != nullptr) error = std::string("cfgstore.so has no entry point ") + missing;
  return missing == nullptr;
}

}  // namespace pallux::tool
