#include "tools/pallux/cfgstore_api.h"

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"

namespace pallux::tool {

CfgStore::~CfgStore() {
  if (module_ != nullptr) FreeLibrary(module_);
}

namespace {

template <typename Fn>
bool bindOne(HMODULE module, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(GetProcAddress(module, name));
  if (out == nullptr) error = std::string("cfgstore.so has no entry point ") + name;
  return out != nullptr;
}

}  // namespace

bool CfgStore::bind(std::string& error) {
  module_ = LoadLibraryA("cfgstore.so");
  if (module_ == nullptr) {
    error = "cannot load cfgstore.so from the driver folder (error " +
            std::to_string(GetLastError()) + ")";
    return false;
  }
  return bindOne(module_, "DBGetData", getData, error) &&
         bindOne(module_, "DBGetDword", getDword, error) &&
         bindOne(module_, "DBGetString", getString, error) &&
         bindOne(module_, "DBSetData", setData, error) &&
         bindOne(module_, "DBSetDword", setDword, error) &&
         bindOne(module_, "DBSetString", setString, error) &&
         bindOne(module_, "DBEnumOpen", enumOpen, error) &&
         bindOne(module_, "DBEnumNext", enumNext, error) &&
         bindOne(module_, "DBEnumClose", enumClose, error) &&
         bindOne(module_, "DBSetupFolders", setupFolders, error);
}

}  // namespace pallux::tool
