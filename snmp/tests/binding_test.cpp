// snmpstat binds cfgstore and the WinSNMP library from its own folder while it loads, and
// refuses to load when either library or any one entry point is missing. Each case loads a
// copy of the module from a folder holding only what the case provides.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

struct BindingCase {
  const char* name;
  const char* cfgstore;  // folder to take cfgstore.so from; null: none
  const char* winsnmp;   // folder to take winsnmp.so from; null: none
  bool loads;
};

void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kDriver = pallux::testing::driverDir().string();
const std::string kPartialCfgstore = PALLUX_SNMPSTAT_STUBS "/cfgstore";
const std::string kPartialWinsnmp = PALLUX_SNMPSTAT_STUBS "/winsnmp";

class Binding : public ::testing::TestWithParam<BindingCase> {
 protected:
  pallux::testing::TempRoot root_;
};

TEST_P(Binding, LoadsOnlyWithEverythingBeside) {
  const BindingCase& c = GetParam();
  fs::path folder = root_.path() / "drivers";
  fs::create_directories(folder);
  fs::copy_file(fs::path(kDriver) / "snmpstat.so", folder / "snmpstat.so");
  if (c.cfgstore != nullptr)
    fs::copy_file(fs::path(c.cfgstore) / "cfgstore.so", folder / "cfgstore.so");
  if (c.winsnmp != nullptr)
    fs::copy_file(fs::path(c.winsnmp) / "winsnmp.so", folder / "winsnmp.so");

  SetLastError(0);
  HMODULE module = LoadLibraryA((folder / "snmpstat.so").c_str());
  if (c.loads) {
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "PxcMIBRequest"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  } else {
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
    // Nothing it bound stays loaded.
    EXPECT_EQ(GetModuleHandleA("cfgstore.so"), nullptr);
    EXPECT_EQ(GetModuleHandleA("winsnmp.so"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Binding,
    ::testing::Values(BindingCase{"Complete", kDriver.c_str(), kDriver.c_str(), true},
                      BindingCase{"NoCfgstore", nullptr, kDriver.c_str(), false},
                      BindingCase{"NoWinsnmp", kDriver.c_str(), nullptr, false},
                      BindingCase{"CfgstoreWithoutDBGetPath", kPartialCfgstore.c_str(),
                                  kDriver.c_str(), false},
                      BindingCase{"WinsnmpWithoutSnmpEntityToStr", kDriver.c_str(),
                                  kPartialWinsnmp.c_str(), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
