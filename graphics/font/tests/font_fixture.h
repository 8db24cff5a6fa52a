// Fixture of the device-font tests: a fresh root with cfgstore bound and the driver enabled (so
// the cache runs under its lock), a test model whose resource library holds resident-font
// records, and writers for the installed-item values the font installers would leave.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/driver_state.h"
#include "graphics/core/tests/core_fixture.h"
#include "graphics/font/font_list.h"
#include "graphics/font/tests/font_record_builder.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"

namespace pallux::render::testing {

// The test model: PostScript resident fonts 301 to 306 (303's resource is too short, 305 has
// none) and PCL ones 310 and 311 (only 311 has a resource).
inline const char* kFontModelText =
    "[General]\n"
    "ModelName=PX-T1\n"
    "ModelDLL=PXTFONT.DLL\n"
    "[Fonts]\n"
    "301=Times,Roman,0,TIMESR,1\n"
    "302=courier,Regular,0,COUR,1\n"
    "303=Broken,Regular,0,BROKEN,1\n"
    "304=Bookman,Light,0,BOOKL,1\n"
    "305=Missing,Regular,0,MISS,1\n"
    "306=Helvetica,Regular,0,HELV,1\n"
    "310=CG Times,Regular,0,CGT,2\n"
    "311=Courier,Regular,0,COURP,2\n";

constexpr char kHostSection[] = "HostInfo\\PX-T1";

class FontTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_TRUE(DriverStateEnable());
    std::filesystem::copy_file(PALLUX_FONT_MODEL_LIBRARY,
                               std::filesystem::path(driverFolder()) / "PXTFONT.so");
    HMODULE cfg = CfgStore()->module;
    setData_ = reinterpret_cast<PFN_DBSetData>(GetProcAddress(cfg, "DBSetData"));
    setString_ = reinterpret_cast<PFN_DBSetString>(GetProcAddress(cfg, "DBSetString"));
    setDwordFn_ = reinterpret_cast<PFN_DBSetDword>(GetProcAddress(cfg, "DBSetDword"));
    ASSERT_NE(setData_, nullptr);
    ASSERT_NE(setString_, nullptr);
    ASSERT_NE(setDwordFn_, nullptr);
  }
  void TearDown() override {
    DeviceFontListFree(nullptr, 0);
    DriverStateDisable();
    CoreTest::TearDown();
  }

  HANDLE addFontPrinter(const std::string& name, const std::string& text = kFontModelText) {
    HANDLE printer = addPrinterWithText(name, text);
    models_.push_back(load(printer, name));
    return printer;
  }
  const ModelDesc* model() const { return models_.back().get(); }

  static DevmodeFull settingsFor(WORD pdl, short quality = 600) {
    DevmodeFull settings{};
    settings.priv.PdlWord = pdl;
    settings.pub.dmPrintQuality = quality;
    return settings;
  }

  static std::vector<std::uint8_t> fontValue(const std::string& text,
                                             const std::vector<std::uint8_t>& record) {
    std::vector<std::uint8_t> value(text.begin(), text.end());
    value.push_back(';');
    value.insert(value.end(), record.begin(), record.end());
    return value;
  }

  // Host store (machine registry) values of the model section.
  void setHostData(HANDLE printer, const std::string& key, const std::vector<std::uint8_t>& value) {
    ASSERT_EQ(setData_(printer, DB_STORE_HOST_FONTS, kHostSection, key.c_str(), value.data(),
                       static_cast<DWORD>(value.size())),
              0u);
  }
  void setHostString(HANDLE printer, const std::string& key, const std::string& value) {
    ASSERT_EQ(setString_(printer, DB_STORE_HOST_FONTS, kHostSection, key.c_str(), value.c_str()),
              0u);
  }
  void setHostDword(HANDLE printer, const std::string& key, DWORD value) {
    ASSERT_EQ(setDwordFn_(printer, DB_STORE_HOST_FONTS, kHostSection, key.c_str(), value), 0u);
  }
  // A printer-data blob "section_key".
  void setPrinterBlob(HANDLE printer, const std::string& section, const std::string& key,
                      std::vector<std::uint8_t> value) {
    std::string name = section + "_" + key;
    ASSERT_EQ(SetPrinterDataA(printer, name.data(), REG_BINARY, value.data(),
                              static_cast<DWORD>(value.size())),
              0u);
  }

  // A host font installed for the model: its value, with the list and count left to the test.
  void addHostFont(HANDLE printer, const std::string& prefix, const std::string& id,
                   const RecordSpec& spec, const std::string& file) {
    setHostData(printer, prefix + "_" + id,
                fontValue("0,FONT" + id + ".PFM," + file, BuildRecord(spec)));
  }

  static std::string familyOf(const DeviceFont& font) {
    const IFIMETRICS* m = font.metrics.get();
    std::string out;
    for (const char16_t* c = IfiText(m, m->dpwszFamilyName); *c != 0; ++c)
      out.push_back(static_cast<char>(*c));
    return out;
  }

  PFN_DBSetData setData_ = nullptr;
  PFN_DBSetString setString_ = nullptr;
  PFN_DBSetDword setDwordFn_ = nullptr;
  std::vector<std::shared_ptr<const ModelDesc>> models_;
};

}  // namespace pallux::render::testing
