// The pallux program run as a user runs it: printers, ports and settings in a fresh root.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;
using pallux::testing::ProgramResult;

// Names a command in failure messages. Arguments are joined without quotes, so "Local Port" reads
// as two words; the text is for a reader and is not run again.
std::string joined(const std::vector<std::string>& args) {
  std::string text = "pallux";
  for (const auto& arg : args) text += " " + arg;
  return text;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line of `text` that begins with `start` (empty when there is none).
std::string lineStarting(const std::string& text, const std::string& start) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline ends at the end of the text; `at` then becomes size + 1 and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // rfind with position 0 tries only the start of the line, so this is a prefix test, not a
    // whole-word match: "Office" would also find a row "Office2". Callers that need the whole word
    // add the space behind it, as in "office " or "ModelName ".
    if (line.rfind(start, 0) == 0) return line;
    at = end + 1;
  }
  // An empty result can go straight into `contains`: no non-empty part is found in it, so a
  // missing row fails the caller's check.
  return {};
}

// Google Test builds a new fixture for each test, so `root_` is new each time too. Within one test
// each command is a separate run of the program, and what one run stores is what the next one
// reads. `ok` and `fails` wrap `run` with the expectations for the two outcomes.
class PalluxTool : public ::testing::Test {
 protected:
  // Expects nothing of the result. Tests use it directly when they need the error text itself, or
  // when output on stderr is wanted in a successful run.
  ProgramResult run(const std::vector<std::string>& args) {
    return pallux::testing::runProgram(pallux::testing::driverDir() / "pallux", args);
  }

  // Runs a command that must succeed silently on stderr; gives its output.
  std::string ok(const std::vector<std::string>& args) {
    // The checks are EXPECTs, so after a failure the test goes on with whatever output there was;
    // the joined command in the message tells which call it was.
    ProgramResult result = run(args);
    EXPECT_EQ(result.exitCode, 0) << joined(args) << "\n" << result.err;
    EXPECT_EQ(result.err, "") << joined(args);
    return result.out;
  }

  // Runs a command that must fail with `exitCode` and one line on stderr holding `message`.
  void fails(const std::vector<std::string>& args, int exitCode, const std::string& message) {
    ProgramResult result = run(args);
    EXPECT_EQ(result.exitCode, exitCode) << joined(args) << "\n" << result.err;
    EXPECT_TRUE(contains(result.err, message))
        << joined(args) << "\nwanted: " << message << "\ngot: " << result.err;
    // This check also covers silence on stderr. With an empty text the one-line check below would
    // pass, because find gives npos and size() - 1 wraps round to the same value.
    EXPECT_EQ(result.err.rfind("pallux: ", 0), 0u) << result.err;
    // The first newline must be the last character: in "pallux: x\n" it is at 9 and the size is
    // 10. A second line, or a missing newline at the end, fails.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }

  // No --port is given, so the printer is put on the port FILE:, as the message checked in
  // PrinterLifecycleKeepsItsDataAcrossARename shows.
  void addOffice() { ok({"printer", "add", "Office", "--model", "PX-1000"}); }

  // The stream is a temporary that is closed at the end of its statement, so the file is complete
  // before the program is run on it. Binary mode keeps "\r\n" and "\n" as the caller wrote them.
  stdfs::path writeFile(const std::string& name, const std::string& text) {
    stdfs::path path = root_.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  pallux::testing::TempRoot root_;
};

// Help wins over missing arguments: "printer add --help" has no NAME and "port add x --help" no
// --monitor, yet both must exit with 0 and print to stdout.
TEST_F(PalluxTool, HelpAtEveryLevelNamesWhatIsBelowIt) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {{"--help"}, {"usage: pallux COMMAND", "printer", "port", "data", "--root DIR"}},
      {{"printer", "-h"}, {"usage: pallux printer COMMAND", "add", "list", "remove", "rename"}},
      {{"printer", "add", "--help"},
       {"usage: pallux printer add NAME --model MODEL [--port PORT] [--driver-dir DIR]"}},
      {{"port", "--help"}, {"add", "list"}},
      {{"port", "add", "x", "--help"}, {"--monitor MON", "--target TARGET"}},
      {{"data", "--help"}, {"get", "set", "list"}},
      {{"data", "set", "--help"},
       {"usage: pallux data set PRINTER SECTION KEY VALUE [--store STORE] [--type TYPE]"}},
  };
  for (const Case& c : cases) {
    std::string out = ok(c.args);
    for (const std::string& part : c.mentions)
      EXPECT_TRUE(contains(out, part)) << joined(c.args) << " lacks " << part << "\n" << out;
  }
}

// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed command that
// could not be carried out. No printer P exists in this root, and still the messages speak of the
// arguments, so these are checked before the printer is looked up.
TEST_F(PalluxTool, BadCommandLinesAreUsageErrorsNamingWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The dword rows sit one step outside what is accepted: 4294967296 is one above the largest
  // unsigned 32-bit number and -2147483649 one below the smallest signed one. Messages are matched
  // as parts of the line, so some rows leave out its beginning.
  const Case cases[] = {
      {{}, "pallux: missing command (see 'pallux --help')"},
      {{"frobnicate"}, "pallux: unknown command 'frobnicate' (see 'pallux --help')"},
      {{"printer"}, "pallux: printer: missing command (see 'pallux printer --help')"},
      {{"printer", "add"}, "pallux: printer add: missing NAME (see 'pallux printer add --help')"},
      {{"printer", "add", "P"}, "printer add: missing --model MODEL"},
      {{"printer", "add", "P", "--model"}, "printer add: option --model needs a value MODEL"},
      {{"printer", "add", "P", "--model", "PX-1000", "--bogus", "1"},
       "printer add: unknown option '--bogus'"},
      {{"printer", "add", "P", "--model", "A", "--model", "B"},
       "printer add: option --model given twice"},
      {{"printer", "add", "a\\b", "--model", "PX-1000"}, "invalid printer name \"a\\b\""},
      {{"printer", "remove", "A", "B"}, "printer remove: unexpected argument 'B'"},
      {{"printer", "rename", "A"}, "printer rename: missing NEW"},
      {{"data", "get", "P", "S"}, "data get: missing KEY"},
      {{"data", "get", "P", "S", "K", "--store", "bogus"}, "data get: bad store \"bogus\""},
      {{"data", "get", "P", "S", "K", "--store", "4"}, "data get: bad store \"4\""},
      {{"data", "list", "P", "S", "--store", "9"}, "data list: bad store \"9\""},
      {{"data", "set", "P", "S", "K", "12x", "--type", "dword"},
       "data set: \"12x\" is not a 32-bit number"},
      {{"data", "set", "P", "S", "K", "4294967296", "--type", "dword"}, "is not a 32-bit number"},
      {{"data", "set", "P", "S", "K", "-2147483649", "--type", "dword"}, "is not a 32-bit number"},
      {{"data", "set", "P", "S", "K", "0g", "--type", "binary"}, "\"0g\" is not hex bytes"},
      {{"data", "set", "P", "S", "K", "abc", "--type", "float"}, "bad type \"float\""},
      {{"port", "add", "x", "--monitor", "Fax"}, "port add: unknown monitor \"Fax\""},
      {{"port", "add", "x", "--monitor", "Local Port"}, "needs --target FILE"},
      {{"port", "add", "x", "--monitor", "Standard TCP/IP Port", "--target", "host"},
       "needs --target HOST:PORT"},
      {{"port", "add", "x", "--monitor", "Standard TCP/IP Port", "--target", "host:0"},
       "needs --target HOST:PORT"},
      {{"port", "add", "x", "--monitor", "P Driver Broadcast Port"},
       "serves only the port \"P Driver Broadcast Port:\""},
      {{"--root"}, "pallux: option --root needs a value DIR"},
      {{"--root", "a", "--root", "b", "printer", "list"}, "option --root given twice"},
  };
  for (const Case& c : cases) fails(c.args, 2, c.message);
}

// The order of the steps carries the test: a value is written before the rename, read under the
// new name after it, and must be gone once the printer is removed and its first name is used
// again.
TEST_F(PalluxTool, PrinterLifecycleKeepsItsDataAcrossARename) {
  EXPECT_EQ(ok({"printer", "list"}), "no printers\n");
  EXPECT_EQ(ok({"printer", "add", "Office", "--model", "PX-1000"}),
            "added printer \"Office\" (model PX-1000, port FILE:)\n");

  std::string list = ok({"printer", "list"});
  EXPECT_TRUE(contains(lineStarting(list, "NAME"), "DRIVER")) << list;
  std::string row = lineStarting(list, "Office");
  EXPECT_TRUE(contains(row, "Pallux PX-1000")) << list;
  EXPECT_TRUE(contains(row, "FILE:")) << list;

  // The marker of a printer of this driver, and the model read from its description file.
  EXPECT_EQ(ok({"data", "get", "Office", "$pDriver", "Driver"}), "1 (0x00000001)\n");
  // Options may stand between the positional arguments: here --store comes before the section and
  // the key.
  EXPECT_EQ(ok({"data", "get", "Office", "--store", "phd", "General", "ModelName"}), "PX-1000\n");

  ok({"data", "set", "Office", "LogicalPrinter", "IP", "10.0.0.7"});
  EXPECT_EQ(ok({"printer", "rename", "Office", "Desk"}),
            "renamed printer \"Office\" to \"Desk\"\n");
  list = ok({"printer", "list"});
  // Both directions are checked, the old name gone and the new one there, since a rename that only
  // copied the printer would pass the second check alone.
  EXPECT_EQ(lineStarting(list, "Office"), "") << list;
  EXPECT_NE(lineStarting(list, "Desk"), "") << list;
  EXPECT_EQ(ok({"data", "get", "Desk", "LogicalPrinter", "IP"}), "10.0.0.7\n");
  EXPECT_EQ(ok({"data", "get", "Desk", "$pDriver", "Driver"}), "1 (0x00000001)\n");
  fails({"data", "get", "Office", "LogicalPrinter", "IP"}, 1, "printer \"Office\" not found");

  EXPECT_EQ(ok({"printer", "remove", "Desk"}), "removed printer \"Desk\"\n");
  EXPECT_EQ(ok({"printer", "list"}), "no printers\n");
  fails({"printer", "remove", "Desk"}, 1, "printer \"Desk\" not found");

  // A printer added again under the old name starts without the old data.
  addOffice();
  // The message is about the value, not the printer: Office exists again, but the IP set before
  // the rename did not come back with it.
  fails({"data", "get", "Office", "LogicalPrinter", "IP"}, 1, "no value [LogicalPrinter] IP");
}

// The second printer, Lab, is there for the rename onto a name already taken. "office" is refused
// beside "Office", so printer names are compared without regard to case.
TEST_F(PalluxTool, PrinterCommandsFailCleanly) {
  addOffice();
  ok({"printer", "add", "Lab", "--model", "PX-1000"});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The model argument fails in different ways by its form: "PX-9" is an unknown model,
  // "../models/PX-1000" is reported as not found, and "..hidden", which has no slash, is an
  // invalid name.
  const Case cases[] = {
      {{"printer", "add", "Office", "--model", "PX-1000"}, "printer \"Office\" already exists"},
      {{"printer", "add", "office", "--model", "PX-1000"}, "printer \"office\" already exists"},
      {{"printer", "add", "New", "--model", "PX-9"}, "unknown model \"PX-9\""},
      {{"printer", "add", "New", "--model", "../models/PX-1000"}, "not found"},
      {{"printer", "add", "New", "--model", "..hidden"}, "invalid model name \"..hidden\""},
      {{"printer", "add", "New", "--model", "PX-1000", "--port", "LPT9:"},
       "unknown port \"LPT9:\""},
      {{"printer", "add", "New", "--model", "PX-1000", "--driver-dir", "/nonexistent/dir"},
       "driver folder \"/nonexistent/dir\" not found"},
      // The printers folder's copy hook, registered by printer add, refuses first.
      {{"printer", "rename", "Office", "Lab"},
       "Une imprimante porte déjà le nom spécifié. Choisissez un autre nom d'imprimante."},
      {{"printer", "rename", "Nobody", "Other"}, "printer \"Nobody\" not found"},
      {{"data", "get", "Nobody", "S", "K"}, "printer \"Nobody\" not found"},
      {{"data", "set", "Nobody", "S", "K", "v"}, "printer \"Nobody\" not found"},
      {{"data", "list", "Nobody", "S"}, "printer \"Nobody\" not found"},
  };
  for (const Case& c : cases) fails(c.args, 1, c.message);

  // The unknown model's message lists the models there are.
  ProgramResult result = run({"printer", "add", "New", "--model", "PX-9"});
  // `fails` gives nothing back, so the command is run once more to look at the rest of its
  // message.
  EXPECT_TRUE(contains(result.err, "known:")) << result.err;
  EXPECT_TRUE(contains(result.err, "PX-1000")) << result.err;
  // Nothing was registered by the failed adds.
  std::string list = ok({"printer", "list"});
  EXPECT_EQ(lineStarting(list, "New"), "") << list;
}

TEST_F(PalluxTool, ModelGivenAsADescriptionFilePath) {
  // The file is named custom.phd but its ModelName is PX-Custom; the driver column must show the
  // latter, so the name comes from the content and not from the path.
  stdfs::path phd = writeFile(
      "custom.phd", "[General]\r\nModelName=PX-Custom\r\nModelID=77\r\n[PDL]\r\n1=PS3\r\n");
  ok({"printer", "add", "Custom", "--model", phd.string()});
  EXPECT_TRUE(contains(lineStarting(ok({"printer", "list"}), "Custom"), "Pallux PX-Custom"));
  EXPECT_EQ(ok({"data", "get", "Custom", "--store", "phd", "General", "ModelID"}), "77\n");

  // This file exists and has a section, but no [General] ModelName. It must be told apart from the
  // missing file in the next case, which is reported as not found.
  stdfs::path notPhd = writeFile("notes.phd", "[Other]\nKey=1\n");
  fails({"printer", "add", "Bad", "--model", notPhd.string()}, 1,
        "is not a printer description file ([General] ModelName missing)");
  fails({"printer", "add", "Bad", "--model", (root_.path() / "missing.phd").string()}, 1,
        "not found");
}

TEST_F(PalluxTool, SettingsRoundTripThroughEveryWritableStore) {
  addOffice();
  // Each row: the store as typed, and another name of the same backing store.
  struct Case {
    std::string store;
    std::string alias;
  };
  // Values are written under one name of a store and mostly read under the other, so a match shows
  // that both names reach the same place. The section name is made from the store, for example
  // "Test7", which keeps a row from finding what an earlier row wrote.
  const Case cases[] = {
      {"printer", "8"}, {"7", "0"}, {"user", "1"}, {"machine", "5"}, {"6", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("store " + c.store);
    std::string section = "Test" + c.store;
    ok({"data", "set", "Office", "--store", c.store, section, "Name", "Grüße aus Köln"});
    ok({"data", "set", "Office", "--store", c.store, section, "Count", "42", "--type", "dword"});
    // A dword may be given as a negative number but is shown unsigned: -1 comes back as 4294967295
    // (0xFFFFFFFF).
    ok({"data", "set", "Office", "--store", c.store, section, "Mask", "-1", "--type", "dword"});
    ok({"data", "set", "Office", "--store", c.store, section, "Blob", "00 0a:FF10", "--type",
        "binary"});

    EXPECT_EQ(ok({"data", "get", "Office", "--store", c.alias, section, "Name"}),
              "Grüße aus Köln\n");
    EXPECT_EQ(ok({"data", "get", "Office", "--store", c.alias, section, "Count"}),
              "42 (0x0000002A)\n");
    EXPECT_EQ(ok({"data", "get", "Office", "--store", c.store, section, "Mask"}),
              "4294967295 (0xFFFFFFFF)\n");
    // The bytes were typed as "00 0a:FF10", with a space, a colon and mixed case; they come back
    // as plain lower-case digits.
    EXPECT_EQ(ok({"data", "get", "Office", "--store", c.store, section, "Blob"}), "000aff10\n");

    // The rows come in the order in which the values were written. Each column is as wide as its
    // longest entry plus two spaces: "Count" makes the names 7 wide, "string" and "binary" make
    // the types 8 wide.
    EXPECT_EQ(ok({"data", "list", "Office", "--store", c.alias, section}),
              "Name   string  Grüße aus Köln\n"
              "Count  dword   42 (0x0000002A)\n"
              "Mask   dword   4294967295 (0xFFFFFFFF)\n"
              "Blob   binary  000aff10\n");

    // A new write replaces the value and its type.
    ok({"data", "set", "Office", "--store", c.store, section, "Count", "0x10"});
    // Without --type the value is a string, so the text "0x10" comes back as typed. Had the old
    // dword type stayed, a number followed by its hex form would be shown.
    EXPECT_EQ(ok({"data", "get", "Office", "--store", c.store, section, "Count"}), "0x10\n");
    fails({"data", "get", "Office", "--store", c.store, section, "Absent"}, 1,
          "no value [" + section + "] Absent in the");
  }
}

TEST_F(PalluxTool, PrinterDataBelongsToOnePrinterAndRegistryStoresAreShared) {
  addOffice();
  ok({"printer", "add", "Lab", "--model", "PX-1000"});
  ok({"data", "set", "Office", "Tone", "Gamma", "8800", "--type", "dword"});
  ok({"data", "set", "Office", "--store", "machine", "General", "DriverVersion", "1.0.0"});
  // Office and Lab use the same section and key here, so only the printer tells the values apart.
  // The machine store below behaves the other way: what is set through Office is read through Lab.
  fails({"data", "get", "Lab", "Tone", "Gamma"}, 1, "no value [Tone] Gamma");
  EXPECT_EQ(ok({"data", "get", "Lab", "--store", "machine", "General", "DriverVersion"}),
            "1.0.0\n");
  // Sections of printer data are prefixes of value names: a longer section is not listed.
  ok({"data", "set", "Office", "ToneX", "Other", "1", "--type", "dword"});
  EXPECT_EQ(ok({"data", "list", "Office", "Tone"}), "Gamma  dword   8800 (0x00002260)\n");
  // Listing a section without values succeeds with no output, while getting a single value that is
  // absent is an error.
  EXPECT_EQ(ok({"data", "list", "Office", "Empty"}), "");
}

TEST_F(PalluxTool, DescriptionFileIsReadOnlyText) {
  addOffice();
  std::string general = ok({"data", "list", "Office", "--store", "phd", "General"});
  std::string row = lineStarting(general, "ModelName ");
  // Guards the substr below: with a row shorter than 15 characters, or none at all, the
  // subtraction would wrap round and substr would throw.
  ASSERT_GE(row.size(), 15u) << general;
  // "string  PX-1000" is 6 + 2 + 7 = 15 characters. Only the tail is compared, since the width of
  // the name column depends on the other keys in the section.
  EXPECT_EQ(row.substr(row.size() - 15), "string  PX-1000") << general;
  // The description file holds text only: a number there still shows as its text.
  EXPECT_EQ(ok({"data", "get", "Office", "--store", "3", "General", "ModelName"}), "PX-1000\n");

  fails({"data", "set", "Office", "--store", "phd", "General", "ModelName", "X"}, 1,
        "the description file is read-only (store phd)");
  fails({"data", "get", "Office", "--store", "phd", "General", "NoSuchKey"}, 1,
        "no value [General] NoSuchKey in the description file of \"Office\"");
  // Read again after the refused write, to show that the file still holds its old value.
  EXPECT_EQ(ok({"data", "get", "Office", "--store", "phd", "General", "ModelName"}), "PX-1000\n");
}

TEST_F(PalluxTool, TextTheAnsiCodePageCannotHoldIsRefused) {
  addOffice();
  fails({"data", "set", "Office", "S", "K", "日本語"}, 1,
        "value \"日本語\" has characters the ANSI code page cannot hold");
  // The refusal must come before anything is stored: no shortened or replaced text may be left
  // under the key.
  fails({"data", "get", "Office", "S", "K"}, 1, "no value [S] K");
}

TEST_F(PalluxTool, PortsOfEachMonitor) {
  // A relative target is made absolute against the working directory, and the message shows the
  // full path.
  EXPECT_EQ(ok({"port", "add", "FILE:", "--monitor", "Local Port", "--target", "out/job.prn"}),
            "added port \"FILE:\" (Local Port, " +
                (stdfs::current_path() / "out/job.prn").string() + ")\n");
  ok({"port", "add", "office", "--monitor", "Standard TCP/IP Port", "--target",
      "printer.example:9100"});
  ok({"port", "add", "P Driver Broadcast Port:", "--monitor", "P Driver Broadcast Port"});
  // Adding a port that exists changes its target.
  ok({"port", "add", "office", "--monitor", "Standard TCP/IP Port", "--target", "127.0.0.1:9101"});

  std::string list = ok({"port", "list"});
  EXPECT_TRUE(contains(lineStarting(list, "NAME"), "MONITOR")) << list;
  std::string filePort = lineStarting(list, "FILE:");
  EXPECT_TRUE(contains(filePort, "Local Port")) << list;
  EXPECT_TRUE(contains(filePort, (stdfs::current_path() / "out/job.prn").string())) << list;
  std::string tcpPort = lineStarting(list, "office ");
  EXPECT_TRUE(contains(tcpPort, "Standard TCP/IP Port")) << list;
  EXPECT_TRUE(contains(tcpPort, "127.0.0.1:9101")) << list;
  // The whole list is searched, not just the row of the port, so the old target may not survive in
  // a second entry either.
  EXPECT_FALSE(contains(list, "printer.example")) << list;
  // The whole line is compared: this port was added without a target, so nothing may follow the
  // monitor's name.
  EXPECT_EQ(lineStarting(list, "P Driver Broadcast Port:"),
            "P Driver Broadcast Port:  P Driver Broadcast Port")
      << list;

  ok({"printer", "add", "Net", "--model", "PX-1000", "--port", "office"});
  EXPECT_TRUE(contains(lineStarting(ok({"printer", "list"}), "Net"), "office"));
}

TEST_F(PalluxTool, AddingAPrinterSetsUpTheDataFolder) {
  addOffice();
  // Adding the printer is the one command run before these checks, so the folder and its files
  // must come from that step.
  stdfs::path dbase = root_.path() / "drive" / "C" / "$pDriver" / "DBase";
  EXPECT_TRUE(stdfs::is_regular_file(dbase / "STWMNSET.INI"));
  EXPECT_TRUE(stdfs::is_regular_file(dbase / "VPT.INI"));
  EXPECT_TRUE(stdfs::is_directory(root_.path() / "drive" / "C" / "$pDriver" / "Fonts" / "PCL"));
}

TEST_F(PalluxTool, DefaultPortIsAFilePortUnderTheRoot) {
  addOffice();
  std::string filePort = lineStarting(ok({"port", "list"}), "FILE:");
  EXPECT_TRUE(contains(filePort, "Local Port")) << filePort;
  EXPECT_TRUE(contains(filePort, (root_.path() / "output").string())) << filePort;
}

TEST_F(PalluxTool, RootOptionWinsOverTheEnvironment) {
  stdfs::path other = root_.path() / "other root";
  ok({"--root", other.string(), "printer", "add", "Elsewhere", "--model", "PX-1000"});
  EXPECT_TRUE(stdfs::exists(other / "pallux.db"));
  // `run` passes no --root, so this command uses the test's usual root, which must not have
  // received the printer added to the other one.
  EXPECT_EQ(ok({"printer", "list"}), "no printers\n");
  // Here the option stands behind the command and is written with "=", the other form that must be
  // accepted.
  EXPECT_NE(lineStarting(ok({"printer", "list", "--root=" + other.string()}), "Elsewhere"), "");
}

}  // namespace

// The installer sessions open modal windows, so only what is refused before one opens is run
// here: each case ends before the installer library is loaded.
TEST_F(PalluxTool, InstallerSessionsRefuseBadCommandLinesAndUnknownPrinters) {
  addOffice();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Office exists, so its rows fail on the arguments alone. 256 and -1 lie just outside the range
  // from 0 to 255, and "0x1Eg" shows that a hex number with a stray character behind it is refused
  // as a whole.
  const Case cases[] = {
      {{"fonts"}, 2, "pallux: fonts: missing PRINTER (see 'pallux fonts --help')"},
      {{"macros"}, 2, "pallux: macros: missing PRINTER (see 'pallux macros --help')"},
      {{"fonts", "Office", "Extra"}, 2, "fonts: unexpected argument 'Extra'"},
      {{"macros", "Office", "--type1"}, 2, "macros: unknown option '--type1'"},
      {{"fonts", "Office", "--flags"}, 2, "fonts: option --flags needs a value N"},
      {{"fonts", "Office", "--flags", "256"}, 2, "option --flags needs a number from 0 to 255"},
      {{"fonts", "Office", "--flags", "-1"}, 2, "option --flags needs a number from 0 to 255"},
      {{"macros", "Office", "--flags", "0x1Eg"}, 2, "option --flags needs a number from 0 to 255"},
      {{"fonts", "Nobody"}, 1, "no printer named 'Nobody' (see 'pallux printer list')"},
      {{"fonts", "Nobody", "--type1"}, 1, "no printer named 'Nobody'"},
      {{"macros", "Nobody"}, 1, "no printer named 'Nobody' (see 'pallux printer list')"},
      // The printer is looked up before the flags are read.
      {{"macros", "Nobody", "--flags", "999"}, 1, "no printer named 'Nobody'"},
  };
  for (const Case& c : cases) fails(c.args, c.exitCode, c.message);
}

TEST_F(PalluxTool, InstallerSessionHelpNamesItsOptions) {
  const std::string fonts = ok({"fonts", "--help"});
  for (const char* part : {"PRINTER", "--type1", "--flags", "16 when installed fonts changed"})
    EXPECT_TRUE(contains(fonts, part)) << part << "\n" << fonts;
  const std::string macros = ok({"macros", "--help"});
  for (const char* part : {"PRINTER", "--flags", "32 when installed macros changed"})
    EXPECT_TRUE(contains(macros, part)) << part << "\n" << macros;
  // Type 1 belongs to fonts alone; the macros command rejects the option as unknown, so its help
  // must not offer it.
  EXPECT_FALSE(contains(macros, "--type1")) << macros;
}

// A session answered as a user who opens it and closes it: the dialog seam clicks Close in
// every modal dialog and logs it, so the child process opens the installer's own dialog and
// ends with what the session returned.
TEST_F(PalluxTool, InstallerSessionsOpenTheirDialogAndSayWhatTheyReturned) {
  addOffice();
  // The Type 1 session needs a PostScript printer, because Office would be refused for it before a
  // dialog opens.
  ok({"printer", "add", "Studio", "--model", "PX-7600PS"});
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("PALLUX_DIALOG_ANSWER", "2", 1);
  ::setenv("PALLUX_DEBUG_OUTPUT", "stderr", 1);
  struct Case {
    std::vector<std::string> args;
    std::string dialog;
  };
  const Case cases[] = {
      {{"fonts", "Office"}, "Dialog: Polices PCL\n"},
      {{"fonts", "Studio", "--type1"}, "Dialog: Polices PS\n"},
      {{"macros", "Office", "--flags", "0x0E"}, "Dialog: Macros PCL\n"},
  };
  for (const Case& c : cases) {
    // `ok` cannot be used: it wants stderr empty, and the dialog log is sent there. For the same
    // reason the debug variable is unset after the loop, so that later tests in this process find
    // stderr quiet again.
    const ProgramResult result = run(c.args);
    EXPECT_EQ(result.exitCode, 0) << joined(c.args) << "\n" << result.err;
    EXPECT_EQ(result.out, "session returned 0 (nothing changed)\n") << joined(c.args);
    EXPECT_TRUE(contains(result.err, c.dialog)) << joined(c.args) << "\n" << result.err;
  }
  ::unsetenv("PALLUX_DEBUG_OUTPUT");
  ::unsetenv("PALLUX_DIALOG_ANSWER");
}

// An installer serves the languages of its fonts or macros; a printer whose model prints none of
// them is refused in one line before any library is loaded.
TEST_F(PalluxTool, InstallersRefuseAPrinterOfAnotherLanguage) {
  addOffice();
  ok({"printer", "add", "Studio", "--model", "PX-7600PS"});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The command lines are well formed and both printers exist, so these refusals end with 1 and
  // not with the usage code 2.
  const Case cases[] = {
      {{"fonts", "Studio"},
       "printer 'Studio' takes no PCL fonts: its model prints PostScript only"},
      {{"macros", "Studio"},
       "printer 'Studio' takes no PCL macros: its model prints PostScript only"},
      {{"fonts", "Office", "--type1"},
       "printer 'Office' takes no Type 1 fonts: its model prints PCL only"},
  };
  for (const Case& c : cases) fails(c.args, 1, c.message);
}

namespace {

// The language word of the device settings stored as the printer's own (0 when it has none).
WORD storedLanguage(const std::string& printer) {
  HANDLE handle = nullptr;
  // OpenPrinterA takes a pointer to writable characters, so the name is copied first.
  std::string name = printer;
  if (!OpenPrinterA(name.data(), &handle, nullptr)) return 0;
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; it only reports in `needed` how many bytes
  // the second call must provide.
  GetPrinterW(handle, 8, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  WORD language = 0;
  if (needed != 0 && GetPrinterW(handle, 8, info.data(), needed, &needed)) {
    // pDevMode may be null when the printer has no settings of its own, and the language then
    // stays 0. Otherwise the word is at byte 220 + 15122 = 15342 of the settings. It is copied
    // with memcpy because a raw byte address need not suit a WORD access.
    const auto* record = reinterpret_cast<const BYTE*>(
        reinterpret_cast<const PRINTER_INFO_8W*>(info.data())->pDevMode);
    // PdlWord of the driver's private part, behind the 220 bytes of the public part.
    if (record != nullptr) std::memcpy(&language, record + 220 + 15122, sizeof language);
  }
  ClosePrinter(handle);
  return language;
}

}  // namespace

// What the driver's installation leaves on a printer, and what the programs make of it: the
// model's language, the driver's default settings (a PostScript model's print PostScript) and
// the place of the margin type in them.
TEST_F(PalluxTool, AddedPrintersCarryTheDriversDefaults) {
  struct Case {
    const char* model;
    WORD word;
    const char* language;
    bool postScript;
  };
  // Each language appears twice, as the number read from the stored settings and as the text the
  // program prints for it: 0x8C is 140 and 0x103 is 259.
  const Case cases[] = {
      {"PX-1000", 0x8C, "140 (0x0000008C)", false},
      {"PX-5200", 0x8C, "140 (0x0000008C)", false},
      {"PX-7600PS", 0x103, "259 (0x00000103)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string name = std::string("My ") + c.model;
    ok({"printer", "add", name, "--model", c.model});
    EXPECT_EQ(ok({"data", "get", name, "LogicalPrinter", "PDL"}), std::string(c.language) + "\n");
    EXPECT_EQ(ok({"data", "get", name, "", "nMarginType"}), "15104 (0x00003B00)\n");
    EXPECT_EQ(storedLanguage(name), c.word);

    // All three printers print to this same file. The checks below want the other language absent,
    // so each job must replace the one before it.
    const stdfs::path file = root_.path() / "output" / "FILE.prn";
    EXPECT_EQ(ok({"print", "--printer", name, "--pages", "1"}),
              "port FILE: wrote the job to " + file.string() + "\n");
    std::ifstream in(file, std::ios::binary);
    // The empty braces give the end-of-stream iterator, and the outer braces keep the line from
    // being read as a function declaration.
    const std::string job{std::istreambuf_iterator<char>(in), {}};
    // The two language lines differ in spacing, with blanks around "=" only in the PCL one, and
    // must be matched exactly. Each job has to hold the line of its own language and not the
    // other.
    EXPECT_EQ(contains(job, "@PJL ENTER LANGUAGE=POSTSCRIPT"), c.postScript);
    EXPECT_EQ(contains(job, "PalluxDict begin"), c.postScript);
    EXPECT_EQ(contains(job, "@PJL ENTER LANGUAGE = PCL"), !c.postScript);
  }
}

// The settings stored for the printer follow its language, as the driver's settings dialog
// writes both.
TEST_F(PalluxTool, StoredSettingsFollowThePrintersLanguage) {
  ok({"printer", "add", "Office", "--model", "PX-5200"});
  // Fixes the starting value, so that the 0x4000 seen below can only come from the write in
  // between.
  ASSERT_EQ(storedLanguage("Office"), 0x8C);
  ok({"data", "set", "Office", "LogicalPrinter", "PDL", "0x4000", "--type", "dword"});
  EXPECT_EQ(storedLanguage("Office"), 0x4000);
  // A write to another key of the same section must leave the stored language as it is.
  ok({"data", "set", "Office", "LogicalPrinter", "IP", "10.0.0.7"});
  EXPECT_EQ(storedLanguage("Office"), 0x4000);
}
