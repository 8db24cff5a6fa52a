// The loader's record of each module, shared by the module, resource and version code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/loader/module.h"
#include "platform/loader/resource_directory.h"

namespace pallux::loader {

struct Module {
  std::uint32_t handle = 0;
  void* dl = nullptr;             // our reference from dlopen
  const void* linkMap = nullptr;  // identifies the mapped object
  std::uintptr_t loadBias = 0;    // link_map l_addr
  std::filesystem::path path;     // native file
  bool isProgram = false;
  bool pinned = false;  // mapped by the program's own links: never unloaded here
  bool attached = false;
  int refCount = 0;
  PalluxDllMainProc dllMain = nullptr;
  const PalluxExportEntry* exports = nullptr;

  // Resources, read on first use.
  std::once_flag resourcesOnce;
  std::vector<std::uint8_t> resourceCopy;  // when the section could not be used in place
  std::optional<ResourceDirectory> resources;
  DWORD resourceError = ERROR_SUCCESS;
};

// The module a handle names (null handle: the program); null when the handle is unknown.
std::shared_ptr<Module> findModule(HMODULE handle);

// The module's resources, or null with the Windows error to report.
const ResourceDirectory* moduleResources(Module& module, DWORD* error);

// Resolves a module name as LoadLibrary does (path or bare name searched from the caller's
// folder); empty when no file exists.
std::filesystem::path resolveModuleFile(const char* name, const void* callerAddress);

inline HMODULE toHandle(std::uint32_t value) {
  return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(value));
}
inline std::uint32_t fromHandle(HMODULE handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

}  // namespace pallux::loader
