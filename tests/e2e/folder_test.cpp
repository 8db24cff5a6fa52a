// The printers folder through pallux: the context menu that ctxmenu builds for a printer, its
// items run with stand-in tools in a driver folder of the test's own, and printer renames and
// removals that the copy hook follows in the suite's INI files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/store/registry.h"
#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::testing::ProgramResult;

// The tools the menu starts, as stand-ins that note their name, arguments and working folder.
constexpr const char* kTools[] = {"statwatch", "tonecurve", "divmaker", "jobdrop",
                                  "imgrelay",  "optprobe",  "xdg-open"};

// The model file decides which menu items a printer can offer. AddressBook is switched on here,
// yet its item appears only for a printer on the broadcast port.
const char* const kToolsModel = R"([General]
ModelName=Tools Model
ModelID=32
Readme=readme.txt

[Features]
Jobdrop=1
TabText=1
AutoDetect=1
GammaCorrection=1
AddressBook=1
RegisterFileType=1
)";

// A single feature and no readme, so that a printer of this model has exactly one item to offer.
const char* const kGammaOnlyModel = R"([General]
ModelName=Gamma Model
ModelID=7

[Features]
GammaCorrection=1
)";

std::string readFile(const stdfs::path& path) {
  // A file that does not exist reads as an empty string, which the tests use to show that no tool
  // has written to the log.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a driver folder of its own with two models, a readme and shell scripts in place
// of the tools. The tests run the pallux program and compare what it prints and what the scripts
// log. SetUp has to fill the folder before it adds the printer "Office", because adding a printer
// uses the model and the libraries found there.
class PrintersFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    drivers_ = root_.path() / "drivers";
    stdfs::create_directories(drivers_ / "models");
    std::ofstream(drivers_ / "models" / "Tools.phd") << kToolsModel;
    std::ofstream(drivers_ / "models" / "Gamma.phd") << kGammaOnlyModel;
    std::ofstream(drivers_ / "readme.txt") << "read me\n";
    // The built library is linked into the folder, so the printer works with the real one while
    // the tools around it are replaced.
    stdfs::create_symlink(pallux::testing::driverDir() / "cfgstore.so", drivers_ / "cfgstore.so");
    log_ = root_.path() / "started.log";
    for (const char* tool : kTools) {
      stdfs::path program = drivers_ / tool;
      // A script appends one line: its own name, a bar before each argument, then the working
      // folder. Starting jobdrop with the argument Office gives "jobdrop|Office in " and the
      // folder. The braces gather all the output into one redirection, and >> keeps the lines of
      // earlier starts.
      std::ofstream(program) << "#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; "
                                "do printf '|%s' \"$a\"; done; printf ' in %s\\n' \"$(pwd)\"; } >> "
                             << log_.string() << "\n";
      // Without the execute permission the scripts could not be started as programs.
      stdfs::permissions(program, stdfs::perms::owner_all);
    }
    // The desktop's opener is looked for on the path.
    const char* path = std::getenv("PATH");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv. The driver folder goes in front, so its xdg-open is found before one installed on
    // the machine.
    savedPath_ = path != nullptr ? path : "";
    ::setenv("PATH", (drivers_.string() + ":" + savedPath_).c_str(), 1);

    // The printers folder's extension lies in the driver folder; adding a printer registers it.
    stdfs::create_symlink(pallux::testing::driverDir() / "ctxmenu.so", drivers_ / "ctxmenu.so");
    // Adding the printer comes after the files and links, as the extension is registered from the
    // driver folder at this point.
    ok({"printer", "add", "Office", "--model", "Tools", "--driver-dir", drivers_.string()});
    ok({"data", "set", "Office", "LogicalPrinter", "SNMP", "1", "--type", "dword"});
  }
  // The environment belongs to the whole test process, so a changed PATH would carry over into the
  // next test.
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

  ProgramResult run(const std::vector<std::string>& args) {
    return pallux::testing::runProgram(pallux::testing::driverDir() / "pallux", args);
  }
  // Runs a command that is expected to succeed and returns its standard output. A failure is
  // recorded with the error text but does not stop the test. Commands that should fail go through
  // run instead.
  std::string ok(const std::vector<std::string>& args) {
    ProgramResult result = run(args);
    EXPECT_EQ(result.exitCode, 0) << args.at(0) << " " << args.at(1) << "\n" << result.err;
    return result.out;
  }

  // The lines the stand-in tools wrote, once `count` of them are there (the tools run on
  // their own after the item has started them).
  std::vector<std::string> started(std::size_t count) {
    std::vector<std::string> lines;
    // Up to 500 tries 10 ms apart, so about five seconds at most. When time runs out, the lines
    // found so far are returned, so the caller has to check how many there are.
    for (int attempt = 0; attempt < 500; ++attempt) {
      // The whole log is read again on each try, so the lines of the previous try must go first.
      lines.clear();
      std::string text = readFile(log_);
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  static std::string dbase(const char* file) { return std::string("C:\\$pDriver\\DBase\\") + file; }
  static std::string value(const char* file, const char* section, const char* key) {
    char text[128] = {};
    // The default is an empty string, so a missing file, section or key looks the same as an empty
    // value.
    GetPrivateProfileStringA(section, key, "", text, sizeof text, dbase(file).c_str());
    return text;
  }

  pallux::testing::TempRoot root_;
  stdfs::path drivers_;
  stdfs::path log_;
  std::string savedPath_;
};

TEST_F(PrintersFolder, MenuShowsTheToolsUnderOutilsWithTheirHelpTexts) {
  // With several items to offer, they go into the submenu "Outils", between two separators. The
  // address book is absent although the model has the feature, because this printer is not on the
  // broadcast port.
  EXPECT_EQ(ok({"folder", "menu", "Office"}),
            "--------\n"
            "Outils >\n"
            "    Readme                  Afficher le fichier readme pour cette imprimante.\n"
            "    Jobdrop                 Lancer l'application Jobdrop.\n"
            "    Kindelo                 Lancer l'application Kindelo.\n"
            "    Statwatch               Lancer Statwatch pour cette imprimante.\n"
            "    Imgrelay                Scanner sur le réseau depuis cette imprimante.\n"
            "    Détection auto.         Lancer l'application de détection automatique.\n"
            "    Gamma Correction        Lancer l'application Gamma Correction.\n"
            "--------\n");
}

TEST_F(PrintersFolder, ItemsStartTheirToolFromTheDriverFolder) {
  struct Case {
    const char* item;
    std::string line;
  };
  // Resolves symbolic links in the temporary folder's path, so that it matches the folder the
  // tools report.
  const std::string in = " in " + stdfs::canonical(drivers_).string();
  // An item's text and its tool's name can differ: Kindelo starts divmaker and Gamma Correction
  // starts tonecurve. The spelling "imgrelay" also shows that items are found whatever their
  // letter case, as the menu itself says "Imgrelay".
  const Case cases[] = {
      {"Statwatch", "statwatch|_{Office}_|NORMAL" + in},
      {"Jobdrop", "jobdrop|Office" + in},
      {"Kindelo", "divmaker|Office" + in},
      {"Gamma Correction", "tonecurve|Office" + in},
      {"imgrelay", "imgrelay" + in},
      // The auto-detection tool takes its arguments in a form of its own.
      {"Détection auto.", "optprobe|Officecfgstore.dll1" + in},
      // The readme is opened as a document, from the driver folder.
      {"Readme", "xdg-open|" + (drivers_ / "readme.txt").string() + in},
  };
  // The log is not emptied between items, so the first item waits for one line, the second for
  // two, and so on.
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(ok({"folder", "invoke", "Office", c.item}),
              "ran \"" + std::string(c.item) + "\" for printer \"Office\"\n");
    // Waiting here before the next item starts keeps the log in the order of the cases, since the
    // tools run on their own.
    std::vector<std::string> lines = started(++count);
    // Must stop the test on a mismatch, because back() needs at least one line.
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines.back(), c.line);
  }
}

// The registry's text values under HKEY_CLASSES_ROOT, each key's default value or a named one.
std::string classesText(const std::string& path, const char* name = nullptr) {
  // A null name reads the key's default value. The buffer starts zeroed, so a key without that
  // value gives an empty string, the same as a key that does not exist.
  HKEY key = nullptr;
  char buffer[512] = {};
  DWORD size = sizeof buffer;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return std::string(buffer);
}

TEST_F(PrintersFolder, AddingAPrinterRegistersTheExtensionAndThePrintFileTypes) {
  // The printer added in SetUp offers the quick-print tool, whose print-file types come along.
  auto registry = [] {
    // The class id is read from the registry and then used to build the CLSID paths, so the test
    // does not depend on a particular id.
    const std::string clsid =
        classesText("Printers\\shellex\\ContextMenuHandlers\\$pDriverD3ContextMenu");
    // The checks below refer to positions in this list: 0 to 5 are the extension's own entries, 6
    // to 13 the print commands of eight file types, and 14 to 19 the six file extensions. An entry
    // added in the middle moves all later positions.
    std::vector<std::string> texts = {
        clsid,
        classesText("Printers\\shellex\\ContextMenuHandlers"),
        classesText("Printers\\shellex\\CopyHookHandlers\\$pDriverD3ContextMenu"),
        classesText("CLSID\\" + clsid),
        classesText("CLSID\\" + clsid + "\\InProcServer32"),
        classesText("CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel")};
    for (const char* type :
         {"pjlfile", "psfile", "pclfile", "xlfile", "epsfile", "prn_auto_file", "tif", "tiff"})
      texts.push_back(classesText(std::string(type) + "\\shell\\printto\\command"));
    for (const char* extension : {".pjl", ".ps", ".pcl", ".xl", ".eps", ".prn"})
      texts.push_back(classesText(extension));
    return texts;
  };
  const std::vector<std::string> first = registry();
  ASSERT_EQ(first.at(0).front(), '{');
  EXPECT_EQ(first.at(1), "\\$pDriverD3ContextMenu");
  EXPECT_EQ(first.at(2), first.at(0));
  EXPECT_EQ(first.at(3), "$pDriverD3 Shell Extension");
  // The server is the extension of the printer's driver folder; the quick-print tool beside it.
  const std::string server = first.at(4);
  // The subtraction below is unsigned and would wrap for a shorter text, so the length is settled
  // first.
  ASSERT_GT(server.size(), 10u);
  EXPECT_EQ(server.substr(server.size() - 10), "ctxmenu.so");
  EXPECT_EQ(first.at(5), "Apartment");
  // Keeps the server's folder up to and including its last separator, of either kind, and puts the
  // tool's name after it. In a printto command the shell puts the file in place of %1 and the
  // printer in place of %2.
  const std::string command =
      "\"" + server.substr(0, server.find_last_of("\\/") + 1) + "jobdrop.exe\" %1 ? %2";
  for (std::size_t i = 6; i < 14; ++i) EXPECT_EQ(first.at(i), command) << i;
  EXPECT_EQ(first.at(19), "prn_auto_file");
  EXPECT_EQ(first.at(17), "xlfile");
  EXPECT_EQ(ok({"data", "get", "Office", "--store", "machine", "General", "RegisterFileType"}),
            "1 (0x00000001)\n");

  // Adding another printer, and the quick-print item itself, write the same again.
  ok({"printer", "add", "Office 2nd floor", "--model", "Tools", "--driver-dir", drivers_.string()});
  ok({"folder", "invoke", "Office", "Jobdrop"});
  // The complete list is compared, so registering again must keep the same class id and must not
  // alter a single entry read here.
  EXPECT_EQ(registry(), first);
}

TEST_F(PrintersFolder, OneOfferedItemStandsAloneAndNoneLeavesTwoSeparators) {
  ok({"printer", "add", "Solo", "--model", "Gamma", "--driver-dir", drivers_.string()});
  // A lone item stands directly between the separators, without the "Outils" submenu and its
  // indentation.
  EXPECT_EQ(ok({"folder", "menu", "Solo"}),
            "--------\n"
            "Gamma Correction        Lancer l'application Gamma Correction.\n"
            "--------\n");
  // A printer that is not one of this driver's gets nothing.
  ok({"data", "set", "Solo", "$pDriver", "Driver", "0", "--type", "dword"});
  // The model still offers gamma correction, so it is the Driver value of 0 alone that takes the
  // item away.
  EXPECT_EQ(ok({"folder", "menu", "Solo"}), "no menu items for printer \"Solo\"\n");
}

TEST_F(PrintersFolder, TheBroadcastPortOffersTheAddressBookInstead) {
  // The port has to exist before the printer below can be put on it.
  ok({"port", "add", "P Driver Broadcast Port:", "--monitor", "P Driver Broadcast Port"});
  ok({"printer", "add", "Many", "--model", "Tools", "--driver-dir", drivers_.string(), "--port",
      "P Driver Broadcast Port:"});
  ok({"data", "set", "Many", "LogicalPrinter", "SNMP", "1", "--type", "dword"});
  // Same model and same SNMP value as "Office", so the port makes the difference: Jobdrop, Kindelo
  // and Statwatch are gone, and the address book has come in.
  EXPECT_EQ(ok({"folder", "menu", "Many"}),
            "--------\n"
            "Outils >\n"
            "    Readme                  Afficher le fichier readme pour cette imprimante.\n"
            "    Imgrelay                Scanner sur le réseau depuis cette imprimante.\n"
            "    Carnet d'adresses       Modifier le carnet d'adresses.\n"
            "    Détection auto.         Lancer l'application de détection automatique.\n"
            "    Gamma Correction        Lancer l'application Gamma Correction.\n"
            "--------\n");
}

TEST_F(PrintersFolder, MissingToolsAndUnknownItems) {
  // With its tool gone the item is still offered, and invoking it still reports "ran" with exit
  // code 0. Only an unknown item name is an error for the command.
  stdfs::remove(drivers_ / "imgrelay");
  EXPECT_EQ(ok({"folder", "invoke", "Office", "Imgrelay"}),
            "ran \"Imgrelay\" for printer \"Office\"\n");
  ProgramResult unknown = run({"folder", "invoke", "Office", "Nothing"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.err,
            "pallux: printer \"Office\" has no menu item \"Nothing\" (see 'pallux folder menu')\n");
  // A printer that does not exist is no error here either: the menu is simply empty, and ok checks
  // that the exit code is 0.
  EXPECT_EQ(ok({"folder", "menu", "Nobody"}), "no menu items for printer \"Nobody\"\n");
  // Nothing the stand-ins could have written.
  EXPECT_EQ(readFile(log_), "");
}

// Without the desktop's opener the readme has nothing to open it: the user is told so, with the
// file's name, instead of nothing happening (the printers folder shows its message boxes as
// lines).
TEST_F(PrintersFolder, TheReadmeWithoutAnOpenerSaysWhichFileItCouldNotOpen) {
  stdfs::remove(drivers_ / "xdg-open");
  const stdfs::path empty = root_.path() / "no programs";
  stdfs::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  const std::string readme = (drivers_ / "readme.txt").string();
  // The message arrives on standard output ahead of the usual "ran" line, and the command still
  // ends with exit code 0.
  EXPECT_EQ(ok({"folder", "invoke", "Office", "Readme"}),
            "Cannot open \"" + readme +
                "\": the desktop's opener (xdg-open) is not installed. Install it (Debian: "
                "xdg-utils) or open the file with a program of your choice.\n"
                "ran \"Readme\" for printer \"Office\"\n");
}

// Adds INI files with a section for "Office" to the printers folder, so that the tests can see
// what a rename or removal does to them. Each file stores its own name under Key, so an entry that
// ended up in the wrong file would be noticed.
class CopyHook : public PrintersFolder {
 protected:
  void SetUp() override {
    // Must come first, as the base fixture sets up the driver folder and adds the printer that
    // these sections belong to.
    PrintersFolder::SetUp();
    for (const char* file : {"logprtr.ini", "HOSTINFO.INI", "STWMNSET.INI", "VPT.INI"})
      WritePrivateProfileStringA("Office", "Key", file, dbase(file).c_str());
    // Here the printer's name is a value in a section named after an address. It shows that only
    // sections named after the printer are touched.
    WritePrivateProfileStringA("127.0.0.1", "VP1", "Office", dbase("VPT.INI").c_str());
    // A second key in one section, so that a rename which moved only the first entry would fail.
    WritePrivateProfileStringA("Office", "Second", "two", dbase("STWMNSET.INI").c_str());
  }
  std::string files() {
    // Joins the raw contents in a fixed order, so one comparison before and after a command shows
    // any change in the four files.
    std::string all;
    for (const char* file : {"logprtr.ini", "HOSTINFO.INI", "STWMNSET.INI", "VPT.INI"})
      all += readFile(pallux::fs::toNative(dbase(file)));
    return all;
  }
};

TEST_F(CopyHook, RenameMovesTheSectionsInEveryFile) {
  // The command is run as a separate process, so its effect on the sections is read back from the
  // INI files.
  ok({"printer", "rename", "Office", "Office 2"});
  for (const char* file : {"logprtr.ini", "HOSTINFO.INI", "STWMNSET.INI", "VPT.INI"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(value(file, "Office 2", "Key"), file);
    EXPECT_EQ(value(file, "Office", "Key"), "");
  }
  EXPECT_EQ(value("STWMNSET.INI", "Office 2", "Second"), "two");
  EXPECT_EQ(value("VPT.INI", "127.0.0.1", "VP1"), "Office");  // the address section stays
  // Only the letter case changes: allowed, and the sections keep their entries.
  ok({"printer", "rename", "Office 2", "OFFICE 2"});
  // Profile lookups ignore letter case, so this would succeed under the old spelling too. The raw
  // text is searched next for the section name as it is now written.
  EXPECT_EQ(value("logprtr.ini", "OFFICE 2", "Key"), "logprtr.ini");
  EXPECT_NE(readFile(pallux::fs::toNative(dbase("logprtr.ini"))).find("[OFFICE 2]"),
            std::string::npos);
}

TEST_F(CopyHook, RenameOntoAnotherPrinterIsRefusedAndChangesNothing) {
  ok({"printer", "add", "Other", "--model", "Tools", "--driver-dir", drivers_.string()});
  const std::string before = files();
  // "other" differs from the existing "Other" only in letter case and still counts as taken.
  // Compare the rename to "OFFICE 2" above, which is allowed because the name found is the
  // printer's own.
  ProgramResult refused = run({"printer", "rename", "Office", "other"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "pallux: Une imprimante porte déjà le nom spécifié. Choisissez un autre nom "
            "d'imprimante.\n");
  // The refusal has to come before any section is moved, or the files would already differ here.
  EXPECT_EQ(files(), before);
  // The printer itself must also still be listed under its old name.
  EXPECT_NE(ok({"printer", "list"}).find("Office"), std::string::npos);
}

TEST_F(CopyHook, RemoveEmptiesTheSections) {
  ok({"printer", "remove", "Office"});
  // An empty Key shows that the entry is gone, whether or not the section's heading is still in
  // the file.
  for (const char* file : {"logprtr.ini", "HOSTINFO.INI", "STWMNSET.INI", "VPT.INI"})
    EXPECT_EQ(value(file, "Office", "Key"), "") << file;
  // The address section outlives the printer and goes on naming it, just as it does after a
  // rename.
  EXPECT_EQ(value("VPT.INI", "127.0.0.1", "VP1"), "Office");
}

}  // namespace
