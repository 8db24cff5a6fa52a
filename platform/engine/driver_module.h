// Printer driver modules as the engine loads them: a printer's driver file is loaded, checked
// (a user-mode driver with the entry points every device needs) and enabled once for all the
// devices that use it, and disabled and unloaded when the last of them goes.
#pragma once

#include <memory>

#include "platform/engine/driver_table.h"
#include "platform/engine/winddi.h"

namespace pallux::engine {

struct DriverModule {
  HMODULE module = nullptr;
  std::shared_ptr<const DriverTable> table;
  PFN_DrvDisableDriver disable = nullptr;
  int users = 0;

  template <typename F>
  F entry(ULONG index) const {
    return table->get<F>(index);
  }
};

// The enabled driver module of an open printer, one more user counted. Null with the last error
// set when the printer names no driver file, it does not load, is not a user-mode driver,
// refuses to be enabled or lacks a PDEV or surface entry point.
std::shared_ptr<DriverModule> acquireDriver(HANDLE printer);
// One user fewer; the last disables and unloads the module.
void releaseDriver(const std::shared_ptr<DriverModule>& driver);

}  // namespace pallux::engine
