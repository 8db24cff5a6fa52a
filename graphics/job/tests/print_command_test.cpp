// `pallux print` end to end: printers of the sample models on FILE: ports, documents of blank
// pages printed through the platform's printer device context and the driver, the job files
// checked for their pages and, for PostScript, run through Ghostscript.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/job/tests/pcl_sides.h"
#include "graphics/pclxl/tests/xl_test_support.h"
#include "tests/support/ghostscript.h"
#include "tests/support/temp_root.h"

// After the driver's headers: Qt's keyword macros would rename their fields.
#include <QImage>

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
      // The banner leads the job; a tab sheet goes before page 1 (0) or after a page.
      {"--pages 3 --banner", {1, 2, 3}, 4},
      {"--pages 3 --banner --tab-sheet 0,2", {1, 2, 3}, 6},
      {"--pages 4 --nup 2 --tab-sheet 1", {1, 2}, 3},
      // A tab sheet's back stays blank, so page 3 starts a new sheet.
      {"--pages 4 --duplex long --tab-sheet 2", {1, 2, 3, 4}, 6},
  };
  for (const Case& c : cases) {
    const std::string job = print(std::string("--printer PS ") + c.args);
    EXPECT_EQ(pageComments(job), c.order) << c.args;
    EXPECT_NE(job.find("@PJL EOJ NAME = \"pallux print\""), std::string::npos) << c.args;
#ifdef PALLUX_GS
    std::string log;
    EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, root_.path(), job, &log), c.sides)
        << c.args << "\n"
        << log;
#endif
  }
}

// The sheet comments and page comments of a PostScript job, in job order.
std::vector<std::string> sheetsAndPages(const std::string& job) {
  std::vector<std::string> marks;
  for (std::size_t at = job.find("\n%"); at != std::string::npos; at = job.find("\n%", at + 1)) {
    const std::size_t end = job.find('\n', at + 1);
    const std::string line = job.substr(at + 1, end - at - 1);
    if (line.rfind("%Page ", 0) == 0 || line == "%%Banner page" || line == "%%Extrasheet with Tab")
      marks.push_back(line);
  }
  return marks;
}

TEST_F(PrintCommandTest, BannerAndTabSheetsStandWhereAsked) {
  const std::string job = print("--printer PS --pages 3 --banner --tab-sheet 0,2");
  const std::vector<std::string> expected = {"%%Banner page", "%%Extrasheet with Tab", "%Page 1",
                                             "%Page 2",       "%%Extrasheet with Tab", "%Page 3"};
  EXPECT_EQ(sheetsAndPages(job), expected);
  // Each tab sheet carries its captured tab (the page origin its capture began) and ends once,
  // uncounted: the tab's own page end was left behind.
  const std::size_t tab = job.find("%%Extrasheet with Tab");
  const std::size_t next = job.find("%Page 1", tab);
  const std::string sheet = job.substr(tab, next - tab);
  EXPECT_EQ(count(sheet, "initmatrix\n72 600 div dup scale"), 1u) << sheet;
  EXPECT_EQ(count(sheet, "\nshowpage\n"), 0u) << sheet;
  EXPECT_EQ(count(sheet, "/ovgProcs /ProcSet"), 1u) << sheet;
}

// The PCL XL streams of a job (one per session) as operators.
std::vector<pallux::render::testing::XlOperator> xlOperators(const std::string& job) {
  std::vector<pallux::render::testing::XlOperator> all;
  const std::string header = ") HP-PCL XL;1;1;Comment\n";
  for (std::size_t at = job.find(header); at != std::string::npos; at = job.find(header, at + 1)) {
    const std::size_t begin = at + header.size();
    const std::size_t end = job.find("\x1b%-12345X", begin);
    const pallux::render::testing::Bytes stream(job.begin() + static_cast<long>(begin),
                                                job.begin() + static_cast<long>(end));
    for (auto& op : pallux::render::testing::ParseXl(stream)) all.push_back(std::move(op));
  }
  return all;
}

std::size_t countOps(const std::vector<pallux::render::testing::XlOperator>& ops, std::uint8_t op) {
  std::size_t n = 0;
  for (const auto& o : ops) n += o.op == op ? 1 : 0;
  return n;
}

TEST_F(PrintCommandTest, PclAndPclXlPrintBannerAndTabSheets) {
  // Banner, the tab before page 1, pages 1 and 2, a tab, page 3, a tab.
  const std::string pcl = print("--printer Office --pages 3 --banner --tab-sheet 0,2,3");
  EXPECT_EQ(count(pcl, "\x0C"), 7u);
  const std::string xl =
      print("--printer Office --pages 3 --language pclxl --banner --tab-sheet 0,2");
  const auto ops = xlOperators(xl);
  constexpr std::uint8_t kBeginSession = 0x41, kEndSession = 0x42, kBeginPage = 0x43,
                         kEndPage = 0x44;
  // The banner has a session of its own.
  EXPECT_EQ(countOps(ops, kBeginSession), 2u);
  EXPECT_EQ(countOps(ops, kEndSession), 2u);
  EXPECT_EQ(countOps(ops, kBeginPage), 6u);
  EXPECT_EQ(countOps(ops, kEndPage), 6u);
}

// A printed back cover starts a sheet of its own, like a blank one: the last page's sheet gets
// its blank back side first. Sides counted by Ghostscript (PostScript) and by reading the PCL5
// and PCL XL streams.
TEST_F(PrintCommandTest, TwoSidedBackCoversStartASheetOfTheirOwn) {
  struct Case {
    const char* args;
    int sides;
  };
  const Case cases[] = {
      // Pages 1 to 3, the blank back of page 3's sheet, the cover with page 4 and its back.
      {"--pages 4 --duplex long --back-cover printed", 6},
      {"--pages 2 --duplex long --back-cover printed", 4},
      {"--pages 3 --duplex long --back-cover printed", 4},
      {"--pages 4 --duplex long --back-cover blank", 6},
      {"--pages 3 --back-cover printed", 3},
  };
  constexpr std::uint8_t kEndPage = 0x44;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string ps = print(std::string("--printer PS ") + c.args);
#ifdef PALLUX_GS
    std::string log;
    EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, root_.path(), ps, &log), c.sides) << log;
#endif
    const std::string pcl = print(std::string("--printer Office ") + c.args);
    EXPECT_EQ(pallux::render::testing::Pcl5Sides(pcl), c.sides);
    const std::string xl = print(std::string("--printer Office --language pclxl ") + c.args);
    EXPECT_EQ(countOps(xlOperators(xl), kEndPage), static_cast<std::size_t>(c.sides));
  }
}

// The text of a job cut at each occurrence of `mark` (kept at the end of each piece).
std::vector<std::string> cutAfter(const std::string& job, const std::string& mark) {
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  for (std::size_t at = job.find(mark); at != std::string::npos; at = job.find(mark, begin)) {
    pieces.push_back(job.substr(begin, at + mark.size() - begin));
    begin = at + mark.size();
  }
  pieces.push_back(job.substr(begin));
  return pieces;
}

std::string without(std::string text, const std::string& what) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
  return text;
}

// Pages in driver order are spooled and replayed: the replayed job carries the same job header
// (the language entered, the printer reset, the duplex setting before page 1) and the same page
// set-ups as the direct job of the same document. What the replay may add: the raster reset of
// replayed PCL pages, and the sheet set-up again on the front of each new sheet.
TEST_F(PrintCommandTest, ReplayedJobsKeepTheDirectJobsHeaderAndSetUps) {
  for (const char* args : {"--pages 3 --duplex long", "--pages 4 --duplex short", "--pages 2"}) {
    SCOPED_TRACE(args);
    // PCL5: side by side.
    const std::string pclDirect = print(std::string("--printer Office ") + args);
    const std::string pclReplayed =
        print(std::string("--printer Office --page-order driver ") + args);
    const auto direct = cutAfter(pclDirect, "\x0C");
    const auto replayed = cutAfter(without(pclReplayed, "\x1b*v0o0N\x1b*b0M"), "\x0C");
    ASSERT_EQ(replayed.size(), direct.size());
    EXPECT_EQ(replayed.front(), direct.front());  // the header and page 1
    EXPECT_NE(direct.front().find("@PJL ENTER LANGUAGE = PCL\n\x1b"
                                  "E"),
              std::string::npos);
    EXPECT_EQ(replayed.back(), direct.back());  // the trailer
    for (std::size_t side = 1; side + 1 < direct.size(); ++side) {
      const std::string& r = replayed[side];
      const std::string& d = direct[side];
      ASSERT_GE(r.size(), d.size()) << "side " << side;
      EXPECT_EQ(r.substr(r.size() - d.size()), d) << "side " << side;
      const std::string added = r.substr(0, r.size() - d.size());
      // A back side gets nothing more, in particular no paper command (which would eject).
      if (side % 2 == 1 && std::string(args).find("duplex") != std::string::npos) {
        EXPECT_EQ(added, "") << "side " << side;
      }
    }
    // PCL XL: the same bytes.
    EXPECT_EQ(print(std::string("--printer Office --language pclxl --page-order driver ") + args),
              print(std::string("--printer Office --language pclxl ") + args));
    // PostScript: the same job up to the end of page 1, the same sides.
    const std::string psDirect = print(std::string("--printer PS ") + args);
    const std::string psReplayed = print(std::string("--printer PS --page-order driver ") + args);
    const std::size_t firstEnd = psDirect.find("\nshowpage\n", psDirect.find("\n%Page 1\n"));
    ASSERT_NE(firstEnd, std::string::npos);
    EXPECT_EQ(psReplayed.substr(0, firstEnd), psDirect.substr(0, firstEnd));
#ifdef PALLUX_GS
    std::string log;
    EXPECT_EQ(pallux::testing::GsPageCount(PALLUX_GS, root_.path(), psReplayed, &log),
              pallux::testing::GsPageCount(PALLUX_GS, root_.path(), psDirect, &log))
        << log;
#endif
  }
}

// A tab sheet after the last page, odd or not, has its place in a two-sided job.
TEST_F(PrintCommandTest, TwoSidedTabSheetsAfterEvenOrLastPagesArePrinted) {
  for (const char* args :
       {"--pages 3 --duplex long --tab-sheet 3", "--pages 4 --duplex long --tab-sheet 2,4"}) {
    const std::string job = print(std::string("--printer PS ") + args);
    EXPECT_EQ(count(job, "%%Extrasheet with Tab"),
              std::string(args).find("2,4") != std::string::npos ? 2u : 1u)
        << args;
  }
}

// A job the port does not take: the message names the port, says why, and where the job is.
TEST_F(PrintCommandTest, APortThatDoesNotTakeTheJobSaysWhyAndWhereItIsKept) {
  ASSERT_EQ(
      pallux("port add office --monitor \"Standard TCP/IP Port\" --target 127.0.0.1:1").status, 0);
  ASSERT_EQ(pallux("printer add Net --model PX-5200 --port office").status, 0);
  // A target below a plain file cannot be written, whoever runs the test.
  const std::filesystem::path plain = root_.path() / "plain";
  std::ofstream(plain) << "x";
  ASSERT_EQ(
      pallux("port add LOCKED: --monitor \"Local Port\" --target " + (plain / "job.prn").string())
          .status,
      0);
  ASSERT_EQ(pallux("printer add Locked --model PX-5200 --port LOCKED:").status, 0);
  struct Case {
    const char* printer;
    std::string reason;
  };
  const Case cases[] = {
      {"Net", "the job did not reach port 'office': 127.0.0.1:1: Connection refused; "},
      {"Locked", "the job did not reach port 'LOCKED:': " + (plain / "job.prn").string() +
                     ": Not a directory; "},
  };
  for (const Case& c : cases) {
    const ProgramRun run = pallux(std::string("print --printer ") + c.printer + " --pages 1");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::size_t at = run.output.find(c.reason);
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string kept = "the job is kept in ";
    const std::size_t path = run.output.find(kept, at);
    ASSERT_NE(path, std::string::npos) << run.output;
    std::string file = run.output.substr(path + kept.size());
    file = file.substr(0, file.find('\n'));
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::filesystem::path(file).parent_path(), root_.path() / "spool");
  }
}

// A printer that reads whatever a raw TCP port sends it, on a port of the loopback interface.
class TcpPrinter {
 public:
  TcpPrinter() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([this] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;)
        received_.append(buffer, static_cast<std::size_t>(n));
      ::close(connection);
    });
  }
  ~TcpPrinter() {
    ::shutdown(listener_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // What arrived, once the sender has closed the connection.
  const std::string& received() {
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::string received_;
};

// Every printed job ends with a line naming its port and where the port took it; a printer
// added on FILE: in a fresh root writes under the root's output folder, as the help says.
TEST_F(PrintCommandTest, ThePrintSaysWhereThePortTookTheJob) {
  const std::filesystem::path fresh = root_.path() / "fresh root";
  const std::string inFresh = "--root '" + fresh.string() + "' ";
  ASSERT_EQ(pallux(inFresh + "printer add Desk --model PX-1000 --port FILE:").status, 0);
  ProgramRun run = pallux(inFresh + "print --printer Desk --pages 1");
  EXPECT_EQ(run.status, 0) << run.output;
  const std::filesystem::path file = fresh / "output" / "FILE.prn";
  EXPECT_EQ(run.output, "port FILE: wrote the job to " + file.string() + "\n");
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(fresh / "spool", ec) || ec) << "a job was left behind";

  TcpPrinter printer;
  ASSERT_NE(printer.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(printer.port());
  ASSERT_EQ(pallux("port add net --monitor \"Standard TCP/IP Port\" --target " + address).status,
            0);
  ASSERT_EQ(pallux("printer add Net --model PX-5200 --port net").status, 0);
  run = pallux("print --printer Net --pages 1");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "port net sent the job to " + address + "\n");
  EXPECT_NE(printer.received().find("@PJL ENTER LANGUAGE = PCL"), std::string::npos);
}

TEST_F(PrintCommandTest, PclAndPclXlJobsReachThePort) {
  const std::string pcl = print("--printer Office --pages 3 --copies 2");
  EXPECT_EQ(count(pcl, "\x0C"), 3u);
  EXPECT_NE(pcl.find("@PJL EOJ"), std::string::npos);
  const std::string xl = print("--printer Office --pages 3 --language pclxl --nup 2");
  EXPECT_NE(xl.find(") HP-PCL XL;"), std::string::npos);
  EXPECT_NE(xl.find("@PJL EOJ"), std::string::npos);
}

TEST_F(PrintCommandTest, TestPagePrintsOnEveryPageInEachLanguage) {
  const std::string ps = print("--printer PS --test-page --pages 2");
  EXPECT_EQ(pageComments(ps), (std::vector<int>{1, 2}));
  EXPECT_GT(count(ps, " C"), 20u);  // the page's curves
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), ps, &log), 2) << log;
  const std::string pcl = print("--printer Office --test-page");
  // The pictures' raster rows may hold any byte: sides are counted outside them.
  EXPECT_EQ(pallux::render::testing::Pcl5Sides(pcl), 1);
  EXPECT_NE(pcl.find("\x1b%0B"), std::string::npos);  // vectors in HP-GL/2
  const std::string xl = print("--printer Office --test-page --language pclxl");
  EXPECT_NE(xl.find(") HP-PCL XL;"), std::string::npos);
}

TEST_F(PrintCommandTest, PicturesPrintAtTheirSizeOrFittedAndOthersAreRefused) {
  // A 96 dots-per-inch PNG of 48 x 24 pixels: half an inch by a quarter.
  const std::filesystem::path png = root_.path() / "tile.png";
  QImage tile(48, 24, QImage::Format_RGB32);
  tile.fill(qRgb(200, 30, 30));
  tile.setDotsPerMeterX(3780);
  tile.setDotsPerMeterY(3780);
  ASSERT_TRUE(tile.save(QString::fromStdString(png.string())));
  // The PostScript printer prints gray images: one image operator on each page, no error.
  const std::string fitted = print("--printer PS --image " + png.string() + " --pages 2");
  EXPECT_EQ(count(fitted, "ImGray"), 3u);  // the procedure set's definition and two pages
  std::string log;
  EXPECT_EQ(pallux::testing::GsPageCount("gs", root_.path(), fitted, &log), 2) << log;
  const std::string actual = print("--printer PS --image " + png.string() + " --fit actual");
  // Its own size at the printer's resolution (600 dots per inch): 300 x 150, at the top left.
  EXPECT_NE(actual.find(" 300 150 0 0 ImGray"), std::string::npos);
  // The PCL5 printer halftones it into raster graphics.
  EXPECT_NE(print("--printer Office --image " + png.string()).find("\x1b*r1A"), std::string::npos);
  // A file that is no picture prints nothing.
  const std::filesystem::path junk = root_.path() / "junk.png";
  std::ofstream(junk) << "not a picture";
  std::filesystem::remove(root_.path() / "output" / "FILE.prn");
  const ProgramRun run = pallux("print --printer PS --image " + junk.string());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(count(run.output, "\n"), 1u) << run.output;
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "output" / "FILE.prn"));
}

// The black ink of each page of a PostScript job as Ghostscript's ink coverage device reads it
// (a fraction of the page).
std::vector<double> inkPerPage(const std::filesystem::path& folder, const std::string& job) {
  const auto file = folder / "ink.ps";
  std::ofstream(file, std::ios::binary) << job;
  const std::string command =
      "gs -q -dNOPAUSE -dBATCH -sDEVICE=inkcov -sOutputFile=- " + file.string() + " 2>&1";
  std::vector<double> ink;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ink;
  std::array<char, 256> line{};
  while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
    double c = 0, m = 0, y = 0, k = 0;
    if (std::sscanf(line.data(), "%lf %lf %lf %lf", &c, &m, &y, &k) == 4) ink.push_back(k);
  }
  ::pclose(pipe);
  return ink;
}

TEST_F(PrintCommandTest, TextFilesPrintInTheirFontOnAsManyPagesAsTheyTake) {
  // Seventy short lines, a long one that wraps, a tab and accented letters: two pages at 10
  // points, one page at 4.
  std::string text = "\xEF\xBB\xBF";  // a byte-order mark is not text
  for (int i = 1; i <= 70; ++i)
    text += "Line " + std::to_string(i) +
            ":\tcaf\xC3\xA9 \xC3\xBC"
            "ber\r\n";
  for (int i = 0; i < 40; ++i) text += "a long line ";
  text += "\n";
  const auto file = root_.path() / "letter.txt";
  std::ofstream(file, std::ios::binary) << text;

  const std::string two =
      print("--printer PS --text " + file.string() + " --font \"DejaVu Serif\"");
  EXPECT_EQ(pageComments(two), (std::vector<int>{1, 2}));
  const auto ink = inkPerPage(root_.path(), two);
  ASSERT_EQ(ink.size(), 2u);
  EXPECT_GT(ink[0], ink[1]);  // the second page holds the last lines only
  EXPECT_GT(ink[1], 0.0);
  const std::string one = print("--printer PS --text " + file.string() + " --size 4");
  EXPECT_EQ(pageComments(one), (std::vector<int>{1}));
  const std::string pcl = print("--printer Office --text " + file.string());
  EXPECT_EQ(pallux::render::testing::Pcl5Sides(pcl), 2);  // soft-font bitmaps hold 0x0C bytes

  // An empty file prints one empty page.
  std::ofstream(root_.path() / "empty.txt", std::ios::binary).flush();
  const std::string empty = print("--printer PS --text " + (root_.path() / "empty.txt").string());
  EXPECT_EQ(pageComments(empty), (std::vector<int>{1}));

  std::ofstream(root_.path() / "latin1.txt", std::ios::binary) << "caf\xE9\n";
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--text " + (root_.path() / "none.txt").string(), 1, "cannot read the text file"},
      {"--text " + (root_.path() / "latin1.txt").string(), 1, "is not UTF-8 text"},
      {"--text " + file.string() + " --pages 2", 2, "--text makes its own pages"},
      {"--text " + file.string() + " --size 0", 2, "--size must be a whole number from 1 to 500"},
      {"--pages 1 --font Arial", 2, "--font and --size go with --text"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = pallux("print --printer PS " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
}

// The soft fonts of a PCL XL job live for the printer's session: the job removes each one it
// sent, after its last page and before the session ends.
TEST_F(PrintCommandTest, PclXlTextFontsAreRemovedAtTheEndOfTheJob) {
  const auto file = root_.path() / "short.txt";
  std::ofstream(file, std::ios::binary) << "Soft fonts \xD0\x96\n";  // a Cyrillic letter: a part
  const std::string xl = print("--printer Office --language pclxl --text " + file.string() +
                               " --font \"DejaVu Serif\"");
  const auto ops = xlOperators(xl);
  constexpr std::uint8_t kEndSession = 0x42, kEndPage = 0x44, kBeginFontHeader = 0x4F,
                         kRemoveFont = 0x55, kFontName = 0xA8;
  const auto name = [&](const pallux::render::testing::XlOperator& op) {
    const auto& raw = op.attrs.at(kFontName).raw;
    return std::string(raw.begin(), raw.end());
  };
  std::multiset<std::string> sent, removed;
  std::size_t lastPage = 0, firstRemove = ops.size(), sessionEnd = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].op == kBeginFontHeader) sent.insert(name(ops[i]));
    if (ops[i].op == kRemoveFont) {
      removed.insert(name(ops[i]));
      firstRemove = std::min(firstRemove, i);
    }
    if (ops[i].op == kEndPage) lastPage = i;
    if (ops[i].op == kEndSession) sessionEnd = i;
  }
  EXPECT_EQ(sent.size(), 2u);  // the font and its part
  EXPECT_EQ(removed, sent);
  EXPECT_GT(firstRemove, lastPage);
  EXPECT_LT(firstRemove, sessionEnd);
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
      {"--printer PS --pages 2 --tab-sheet 3", 2, "--tab-sheet takes page numbers from 0 to 2"},
      {"--printer PS --pages 2 --tab-sheet 1,,2", 2, "--tab-sheet takes page numbers"},
      {"--printer PS --pages 2 --tab-sheet 0,1", 2, "both before and after page 1"},
      {"--printer PS", 2, "print needs --pages N, --test-page, --image FILE or --text FILE"},
      {"--printer PS --test-page --image a.png", 2, "--image and --test-page cannot be combined"},
      {"--printer PS --pages 1 --fit page", 2, "--fit goes with --image"},
      {"--printer PS --image a.png --fit stretched", 2, "--fit must be one of page, actual"},
      {"--printer PS --image /nonexistent/a.png", 1, "cannot read picture '/nonexistent/a.png'"},
      {"--printer PS --image a.png --text a.txt", 2, "--image and --text cannot be combined"},
      // Two-sided, a sheet can only follow the back of a sheet (or the last page).
      {"--printer PS --pages 4 --duplex long --tab-sheet 1", 2,
       "--tab-sheet: a two-sided job places tab sheets only after an even page or the last page, "
       "and page 1 is the front of its sheet"},
      {"--printer Office --pages 5 --duplex short --tab-sheet 2,3", 2, "page 3 is the front"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = pallux(std::string("print ") + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
  }
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "output" / "FILE.prn"));
}

}  // namespace
