// A registry key opened (or created) for one call and closed when the call ends.
#pragma once

#include "platform/store/registry.h"

namespace pallux::settings {

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Opens path below hive, creating missing keys; the registry's result.
  LONG create(HKEY hive, const char* path, DWORD access) {
    DWORD disposition = 0;
    return RegCreateKeyExA(hive, path, 0, nullptr, 0, access, nullptr, &key_, &disposition);
  }

  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace pallux::settings
