// PxcProtRequests against a scripted agent that keeps a trap-destination table: the own or
// first free row, the remembered row in printer data, clears, the alert description.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"
#include "snmp/src/engine.h"
#include "snmp/src/protocol.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// The table's row number is the last arc, after these column arcs: column 2 holds the IP
// destinations and column 3 the IPX ones.
const Oid kIpColumn{1, 3, 6, 1, 4, 1, 1205, 6, 17, 1, 2};
const Oid kIpxColumn{1, 3, 6, 1, 4, 1, 1205, 6, 17, 1, 3};
// The address that the registering tests expect in the SET while testHost is the host lookup.
const std::vector<std::uint8_t> kThisHost{192, 0, 2, 10};
const std::vector<std::uint8_t> kOtherHost{10, 9, 8, 7};
// A row of zero octets counts as free; the same value is what a clear writes back.
const std::vector<std::uint8_t> kFree{0, 0, 0, 0};

// Rows are numbered from 1, so row(kIpColumn, 5) names the cell that TableAgent keeps at ip[4].
Oid row(const Oid& column, std::uint32_t i) {
  Oid o = column;
  o.push_back(i);
  return o;
}

std::string community(const Message& m) {
  return {m.community.begin(), m.community.end()};
}

// An agent holding both tables; SETs are answered with setErrorStatus, or not at all.
struct TableAgent {
  // Held while a request is answered. The test bodies read and change the tables without it, so
  // they do that only before a call into the module or after it has returned.
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> ip = std::vector<std::vector<std::uint8_t>>(32, kFree);
  std::vector<std::vector<std::uint8_t>> ipx =
      std::vector<std::vector<std::uint8_t>>(32, std::vector<std::uint8_t>(10, 0));
  std::int32_t setErrorStatus = 0;
  bool answerSets = true;
  // Declared last on purpose: its handler uses the members above through this, so they must exist
  // before the agent starts and outlive it.
  ScriptedAgent agent{[this](ScriptedAgent& a, const Message& m) { answer(a, m); }};

  // Splits the requested name into column and row. A foreign column, or a row outside 1 to 32, is
  // answered with error status 2 (noSuchName) and touches no cell.
  void answer(ScriptedAgent& a, const Message& m) {
    std::lock_guard lock(mutex);
    const VarBind& vb = m.pdu.varBinds.at(0);
    Oid column(vb.name.begin(), vb.name.end() - 1);
    std::uint32_t i = vb.name.back();
    bool isIp = column == kIpColumn;
    if ((!isIp && column != kIpxColumn) || i < 1 || i > 32) {
      a.reply(ScriptedAgent::response(m, Value::null(), 2));
      return;
    }
    auto& cell = (isIp ? ip : ipx)[i - 1];
    if (m.pdu.type == kSetRequest) {
      // No reply at all: the searches that come before still get their answers, so just the write
      // runs into the time-out.
      if (!answerSets) return;
      // A refused SET leaves the cell as it was, though the reply still echoes the value that was
      // sent.
      if (setErrorStatus == 0) cell = vb.value.bytes;
      a.reply(ScriptedAgent::response(m, vb.value, setErrorStatus));
      return;
    }
    // Reads are answered with the syntax of the column: IpAddress for an IP row, OctetString for
    // an IPX row.
    a.reply(ScriptedAgent::response(m, Value::fromBytes(isIp ? kIpAddress : kOctetString, cell)));
  }
  // Picks the writes out of the recorded traffic, so that a test can count them apart from the
  // reads of the row search. The result is a copy and does not grow with later requests.
  std::vector<Message> sets() const {
    std::vector<Message> out;
    for (const Message& m : agent.requests())
      if (m.pdu.type == kSetRequest) out.push_back(m);
    return out;
  }
};

class TrapTable : public ::testing::Test {
 protected:
  // The fixed host lookup makes the address to register predictable. The store functions are taken
  // from the cfgstore library by name, so a test can prepare and inspect the printer data that the
  // module works with.
  void SetUp() override {
    setHostLookup(testHost);
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    ASSERT_EQ(PxcOpenSNMP(&record()), 1u);
    cfgstore_ = LoadLibraryA((pallux::testing::driverDir() / "cfgstore.so").c_str());
    ASSERT_NE(cfgstore_, nullptr);
    setString_ = reinterpret_cast<PFN_DBSetString>(GetProcAddress(cfgstore_, "DBSetString"));
    getString_ = reinterpret_cast<PFN_DBGetString>(GetProcAddress(cfgstore_, "DBGetString"));
    ASSERT_NE(setString_, nullptr);
    ASSERT_NE(getString_, nullptr);
  }
  // A test may have put in its own clock or host lookup, and neither may reach the next test. The
  // session is closed before the module is cleaned up, and cfgstore goes last because setString_
  // and getString_ point into it.
  void TearDown() override {
    base::setClock(nullptr);
    setHostLookup(testHost);
    PxcCloseSNMP(&record());
    PxcCleanupSNMP();
    FreeLibrary(cfgstore_);
  }
  PxcMibReq& record() { return owned_.record(); }

  void addPrinter(const std::string& name,
                  std::initializer_list<std::pair<const char*, std::string>> values) {
    addLogicalPrinter(name, setString_, values);
  }
  // The printer's "LogicalPrinter" value, "<none>" when it is not there.
  std::string printerValue(const std::string& name, const char* key) {
    // OpenPrinterA takes a writable string, hence the copy.
    std::string n = name;
    HANDLE handle = nullptr;
    if (!OpenPrinterA(n.data(), &handle, nullptr)) return "<no printer>";
    char text[32] = {};
    DWORD size = sizeof text;
    DWORD got = getString_(handle, DB_STORE_PRINTER, "LogicalPrinter", key, text, &size);
    ClosePrinter(handle);
    // DBGetString gives 0 on success. The marker keeps a value that was never stored apart from
    // the "0" that a clear leaves behind.
    return got == 0 ? std::string(text) : std::string("<none>");
  }

  pallux::testing::TempRoot root_;
  OwnedRecord owned_;
  HMODULE cfgstore_ = nullptr;
  PFN_DBSetString setString_ = nullptr;
  PFN_DBGetString getString_ = nullptr;
};

// Rows 2 to 4 are free and come before the own row 5, yet they must not be taken: the search for
// the own address runs first and stops at its hit.
TEST_F(TrapTable, ThisHostKeepsItsOwnRowEvenWhenAnEarlierRowIsFree) {
  TableAgent t;
  t.ip[0] = kOtherHost;
  t.ip[4] = kThisHost;
  addPrinter("Office", {{"IP", t.agent.address()}});
  ASSERT_EQ(PxcProtRequests(4, "Office", &record()), 1u);
  EXPECT_EQ(printerValue("Office", "TrapHostIndex"), "5");

  auto requests = t.agent.requests();
  ASSERT_EQ(requests.size(), 6u);  // rows 1 to 5, then the SET
  for (const Message& m : requests) EXPECT_EQ(community(m), "plovtas");
  const Message& set = requests.back();
  EXPECT_EQ(set.pdu.type, kSetRequest);
  // The request id tells the kinds of write apart: 66 registers an IP row, 8 clears one, 77
  // registers an IPX row.
  EXPECT_EQ(set.pdu.requestId, 66);
  EXPECT_EQ(set.pdu.varBinds.at(0).name, row(kIpColumn, 5));
  EXPECT_EQ(set.pdu.varBinds.at(0).value, Value::fromBytes(kIpAddress, kThisHost));
  EXPECT_EQ(+record().pending, 0u);
}

// Two passes are needed: all 32 rows are read to learn that this host has none, then rows 1 to 4
// are read again until the free one turns up.
TEST_F(TrapTable, WithoutAnOwnRowTheFirstFreeRowIsTaken) {
  TableAgent t;
  for (int i = 0; i < 3; ++i) t.ip[i] = kOtherHost;
  addPrinter("Office", {{"IP", t.agent.address()}});
  ASSERT_EQ(PxcProtRequests(4, "Office", &record()), 1u);
  EXPECT_EQ(printerValue("Office", "TrapHostIndex"), "4");
  EXPECT_EQ(t.ip[3], kThisHost);
  ASSERT_EQ(t.sets().size(), 1u);
  EXPECT_EQ(t.agent.requests().size(), 32u + 4u + 1u);  // own-row search, free-row search, SET
}

// With neither an own nor a free row the result is 0, and no row number is stored.
TEST_F(TrapTable, AFullTableIsNotOverwritten) {
  TableAgent t;
  for (auto& r : t.ip) r = kOtherHost;
  addPrinter("Office", {{"IP", t.agent.address()}});
  EXPECT_EQ(PxcProtRequests(4, "Office", &record()), 0u);
  EXPECT_TRUE(t.sets().empty());
  EXPECT_EQ(printerValue("Office", "TrapHostIndex"), "<none>");
}

// The row number may be stored only after the printer has confirmed the write; otherwise a later
// clear would zero a row that this host never got. Each half uses its own agent and printer name.
TEST_F(TrapTable, AWriteThePrinterDidNotTakeIsAFailureAndNotRemembered) {
  {
    TableAgent t;
    t.setErrorStatus = 4;  // readOnly
    addPrinter("Refusing", {{"IP", t.agent.address()}});
    // An error status comes back added to 0x6F00, so status 4 gives 0x6F04.
    EXPECT_EQ(PxcProtRequests(4, "Refusing", &record()), 0x6F04u);
    EXPECT_EQ(printerValue("Refusing", "TrapHostIndex"), "<none>");
  }
  {
    TableAgent t;
    t.answerSets = false;
    addPrinter("Silent", {{"IP", t.agent.address()}});
    RacingClock racing;
    base::setClock(&racing);
    EXPECT_EQ(PxcProtRequests(4, "Silent", &record()), 108u);
    // The clock is a local of this block and must be taken out before it goes out of scope.
    base::setClock(nullptr);
    EXPECT_EQ(printerValue("Silent", "TrapHostIndex"), "<none>");
  }
}

// Error status 2 on the very first read gives 0x6F02. One request in total shows that neither the
// remaining rows nor the free-row pass are tried.
TEST_F(TrapTable, ATableReadErrorEndsTheSearch) {
  ScriptedAgent agent([](ScriptedAgent& a, const Message& m) {
    a.reply(ScriptedAgent::response(m, Value::null(), 2));
  });
  addPrinter("No Table", {{"IP", agent.address()}});
  EXPECT_EQ(PxcProtRequests(4, "No Table", &record()), 0x6F02u);
  EXPECT_EQ(agent.requests().size(), 1u);
}

// A null handle addresses the machine store instead of a printer's. The stored community replaces
// the default for the whole exchange, the reads of the search as well as the SET.
TEST_F(TrapTable, TheWriteCommunityIsAMachineSetting) {
  ASSERT_EQ(setString_(nullptr, DB_STORE_MACHINE, "SNMP", "WriteCommunity", "sesame"), 0u);
  TableAgent t;
  addPrinter("Office", {{"IP", t.agent.address()}});
  ASSERT_EQ(PxcProtRequests(4, "Office", &record()), 1u);
  for (const Message& m : t.agent.requests()) EXPECT_EQ(community(m), "sesame");
}

// The stored number says which row to zero. Afterwards the value is set to "0" and not removed,
// and "0" counts as nothing remembered.
TEST_F(TrapTable, ClearingSendsZerosToTheRememberedRowAndForgetsIt) {
  TableAgent t;
  t.ip[3] = kThisHost;
  addPrinter("Office", {{"IP", t.agent.address()}, {"TrapHostIndex", "4"}});
  ASSERT_EQ(PxcProtRequests(5, "Office", &record()), 1u);
  auto sets = t.sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(community(sets[0]), "plovtas");
  EXPECT_EQ(sets[0].pdu.requestId, 8);
  EXPECT_EQ(sets[0].pdu.varBinds.at(0).name, row(kIpColumn, 4));
  EXPECT_EQ(sets[0].pdu.varBinds.at(0).value, Value::fromBytes(kIpAddress, kFree));
  EXPECT_EQ(printerValue("Office", "TrapHostIndex"), "0");

  // Nothing remembered any more: no traffic.
  ASSERT_EQ(PxcProtRequests(5, "Office", &record()), 1u);
  EXPECT_EQ(t.sets().size(), 1u);
}

// Having nothing to clear is a success, not an error. That holds for a missing number, for 77,
// which lies beyond the 32 rows, and for the IPX clear, type 7.
TEST_F(TrapTable, ClearingWithoutARememberedRowSendsNothing) {
  TableAgent t;
  addPrinter("Fresh", {{"IP", t.agent.address()}});
  addPrinter("Odd", {{"IP", t.agent.address()}, {"TrapHostIndex", "77"}});
  EXPECT_EQ(PxcProtRequests(5, "Fresh", &record()), 1u);
  EXPECT_EQ(PxcProtRequests(5, "Odd", &record()), 1u);
  EXPECT_EQ(PxcProtRequests(7, "Fresh", &record()), 1u);
  EXPECT_TRUE(t.agent.requests().empty());
}

// The number survives a refused clear, so a later attempt still knows its row.
TEST_F(TrapTable, AClearThePrinterRefusedKeepsTheRow) {
  TableAgent t;
  t.setErrorStatus = 5;
  addPrinter("Office", {{"IP", t.agent.address()}, {"TrapHostIndex", "4"}});
  EXPECT_EQ(PxcProtRequests(5, "Office", &record()), 0x6F05u);
  EXPECT_EQ(printerValue("Office", "TrapHostIndex"), "4");
}

// The address text is 8 hex digits of network and 12 of node, which makes 4 + 6 = 10 octets; the
// digits are in mixed case here to cover both. Row 1 is taken by a foreign value, so row 2 is the
// first free one.
TEST_F(TrapTable, IpxRowsHoldTenOctets) {
  setHostLookup([] {
    HostInfo h = testHost();
    h.ipxAddress = "0A0b0C0d:0123456789aB";
    return h;
  });
  TableAgent t;
  t.ipx[0] = std::vector<std::uint8_t>(10, 0x11);
  addPrinter("Office", {{"IP", t.agent.address()}});
  ASSERT_EQ(PxcProtRequests(6, "Office", &record()), 1u);
  auto sets = t.sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].pdu.requestId, 77);
  EXPECT_EQ(sets[0].pdu.varBinds.at(0).name, row(kIpxColumn, 2));
  EXPECT_EQ(
      sets[0].pdu.varBinds.at(0).value,
      Value::fromBytes(kOctetString, {0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}));
  // The IPX row has its own key, so registering it leaves the remembered IP row alone.
  EXPECT_EQ(printerValue("Office", "XTrapHostIndex"), "2");

  ASSERT_EQ(PxcProtRequests(7, "Office", &record()), 1u);
  // The table is asked again because the earlier list is a snapshot from before the clear.
  ASSERT_EQ(t.sets().size(), 2u);
  EXPECT_EQ(t.sets()[1].pdu.varBinds.at(0).value,
            Value::fromBytes(kOctetString, std::vector<std::uint8_t>(10, 0)));
  EXPECT_EQ(printerValue("Office", "XTrapHostIndex"), "0");
}

// The host's own address is checked before any traffic: the result is 0 and the agent sees no
// read.
TEST_F(TrapTable, WithoutAnIpxAddressNothingIsWritten) {
  TableAgent t;
  addPrinter("Office", {{"IP", t.agent.address()}});
  EXPECT_EQ(PxcProtRequests(6, "Office", &record()), 0u);
  EXPECT_TRUE(t.agent.requests().empty());
}

// The request fails before anything is sent, although the IPX value holds the address of an agent
// that would answer.
TEST_F(TrapTable, AnIpxPrinterHasNoSourceAddress) {
  TableAgent t;
  addPrinter("Netware", {{"DefaultProtocol", "IPX"}, {"IPX", t.agent.address()}});
  EXPECT_EQ(PxcProtRequests(4, "Netware", &record()), SNMPAPI_ENTITY_UNKNOWN);
  EXPECT_TRUE(t.agent.requests().empty());
}

// One separator stands between the two groups of digits, and the tests use a colon, a dash and a
// dot. The rejected texts have 11 or 13 node digits, a letter beyond F, a blank inside the node,
// or no address at all.
TEST(IpxAddress, ConvertsEitherCaseAndRejectsMalformedText) {
  auto upper = parseIpxAddress("00ABCDEF-0123456789AB");
  auto lower = parseIpxAddress("00abcdef.0123456789ab");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(*upper, (IpxOctets{0x00, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}));
  for (const char* bad : {"", "ERROR", "00abcdef.0123456789a", "00abcdef.0123456789abc",
                          "00abcdeg.0123456789ab", "00abcdef.01234567 9ab"})
    EXPECT_FALSE(parseIpxAddress(bad).has_value()) << bad;
}

class AlertDescription : public TrapTable {};

// The agent gives a short text for index 7 and 300 characters for any other, so one handler serves
// both halves of the test.
TEST_F(AlertDescription, IsReadForTheReportsAlertIndexAndCut) {
  std::string longText(300, 'd');
  ScriptedAgent agent([&longText](ScriptedAgent& a, const Message& m) {
    const Oid& name = m.pdu.varBinds.at(0).name;
    a.reply(ScriptedAgent::response(m, text(name.back() == 7 ? "Bac 2 vide" : longText)));
  });
  std::int32_t index = 7;
  // The index is written as raw bytes at offset 58 + 2 = 60 of the record, where the request picks
  // it up; it must return as the last arc of the name asked for.
  std::memcpy(reinterpret_cast<char*>(&record()) + 58 + 2, &index, sizeof index);
  ASSERT_EQ(PxcProtRequests(3, agent.printer().c_str(), &record()), 1u);
  EXPECT_STREQ(record().trapReport.alertDescription, "Bac 2 vide");
  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].pdu.type, kGetRequest);
  // This read goes out under another community than the trap table requests.
  EXPECT_EQ(community(requests[0]), "zorbit");
  EXPECT_EQ(requests[0].pdu.varBinds.at(0).name, (Oid{1, 3, 6, 1, 2, 1, 43, 18, 1, 1, 8, 1, 7}));

  index = 8;
  std::memcpy(reinterpret_cast<char*>(&record()) + 58 + 2, &index, sizeof index);
  ASSERT_EQ(PxcProtRequests(3, agent.printer().c_str(), &record()), 1u);
  // Of the 300 characters 255 are kept, and the text is still terminated.
  EXPECT_EQ(std::string(record().trapReport.alertDescription), std::string(255, 'd'));
}

// Unknown types give 0 without traffic, and so does a valid type when the record is null.
TEST_F(TrapTable, TypesWithoutAMeaningDoNothing) {
  TableAgent t;
  addPrinter("Office", {{"IP", t.agent.address()}});
  for (UINT type : {0u, 2u, 9u, 100u}) EXPECT_EQ(PxcProtRequests(type, "Office", &record()), 0u);
  EXPECT_EQ(PxcProtRequests(4, "Office", nullptr), 0u);
  EXPECT_TRUE(t.agent.requests().empty());
}

}  // namespace
}  // namespace pallux::snmp
