/*
 * Sets up the surroundings a rendcore test runs in and registers printers through the ordinary
 * spooler calls. The path of a description file travels as the driver's data file, and load()
 * later asks for the model by printer handle and name. SetUp has to come before any printer is
 * added, because the driver folder and the FILE: port are made there. The cache of model
 * descriptions outlives a single test, so it is emptied at both ends.
 */
#include "graphics/core/tests/core_fixture.h"

#include <filesystem>
#include <fstream>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/phd_load.h"
#include "platform/spooler/winspool.h"

namespace pallux::render::testing {

std::string modelPath(const std::string& modelName) {
  return std::string(PALLUX_MODELS_DIR) + "/" + modelName + ".phd";
}

void CoreTest::SetUp() {
  root_ = std::make_unique<pallux::testing::TempRoot>();
  // A fatal failure here makes gtest skip the test body, though TearDown still runs.
  ASSERT_TRUE(CfgStoreBind(pallux::testing::driverDir().string())) << "cfgstore.so did not bind";
  ModelDescCacheClear();
  driverFolder_ = (root_->path() / "driver").string() + "/";
  std::filesystem::create_directories(driverFolder_);
  pallux::spooler::addPort("FILE:", "Local Port", (root_->path() / "out.prn").string());
}

void CoreTest::TearDown() {
  ModelDescCacheClear();
  root_.reset();
}

HANDLE CoreTest::addPrinter(const std::string& name, const std::string& phdPath) {
  // The driver name comes from the printer name, so two printers in one test can carry different
  // models.
  std::string driverName = "Pallux " + name;
  std::string environment = "Windows x64";
  std::string driverPath = driverFolder_ + "rendcore.so";
  std::string data = phdPath;
  std::string config = driverFolder_ + "ui.so";
  DRIVER_INFO_2A driver{3,           driverName.data(), environment.data(), driverPath.data(),
                        data.data(), config.data()};
  EXPECT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<BYTE*>(&driver)));
  std::string printer = name;
  std::string port = "FILE:";
  std::string processor = "WinPrint";
  std::string datatype = "RAW";
  PRINTER_INFO_2A info{};
  info.pPrinterName = printer.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE handle = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  EXPECT_NE(handle, nullptr) << "AddPrinterA failed for " << name;
  return handle;
}

HANDLE CoreTest::addPrinterWithText(const std::string& name, const std::string& phdText) {
  std::filesystem::path file = root_->path() / ("model" + std::to_string(++files_) + ".phd");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // printer is registered.
  std::ofstream(file, std::ios::binary) << phdText;
  return addPrinter(name, file.string());
}

void CoreTest::setDword(HANDLE printer, const std::string& section, const std::string& key,
                        DWORD value) {
  // "INTL" and "iCountry" become the value name "INTL_iCountry".
  std::string name = section + "_" + key;
  ASSERT_EQ(SetPrinterDataA(printer, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
            0u);
}

void CoreTest::setString(HANDLE printer, const std::string& section, const std::string& key,
                         const std::string& value) {
  std::string name = section + "_" + key;
  std::string text = value;
  ASSERT_EQ(SetPrinterDataA(printer, name.data(), REG_SZ, reinterpret_cast<BYTE*>(text.data()),
                            static_cast<DWORD>(text.size() + 1)),
            0u);
}

void CoreTest::deleteValue(HANDLE printer, const std::string& section, const std::string& key) {
  std::string name = section + "_" + key;
  // The result is ignored, so deleting an absent value does not fail the test.
  DeletePrinterDataA(printer, name.data());
}

std::shared_ptr<const ModelDesc> CoreTest::load(HANDLE printer, const std::string& name) {
  return ModelDescGet(printer, name.c_str(), true);
}

DevmodeContext CoreTest::context(HANDLE printer, const std::string& name) {
  DevmodeContext ctx;
  ctx.printer = printer;
  ctx.model = load(printer, name);
  return ctx;
}

}  // namespace pallux::render::testing
