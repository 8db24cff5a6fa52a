/*
 * Checks the calls that read and write INI files, from single values and name lists to rejected
 * input, random text and writers running at the same time. Most tests place exact bytes in one
 * file with put, go through the profile calls, and compare either the returned buffer and count
 * or, through get, the bytes left in the file. The fixture gives the tests a temporary root, so
 * C:\Data\test.ini starts out missing until a test writes it. One test also holds ProfileFile, the
 * parsed copy, against the calls on the same text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/attributes.h"
#include "platform/fs/file.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/fs/tests/fs_test_support.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::fs::toNative;

constexpr const char* kFile = "C:\\Data\\test.ini";
constexpr const char16_t* kFile16 = u"C:\\Data\\test.ini";

class Profiles : public ::testing::Test {
 protected:
  // A write does not create a missing folder, as the C:\Nope case below shows, so the data folder
  // must exist before a test puts or writes the file.
  void SetUp() override { stdfs::create_directories(toNative("C:\\Data")); }
  // Binary mode here and in get keeps \r\n and stray bytes exactly as they are, so tests can
  // compare whole files byte for byte.
  static void put(const std::string& text) {
    std::ofstream(toNative(kFile), std::ios::binary) << text;
  }
  static std::string get() {
    std::ifstream in(toNative(kFile), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  pallux::testing::TempRoot root;
};

// Each line stands for one reading rule: blanks around the equals sign, quotes in pairs and alone,
// a key without an equals sign, hex and negative numbers, text where a number is asked for, and an
// empty value. Several tests compare exact lists and counts taken from this text, so a line added
// here changes their expected results.
const char* kSample =
    "; leading comment\r\n"
    "[General]\r\n"
    "ModelName = Pallux 5100  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Bare\r\n"
    "[features]\r\n"
    "TabText=1\r\n"
    "Hex=0x1F\r\n"
    "Neg=-42abc\r\n"
    "Word=abc\r\n"
    "Empty=\r\n";

TEST_F(Profiles, ReadsValuesWithWindowsRules) {
  put(kSample);
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* fallback;
    // Buffer size passed to the call, terminator included; count below leaves the terminator out.
    // With room 7, "Pallux 5100" is cut to the 6 characters of "Pallux".
    DWORD room;
    const char* expected;
    DWORD count;
  };
  // The fallback follows rules of its own: it loses its trailing blanks ("dflt  " gives 4
  // characters), is cut like a value, and counts as empty when null. A key that is present with an
  // empty value returns the empty value, not the fallback.
  const Case cases[] = {
      {"trimmed", "General", "ModelName", "", 64, "Pallux 5100", 11},
      {"case-blind", "GENERAL", "modelname", "", 64, "Pallux 5100", 11},
      {"quotes stripped, inside kept", "General", "Quoted", "", 64, "  spaced  ", 10},
      {"single quotes", "General", "Single", "", 64, "x", 1},
      {"unmatched quote kept", "General", "Half", "", 64, "\"open", 5},
      {"value cut to room - 1", "General", "ModelName", "", 7, "Pallux", 6},
      {"missing key copies default", "General", "Nope", "dflt  ", 64, "dflt", 4},
      {"missing section", "Nope", "x", "d", 64, "d", 1},
      {"null default", "General", "Nope", nullptr, 64, "", 0},
      {"default cut", "General", "Nope", "abcdef", 4, "abc", 3},
      {"empty value", "features", "Empty", "d", 64, "", 0},
  };
  for (const auto& c : cases) {
    // The buffer has exactly the size the call is told, filled with a character no expected value
    // contains, so leftover bytes cannot pass for a result.
    std::vector<char> buffer(c.room, '#');
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer.data(), c.room, kFile),
              c.count)
        << c.name;
    EXPECT_STREQ(buffer.data(), c.expected) << c.name;
  }
}

// A double-zero list as a vector of names, from the count the call returned.
std::vector<std::string> listOf(const char* buffer, DWORD count) {
  std::vector<std::string> names;
  // The count covers the zero after each name but not the one that closes the list. For
  // "General\0features\0" it is 17, so i goes 0, 8, 17 and the loop ends; a count of 0 gives no
  // names.
  for (DWORD i = 0; i < count;) {
    std::string name(buffer + i);
    names.push_back(name);
    i += static_cast<DWORD>(name.size()) + 1;
  }
  return names;
}

TEST_F(Profiles, ListsAreDoubleZeroTerminatedAndCutToRoomMinusTwo) {
  put(kSample);
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  // A null section asks for the section names, and a null key below asks for the key names of one
  // section. GetPrivateProfileSectionNamesA must agree with the first form.
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, sizeof buffer, kFile);
  EXPECT_EQ(n, 17u);  // "General\0features\0"
  EXPECT_EQ(buffer[17], '\0');
  EXPECT_EQ(listOf(buffer, n), (std::vector<std::string>{"General", "features"}));
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, kFile), 17u);

  n = GetPrivateProfileStringA("General", nullptr, nullptr, buffer, sizeof buffer, kFile);
  EXPECT_EQ(listOf(buffer, n),
            (std::vector<std::string>{"ModelName", "Quoted", "Single", "Half", "Bare"}));

  // Room 12 for "General\0features\0\0" (18): cut, two zeros at the end, count room - 2.
  std::memset(buffer, '#', sizeof buffer);
  n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, 12, kFile);
  EXPECT_EQ(n, 10u);
  // Ten characters of the list fit: "General", its zero and "fe". The explicit length 12 is needed
  // because the text contains zeros. The next check shows that nothing was written past the stated
  // room.
  EXPECT_EQ(std::string(buffer, 12), std::string("General\0fe\0\0", 12));
  EXPECT_EQ(buffer[12], '#');

  // Exactly enough room keeps the whole list.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, 18, kFile), 17u);
  // One byte short of the 18 needed is already a cut, so the count drops from 17 to 17 - 2 = 15.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, 17, kFile), 15u);

  // The key list of a missing section is the default (callers pass a marker to tell the
  // missing section from an empty one); with no default it is empty.
  buffer[0] = buffer[1] = '#';
  EXPECT_EQ(GetPrivateProfileStringA("Nope", nullptr, nullptr, buffer, sizeof buffer, kFile), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(GetPrivateProfileStringA("Nope", nullptr, "!@#", buffer, sizeof buffer, kFile), 3u);
  EXPECT_STREQ(buffer, "!@#");

  n = GetPrivateProfileSectionA("features", buffer, sizeof buffer, kFile);
  EXPECT_EQ(listOf(buffer, n), (std::vector<std::string>{"TabText=1", "Hex=0x1F", "Neg=-42abc",
                                                         "Word=abc", "Empty="}));
}

TEST_F(Profiles, IntegersReadTheLeadingNumber) {
  put(kSample);
  struct Case {
    const char* key;
    INT fallback;
    UINT expected;
  };
  // The fallback is used for a missing key and for an empty value, but a value without a leading
  // number, such as abc, gives 0. Hex is read with its 0x prefix. -42abc stops at the letters and
  // comes back as the unsigned form of -42, 0xFFFFFFD6.
  const Case cases[] = {{"TabText", 7, 1}, {"Hex", 7, 0x1F},  {"Neg", 7, static_cast<UINT>(-42)},
                        {"Word", 7, 0},    {"Missing", 7, 7}, {"Empty", 9, 9}};
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("Features", c.key, c.fallback, kFile), c.expected) << c.key;
  EXPECT_EQ(GetPrivateProfileIntW(u"Features", u"Hex", 0, u"C:\\Data\\test.ini"), 0x1Fu);
}

TEST_F(Profiles, WritesKeepOtherLinesAndOrder) {
  put(kSample);
  // The key is found without regard to case and keeps the file's spelling, but its line is
  // rewritten as name=value, so the blanks around the equals sign go away.
  ASSERT_TRUE(WritePrivateProfileStringA("general", "MODELNAME", "New", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("Features", "Added", "1", kFile));
  // A null value removes the key's line. The expected text below has no Word line, while Added,
  // which is new, stands after the last key of its section.
  ASSERT_TRUE(WritePrivateProfileStringA("Features", "Word", nullptr, kFile));
  // A section that does not exist yet goes to the end of the file, with an empty line before its
  // header.
  ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k", "v", kFile));
  EXPECT_EQ(get(),
            "; leading comment\r\n"
            "[General]\r\n"
            "ModelName=New\r\n"
            "Quoted=\"  spaced  \"\r\n"
            "Single='x'\r\n"
            "Half=\"open\r\n"
            "Bare\r\n"
            "[features]\r\n"
            "TabText=1\r\n"
            "Hex=0x1F\r\n"
            "Neg=-42abc\r\n"
            "Empty=\r\n"
            "Added=1\r\n"
            "\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
  // A null key removes the whole section with its header, so its name also disappears from the
  // section list.
  ASSERT_TRUE(WritePrivateProfileStringA("GENERAL", nullptr, nullptr, kFile));
  char buffer[64];
  DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, kFile);
  EXPECT_EQ(listOf(buffer, n), (std::vector<std::string>{"features", "Fresh"}));

  // The literal's own terminator supplies the second zero that ends the list. The new lines
  // replace the section's old content, so k=v from the earlier write is gone.
  ASSERT_TRUE(WritePrivateProfileSectionA("Fresh", "a=1\0b=2\0", kFile));
  n = GetPrivateProfileSectionA("fresh", buffer, sizeof buffer, kFile);
  EXPECT_EQ(listOf(buffer, n), (std::vector<std::string>{"a=1", "b=2"}));
}

TEST_F(Profiles, CreatesFilesAndRefusesWhatItCannotStore) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", kFile));
  EXPECT_EQ(get(), "[S]\r\nk=v\r\n");
  // A bare name is the file in the Windows folder.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "w", "bare.ini"));
  char buffer[8];
  // The lookup uses the full path in another case, which shows both where a bare name was written
  // and that the file name matches without case.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buffer, sizeof buffer, "C:\\windows\\BARE.INI"),
            1u);
  EXPECT_STREQ(buffer, "w");
  // WIN.INI forms.
  ASSERT_TRUE(WriteProfileStringW(u"windows", u"device", u"P1,drv,port"));
  char16_t wide[32];
  EXPECT_EQ(GetProfileStringW(u"Windows", u"Device", u"", wide, 32), 11u);
  EXPECT_EQ(std::u16string(wide), u"P1,drv,port");
  // These calls take no file name and read what WriteProfileStringW stored. Room 4 leaves 3
  // characters, "P1,".
  EXPECT_EQ(GetProfileStringA("windows", "device", "", buffer, 4), 3u);
  EXPECT_EQ(GetProfileIntA("windows", "none", 5), 5u);

  // Line breaks would add keys or sections of their own.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "a\r\n[Evil]", kFile));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Stored as it is, a=b with value v would read back as key a with value b=v. The unchanged file
  // checked next shows that a refused write leaves no trace.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a=b", "v", kFile));
  EXPECT_EQ(get(), "[S]\r\nk=v\r\n");

  // Missing folder; read-only file.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\Nope\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributesA(kFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "x", kFile));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Setting attributes replaces the whole set, so this also clears read-only, and the write that
  // was just refused can succeed.
  ASSERT_TRUE(SetFileAttributesA(kFile, FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "x", kFile));
  // The replace keeps the attributes.
  EXPECT_EQ(GetFileAttributesA(kFile), FILE_ATTRIBUTE_HIDDEN);
}

// The file's names are stored without blanks at either end; a caller's name with blanks means
// the same entry, so a write updates one line and a read finds what was written.
TEST_F(Profiles, NamesWithBlanksMeanTheNamesTheFileStores) {
  put("[T]\r\nK=old\r\n");
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  // The writes run one after another on the same file, so each must find the line left by the one
  // before. A name taken as different would leave a second K line or a second [T] and fail the
  // whole-file comparison.
  const Write writes[] = {{"T", "K ", "v1"},
                          {"T", " K", "v2"},
                          {"T ", "K", "v3"},
                          {" T ", "\tK\t", "v4"},
                          {"T", "K ", "v5"}};
  char buffer[16];
  for (const Write& w : writes) {
    SCOPED_TRACE(std::string("[") + w.section + "] " + w.key);
    ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, kFile));
    EXPECT_EQ(get(), std::string("[T]\r\nK=") + w.value + "\r\n");
    EXPECT_EQ(GetPrivateProfileStringA(w.section, w.key, "", buffer, sizeof buffer, kFile), 2u);
    EXPECT_STREQ(buffer, w.value);
  }
  // New names are stored trimmed, once.
  ASSERT_TRUE(WritePrivateProfileStringA("New ", " N ", "1", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("New", "N", "2", kFile));
  EXPECT_EQ(get(), "[T]\r\nK=v5\r\n\r\n[New]\r\nN=2\r\n");
  // Removing the last key leaves the section header in place. Removing the section below takes the
  // header away but keeps the empty line that was written before it.
  ASSERT_TRUE(WritePrivateProfileStringA(" New", "N ", nullptr, kFile));
  EXPECT_EQ(get(), "[T]\r\nK=v5\r\n\r\n[New]\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("New  ", nullptr, nullptr, kFile));
  EXPECT_EQ(get(), "[T]\r\nK=v5\r\n\r\n");
}

// A key read back as a section header or a comment would change the file's structure.
TEST_F(Profiles, KeysThatWouldBecomeHeadersOrCommentsAreRefused) {
  put("[S]\r\nk=v\r\n");
  // Blanks do not hide the first character: since names are trimmed before they are stored, "
  // ;note" would still become a comment line.
  for (const char* key : {"[X", "[X]", ";note", "  ;note", "\t[X"}) {
    SCOPED_TRACE(key);
    // Clearing the code first ensures that the value checked afterwards comes from this call and
    // not from the previous round.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("S", key, "TRUE", kFile));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The wide call gets the same key, widened one character at a time, which works because the
    // keys are plain ASCII.
    EXPECT_FALSE(WritePrivateProfileStringW(
        u"S", std::u16string(key, key + std::strlen(key)).c_str(), u"TRUE", kFile16));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Inside a key or in a value they are plain characters.
  EXPECT_TRUE(WritePrivateProfileStringA("S", "a[b;c", "[x];y", kFile));
  EXPECT_EQ(get(), "[S]\r\nk=v\r\na[b;c=[x];y\r\n");
}

// Reads keep the parsed file while it is the same file: another writer's change (in place or by
// replacing the file) is seen at the next read, and so is our own.
TEST_F(Profiles, ReadsSeeEveryChangeOfTheFile) {
  char buffer[16];
  // The default "-" is a value the file never holds, so it tells a missing file or key apart from
  // an old value still being returned.
  const auto read = [&] {
    GetPrivateProfileStringA("S", "k", "-", buffer, sizeof buffer, kFile);
    return std::string(buffer);
  };
  // Moves the file's modification time ten seconds back from its present value, so a later change
  // cannot be recognised simply by a time newer than the last read.
  const auto age = [](const stdfs::path& file) {
    stdfs::last_write_time(file, stdfs::last_write_time(file) - std::chrono::seconds(10));
  };
  put("[S]\r\nk=1\r\n");
  age(toNative(kFile));
  EXPECT_EQ(read(), "1");
  EXPECT_EQ(read(), "1");
  // Rewritten in place with the same size, then set back to an old time of its own.
  put("[S]\r\nk=2\r\n");
  EXPECT_EQ(read(), "2");
  age(toNative(kFile));
  EXPECT_EQ(read(), "2");
  // Replaced by another file.
  const stdfs::path other = toNative("C:\\Data\\other.ini");
  std::ofstream(other, std::ios::binary) << "[S]\r\nk=3\r\n";
  age(other);
  // The rename puts a different file under the same name, again with the same size and an old
  // time, so the change has to be noticed in some other way.
  stdfs::rename(other, toNative(kFile));
  EXPECT_EQ(read(), "3");
  // Our own write, then removal.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "4", kFile));
  EXPECT_EQ(read(), "4");
  stdfs::remove(toNative(kFile));
  EXPECT_EQ(read(), "-");
}

// A profile file read once answers every lookup as the profile calls do on the same text, and
// keeps that text: later changes of the file do not show in it.
TEST_F(Profiles, ProfileFileAnswersAsTheCallsAndKeepsWhatItRead) {
  // The added text brings the awkward cases: a second General section whose name has a trailing
  // blank, one key stored twice with different case and blanks, and a section without keys.
  put(std::string(kSample) + "[General ]\r\nLater=1\r\n[Dup]\r\nk=1\r\n K =2\r\n[Empty]\r\n");
  const pallux::fs::ProfileFile file = pallux::fs::ProfileFile::read(kFile);
  struct Lookup {
    const char* section;
    const char* key;
  };
  const Lookup lookups[] = {
      {"General", "ModelName"},
      {"GENERAL", " modelname "},
      {"General", "Quoted"},
      {"General", "Half"},
      {"General", "Bare"},
      {"General", "Nope"},
      {"General", "Later"},
      {"features", "Hex"},
      {"features", "Neg"},
      {"features", "Word"},
      {"features", "Empty"},
      {"Dup", "k"},
      {"Nope", "x"},
      {"Empty", "x"},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(std::string(l.section) + "/" + l.key);
    char buffer[64];
    GetPrivateProfileStringA(l.section, l.key, "<none>", buffer, sizeof buffer, kFile);
    EXPECT_EQ(file.value(l.section, l.key).value_or("<none>"), buffer);
    EXPECT_EQ(file.number(l.section, l.key, -7),
              GetPrivateProfileIntA(l.section, l.key, -7, kFile));
  }
  for (const char* section : {"General", "features", "Dup", "Empty", "Nope"}) {
    SCOPED_TRACE(section);
    char list[512];
    const DWORD n = GetPrivateProfileStringA(section, nullptr, "", list, sizeof list, kFile);
    std::vector<std::string> names;
    // The same walk as in listOf: the count stops before the closing zero, and each step skips a
    // name and its terminator.
    for (DWORD at = 0; at < n; at += static_cast<DWORD>(std::strlen(list + at)) + 1)
      names.emplace_back(list + at);
    EXPECT_EQ(file.keyNames(section), names);
    // Empty and Nope both have no key names; only hasSection tells a section without keys from a
    // missing one.
    EXPECT_EQ(file.hasSection(section), std::string(section) != "Nope");
  }

  // The file is replaced after file was read, so the old answers below can only come from the text
  // it kept.
  put("[General]\r\nModelName=Other\r\n");
  EXPECT_EQ(file.value("General", "ModelName"), "Pallux 5100");
  EXPECT_EQ(file.keyNames("Dup"), (std::vector<std::string>{"k", "K"}));

  const pallux::fs::ProfileFile missing = pallux::fs::ProfileFile::read("C:\\Data\\none.ini");
  EXPECT_FALSE(missing.hasSection("General"));
  EXPECT_EQ(missing.value("General", "ModelName"), std::nullopt);
  // number returns an unsigned value, so the default -1 comes back as 0xFFFFFFFF. A missing file
  // reads like an empty one instead of failing.
  EXPECT_EQ(missing.number("General", "ModelName", -1), 0xFFFFFFFFu);
}

TEST_F(Profiles, ParserTakesAnyInput) {
  // A fixed seed gives the same sequence of texts in each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  const std::string base = std::string(kSample) + "[Long]\nkey=" + std::string(100000, 'v') +
                           "\n\0\xff[\x01]=\r\r\n=only value\n[unclosed\nk=v";
  char buffer[256];
  for (int round = 0; round < 200; ++round) {
    // Cutting at a random length leaves headers, keys and values unfinished. The text may be
    // empty, which is why the loop below tests for that before taking a remainder by its size.
    std::string text = base.substr(0, random() % base.size());
    for (int flips = 0; flips < 8 && !text.empty(); ++flips)
      text[random() % text.size()] = static_cast<char>(random());
    put(text);
    // The results of these reads are not compared, since changed text has no known answer; the
    // calls only have to return. The write below is checked.
    GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, sizeof buffer, kFile);
    GetPrivateProfileStringA("General", nullptr, nullptr, buffer, sizeof buffer, kFile);
    GetPrivateProfileStringA("Long", "key", "", buffer, sizeof buffer, kFile);
    GetPrivateProfileSectionA("features", buffer, sizeof buffer, kFile);
    GetPrivateProfileIntA("features", "Hex", 0, kFile);
    // A write keeps every line it does not touch.
    ASSERT_TRUE(WritePrivateProfileStringA("Added", "k", "v", kFile));
    // Position 0 from rfind limited to 0 means that the file starts with that text. A last line
    // without a newline is left out of the comparison; with no newline at all, npos + 1 wraps to 0
    // and the prefix is empty.
    EXPECT_EQ(get().rfind(text.substr(0, text.rfind('\n') + 1), 0), 0u) << round;
  }
  put(std::string("[S]\nk=") + std::string(5000, 'x'));  // no final newline, long line
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buffer, sizeof buffer, kFile), 255u);
}

TEST_F(Profiles, ConcurrentWritersAcrossProcessesAndThreadsLoseNothing) {
  constexpr int kProcesses = 3, kThreads = 3, kKeys = 15;
  std::vector<std::thread> launchers;
  // Starting from -1 means that a slot never filled in fails the check for 0. Each launcher thread
  // writes only its own element, and the results are read after the joins, so no lock is needed.
  std::vector<int> results(kProcesses, -1);
  for (int p = 0; p < kProcesses; ++p)
    launchers.emplace_back([&, p] {
      // Each helper is started from its own thread so that the runs can overlap one another and
      // the writers below.
      results[p] = pallux::fs::testing::runHelper(
          {"ini", kFile, "p" + std::to_string(p), std::to_string(kThreads), std::to_string(kKeys)});
    });
  // This process writes too, from its own threads.
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "self-" + std::to_string(t) + "-" + std::to_string(k);
        // The key is also its value, so the check can tell a lost entry (empty text) from one that
        // was mixed up with another.
        EXPECT_TRUE(WritePrivateProfileStringA("Shared", key.c_str(), key.c_str(), kFile));
      }
    });
  for (auto& w : writers) w.join();
  for (auto& l : launchers) l.join();
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(results[p], 0) << p;

  // Four writers, this process and three helpers, times 3 threads and 15 keys make 180 entries.
  // Each write changes the shared file, so a writer working from an outdated copy would drop keys
  // added by others.
  std::vector<std::string> prefixes = {"self"};
  for (int p = 0; p < kProcesses; ++p) prefixes.push_back("p" + std::to_string(p));
  char value[64];
  for (const auto& prefix : prefixes)
    for (int t = 0; t < kThreads; ++t)
      for (int k = 0; k < kKeys; ++k) {
        std::string key = prefix + "-" + std::to_string(t) + "-" + std::to_string(k);
        GetPrivateProfileStringA("Shared", key.c_str(), "", value, sizeof value, kFile);
        EXPECT_EQ(std::string(value), key);
      }
  // No temporary files are left beside it.
  int files = 0;
  for (const auto& entry : stdfs::directory_iterator(toNative("C:\\Data"))) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
