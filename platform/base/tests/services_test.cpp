// Process services the programs call directly: wall clock and date records, the version, global
// memory blocks, locale settings and comparison, and the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/command_line.h"
#include "platform/base/global_memory.h"
#include "platform/base/lasterror.h"
#include "platform/base/locale.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wallclock.h"

namespace {

using namespace pallux::base;

TEST(WallClock, FixedClockDrivesSystemTimeAndConversions) {
  // The first number is midnight of that day; 3723 seconds are 3600 + 120 + 3, which gives
  // 01:02:03.
  FixedWallClock fixed(951782400 + 3723);  // 2000-02-29 01:02:03 UTC, a Tuesday
  setWallClock(&fixed);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  // The clock is a local object, so it is taken out before any check that can leave the test
  // early.
  setWallClock(nullptr);
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(st.wDayOfWeek, 2);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 2);
  EXPECT_EQ(st.wSecond, 3);

  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(secondsFromFileTime(ft), 951782400 + 3723);
  // 1970-01-01 is 116444736000000000 ticks after 1601-01-01.
  FILETIME epoch = fileTimeFromSeconds(0);
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ((static_cast<std::uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime,
            116444736000000000ULL);
}

TEST(WallClock, LocalTimeFollowsTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the text that getenv returned. After that, old serves
  // only to tell whether the variable was set at all.
  std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  // In this notation CET-1 lies one hour east of UTC, and summer time runs from the last Sunday in
  // March to the last Sunday in October. Noon UTC in July is therefore 14:00 local, 7200 seconds
  // ahead.
  FixedWallClock fixed(1719835200);  // 2024-07-01 12:00:00 UTC: summer time, +2
  setWallClock(&fixed);
  SYSTEMTIME local{};
  GetLocalTime(&local);
  FILETIME utc = fileTimeFromSeconds(1719835200), back{}, loc{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &loc));
  ASSERT_TRUE(LocalFileTimeToFileTime(&loc, &back));
  setWallClock(nullptr);
  if (old != nullptr)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(local.wHour, 14);
  EXPECT_EQ(secondsFromFileTime(loc) - 1719835200, 7200);
  EXPECT_EQ(secondsFromFileTime(back), 1719835200);
}

TEST(WallClock, InvalidSystemTimesAreRefused) {
  // The third field is the weekday and the fourth the day of the month, so the first row reads 29
  // February 2001.
  const SYSTEMTIME bad[] = {
      {2001, 2, 0, 29, 0, 0, 0, 0},  // no 29 February in 2001
      {1600, 1, 0, 1, 0, 0, 0, 0},   // before 1601
      {2000, 13, 0, 1, 0, 0, 0, 0},  // month 13
      {2000, 1, 0, 1, 24, 0, 0, 0},  // hour 24
  };
  for (const auto& st : bad) {
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(Version, ReportsAnNtReleaseForBothRecordSizes) {
  OSVERSIONINFOA plain{};
  // The size field tells the call which record it was given, so it must be set beforehand.
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExA(&plain));
  EXPECT_EQ(plain.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(plain.dwMajorVersion, 5u);

  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended record begins with the same fields as the plain one, which is why the cast works;
  // its larger size asks for the product type as well.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  OSVERSIONINFOA wrong{};
  // Matches neither record, so the call must refuse it.
  wrong.dwOSVersionInfoSize = 12;
  EXPECT_FALSE(GetVersionExA(&wrong));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A clear top bit in the packed version marks an NT system.
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
}

TEST(GlobalMemory, MovableBlockLocksCountAndSurvivesResize) {
  // GHND asks for a movable block filled with zeros, which the loop below checks.
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
  // The text has 15 characters, so with its terminator it fills the block exactly.
  std::memcpy(p, "device settings", 16);
  // A second lock gives the same address and only raises the count, so two unlocks are needed.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // GlobalUnlock returns FALSE both when the last lock goes and when it fails, and only the last
  // error tells them apart. Setting 99 first shows that the call writes NO_ERROR itself.
  SetLastError(99);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), NO_ERROR);  // now unlocked
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  // Unlocked, the block may move; the handle stays and the contents come along.
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  auto* q = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_STREQ(reinterpret_cast<char*>(q), "device settings");
  // The last added byte must be zero, as GMEM_ZEROINIT asks for the growth from 16 to 4096.
  EXPECT_EQ(q[4095], 0);
  EXPECT_EQ(GlobalSize(h), 4096u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, FixedBlockAndPointerForms) {
  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed block's handle is its address
  // A fixed block keeps no lock count, so unlocking it succeeds without ever reaching zero.
  EXPECT_TRUE(GlobalUnlock(fixed));
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  // Allocates and locks in one step, so the count is already 1 and the handle has to be found from
  // the pointer.
  void* p = GlobalAllocPtr(GMEM_MOVEABLE, 32);
  ASSERT_NE(p, nullptr);
  HGLOBAL h = GlobalHandle(p);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  // Unlocks the block and frees it, after which its handle has size 0.
  EXPECT_TRUE(GlobalFreePtr(p));
  EXPECT_EQ(GlobalSize(h), 0u);

  EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Sets the locale variables for one test and puts them back.
class LocaleEnv : public ::testing::Test {
 protected:
  // Stores the values in the order of kNames, since TearDown pairs them by index. An empty
  // optional means that the variable was not set, which differs from an empty value. Unsetting
  // them keeps the settings of the host out of the tests.
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
    setAnsiCodePage(1252);
  }
  // The returned count includes the terminator, so 1 is taken off. A failure becomes a text that
  // cannot be confused with an empty result.
  static std::string info(LCID lcid, LCTYPE type) {
    char buf[64] = {};
    int n = GetLocaleInfoA(lcid, type, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n - 1)) : "<error>";
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MEASUREMENT", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnv, UserLocaleAndMeasurementComeFromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* measurement;
    LCID lcid;
    const char* measure;
    const char* decimal;
  };
  // LC_ALL comes first for everything; without it LANG chooses the locale and LC_MEASUREMENT, if
  // set, only the units. With LANG en_US and measurement fr_FR the locale stays 0x0409 with a
  // decimal point, but the measure is "0", metric. No setting, or "C", gives 0x0409.
  const Case cases[] = {
      {nullptr, "fr_FR.UTF-8", nullptr, 0x040C, "0", ","},
      {nullptr, "ja_JP.UTF-8", nullptr, 0x0411, "0", "."},
      {nullptr, "en_US.UTF-8", nullptr, 0x0409, "1", "."},
      {nullptr, "en_US.UTF-8", "fr_FR.UTF-8", 0x0409, "0", "."},  // measurement on its own
      {"ja_JP", "en_US.UTF-8", "en_US", 0x0411, "0", "."},        // LC_ALL wins everything
      {nullptr, "fr_CA.UTF-8", nullptr, 0x040C, "0", ","},        // language alone matches
      {nullptr, "C", nullptr, 0x0409, "1", "."},
      {nullptr, nullptr, nullptr, 0x0409, "1", "."},
  };
  for (const auto& c : cases) {
    // Each row sets or clears all three variables, so nothing is carried over from the row before.
    auto set = [](const char* name, const char* v) {
      if (v != nullptr)
        ::setenv(name, v, 1);
      else
        ::unsetenv(name);
    };
    set("LC_ALL", c.lcAll);
    set("LANG", c.lang);
    set("LC_MEASUREMENT", c.measurement);
    SCOPED_TRACE(std::string(c.lang != nullptr ? c.lang : "-") + "/" +
                 (c.measurement != nullptr ? c.measurement : "-"));
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid);
    EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_IMEASURE), c.measure);
    EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), c.decimal);
  }
}

TEST_F(LocaleEnv, NamedLocalesAndSizeRules) {
  EXPECT_EQ(info(0x040C, LOCALE_SENGLANGUAGE), "French");
  // The literal is broken after \xE7 because the a that follows is a hex digit.
  EXPECT_EQ(info(0x040C, LOCALE_SLANGUAGE),
            "Fran\xE7"
            "ais (France)");
  EXPECT_EQ(info(0x0411, LOCALE_IDEFAULTANSICODEPAGE), "932");
  EXPECT_EQ(info(0x0411, LOCALE_ILANGUAGE), "0411");
  EXPECT_EQ(info(0x0411, LOCALE_SISO639LANGNAME), "ja");
  // The narrow form goes through the ANSI page, and 1252 has no bytes for the Japanese name.
  ASSERT_TRUE(setAnsiCodePage(932));
  EXPECT_EQ(info(0x0411, LOCALE_SCOUNTRY), "\x93\xFA\x96\x7B");  // 日本 in Shift-JIS
  char16_t wide[16] = {};
  // Two characters and the terminator.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SCOUNTRY, wide, 16), 3);
  EXPECT_EQ(std::u16string(wide), u"\u65E5\u672C");

  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SENGLANGUAGE, nullptr, 0), 8);  // "English" + 0
  char small[4];
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SENGLANGUAGE, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An unknown locale, and below it an unknown type, are refused even when only the size is asked
  // for.
  EXPECT_EQ(GetLocaleInfoA(0x1234, LOCALE_SENGLANGUAGE, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLocaleInfoA(0x0409, 0x7777, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CompareString, LinguisticOrderAndFlags) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    DWORD flags;
    int expected;
  };
  // Differences weigh in layers: letters first, then accents, then case. "ABC" comes before "abd"
  // because c precedes d, although capitals sort after small letters otherwise. "co-op" against
  // "cop" is decided as "coop" against "cop", where o precedes p. With SORT_STRINGSORT the hyphen
  // counts as a symbol, and symbols precede letters.
  const Case cases[] = {
      {u"abc", u"abd", 0, CSTR_LESS_THAN},
      {u"abc", u"ABC", 0, CSTR_LESS_THAN},  // small before capital
      {u"abc", u"ABC", NORM_IGNORECASE, CSTR_EQUAL},
      {u"ABC", u"abd", 0, CSTR_LESS_THAN},  // the letters decide before the case
      {u"\u00E9t\u00E9", u"ete", 0, CSTR_GREATER_THAN},
      {u"\u00E9t\u00E9", u"ete", NORM_IGNORENONSPACE, CSTR_EQUAL},
      {u"\u00E9t\u00E9", u"f", 0, CSTR_LESS_THAN},  // é sorts with e, before f
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", NORM_IGNORECASE, CSTR_EQUAL},
      {u"co-op", u"coop", 0, CSTR_GREATER_THAN},  // the hyphen weighs only at the end
      {u"co-op", u"coop", SORT_STRINGSORT, CSTR_LESS_THAN},
      {u"co-op", u"cop", 0, CSTR_LESS_THAN},
      {u"a!b", u"ab", NORM_IGNORESYMBOLS, CSTR_EQUAL},
      {u"~", u"a", 0, CSTR_LESS_THAN},  // symbols before letters
      {u"9", u"a", 0, CSTR_LESS_THAN},  // digits before letters
      {u"\uFF21", u"A", 0, CSTR_GREATER_THAN},
      {u"\uFF21", u"A", NORM_IGNOREWIDTH, CSTR_EQUAL},
      {u"\u3042", u"\u30A2", 0, CSTR_LESS_THAN},  // hiragana a, katakana a
      {u"\u3042", u"\u30A2", NORM_IGNOREKANATYPE, CSTR_EQUAL},
      {u"", u"", 0, CSTR_EQUAL},
      {u"a", u"", 0, CSTR_GREATER_THAN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a, -1, c.b, -1), c.expected)
        << pallux::base::wideToAnsi(c.a) << " vs " << pallux::base::wideToAnsi(c.b) << " flags "
        << c.flags;
  }
}

TEST(CompareString, CountsNullsFlagsAndLstrcmp) {
  // The counts of 3 leave out the X and the Y, so the compared parts are equal.
  EXPECT_EQ(CompareStringA(0x040C, 0, "abcX", 3, "abcY", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(0x040C, NORM_IGNORECASE, "\xC9t\xE9", -1, "\xE9T\xC9", -1), CSTR_EQUAL);
  // 0 means failure and is not one of the three comparison results.
  EXPECT_EQ(CompareStringA(0x040C, 0, nullptr, -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringA(0x040C, 0x40000000, "a", -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(lstrcmpiA("Statwatch", "STATWATCH"), 0);
  // By byte value "a" would follow "B", so this order shows that letters are compared and not
  // codes.
  EXPECT_LT(lstrcmpA("a", "B"), 0);
  EXPECT_GT(lstrcmpiA("b", "A"), 0);
  // A null string sorts before an empty one and is not an error here, unlike in CompareStringA.
  EXPECT_LT(lstrcmpiA(nullptr, ""), 0);
  EXPECT_EQ(lstrcmpiW(u"chm", u"CHM"), 0);
}

TEST(CommandLine, SplitAndJoinKeepTheArgumentVector) {
  // Covers what joining must quote or escape: blanks, tabs, empty arguments, quotes and
  // backslashes before a quote or at the end. Shell characters such as | and * are plain text
  // here.
  const std::vector<std::vector<std::string>> vectors = {
      {"prog", "_{My Printer}_", "NORMAL"},
      {"prog", "with blank", "", "tab\there"},
      {"prog", "quote\"inside", "trailing\\", "back\\\\slash\\\"quote"},
      {"C:\\Program Files\\x.exe", "a"},
      {"prog", "$(touch x);", "|", "&&", "*"},
  };
  for (const auto& v : vectors) {
    std::string text = joinCommandLine(v);
    EXPECT_EQ(splitCommandLine(text), v) << text;
  }
  EXPECT_EQ(joinCommandLine({"prog", "a b", "c"}), "prog \"a b\" c");
  // Skips the quoted program and the blanks after it, and returns the rest unchanged.
  EXPECT_EQ(argumentsOfCommandLine("\"C:\\My Dir\\p.exe\"   _{P}_ NORMAL"), "_{P}_ NORMAL");
  EXPECT_EQ(argumentsOfCommandLine("prog"), "");
  // Unbalanced quotes run to the end; doubled quotes inside quotes stand for one.
  EXPECT_EQ(splitCommandLine("p \"a b", true), (std::vector<std::string>{"p", "a b"}));
  EXPECT_EQ(splitCommandLine("p \"a\"\"b\"", true), (std::vector<std::string>{"p", "a\"b"}));
}

TEST(CommandLine, ProcessCommandLineAndArgvBlock) {
  std::vector<std::string> args = processArguments();
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(std::string(GetCommandLineA()), receivedCommandLine(args, nullptr));

  // Started from a shell: the arguments joined by one blank, quotes added to none.
  const std::vector<std::string> shell = {"/opt/my tools/tonecurve", "Office 2nd", "floor"};
  // The program path is quoted all the same, since its first blank would otherwise end the program
  // name.
  EXPECT_EQ(receivedCommandLine(shell, nullptr), "\"/opt/my tools/tonecurve\" Office 2nd floor");
  EXPECT_EQ(receivedCommandLine({"statwatch", "_{Office 2nd floor}_ NORMAL"}, nullptr),
            "statwatch _{Office 2nd floor}_ NORMAL");
  EXPECT_EQ(receivedCommandLine({"tonecurve"}, nullptr), "tonecurve");
  // Started by the launcher: its text, when the arguments are the ones split from it.
  const std::vector<std::string> launched = {"/d/statwatch", "_{A", "B}_", "NORMAL"};
  EXPECT_EQ(receivedCommandLine(launched, "statwatch  _{A  B}_ NORMAL"),
            "statwatch  _{A  B}_ NORMAL");
  // C}_ does not match B}_, so the text is set aside and the line is joined from the arguments.
  EXPECT_EQ(receivedCommandLine(launched, "statwatch _{A C}_ NORMAL"),
            "/d/statwatch _{A B}_ NORMAL");

  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(u"p.exe \"a b\" c", &count);
  ASSERT_NE(argv, nullptr);
  // Stops the test on a wrong count, because the checks below index by it; the entry after the
  // last argument must be null.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::u16string(argv[1]), u"a b");
  EXPECT_EQ(argv[3], nullptr);
  // The array and its strings are released by this single call.
  EXPECT_EQ(LocalFree(argv), nullptr);
}

}  // namespace
