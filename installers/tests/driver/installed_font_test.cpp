// The driver sees what the installers write: a host soft font installed through InstallFont
// appears in the printer's device font list, with its metrics and its residency.
#include <filesystem>
#include <fstream>

#include "graphics/font/font_list.h"
#include "graphics/font/tests/font_fixture.h"
#include "installers/common/binding.h"
#include "installers/common/files.h"
#include "installers/common/info_file.h"
#include "installers/common/session.h"
#include "installers/common/text.h"
#include "installers/pcl/fontvault_install.h"
#include "installers/pcl/soft_font.h"
#include "installers/tests/soft_font_builder.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"

namespace pallux::render::testing {
namespace {

namespace inst = pallux::installers;

class InstalledFontTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    const std::string cfg = (pallux::testing::driverDir() / "cfgstore.so").string();
    ASSERT_TRUE(inst::BindCfgStoreFrom(cfg.c_str()));
    inst::Session& s = inst::CurrentSession();
    s = inst::Session{};
    inst::CopyField(s.printer, "Pcl");
    s.model = 55;
    s.flags = 0x0E;
  }
  void TearDown() override {
    inst::CurrentSession() = inst::Session{};
    inst::UnbindCfgStore();
    FontTest::TearDown();
  }
};

TEST_F(InstalledFontTest, HostSoftFontInstalledThroughTheInstallerIsADeviceFont) {
  HANDLE printer = addFontPrinter("Pcl");
  const std::string hostFolder = inst::DataFolder(DB_FOLDER_FONTS_PCL);
  ASSERT_TRUE(inst::EnsureFolder(hostFolder));
  ASSERT_TRUE(inst::EnsureFolder("C:\\TEMP"));

  // A soft font of glyphs FreeType renders, in the host font folder, and its metric file.
  pallux::installers::testing::RenderedFont rendered(pallux::installers::testing::kDejaVuSans, 24);
  pallux::installers::testing::SoftFontHeader header;
  const std::string font =
      pallux::installers::testing::softFont(header, {rendered.glyph('A'), rendered.glyph('x')});
  const std::string fontPath = hostFolder + "\\DV.SFP";
  std::ofstream(pallux::fs::toNative(fontPath), std::ios::binary) << font;
  inst::FontRecord record{};
  record.type = 1;
  inst::CopyField(record.file, fontPath);
  ASSERT_EQ(inst::PclFontToMetricFile(&record, "C:\\TEMP\\DV.PFM", 0), 1);
  inst::CopyField(record.metricFile, "C:\\TEMP\\DV.PFM");
  ASSERT_EQ(inst::InstallPclFont("Pcl", "", &record), 1);

  DevmodeFull settings = settingsFor(kPdlWordPcl);
  DeviceFontList* list = DeviceFontListLoad(printer, "Pcl", model(), &settings);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);  // the model's resident PCL font, then the installed one
  const DeviceFont& installed = list->fonts[1];
  EXPECT_EQ(installed.kind, kDeviceFontHost);
  EXPECT_EQ(installed.id, 1000);
  EXPECT_EQ(std::string(installed.text), fontPath);
  EXPECT_EQ(familyOf(installed), "DejaVu Test");
  EXPECT_EQ(installed.residency, kResidencyNotResident);

  // Kept resident in the printer: the driver sees the marker.
  inst::FontRecord resident = record;
  resident.flags = 4;
  ASSERT_EQ(inst::UpdateInfoFont("Pcl", "", &record, &resident, 4), 1);
  DeviceFontListFree(nullptr, 0);
  list = DeviceFontListLoad(printer, "Pcl", model(), &settings);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 2u);
  EXPECT_EQ(list->fonts[1].residency, kResidencyResident);

  // Deleted again: the list shrinks with the count.
  ASSERT_EQ(inst::UpdateInfoFont("Pcl", "", &record, nullptr, 512), 1);
  DeviceFontListFree(nullptr, 0);
  list = DeviceFontListLoad(printer, "Pcl", model(), &settings);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 1u);
}

}  // namespace
}  // namespace pallux::render::testing
