// `pallux print` end to end: printers of the sample models on FILE: ports, documents of blank
// pages printed through the platform's printer device context and the driver, the job files
// checked for their pages and, for PostScript, run through Ghostscript.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

class PrintCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pallux("printer add PS --model PX-7600PS").status, 0);
    ASSERT_EQ(pallux("printer add Office --model PX-5200").status, 0);
  }

  ProgramRun pallux(const std::string& args) {
    const std::string command =
        (pallux::testing::driverDir() / "pallux").string() + " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
      run.output += chunk.data();
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The job the last print left at the FILE: port.
  std::string job() {
    std::ifstream in(root_.path() / "output" / "FILE.prn", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Prints and hands back the job.
  std::string print(const std::string& args) {
    std::filesystem::remove(root_.path() / "output" / "FILE.prn");
    const ProgramRun run = pallux("print " + args);
    EXPECT_EQ(run.status, 0) << args << ": " << run.output;
    return job();
  }

  pallux::testing::TempRoot root_;
};

std::vector<int> pageComments(const std::string& job) {
  std::vector<int> pages;
  const std::string mark = "\n%Page ";
  for (std::size_t at = job.find(mark); at != std::string::npos; at = job.find(mark, at + 1))
    pages.push_back(std::atoi(job.c_str() + at + mark.size()));
  return pages;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

#ifdef PALLUX_GS
// Pages Ghostscript renders from the job without its PJL lines, -1 on an error.
int gsPages(const std::filesystem::path& folder, const std::string& job, std::string& log) {
  std::string program;
  std::istringstream in(job);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("\x1b%-12345X", 0) != 0 && line.rfind("@PJL", 0) != 0) program += line + "\n";
  const auto input = folder / "gs-job.ps";
  const auto output = folder / "gs-job.log";
  std::ofstream(input, std::ios::binary) << program;
  const std::string command = std::string(PALLUX_GS) +
                              " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox " + input.string() +
                              " >" + output.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream logIn(output);
  std::ostringstream text;
  text << logIn.rdbuf();
  log = text.str();
  if (status != 0 || log.find("Error") != std::string::npos) return -1;
  return static_cast<int>(count(log, "%%HiResBoundingBox"));
}
#endif

TEST_F(PrintCommandTest, PostScriptJobsRenderWithTheirSheetsAndSides) {
  struct Case {
    const char* args;
    std::vector<int> order;  // "%Page" comments in the job
    int sides;               // pages Ghostscript renders
  };
  const Case cases[] = {
      {"--pages 3", {1, 2, 3}, 3},
      {"--pages 5 --booklet", {1, 2, 3, 5, 4}, 4},
      {"--pages 9 --booklet", {1, 2, 3, 9, 4, 5, 8, 7, 6}, 6},
      {"--pages 6 --nup 4", {1, 2, 3, 4, 5, 6}, 2},
      {"--pages 3 --duplex long", {1, 2, 3}, 4},
      {"--pages 3 --page-order driver", {1, 2, 3}, 3},
      // Each page, then its transparency sheet; the slip sheet ends the job.
      {"--pages 2 --interleave blank --slip", {1, 2}, 5},
      {"--pages 2 --interleave printed --back-cover blank", {1, 2}, 5},
  };
  for (const Case& c : cases) {
    const std::string job = print(std::string("--printer PS ") + c.args);
    EXPECT_EQ(pageComments(job), c.order) << c.args;
    EXPECT_NE(job.find("@PJL EOJ NAME = \"pallux print\""), std::string::npos) << c.args;
#ifdef PALLUX_GS
    std::string log;
    EXPECT_EQ(gsPages(root_.path(), job, log), c.sides) << c.args << "\n" << log;
#endif
  }
}

TEST_F(PrintCommandTest, PclAndPclXlJobsReachThePort) {
  const std::string pcl = print("--printer Office --pages 3 --copies 2");
  EXPECT_EQ(count(pcl, "\x0C"), 3u);
  EXPECT_NE(pcl.find("@PJL EOJ"), std::string::npos);
  const std::string xl = print("--printer Office --pages 3 --language pclxl --nup 2");
  EXPECT_NE(xl.find(") HP-PCL XL;"), std::string::npos);
  EXPECT_NE(xl.find("@PJL EOJ"), std::string::npos);
}

TEST_F(PrintCommandTest, WrongOptionsAreRefusedWithAClearMessage) {
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--printer PS --pages 0", 2, "--pages must be a whole number from 1"},
      {"--printer PS --pages x", 2, "--pages must be a whole number"},
      {"--printer PS --pages 2 --nup 3", 2, "--nup must be 1, 2, 4, 6, 8, 9, 12 or 16"},
      {"--printer PS --pages 2 --duplex sideways", 2, "--duplex must be one of none, long, short"},
      {"--printer PS --pages 2 --booklet --nup 2", 2, "--booklet and --nup cannot be combined"},
      {"--printer PS --pages 2 --language pcl", 1, "does not print PCL"},
      {"--printer Office --pages 2 --booklet", 1, "booklets print in PostScript or PCL XL only"},
      {"--printer Office --pages 2 --nup 2", 1, "PCL jobs print one page per side"},
      {"--printer Nobody --pages 2", 1, "Nobody"},
      {"--printer PS --pages 2 --front-cover maybe", 2, "must be one of blank, printed"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = pallux(std::string("print ") + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "output" / "FILE.prn"));
}

}  // namespace
