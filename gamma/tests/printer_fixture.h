// A printer for the editor's tests: a driver whose description file the test writes, one
// printer on it, in a fresh root; the built cfgstore in the driver folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/path.h"
#include "platform/spooler/winspool.h"
#include "tests/support/driver_printers.h"
#include "tests/support/temp_root.h"

namespace pallux::gamma::testing {

class PrinterFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPrinter = "Gamma Printer";

  // The printer on a description file with this text.
  void addPrinter(const std::string& description, const char* name = kPrinter) {
    std::ofstream(root_.path() / (std::string(name) + ".phd")) << description;
    const std::string failure = pallux::testing::addDriverPrinter(
        {name, name, 0}, pallux::testing::driverDir().string(), root_.path().string());
    ASSERT_EQ(failure, "");
  }

  HANDLE open(ACCESS_MASK access = PRINTER_ALL_ACCESS, const char* name = kPrinter) {
    std::string n = name;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterA(n.data(), &h, &defaults)) << name;
    return h;
  }

  void setDword(const std::string& value, DWORD v) {
    HANDLE h = open();
    std::string n = value;
    ASSERT_EQ(SetPrinterDataA(h, n.data(), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0u);
    ClosePrinter(h);
  }

  // A printer-data value's bytes; "<none>" when it is not there.
  std::string data(const std::string& value, DWORD* type = nullptr) {
    HANDLE h = open();
    std::string n = value;
    char bytes[512];
    DWORD needed = 0, t = 0;
    DWORD rc =
        GetPrinterDataA(h, n.data(), &t, reinterpret_cast<BYTE*>(bytes), sizeof bytes, &needed);
    ClosePrinter(h);
    if (type != nullptr) *type = t;
    return rc == 0 ? std::string(bytes, needed) : "<none>";
  }

  DWORD dword(const std::string& value) {
    std::string bytes = data(value);
    if (bytes.size() != 4) return 0xDEADBEEF;
    DWORD v;
    std::memcpy(&v, bytes.data(), 4);
    return v;
  }

  // The driver folder in Windows form, with its separator, where cfgstore.dll is found.
  static std::string driverFolder() {
    return pallux::fs::toWindows(pallux::testing::driverDir()) + "\\";
  }

  pallux::testing::TempRoot root_;
};

}  // namespace pallux::gamma::testing
