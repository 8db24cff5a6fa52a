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
// cannot be read. Asked first with room that mostly does, so that one call of the spooler (one
// store transaction) is enough.
std::vector<BYTE> driverInfo(HANDLE printer) {
  if (printer == nullptr) return {};
  DWORD needed = 1024;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<BYTE> buffer(needed);
    const DWORD room = needed;
    if (GetPrinterDriverA(printer, nullptr, 2, buffer.data(), room, &needed)) return buffer;
    if (needed <= room) return {};  // not a matter of room
  }
  return {};
}

}  // namespace

PrinterDriverFiles PrinterDriverFilesOf(HANDLE printer) {
  PrinterDriverFiles files;
  const std::vector<BYTE> buffer = driverInfo(printer);
  if (buffer.empty()) return files;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
  if (info->pDriverPath != nullptr) {
    const std::string path = info->pDriverPath;
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) files.folder = path.substr(0, cut + 1);
  }
  const std::string data = info->pDataFile != nullptr ? info->pDataFile : "";
  // A cut path would name some other file.
  if (data.size() < MAX_PATH) files.descriptionFile = data;
  return files;
}

std::string PrinterDriverFolder(HANDLE printer) {
  return PrinterDriverFilesOf(printer).folder;
}

}  // namespace pallux::render
