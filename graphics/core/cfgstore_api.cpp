#include "graphics/core/cfgstore_api.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

std::mutex gBindLock;
std::atomic<const CfgStoreApi*> gApi{nullptr};
// Every binding made stays allocated: a reader may still hold the pointer after an unbind.
std::vector<std::unique_ptr<CfgStoreApi>> gBindings;

}  // namespace

bool CfgStoreBind(const std::string& driverFolder) {
  std::lock_guard lock(gBindLock);
  if (gApi.load() != nullptr) return true;
  std::string path = driverFolder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "cfgstore.so";
  auto api = std::make_unique<CfgStoreApi>();
  api->module = LoadLibraryA(path.c_str());
  if (api->module == nullptr) return false;
  const bool ok =
      settings::BindCfgStoreFunctions(api->module, *api,
                                      {"DBEnumClose", "DBEnumNext", "DBEnumOpen", "DBGetData",
                                       "DBGetDword", "DBGetShort", "DBGetString"}) == nullptr;
  if (!ok) {
    FreeLibrary(api->module);
    return false;
  }
  gApi.store(api.get());
  gBindings.push_back(std::move(api));
  return true;
}

const CfgStoreApi* CfgStore() {
  return gApi.load();
}

void CfgStoreUnbind() {
  std::lock_guard lock(gBindLock);
  const CfgStoreApi* api = gApi.exchange(nullptr);
  if (api != nullptr) FreeLibrary(api->module);
}

namespace {

// The printer's level-2 driver information, asked again while it changes size; empty when it
// cannot be read.
std::vector<BYTE> driverInfo(HANDLE printer) {
  if (printer == nullptr) return {};
  DWORD needed = 0;
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
  for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
    std::vector<BYTE> buffer(needed);
    DWORD size = needed;
    if (GetPrinterDriverA(printer, nullptr, 2, buffer.data(), size, &needed)) return buffer;
  }
  return {};
}

}  // namespace

std::string PrinterDriverFolder(HANDLE printer) {
  const std::vector<BYTE> buffer = driverInfo(printer);
  if (buffer.empty()) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
  if (info->pDriverPath == nullptr) return {};
  std::string path = info->pDriverPath;
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string{} : path.substr(0, cut + 1);
}

std::optional<std::string> PrinterDescriptionFile(HANDLE printer) {
  const std::vector<BYTE> buffer = driverInfo(printer);
  if (buffer.empty()) return std::nullopt;
  const char* file = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data())->pDataFile;
  std::string path = file != nullptr ? file : "";
  // A cut path would name some other file.
  if (path.size() >= MAX_PATH) return std::nullopt;
  return path;
}

}  // namespace pallux::render
