// A host PCL soft font as a user installs it and prints with it: the font converted and
// installed through the PCL installer's exports, text printed in its face with `pallux print`.
// A font the printer does not keep goes into every job once; one marked as kept resident in the
// printer is selected by its id and never sent again. Both hold for a TrueType face that the
// user's substitution table replaces by the soft font.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/job/tests/pcl_sides.h"
#include "installers/common/records.h"
#include "installers/pcl/soft_font.h"
#include "installers/tests/soft_font_builder.h"
#include "platform/fs/path.h"
#include "platform/loader/module.h"
#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace {

namespace inst = pallux::installers;
namespace stdfs = std::filesystem;

using InstallFontFn = int(WINAPI*)(LPCSTR, LPCSTR, inst::FontRecord*);
using UpdateInfoFontFn = int(WINAPI*)(LPCSTR, LPCSTR, inst::FontRecord*, inst::FontRecord*, int);

constexpr char kPrinter[] = "Soft Office";
constexpr int kUpdateResident = 4;
constexpr int kFlagResident = 4;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HostFontsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto added = pallux({"printer", "add", kPrinter, "--model", "PX-5200"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
  }
  void TearDown() override {
    if (fontvault_ != nullptr) FreeLibrary(fontvault_);
  }

  pallux::testing::ProgramResult pallux(const std::vector<std::string>& args) {
    return pallux::testing::runProgram(pallux::testing::driverDir() / "pallux", args);
  }

  // One text job in `face`; its bytes.
  std::string printText(const std::string& face) {
    const stdfs::path job = root_.path() / "output" / "FILE.prn";
    stdfs::remove(job);
    const auto run = pallux(
        {"print", "--printer", kPrinter, "--text", text_.string(), "--font", face, "--size", "12"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(job, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  template <typename Fn>
  Fn installerEntry(const char* name) {
    if (fontvault_ == nullptr) {
      const std::string path = (pallux::testing::driverDir() / "fontvault.so").string();
      fontvault_ = LoadLibraryA(path.c_str());
    }
    EXPECT_NE(fontvault_, nullptr);
    return fontvault_ == nullptr ? nullptr : reinterpret_cast<Fn>(GetProcAddress(fontvault_, name));
  }

  pallux::testing::TempRoot root_;
  stdfs::path text_;
  HMODULE fontvault_ = nullptr;
};

TEST_F(HostFontsE2E, ResidentFontIsSelectedByItsIdAndOthersAreSentOnceAJob) {
  // The user's soft font (glyphs FreeType renders), copied into the data folder's PCL font
  // folder, and the metric file made of it, as the installer's dialog does.
  inst::testing::RenderedFont rendered(inst::testing::kDejaVuSans, 50);
  ASSERT_TRUE(rendered.ok());
  const std::string font = inst::testing::softFont(
      inst::testing::SoftFontHeader{},
      {rendered.glyph('H'), rendered.glyph('o'), rendered.glyph('s'), rendered.glyph('t')});
  const std::string file = "C:\\$pDriver\\Fonts\\PCL\\HOST.SFP";
  stdfs::create_directories(pallux::fs::toNative("C:\\$pDriver\\Fonts\\PCL"));
  stdfs::create_directories(pallux::fs::toNative("C:\\TEMP"));
  std::ofstream(pallux::fs::toNative(file), std::ios::binary) << font;
  inst::FontRecord record{};
  record.type = 1;  // on the host
  std::snprintf(record.file, sizeof record.file, "%s", file.c_str());
  ASSERT_EQ(inst::PclFontToMetricFile(&record, "C:\\TEMP\\HOST.PFM", 0), 1);
  std::snprintf(record.metricFile, sizeof record.metricFile, "%s", "C:\\TEMP\\HOST.PFM");
  auto install = installerEntry<InstallFontFn>("_InstallFont@12");
  ASSERT_NE(install, nullptr);
  ASSERT_EQ(install(kPrinter, "", &record), 1);
  ASSERT_EQ(record.id, 1000);

  // The user's substitution table prints the TrueType face DejaVu Sans in the soft font.
  for (const auto& [key, value] :
       {std::pair{"Accessed", "TRUE"}, std::pair{"1", "DejaVu Sans,DejaVu Test"}}) {
    const auto set = pallux({"data", "set", kPrinter, "FontSubstitutionPCL", key, value});
    ASSERT_EQ(set.exitCode, 0) << set.err;
  }
  const std::string faces[] = {"DejaVu Test", "DejaVu Sans"};

  // The text twice in one job.
  text_ = root_.path() / "host.txt";
  std::ofstream(text_, std::ios::binary) << "Host\nHost\n";
  const std::string select = "\x1b(1000X";
  for (int job = 1; job <= 2; ++job) {
    const std::string& face = faces[job - 1];
    SCOPED_TRACE("not resident, job " + std::to_string(job) + " in " + face);
    const std::string bytes = printText(face);
    EXPECT_EQ(count(bytes, font), 1u) << "the font goes into the job once";
    EXPECT_EQ(count(bytes, "\x1b*c1000D" + font), 1u);
    EXPECT_GE(count(bytes, select), 1u);
    EXPECT_EQ(count(bytes, "Host"), 2u);
    EXPECT_EQ(pallux::render::testing::Pcl5Sides(bytes), 1);
  }

  // Kept resident in the printer.
  auto update = installerEntry<UpdateInfoFontFn>("_UpdateInfoFont@20");
  ASSERT_NE(update, nullptr);
  inst::FontRecord resident = record;
  resident.flags = kFlagResident;
  ASSERT_EQ(update(kPrinter, "", &record, &resident, kUpdateResident), 1);
  for (int job = 1; job <= 2; ++job) {
    const std::string& face = faces[job - 1];
    SCOPED_TRACE("resident, job " + std::to_string(job) + " in " + face);
    const std::string bytes = printText(face);
    EXPECT_EQ(count(bytes, font.substr(0, 64)), 0u) << "the printer keeps the font";
    EXPECT_EQ(count(bytes, "\x1b*c1000D"), 0u);
    EXPECT_GE(count(bytes, select), 1u);
    EXPECT_EQ(count(bytes, "Host"), 2u);
    EXPECT_EQ(pallux::render::testing::Pcl5Sides(bytes), 1);
  }
}

}  // namespace
