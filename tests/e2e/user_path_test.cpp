// The suite as a user meets it on a fresh root, with the real driver folder: a printer whose
// name holds blanks is added, its printers-folder menu starts each tool for it, the tools
// started from a shell take the name as it is typed, and the suite's INI sections follow the
// printer through a rename and a removal. The tools run their windows offscreen; the test
// looks for each tool's window by its title, then ends the tool.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/ui/core/copydata.h"
#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::testing::ProgramResult;

const std::string kPrinter = "Office 2nd floor";
const std::u16string kPrinterTitle = u"Office 2nd floor";

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dbase(const char* file) {
  return std::string("C:\\$pDriver\\DBase\\") + file;
}

std::string profileText(const char* file, const std::string& section, const char* key) {
  char text[260] = {};
  GetPrivateProfileStringA(section.c_str(), key, "", text, sizeof text, dbase(file).c_str());
  return text;
}

class UserPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows offscreen; every message box answered and written to the log.
    setEnv("QT_QPA_PLATFORM", "offscreen");
    setEnv("PALLUX_DEBUG_OUTPUT", "log");
    setEnv("PALLUX_MESSAGE_BOX_ANSWER", "1");
    // The desktop's opener, looked for on the path, notes what it was asked to open.
    opener_ = root_.path() / "bin";
    stdfs::create_directories(opener_);
    std::ofstream(opener_ / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '"
                                        << (root_.path() / "opened.log").string() << "'\n";
    stdfs::permissions(opener_ / "xdg-open", stdfs::perms::owner_all);
    const char* path = std::getenv("PATH");
    setEnv("PATH", opener_.string() + ":" + (path != nullptr ? path : ""));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value.has_value())
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void setEnv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  ProgramResult run(const std::string& program, const std::vector<std::string>& args) {
    return pallux::testing::runProgram(pallux::testing::driverDir() / program, args);
  }
  std::string pallux(const std::vector<std::string>& args) {
    ProgramResult result = run("pallux", args);
    EXPECT_EQ(result.exitCode, 0) << args.at(0) << " " << args.at(1) << "\n" << result.err;
    return result.out;
  }
  // Runs the program (a command that starts a tool keeps running while the tool does) until a
  // window with the title shows, then ends the tool: true when the window showed.
  bool showsWindow(const std::string& program, const std::vector<std::string>& args,
                   const std::u16string& title, const char* tool) {
    ProgramResult result;
    std::thread running([&] { result = run(program, args); });
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
      shown = FindWindowW(nullptr, title.c_str()) != nullptr;
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    endTool(tool);
    running.join();
    // The command that started the tool ends normally; a tool run here ends by the signal.
    EXPECT_EQ(result.exitCode, program == "pallux" ? 0 : -1) << result.err;
    return shown;
  }
  // Ends the tool's processes that work on this test's root.
  void endTool(const char* tool) {
    const stdfs::path exe = stdfs::canonical(pallux::testing::driverDir() / tool);
    const std::string rootVariable = "PALLUX_ROOT=" + root_.path().string();
    std::error_code error;
    for (const auto& entry : stdfs::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code linkError;
      if (stdfs::read_symlink(entry.path() / "exe", linkError) != exe) continue;
      std::string environ = readFile(entry.path() / "environ");
      std::replace(environ.begin(), environ.end(), '\0', '\n');
      if (("\n" + environ).find("\n" + rootVariable + "\n") == std::string::npos) continue;
      ::kill(std::stoi(pid), SIGTERM);
    }
  }
  // The debugger log lines written since the last call.
  std::vector<std::string> newLogLines() {
    std::string text = readFile(root_.path() / "debug.log");
    std::vector<std::string> lines;
    for (std::size_t at = logRead_; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    logRead_ = text.size();
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }

  // A printer of the sample PCL model whose description also names a readme.
  void addPrinter() {
    std::string phd = readFile(pallux::testing::driverDir() / "models" / "PX-5200.phd");
    const std::size_t general = phd.find("[General]");
    ASSERT_NE(general, std::string::npos);
    phd.insert(phd.find('\n', general) + 1, "Readme=readme.txt\n");
    const stdfs::path file = root_.path() / "PX-5200 readme.phd";
    std::ofstream(file, std::ios::binary) << phd;
    pallux({"printer", "add", kPrinter, "--model", file.string()});
    // Watched over SNMP, so the menu offers the status monitor.
    pallux({"data", "set", kPrinter, "LogicalPrinter", "SNMP", "1", "--type", "dword"});
  }

  pallux::testing::TempRoot root_;
  stdfs::path opener_;
  std::size_t logRead_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UserPath, AddedPrinterHasItsMenuAndItsSectionsFollowRenameAndRemove) {
  pallux({"printer", "add", kPrinter, "--model", "PX-5200"});
  pallux({"data", "set", kPrinter, "LogicalPrinter", "SNMP", "1", "--type", "dword"});
  const std::string menu = pallux({"folder", "menu", kPrinter});
  for (const char* line :
       {"--------\nOutils >\n", "\n    Kindelo                 Lancer l'application Kindelo.\n",
        "\n    Statwatch               Lancer Statwatch pour cette imprimante.\n",
        "\n    Gamma Correction        Lancer l'application Gamma Correction.\n"})
    EXPECT_NE(menu.find(line), std::string::npos) << line << "\nin\n" << menu;

  // The status monitor records the printer in STWMNSET.INI; the SNMP module's VPT.INI holds a
  // section named by the printer and one by its address.
  EXPECT_EQ(run("statwatch", {"_{" + kPrinter + "}_", "ADD_NEW_SWG"}).exitCode, 0);
  const std::string stateFile = profileText("STWMNSET.INI", kPrinter, "IDXFileName");
  ASSERT_FALSE(stateFile.empty());
  WritePrivateProfileStringA(kPrinter.c_str(), "VP1", "1", dbase("VPT.INI").c_str());
  WritePrivateProfileStringA("10.0.0.7", "VP1", kPrinter.c_str(), dbase("VPT.INI").c_str());

  pallux({"printer", "rename", kPrinter, "Office 3rd floor"});
  EXPECT_EQ(profileText("STWMNSET.INI", "Office 3rd floor", "IDXFileName"), stateFile);
  EXPECT_EQ(profileText("STWMNSET.INI", kPrinter, "IDXFileName"), "");
  EXPECT_EQ(profileText("VPT.INI", "Office 3rd floor", "VP1"), "1");
  EXPECT_EQ(profileText("VPT.INI", kPrinter, "VP1"), "");
  EXPECT_EQ(profileText("VPT.INI", "10.0.0.7", "VP1"), kPrinter);

  pallux({"printer", "remove", "Office 3rd floor"});
  EXPECT_EQ(profileText("STWMNSET.INI", "Office 3rd floor", "IDXFileName"), "");
  EXPECT_EQ(profileText("VPT.INI", "Office 3rd floor", "VP1"), "");
  EXPECT_EQ(pallux({"folder", "menu", "Office 3rd floor"}),
            "no menu items for printer \"Office 3rd floor\"\n");
}

TEST_F(UserPath, EveryMenuItemStartsItsToolForThePrinter) {
  addPrinter();
  // The monitor's saved state, made when the printer was recorded, and left old.
  EXPECT_EQ(run("statwatch", {"_{" + kPrinter + "}_ ADD_NEW_SWG"}).exitCode, 0);
  const stdfs::path state =
      pallux::fs::toNative(profileText("STWMNSET.INI", kPrinter, "IDXFileName"));
  ASSERT_TRUE(stdfs::exists(state));
  newLogLines();

  struct Case {
    const char* item;
    const char* tool;
    std::u16string title;  // the window the tool opens
  };
  const Case cases[] = {
      {"Statwatch", "statwatch", u"Statwatch - " + kPrinterTitle},
      {"Gamma Correction", "tonecurve", kPrinterTitle + u" (PCL) - Gamma Correction"},
      // The tab-sheet program shows its own name; it opens only for a printer it could open.
      {"Kindelo", "divmaker", u"キンデロ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_TRUE(showsWindow("pallux", {"folder", "invoke", kPrinter, c.item}, c.title, c.tool));
    const std::vector<std::string> lines = newLogLines();
    for (const auto& line : lines) EXPECT_EQ(line.rfind("MessageBox:", 0), std::string::npos);
  }
  pallux({"folder", "invoke", kPrinter, "Readme"});
  EXPECT_EQ(readFile(root_.path() / "opened.log"),
            (pallux::testing::driverDir() / "readme.txt").string() + "\n");
  // The monitor opened for the printer it was started for and kept its state file.
  EXPECT_TRUE(stdfs::exists(state));
}

TEST_F(UserPath, ToolsStartedFromAShellTakeTheNameAsTyped) {
  addPrinter();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::u16string title;
  };
  const std::u16string gamma = kPrinterTitle + u" (PCL) - Gamma Correction";
  const Case cases[] = {
      {"tonecurve", {"Office", "2nd", "floor"}, gamma},
      {"tonecurve", {kPrinter}, gamma},
      {"statwatch", {"_{" + kPrinter + "}_ NORMAL"}, u"Statwatch - " + kPrinterTitle},
      {"statwatch", {"_{Office", "2nd", "floor}_", "NORMAL"}, u"Statwatch - " + kPrinterTitle},
      {"divmaker", {"Office", "2nd", "floor"}, u"キンデロ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
    EXPECT_TRUE(showsWindow(c.program, c.args, c.title, c.program));
  }
}

TEST_F(UserPath, ToolsSayWhyTheyCannotOpenTheirPrinter) {
  addPrinter();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string message;  // the message box, "caption: text"
  };
  const Case cases[] = {
      {"tonecurve",
       {"Office", "9th", "floor"},
       "Gamma Correction: Impossible d'ouvrir l'imprimante « Office 9th floor » : Le nom de "
       "l'imprimante n'est pas valide."},
      {"statwatch",
       {"_{Office 9th floor}_", "NORMAL"},
       "Statwatch - Office 9th floor: Cette imprimante a été supprimée. Le moniteur d'impression "
       "va être supprimé et arrêté maintenant. Pour réinstaller l'imprimante, cliquez sur l'icône "
       "Ajout d'imprimante."},
      {"statwatch",
       {"Office 2nd floor"},
       "Statwatch: Ligne de commande incomprise : « Office 2nd floor ». Le moniteur d'impression "
       "attend « _{nom de l'imprimante}_ NORMAL »."},
      {"divmaker",
       {"Office 9th floor"},
       "キンデロ: プリンタ「Office 9th floor」を開けません。\nこの名前のプリンタはありません。"},
  };
  newLogLines();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
    EXPECT_EQ(run(c.program, c.args).exitCode, 0);
    const std::string log = joined(newLogLines());
    EXPECT_NE(log.find("MessageBox: " + c.message + "\n"), std::string::npos) << log;
  }
}

TEST_F(UserPath, AMonitorCommandItDoesNotUnderstandLeavesTheSavedStateAlone) {
  addPrinter();
  EXPECT_EQ(run("statwatch", {"_{" + kPrinter + "}_ ADD_NEW_SWG"}).exitCode, 0);
  const stdfs::path state =
      pallux::fs::toNative(profileText("STWMNSET.INI", kPrinter, "IDXFileName"));
  // The saved state of an earlier run.
  std::ofstream(state, std::ios::binary) << std::string("saved settings\0\1\2", 17);
  const std::string before = readFile(state);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"_{" + kPrinter + "}_"},
        std::vector<std::string>{"_{" + kPrinter + "}_ normal"},
        std::vector<std::string>{"\"_{" + kPrinter + "}_\" NORMAL"},
        {kPrinter}}) {
    SCOPED_TRACE(args.front());
    EXPECT_EQ(run("statwatch", args).exitCode, 0);
    EXPECT_EQ(readFile(state), before);
  }
}

}  // namespace
