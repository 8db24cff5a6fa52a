// Fixture of the installers' tests: a fresh root (a "host") with cfgstore bound and a printer
// whose description file gives the model name and number, printing to a FILE: port whose file
// the tests read. Message boxes are recorded instead of shown. A second host is a second root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "installers/common/records.h"
#include "platform/base/wintypes.h"
#include "tests/support/temp_root.h"

namespace pallux::installers::testing {

constexpr char kPrinter[] = "Office";
constexpr char kModelName[] = "PX-T1";
constexpr char kHostSection[] = "HostInfo\\PX-T1";

struct ShownMessage {
  std::string text;
  std::string caption;
  UINT type;
};

// One computer: its own root, printer and output file.
class Host {
 public:
  explicit Host(int model);
  ~Host();
  // Makes this host's root the current one.
  void enter() const;
  const std::filesystem::path& root() const { return root_->path(); }
  std::filesystem::path output() const { return root_->path() / "out.prn"; }
  // A native path below the data folder (folder code as DBFolder) for a file name.
  std::filesystem::path dataFile(DWORD folder, const std::string& name) const;
  std::string windowsDataFile(DWORD folder, const std::string& name) const;

 private:
  std::unique_ptr<pallux::testing::TempRoot> root_;
};

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the session on the current host's printer (model and flags).
  void startSession(int model, int flags = 0x0E | 0x10);

  // Printer data and host values, read back.
  std::string printerText(const std::string& name);
  bool printerValueExists(const std::string& name);
  DWORD printerDword(const std::string& name, DWORD missing = 0xFFFFFFFFu);
  std::vector<std::uint8_t> printerBinary(const std::string& name);
  std::string hostText(DWORD store, const std::string& name);
  bool hostValueExists(DWORD store, const std::string& name);
  DWORD hostDword(DWORD store, const std::string& name, DWORD missing = 0xFFFFFFFFu);
  std::vector<std::uint8_t> hostBinary(DWORD store, const std::string& name);

  // The bytes of the last job delivered to the FILE: port.
  std::string output() const;

  // A 689-byte metric record with a face, written into a data folder under a name.
  std::vector<std::uint8_t> writeMetricFile(DWORD folder, const std::string& name,
                                            const std::string& face, int weight = 400);

  static void writeFile(const std::filesystem::path& path, const std::string& bytes);
  static std::string readFile(const std::filesystem::path& path);

  std::unique_ptr<Host> host_;
};

// The message boxes shown since the test began.
std::vector<ShownMessage>& shownMessages();
// The answers the next boxes get, in order; OK once they run out.
std::vector<int>& messageAnswers();

FontRecord makeFontRecord(int id, int type, const std::string& metric, const std::string& file,
                          int flags = 0);
MacroRecord makeMacroRecord(int id, int type, const std::string& name, const std::string& file,
                            int flags = 0);

}  // namespace pallux::installers::testing
