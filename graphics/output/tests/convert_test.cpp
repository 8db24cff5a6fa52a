#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/output/convert.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/file.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

TEST(WideToAnsi, ConvertsAndAlwaysTerminates) {
  char out[16];
  EXPECT_EQ(WideToAnsi(out, sizeof out, u"h\u00e9llo", 0), 5);
  EXPECT_STREQ(out, "h\xe9llo");
  EXPECT_EQ(WideToAnsi(out, sizeof out, u"abcdef", 3), 3);
  EXPECT_STREQ(out, "abc");
  // Full: the last byte of the room is the terminator.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(WideToAnsi(out, 4, u"abcdef", 0), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], 'x');
  EXPECT_EQ(WideToAnsi(out, 1, u"abc", 0), 0);
  EXPECT_EQ(out[0], '\0');
}

TEST(AnsiToWide, RoomOfTheGivenLength) {
  char16_t out[16];
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(AnsiToWide(out, "h\xe9llo", 0), 5);
  EXPECT_EQ(std::u16string(out), u"h\u00e9llo");
  // A room of three characters: two converted, the third the terminator.
  std::memset(out, 0x55, sizeof out);
  EXPECT_EQ(AnsiToWide(out, "abcdef", 3), 2);
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_EQ(out[3], 0x5555);
}

TEST(WideToCodePage, ClearsRoomAndKeepsDoubleByteCharactersWhole) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(WideToCodePage(0, u"ab", 0, out, sizeof out), 2);
  EXPECT_EQ(std::string(out, sizeof out), std::string("ab\0\0\0\0\0\0", 8));
  // Shift-JIS: two bytes per character; a room of 4 holds one and its terminator.
  EXPECT_EQ(WideToCodePage(932, u"\u65e5\u672c", 0, out, 4), 2);
  EXPECT_EQ(std::string(out, 4), std::string("\x93\xfa\0\0", 4));
  EXPECT_EQ(WideToCodePage(932, u"\u65e5\u672c", 0, out, 5), 4);
  EXPECT_STREQ(out, "\x93\xfa\x96\x7b");
}

TEST(StrCopyN, CutsAndZeroFills) {
  char out[6];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(StrCopyN(out, "ab", sizeof out), 2);
  EXPECT_EQ(std::string(out, sizeof out), std::string("ab\0\0\0\0", 6));
  EXPECT_EQ(StrCopyN(out, "abcdefgh", sizeof out), 5);
  EXPECT_EQ(std::string(out, sizeof out), std::string("abcde\0", 6));
  EXPECT_EQ(StrCopyN(out, nullptr, sizeof out), 0);
  EXPECT_EQ(out[0], '\0');
}

TEST(PathDirName, FolderWithItsBackslash) {
  char out[64];
  EXPECT_EQ(PathDirName(out, sizeof out, u"C:\\drivers\\3\\rendcore.so"), 13);
  EXPECT_STREQ(out, "C:\\drivers\\3\\");
  EXPECT_EQ(PathDirName(out, sizeof out, u"rendcore.so"), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(PathDirName(out, 5, u"C:\\drivers\\x.so"), 4);
  EXPECT_STREQ(out, "C:\\d");
}

class MapFileReadOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_.path() / "drive" / "C"); }
  std::filesystem::path native(const char* name) { return root_.path() / "drive" / "C" / name; }
  pallux::testing::TempRoot root_;
};

TEST_F(MapFileReadOnlyTest, MapsTheWholeFile) {
  std::ofstream(native("data.bin"), std::ios::binary) << std::string("0123456789", 10);
  HANDLE file = nullptr;
  HANDLE mapping = nullptr;
  const void* view = nullptr;
  DWORD size = 0;
  ASSERT_EQ(MapFileReadOnly(u"C:\\data.bin", &file, &mapping, &view, &size), 1);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::string(static_cast<const char*>(view), size), "0123456789");
  // Opened without sharing: nobody writes the file while it is mapped.
  HANDLE other = CreateFileA("C:\\data.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  UnmapFileReadOnly(file, mapping, view);
  other = CreateFileA("C:\\data.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
}

TEST_F(MapFileReadOnlyTest, EmptyAndMissingFilesFail) {
  std::ofstream(native("empty.bin"));
  HANDLE file = reinterpret_cast<HANDLE>(1);
  HANDLE mapping = reinterpret_cast<HANDLE>(1);
  const void* view = &file;
  DWORD size = 7;
  EXPECT_EQ(MapFileReadOnly(u"C:\\empty.bin", &file, &mapping, &view, &size), 0);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(size, 0u);
  // A missing file is created empty, and so cannot be mapped either.
  EXPECT_EQ(MapFileReadOnly(u"C:\\missing.bin", &file, &mapping, &view, &size), 0);
  EXPECT_TRUE(std::filesystem::exists(native("missing.bin")));
  // Everything was closed: the file opens exclusively again.
  HANDLE again = CreateFileA("C:\\empty.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

}  // namespace
}  // namespace pallux::render
