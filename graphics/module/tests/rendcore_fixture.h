// rendcore.so loaded through the platform's loader, enabled as the engine enables it, with
// printers whose driver file is the real rendcore.so beside cfgstore.so.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "graphics/core/devmode_private.h"
#include "graphics/core/pdev.h"
#include "graphics/core/tests/core_fixture.h"
#include "platform/engine/winddi.h"

namespace pallux::render::testing {

struct Enabled {
  DHPDEV handle = nullptr;
  HDEV hdev = nullptr;
  GDIINFO gdi{};
  DEVINFO devInfo{};
  PDEV* pdev() const { return PdevFrom(handle); }
};

class RendcoreTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A printer of a sample model (or of a description file given by its path) whose driver is the
  // built rendcore.so (or a driver file in the given folder, for a folder without cfgstore).
  HANDLE addDriverPrinter(const std::string& name, const std::string& model,
                          const std::string& port = "FILE:", const std::string& driverFolder = {});

  // The printer's defaults as the driver makes them, for tests that pass full settings.
  std::unique_ptr<DevmodeFull> defaults(HANDLE printer, const std::string& name);

  Enabled enablePdev(HANDLE printer, DevmodeFull* settings = nullptr);
  void disablePdev(Enabled& e);

  template <typename F>
  F entry(ULONG index) const {
    auto it = entries_.find(index);
    return it == entries_.end() ? nullptr : reinterpret_cast<F>(it->second);
  }

  HMODULE module_ = nullptr;
  PFN_DrvQueryDriverInfo query_ = nullptr;
  PFN_DrvEnableDriver enableDriver_ = nullptr;
  PFN_DrvDisableDriver disableDriver_ = nullptr;
  DRVENABLEDATA data_{};
  std::map<ULONG, PFN> entries_;
  bool enabled_ = false;
  int printers_ = 0;

  void enableDriver();
  void disableDriver();
};

}  // namespace pallux::render::testing
