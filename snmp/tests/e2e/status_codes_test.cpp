// Every numbered status request against the test printer (snmpd serving a fixture through the
// pass_persist agent): fixed-OID codes, supply levels, and the codes that read several objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "settings/cfgstore.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/printer_agent.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;
using pallux::testing::PrinterAgent;

// The printer: supplies, inputs, finisher, alerts and private objects.
const char* const kFixture = R"(# single objects
.1.3.6.1.4.1.1205.4.10.0 integer 1002
.1.3.6.1.4.1.1205.4.1.0 integer 1003
.1.3.6.1.4.1.1205.6.6.0 integer 1008
.1.3.6.1.2.1.43.5.1.1.10.1 integer 1016
.1.3.6.1.2.1.25.3.5.1.1.1 integer 3
.1.3.6.1.2.1.25.3.5.1.2.1 octet 81 40
.1.3.6.1.4.1.1205.6.24.0 integer 1027
.1.3.6.1.2.1.43.11.1.1.8.1.1 integer 1034
.1.3.6.1.2.1.43.11.1.1.8.1.2 integer 1030
.1.3.6.1.2.1.43.11.1.1.8.1.3 integer 1031
.1.3.6.1.2.1.43.11.1.1.8.1.4 integer 1032
.1.3.6.1.2.1.43.11.1.1.8.1.5 integer 1033
.1.3.6.1.2.1.43.11.1.1.8.1.6 integer 1029
.1.3.6.1.4.1.1205.4.2.0 integer 1036
.1.3.6.1.4.1.1205.4.9.0 integer 1037
.1.3.6.1.4.1.1205.2.1.3.1.4.1 integer 1040
.1.3.6.1.4.1.1205.6.12.1.3.4 integer 1041
.1.3.6.1.4.1.1205.6.11.0 integer 1045
.1.3.6.1.2.1.43.5.1.1.3.1 integer 1046
.1.3.6.1.4.1.1205.6.3.0 integer 1047
.1.3.6.1.4.1.1205.6.9.0 integer 1051
.1.3.6.1.4.1.1205.6.12.1.3.2 integer 1052
.1.3.6.1.4.1.1205.6.12.1.3.3 integer 1053
.1.3.6.1.2.1.43.5.1.1.6.1 integer 1055
.1.3.6.1.2.1.43.5.1.1.7.1 integer 1056
.1.3.6.1.2.1.43.5.1.1.9.1 integer 1057
.1.3.6.1.4.1.1205.2.7.5.0 integer 1067
.1.3.6.1.4.1.1205.2.7.6.0 integer 1068
.1.3.6.1.4.1.1205.2.7.7.0 integer 1069
.1.3.6.1.4.1.1205.2.5.2.0 integer 1070
.1.3.6.1.4.1.1205.2.5.3.0 integer 1073
.1.3.6.1.4.1.1205.2.5.4.0 integer 1074
.1.3.6.1.4.1.1205.2.5.5.0 integer 1075
.1.3.6.1.2.1.25.3.2.1.5.1 integer 2
.1.3.6.1.2.1.43.9.2.1.20.1.3 integer 1062
.1.3.6.1.4.1.1205.6.1.0 string text six
.1.3.6.1.4.1.1205.6.2.0 string text 7
.1.3.6.1.4.1.1205.2.4.1.0 string text 9
.1.3.6.1.4.1.1205.2.4.2.0 string text 10
.1.3.6.1.4.1.1205.2.4.5.0 string text 11
.1.3.6.1.4.1.1205.2.4.4.0 string text 12
.1.3.6.1.4.1.1205.6.8.0 string text 13
.1.3.6.1.4.1.1205.6.23.0 string text 28
.1.3.6.1.4.1.1205.6.18.0 string text 38
.1.3.6.1.4.1.1205.6.10.0 string text 39
.1.3.6.1.4.1.1205.6.22.0 string text 50
.1.3.6.1.4.1.1205.6.7.0 string text 54
.1.3.6.1.4.1.1205.2.7.1.0 string text 63
.1.3.6.1.4.1.1205.2.7.2.0 string text 64
.1.3.6.1.4.1.1205.2.7.3.0 string text 65
.1.3.6.1.4.1.1205.2.7.4.0 string text 66
# standard supplies: opc, toner in row 2, developer, fuser
.1.3.6.1.2.1.43.11.1.1.5.1.1 integer 9
.1.3.6.1.2.1.43.11.1.1.5.1.2 integer 3
.1.3.6.1.2.1.43.11.1.1.5.1.3 integer 10
.1.3.6.1.2.1.43.11.1.1.5.1.4 integer 15
.1.3.6.1.2.1.43.11.1.1.9.1.1 integer 501
.1.3.6.1.2.1.43.11.1.1.9.1.2 integer 502
.1.3.6.1.2.1.43.11.1.1.9.1.3 integer 503
.1.3.6.1.2.1.43.11.1.1.9.1.4 integer 504
# private supplies; the walk starts after row 2
.1.3.6.1.4.1.1205.2.1.4.1.2.1 integer 6
.1.3.6.1.4.1.1205.2.1.4.1.2.3 integer 7
.1.3.6.1.4.1.1205.2.1.4.1.2.5 integer 6
.1.3.6.1.4.1.1205.2.1.4.1.2.6 integer 14
.1.3.6.1.4.1.1205.2.1.4.1.3.1 integer 11
.1.3.6.1.4.1.1205.2.1.4.1.3.2 integer 22
.1.3.6.1.4.1.1205.2.1.4.1.3.3 integer 33
.1.3.6.1.4.1.1205.2.1.4.1.3.5 integer 55
.1.3.6.1.4.1.1205.2.1.4.1.3.6 integer 66
.1.3.6.1.4.1.1205.2.1.4.1.3.9 integer 1060
# console
.1.3.6.1.2.1.43.16.5.1.2.1.1 string 0123456789012345678901234567890123456789
.1.3.6.1.2.1.43.16.5.1.2.1.2 string Line two
# inputs: 1 and 3 counted by the tray masks, 2 and 4 not (status 8 and above)
.1.3.6.1.2.1.43.8.2.1.11.1.1 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.2 integer 8
.1.3.6.1.2.1.43.8.2.1.11.1.3 integer 4
.1.3.6.1.2.1.43.8.2.1.11.1.4 integer 9
.1.3.6.1.2.1.43.8.2.1.3.1.1 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.2 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.3 integer 4
.1.3.6.1.2.1.43.8.2.1.4.1.1 integer 116928
.1.3.6.1.2.1.43.8.2.1.5.1.1 integer 82677
.1.3.6.1.2.1.43.8.2.1.4.1.2 integer 82677
.1.3.6.1.2.1.43.8.2.1.5.1.2 integer 116928
.1.3.6.1.2.1.43.8.2.1.4.1.3 integer 85000
.1.3.6.1.2.1.43.8.2.1.5.1.3 integer 110000
.1.3.6.1.2.1.43.8.2.1.10.1.1 integer 250
.1.3.6.1.2.1.43.8.2.1.10.1.2 integer 500
.1.3.6.1.2.1.43.8.2.1.10.1.3 integer -2
.1.3.6.1.2.1.43.8.2.1.21.1.1 string AB
.1.3.6.1.2.1.43.8.2.1.21.1.3 octet 41 E9
.1.3.6.1.2.1.43.8.2.1.21.1.4 string A
.1.3.6.1.2.1.43.8.2.1.22.1.1 string Yellow
.1.3.6.1.2.1.43.8.2.1.22.1.2 string TEAL
.1.3.6.1.2.1.43.8.2.1.22.1.3 string averyveryverylongco
.1.3.6.1.2.1.43.8.2.1.22.1.4 string mauve
.1.3.6.1.4.1.1205.2.3.1.1.1.1 integer 3
.1.3.6.1.4.1.1205.2.3.1.1.1.3 integer 3
.1.3.6.1.4.1.1205.2.3.1.1.2.1 integer 3
.1.3.6.1.4.1.1205.2.3.1.1.2.3 integer 4
.1.3.6.1.4.1.1205.2.3.1.1.4.2 integer 7
# finisher: a folder in 3, inserters in 4 and 7, 5 not ready
.1.3.6.1.2.1.43.30.1.1.2.1.3 integer 4
.1.3.6.1.2.1.43.30.1.1.2.1.4 integer 18
.1.3.6.1.2.1.43.30.1.1.2.1.5 integer 18
.1.3.6.1.2.1.43.30.1.1.2.1.7 integer 18
.1.3.6.1.2.1.43.30.1.1.3.1.3 integer 3
.1.3.6.1.2.1.43.30.1.1.3.1.4 integer 3
.1.3.6.1.2.1.43.30.1.1.3.1.5 integer 5
.1.3.6.1.2.1.43.30.1.1.3.1.7 integer 3
# sub-units
.1.3.6.1.2.1.43.31.1.1.8.1.1 integer -3
.1.3.6.1.2.1.43.31.1.1.8.1.2 integer 0
# private group table (groups 2 and 3) and pair table
.1.3.6.1.4.1.1205.2.1.9.1.2.2.1 integer 10
.1.3.6.1.4.1.1205.2.1.9.1.2.2.2 integer 20
.1.3.6.1.4.1.1205.2.1.9.1.2.3.1 integer 30
.1.3.6.1.4.1.1205.2.1.9.1.4.2.1 integer 41
.1.3.6.1.4.1.1205.2.1.9.1.4.2.2 integer 42
.1.3.6.1.4.1.1205.2.1.9.1.5.2.1 integer 51
.1.3.6.1.4.1.1205.2.1.5.1.2.1 integer 5
.1.3.6.1.4.1.1205.2.1.5.1.2.2 integer 6
.1.3.6.1.4.1.1205.2.1.5.1.2.3 integer 7
.1.3.6.1.4.1.1205.2.1.5.1.4.1 integer 50
.1.3.6.1.4.1.1205.2.1.5.1.4.2 integer 60
.1.3.6.1.4.1.1205.2.1.5.1.4.3 integer 70
# alert table, two rows
.1.3.6.1.2.1.43.18.1.1.2.1.1 integer 3
.1.3.6.1.2.1.43.18.1.1.2.1.2 integer 4
.1.3.6.1.2.1.43.18.1.1.3.1.1 integer 5
.1.3.6.1.2.1.43.18.1.1.3.1.2 integer 6
.1.3.6.1.2.1.43.18.1.1.4.1.1 integer 8
.1.3.6.1.2.1.43.18.1.1.4.1.2 integer 11
.1.3.6.1.2.1.43.18.1.1.5.1.1 integer 1
.1.3.6.1.2.1.43.18.1.1.5.1.2 integer 2
.1.3.6.1.2.1.43.18.1.1.6.1.1 integer 101
.1.3.6.1.2.1.43.18.1.1.6.1.2 integer 102
.1.3.6.1.2.1.43.18.1.1.7.1.1 integer 801
.1.3.6.1.2.1.43.18.1.1.7.1.2 integer 802
.1.3.6.1.2.1.43.18.1.1.8.1.1 string Paper jam in the duplex unit, tray 2
.1.3.6.1.2.1.43.18.1.1.8.1.2 string Toner low
.1.3.6.1.2.1.43.18.1.1.9.1.1 timeticks 1234
.1.3.6.1.2.1.43.18.1.1.9.1.2 timeticks 5678
writable .1.3.6.1.4.1.1205
readonly .1.3.6.1.4.1.1205.6.9.0 wrong-value
)";

// A printer without console, alert table, sub-unit flags or private supply types; its inputs
// declare paper sizes at the edges of the paper table's tolerances.
const char* const kBareFixture = R"(.1.3.6.1.2.1.43.11.1.1.5.1.1 integer 3
.1.3.6.1.2.1.43.11.1.1.9.1.0 integer 42
.1.3.6.1.2.1.43.11.1.1.9.1.1 integer 77
.1.3.6.1.4.1.1205.2.1.4.1.3.2 integer 222
.1.3.6.1.4.1.1205.2.5.5.0 integer 9
.1.3.6.1.2.1.43.19.1.0 integer 1
.1.3.6.1.2.1.43.8.2.1.3.1.1 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.2 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.3 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.4 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.5 integer 3
.1.3.6.1.2.1.43.8.2.1.3.1.6 integer 3
.1.3.6.1.2.1.43.8.2.1.4.1.1 integer 110000
.1.3.6.1.2.1.43.8.2.1.5.1.1 integer 85000
.1.3.6.1.2.1.43.8.2.1.4.1.2 integer 85000
.1.3.6.1.2.1.43.8.2.1.5.1.2 integer 110000
.1.3.6.1.2.1.43.8.2.1.4.1.3 integer 116938
.1.3.6.1.2.1.43.8.2.1.5.1.3 integer 83077
.1.3.6.1.2.1.43.8.2.1.4.1.4 integer 116939
.1.3.6.1.2.1.43.8.2.1.5.1.4 integer 82677
.1.3.6.1.2.1.43.8.2.1.4.1.5 integer 41250
.1.3.6.1.2.1.43.8.2.1.5.1.5 integer 95000
.1.3.6.1.2.1.43.8.2.1.4.1.6 integer 130000
.1.3.6.1.2.1.43.8.2.1.5.1.6 integer 85000
.1.3.6.1.2.1.43.8.2.1.11.1.1 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.2 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.3 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.4 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.5 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.6 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.7 string not a number
)";

// Two agents, a full printer and a bare one, are started once for the suite, while the session and
// the request record are made afresh for every test. Because the agents are shared, a value
// written by one test stays visible to later ones, so a write test has to put the fixture's value
// back. A test usually sizes a buffer, passes it through request() and compares both the result
// code and the bytes left behind.
class StatusCodes : public ::testing::Test {
 protected:
  // The order matters: both agents live in folders below root_, and writeColours() needs printer_
  // because the printer's name is the section the colours are filed under.
  static void SetUpTestSuite() {
    attachModule();
    root_ = new pallux::testing::TempRoot;
    printer_ = new PrinterAgent(root_->path() / "printer", kFixture);
    bare_ = new PrinterAgent(root_->path() / "bare", kBareFixture);
    writeColours();
  }
  // The agents go before root_, whose path holds their folders.
  static void TearDownTestSuite() {
    delete bare_;
    delete printer_;
    delete root_;
  }
  // A fatal assertion here skips the test body, so no test runs against an agent that failed to
  // start or a session that failed to open. Startup comes before open, and TearDown undoes the two
  // in the opposite order.
  void SetUp() override {
    ASSERT_TRUE(printer_->ready()) << "snmpd did not start";
    ASSERT_TRUE(bare_->ready()) << "snmpd did not start";
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    std::strcpy(record_.community, "zorbit");
    ASSERT_EQ(PxcOpenSNMP(&record_), 1u);
  }
  void TearDown() override {
    PxcCloseSNMP(&record_);
    PxcCleanupSNMP();
  }

  // The printer's own media colours, in the Pages folder of the data folder.
  static void writeColours() {
    // The folder functions are looked up by name at run time, and decltype keeps the casts in step
    // with their declarations. The pointers are good until FreeLibrary below, so calls through
    // them must come before it.
    HMODULE cfgstore = LoadLibraryA((pallux::testing::driverDir() / "cfgstore.so").c_str());
    ASSERT_NE(cfgstore, nullptr);
    auto setup =
        reinterpret_cast<decltype(&DBSetupFolders)>(GetProcAddress(cfgstore, "DBSetupFolders"));
    auto getPath = reinterpret_cast<decltype(&DBGetPath)>(GetProcAddress(cfgstore, "DBGetPath"));
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(getPath, nullptr);
    // The folders are set up first because the ini file is written into one of them.
    setup();
    char pages[MAX_PATH] = {};
    ASSERT_EQ(getPath(DB_FOLDER_PAGES, pages, sizeof pages), 0u);
    std::string file = std::string(pages) + "\\CustomColors.ini";
    // With the printer's name as section, the colours belong to printer_ alone and the bare
    // printer has none of its own.
    const std::string section = printer_->printer();
    // Key 10 is missing: the list ends there and "mauve" (key 11) is never reached.
    WritePrivateProfileStringA(section.c_str(), "8", "teal;sea green", file.c_str());
    // This name has 27 letters, while input 3 in the fixture reports its first 19,
    // "averyveryverylongco". The survey test expects the two to match as colour 9, which depends
    // on the stored name being cut before it is compared.
    WritePrivateProfileStringA(section.c_str(), "9", "averyveryverylongcolourname", file.c_str());
    WritePrivateProfileStringA(section.c_str(), "11", "mauve", file.c_str());
    FreeLibrary(cfgstore);
  }

  // Runs one request against printer_, or against the agent given, and returns the module's result
  // code. The vector's size is passed as the caller's length, so a test picks the length by sizing
  // its buffer. With writeFlag set, the same bytes are the value to write. The name is held in a
  // local so that its characters last for the whole call.
  DWORD request(UINT code, std::vector<char>& buffer, PrinterAgent* agent = nullptr) {
    const std::string name = (agent != nullptr ? agent : printer_)->printer();
    return PxcMIBRequest(code, name.c_str(), &record_, buffer.data(),
                         static_cast<int>(buffer.size()));
  }

  static pallux::testing::TempRoot* root_;
  static PrinterAgent* printer_;
  static PrinterAgent* bare_;
  // Value-initialised with each new fixture object, so requests read until a test sets writeFlag.
  PxcMibReq record_{};
};

pallux::testing::TempRoot* StatusCodes::root_ = nullptr;
PrinterAgent* StatusCodes::printer_ = nullptr;
PrinterAgent* StatusCodes::bare_ = nullptr;

// One row of the table below: result is what the call returns, value the 32-bit number found in
// the buffer afterwards, which is checked for failed calls too.
struct NumberCase {
  UINT code;
  DWORD result;
  std::int32_t value;
};

// In the first block a fixture value is 1000 plus the code that reads it, so a code tied to the
// wrong object shows at once. The exceptions are 17 and 78, whose objects hold small numbers, and
// 44, which gives the same 1041 as code 41. A supply code takes two steps: it walks a type column
// to find a row, then reads the level in that row. Toner (type 3) is in row 2, so code 1 ends at
// 502.
TEST_F(StatusCodes, NumberCodesReadTheirObject) {
  const NumberCase cases[] = {
      {2, 1, 1002},
      {3, 1, 1003},
      {8, 1, 1008},
      {16, 1, 1016},
      {17, 1, 3},
      {27, 1, 1027},
      {29, 1, 1029},
      {30, 1, 1030},
      {31, 1, 1031},
      {32, 1, 1032},
      {33, 1, 1033},
      {34, 1, 1034},
      {36, 1, 1036},
      {37, 1, 1037},
      {40, 1, 1040},
      {41, 1, 1041},
      {44, 1, 1041},
      {45, 1, 1045},
      {46, 1, 1046},
      {47, 1, 1047},
      {51, 1, 1051},
      {52, 1, 1052},
      {53, 1, 1053},
      {55, 1, 1055},
      {56, 1, 1056},
      {57, 1, 1057},
      {60, 1, 1060},
      {67, 1, 1067},
      {68, 1, 1068},
      {69, 1, 1069},
      {70, 1, 1070},
      {73, 1, 1073},
      {74, 1, 1074},
      {75, 1, 1075},
      {78, 1, 2},
      // Missing objects: the error status, and -1 left in the output.
      {80, 0x6F02, -1},
      // Supply levels: toner in row 2, opc in 1, developer in 3, fuser in 4; the transfer
      // unit (20) and the cleaner (18) are not there, so row 0 is read and is missing.
      {1, 1, 502},
      {25, 1, 501},
      {22, 1, 503},
      {26, 1, 504},
      {23, 0x6F02, -1},
      {24, 0x6F02, -1},
      // Private supplies: row 1 lies before the walk's start, so type 6 is found in row 5;
      // type 12 is missing and the default row 2 is read.
      {14, 1, 55},
      {15, 1, 33},
      {19, 1, 66},
      {20, 1, 22},
      {21, 1, 22},
      {43, 1, 22},
      {76, 1, 22},
      {77, 1, 22},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    // An untouched buffer would read 0x5A5A5A5A, so the -1 expected after a failure proves that
    // the call wrote it. The result 0x6F02 is 0x6F00 plus the SNMP error status 2, noSuchName.
    std::vector<char> buffer(4, 'Z');
    EXPECT_EQ(request(c.code, buffer), c.result);
    EXPECT_EQ(at32(buffer, 0), c.value);
  }
}

TEST_F(StatusCodes, SupplyLevelsOnATableThatEndsAtOnce) {
  // The standard walk finds toner in row 1; the private table is empty, so row 2 is read.
  std::vector<char> buffer(4);
  // The buffer is not refilled between the three requests. It need not be, because 77, 42 and 222
  // differ and a call that wrote nothing would fail its check.
  EXPECT_EQ(request(1, buffer, bare_), 1u);
  EXPECT_EQ(at32(buffer, 0), 77);
  // The fallback to row 0 is the one the full printer shows for codes 23 and 24. Here the row has
  // a level, so the result is 1 with 42 instead of 0x6F02 with -1.
  EXPECT_EQ(request(25, buffer, bare_), 1u);  // no opc: row 0
  EXPECT_EQ(at32(buffer, 0), 42);
  EXPECT_EQ(request(14, buffer, bare_), 1u);
  EXPECT_EQ(at32(buffer, 0), 222);
}

// The fixture has no such object: snmpd counts its own up-time in hundredths of a second, so no
// exact value can be expected. The check rejects the -1 of a failed read. A real count stays
// non-negative as a signed number for 2^31 ticks, about 248 days.
TEST_F(StatusCodes, UpTimeComesFromTheAgent) {
  std::vector<char> buffer(4, 'Z');
  EXPECT_EQ(request(5, buffer), 1u);
  EXPECT_GE(at32(buffer, 0), 0);
}

// A text read fills the buffer up to the caller's length, first the characters and then zeros.
// Code 6 into 40 bytes gives the 8 characters of "text six" and 32 zeros.
TEST_F(StatusCodes, TextCodesFillTheCallersLength) {
  const std::pair<UINT, const char*> cases[] = {
      {6, "text six"},
      {7, "text 7"},
      {9, "text 9"},
      {10, "text 10"},
      {11, "text 11"},
      {12, "text 12"},
      {13, "text 13"},
      {28, "text 28"},
      {38, "text 38"},
      {39, "text 39"},
      {50, "text 50"},
      {54, "text 54"},
      {63, "text 63"},
      {64, "text 64"},
      {65, "text 65"},
      {66, "text 66"},
      {35, pallux::testing::kAgentDescr},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE("code " + std::to_string(code));
    std::vector<char> buffer(40, 'Z');
    EXPECT_EQ(request(code, buffer), 1u);
    std::vector<char> expected(40, '\0');
    // Copied without a length check, so every text in the table, kAgentDescr included, has to fit
    // in 40 bytes.
    std::memcpy(expected.data(), text, std::strlen(text));
    EXPECT_EQ(buffer, expected);
  }
  // Cut to the caller's length, no terminator.
  std::vector<char> four(4, 'Z');
  EXPECT_EQ(request(6, four), 1u);
  EXPECT_EQ(std::string(four.begin(), four.end()), "text");
  // A missing object leaves the buffer alone.
  std::vector<char> buffer(8, 'Z');
  // Number codes differ here: they put -1 in the output when their object is missing. After a text
  // code the caller has to go by the result.
  EXPECT_EQ(request(72, buffer), 0x6F02u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ZZZZZZZZ");
}

// A refusal returns 0, which is distinct from success (1) and from an agent's error (0x6F00 plus
// the status). The valid request at the end would fail if one of the refused calls had left the
// module marked as busy.
TEST_F(StatusCodes, RefusedCallsLeaveTheModuleReady) {
  std::vector<char> buffer(4);
  // A number takes 4 bytes, so a length of 3 is refused just like a length of 0 or a null buffer.
  EXPECT_EQ(PxcMIBRequest(5, printer_->printer().c_str(), &record_, buffer.data(), 3), 0u);
  EXPECT_EQ(PxcMIBRequest(5, printer_->printer().c_str(), &record_, nullptr, 4), 0u);
  EXPECT_EQ(PxcMIBRequest(5, printer_->printer().c_str(), &record_, buffer.data(), 0), 0u);
  // These codes are refused although the buffer is large enough for a number, so it is the code
  // itself that is turned down.
  for (UINT code : {0u, 48u, 85u}) EXPECT_EQ(request(code, buffer), 0u) << code;
  // Below each special code's minimum.
  const std::pair<UINT, int> shortOnes[] = {{4, 63},   {59, 99}, {61, 63}, {71, 15},
                                            {79, 197}, {81, 59}, {83, 5},  {84, 15}};
  // Each length is one byte under what the code accepts: code 4 needs 64 bytes for two lines of
  // 32, code 81 needs 60 for one alert row. The buffer has to come back unchanged, so the length
  // must be checked before the output is cleared or filled.
  for (const auto& [code, length] : shortOnes) {
    std::vector<char> small(static_cast<std::size_t>(length), 'Z');
    EXPECT_EQ(request(code, small), 0u) << code;
    EXPECT_EQ(small, std::vector<char>(static_cast<std::size_t>(length), 'Z')) << code;
  }
  EXPECT_EQ(request(5, buffer), 1u);
}

TEST_F(StatusCodes, CodeFortyTwoAfterThirtyFiveReadsSysDescrAsANumber) {
  std::vector<char> text(16);
  // Code 42 has no object of its own. It reads whatever Oid_Global_String names, and a fixed-OID
  // request such as 35 sets that string, so the test cannot go on if this request fails.
  ASSERT_EQ(request(35, text), 1u);
  std::vector<char> number(4, 'Z');
  // The agent answers with text, which does not count as a failure: the result is 1 and the number
  // is left at -1.
  EXPECT_EQ(request(42, number), 1u);
  EXPECT_EQ(at32(number, 0), -1);
  EXPECT_STREQ(Oid_Global_String, "1.3.6.1.2.1.1.1.0");
}

TEST_F(StatusCodes, ConsoleLinesAreCutTo31Characters) {
  std::vector<char> buffer(64, 'Z');
  // The 64 bytes are two fields of 32, at 0 and at 32. The fixture's first line has 40 characters,
  // so 31 are kept and byte 31 stays zero as the terminator. The 8 characters of the second line
  // are followed by zeros.
  EXPECT_EQ(request(4, buffer), 1u);
  std::vector<char> expected(64, '\0');
  std::memcpy(expected.data(), "0123456789012345678901234567890", 31);
  std::memcpy(expected.data() + 32, "Line two", 8);
  EXPECT_EQ(buffer, expected);
  // Without a console both lines stay empty.
  std::vector<char> bare(64, 'Z');
  // A failed console read still clears the caller's 64 bytes, unlike a failed single text code
  // such as 72.
  EXPECT_NE(request(4, bare, bare_), 1u);
  EXPECT_EQ(bare, std::vector<char>(64, '\0'));
}

TEST_F(StatusCodes, DetectedErrorStateGivesItsFirstOctets) {
  std::vector<char> buffer(4, 'Z');
  // The fixture holds the octets 81 40. The first goes into the low byte and the second into the
  // next one, so the number is 0x81 + 0x40 * 256 = 0x4081. The two upper bytes must be zero
  // although the buffer started full of Z.
  EXPECT_EQ(request(18, buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 0x4081);
  std::vector<char> untouched(4, 'Z');
  // An exception among the number codes: when the object is missing, the four bytes keep the
  // caller's content and no -1 is stored.
  EXPECT_EQ(request(18, untouched, bare_), 0x6F02u);
  EXPECT_EQ(untouched, std::vector<char>(4, 'Z'));
}

TEST_F(StatusCodes, InputTrayMasks) {
  std::vector<char> buffer(4);
  // The two 16-bit masks are prepared so that both kinds of change show. The low bits of the first
  // start at 0 and have to be set; those of the second start at 1 and one of them has to be
  // cleared.
  put16(buffer, 0, static_cast<std::int16_t>(0xFF00));
  put16(buffer, 2, static_cast<std::int16_t>(0xFFFF));
  // The last input is missing: its noSuchName counts as success.
  EXPECT_EQ(request(58, buffer), 1u);
  // Counted inputs take bits in the order they are found, so input 1 has bit 0 and input 3 has bit
  // 1. Both are set in the first mask: 0xFF00 | 0x0003 = 0xFF03. For the second mask input 1 holds
  // 3 (on) and input 3 holds 4 (off), so bit 1 is cleared and 0xFFFF becomes 0xFFFD. The bits
  // above these two keep the caller's values.
  EXPECT_EQ(static_cast<std::uint16_t>(at16(buffer, 0)), 0xFF03);
  EXPECT_EQ(static_cast<std::uint16_t>(at16(buffer, 2)), 0xFFFD);
}

TEST_F(StatusCodes, GroupTableWalksOneGroup) {
  std::vector<char> buffer(100, 'Z');
  // The group wanted goes in at byte 2 and the number of rows found comes back at byte 0. Group 3
  // has a row as well, and the walk must stop before it, or the count would be 3.
  put16(buffer, 2, 2);
  EXPECT_EQ(request(59, buffer), 1u);
  EXPECT_EQ(at16(buffer, 0), 2);
  // Behind the 4-byte head come three columns with room for eight 32-bit numbers each: column 2
  // from byte 4, column 4 from byte 36 and column 5 from byte 68, which ends at 100, the smallest
  // length accepted.
  EXPECT_EQ(at32(buffer, 4), 10);
  EXPECT_EQ(at32(buffer, 8), 20);
  EXPECT_EQ(at32(buffer, 36), 41);
  EXPECT_EQ(at32(buffer, 40), 42);
  EXPECT_EQ(at32(buffer, 68), 51);
  EXPECT_EQ(at32(buffer, 72), -1);  // column 5 of row 2 is missing
  // An empty group ends at once.
  put16(buffer, 2, 7);
  EXPECT_EQ(request(59, buffer), 1u);
  EXPECT_EQ(at16(buffer, 0), 0);
}

TEST_F(StatusCodes, PairTable) {
  std::vector<char> buffer(64, 'Z');
  EXPECT_EQ(request(61, buffer), 1u);
  // Eight slots for column 2 are followed by eight for column 4. The table has three rows, and the
  // slots left over must be zero, not the Z they started with.
  const std::int32_t expected[16] = {5, 6, 7, 0, 0, 0, 0, 0, 50, 60, 70, 0, 0, 0, 0, 0};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(at32(buffer, 4 * k), expected[k]) << k;
}

TEST_F(StatusCodes, OneInputsPrivateNumber) {
  std::vector<char> buffer(16, 'Z');
  // The input's number is passed in the first four bytes and the answer comes back at byte 8.
  // Input 5 has no row, so the 7 left by the first call must be replaced by -1.
  put32(buffer, 0, 2);
  EXPECT_EQ(request(71, buffer), 1u);
  EXPECT_EQ(at32(buffer, 8), 7);
  put32(buffer, 0, 5);
  EXPECT_EQ(request(71, buffer), 0x6F02u);
  EXPECT_EQ(at32(buffer, 8), -1);
}

TEST_F(StatusCodes, MediaPathNumberTakesItsRowFromTheHighWord) {
  std::vector<char> buffer(4);
  // 0x0003ABCD >> 16 is 3, the row that holds 1062 in the fixture. The low word is there to show
  // that it has no influence, and the result overwrites the same four bytes.
  put32(buffer, 0, 0x0003ABCD);
  EXPECT_EQ(request(62, buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 1062);
}

// One request gathers what several tables say about the inputs into a 198-byte block, with eight
// entries of 12 bytes from byte 16 to byte 111. The inputs fill the entries from the front, and an
// inserter found in the finisher takes the next one.
TEST_F(StatusCodes, SurveyOfInputsAndFinisher) {
  std::vector<char> buffer(198, 'Z');
  // The flags at byte 2 are added to, not replaced: 5 goes in and 0x20005 comes out.
  put32(buffer, 2, 5);
  DebugCapture debug;
  EXPECT_EQ(request(79, buffer), 1u);
  EXPECT_EQ(at16(buffer, 0), 10);
  EXPECT_EQ(at32(buffer, 2), 0x20005);
  // The fields stand in the order of the 16-bit values in an entry, at offsets 0, 2, 4, 6, 8 and
  // 10.
  struct Entry {
    std::int16_t input, paper, type, colour, level, feed;
  };
  // A type text becomes the sum of its characters: "AB" gives 65 + 66 = 131, and the octets 41 E9
  // give 65 - 23 = 42 because E9 counts as negative. Input 2 has no type text, so its private
  // number 7 is used. Input 3 measures 85000 by 110000, which would be letter in ten-thousandths
  // of an inch, but its unit is 4. It therefore gets 261, as does input 4, which declares no size.
  const Entry expected[] = {
      {1, 9, 65 + 66, 7, 250, 1},   // a4 declared cross-feed by feed; "Yellow"
      {2, 9, 7, 8, 500, 0},         // a4 the other way round; private type; custom "teal"
      {3, 261, 65 - 23, 9, -2, 0},  // not in ten-thousandths; signed octets; cut custom name
      {4, 261, 65, 0, 0, 0},        // "mauve" lies after the list's end
      {10, 0, 0, 0, 0, 0},          // the inserter of sub-unit 7 took the entry 20 was in
      {0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
  };
  for (int e = 0; e < 8; ++e) {
    SCOPED_TRACE("entry " + std::to_string(e));
    const std::size_t at = 16 + 12 * static_cast<std::size_t>(e);
    EXPECT_EQ(at16(buffer, at), expected[e].input);
    EXPECT_EQ(at16(buffer, at + 2), expected[e].paper);
    EXPECT_EQ(at16(buffer, at + 4), expected[e].type);
    EXPECT_EQ(at16(buffer, at + 6), expected[e].colour);
    EXPECT_EQ(at16(buffer, at + 8), expected[e].level);
    EXPECT_EQ(at16(buffer, at + 10), expected[e].feed);
  }
  EXPECT_EQ(at16(buffer, 180), 1);
  // Sub-units 4 and 7 leave a line each, while 5 has the same type but is not ready and leaves
  // none. The capture has to be in place before the request is made.
  EXPECT_EQ(debug.text(), "----found inserter 20\n----found inserter 10\n");
}

TEST_F(StatusCodes, SurveyMatchesDeclaredPaperSizes) {
  std::vector<char> buffer(198, 'Z');
  put32(buffer, 2, 0);
  EXPECT_EQ(request(79, buffer, bare_), 1u);
  EXPECT_EQ(at32(buffer, 2), 0x20000);
  struct Paper {
    std::int16_t paper, feed;
  };
  // In the fixture column 4 is the length along the feed and column 5 the width across it. A4 is
  // 116928 by 82677, so input 3 with 116938 by 83077 is off by 10 and 400 and still matches, while
  // input 4 with 116939 is off by 11. For letter, A4 and folio the flag is 1 when the shorter side
  // lies across the feed.
  const Paper expected[] = {
      {1, 1},    // letter: cross-feed 85000 by feed 110000
      {1, 0},    // letter the other way round
      {9, 1},    // a4 at the edges: 400 across, 10 along
      {261, 0},  // 11 along is too far, either way round
      {20, 0},   // com10: no feed flag for envelopes
      {14, 1},   // folio: the flag compares the cross-feed with 130000
  };
  for (int e = 0; e < 6; ++e) {
    SCOPED_TRACE("input " + std::to_string(e + 1));
    const std::size_t at = 16 + 12 * static_cast<std::size_t>(e);
    EXPECT_EQ(at16(buffer, at), e + 1);
    EXPECT_EQ(at16(buffer, at + 2), expected[e].paper);
    EXPECT_EQ(at16(buffer, at + 10), expected[e].feed);
  }
  // Input 7 has a status that is not a number: no entry.
  EXPECT_EQ(std::vector<char>(buffer.begin() + 16 + 72, buffer.begin() + 112),
            std::vector<char>(24, '\0'));
  EXPECT_EQ(at16(buffer, 180), 0);
}

TEST_F(StatusCodes, AlertRows) {
  std::vector<char> count(4, 'Z');
  // Code 82 gives the number of alert rows, from which a caller can work out the buffer for code
  // 81 at 60 bytes a row.
  EXPECT_EQ(request(82, count), 1u);
  EXPECT_EQ(at32(count, 0), 2);

  // Two rows take 120 bytes, and the 10 left over must stay as they were.
  std::vector<char> rows(130, 'Z');
  EXPECT_EQ(request(81, rows), 1u);
  const std::int32_t numbers[2][6] = {{3, 5, 8, 1, 101, 801}, {4, 6, 11, 2, 102, 802}};
  const char* texts[2] = {"Paper jam in the duplex unit, t", "Toner low"};
  const std::int32_t times[2] = {1234, 5678};
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const std::size_t base = 60 * static_cast<std::size_t>(r);
    // A row starts with six 32-bit numbers, from table columns 2 to 7, followed by a 32-byte text
    // at 24 and the time at 56.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(at32(rows, base + 4 * c), numbers[r][c]);
    // All 32 bytes of the text are compared: at most 31 characters, then zeros. The jam message
    // therefore breaks off after the "t" of "tray".
    std::vector<char> text(32, '\0');
    std::memcpy(text.data(), texts[r], std::strlen(texts[r]));
    EXPECT_EQ(std::vector<char>(rows.begin() + static_cast<long>(base) + 24,
                                rows.begin() + static_cast<long>(base) + 56),
              text);
    EXPECT_EQ(at32(rows, base + 56), times[r]);
  }
  EXPECT_EQ(std::string(rows.begin() + 120, rows.end()), std::string(10, 'Z'));

  // Only the rows that fit are written.
  std::vector<char> one(100, 'Z');
  // 100 / 60 leaves room for one whole row. The second is dropped without an error, so a short
  // buffer does not show in the result.
  EXPECT_EQ(request(81, one), 1u);
  EXPECT_EQ(at32(one, 56), 1234);
  EXPECT_EQ(std::string(one.begin() + 60, one.end()), std::string(40, 'Z'));

  // No alert table: no rows, and nothing written.
  EXPECT_EQ(request(82, count, bare_), 1u);
  EXPECT_EQ(at32(count, 0), 0);
  std::vector<char> none(60, 'Z');
  EXPECT_EQ(request(81, none, bare_), 1u);
  EXPECT_EQ(none, std::vector<char>(60, 'Z'));
}

TEST_F(StatusCodes, SubUnits) {
  std::vector<char> buffer(18, 'Z');
  EXPECT_EQ(request(83, buffer), 1u);
  // An entry has 6 bytes, with the sub-unit's number at 2 and its state at 4. The fixture's -3 for
  // sub-unit 1 becomes state 2, and the 0 for sub-unit 2 stays 0. A number of 0 marks an entry
  // with no sub-unit behind it.
  EXPECT_EQ(at16(buffer, 2), 1);
  EXPECT_EQ(at16(buffer, 4), 2);
  EXPECT_EQ(at16(buffer, 8), 2);
  EXPECT_EQ(at16(buffer, 10), 0);
  EXPECT_EQ(at16(buffer, 14), 0);  // sub-unit 3 is missing

  // Only the entries that fit are written.
  std::vector<char> one(6, 'Z');
  EXPECT_EQ(request(83, one), 1u);
  EXPECT_EQ(at16(one, 2), 1);

  // The private path: asked for, or when sub-unit 1 is missing.
  std::vector<char> asked(6, 'Z');
  // Going in, -2 in the number field asks for the private object even though sub-unit 1 exists
  // here. Coming out, the field holds 1 and the state is the private value 1075.
  put16(asked, 2, -2);
  EXPECT_EQ(request(83, asked), 1u);
  EXPECT_EQ(at16(asked, 2), 1);
  EXPECT_EQ(at16(asked, 4), 1075);
  std::vector<char> bare(6, 'Z');
  EXPECT_EQ(request(83, bare, bare_), 1u);
  EXPECT_EQ(at16(bare, 2), 1);
  EXPECT_EQ(at16(bare, 4), 9);
}

TEST_F(StatusCodes, MediaColourReadGivesOnlyTheResult) {
  std::vector<char> buffer(16, 'Z');
  // Input 1 has the colour "Yellow", yet the 12 bytes behind the input number keep their Z, so the
  // caller learns just that the read worked. Input 6 has no colour row and gives the error status.
  put32(buffer, 0, 1);
  EXPECT_EQ(request(84, buffer), 1u);
  EXPECT_EQ(std::string(buffer.begin() + 4, buffer.end()), std::string(12, 'Z'));
  put32(buffer, 0, 6);
  EXPECT_EQ(request(84, buffer), 0x6F02u);
}

// Writes go to the agent with the write community.
class StatusWrites : public StatusCodes {
 protected:
  // The base set-up runs first because it copies the read community into the record, which the
  // write community then has to replace.
  void SetUp() override {
    StatusCodes::SetUp();
    std::strcpy(record_.community, pallux::testing::kAgentWriteCommunity);
    record_.writeFlag = 1;
  }
  void TearDown() override {
    record_.writeFlag = 0;
    StatusCodes::TearDown();
  }
};

TEST_F(StatusWrites, NumberTextAndTrayWrites) {
  std::vector<char> number(4);
  put32(number, 0, 4242);
  // With writeFlag set, the buffer is the value to send. For a text the caller's length decides
  // what goes out and not a terminator, so "new" in a 6-byte buffer is sent with its three zeros.
  EXPECT_EQ(request(45, number), 1u);
  std::vector<char> text(6, '\0');
  std::memcpy(text.data(), "new", 3);
  EXPECT_EQ(request(7, text), 1u);
  std::vector<char> masks(4);
  put16(masks, 2, 0x0001);  // option of the first counted input on, the second off
  // Of the two masks, the log below shows writes for the second: 3 for the set bit and 4 for the
  // clear one. Both are what the fixture holds already, so this write needs no undoing.
  EXPECT_EQ(request(58, masks), 1u);
  // The whole log is compared, so an extra or reordered SET would fail as well.
  EXPECT_EQ(printer_->setLog(),
            ".1.3.6.1.4.1.1205.6.11.0 integer 4242\n"
            ".1.3.6.1.4.1.1205.6.2.0 octet 6e 65 77 00 00 00\n"
            ".1.3.6.1.4.1.1205.2.3.1.1.2.1 integer 3\n"
            ".1.3.6.1.4.1.1205.2.3.1.1.2.3 integer 4\n");

  record_.writeFlag = 0;
  EXPECT_EQ(request(45, number), 1u);
  EXPECT_EQ(at32(number, 0), 4242);
  std::vector<char> read(8, 'Z');
  EXPECT_EQ(request(7, read), 1u);
  EXPECT_EQ(read, std::vector<char>({'n', 'e', 'w', 0, 0, 0, 0, 0}));

  // The other tests read the fixture's values.
  record_.writeFlag = 1;
  put32(number, 0, 1045);
  EXPECT_EQ(request(45, number), 1u);
  // Six characters and no terminator, so that the agent gets the fixture's text back without a
  // trailing zero.
  std::vector<char> old = {'t', 'e', 'x', 't', ' ', '7'};
  EXPECT_EQ(request(7, old), 1u);
}

// A refused write is reported like a failed read, as 0x6F00 plus the agent's error status: 2 for
// an object that is not writable, 3 for a bad value. The log confirms that the refused value was
// not taken.
TEST_F(StatusWrites, ARefusedWriteReportsTheErrorStatus) {
  std::vector<char> number(4);
  put32(number, 0, 1);
  EXPECT_EQ(request(17, number), 0x6F02u);  // outside the writable subtree
  EXPECT_EQ(request(51, number), 0x6F03u);  // the agent refuses the value (badValue)
  EXPECT_EQ(printer_->setLog().find("1205.6.9.0"), std::string::npos);
}

}  // namespace
}  // namespace pallux::snmp
