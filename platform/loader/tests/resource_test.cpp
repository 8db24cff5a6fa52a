// String tables and raw resources of a loaded module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"
#include "platform/loader/tests/modules/loadertest_ids.h"
#include "tests/support/temp_root.h"

namespace {

// Returned by value: the temporary string lives to the end of the full expression, so callers may
// pass its c_str() straight to a loader call.
std::string modulePath(const char* file) {
  return (pallux::testing::testBinDir() / "loader-modules" / file).string();
}

class ResourceTest : public ::testing::Test {
 protected:
  // googletest runs TearDown even when an assertion here fails, so FreeLibrary also gets a handle
  // that did not load. The Japanese module refuses its attach while LOADERTEST_JA_VETO is set, so
  // that variable must be unset for this fixture.
  void SetUp() override {
    fr_ = LoadLibraryA(modulePath("loadertest_fr.so").c_str());
    ja_ = LoadLibraryA(modulePath("loadertest_ja.so").c_str());
    ASSERT_NE(fr_, nullptr);
    ASSERT_NE(ja_, nullptr);
  }
  void TearDown() override {
    FreeLibrary(fr_);
    FreeLibrary(ja_);
  }

  // The 0x7F filling exposes a missing terminator: strlen would then run past n up to the string's
  // own final zero and the lengths would differ. The check also means that texts loaded this way
  // hold no embedded zero.
  std::string loadA(HMODULE module, UINT id, int room = 256) {
    std::string buffer(static_cast<std::size_t>(room), '\x7F');
    int n = LoadStringA(module, id, buffer.data(), room);
    EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buffer.c_str()));
    return buffer.substr(0, static_cast<std::size_t>(n));
  }

  HMODULE fr_ = nullptr;
  HMODULE ja_ = nullptr;
};

// Expected texts are raw bytes, so the code page matters: é must come out as the single byte E9 of
// 1252, where UTF-8 would give C3 A9.
TEST_F(ResourceTest, LoadStringAGivesTheCompiledCodePage) {
  struct Case {
    const char* what;
    HMODULE module;
    UINT id;
    const char* bytes;
  };
  const Case cases[] = {
      {"plain", fr_, IDS_GREETING, "Bonjour"},
      {"French in 1252, quotes and euro from 0x80-0x9F", fr_, IDS_ACCENTS,
       "M\xE9moire insuffisante: \xAB\t\xE0\t\xBB\n \x91%s\x92 \x80"},
      {"last possible id", fr_, IDS_LAST, "dernier"},
      {"second string of the first block", fr_, 2, "Dossier non trouv\xE9 : %s"},
      {"Japanese in 932", ja_, 100, "\x88\xF3\x8D\xFC"},
      {"full-width and half-width in 932", ja_, 101,
       "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"},
  };
  for (const auto& c : cases) EXPECT_EQ(loadA(c.module, c.id), c.bytes) << c.what;
}

TEST_F(ResourceTest, LoadStringACutsToTheRoom) {
  // Room counts the terminator: 4 leaves three characters, and 1 leaves space for the terminator
  // alone.
  EXPECT_EQ(loadA(fr_, IDS_GREETING, 4), "Bon");
  EXPECT_EQ(loadA(fr_, IDS_GREETING, 1), "");
  // Three bytes of room hold one double-byte character, never one and a half.
  EXPECT_EQ(loadA(ja_, 100, 4), "\x88\xF3");
  // One byte is left beside the terminator, too little for the first two-byte character, so the
  // text is empty rather than half a character.
  EXPECT_EQ(loadA(ja_, 100, 2), "");
}

TEST_F(ResourceTest, MissingStringsGiveZero) {
  // Ids 18 and 3 are gaps next to strings that exist (17 and 2). 0x10000 is one past the largest
  // 16-bit id and must not wrap round to id 0.
  for (UINT id : {UINT{IDS_EMPTY_SLOT}, UINT{3}, UINT{500}, UINT{0x10000}}) {
    // Starts non-empty so that the check below proves the failing call wrote a terminator.
    char buffer[16] = "x";
    SetLastError(0);
    EXPECT_EQ(LoadStringA(fr_, id, buffer, sizeof buffer), 0) << id;
    EXPECT_STREQ(buffer, "") << id;
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND) << id;
  }
  char buffer[16];
  EXPECT_EQ(LoadStringA(fr_, IDS_GREETING, buffer, 0), 0);
  // The test program has no resources at all.
  SetLastError(0);
  // A null module means the program itself. Having no resources gives a different error from
  // lacking one string.
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(ResourceTest, LoadStringWGivesUtf16) {
  char16_t buffer[64];
  int n = LoadStringW(fr_, IDS_ACCENTS, buffer, 64);
  EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(n)),
            u"Mémoire insuffisante: «\tà\t»\n ‘%s’ €");
  EXPECT_EQ(buffer[n], u'\0');
  // Room 3 holds two UTF-16 units and the terminator, so the longer text is cut and the result is
  // 2.
  n = LoadStringW(ja_, 101, buffer, 3);
  EXPECT_EQ(std::u16string(buffer), u"ＭＳ");
  EXPECT_EQ(n, 2);
  // Room 0: a read-only pointer to the text inside the module, and its length.
  const char16_t* inside = nullptr;
  // With room 0 the buffer argument is really the address of a pointer that the call fills in,
  // hence the cast. The text there is counted, not terminated, so the length has to come from n.
  n = LoadStringW(ja_, 100, reinterpret_cast<LPWSTR>(&inside), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::u16string(inside, 2), u"印刷");
}

TEST_F(ResourceTest, FindsRawAndCustomResources) {
  struct Case {
    const char* what;
    LPCSTR name;
    LPCSTR type;
    // A std::string with an explicit length where the data holds a zero byte: 7 letters, the zero
    // and 7 more letters make 15.
    std::string bytes;
  };
  const Case cases[] = {
      {"numbered type from a file", MAKEINTRESOURCE(IDR_METRICS), MAKEINTRESOURCE(RT_FONTMETRICS),
       std::string("PalxPFM\0metrics", 15)},
      {"ids as #text", "#5", "#8373", std::string("PalxPFM\0metrics", 15)},
      {"RCDATA from a file", MAKEINTRESOURCE(7), RT_RCDATA, "\x01\x02\x03\x04\x05"},
      {"named, inline words, long and text", "xtbl_test", MAKEINTRESOURCE(257),
       "\x42\x41\x04\x03\x02\x01xy"},
  };
  for (const auto& c : cases) {
    HRSRC found = FindResourceA(fr_, c.name, c.type);
    ASSERT_NE(found, nullptr) << c.what;
    HGLOBAL loaded = LoadResource(fr_, found);
    ASSERT_NE(loaded, nullptr) << c.what;
    const void* data = LockResource(loaded);
    ASSERT_NE(data, nullptr);
    // The size must match before the memcmp below, which would otherwise read past a shorter
    // resource.
    ASSERT_EQ(SizeofResource(fr_, found), c.bytes.size()) << c.what;
    EXPECT_EQ(std::memcmp(data, c.bytes.data(), c.bytes.size()), 0) << c.what;
    // FALSE is the Win32 success result of FreeResource.
    EXPECT_FALSE(FreeResource(loaded));
  }
}

// The W form finds the same resources of every type: ids, "#n" and names (ASCII only).
TEST_F(ResourceTest, FindResourceWFindsEveryType) {
  struct Case {
    const char* what;
    LPCWSTR name;
    LPCWSTR type;
    // Read as little-endian, so the first 16-bit field is the low half: 0x00530009 is flags 0x0009
    // and key 0x0053 ('S'), and 0x00010000 is a reserved 0 followed by type 1.
    std::uint32_t firstWord;  // the layout's first 32 bits
  };
  const Case cases[] = {
      {"dialog template: its style", MAKEINTRESOURCEW(IDD_FONTS), MAKEINTRESOURCEW(5), 0x80C800C0u},
      {"menu template: version and header size", MAKEINTRESOURCEW(IDR_TOOLS), u"#4", 0},
      {"accelerators: flags and key of the first", MAKEINTRESOURCEW(IDR_KEYS), MAKEINTRESOURCEW(9),
       0x00530009u},
      {"icon group by name", u"Logo", MAKEINTRESOURCEW(14), 0x00010000u},
      {"bitmap: its header size", MAKEINTRESOURCEW(IDB_PALETTE), MAKEINTRESOURCEW(2), 40},
  };
  for (const auto& c : cases) {
    HRSRC found = FindResourceW(fr_, c.name, c.type);
    ASSERT_NE(found, nullptr) << c.what;
    ASSERT_GE(SizeofResource(fr_, found), 4u) << c.what;
    std::uint32_t first = 0;
    // Copied rather than read through a cast pointer, so the test needs no particular alignment of
    // the resource.
    std::memcpy(&first, LockResource(LoadResource(fr_, found)), 4);
    EXPECT_EQ(first, c.firstWord) << c.what;
  }
  SetLastError(0);
  // Type 14 exists, as the icon group case above shows, so the non-ASCII name is what fails and
  // the error must name it.
  EXPECT_EQ(FindResourceW(fr_, u"LOGÖ", MAKEINTRESOURCEW(14)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ResourceTest, FindResourceErrors) {
  struct Case {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;
  };
  // The error tells how far the lookup got: bad handle, module without resources, unknown type, or
  // known type without that name. "#x1" is not a number after the '#', and it must fail as a name
  // instead of being read as some id.
  const Case cases[] = {
      {fr_, MAKEINTRESOURCE(6), MAKEINTRESOURCE(RT_FONTMETRICS), ERROR_RESOURCE_NAME_NOT_FOUND},
      {fr_, "XTBL_OTHER", MAKEINTRESOURCE(257), ERROR_RESOURCE_NAME_NOT_FOUND},
      {fr_, MAKEINTRESOURCE(1), MAKEINTRESOURCE(260), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {fr_, "#x1", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, MAKEINTRESOURCE(1), RT_RCDATA, ERROR_RESOURCE_DATA_NOT_FOUND},
      {reinterpret_cast<HMODULE>(0x7FFFFFF0), MAKEINTRESOURCE(1), RT_RCDATA, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so a code left by the previous one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(SizeofResource(fr_, nullptr), 0u);
}

}  // namespace
