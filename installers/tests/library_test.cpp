// The two libraries as the driver's user interface loads them: by name, binding cfgstore from
// their own folder, their exports found under the decorated names.
#include <filesystem>

#include "installers/common/records.h"
#include "installers/tests/installer_fixture.h"
#include "platform/base/lasterror.h"
#include "platform/loader/module.h"

namespace pallux::installers::testing {
namespace {

// Loads the two installer libraries from a folder and checks when they load, which names they
// export and what a few calls through those exports return. folderWith copies chosen libraries
// into a fresh folder, and that choice decides whether cfgstore.so lies beside them. Once a
// library has loaded, its functions are reached through GetProcAddress and a cast to the matching
// function type, and the library is freed at the end.
class LibraryTest : public InstallerTest {
 protected:
  // A folder of the root holding copies of the given libraries from the driver folder.
  std::string folderWith(const std::vector<std::string>& libraries) {
    // A new number for each call gives a folder of its own; copy_file would throw if the same
    // library were already there.
    const std::filesystem::path dir = host_->root() / ("lib" + std::to_string(++folders_));
    std::filesystem::create_directories(dir);
    for (const std::string& library : libraries)
      std::filesystem::copy_file(pallux::testing::driverDir() / library, dir / library);
    return dir.string();
  }
  int folders_ = 0;
};

TEST_F(LibraryTest, WithoutCfgstoreBesideThemTheyRefuseToLoad) {
  for (const char* library : {"fontvault.so", "t1fontd.so"}) {
    const std::string dir = folderWith({library});
    EXPECT_EQ(LoadLibraryA((dir + "/" + library).c_str()), nullptr) << library;
    // This code means that the module was found but its initialisation failed. A wrong path would
    // give another error, so the check shows that the refusal comes from the library itself.
    EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED) << library;
  }
}

TEST_F(LibraryTest, ExportsUnderTheirDecoratedNames) {
  const std::string dir = folderWith({"fontvault.so", "t1fontd.so", "cfgstore.so"});
  HMODULE fontvault = LoadLibraryA((dir + "/fontvault.so").c_str());
  ASSERT_NE(fontvault, nullptr);
  // In a name such as _makeKey@12 the number is the byte count of the 32-bit stdcall arguments,
  // three of four bytes each. GetProcAddress compares the whole string, so a changed suffix is a
  // different export; EnterInstaller alone has the plain form.
  for (const char* name :
       {"_GetInfoFile@16",       "_UpdateInfoFont@20",     "_UpdateInfoMacro@20",
        "_InitEnumIniEntries@8", "_EnumIniEntries@20",     "_EndEnumIniEntries@4",
        "_parseFontIniEntry@12", "_parseMacroIniEntry@12", "_parseCartIniEntry@12",
        "_makeKey@12",           "_InitMacroDir@0",        "_BuildMacroDir@8",
        "_FreeMacroDir@0",       "_getMacroFromDir@8",     "_makeMacroDescr@12",
        "_parseMacroDescr@12",   "_getNewFontID@4",        "_InstallFont@12",
        "_deletePCLFile@20",     "_renamePCLFile@16",      "_EnableStartup@8",
        "_ExecuteStartup@4",     "_StartPrintJob@12",      "_SendString@12",
        "_EndPrintJob@8",        "EnterInstaller",         "_AboutInstDlgProc@16",
        "_getFile@24",           "_splitPath@12",          "_FontDlgFn@16",
        "_EditFontDlgProc@16",   "_InstallFontCmnDlg@12",  "_MacroDlgFn@16",
        "_EditMacroDlgProc@16",  "_InstallMacroCmnDlg@12", "_InstallMacroHook@16",
        "_ConfigDlgProc@16",     "_FillMacroBox@8",        "_getSetListItem@20"})
    EXPECT_NE(GetProcAddress(fontvault, name), nullptr) << name;

  // Through the export, as a caller sees it.
  using MakeKey = char* (*)(char*, int, int);
  // The address carries no signature, so the alias must match the function's parameters and
  // result.
  auto makeKey = reinterpret_cast<MakeKey>(GetProcAddress(fontvault, "_makeKey@12"));
  char key[32] = {};
  EXPECT_STREQ(makeKey(key, 1002, 16), "PCLFontMem_1002");
  using NewId = int (*)(int);
  auto newId = reinterpret_cast<NewId>(GetProcAddress(fontvault, "_getNewFontID@4"));
  EXPECT_EQ(newId(1), -1);  // no directory in this library yet
  using MakeMacroDescr = char* (*)(char*, MacroRecord*, int);
  auto describe = reinterpret_cast<MakeMacroDescr>(GetProcAddress(fontvault, "_makeMacroDescr@12"));
  MacroRecord macro = makeMacroRecord(1000, 1, "LOGO", "C:\\m\\logo.pcl");
  char text[512];
  // The text is in the single-byte Windows code page, where \xf4 is the ô of Hôte.
  EXPECT_STREQ(describe(text, &macro, 3), "LOGO [id=1000, H\xf4te, C:\\m\\logo.pcl]");
  EXPECT_TRUE(FreeLibrary(fontvault));

  HMODULE t1fontd = LoadLibraryA((dir + "/t1fontd.so").c_str());
  ASSERT_NE(t1fontd, nullptr);
  for (const char* name :
       {"_UpdateInfoFont@20", "_InstallFont@12", "_getNewFontID@4", "_InitEnumIniEntries@8",
        "_EnumIniEntries@20", "_EndEnumIniEntries@4", "EnterInstaller", "_EditFontDlgProc@16",
        "_FontDlgFn@16", "_InstallFontCmnDlg@12", "_getSetListItem@20", "_splitPath@12"})
    EXPECT_NE(GetProcAddress(t1fontd, name), nullptr) << name;
  // t1fontd shares several export names with fontvault, but this one must not be found in it.
  EXPECT_EQ(GetProcAddress(t1fontd, "_makeKey@12"), nullptr);
  // t1fontd has no macros dialog: which 32 opens nothing and returns 0.
  using Enter = int(WINAPI*)(HWND, LPCSTR, LPCSTR, int, int);
  auto enter = reinterpret_cast<Enter>(GetProcAddress(t1fontd, "EnterInstaller"));
  EXPECT_EQ(enter(nullptr, kPrinter, "", 32, 0), 0);
  EXPECT_TRUE(FreeLibrary(t1fontd));
}

}  // namespace
}  // namespace pallux::installers::testing
