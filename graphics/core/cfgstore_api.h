// rendcore's binding of the settings database: cfgstore is loaded from the driver folder at run
// time and its entry points are taken by name, once per process.
#pragma once

#include <optional>
#include <string>

#include "platform/base/wintypes.h"
#include "settings/cfgstore_functions.h"

namespace pallux::render {

struct CfgStoreApi : settings::CfgStoreFunctions {
  HMODULE module = nullptr;
};

// Loads "cfgstore.so" from the folder and binds the entry points (EnumClose, EnumNext, EnumOpen,
// GetData, GetDword, GetShort and GetString must be there), unless that was done before. False
// (with the library released again) when the library or an entry point is missing; the next call
// then tries again.
bool CfgStoreBind(const std::string& driverFolder);

// The bound entry points, null before a successful bind. They do not change once bound.
const CfgStoreApi* CfgStore();

// Releases the library (driver disable).
void CfgStoreUnbind();

// What the driver reads of the printer's level-2 driver information: the folder of its driver
// file (empty when it cannot be read) and its description file, the driver data file, as
// cfgstore looks it up for the description-file store (none when it cannot be read or its name
// is too long).
struct PrinterDriverFiles {
  std::string folder;
  std::optional<std::string> descriptionFile;
};
PrinterDriverFiles PrinterDriverFilesOf(HANDLE printer);

// The folder of the printer's driver file (level-2 driver information), empty when it cannot
// be read.
std::string PrinterDriverFolder(HANDLE printer);

}  // namespace pallux::render
