// Version info read from module files that are not loaded, and damaged or missing files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/loader/elf_section.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/resource_directory.h"
#include "platform/loader/resource_format.h"
#include "platform/loader/version.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

std::string modulePath(const char* file) {
  return (pallux::testing::testBinDir() / "loader-modules" / file).string();
}

// RTLD_NOLOAD returns a handle only if the file is already in the process, and never loads it. A
// handle obtained this way adds a reference, which dlclose gives back so that the question leaves
// the module's count unchanged.
bool mapped(const std::string& path) {
  void* dl = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (dl != nullptr) ::dlclose(dl);
  return dl != nullptr;
}

// Stream buffer iterators copy the bytes as they are, without skipping white space. A file that
// cannot be opened gives an empty vector, so callers must check the size.
std::vector<char> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters because the same path is rewritten with cases of different lengths. The
// stream closes on return, so the bytes are in the file before the next call opens it.
void writeAll(const stdfs::path& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

// The product version as the Parts' callers read it: first translation, then the string.
std::string productVersion(const std::string& file) {
  // Starts at 1 so that the check after the call proves the handle was set to 0.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // The error code becomes part of the result, so a failed comparison shows why the read failed.
  if (size == 0) return "<" + std::to_string(GetLastError()) + ">";
  std::vector<std::uint8_t> block(size);
  EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  // One translation entry is two 16-bit words, so fewer than 4 bytes cannot name a string table.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return "<no translation>";
  WORD pair[2];
  std::memcpy(pair, value, 4);
  char key[64];
  // Language first, then code page, each as four hex digits: 0x0411 and 932 (0x03A4) give
  // "041103A4". The finished path has 39 characters, well within the 64 bytes.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\ProductVersion", pair[0], pair[1]);
  if (!VerQueryValueA(block.data(), key, &value, &length)) return "<no value>";
  std::string text(static_cast<const char*>(value));
  // The reported length includes the terminator: 6 for "3.2.1".
  EXPECT_EQ(length, text.size() + 1);
  return text;
}

class VersionTest : public ::testing::Test {
 protected:
  pallux::testing::TempRoot root_;
};

TEST_F(VersionTest, ProductVersionFromFilesThatAreNotLoaded) {
  std::string fr = modulePath("loadertest_fr.so");
  std::string ja = modulePath("loadertest_ja.so");
  // Without this the test would prove nothing: a module that is already mapped could not show that
  // the version was read without loading it.
  ASSERT_FALSE(mapped(fr));
  EXPECT_EQ(productVersion(fr), "3.2.1");
  EXPECT_EQ(productVersion(ja), "9.8");  // translation 0x411 / 932, explicit "\0" not doubled
  EXPECT_FALSE(mapped(fr));
  EXPECT_FALSE(mapped(ja));
}

TEST_F(VersionTest, FixedInfoTranslationAndOtherKeys) {
  std::string fr = modulePath("loadertest_fr.so");
  DWORD size = GetFileVersionInfoSizeA(fr.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(fr.c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  // The path is a single backslash, which names the root; its value is the fixed record.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00030002u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00010007u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00030002u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0x00010000u);
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed.dwFileOS, 0x40004u);
  EXPECT_EQ(fixed.dwFileType, 2u);

  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // Compared byte by byte to pin the order: 09 04 is language 0x0409 and B0 04 is code page
  // 0x04B0, both little-endian.
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4),
            (std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));

  // Any string key; the language part and the keys without regard to case.
  ASSERT_TRUE(
      VerQueryValueA(block.data(), "\\stringfileinfo\\040904B0\\companyname", &value, &length));
  EXPECT_STREQ(static_cast<const char*>(value), "Pallux test");

  // The three paths fail at different depths: the last key, the language part and the first part.
  for (const char* missing : {"\\StringFileInfo\\040904b0\\FileDescription",
                              "\\StringFileInfo\\040C04E4\\ProductVersion", "\\Nothing"}) {
    // A value no lookup here would give, so the zero afterwards must come from the call.
    length = 99;
    EXPECT_FALSE(VerQueryValueA(block.data(), missing, &value, &length)) << missing;
    EXPECT_EQ(length, 0u) << missing;
  }
}

TEST_F(VersionTest, BufferTooSmallIsRefused) {
  std::string fr = modulePath("loadertest_fr.so");
  DWORD size = GetFileVersionInfoSizeA(fr.c_str(), nullptr);
  std::vector<std::uint8_t> block(size);
  SetLastError(0);
  // The size function's result is the exact minimum, so one byte less must already be refused.
  EXPECT_FALSE(GetFileVersionInfoA(fr.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(VersionTest, BareNameIsSearchedLikeLoadLibrary) {
  ::setenv("PALLUX_DRIVER_DIR", (pallux::testing::testBinDir() / "loader-modules").c_str(), 1);
  // The name differs from the file in case and extension, yet must lead to loadertest_ja.so in the
  // directory set above. productVersion reports problems without leaving this test, so the
  // variable is cleared again before later tests run.
  EXPECT_EQ(productVersion("LOADERTEST_JA.DLL"), "9.8");
  ::unsetenv("PALLUX_DRIVER_DIR");
}

TEST_F(VersionTest, DamagedAndMissingFilesGiveCleanErrors) {
  std::vector<char> good = readAll(modulePath("loadertest_fr.so"));
  // Guards the slices below, which take the first 40 and 64 bytes without checking.
  ASSERT_GT(good.size(), 4096u);
  // An ELF header whose section table lies past the end of the file.
  std::vector<char> badTable(good.begin(), good.begin() + 64);
  // Bytes 0x28 to 0x2F of a 64-bit ELF header hold the section table's offset, lowest byte first.
  // Setting the top byte to 0x10 puts the table at 0x1000000000000000 or beyond, while the file
  // written has only 64 bytes.
  badTable[0x28] = '\x7F';
  badTable[0x2F] = '\x10';

  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  const Case cases[] = {
      {"empty file", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"ELF magic only", {'\x7F', 'E', 'L', 'F'}},
      {"header cut", std::vector<char>(good.begin(), good.begin() + 40)},
      {"section table past the end", badTable},
      {"first half", std::vector<char>(good.begin(), good.begin() + good.size() / 2)},
      {"last byte missing", std::vector<char>(good.begin(), good.end() - 1)},
  };
  stdfs::path file = root_.path() / "damaged.so";
  // Both readers see the same damaged file but report it differently: the version functions with
  // ERROR_BAD_FORMAT, LoadLibraryA with ERROR_BAD_EXE_FORMAT.
  for (const auto& c : cases) {
    writeAll(file, c.bytes.data(), c.bytes.size());
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), nullptr), 0u) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT) << c.what;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(file.c_str()), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << c.what;
  }

  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA((root_.path() / "missing.so").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::uint8_t block[64];
  EXPECT_FALSE(GetFileVersionInfoA((root_.path() / "missing.so").c_str(), 0, sizeof block, block));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A good module file without resources: the test program itself.
  SetLastError(0);
  // The link is resolved first so that the call gets the program's real path. A sound ELF file
  // that lacks the resource section counts as having no version resource, not as damaged.
  EXPECT_EQ(GetFileVersionInfoSizeA(stdfs::read_symlink("/proc/self/exe").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

// The resource blob of a module file is outside input: every truncation and many random
// damages must be refused or read within bounds, never crash.
TEST_F(VersionTest, DamagedResourceBlobsAreReadWithinBounds) {
  std::vector<std::uint8_t> blob;
  ASSERT_EQ(pallux::loader::readElfSection(modulePath("loadertest_fr.so"),
                                           pallux::loader::format::kSectionName, &blob),
            pallux::loader::ElfResult::kOk);
  // The undamaged blob must parse, or the rounds below might only ever test the refusal.
  ASSERT_TRUE(pallux::loader::ResourceDirectory::parse(blob, nullptr));

  // A refused parse is a good outcome. If the parse succeeds, each listed entry must be readable;
  // the volatile sink forces a real read of every byte, so a range reaching outside the data can
  // show up as a crash or a sanitizer report.
  auto exercise = [](const std::vector<std::uint8_t>& bytes) {
    auto dir = pallux::loader::ResourceDirectory::parse(bytes, nullptr);
    if (!dir) return;
    for (std::uint32_t i = 0; i < dir->size(); ++i) {
      auto data = dir->at(i);
      ASSERT_TRUE(data);
      volatile std::uint8_t sink = 0;
      for (std::uint8_t b : data->bytes) sink = sink ^ b;
    }
    // The result does not matter here; the lookup only has to survive damaged keys and offsets.
    dir->find(pallux::loader::ResourceKey::fromId(16), pallux::loader::ResourceKey::fromId(1));
  };
  for (std::size_t n = 0; n < blob.size(); ++n) {
    // A fresh vector of exactly n bytes, so a read past the cut leaves the allocation instead of
    // landing in the rest of the blob.
    std::vector<std::uint8_t> cut(blob.begin(), blob.begin() + static_cast<long>(n));
    exercise(cut);
  }
  // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> damaged = blob;
    int hits = 1 + static_cast<int>(random() % 4);
    for (int h = 0; h < hits; ++h)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    exercise(damaged);
  }
}

// VerQueryValueA walks a tree whose lengths may be damaged: it stays inside the root's length.
TEST_F(VersionTest, DamagedVersionTreesAreWalkedWithinBounds) {
  std::string fr = modulePath("loadertest_fr.so");
  DWORD size = GetFileVersionInfoSizeA(fr.c_str(), nullptr);
  std::vector<std::uint8_t> good(size);
  ASSERT_TRUE(GetFileVersionInfoA(fr.c_str(), 0, size, good.data()));
  // The first two bytes are the root's length, low byte first. The buffer is larger than this
  // because of the area for converted strings.
  std::size_t treeSize = good[0] | (good[1] << 8);
  std::mt19937 random(99);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> block = good;
    // Damage only the tree, never the root length (the caller's buffer is sized by it).
    int hits = 1 + static_cast<int>(random() % 3);
    // Offsets run from 2 to treeSize - 1, so bytes 0 and 1, the root length, stay whole.
    for (int h = 0; h < hits; ++h)
      block[2 + random() % (treeSize - 2)] = static_cast<std::uint8_t>(random());
    void* value = nullptr;
    UINT length = 0;
    for (const char* key :
         {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\ProductVersion"}) {
      // A failed lookup is fine. A value that is found must begin and end inside the buffer, whose
      // second half is included because converted strings are put there.
      if (VerQueryValueA(block.data(), key, &value, &length) && length > 0) {
        auto* p = static_cast<std::uint8_t*>(value);
        ASSERT_GE(p, block.data());
        ASSERT_LE(p + length, block.data() + block.size());
      }
    }
  }
}

}  // namespace
