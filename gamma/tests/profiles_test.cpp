// The profile store: keys per word and group, the values, the sorted names, the description's
// default profiles imported at the first start, and the help file's start.
#include "gamma/src/profiles.h"

#include "gamma/src/lookups.h"
#include "gamma/tests/printer_fixture.h"
#include "platform/shell/launcher.h"
#include "platform/store/registry.h"

namespace pallux::gamma {
namespace {

using testing::PrinterFixture;

// The built-in names in the ANSI code page (1252), as the string table gives them.
constexpr const char* kMedium =
    "Moyen [par d\xE9"
    "faut]";
// Split after \xE9 because a hex escape takes in every hex digit that follows it: written in one
// piece, \xE9faut would swallow the f and the a.
constexpr const char* kLight =
    "Clair [par d\xE9"
    "faut]";
constexpr const char* kDark =
    "Fonc\xE9 [valeur par d\xE9"
    "faut]";

std::vector<std::string> names(const CSortStringArray& a) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) out.emplace_back(static_cast<LPCSTR>(a[i]));
  return out;
}

TEST(BuiltInNames, CaseInsensitive) {
  EXPECT_TRUE(IsBuiltInProfile(kMedium));
  // Letters of the ASCII range fold; others are compared as they are.
  EXPECT_TRUE(
      IsBuiltInProfile("CLAIR [PAR D\xE9"
                       "FAUT]"));
  EXPECT_TRUE(
      IsBuiltInProfile("fonc\xE9 [VALEUR par d\xE9"
                       "faut]"));
  // \xC9 is the capital of \xE9 in code page 1252, and the pair does not fold, so this one byte is
  // enough to make the name a different one.
  EXPECT_FALSE(
      IsBuiltInProfile("CLAIR [PAR D\xC9"
                       "FAUT]"));
  EXPECT_FALSE(IsBuiltInProfile("Moyen"));
}

TEST(SortStringArray, InsertionIndexAndSortIgnoreCase) {
  CSortStringArray a;
  for (const char* n : {"delta", "Alpha", "charlie", "Bravo"}) a.Add(n);
  a.Sort();
  EXPECT_EQ(names(a), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
  struct Case {
    const char* name;
    INT_PTR index;
  };
  // The array is sorted by now. ALPHA equals Alpha without case and gets its index 0, not the
  // place after it; bz falls between Bravo at 1 and charlie at 2; zulu gets 4, the array's size,
  // which means appending.
  for (const Case& c : {Case{"aardvark", 0}, Case{"ALPHA", 0}, Case{"bz", 2}, Case{"zulu", 4}})
    EXPECT_EQ(a.InsertionIndex(c.name), c.index) << c.name;
}

TEST(SplitDefaultProfiles, EntriesNumbersAndEmptyPieces) {
  // Empty pieces between semicolons are skipped, at the start and between entries. For B the space
  // before 12000 is passed over, abc gives 0 and the third number is absent.
  const auto e = SplitDefaultProfiles(";;A,10000,-5,+7;;B, 12000x,abc;C;D,1,2,3");
  ASSERT_EQ(e.size(), 3u);  // the fourth entry is not used
  EXPECT_EQ(e[0].name, "A");
  EXPECT_EQ(e[0].profile.gamma, 10000u);
  EXPECT_EQ(e[0].profile.contrast, -5);
  EXPECT_EQ(e[0].profile.brightness, 7);
  EXPECT_EQ(e[1].name, "B");
  EXPECT_EQ(e[1].profile.gamma, 12000u);  // conversion stops at the first non-digit
  EXPECT_EQ(e[1].profile.contrast, 0);    // no digits
  EXPECT_EQ(e[1].profile.brightness, 0);  // missing
  EXPECT_EQ(e[2].name, "C");
  EXPECT_EQ(e[2].profile.gamma, 8800u);  // missing: the printer's default gamma
  EXPECT_TRUE(SplitDefaultProfiles("").empty());
}

class Profiles : public PrinterFixture {
 protected:
  static std::string key(const std::string& path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
      return "<none>";
    DWORD v[3] = {};
    const char* n[] = {"GammaFactor", "Contrast", "Brightness"};
    std::string out;
    // The values are stored as unsigned DWORDs and cast back to LONG, so 0xFFFFFFF6 prints as -10.
    for (int i = 0; i < 3; ++i) {
      DWORD size = 4, type = 0;
      if (RegQueryValueExA(k, n[i], nullptr, &type, reinterpret_cast<BYTE*>(&v[i]), &size) != 0 ||
          type != REG_DWORD)
        out += "-";
      else
        out += std::to_string(static_cast<LONG>(v[i]));
      out += i < 2 ? "," : "";
    }
    RegCloseKey(k);
    return out;
  }
  static constexpr const char* kBase =
      "Printers\\Settings\\$pDriverD3\\GammaCorrectionProfiles\\PCL";
};

// The name alone decides the group: a built-in name, even with other capitals, goes under
// defaults, and Photos goes under custom.
TEST_F(Profiles, SaveReadDeleteByGroup) {
  ProfileStore store("PCL");
  EXPECT_EQ(store.Save("Photos", {12000, -10, 20}), 0);
  const std::string medium = std::string("MOYEN [par d\xE9") + "faut]";
  EXPECT_EQ(store.Save(medium.c_str(), {9000, 1, 2}), 0);
  EXPECT_EQ(key(std::string(kBase) + "\\custom\\Photos"), "12000,-10,20");
  EXPECT_EQ(key(std::string(kBase) + "\\defaults\\" + medium), "9000,1,2");

  Profile p;
  ASSERT_TRUE(store.Read("PHOTOS", p));
  EXPECT_EQ(p.gamma, 12000u);
  EXPECT_EQ(p.contrast, -10);
  EXPECT_EQ(p.brightness, 20);
  // Another word has its own profiles; a missing key leaves the values as they were.
  Profile untouched{1, 2, 3};
  EXPECT_FALSE(ProfileStore("Postscript").Read("Photos", untouched));
  EXPECT_EQ(untouched.gamma, 1u);

  EXPECT_EQ(store.Delete("Photos"), 0);
  EXPECT_EQ(key(std::string(kBase) + "\\custom\\Photos"), "<none>");
  // The key is gone by now, so a second delete reports an error instead of passing as done.
  EXPECT_NE(store.Delete("Photos"), 0);
}

// A backslash separates registry keys, so a\b would make a key b inside a key a. The check on
// custom\a shows that the refusal comes before that key is created.
TEST_F(Profiles, NamesWithABackslashAreRefused) {
  ProfileStore store("PCL");
  EXPECT_EQ(store.Save("a\\b", {10000, 0, 0}), static_cast<LSTATUS>(ERROR_INVALID_NAME));
  EXPECT_EQ(store.Save("", {10000, 0, 0}), static_cast<LSTATUS>(ERROR_INVALID_NAME));
  EXPECT_EQ(key(std::string(kBase) + "\\custom\\a"), "<none>");
}

TEST_F(Profiles, AKeyLackingAValueGivesThatValuesDefault) {
  ProfileStore store("PCL");
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kBase) + "\\custom\\Half").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            0);
  DWORD contrast = 30;
  RegSetValueExA(k, "Contrast", 0, REG_DWORD, reinterpret_cast<BYTE*>(&contrast), 4);
  RegCloseKey(k);
  // The starting 1, 2, 3 differ from the defaults 8800 and 0, so a field left alone would show.
  // Once the key exists, Read sets all three fields; only an absent key leaves them as they were.
  Profile p{1, 2, 3};
  ASSERT_TRUE(store.Read("Half", p));
  EXPECT_EQ(p.gamma, 8800u);
  EXPECT_EQ(p.contrast, 30);
  EXPECT_EQ(p.brightness, 0);
}

TEST_F(Profiles, DefaultsImportedAtTheFirstStartThenReadSorted) {
  const std::string m = kMedium, l = kLight, d = kDark;
  addPrinter("[Gamma Correction Profiles]\nPCL=" + m + ",8800,0,0;" + l + ",7000,0,10;" + d +
             ",12000,5,-10;Extra,1,2,3\nPostscript=Mine,15000,0,0;" + m +
             ",8800,0,0\nDefault=" + l + "\n");
  ProfileStore store("PCL");
  // The first start returns the names in the description's order. Only three entries count, so
  // Extra, the fourth, is dropped.
  EXPECT_EQ(FillDefaultProfiles(store, kPrinter),
            (std::vector<std::string>{kMedium, kLight, kDark}));
  EXPECT_EQ(key(std::string(kBase) + "\\defaults\\" + kDark), "12000,5,-10");
  EXPECT_EQ(key(std::string(kBase) + "\\custom\\Extra"), "<none>");
  // The next start lists the registry's names, sorted.
  EXPECT_EQ(FillDefaultProfiles(store, kPrinter),
            (std::vector<std::string>{kLight, kDark, kMedium}));

  // A name that is not built in is stored as a custom profile; the defaults then hold fewer
  // than three names.
  ProfileStore ps("Postscript");
  // Mine is in the list returned by the import though it goes to the custom group; the next call
  // reads the defaults group alone, so Mine is no longer in it.
  EXPECT_EQ(FillDefaultProfiles(ps, kPrinter), (std::vector<std::string>{"Mine", kMedium}));
  EXPECT_EQ(names(ps.Names(false)), (std::vector<std::string>{"Mine"}));
  EXPECT_EQ(FillDefaultProfiles(ps, kPrinter), (std::vector<std::string>{kMedium}));

  const std::string file = DescriptionFile(kPrinter);
  EXPECT_EQ(FactoryDefaultName(file), kLight);
  EXPECT_EQ(DescriptionFile("No such printer"), "");
  EXPECT_EQ(FactoryDefaultName(""), "");
}

TEST_F(Profiles, NoImportWithoutThePrinter) {
  ProfileStore store("PCL");
  EXPECT_TRUE(FillDefaultProfiles(store, "No such printer").empty());
  EXPECT_TRUE(names(store.Names(true)).empty());
}

TEST_F(Profiles, HelpOpensTheHelpFileWithoutAShell) {
  addPrinter("[General]\n");
  // Records the requests instead of starting a program. The single request counted below belongs
  // to the second call, so the first one, with no help file there, asked for nothing.
  pallux::shell::RecordingLauncher launcher;
  pallux::shell::setLauncher(&launcher);
  const std::string folder = pallux::fs::toWindows(root_.path()) + "\\";
  EXPECT_EQ(ShowGammaHelp(folder, kPrinter, kMainHelpTopic),
            static_cast<int>(ERROR_FILE_NOT_FOUND));
  // The default name (no cfgstore in that folder), opened by the desktop's opener.
  std::ofstream(root_.path() / "pxdtnv.chm") << "help";
  EXPECT_EQ(ShowGammaHelp(folder, kPrinter, kMainHelpTopic), 0);
  ASSERT_EQ(launcher.requests.size(), 1u);
  EXPECT_TRUE(launcher.requests[0].opener);
  EXPECT_EQ(launcher.requests[0].args,
            (std::vector<std::string>{(root_.path() / "pxdtnv.chm").string()}));
  // The launcher is a local object, so the global pointer to it is cleared before it goes.
  pallux::shell::setLauncher(nullptr);
}

}  // namespace
}  // namespace pallux::gamma
