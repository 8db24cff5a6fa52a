/*
 * Loads the driver library once, then for each test looks up its three exports, enables it and
 * turns the function table it returns into a map from index to entry point. Through that map the
 * helpers open and close device contexts on printers installed with this driver. Opening one plays
 * the engine's part in a fixed order: create the device, enable the context, attach it to the
 * device, complete it. The driver must be enabled before any context, because the map is filled at
 * that point.
 */
#include "rendcore_fixture.h"

#include <cstring>

#include "graphics/core/devmode.h"
#include "platform/base/codepage.h"
#include "platform/engine/engine_internal.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "tests/support/temp_root.h"

namespace pallux::render::testing {

void RendcoreTest::SetUp() {
  CoreTest::SetUp();
  // Loaded once for the whole program, as an engine keeps a driver it uses; each test enables
  // and disables it.
  static HMODULE module =
      LoadLibraryA((pallux::testing::driverDir() / "rendcore.so").string().c_str());
  module_ = module;
  ASSERT_NE(module_, nullptr) << "rendcore.so did not load from " << pallux::testing::driverDir();
  query_ = reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(module_, "DrvQueryDriverInfo"));
  enableDriver_ = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module_, "DrvEnableDriver"));
  disableDriver_ =
      reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module_, "DrvDisableDriver"));
  ASSERT_NE(query_, nullptr);
  ASSERT_NE(enableDriver_, nullptr);
  ASSERT_NE(disableDriver_, nullptr);
  enableDriver();
}

void RendcoreTest::TearDown() {
  disableDriver();
  CoreTest::TearDown();
}

void RendcoreTest::enableDriver() {
  data_ = {};
  ASSERT_TRUE(enableDriver_(ENGINE_DDI_VERSION, sizeof(DRVENABLEDATA), &data_));
  enabled_ = true;
  entries_.clear();
  // Tests find entry points in this map through entry(), which gives null for an index the driver
  // did not list.
  for (ULONG i = 0; i < data_.c; ++i) entries_[data_.pdrvfn[i].iFunc] = data_.pdrvfn[i].pfn;
}

void RendcoreTest::disableDriver() {
  // GoogleTest runs TearDown even after a fatal failure in SetUp, when the export may still be
  // null. The flag covers that case, and tests that disable the driver themselves.
  if (enabled_) disableDriver_();
  enabled_ = false;
}

HANDLE RendcoreTest::addDriverPrinter(const std::string& name, const std::string& model,
                                      const std::string& port, const std::string& driverFolder) {
  std::string folder = driverFolder.empty() ? pallux::testing::driverDir().string() : driverFolder;
  // The counter gives each printer of a test its own driver name, so two printers can use driver
  // files from different folders.
  std::string driverName = "Pallux rendcore " + std::to_string(++printers_);
  std::string environment = "Windows x64";
  std::string driverPath = folder + "/rendcore.so";
  std::string data = model.find('/') == std::string::npos ? modelPath(model) : model;
  std::string config = folder + "/ui.so";
  DRIVER_INFO_2A driver{3,           driverName.data(), environment.data(), driverPath.data(),
                        data.data(), config.data()};
  EXPECT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  std::string printer = name;
  std::string portName = port;
  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = printer.data();
  info.pPortName = portName.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  EXPECT_NE(handle, nullptr) << "AddPrinterA failed for " << name;
  return handle;
}

std::unique_ptr<DevmodeFull> RendcoreTest::defaults(HANDLE printer, const std::string& name) {
  auto out = std::make_unique<DevmodeFull>();
  DevmodeContext ctx = context(printer, name);
  std::u16string wide = pallux::base::ansiToWide(name);
  EXPECT_TRUE(DevmodeFillDefaults(ctx, wide.c_str(), out.get()));
  return out;
}

Enabled RendcoreTest::enablePdev(HANDLE printer, DevmodeFull* settings) {
  Enabled e;
  auto enable = entry<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  e.hdev = pallux::engine::createDevice();
  e.handle = enable(settings == nullptr ? nullptr : &settings->pub, nullptr, 0, nullptr,
                    sizeof(GDIINFO), reinterpret_cast<ULONG*>(&e.gdi), sizeof(DEVINFO), &e.devInfo,
                    e.hdev, nullptr, printer);
  // A refused enable leaves no context to attach, so the device made for it is deleted here. The
  // caller gets both handles null, and disablePdev does nothing with such a result.
  if (e.handle == nullptr) {
    pallux::engine::deleteDevice(e.hdev);
    e.hdev = nullptr;
    return e;
  }
  pallux::engine::setDevicePdev(e.hdev, e.handle);
  complete(e.handle, e.hdev);
  return e;
}

// The context goes first, while the device it was enabled with still exists. Clearing the record
// makes a second call do nothing.
void RendcoreTest::disablePdev(Enabled& e) {
  if (e.handle != nullptr) entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(e.handle);
  if (e.hdev != nullptr) pallux::engine::deleteDevice(e.hdev);
  e = Enabled{};
}

}  // namespace pallux::render::testing
