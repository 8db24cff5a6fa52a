// The data folder (DBGetPath, DBSetupFolders) and the printer lookup by driver (DBGetName).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/path.h"
#include "platform/spooler/winspool.h"
#include "settings/tests/cfgstore_binding.h"
#include "tests/support/temp_root.h"

namespace pallux::settings::testing {
namespace {

// Members are built in declaration order and destroyed in reverse, so the temporary root is in
// place before the library loads and goes away only after it is unloaded.
class DataFolderTest : public ::testing::Test {
 protected:
  pallux::testing::TempRoot root;
  CfgStore db;
};

TEST_F(DataFolderTest, FolderCodesNameTheTreeOnTheWindowsDrive) {
  struct Row {
    DWORD code;
    const char* path;
  };
  // Codes 1 to 7 each name a subfolder. Code 0 and the codes past 7 tried here, up to the largest
  // DWORD, give the top folder and still report success.
  const Row rows[] = {
      {0, "C:\\$pDriver"},
      {1, "C:\\$pDriver\\DBase"},
      {2, "C:\\$pDriver\\Fonts\\PCL"},
      {3, "C:\\$pDriver\\Fonts\\PCL\\Disk"},
      {4, "C:\\$pDriver\\Fonts\\PS"},
      {5, "C:\\$pDriver\\Fonts\\PS\\Disk"},
      {6, "C:\\$pDriver\\Macros\\PCL"},
      {7, "C:\\$pDriver\\Pages"},
      {8, "C:\\$pDriver"},
      {9, "C:\\$pDriver"},
      {0xFFFFFFFFu, "C:\\$pDriver"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    char path[MAX_PATH];
    EXPECT_EQ(db.GetPath(row.code, path, sizeof(path)), 0u);
    EXPECT_STREQ(path, row.path);
  }
}

TEST_F(DataFolderTest, PathNeedsRoomForItsTerminator) {
  char path[32];
  std::memset(path, 0xCC, sizeof(path));
  // The path has 17 characters and needs 18 bytes with its terminator, so 17 is one short. The
  // 0xCC fill shows that a refused call writes nothing to the start of the buffer.
  EXPECT_EQ(db.GetPath(DB_FOLDER_DBASE, path, 17), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(static_cast<BYTE>(path[0]), 0xCC);
  EXPECT_EQ(db.GetPath(DB_FOLDER_DBASE, path, 18), 0u);
  EXPECT_STREQ(path, "C:\\$pDriver\\DBase");
  // The 18 bytes written occupy indexes 0 to 17, so index 18 is the first that must keep its fill.
  EXPECT_EQ(static_cast<BYTE>(path[18]), 0xCC);
  EXPECT_EQ(db.GetPath(DB_FOLDER_DBASE, path, 0), ERROR_INSUFFICIENT_BUFFER);
}

// Includes Fonts and Macros, which no folder code returns by themselves but which have to exist as
// parents of the folders below them.
constexpr const char* kTree[] = {"C:\\$pDriver",
                                 "C:\\$pDriver\\DBase",
                                 "C:\\$pDriver\\Fonts",
                                 "C:\\$pDriver\\Fonts\\PCL",
                                 "C:\\$pDriver\\Fonts\\PCL\\Disk",
                                 "C:\\$pDriver\\Fonts\\PS",
                                 "C:\\$pDriver\\Fonts\\PS\\Disk",
                                 "C:\\$pDriver\\Macros",
                                 "C:\\$pDriver\\Macros\\PCL",
                                 "C:\\$pDriver\\Pages"};
constexpr const char* kFiles[] = {"STWMNSET.INI", "VPT.INI", "EVTCFG.TMP", "STWMNSET.TMP",
                                  "NTF.TMP"};

TEST_F(DataFolderTest, SetupCreatesTheTreeAndTheSharedFiles) {
  EXPECT_EQ(db.SetupFolders(), 0u);
  constexpr DWORD kHiddenReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  for (const char* folder : kTree) {
    SCOPED_TRACE(folder);
    const DWORD attributes = GetFileAttributesA(folder);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Only these three bits are compared, so a folder may carry other attributes as well.
    EXPECT_EQ(attributes & (kHiddenReadOnly | FILE_ATTRIBUTE_DIRECTORY),
              kHiddenReadOnly | FILE_ATTRIBUTE_DIRECTORY);
  }
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::string path = std::string("C:\\$pDriver\\DBase\\") + file;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Shared by every user of the machine.
    struct stat info {};
    ASSERT_EQ(::stat(pallux::fs::toNative(path).c_str(), &info), 0);
    // Read and write for owner, group and others; the mask leaves the execute bits and the file
    // type out of the comparison.
    EXPECT_EQ(info.st_mode & 0666, 0666u);
  }
}

TEST_F(DataFolderTest, SetupAgainKeepsContentsAndSetsAttributesAgain) {
  ASSERT_EQ(db.SetupFolders(), 0u);
  writeWindowsFile("C:\\$pDriver\\DBase\\VPT.INI", "[Office 1]\r\nIP=10.0.0.5\r\n");
  // Clears the hidden and read-only bits left by the first setup, so finding them below proves
  // that the second run set them again.
  ASSERT_TRUE(SetFileAttributesA("C:\\$pDriver\\Fonts", FILE_ATTRIBUTE_NORMAL));

  EXPECT_EQ(db.SetupFolders(), 0u);
  EXPECT_EQ(readWindowsFile("C:\\$pDriver\\DBase\\VPT.INI"), "[Office 1]\r\nIP=10.0.0.5\r\n");
  EXPECT_EQ(
      GetFileAttributesA("C:\\$pDriver\\Fonts") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
}

TEST_F(DataFolderTest, SetupReportsAFileItCannotCreateAndGoesOn) {
  // A folder where EVTCFG.TMP should be: its open fails, the other files are still made.
  std::filesystem::create_directories(pallux::fs::toNative("C:\\$pDriver\\DBase\\EVTCFG.TMP"));
  // Makes an open of the same path fail first, to learn which error code the platform gives for
  // it; the expected message is then built from that code instead of a fixed number.
  HANDLE probe = CreateFileA("C:\\$pDriver\\DBase\\EVTCFG.TMP", GENERIC_WRITE, FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
  // Read straight after the failed open, since later calls may replace the thread's last error.
  const DWORD error = GetLastError();

  std::string output;
  // The sink holds a reference to output, so it is removed again before output goes out of scope.
  pallux::fs::setDebugSink([&](std::string_view text) { output += text; });
  // The failure shows up only in the debug text; the return value is still 0.
  EXPECT_EQ(db.SetupFolders(), 0u);
  pallux::fs::setDebugSink({});

  EXPECT_EQ(output, "DBSetupFolder, CreateFile C:\\$pDriver\\DBase\\EVTCFG.TMP\nReturned error: " +
                        std::to_string(error) + "\n");
  for (const char* file : {"STWMNSET.INI", "VPT.INI", "STWMNSET.TMP", "NTF.TMP"}) {
    EXPECT_NE(GetFileAttributesA((std::string("C:\\$pDriver\\DBase\\") + file).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << file;
  }
}

TEST_F(DataFolderTest, GetNameFindsTheFirstPrinterOfTheDriver) {
  char name[MAX_PATH] = "untouched";
  EXPECT_EQ(db.GetName("PX9000 PCL", name), 0u);  // no local printers yet

  // The first printer added uses another driver, so a lookup that ignored the driver would return
  // "Front desk". Two printers share the wanted driver, which makes the order matter.
  for (auto [printer, driver] :
       {std::pair{"Front desk", "Other Driver"}, std::pair{"Office 1", "PX9000 PCL"},
        std::pair{"Office 2", "PX9000 PCL"}}) {
    HANDLE handle = addPrinter(printer, driver, "C:\\Drivers\\PX9000.PHD");
    ASSERT_NE(handle, nullptr);
    ClosePrinter(handle);
  }
  EXPECT_EQ(db.GetName("PX9000 PCL", name), 1u);
  EXPECT_STREQ(name, "Office 1");
  EXPECT_EQ(db.GetName("px9000 pcl", name), 0u);  // exact, case-sensitive
  EXPECT_EQ(db.GetName("PX9000", name), 0u);
  // Both failed lookups, one differing in case and one giving only the start of the driver name,
  // left the earlier result in the buffer.
  EXPECT_STREQ(name, "Office 1");
}

}  // namespace
}  // namespace pallux::settings::testing
