// The printers folder's extension of a driver folder, registered as the driver's installation
// registers it when a printer is added.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/wintypes.h"
#include "tools/pallux/cfgstore_api.h"
#include "tools/pallux/cli.h"

namespace pallux::tool {

class FolderExtension {
 public:
  FolderExtension() = default;
  ~FolderExtension();
  FolderExtension(const FolderExtension&) = delete;
  FolderExtension& operator=(const FolderExtension&) = delete;

  // Loads the extension of the driver folder and finds its registration entry points; loaded
  // before the printer is added, so a missing extension leaves nothing half done.
  Outcome load(const std::filesystem::path& driverDir);
  // The extension's classes and handlers (machine-wide, else the user's own classes), and the
  // print-file types where the printer offers the quick-print tool and the machine has not
  // had them yet (recorded as the machine setting General RegisterFileType = 1). Every run
  // writes the same values.
  void registerFor(CfgStore& cfg, HANDLE printer, const std::string& port);

 private:
  HMODULE module_ = nullptr;
  FARPROC registerClass_ = nullptr;
  FARPROC registerFileTypes_ = nullptr;
};

}  // namespace pallux::tool
