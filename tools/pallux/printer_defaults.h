// What the driver's installation leaves on a new printer for the programs that read it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/wintypes.h"
#include "tools/pallux/cli.h"

namespace pallux::tool {

// Gives a printer just added (opened with full access) what the driver's installation writes
// by default: the language the driver selects for the model (printer data
// "LogicalPrinter_PDL"), the driver's default device settings as the printer's own, and where
// the driver keeps its margin type in their private part ("_nMarginType").
Outcome storeDriverDefaults(HANDLE printer, const std::string& nameAnsi,
                            const std::filesystem::path& driverDir);

// The driver's settings dialog stores the device settings with the language it writes: after
// "LogicalPrinter_PDL" has changed, the printer's stored settings are the driver's defaults for
// the new language.
Outcome followPrinterLanguage(HANDLE printer, const std::string& nameAnsi);

}  // namespace pallux::tool
