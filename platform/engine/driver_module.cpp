/*
 * Keeps one shared, counted record for each enabled printer driver, in a map keyed by module
 * handle. Acquiring finds the printer's driver path, loads the file and then, under the mutex,
 * either counts one more user or checks and enables the driver. Each successful acquire needs one
 * release, because the count, not the shared_ptr, decides when the driver is disabled and
 * unloaded.
 */
#include "platform/engine/driver_module.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace pallux::engine {
namespace {

std::mutex& driversMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<HMODULE, std::shared_ptr<DriverModule>>& drivers() {
  static std::unordered_map<HMODULE, std::shared_ptr<DriverModule>> map;
  return map;
}

}  // namespace

// The lock is held through disable and unload, so no acquire can meet a half-disabled driver. With
// two users the first release leaves 1 and returns; the second reaches 0. The caller's pointer
// keeps the record alive after the erase.
void releaseDriver(const std::shared_ptr<DriverModule>& driver) {
  std::lock_guard lock(driversMutex());
  if (--driver->users > 0) return;
  drivers().erase(driver->module);
  if (driver->disable != nullptr) driver->disable();
  FreeLibrary(driver->module);
}

std::shared_ptr<DriverModule> acquireDriver(HANDLE printer) {
  const std::vector<BYTE> buffer = spooler::detail::driverInfo2(printer);
  if (buffer.empty()) return nullptr;
  DRIVER_INFO_2W info;
  std::memcpy(&info, buffer.data(), sizeof info);
  if (info.pDriverPath == nullptr || info.pDriverPath[0] == 0) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  HMODULE module = LoadLibraryW(info.pDriverPath);
  if (module == nullptr) return nullptr;

  std::lock_guard lock(driversMutex());
  if (auto it = drivers().find(module); it != drivers().end()) {
    FreeLibrary(module);  // the registered driver holds its own reference
    ++it->second->users;
    return it->second;
  }
  // The error code is set after FreeLibrary, which could overwrite it.
  auto refuse = [&](DWORD code) -> std::shared_ptr<DriverModule> {
    FreeLibrary(module);
    SetLastError(code);
    return nullptr;
  };
  // A driver that answers the query must be a user-mode driver.
  if (auto query =
          reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(module, "DrvQueryDriverInfo"))) {
    DWORD value = 0, size = 0;
    if (!query(DRVQUERY_USERMODE, &value, sizeof value, &size) || value != 1)
      return refuse(ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  if (enable == nullptr) return refuse(ERROR_PROC_NOT_FOUND);
  DRVENABLEDATA data{};
  // Cleared so that a code found after a failed enable is not left over from an earlier call.
  SetLastError(ERROR_SUCCESS);
  if (!enable(ENGINE_DDI_VERSION, sizeof data, &data)) {
    DWORD code = GetLastError();
    return refuse(code != ERROR_SUCCESS ? code : ERROR_UNKNOWN_PRINTER_DRIVER);
  }
  auto driver = std::make_shared<DriverModule>();
  driver->module = module;
  driver->users = 1;
  driver->table = std::make_shared<const DriverTable>(data.pdrvfn, data.c);
  driver->disable =
      reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module, "DrvDisableDriver"));
  // The exported function wins; the driver's table is only the fallback.
  if (driver->disable == nullptr)
    driver->disable = driver->entry<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver);
  // The driver is already enabled here, so a missing entry means disabling it before the unload.
  for (ULONG index : {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                      INDEX_DrvEnableSurface, INDEX_DrvDisableSurface}) {
    if ((*driver->table)[index] == nullptr) {
      if (driver->disable != nullptr) driver->disable();
      return refuse(ERROR_PROC_NOT_FOUND);
    }
  }
  // Registered only after every check, so a refused driver never enters the map.
  drivers().emplace(module, driver);
  return driver;
}

}  // namespace pallux::engine
