// Logical-printer requests (PxcMIBVPControl) against the test printer: snmpd serving a fixture
// with a logical-printer table through the pass_persist agent. Writes are checked in the
// agent's SET log, the row cache in VPT.INI.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/printer_agent.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;
using pallux::testing::PrinterAgent;

// The integer codes with their column prefixes; each reads code * 100 + 1 at row 6 of the
// fixture, except 50 and 51, which the survey reads as switches.
struct IntegerCode {
  UINT code;
  // Holds no leading dot, which users of the table add where the agent's text needs one, but does
  // end in a dot so that the row can be appended. The font prefixes already carry the font index:
  // code 30 at row 6 becomes 1.3.6.1.4.1.1205.3.8.1.2.2.6.
  const char* prefix;
};
// The order matters: WritesGoToTheRow sends one write per entry in this order and compares the
// whole SET log with a text built from the same table.
const IntegerCode kIntegerCodes[] = {
    {22, "1.3.6.1.4.1.1205.3.6.1.13."},
    {26, "1.3.6.1.4.1.1205.3.7.1.6."},
    {27, "1.3.6.1.4.1.1205.3.7.1.5."},
    {28, "1.3.6.1.4.1.1205.3.7.1.2."},
    {29, "1.3.6.1.4.1.1205.3.7.1.3."},
    {38, "1.3.6.1.4.1.1205.3.7.1.17."},
    {39, "1.3.6.1.4.1.1205.3.7.1.8."},
    {40, "1.3.6.1.4.1.1205.3.7.1.15."},
    {41, "1.3.6.1.4.1.1205.3.7.1.16."},
    {43, "1.3.6.1.4.1.1205.3.7.1.11."},
    {44, "1.3.6.1.4.1.1205.3.7.1.13."},
    {45, "1.3.6.1.4.1.1205.3.10.1.2."},
    {46, "1.3.6.1.4.1.1205.3.10.1.1."},
    {47, "1.3.6.1.4.1.1205.3.10.1.3."},
    {49, "1.3.6.1.4.1.1205.3.7.1.9."},
    {50, "1.3.6.1.4.1.1205.3.9.1.1."},
    {51, "1.3.6.1.4.1.1205.3.9.1.2."},
    {52, "1.3.6.1.4.1.1205.3.6.1.25."},
    {53, "1.3.6.1.4.1.1205.3.6.1.17."},
    {57, "1.3.6.1.4.1.1205.3.11.1.1."},
    {58, "1.3.6.1.4.1.1205.3.11.1.2."},
    {59, "1.3.6.1.4.1.1205.3.7.1.7."},
    {61, "1.3.6.1.4.1.1205.3.6.1.20."},
    {62, "1.3.6.1.4.1.1205.3.6.1.12."},
    {66, "1.3.6.1.4.1.1205.3.6.1.15."},
    {67, "1.3.6.1.4.1.1205.3.6.1.22."},
    {70, "1.3.6.1.4.1.1205.3.6.1.31."},
    {71, "1.3.6.1.4.1.1205.3.6.1.30."},
    {11, "1.3.6.1.4.1.1205.3.6.1.21."},
    {17, "1.3.6.1.4.1.1205.3.6.1.14."},
    {19, "1.3.6.1.4.1.1205.3.6.1.16."},
    // Font table, at "PCL Font Index" 2.
    {30, "1.3.6.1.4.1.1205.3.8.1.2.2."},
    {32, "1.3.6.1.4.1.1205.3.8.1.6.2."},
    {33, "1.3.6.1.4.1.1205.3.8.1.5.2."},
    {34, "1.3.6.1.4.1.1205.3.8.1.9.2."},
    {35, "1.3.6.1.4.1.1205.3.8.1.7.2."},
    {36, "1.3.6.1.4.1.1205.3.8.1.4.2."},
    {37, "1.3.6.1.4.1.1205.3.8.1.8.2."},
};

// Each code gets its own value, so a read from the wrong column shows up: 22 gives 2201 and 27
// gives 2701. Codes 50 and 51 give 4 and 3 instead, one switch off and one on.
std::int32_t fixtureValue(UINT code) {
  return code == 50 ? 4 : code == 51 ? 3 : static_cast<std::int32_t>(code * 100 + 1);
}

// The table: n = 3; rows 2 and 4 empty, "Office" in row 6, a name with a line break in row 5,
// "Far" in the last row the walk can reach.
const char* const kTable = R"(.1.3.6.1.4.1.1205.3.2.0 integer 3
.1.3.6.1.4.1.1205.3.3.0 string
.1.3.6.1.4.1.1205.3.4.0 string
.1.3.6.1.4.1.1205.3.6.1.2.1 string Alpha
.1.3.6.1.4.1.1205.3.6.1.2.3 string Beta
.1.3.6.1.4.1.1205.3.6.1.2.5 octet 47 61 0D 0A 6D 61
.1.3.6.1.4.1.1205.3.6.1.2.6 string OFFICE
.1.3.6.1.4.1.1205.3.6.1.2.7 string Seventh
.1.3.6.1.4.1.1205.3.6.1.2.64 string Far
.1.3.6.1.4.1.1205.3.6.1.13.9 integer 909
.1.3.6.1.4.1.1205.3.6.1.13.64 integer 6464
.1.3.6.1.4.1.1205.3.6.1.21.3 string twenty-one
.1.3.6.1.4.1.1205.3.6.1.11.3 integer 4
writable .1.3.6.1.4.1.1205
)";

// Row 6's other columns, and the printer-wide objects of the survey.
const char* const kRowSix = R"(.1.3.6.1.4.1.1205.3.8.1.3.2.6 string Courier
.1.3.6.1.4.1.1205.3.6.1.29.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.27.6 integer 7
.1.3.6.1.4.1.1205.3.6.1.24.6 integer 4
.1.3.6.1.4.1.1205.3.6.1.23.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.19.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.28.6 integer 0
.1.3.6.1.4.1.1205.3.6.1.4.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.5.6 integer 55
.1.3.6.1.4.1.1205.3.6.1.6.6 integer 4
.1.3.6.1.4.1.1205.3.6.1.7.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.8.6 integer 4
.1.3.6.1.4.1.1205.3.6.1.9.6 integer 3
.1.3.6.1.4.1.1205.3.6.1.45.6 integer 6
.1.3.6.1.4.1.1205.3.10.1.4.6 string column four
.1.3.6.1.4.1.1205.3.6.2.2 string line two
.1.3.6.1.4.1.1205.4.3.0 string SN-0042
.1.3.6.1.4.1.1205.2.1.4.1.3.3 integer 6833
.1.3.6.1.4.1.1205.3.12.1.1.5.1.6 integer 111
.1.3.6.1.4.1.1205.3.12.1.2.5.1.6 integer 121
.1.3.6.1.4.1.1205.3.12.1.3.5.1.6 integer 131
.1.3.6.1.4.1.1205.3.12.1.1.5.2.6 integer 112
.1.3.6.1.4.1.1205.3.12.1.2.5.2.6 integer 122
.1.3.6.1.4.1.1205.3.12.1.3.5.2.6 integer 132
# inputs 1 and 2 (A4 long edge first; 2 without a declared size), a folder and an inserter
.1.3.6.1.2.1.43.8.2.1.11.1.1 integer 0
.1.3.6.1.2.1.43.8.2.1.11.1.2 integer 0
.1.3.6.1.2.1.43.8.2.1.3.1.1 integer 3
.1.3.6.1.2.1.43.8.2.1.4.1.1 integer 116928
.1.3.6.1.2.1.43.8.2.1.5.1.1 integer 82677
.1.3.6.1.2.1.43.8.2.1.10.1.1 integer 250
.1.3.6.1.2.1.43.8.2.1.3.1.2 integer 4
.1.3.6.1.2.1.43.30.1.1.2.1.3 integer 4
.1.3.6.1.2.1.43.30.1.1.3.1.3 integer 3
.1.3.6.1.2.1.43.30.1.1.2.1.7 integer 18
.1.3.6.1.2.1.43.30.1.1.3.1.7 integer 3
# output bins 1 and 3 usable, 2 not
.1.3.6.1.2.1.43.9.2.1.6.1.1 integer 0
.1.3.6.1.2.1.43.9.2.1.6.1.2 integer 9
.1.3.6.1.2.1.43.9.2.1.6.1.3 integer 2
# all seven optional units installed
.1.3.6.1.4.1.1205.2.5.7.0 integer 3
.1.3.6.1.4.1.1205.2.5.8.0 integer 3
.1.3.6.1.4.1.1205.2.5.9.0 integer 3
.1.3.6.1.4.1.1205.2.5.10.0 integer 3
.1.3.6.1.4.1.1205.2.5.11.0 integer 3
.1.3.6.1.4.1.1205.2.5.12.0 integer 3
.1.3.6.1.4.1.1205.2.5.17.0 integer 3
# private marker values 1 to 3
.1.3.6.1.4.1.1205.2.1.8.1.2.1 integer 11
.1.3.6.1.4.1.1205.2.1.8.1.2.2 integer 22
.1.3.6.1.4.1.1205.2.1.8.1.2.3 integer 33
.1.3.6.1.2.1.43.13.4.1.9.1.2 integer 5
.1.3.6.1.2.1.43.15.1.1.2.1.1 integer 3
.1.3.6.1.2.1.43.15.1.1.2.1.2 integer 5
.1.3.6.1.2.1.43.15.1.1.2.1.3 integer 6
.1.3.6.1.2.1.25.2.2.0 integer 65536
.1.3.6.1.4.1.1205.2.5.1.0 integer 3
.1.3.6.1.4.1.1205.2.5.2.0 integer 1
.1.3.6.1.2.1.43.5.1.1.10.1 integer 7
)";

// Joins the fixed lines with one generated line per integer code, so the device side and the
// expected values come from the same table. Code 22 adds ".1.3.6.1.4.1.1205.3.6.1.13.6 integer
// 2201".
std::string fixture() {
  std::ostringstream f;
  f << kTable << kRowSix;
  // The 6 is the row of "OFFICE" in kTable. Moving that name to another row means changing it
  // here, in kRowSix and in the expected SET logs.
  for (const IntegerCode& c : kIntegerCodes)
    f << "." << c.prefix << "6 integer " << fixtureValue(c.code) << "\n";
  return f.str();
}

// A printer with only the table: Office in row 1, no optional units, no private objects.
const char* const kBareFixture = R"(.1.3.6.1.4.1.1205.3.2.0 integer 1
.1.3.6.1.4.1.1205.3.6.1.2.1 string Office
)";

// Runs the requests against three agents that live as long as the suite. Reads go mostly to
// agent_, which receives no successful column write, so its fixture values hold in any test order;
// column writes go to writer_, whose log is compared. Each test opens its own session, and since
// closing one forgets the caches, a test starts without a cached table even though VPT.INI keeps
// its contents.
class LogicalPrinters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    attachModule();
    root_ = new pallux::testing::TempRoot;
    agent_ = new PrinterAgent(root_->path() / "printer", fixture());
    writer_ = new PrinterAgent(root_->path() / "writer", fixture());
    bare_ = new PrinterAgent(root_->path() / "bare", kBareFixture);
    cfgstore_ = LoadLibraryA((pallux::testing::driverDir() / "cfgstore.so").c_str());
    ASSERT_NE(cfgstore_, nullptr);
    // The types come from the header but the addresses from the loaded library, so the suite works
    // on the settings through cfgstore.so itself and not through a linked copy.
    auto setup =
        reinterpret_cast<decltype(&DBSetupFolders)>(GetProcAddress(cfgstore_, "DBSetupFolders"));
    auto getPath = reinterpret_cast<decltype(&DBGetPath)>(GetProcAddress(cfgstore_, "DBGetPath"));
    auto setString = reinterpret_cast<PFN_DBSetString>(GetProcAddress(cfgstore_, "DBSetString"));
    auto setDword = reinterpret_cast<PFN_DBSetDword>(GetProcAddress(cfgstore_, "DBSetDword"));
    setup();
    char dbase[MAX_PATH] = {};
    getPath(DB_FOLDER_DBASE, dbase, sizeof dbase);
    vptIni_ = new std::string(std::string(dbase) + "\\VPT.INI");
    // VPTNAME, not the printer's own name, is what is looked up in the device's table. Office is
    // found at row 6, Beta at row 3 and Far at row 64, while Ghost has no row.
    for (const char* name : {"Office", "Beta", "Ghost", "Far"})
      addLogicalPrinter(name, setString, {{"IP", agent_->address()}, {"VPTNAME", name}});
    // The three writers share one device and differ only in VPTNAME: Writer reaches row 6, Beta
    // Writer row 3, and Ghost Writer no row. One SET log therefore covers them all.
    addLogicalPrinter("Writer", setString, {{"IP", writer_->address()}, {"VPTNAME", "Office"}});
    addLogicalPrinter("Beta Writer", setString, {{"IP", writer_->address()}, {"VPTNAME", "Beta"}});
    addLogicalPrinter("Ghost Writer", setString,
                      {{"IP", writer_->address()}, {"VPTNAME", "Ghost"}});
    // The lower-case name still has to match "Office" in row 1 of the bare table, because names
    // are compared without regard to case.
    addLogicalPrinter("Bare", setString, {{"IP", bare_->address()}, {"VPTNAME", "office"}});
    // Has an address but no VPTNAME, so a refusal for this printer can only come from the absent
    // name.
    addLogicalPrinter("Nameless", setString, {{"IP", agent_->address()}});
    // Font codes add this index to their OID, and the fixture has font rows only at index 2.
    // Without the setting the index would be 1, as FontIndexIsPrinterData shows, and codes 30 to
    // 37 would miss their objects. The name is copied into a std::string because OpenPrinterA
    // takes a pointer to non-const characters.
    for (std::string name : {"Office", "Writer"}) {
      HANDLE office = nullptr;
      // Printer data is changed through this handle, and the spooler's default access is not
      // enough for that.
      PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
      ASSERT_TRUE(OpenPrinterA(name.data(), &office, &full));
      ASSERT_EQ(setDword(office, DB_STORE_PRINTER, "LogicalPrinter", "PCL Font Index", 2), 0u);
      ClosePrinter(office);
    }
  }
  // The root goes last because the agents were given folders beneath it.
  static void TearDownTestSuite() {
    FreeLibrary(cfgstore_);
    delete vptIni_;
    delete bare_;
    delete writer_;
    delete agent_;
    delete root_;
  }
  // The order is fixed: the library is started before the session is opened, and the community is
  // in the record before PxcOpenSNMP gets it. The write community is used for reads too, so one
  // record serves both.
  void SetUp() override {
    ASSERT_TRUE(agent_->ready()) << "snmpd did not start";
    ASSERT_TRUE(bare_->ready()) << "snmpd did not start";
    ASSERT_TRUE(writer_->ready()) << "snmpd did not start";
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    std::strcpy(record_.community, pallux::testing::kAgentWriteCommunity);
    ASSERT_EQ(PxcOpenSNMP(&record_), 1u);
  }
  // VPWriteDeferred is not part of the test object and would carry over, leaving the next test's
  // writes in the queue instead of on the wire.
  void TearDown() override {
    VPWriteDeferred = 0;
    record_.writeFlag = 0;
    PxcCloseSNMP(&record_);
    PxcCleanupSNMP();
  }

  // The vector's size is passed as the length, so a test picks the length it wants to check simply
  // by sizing its buffer.
  DWORD control(UINT code, const char* printer, std::vector<char>& buffer) {
    return PxcMIBVPControl(code, printer, &record_, buffer.data(),
                           static_cast<UINT>(buffer.size()));
  }
  // The same record serves reads and writes, and writeFlag alone tells them apart. It is raised
  // for this one call only, so that a later control() reads again.
  DWORD write(UINT code, const char* printer, std::vector<char>& buffer) {
    record_.writeFlag = 1;
    DWORD result = control(code, printer, buffer);
    record_.writeFlag = 0;
    return result;
  }
  // A missing key and an empty value both come back as "", so an expectation of "" says only that
  // no name is recorded for the row.
  static std::string ini(const std::string& section, const char* key) {
    char value[128] = {};
    GetPrivateProfileStringA(section.c_str(), key, "", value, sizeof value, vptIni_->c_str());
    return value;
  }
  // Tests plant rows the device does not have, which tells an answer taken from VPT.INI from one
  // taken from the device.
  static void setIni(const std::string& section, const char* key, const char* value) {
    WritePrivateProfileStringA(section.c_str(), key, value, vptIni_->c_str());
  }
  // The lines the writer's SET log gained since the last call.
  std::string newSets() {
    // The log spans the whole suite while seen_ starts at 0 in each test, so a test calls this
    // once and drops the result before its own writes. The min keeps substr from throwing if the
    // log is shorter than the position remembered.
    std::string log = writer_->setLog();
    std::string fresh = log.substr(std::min(seen_, log.size()));
    seen_ = log.size();
    return fresh;
  }

  static pallux::testing::TempRoot* root_;
  static PrinterAgent* agent_;
  static PrinterAgent* bare_;
  static PrinterAgent* writer_;  // the printer that takes the writes
  static HMODULE cfgstore_;
  static std::string* vptIni_;
  PxcMibReq record_{};
  std::size_t seen_ = 0;
};

pallux::testing::TempRoot* LogicalPrinters::root_ = nullptr;
PrinterAgent* LogicalPrinters::agent_ = nullptr;
PrinterAgent* LogicalPrinters::bare_ = nullptr;
PrinterAgent* LogicalPrinters::writer_ = nullptr;
HMODULE LogicalPrinters::cfgstore_ = nullptr;
std::string* LogicalPrinters::vptIni_ = nullptr;

TEST_F(LogicalPrinters, RefusedWithoutNameCodeOrLength) {
  // The buffer of 200 bytes is longer than the 198 the survey is given elsewhere, so no refusal
  // here is due to the length.
  for (UINT code = 0; code <= 72; ++code) {
    std::vector<char> buffer(200, 'Z');
    EXPECT_EQ(control(code, "Nameless", buffer), 0u) << code;
    EXPECT_EQ(control(code, "No such printer", buffer), 0u) << code;
  }
  // Here printer, record and buffer are all good, which leaves the code itself as the reason for
  // the refusal.
  for (UINT code : {0u, 1u, 5u, 9u, 10u, 63u, 64u, 65u, 72u, 1000u}) {
    std::vector<char> buffer(200, 'Z');
    EXPECT_EQ(control(code, "Office", buffer), 0u) << code;
  }
  // Each length is one byte short of what the code needs: 3 where a 4-byte number is due, 7 where
  // codes 6 and 8 take 8, 197 for the survey's 198 and 99 for the 100 of code 69.
  const std::pair<UINT, std::size_t> tooShort[] = {{22, 3}, {30, 3}, {12, 3}, {6, 7},  {7, 197},
                                                   {8, 7},  {16, 3}, {42, 3}, {68, 3}, {69, 99}};
  for (const auto& [code, length] : tooShort) {
    std::vector<char> buffer(length, 'Z');
    EXPECT_EQ(control(code, "Office", buffer), 0u) << code;
    // The length is checked before anything is stored: a refused call leaves the buffer as it was.
    EXPECT_EQ(buffer, std::vector<char>(length, 'Z')) << code;
  }
  EXPECT_EQ(PxcMIBVPControl(22, "Office", nullptr, nullptr, 4), 0u);
}

TEST_F(LogicalPrinters, WalkFindsTheRowPastEmptyRowsAndFillsVptIni) {
  std::vector<char> buffer(4);
  EXPECT_EQ(control(22, "Office", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 2201);
  // One walk fills two sections with the same rows, one named after the printer and one after the
  // device's address.
  for (const std::string& section : {std::string("Office"), agent_->address()}) {
    SCOPED_TRACE(section);
    // This is the number the device reports in 3.2.0, not the last row walked. The match at row 6
    // lies beyond it, so the number must not be used as the end of the walk.
    EXPECT_EQ(ini(section, "VPTIndex"), "3");
    EXPECT_EQ(ini(section, "VP1"), "Alpha");
    EXPECT_EQ(ini(section, "VP2"), "");
    EXPECT_EQ(ini(section, "VP3"), "Beta");
    EXPECT_EQ(ini(section, "VP5"), "Gama");  // the line break is left out
    // The device's spelling is stored, although the name looked for was "Office".
    EXPECT_EQ(ini(section, "VP6"), "OFFICE");
    EXPECT_EQ(ini(section, "VP7"), "");  // the walk stopped at the match
  }
}

TEST_F(LogicalPrinters, IntegerAndFontCodesReadTheirColumnAtTheRow) {
  for (const IntegerCode& c : kIntegerCodes) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    // The filler makes a call that returns 1 without storing anything fail the comparison.
    std::vector<char> buffer(4, 'Z');
    EXPECT_EQ(control(c.code, "Office", buffer), 1u);
    EXPECT_EQ(at32(buffer, 0), fixtureValue(c.code));
  }
}

TEST_F(LogicalPrinters, WritesGoToTheRow) {
  newSets();
  for (const IntegerCode& c : kIntegerCodes) {
    std::vector<char> buffer(4);
    // The value differs from the fixture's and from that of every other code: 22 writes 7022 where
    // the fixture has 2201. Codes 50 and 51 send 7050 and 7051, so their writes are not limited to
    // 3 and 4.
    put32(buffer, 0, static_cast<std::int32_t>(c.code) + 7000);
    EXPECT_EQ(write(c.code, "Writer", buffer), 1u) << c.code;
  }
  std::string expected;
  for (const IntegerCode& c : kIntegerCodes)
    expected += "." + std::string(c.prefix) + "6 integer " + std::to_string(c.code + 7000) + "\n";
  // Comparing the whole text also rules out extra or repeated SETs, such as one sent while looking
  // for the row.
  EXPECT_EQ(newSets(), expected);
}

TEST_F(LogicalPrinters, OnOffCodesKnowOnlyThreeAndFour) {
  // 3 is on and 4 is off. Column 27 holds 7, yet code 13 reads 4: what is not 3 counts as off.
  const std::pair<UINT, std::int32_t> reads[] = {{12, 3}, {13, 4}, {14, 4},
                                                 {15, 3}, {20, 3}, {21, 4}};
  for (const auto& [code, value] : reads) {
    std::vector<char> buffer(4, 'Z');
    EXPECT_EQ(control(code, "Office", buffer), 1u) << code;
    EXPECT_EQ(at32(buffer, 0), value) << code;
  }
  newSets();
  std::vector<char> buffer(4);
  put32(buffer, 0, 3);
  EXPECT_EQ(write(12, "Writer", buffer), 1u);
  // The same rule holds for writing: 9 is not 3, so the device is sent 4.
  put32(buffer, 0, 9);
  EXPECT_EQ(write(13, "Writer", buffer), 1u);
  EXPECT_EQ(newSets(),
            ".1.3.6.1.4.1.1205.3.6.1.29.6 integer 3\n"
            ".1.3.6.1.4.1.1205.3.6.1.27.6 integer 4\n");
}

TEST_F(LogicalPrinters, TextCodes) {
  struct TextCase {
    UINT code;
    const char* printer;
    const char* text;
  };
  // Code 18 is read at Beta's row 3, because column 21 of row 6 holds the integer of code 11. Code
  // 55 reads a printer-wide object, so its OID has no row.
  const TextCase cases[] = {
      {31, "Office", "Courier"},
      {48, "Office", "column four"},
      {18, "Beta", "twenty-one"},
      {55, "Office", "SN-0042"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code));
    std::vector<char> buffer(16, 'Z');
    EXPECT_EQ(control(c.code, c.printer, buffer), 1u);
    // The rest of the buffer must be zero, not just the byte after the text: "Courier" is followed
    // by nine zeros in 16 bytes.
    std::vector<char> expected(16, '\0');
    std::memcpy(expected.data(), c.text, std::strlen(c.text));
    EXPECT_EQ(buffer, expected);
  }
  // Code 54: the line's octets replace the start of the buffer, the rest stays.
  std::vector<char> line(12, 'Z');
  // The buffer is both input and output. Its first four bytes carry the line number, 2, and are
  // then overwritten by the eight octets of "line two".
  put32(line, 0, 2);
  EXPECT_EQ(control(54, "Office", line), 1u);
  EXPECT_EQ(std::string(line.begin(), line.end()), "line twoZZZZ");
}

TEST_F(LogicalPrinters, CodesOnTheGlobalOidAndFixedObjects) {
  std::vector<char> number(4, 'Z');
  EXPECT_EQ(control(68, "Office", number), 1u);
  EXPECT_EQ(at32(number, 0), 6833);
  // Codes 42 and 60 take their OID from this global, so it has to be set before each call. This
  // one is code 27's column at row 6, hence 2701.
  Oid_Global_String = "1.3.6.1.4.1.1205.3.7.1.5.6";
  EXPECT_EQ(control(42, "Office", number), 1u);
  EXPECT_EQ(at32(number, 0), 2701);
  Oid_Global_String = "1.3.6.1.4.1.1205.3.10.1.4.6";
  std::vector<char> text(12, 'Z');
  EXPECT_EQ(control(60, "Office", text), 1u);
  EXPECT_EQ(std::string(text.data()), "column four");
  // Code 2 reads the table size as text: a number leaves the buffer alone.
  std::vector<char> count(4, 'Z');
  EXPECT_EQ(control(2, "Office", count), 1u);
  EXPECT_EQ(count, std::vector<char>(4, 'Z'));
}

TEST_F(LogicalPrinters, ModeSwitchWordAndLanguageWord) {
  std::vector<char> mode(8, 'Z');
  EXPECT_EQ(control(6, "Office", mode), 1u);
  EXPECT_EQ(at32(mode, 0), 1);

  std::vector<char> word(8, 'Z');
  EXPECT_EQ(control(8, "Office", word), 1u);
  EXPECT_EQ(at32(word, 0), 55);
  // One bit per switch column, in the order 4, 6, 7, 8, 9, 10 from 0x1 up. Columns 4, 7 and 9 hold
  // 3, which gives 0x1 + 0x4 + 0x10 = 0x15. The number at offset 0 is column 5.
  EXPECT_EQ(at32(word, 4), 0x15);  // columns 4, 7 and 9 on; column 10 missing

  std::vector<char> language(4);
  EXPECT_EQ(control(16, "Office", language), 1u);
  // Reading translates the device's value: 6 in column 45 comes back as 259, and below 4 in column
  // 11 as 16.
  EXPECT_EQ(at32(language, 0), 259);
  EXPECT_EQ(control(16, "Beta", language), 1u);  // no column 45: column 11 value 4
  EXPECT_EQ(at32(language, 0), 16);

  newSets();
  put32(word, 0, 66);
  // 0x22 turns on columns 6 and 10 and turns the others off. The log below has 3 for column 6, 4
  // for columns 4, 7, 8 and 9, and then 66 for column 5.
  put32(word, 4, 0x22);
  // Column 10 is missing on the device: its refusal counts as success.
  EXPECT_EQ(write(8, "Writer", word), 1u);
  // Unlike a read, a write does not translate: 47 reaches the device as 47.
  put32(language, 0, 47);
  EXPECT_EQ(write(16, "Writer", language), 1u);
  // Beta's row has no column 45: the language goes to column 11.
  put32(language, 0, 5);
  EXPECT_EQ(write(16, "Beta Writer", language), 1u);
  EXPECT_EQ(newSets(),
            ".1.3.6.1.4.1.1205.3.6.1.4.6 integer 4\n"
            ".1.3.6.1.4.1.1205.3.6.1.6.6 integer 3\n"
            ".1.3.6.1.4.1.1205.3.6.1.7.6 integer 4\n"
            ".1.3.6.1.4.1.1205.3.6.1.8.6 integer 4\n"
            ".1.3.6.1.4.1.1205.3.6.1.9.6 integer 4\n"
            ".1.3.6.1.4.1.1205.3.6.1.5.6 integer 66\n"
            ".1.3.6.1.4.1.1205.3.6.1.45.6 integer 47\n"
            ".1.3.6.1.4.1.1205.3.6.1.11.3 integer 5\n");
}

TEST_F(LogicalPrinters, PerRowTableOfAGroup) {
  std::vector<char> buffer(100, '\0');
  // The group number goes in at offset 2. Three blocks of eight 32-bit slots follow at offsets 4,
  // 36 and 68, one per column, which makes 4 + 3 * 32 = 100 bytes.
  put16(buffer, 2, 5);
  EXPECT_EQ(control(69, "Office", buffer), 1u);
  // The fixture's digits name the place: 112 is column 1, row 2, and lands in the second slot of
  // the first block, at offset 8.
  EXPECT_EQ(at32(buffer, 4), 111);
  EXPECT_EQ(at32(buffer, 8), 112);
  EXPECT_EQ(at32(buffer, 12), -1);  // row 3 is missing: the request ends there
  EXPECT_EQ(at32(buffer, 36), 121);
  EXPECT_EQ(at32(buffer, 40), 122);
  // Row 3 of column 2 was never asked for, so it keeps the zero it started with and not -1.
  EXPECT_EQ(at32(buffer, 44), 0);
  EXPECT_EQ(at32(buffer, 68), 131);
  EXPECT_EQ(at32(buffer, 72), 132);

  newSets();
  // Offsets 68 and 72 are rows 1 and 2 of the third block. The group number from the read is still
  // at offset 2.
  put32(buffer, 68, 901);
  put32(buffer, 72, 902);
  EXPECT_EQ(write(69, "Writer", buffer), 1u);
  // Only column 3 is written; the missing rows' refusals are passed over.
  const std::string sets = newSets();
  EXPECT_NE(sets.find(".1.3.6.1.4.1.1205.3.12.1.3.5.1.6 integer 901\n"), std::string::npos);
  EXPECT_NE(sets.find(".1.3.6.1.4.1.1205.3.12.1.3.5.2.6 integer 902\n"), std::string::npos);
  EXPECT_EQ(sets.find(".1.3.6.1.4.1.1205.3.12.1.1."), std::string::npos);
}

TEST_F(LogicalPrinters, FontIndexIsPrinterData) {
  // Beta is used because the font tests need index 2 to stay set for Office and Writer.
  std::vector<char> buffer(4);
  EXPECT_EQ(control(56, "Beta", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 1);  // not set: 1
  put32(buffer, 0, 4);
  EXPECT_EQ(write(56, "Beta", buffer), 1u);
  // Cleared so that the 4 has to come from the stored setting and not from the buffer just
  // written.
  put32(buffer, 0, 0);
  EXPECT_EQ(control(56, "Beta", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 4);
}

TEST_F(LogicalPrinters, CreateAndDeleteSendTheNameAndRefreshTheCache) {
  newSets();
  // Row 9 has no name on the device, so this entry can only vanish if the section is rewritten.
  setIni("Ghost Writer", "VP9", "stale");
  std::vector<char> buffer(4);
  EXPECT_EQ(control(3, "Ghost Writer", buffer), 1u);
  EXPECT_EQ(control(4, "Ghost Writer", buffer), 1u);
  // The name sent is the VPTNAME, "Ghost", not the printer's "Ghost Writer". Both calls succeed
  // although the table has no such row.
  EXPECT_EQ(newSets(),
            ".1.3.6.1.4.1.1205.3.3.0 string Ghost\n"
            ".1.3.6.1.4.1.1205.3.4.0 string Ghost\n");
  // The forced refresh rewrote the printer's sections from the whole table.
  EXPECT_EQ(ini("Ghost Writer", "VP9"), "");
  EXPECT_EQ(ini("Ghost Writer", "VP7"), "Seventh");
  EXPECT_EQ(ini("Ghost Writer", "VP64"), "Far");
}

TEST_F(LogicalPrinters, CacheIsPerPrinterAndSetOnlyByACompleteWalk) {
  const std::string address = agent_->address();
  std::vector<char> buffer(4);
  // Ghost is not on the device: its walk covers the table and makes VPT.INI its cache.
  EXPECT_EQ(control(22, "Ghost", buffer), PXC_NO_LOGICAL_PRINTER);
  EXPECT_EQ(ini(address, "VP64"), "Far");
  // Row 9 has a value in column 13, 909, but no name on the device. Reading 909 therefore proves
  // that the row came from VPT.INI, from the section named after the address.
  setIni(address, "VP9", "ghost");
  setIni(address, "VP6", "someone else");
  EXPECT_EQ(control(22, "Ghost", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 909);
  // Office's lookups still go to the device.
  EXPECT_EQ(control(22, "Office", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 2201);
  // A write walks again: Ghost is gone from the cache.
  setIni(address, "VP9", "ghost");
  put32(buffer, 0, 1);
  EXPECT_EQ(write(22, "Ghost", buffer), PXC_NO_LOGICAL_PRINTER);
  EXPECT_EQ(ini(address, "VP9"), "");

  // A forced refresh walks the whole table even when it finds the name, so Far's lookups
  // then come from VPT.INI, up to row 64.
  EXPECT_EQ(control(24, "Far", buffer), 1u);
  setIni(address, "VP64", "someone else");
  setIni(address, "VP9", "far");
  EXPECT_EQ(control(22, "Far", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 909);
  setIni(address, "VP9", "");
  // The upper-case entry has to match "Far" and lead to row 64, whose column 13 holds 6464.
  setIni(address, "VP64", "FAR");
  EXPECT_EQ(control(22, "Far", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 6464);
  // Closing the session forgets every cache.
  PxcCloseSNMP(&record_);
  ASSERT_EQ(PxcOpenSNMP(&record_), 1u);
  // With the entry emptied, VPT.INI can no longer lead to row 64. The value 6464 and the refilled
  // VP64 below both show a new walk.
  setIni(address, "VP64", "");
  EXPECT_EQ(control(22, "Far", buffer), 1u);
  EXPECT_EQ(at32(buffer, 0), 6464);
  EXPECT_EQ(ini(address, "VP64"), "Far");
}

TEST_F(LogicalPrinters, DeferredWritesGoInOneSetAndLeaveTheQueue) {
  newSets();
  VPWriteDeferred = 1;
  std::vector<char> buffer(4);
  put32(buffer, 0, 501);
  EXPECT_EQ(write(22, "Writer", buffer), 1u);
  put32(buffer, 0, 502);
  EXPECT_EQ(write(26, "Writer", buffer), 1u);
  // There is no terminating zero: the text's length is the buffer's size, 5.
  std::vector<char> font = {'A', 'r', 'i', 'a', 'l'};
  EXPECT_EQ(write(31, "Writer", font), 1u);
  // A deferred write returns 1 once it is queued, so only the count and the empty log show that
  // nothing has been sent.
  EXPECT_EQ(deferredWriteCount(), 3u);
  EXPECT_EQ(newSets(), "");
  VPWriteDeferred = 0;
  // Code 23 sends the queue, in the order in which the writes were made.
  EXPECT_EQ(control(23, "Writer", buffer), 1u);
  EXPECT_EQ(newSets(),
            ".1.3.6.1.4.1.1205.3.6.1.13.6 integer 501\n"
            ".1.3.6.1.4.1.1205.3.7.1.6.6 integer 502\n"
            ".1.3.6.1.4.1.1205.3.8.1.3.2.6 string Arial\n");
  EXPECT_EQ(deferredWriteCount(), 0u);
  // Nothing is sent twice.
  EXPECT_EQ(control(23, "Writer", buffer), 1u);
  EXPECT_EQ(newSets(), "");
}

TEST_F(LogicalPrinters, ConfigurationSurvey) {
  std::vector<char> out(198, 'Z');
  // The flag words at 2 and 12 are changed bit by bit, so they need known starting values: the 0x1
  // at 2 comes back, the one at 12 is cleared. Most of the buffer keeps its 'Z' filler to show
  // what the survey stores itself.
  put32(out, 2, 0x1);
  put32(out, 6, 0);
  put32(out, 12, 0x1);
  put16(out, 188, 0);
  DebugCapture debug;
  EXPECT_EQ(control(7, "Office", out), 1u);
  EXPECT_EQ(at16(out, 0), 10);
  EXPECT_EQ(static_cast<std::uint32_t>(at32(out, 2)), 0x1u | 0x20000 | 0x40000 | 0x80000 |
                                                          0x100000 | 0x800000 | 0x1000000 |
                                                          0x8000000 | 0x10000000 | 0x40000000);
  EXPECT_EQ(at32(out, 6), 0x9);
  EXPECT_EQ(at32(out, 12), 0x8);  // marker type 5 clears 0x1, switch 3 sets 0x8
  // Inputs: index, paper, feed flag only; then the inserter of sub-unit 7.
  const std::int16_t inputs[3][6] = {{1, 9, 0, 0, 0, 1}, {2, 261, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}};
  for (int e = 0; e < 3; ++e)
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(at16(out, 16 + 12 * e + 2 * f), inputs[e][f]) << e << "," << f;
  // The five unused entries, offsets 52 to 111, must be zeroed by the survey, since they held 'Z'
  // before.
  for (std::size_t at = 16 + 36; at < 112; ++at) EXPECT_EQ(out[at], 0) << at;
  // Usable bins are packed without gaps: 1 and 3 take the first two slots, bin 2 is left out, and
  // a zero follows.
  EXPECT_EQ(at16(out, 112), 1);
  EXPECT_EQ(at16(out, 114), 3);
  EXPECT_EQ(at16(out, 116), 0);
  for (int u = 0; u < 6; ++u) EXPECT_EQ(at16(out, 144 + 2 * u), u + 1);
  // The seventh unit has no slot: the marker values are intact.
  EXPECT_EQ(at16(out, 156), 11);
  EXPECT_EQ(at16(out, 162), 22);
  EXPECT_EQ(at16(out, 168), 33);
  EXPECT_EQ(at16(out, 174), 0);
  EXPECT_EQ(at16(out, 180), 1);
  // The device reports its memory in KB and the survey returns bytes: 65536 * 1024 = 67108864.
  EXPECT_EQ(at32(out, 182), 65536 * 1024);
  EXPECT_EQ(at16(out, 186), 259);
  EXPECT_EQ(at16(out, 188), 0x01AF);
  EXPECT_EQ(at16(out, 190), 0);
  EXPECT_EQ(at16(out, 192), 1);
  EXPECT_EQ(at32(out, 194), 7);
  EXPECT_EQ(debug.text().find("PXCSNMPAPI_NOVALIDDATA"), std::string::npos);
}

TEST_F(LogicalPrinters, SurveyOfABarePrinter) {
  std::vector<char> out(198, '\0');
  DebugCapture debug;
  // Objects the printer lacks do not fail the survey; it still returns 1 and leaves their fields
  // at zero.
  EXPECT_EQ(control(7, "Bare", out), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(at32(out, 2)), 0u);
  for (std::size_t at = 144; at < 156; ++at) EXPECT_EQ(out[at], 0) << at;
  std::string text = debug.text();
  std::size_t missing = 0;
  for (std::size_t at = text.find("---return PXCSNMPAPI_NOVALIDDATA\n"); at != std::string::npos;
       at = text.find("---return PXCSNMPAPI_NOVALIDDATA\n", at + 1))
    ++missing;
  // As many as the optional units that the full fixture installs and this one lacks.
  EXPECT_EQ(missing, 7u);
  EXPECT_EQ(at16(out, 186), 0);  // neither language column: not there
  EXPECT_EQ(at32(out, 194), 0);
  // A logical printer that is not there ends the survey with the lookup's result.
  std::vector<char> ghost(198, '\0');
  EXPECT_EQ(control(7, "Ghost", ghost), PXC_NO_LOGICAL_PRINTER);
}

}  // namespace
}  // namespace pallux::snmp
