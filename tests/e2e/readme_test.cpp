// The README as a new user follows it: its command examples run in order on a fresh root, each
// doing what the README says, and the main script's sample jobs land where it says and show
// with the command it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::testing::ProgramResult;

std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Runs of blanks as one blank, none at the ends.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The text of the first plain block after the shell block holding COMMAND: what it prints.
std::string menuShownAfter(const std::string& readme, const std::string& command) {
  const std::size_t at = readme.find(command);
  if (at == std::string::npos) return {};
  const std::size_t open = readme.find("\n```\n", readme.find("\n```\n", at) + 1);
  if (open == std::string::npos) return {};
  const std::size_t from = open + 5;
  const std::size_t close = readme.find("```\n", from);
  return close == std::string::npos ? std::string() : readme.substr(from, close - from);
}

// The commands of the README's shell examples that use the pallux program, in order.
std::vector<std::string> readmeCommands(const std::string& readme) {
  std::vector<std::string> commands;
  bool inShell = false;
  for (const std::string& line : linesOf(readme)) {
    if (line.rfind("```", 0) == 0) {
      inShell = !inShell && line == "```sh";
      continue;
    }
    if (inShell && (line.rfind("$pallux ", 0) == 0 || line.rfind("pallux ", 0) == 0))
      commands.push_back(line);
  }
  return commands;
}

// The dark pixels of a page that Ghostscript wrote as a binary gray map; -1 when unreadable.
long darkPixels(const stdfs::path& pgm) {
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(1 << 16, '\n');
  in >> width >> height >> max;
  in.get();
  if (magic != "P5" || width <= 0 || height <= 0 || max != 255) return -1;
  std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  long dark = 0;
  for (char p : pixels) dark += static_cast<unsigned char>(p) < 128 ? 1 : 0;
  return dark;
}

class Readme : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    home_ = root_.path() / "home";
    stdfs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Every window a command opens is closed as a user would close it.
    ::setenv("PALLUX_DIALOG_ANSWER", "2", 1);
    ::setenv("PALLUX_MESSAGE_BOX_ANSWER", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("PALLUX_MESSAGE_BOX_ANSWER");
    ::unsetenv("PALLUX_DIALOG_ANSWER");
  }

  // A line of the README run by bash from the source folder, with `pallux` as the README has
  // it: the program in the driver folder.
  ProgramResult shell(const std::string& line) {
    const std::string pallux = (pallux::testing::driverDir() / "pallux").string();
    const std::string script = "cd '" + std::string(PALLUX_SOURCE_DIR) + "' && pallux='" + pallux +
                               "' && pallux() { \"$pallux\" \"$@\"; } && " + line;
    return pallux::testing::runProgram("/bin/bash", {"-c", script});
  }

  pallux::testing::TempRoot root_;
  stdfs::path home_;
};

TEST_F(Readme, ExamplesRunInOrderOnAFreshRootDoWhatItSays) {
  const std::string readme = readFile(stdfs::path(PALLUX_SOURCE_DIR) / "README.md");
  const std::vector<std::string> commands = readmeCommands(readme);
  ASSERT_GE(commands.size(), 20u) << "the README's examples were not found";
  const std::regex wrote("^port (.+) wrote the job to (.+)\n$");
  for (const std::string& line : commands) {
    SCOPED_TRACE(line);
    const ProgramResult result = shell(line);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The output a comment shows.
    const std::size_t comment = line.find("  # ");
    const bool shows = line.find(" data get ") != std::string::npos ||
                       line.find(" data list ") != std::string::npos;
    if (shows && comment != std::string::npos) {
      EXPECT_EQ(squeezed(result.out), squeezed(line.substr(comment + 4)));
    }
    // The menu the README shows is the one the printer gets (the extension was registered by
    // `printer add`).
    if (line.find(" folder menu ") != std::string::npos) {
      EXPECT_EQ(result.out, menuShownAfter(readme, line));
    }
    if (line.find(" print ") != std::string::npos) {
      std::smatch where;
      ASSERT_TRUE(std::regex_match(result.out, where, wrote)) << result.out;
      EXPECT_GT(stdfs::file_size(where[2].str()), 0u);
    }
    if (line.rfind("pallux fonts ", 0) == 0 || line.rfind("pallux macros ", 0) == 0) {
      EXPECT_EQ(result.out, "session returned 0 (nothing changed)\n");
    }
  }

  // The README's Ghostscript command turns the last PostScript job (the text) into pictures.
  const std::size_t at = readme.find("`gs ");
  ASSERT_NE(at, std::string::npos);
  std::string gs = readme.substr(at + 1, readme.find('`', at + 1) - at - 1);
  const ProgramResult pictures = shell("cd ~ && " + gs);
  ASSERT_EQ(pictures.exitCode, 0) << pictures.err;
  ASSERT_TRUE(stdfs::exists(home_ / "page-1.png"));
  const stdfs::path pgm = home_ / "page.pgm";
  ASSERT_EQ(shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r50 -sOutputFile='" +
                  pgm.string() + "' ~/jobs.prn")
                .exitCode,
            0);
  EXPECT_GT(darkPixels(pgm), 500) << "the page of text is blank";
}

// The main script on a build that is there already: the sample printers' jobs are the test page
// and a page of text, each line saying where it landed and the command that shows it.
TEST_F(Readme, TheMainScriptsSampleJobsPrintWhatTheySay) {
  const stdfs::path root = root_.path() / "sample root";
  ::setenv("PALLUX_ROOT", root.c_str(), 1);
  ::setenv("PALLUX_SETUP_PREBUILT", "1", 1);
  ::setenv("PALLUX_BUILD_DIR", pallux::testing::driverDir().parent_path().c_str(), 1);
  const ProgramResult run = pallux::testing::runProgram(
      "/bin/bash", {std::string(PALLUX_SOURCE_DIR) + "/scripts/setup-and-run"});
  ::unsetenv("PALLUX_BUILD_DIR");
  ::unsetenv("PALLUX_SETUP_PREBUILT");
  ::setenv("PALLUX_ROOT", root_.path().c_str(), 1);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const stdfs::path output = root / "output";
  struct Sample {
    const char* port;
    const char* file;
    const char* language;  // the job's PJL language switch
  };
  const Sample samples[] = {
      {"DEMO-PS:", "demo-ps.prn", "@PJL ENTER LANGUAGE=POSTSCRIPT"},
      {"DEMO-PCL:", "demo-pcl.prn", "@PJL ENTER LANGUAGE = PCL"},
      {"DEMO-XL:", "demo-pclxl.prn", "@PJL ENTER LANGUAGE=PCLXL"},
      {"DEMO-TEXT:", "demo-text.prn", "@PJL ENTER LANGUAGE=POSTSCRIPT"},
  };
  const std::vector<std::string> lines = linesOf(run.out);
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    const stdfs::path job = output / s.file;
    const std::string landed = "port " + std::string(s.port) + " wrote the job to " + job.string();
    auto line = std::find(lines.begin(), lines.end(), landed);
    ASSERT_NE(line, lines.end()) << run.out;
    // The command that shows the job follows.
    auto look = std::find_if(line, lines.end(), [](const std::string& l) {
      return l.find("look at it: ") != std::string::npos;
    });
    ASSERT_NE(look, lines.end()) << run.out;
    const std::string command = look->substr(look->find("look at it: ") + 12);
    EXPECT_NE(readFile(job).find(s.language), std::string::npos);
    if (std::string(s.language).find("POSTSCRIPT") == std::string::npos) {
      const ProgramResult start = shell(command);
      EXPECT_NE(start.out.find(s.language), std::string::npos) << command << "\n" << start.out;
      continue;
    }
    const ProgramResult shown = shell(command);
    ASSERT_EQ(shown.exitCode, 0) << command << "\n" << shown.err;
    const std::string stem = job.stem().string();
    ASSERT_TRUE(stdfs::exists(output / (stem + "-1.png"))) << command;
    // Not blank: the test page's drawing, or the text.
    const stdfs::path pgm = root_.path() / (stem + ".pgm");
    ASSERT_EQ(shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r50 -dLastPage=1 "
                    "-sOutputFile='" +
                    pgm.string() + "' '" + job.string() + "'")
                  .exitCode,
              0);
    EXPECT_GT(darkPixels(pgm), 500) << "a blank page";
  }
}

}  // namespace
