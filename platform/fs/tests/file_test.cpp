/*
 * Exercises the Windows file calls against a temporary root: opening, reading and writing, share
 * modes, permissions, attributes, folder operations, searches and mappings. Many tests plant and
 * inspect files through the host's own streams, so they see what is on disk and not just what the
 * calls report. Failures are judged by the return value and then GetLastError, which has to be
 * read before another call replaces it. Rules that hold between processes are tested with a helper
 * program that opens the same paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/base/security.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/find.h"
#include "platform/fs/mapping.h"
#include "platform/fs/path.h"
#include "platform/fs/tests/fs_test_support.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::fs::toNative;

class Files : public ::testing::Test {
 protected:
  // The root member is constructed before SetUp runs, so the folder is made inside the fresh
  // temporary root and each test starts with an empty C:\Data.
  void SetUp() override { ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr)); }

  static HANDLE open(const char* name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Writes through the host file system, past the calls under test, so the file gets no share
  // marks and no recorded attributes.
  static void put(const char* name, const std::string& text) {
    std::ofstream(toNative(name), std::ios::binary) << text;
  }
  // A missing file also yields an empty string, so a test that cares about existence has to check
  // it separately.
  static std::string get(const char* name) {
    std::ifstream in(toNative(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  pallux::testing::TempRoot root;
};

TEST_F(Files, Dispositions) {
  constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
  struct Case {
    const char* name;
    bool exists;
    DWORD disposition;
    bool ok;
    DWORD error;        // last error after the call
    const char* after;  // file contents afterwards (null: no file)
  };
  // The "always" dispositions succeed on a present file and still report ERROR_ALREADY_EXISTS,
  // which is how a caller learns that the file was there before. A refused CREATE_NEW must leave
  // "old" untouched.
  const Case cases[] = {
      {"create new, missing", false, CREATE_NEW, true, 0, ""},
      {"create new, present", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"create always, missing", false, CREATE_ALWAYS, true, 0, ""},
      {"create always, present", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open existing, present", true, OPEN_EXISTING, true, 0, "old"},
      {"open always, missing", false, OPEN_ALWAYS, true, 0, ""},
      {"open always, present", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate, present", true, TRUNCATE_EXISTING, true, 0, ""},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left. The result is not checked because the file may not
    // exist.
    DeleteFileA("C:\\Data\\f.bin");
    if (c.exists) put("C:\\Data\\f.bin", "old");
    // With a stale value planted first, an expected error of 0 proves that a successful open
    // resets the last error.
    SetLastError(12345);
    // The spelling differs from the one the file was planted under, so the cases with a present
    // file also test the lookup without case.
    HANDLE h = open("C:\\data\\F.BIN", kRW, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(stdfs::exists(toNative("C:\\Data\\f.bin")), c.after != nullptr) << c.name;
    if (c.after != nullptr) {
      EXPECT_EQ(get("C:\\Data\\f.bin"), c.after) << c.name;
    }
  }
  // A missing folder is told apart from a missing file: path not found, even for a disposition
  // that would create the file.
  EXPECT_EQ(open("C:\\Missing\\f.bin", kRW, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A folder cannot be opened as a plain file, not even for reading.
  EXPECT_EQ(open("C:\\Data", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, ReadWriteSeekSizeAndTruncate) {
  HANDLE h = open("C:\\Data\\io.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // Five back from the end of 11 bytes is offset 6, where "world" begins.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  // Asks for 16 bytes with 5 left: the read succeeds and n tells the true count. The zeroed buffer
  // supplies the terminator for the string comparison.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buffer, "world");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A target before the start of the file is refused.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // SetEndOfFile cuts at the current position, so this seek decides the new length: 11 bytes
  // become 5, "hello".
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(get("C:\\Data\\io.bin"), "hello");

  // The handle value is stale after CloseHandle and must be recognised as such.
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Access is enforced per handle.
  h = open("C:\\Data\\io.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

TEST_F(Files, ShareModesWithinTheProcess) {
  constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case {
    const char* name;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOk;
  };
  // Two opens agree only when each one's access lies within what the other shares. In "writer
  // refuses deny-write" the first open shares everything the second wants, but the second shares
  // only reading while the first is writing, so it fails.
  const Case cases[] = {
      {"exclusive blocks a reader", kRW, 0, GENERIC_READ, kShareRW, false},
      {"reader blocks an exclusive open", GENERIC_READ, kShareRW, kRW, 0, false},
      {"shared readers", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"share read refuses a writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareRW,
       false},
      {"writer refuses deny-write", GENERIC_WRITE, kShareRW, GENERIC_READ, FILE_SHARE_READ, false},
      {"shared writers", kRW, kShareRW, kRW, kShareRW, true},
  };
  put("C:\\Data\\s.bin", "x");
  for (const auto& c : cases) {
    HANDLE first = open("C:\\Data\\s.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << c.name;
    // From another thread: the rule is not tied to the opening thread.
    HANDLE second = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::thread([&] {
      second = open("C:\\Data\\s.bin", c.secondAccess, c.secondShare, OPEN_EXISTING);
      // The last error belongs to the thread, so it is fetched here; after the join the main
      // thread would see its own value.
      error = GetLastError();
    }).join();
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOk) << c.name;
    if (!c.secondOk) {
      EXPECT_EQ(error, ERROR_SHARING_VIOLATION) << c.name;
    }
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    // The first open has to end before the next case, whose own first open could otherwise be
    // refused.
    CloseHandle(first);
  }
  // A conflicting CREATE_ALWAYS must not truncate the file held by the other open.
  HANDLE holder = open("C:\\Data\\s.bin", GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(open("C:\\Data\\s.bin", kRW, kShareRW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // Reads through the host, which the share marks do not stop, while the holder is still open.
  EXPECT_EQ(get("C:\\Data\\s.bin"), "x");
  // Nor may it be deleted under an open without delete sharing.
  EXPECT_FALSE(DeleteFileA("C:\\Data\\s.bin"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(holder);
  // The same delete succeeds once the holder is closed, so the open alone was the obstacle.
  EXPECT_TRUE(DeleteFileA("C:\\Data\\s.bin"));
}

TEST_F(Files, ExclusiveOpenHoldsAcrossProcesses) {
  put("C:\\Data\\x.bin", "x");
  const std::string path = "C:\\Data\\x.bin";
  {
    HANDLE mine = open(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    // Share mode 3 is read plus write, so the helper itself denies neither and the refusal comes
    // from the share mode 0 of our open. The helper passes the Windows error back as its exit
    // code.
    EXPECT_EQ(pallux::fs::testing::runHelper({"open", path, "3"}),
              static_cast<int>(ERROR_SHARING_VIOLATION));
    CloseHandle(mine);
    EXPECT_EQ(pallux::fs::testing::runHelper({"open", path, "3"}), 0);
  }
  {
    // Now the roles are swapped: the helper holds the file with share mode 0 and this process is
    // refused.
    pallux::fs::testing::HeldHelper other({"hold", path, "0"});
    // Without this wait our open could come before the helper's and succeed.
    ASSERT_TRUE(other.waitReady());
    EXPECT_EQ(open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Closing the helper's stdin ends its wait; it then closes the file and exits with 0.
    EXPECT_EQ(other.release(), 0);
  }
  // The lock dies with the holder.
  HANDLE after = open(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  CloseHandle(after);
}

TEST_F(Files, SecurityDescriptorChoosesTheMode) {
  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  // A DACL that is present but null grants everyone full access, which differs from passing no
  // descriptor at all.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), &sd, TRUE};
  HANDLE h = CreateFileA("C:\\Data\\shared.ini", GENERIC_WRITE, FILE_SHARE_WRITE, &everyone,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  h = open("C:\\Data\\private.bin", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(::stat(toNative("C:\\Data\\shared.ini").c_str(), &st), 0);
  // Exactly 0666, so the umask must not have taken any bits away.
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  ASSERT_EQ(::stat(toNative("C:\\Data\\private.bin").c_str(), &st), 0);
  // Without a descriptor the group and others get no write access; the read bits are left
  // unchecked.
  EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(Files, AttributesAreRecordedAndReadOnlyFilesRefuseWrites) {
  put("C:\\Data\\a.txt", "a");
  // A file planted by the host has no recorded attributes and reports the archive bit.
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\a.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA("C:\\DATA"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("C:\\Nope\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  ASSERT_TRUE(
      SetFileAttributesA("C:\\Data\\a.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // The wide call with another spelling has to reach the same record.
  EXPECT_EQ(GetFileAttributesW(u"c:\\data\\A.TXT"),
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // The share mode plays no part here: nobody else has the file open, and the read-only attribute
  // alone refuses the write.
  EXPECT_EQ(open("C:\\Data\\a.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA("C:\\Data\\a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE reader = open("C:\\Data\\a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);

  // Attributes follow a rename; a copy carries them too.
  ASSERT_TRUE(MoveFileA("C:\\Data\\a.txt", "C:\\Data\\b.txt"));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\b.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // The last argument forbids overwriting; c.txt does not exist yet, so the copy goes through.
  ASSERT_TRUE(CopyFileA("C:\\Data\\b.txt", "C:\\Data\\c.txt", TRUE));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\c.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  // Clears the read-only attribute, which would otherwise make the delete below fail as it did for
  // a.txt.
  ASSERT_TRUE(SetFileAttributesA("C:\\Data\\b.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\b.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA("C:\\Data\\b.txt"));

  // A read-only, hidden folder still takes new files.
  ASSERT_TRUE(SetFileAttributesA("C:\\Data", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA("C:\\Data"),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  HANDLE h = open("C:\\Data\\new.txt", GENERIC_WRITE, 0, CREATE_NEW);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  // A file replaced behind the platform's back does not inherit a stale record.
  stdfs::remove(toNative("C:\\Data\\c.txt"));
  // The name had a read-only, hidden record from the copy above; the new file must report the
  // default again.
  put("C:\\Data\\c.txt", "fresh");
  EXPECT_EQ(GetFileAttributesA("C:\\Data\\c.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(Files, DeleteMoveCopyAndFolders) {
  put("C:\\Data\\one", "1");
  put("C:\\Data\\two", "2");
  // A plain move never replaces an existing target; the flag two lines down is needed for that.
  EXPECT_FALSE(MoveFileA("C:\\Data\\one", "C:\\Data\\two"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // TWO has to resolve to the existing "two" and replace it, not create a second file beside it.
  EXPECT_TRUE(MoveFileExA("C:\\Data\\one", "C:\\Data\\TWO", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(get("C:\\Data\\two"), "1");
  // The check for an existing target refuses this copy, as the last argument is TRUE.
  EXPECT_FALSE(CopyFileA("C:\\Data\\two", "C:\\Data\\two", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  put("C:\\Data\\three", "3");
  EXPECT_TRUE(CopyFileW(u"C:\\Data\\three", u"C:\\Data\\two", FALSE));
  EXPECT_EQ(get("C:\\Data\\two"), "3");
  EXPECT_FALSE(DeleteFileA("C:\\Data\\missing"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileA("C:\\Data\\missing", "C:\\Data\\x", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Same folder as C:\Data, spelled differently, so it counts as existing.
  EXPECT_FALSE(CreateDirectoryA("C:\\data", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last folder of a path is created; the missing parent makes this a path error.
  EXPECT_FALSE(CreateDirectoryA("C:\\No\\Such", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The files "two" and "three" are still inside.
  EXPECT_FALSE(RemoveDirectoryA("C:\\Data"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Data\\Empty", nullptr));
  EXPECT_TRUE(RemoveDirectoryA("c:\\data\\empty"));
}

TEST_F(Files, FindMatchesPatternsWithoutCase) {
  for (const char* name : {"VPT.INI", "stwmnset.ini", "EVTCFG.TMP", "readme"})
    put((std::string("C:\\Data\\") + name).c_str(), "x");
  CreateDirectoryA("C:\\Data\\Sub", nullptr);
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  };
  // "*.*" also matches names without a dot, such as readme and Sub, and lists the two dot entries.
  // "?PT.*" wants exactly one character before PT. A pattern without wildcards finds one file and
  // returns its stored spelling, not the one asked for.
  const Case cases[] = {
      {"C:\\Data\\*.ini", {"VPT.INI", "stwmnset.ini"}},
      {"c:\\DATA\\?PT.*", {"VPT.INI"}},
      {"C:\\Data\\*.*", {".", "..", "VPT.INI", "stwmnset.ini", "EVTCFG.TMP", "readme", "Sub"}},
      {"C:\\Data\\README", {"readme"}},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAA data;
    std::set<std::string> seen;
    HANDLE h = FindFirstFileA(c.pattern, &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.pattern;
    do {
      seen.insert(data.cFileName);
      if (std::string(data.cFileName) == "Sub") {
        EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      }
      if (std::string(data.cFileName) == "VPT.INI") {
        // Each planted file holds the single byte "x".
        EXPECT_EQ(data.nFileSizeLow, 1u);
      }
    } while (FindNextFileA(h, &data));
    // FindNextFileA returns false at the end and on failure alike; this error marks the normal
    // end.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(seen, c.names) << c.pattern;
  }
  WIN32_FIND_DATAA data;
  // No match in an existing folder is a file error, a missing folder a path error.
  EXPECT_EQ(FindFirstFileA("C:\\Data\\*.xyz", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("C:\\Nope\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, ReadOnlyMappings) {
  // Longer than 64 KiB, so that offset 65536, the first aligned one after 0, lies inside the file
  // and can carry a marker.
  std::string content(70000, 'a');
  content[65536] = 'Z';
  put("C:\\Data\\m.bin", content);
  pallux::fs::MappedFile mapped;
  ASSERT_TRUE(mapped.open(toNative("C:\\Data\\m.bin")));
  ASSERT_EQ(mapped.size(), content.size());
  EXPECT_EQ(mapped.data()[65536], 'Z');
  pallux::fs::MappedFile moved = std::move(mapped);
  // Moving hands the mapping over and leaves the source closed.
  EXPECT_FALSE(mapped.isOpen());
  EXPECT_EQ(moved.bytes()[65536], 'Z');
  put("C:\\Data\\empty.bin", "");
  pallux::fs::MappedFile empty;
  // mmap refuses a length of zero, yet an empty file must still open, with size 0.
  EXPECT_TRUE(empty.open(toNative("C:\\Data\\empty.bin")));
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_FALSE(pallux::fs::MappedFile().open(toNative("C:\\Data\\none")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE file = open("C:\\Data\\m.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The file was opened for reading only, so a writable mapping is refused.
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0), nullptr);  // not aligned
  // Views start on multiples of 64 KiB; 65536 is one, so ten bytes from there are mapped and the
  // marker becomes the view's first byte.
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 10));
  ASSERT_NE(view, nullptr);
  CloseHandle(mapping);
  CloseHandle(file);
  // The view outlives both handles.
  EXPECT_EQ(view[0], 'Z');
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address stopped being a view with the first call, so a second unmap must report failure.
  EXPECT_FALSE(UnmapViewOfFile(view));
}

}  // namespace
