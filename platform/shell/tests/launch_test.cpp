// Starting programs, documents and help files: what reaches the launcher, the Windows results,
// and a real start whose argument vector must arrive unchanged (no shell in between).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/base/command_line.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellapi.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace {

namespace sfs = std::filesystem;
using pallux::shell::LaunchRequest;
using pallux::shell::RecordingLauncher;

constexpr int SW_SHOWNORMAL_ = 1;

class Launching : public ::testing::Test {
 protected:
  void SetUp() override {
    pallux::shell::setLauncher(&recorder_);
    // A program folder on the Windows drive with one program and one document.
    folder_ = pallux::fs::toNative("C:\\Drivers");
    sfs::create_directories(folder_);
    program_ = folder_ / "statwatch";
    std::ofstream(program_) << "#!/bin/sh\n";
    sfs::permissions(program_, sfs::perms::owner_all);
    std::ofstream(folder_ / "Readme.txt") << "read me\n";
    // A document with the execute right is still a document.
    sfs::permissions(folder_ / "Readme.txt", sfs::perms::owner_all);
    std::ofstream(folder_ / "pxdsw.chm") << "help\n";
    std::ofstream(folder_ / "pcl.hlp") << "help\n";
  }
  void TearDown() override { pallux::shell::setLauncher(nullptr); }

  static int code(HINSTANCE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

  pallux::testing::TempRoot root_;
  RecordingLauncher recorder_;
  sfs::path folder_;
  sfs::path program_;
};

TEST_F(Launching, ShellExecuteStartsAProgramWithSplitParametersInItsFolder) {
  HINSTANCE h = ShellExecuteA(nullptr, "open", "statwatch.exe", "_{Salle 2 \"A\"}_ NORMAL",
                              "C:\\Drivers", SW_SHOWNORMAL_);
  EXPECT_GT(code(h), 32);
  ASSERT_EQ(recorder_.requests.size(), 1u);
  const LaunchRequest& r = recorder_.requests[0];
  EXPECT_EQ(sfs::path(r.program), program_);
  EXPECT_FALSE(r.opener);
  EXPECT_EQ(r.args, (std::vector<std::string>{"_{Salle", "2", "A}_", "NORMAL"}));
  EXPECT_EQ(r.workingFolder, folder_);
}

TEST_F(Launching, DocumentsAndAddressesGoToTheOpener) {
  struct Case {
    const char* file;
    const char* directory;
    std::string target;
  };
  const Case cases[] = {
      {"C:\\drivers\\README.TXT", nullptr, (folder_ / "Readme.txt").string()},
      {"Readme.txt", "C:\\Drivers", (folder_ / "Readme.txt").string()},
      {"https://example.invalid/support", nullptr, "https://example.invalid/support"},
  };
  for (const auto& c : cases) {
    recorder_.requests.clear();
    EXPECT_GT(code(ShellExecuteA(nullptr, "open", c.file, nullptr, c.directory, SW_SHOWNORMAL_)),
              32)
        << c.file;
    ASSERT_EQ(recorder_.requests.size(), 1u) << c.file;
    EXPECT_TRUE(recorder_.requests[0].opener);
    EXPECT_EQ(recorder_.requests[0].program, pallux::shell::kOpenerProgram);
    EXPECT_EQ(recorder_.requests[0].args, std::vector<std::string>{c.target}) << c.file;
  }
}

TEST_F(Launching, ShellExecuteErrorsFollowTheWindowsCodes) {
  struct Case {
    const char* verb;
    const char* file;
    const char* directory;
    int expected;
  };
  const Case cases[] = {
      {"open", "nothing.exe", "C:\\Drivers", SE_ERR_FNF},
      {"open", "statwatch.exe", "C:\\No\\Such\\Folder", SE_ERR_PNF},
      {"print", "Readme.txt", "C:\\Drivers", SE_ERR_NOASSOC},
      {"open", "", nullptr, SE_ERR_FNF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code(ShellExecuteA(nullptr, c.verb, c.file, nullptr, c.directory, 1)), c.expected)
        << c.file;
  EXPECT_TRUE(recorder_.requests.empty());

  // The launcher's own failure (the program vanished, no right to run it) comes back too.
  recorder_.result = EACCES;
  EXPECT_EQ(code(ShellExecuteA(nullptr, nullptr, "statwatch.exe", "", "C:\\Drivers", 1)),
            SE_ERR_ACCESSDENIED);
}

TEST_F(Launching, CompiledHelpThroughWinExecAndClassicHelpThroughWinHelp) {
  // The folder is passed without quotes, blanks and all; the topic after "::" is dropped.
  sfs::path spaced = pallux::fs::toNative("C:\\Program Files\\Pallux");
  sfs::create_directories(spaced);
  std::ofstream(spaced / "tnv.chm") << "help\n";
  UINT rc = WinExec("hh.exe C:\\Program Files\\Pallux\\tnv.chm::/dir/idh_gamma.htm", 5);
  EXPECT_GT(rc, 31u);
  ASSERT_EQ(recorder_.requests.size(), 1u);
  EXPECT_TRUE(recorder_.requests[0].opener);
  EXPECT_EQ(recorder_.requests[0].args, std::vector<std::string>{(spaced / "tnv.chm").string()});

  EXPECT_EQ(WinExec("hh.exe C:\\Drivers\\missing.chm::/x.htm", 5), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(WinHelpA(nullptr, "C:\\Drivers\\pcl.hlp", HELP_CONTEXT, 1));
  ASSERT_EQ(recorder_.requests.size(), 2u);
  EXPECT_EQ(recorder_.requests[1].args, std::vector<std::string>{(folder_ / "pcl.hlp").string()});
  EXPECT_TRUE(WinHelpA(nullptr, "C:\\Drivers\\pcl.hlp", HELP_QUIT, 0));
  EXPECT_EQ(recorder_.requests.size(), 2u);
  EXPECT_FALSE(WinHelpA(nullptr, "C:\\Drivers\\none.hlp", HELP_CONTEXT, 1));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Launching, WinExecFindsProgramsAndReportsMissingOnes) {
  EXPECT_GT(WinExec("C:\\Drivers\\statwatch.exe \"a b\" c", 1), 31u);
  ASSERT_EQ(recorder_.requests.size(), 1u);
  EXPECT_EQ(recorder_.requests[0].args, (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(WinExec("C:\\Drivers\\nothing.exe", 1), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WinExec("C:\\Drivers\\Readme.txt", 1), static_cast<UINT>(ERROR_BAD_FORMAT));
  EXPECT_EQ(WinExec("", 1), ERROR_FILE_NOT_FOUND);
}

// A real start: the recorder program writes the arguments it got. Texts a shell would act on
// must arrive as plain text, and nothing they name may run.
TEST(RealLaunch, ArgumentVectorArrivesUnchangedWithoutAShell) {
  pallux::testing::TempRoot root;
  pallux::shell::setLauncher(nullptr);
  sfs::path out = root.path() / "argv.out";
  sfs::path marker = root.path() / "marker";
  ::setenv("ARGV_RECORDER_OUT", out.c_str(), 1);
  std::string program = (pallux::testing::testBinDir() / "argv_recorder").string();
  std::string params = "\"two words\" $(touch " + marker.string() + ") ; `id` 'q' \"a\\\"b\" *";
  sfs::path work = root.path() / "work dir";
  sfs::create_directories(work);
  HINSTANCE h =
      ShellExecuteA(nullptr, "open", program.c_str(), params.c_str(), work.string().c_str(), 1);
  ASSERT_GT(static_cast<int>(reinterpret_cast<std::intptr_t>(h)), 32);
  // The child starts on its own; a loaded machine (sanitizer builds) can take many seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!sfs::exists(out) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::unsetenv("ARGV_RECORDER_OUT");
  std::ifstream in(out, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> got;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    got.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> expected = {
      work.string(), "two words", "$(touch", marker.string() + ")", ";", "`id`",
      "'q'",         "a\"b",      "*"};
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(sfs::exists(marker));
}

// The command line a started program reads is the text its launcher passed, byte for byte;
// started without one (from a shell), its arguments joined by one blank each.
TEST(RealLaunch, ProgramsReadTheCommandLineTheirLauncherPassed) {
  pallux::testing::TempRoot root;
  pallux::shell::setLauncher(nullptr);
  const sfs::path out = root.path() / "command-line.out";
  ::setenv("COMMAND_LINE_RECORDER_OUT", out.c_str(), 1);
  const sfs::path work = root.path() / "work dir";
  sfs::create_directories(work);
  const sfs::path program = pallux::testing::testBinDir() / "command_line_recorder";
  auto recorded = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!sfs::exists(out) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sfs::remove(out);
    return text;
  };
  const std::string programText = program.string();
  for (const std::string params :
       {"_{Office 2nd floor}_ NORMAL", "Office  2nd\tfloor ", "\"Office 2nd floor\"", ""}) {
    SCOPED_TRACE(params);
    HINSTANCE h = ShellExecuteA(nullptr, "open", programText.c_str(), params.c_str(),
                                work.string().c_str(), 1);
    ASSERT_GT(static_cast<int>(reinterpret_cast<std::intptr_t>(h)), 32);
    EXPECT_EQ(recorded(), params.empty() ? programText : programText + " " + params);
  }
  const std::string winExec = programText + "  \"_{A  B}_\"   NORMAL";
  ASSERT_GT(WinExec(winExec.c_str(), 1), 31u);
  EXPECT_EQ(recorded(), winExec);

  // Not through the launcher: the arguments as they stand, one blank between them, even when
  // the variable the launcher uses was left over from another start.
  ::setenv(pallux::base::kCommandLineVariable, (programText + " other words").c_str(), 1);
  const char* argv[] = {programText.c_str(), "Office 2nd", "floor", nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, programText.c_str(), nullptr, nullptr,
                          const_cast<char* const*>(argv), environ),
            0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::unsetenv(pallux::base::kCommandLineVariable);
  ::unsetenv("COMMAND_LINE_RECORDER_OUT");
  EXPECT_EQ(recorded(), programText + " Office 2nd floor");
}

}  // namespace
