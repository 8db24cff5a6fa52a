/*
 * Checks how Windows path names become native paths and back, and how the path and folder calls
 * report sizes. The fixture holds a temporary root, and names on C: are expected below drive/C in
 * it. Some tests first create folders there, because matching without case depends on what exists
 * on disk. The size checks expect the length without the terminator when the buffer is large
 * enough, and the room needed with the terminator when it is not.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/folders.h"
#include "platform/fs/path.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::fs::toNative;
using pallux::fs::toWindows;

class PathMapping : public ::testing::Test {
 protected:
  pallux::testing::TempRoot root;
  stdfs::path drive() const { return root.path() / "drive" / "C"; }
};

TEST_F(PathMapping, DrivePathsLandBelowTheRoot) {
  struct Case {
    const char* windows;
    const char* native;  // below ROOT/drive/C
  };
  // This test creates none of these folders, so . and .. are settled from the text alone:
  // a\.\b\..\c becomes a/c, and .. at the top of the drive stays there.
  const Case cases[] = {
      {"C:\\$pDriver\\DBase\\VPT.INI", "$pDriver/DBase/VPT.INI"},
      {"c:/mixed\\seps/file.txt", "mixed/seps/file.txt"},
      {"C:\\a\\.\\b\\..\\c", "a/c"},
      {"C:\\..\\..\\escape", "escape"},
      {"C:\\", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toNative(c.windows), *c.native ? drive() / c.native : drive()) << c.windows;
}

TEST_F(PathMapping, ExistingComponentsMatchWithoutCaseNewOnesKeepTheirCase) {
  stdfs::create_directories(drive() / "$pDriver" / "DBase");
  std::ofstream(drive() / "$pDriver" / "DBase" / "VPT.INI") << "x";
  EXPECT_EQ(toNative("c:\\$PDRIVER\\dbase\\vpt.ini"), drive() / "$pDriver/DBase/VPT.INI");
  EXPECT_EQ(toNative("C:\\$pdriver\\DBASE\\New\\Name.Ini"),
            drive() / "$pDriver/DBase/New/Name.Ini");
}

TEST_F(PathMapping, NativeAndRelativePaths) {
  EXPECT_EQ(toNative("/usr/share/x"), stdfs::path("/usr/share/x"));
  // The working directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECT, which do not leave the test early.
  const stdfs::path saved = stdfs::current_path();
  stdfs::create_directories(drive() / "Work" / "Sub");
  stdfs::current_path(drive() / "Work");
  EXPECT_EQ(toNative("sub\\f.txt"), drive() / "Work/Sub/f.txt");
  EXPECT_EQ(toNative("..\\x"), drive() / "x");
  char buffer[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Work");
  stdfs::current_path(saved);
}

TEST_F(PathMapping, FoldersOutsideTheRootAreOnDriveZ) {
  EXPECT_EQ(toWindows("/usr/share/x.so"), "Z:\\usr\\share\\x.so");
  EXPECT_EQ(toWindows("/"), "Z:\\");
  EXPECT_EQ(toNative("Z:\\usr\\share\\x.so"), stdfs::path("/usr/share/x.so"));
  EXPECT_EQ(toNative("z:\\USR\\Share"), stdfs::path("/usr/share"));
  EXPECT_FALSE(stdfs::exists(root.path() / "drive" / "Z"));
  EXPECT_EQ(toWindows(drive() / "WINDOWS"), "C:\\WINDOWS");
}

TEST_F(PathMapping, FullPathNameSizesAndFilePart) {
  char buffer[64];
  LPSTR part = nullptr;
  EXPECT_EQ(GetFullPathNameA("c:\\a\\.\\b\\..\\file.txt", sizeof buffer, buffer, &part), 13u);
  EXPECT_STREQ(buffer, "C:\\a\\file.txt");
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part, "file.txt");
  // Too small: the room needed, terminator included.
  EXPECT_EQ(GetFullPathNameA("C:\\a\\file.txt", 13, buffer, nullptr), 14u);
  EXPECT_EQ(GetFullPathNameA("C:\\a\\file.txt", 14, buffer, nullptr), 13u);
  // A path ending in a separator has no file part, so part, still set by the first call, must be
  // reset to null.
  EXPECT_EQ(GetFullPathNameA("C:\\dir\\", sizeof buffer, buffer, &part), 7u);
  EXPECT_EQ(part, nullptr);
}

TEST_F(PathMapping, SystemFoldersAndSizeRules) {
  char buffer[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_TRUE(stdfs::is_directory(drive() / "WINDOWS"));
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);
  char16_t wide[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(wide, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(wide), u"C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\system32");

  DWORD n = GetTempPathA(sizeof buffer, buffer);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buffer[n - 1], '\\');
  EXPECT_TRUE(stdfs::is_directory(toNative(buffer)));

  char name[MAX_PATH];
  UINT first = GetTempFileNameA(buffer, "pxl", 0, name);
  UINT second = GetTempFileNameA(buffer, "pxl", 0, name + 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  // The second call overwrote name, so this looks for the second file: with number 0 the call
  // picks a number and creates the file.
  EXPECT_TRUE(stdfs::exists(toNative(name)));
  // A number other than 0 is used as given, written in hex after the first three letters of the
  // prefix.
  EXPECT_EQ(GetTempFileNameA("C:\\T", "abcdef", 0x1A2, name), 0x1A2u);
  EXPECT_STREQ(name, "C:\\T\\abc1A2.TMP");

  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
  EXPECT_EQ(std::string(buffer).rfind("C:\\Users\\", 0), 0u);
  EXPECT_EQ(std::string(buffer).substr(std::string(buffer).size() - 16), "\\AppData\\Roaming");
  EXPECT_TRUE(stdfs::is_directory(toNative(buffer)));
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x7777, nullptr, 0, buffer), E_INVALIDARG);
}

}  // namespace
