// The request engine through PxcMIBRequest against a scripted agent on a loopback port.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/loader/module.h"
#include "platform/spooler/winspool.h"
#include "settings/cfgstore.h"
#include "snmp/src/engine.h"
#include "snmp/tests/snmpstat_support.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// Request codes used throughout: 5 reads a number and 35 a text, both from fixed OIDs, while 42
// reads the object that Oid_Global_String names.
constexpr UINT kUpTime = 5;
constexpr UINT kDescr = 35;
constexpr UINT kGlobalOid = 42;
const Oid kUpTimeOid{1, 3, 6, 1, 2, 1, 1, 3, 0};
const Oid kDescrOid{1, 3, 6, 1, 2, 1, 1, 1, 0};

// Each test opens a session of its own and scripts the agent's replies, so it can check the
// datagrams sent as well as the result and the buffer.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    ASSERT_EQ(PxcOpenSNMP(&record()), 1u);
  }
  // The clock and VPWriteDeferred are global to the process. They are reset here so that a test
  // that stops at a fatal assertion cannot pass its clock, a local object, or its deferred mode on
  // to the next one.
  void TearDown() override {
    base::setClock(nullptr);
    PxcCloseSNMP(&record());
    PxcCleanupSNMP();
    VPWriteDeferred = 0;
  }
  PxcMibReq& record() { return owned_.record(); }

  // Passes a 4-byte buffer, the least a number code accepts, and returns the result code. When
  // writeFlag is set, the same call sends *number instead of filling it.
  DWORD readNumber(const std::string& printer, UINT code, std::int32_t* number) {
    return PxcMIBRequest(code, printer.c_str(), &record(), number, sizeof *number);
  }

  OwnedRecord owned_;
};

// An agent that answers sysDescr and sysUpTime.
void answerSystemGroup(ScriptedAgent& agent, const Message& request) {
  // Any OID other than the two known ones is answered with error status 2, noSuchName, which the
  // caller sees as 0x6F02.
  const Oid& asked = request.pdu.varBinds.at(0).name;
  if (asked == kDescrOid)
    agent.reply(ScriptedAgent::response(request, text("Office X")));
  else if (asked == kUpTimeOid)
    agent.reply(ScriptedAgent::response(request, Value::fromUnsigned(kTimeTicks, 4242)));
  else
    agent.reply(ScriptedAgent::response(request, Value::null(), 2));
}

TEST_F(Engine, ReadsTextAndIntegerValuesWithOneGetEach) {
  ScriptedAgent agent(answerSystemGroup);
  char text[16];
  std::memset(text, 'Z', sizeof text);
  ASSERT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, sizeof text), 1u);
  EXPECT_EQ(std::string(text, sizeof text), std::string("Office X") + std::string(8, '\0'));

  // At most the caller's length; nothing beyond it is touched.
  std::memset(text, 'Z', sizeof text);
  ASSERT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, 4), 1u);
  EXPECT_EQ(std::string(text, 5), "OffiZ");

  std::int32_t upTime = 0;
  // The agent sends TimeTicks, which is delivered as a plain 32-bit number.
  ASSERT_EQ(readNumber(agent.printer(), kUpTime, &upTime), 1u);
  EXPECT_EQ(upTime, 4242);
  // The unary plus hands EXPECT_EQ a copy of the value, as the macro would otherwise bind a
  // reference to the record's member.
  EXPECT_EQ(+record().state, PXC_STATE_REPLIED);
  EXPECT_EQ(+record().pending, 0u);

  auto requests = agent.requests();
  // Three calls make three datagrams, so no read is repeated or split.
  ASSERT_EQ(requests.size(), 3u);
  const Message& get = requests[2];
  EXPECT_EQ(get.version, kVersion1);
  EXPECT_EQ(std::string(get.community.begin(), get.community.end()), "zorbit");
  EXPECT_EQ(get.pdu.type, kGetRequest);
  EXPECT_EQ(get.pdu.requestId, 6);
  ASSERT_EQ(get.pdu.varBinds.size(), 1u);
  EXPECT_EQ(get.pdu.varBinds[0].name, kUpTimeOid);
  EXPECT_EQ(get.pdu.varBinds[0].value.syntax, kNull);
}

// One scripted reply and what the caller must see: result is the return value and number the
// content of the buffer afterwards.
struct ReplyCase {
  const char* name;
  Value value;
  std::int32_t errorStatus;
  std::uint8_t pduType;
  DWORD result;
  std::int32_t number;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class IntegerReplies : public Engine, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(IntegerReplies, GiveTheirResultAndNumber) {
  const ReplyCase& c = GetParam();
  ScriptedAgent agent([&c](ScriptedAgent& a, const Message& request) {
    Message reply = ScriptedAgent::response(request, c.value, c.errorStatus);
    // The type is overwritten after the reply is built, so that one case can send a message that
    // is not a response.
    reply.pdu.type = c.pduType;
    a.reply(reply);
  });
  // A start value that no case expects, so each expected number, -1 included, must have been
  // stored by the call.
  std::int32_t number = 12345;
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &number), c.result);
  EXPECT_EQ(number, c.number);
}

// An error status s comes back as 0x6F00 + s, so 2 gives 0x6F02 and 5 gives 0x6F05. A reply with
// an unsuitable type still succeeds: the text "12" is not parsed, and neither it nor a Counter32
// replaces the -1. A message that is not a response ends the request with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerReplies,
    ::testing::Values(
        ReplyCase{"Integer", Value::fromInteger(-7), 0, kGetResponse, 1, -7},
        ReplyCase{"TimeTicks", Value::fromUnsigned(kTimeTicks, 99), 0, kGetResponse, 1, 99},
        ReplyCase{"UInteger32", Value::fromUnsigned(kUInteger32, 5), 0, kGetResponse, 1, 5},
        ReplyCase{"OctetStringLeavesMinusOne", text("12"), 0, kGetResponse, 1, -1},
        ReplyCase{"Counter32IsNoNumberHere", Value::fromUnsigned(kCounter32, 8), 0, kGetResponse, 1,
                  -1},
        ReplyCase{"NoSuchName", Value::null(), 2, kGetResponse, 0x6F02, -1},
        ReplyCase{"GenErr", Value::null(), 5, kGetResponse, 0x6F05, -1},
        ReplyCase{"NotAResponse", Value::fromInteger(3), 0, kGetRequest, 0, -1}),
    [](const auto& info) { return info.param.name; });

// Only the reply from the agent asked, carrying the request id sent, is taken.
TEST_F(Engine, RepliesFromElsewhereOrWithAnotherIdAreDropped) {
  // The wrong replies are sent first, so taking either would show as 111 or 222. The request
  // carries id 6, which makes 99 a mismatch.
  ScriptedAgent agent([](ScriptedAgent& a, const Message& request) {
    a.replyFromOtherPort(ScriptedAgent::response(request, Value::fromInteger(111)));
    Message otherId = ScriptedAgent::response(request, Value::fromInteger(222));
    otherId.pdu.requestId = 99;
    a.reply(otherId);
    a.reply(ScriptedAgent::response(request, Value::fromInteger(333)));
  });
  std::int32_t number = 0;
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &number), 1u);
  EXPECT_EQ(number, 333);
}

TEST_F(Engine, NoAnswerTimesOutAndTheNextRequestRuns) {
  // Atomic because the agent's handler reads it while the test is inside a request or changes it
  // between two.
  std::atomic<bool> silent{true};
  ScriptedAgent agent([&silent](ScriptedAgent& a, const Message& request) {
    if (!silent) a.reply(ScriptedAgent::response(request, text(silent ? "stale" : "fresh")));
  });
  // The clock is replaced for the unanswered request and put back before the late reply is sent,
  // so the last request runs under the normal clock again.
  RacingClock racing;
  base::setClock(&racing);
  // This local hides the helper text(), which is why the late reply is built with testing::text.
  char text[8] = {};
  // 108 is the result of a timeout. The record must end with nothing pending, or the late reply
  // would be matched to a request that is already over.
  EXPECT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, sizeof text), 108u);
  EXPECT_EQ(+record().state, PXC_STATE_ENDED);
  EXPECT_EQ(+record().pending, 0u);
  base::setClock(nullptr);

  // The late reply finds nothing pending and is dropped.
  Message late = ScriptedAgent::response(agent.waitForRequests(1).at(0), testing::text("stale"));
  agent.reply(late);
  {
    DebugCapture debug;
    MSG m{};
    // The reply is handled during dispatch, so the loop checks for the response message after
    // dispatching it. The debug line then shows that the reply was received and dropped.
    while (GetMessageA(&m, nullptr, 0, 0)) {
      DispatchMessageA(&m);
      if (m.message == WM_PXC_SNMP_RESPONSE) break;
    }
    EXPECT_EQ(debug.text(), "aborted Receive\n");
  }

  silent = false;
  EXPECT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, sizeof text), 1u);
  EXPECT_STREQ(text, "fresh");
}

// A request started from a message dispatched during another request's wait is refused and
// leaves the running request alone.
TEST_F(Engine, ARequestInsideARequestIsRefused) {
  ScriptedAgent agent(answerSystemGroup);
  DWORD nested = 99;
  std::int32_t nestedNumber = 7;
  // Runs when the outer request dispatches the message posted below while it waits. The values 99
  // and 7 set beforehand show that the inner call did return 0 and left its buffer alone.
  owned_.onOther = [&](UINT, WPARAM, LPARAM) {
    nested = readNumber(agent.printer(), kUpTime, &nestedNumber);
  };
  // Posted before the outer request starts, so the message is already queued when that request
  // begins to wait.
  PostMessageA(owned_.window(), WM_USER + 1, 0, 0);
  char text[16] = {};
  EXPECT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, sizeof text), 1u);
  EXPECT_STREQ(text, "Office X");
  EXPECT_EQ(nested, 0u);
  EXPECT_EQ(nestedNumber, 7);
  // One datagram in all, so the inner call was refused before it sent anything.
  EXPECT_EQ(agent.requests().size(), 1u);
  // Not left busy.
  std::int32_t upTime = 0;
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &upTime), 1u);
}

TEST_F(Engine, BadArgumentsAreRefusedWithoutTrafficAndLeaveTheModuleFree) {
  ScriptedAgent agent(answerSystemGroup);
  const std::string printer = agent.printer();
  std::int32_t number = 0;
  struct {
    UINT code;
    void* buffer;
    int length;
  } cases[] = {
      {kUpTime, &number, 3}, {kUpTime, &number, 0}, {kUpTime, nullptr, 4}, {0, &number, 4},
      {48, &number, 4},      {85, &number, 4},      {kDescr, &number, -1},
  };
  // The list covers a short, zero or negative length, a null buffer, and codes outside those
  // served. They return 0 and send nothing, which the empty request list confirms.
  for (const auto& c : cases)
    EXPECT_EQ(PxcMIBRequest(c.code, printer.c_str(), &record(), c.buffer, c.length), 0u)
        << "code " << c.code << " length " << c.length;
  EXPECT_EQ(PxcMIBRequest(kUpTime, printer.c_str(), nullptr, &number, 4), 0u);
  EXPECT_TRUE(agent.requests().empty());
  // Fails if one of the refusals kept the module marked as busy.
  EXPECT_EQ(readNumber(printer, kUpTime, &number), 1u);
}

TEST_F(Engine, TheGlobalOidStartsEmptyThenFollowsTheLastFixedOidRequest) {
  ScriptedAgent agent(answerSystemGroup);
  // The value is taken from the time the module was loaded, because earlier requests in the same
  // process may have changed the string since.
  EXPECT_EQ(globalOidAtLoad(), nullptr);
  // Nothing named: refused without traffic.
  std::int32_t number = 5;
  for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
    Oid_Global_String = empty;
    EXPECT_EQ(readNumber(agent.printer(), kGlobalOid, &number), 0u);
  }
  EXPECT_TRUE(agent.requests().empty());

  char text[16] = {};
  ASSERT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, sizeof text), 1u);
  // Code 35 has left its own OID in the global string, so code 42 now repeats the sysDescr read.
  EXPECT_STREQ(Oid_Global_String, "1.3.6.1.2.1.1.1.0");
  // sysDescr again, read as a number: the text leaves -1.
  EXPECT_EQ(readNumber(agent.printer(), kGlobalOid, &number), 1u);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(agent.requests().back().pdu.varBinds.at(0).name, kDescrOid);

  // Static because Oid_Global_String still points at these characters after the test has ended.
  static const char kMissing[] = "1.3.6.1.2.1.1.99.0";
  Oid_Global_String = kMissing;
  EXPECT_EQ(readNumber(agent.printer(), kGlobalOid, &number), 0x6F02u);
}

TEST_F(Engine, WritesSendOneSetWithTheCallersValue) {
  // Echoes the value sent, as an agent does when it accepts a SET.
  ScriptedAgent agent([](ScriptedAgent& a, const Message& request) {
    a.reply(ScriptedAgent::response(request, request.pdu.varBinds.at(0).value));
  });
  record().writeFlag = 1;
  std::int32_t number = 77;
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &number), 1u);
  char text[4] = {'a', 'b', 'c', 'd'};
  // The length is 3 although the array holds four letters, so the "d" must not be sent.
  EXPECT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, 3), 1u);

  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].pdu.type, kSetRequest);
  // The ids differ by kind: the reads in these tests carry 6, a SET carries 8.
  EXPECT_EQ(requests[0].pdu.requestId, 8);
  EXPECT_EQ(requests[0].pdu.varBinds.at(0).name, kUpTimeOid);
  EXPECT_EQ(requests[0].pdu.varBinds.at(0).value, Value::fromInteger(77));
  EXPECT_EQ(requests[1].pdu.varBinds.at(0).value, testing::text("abc"));
}

// Deferred writes are queued without traffic, keep their own copy of the text, and stop at 40.
TEST_F(Engine, DeferredWritesAreQueuedUpToForty) {
  ScriptedAgent agent(answerSystemGroup);
  VPWriteDeferred = 1;
  record().writeFlag = 1;
  // Nothing here empties the queue, so positions are counted from what it holds already. There
  // must be room for two more entries at this point.
  std::size_t before = deferredWriteCount();
  std::int32_t number = 77;
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &number), 1u);
  EXPECT_EQ(deferredWriteCount(), before + 1);
  char text[] = "abc";
  EXPECT_EQ(PxcMIBRequest(kDescr, agent.printer().c_str(), &record(), text, 3), 1u);
  // Overwrites the caller's buffer after the call; the queue must still hold "abc".
  std::strcpy(text, "xyz");

  auto queued = deferredWrites();
  ASSERT_EQ(queued.size(), before + 2);
  EXPECT_EQ(queued[before].oid, "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(queued[before].syntax, SNMP_SYNTAX_INT);
  EXPECT_EQ(queued[before].value, 77);
  EXPECT_EQ(queued[before + 1].oid, "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(queued[before + 1].syntax, SNMP_SYNTAX_OCTETS);
  // For a text entry the value field carries the length, here 3, and the bytes are kept apart.
  EXPECT_EQ(queued[before + 1].value, 3);
  EXPECT_EQ(std::string(queued[before + 1].text.begin(), queued[before + 1].text.end()), "abc");

  // Fills the remaining places and then tries one more, which has to return 0 and leave the count
  // as it was.
  while (deferredWriteCount() < kDeferredWriteRoom)
    ASSERT_EQ(readNumber(agent.printer(), kUpTime, &number), 1u);
  EXPECT_EQ(readNumber(agent.printer(), kUpTime, &number), 0u);
  EXPECT_EQ(deferredWriteCount(), kDeferredWriteRoom);
  EXPECT_TRUE(agent.requests().empty());
}

// A table walk steps with GETNEXT and flags the step that leaves the subtree walked.
TEST_F(Engine, GetNextWalksAndFlagsTheEndOfTheSubtree) {
  const Oid column{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 5};
  auto below = [&](std::initializer_list<std::uint32_t> tail) {
    Oid o = column;
    o.insert(o.end(), tail);
    return o;
  };
  // Plays a table with two rows: 5.1 leads to 5.1.1, that to 5.1.2, and that to 6.1.1 in the next
  // column.
  ScriptedAgent agent([&](ScriptedAgent& a, const Message& request) {
    const Oid& asked = request.pdu.varBinds.at(0).name;
    Message reply = ScriptedAgent::response(request, Value::fromInteger(3));
    if (asked == below({1}))
      reply.pdu.varBinds[0].name = below({1, 1});
    else if (asked == below({1, 1}))
      reply.pdu.varBinds[0].name = below({1, 2});
    else
      reply.pdu.varBinds[0].name = Oid{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 6, 1, 1};
    a.reply(reply);
  });
  smiOID subtree{};
  ASSERT_NE(SnmpStrToOid("1.3.6.1.2.1.43.11.1.1.5", &subtree), 0u);
  std::vector<DWORD> results;
  std::vector<std::string> names;
  // getNextExchange works on an agent that is already set up, so the walk runs inside withAgent,
  // which passes back the value the callback returns.
  DWORD walked = withAgent(agent.printer().c_str(), &record(), [&](PxcMibReq& r) -> DWORD {
    smiOID current{};
    SnmpStrToOid("1.3.6.1.2.1.43.11.1.1.5.1", &current);
    // With no place for the value the step is refused. It sends nothing, as three requests in all
    // are counted below.
    EXPECT_EQ(getNextExchange(r, nullptr, &current, nullptr), 0u);
    for (int step = 0; step < 3; ++step) {
      smiVALUE value{};
      // current is both input and output: each step replaces it with the name returned, so the
      // loop need not advance it.
      results.push_back(getNextExchange(r, &subtree, &current, &value));
      char text[128] = {};
      SnmpOidToStr(&current, sizeof text, text);
      names.push_back(text);
      // Holds for the third step too: the step that leaves the subtree still delivers its value,
      // and a caller has to test the flag before using it.
      EXPECT_EQ(value.syntax, SNMP_SYNTAX_INT);
    }
    // The last name in current belongs to the caller and is released here, as subtree is after the
    // walk.
    freeVariable(&current, nullptr);
    return 1;
  });
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&subtree));
  EXPECT_EQ(walked, 1u);
  EXPECT_EQ(results, (std::vector<DWORD>{1, 1, 1 | PXC_OUT_OF_SUBTREE}));
  EXPECT_EQ(names,
            (std::vector<std::string>{"1.3.6.1.2.1.43.11.1.1.5.1.1", "1.3.6.1.2.1.43.11.1.1.5.1.2",
                                      "1.3.6.1.2.1.43.11.1.1.6.1.1"}));
  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].pdu.type, kGetNextRequest);
  EXPECT_EQ(requests[0].pdu.requestId, 6);
  EXPECT_EQ(requests[2].pdu.varBinds.at(0).name, below({1, 2}));
}

// Spooler printers are reached at the address their printer data names.
class AddressResolution : public Engine {
 protected:
  // The base set-up opens the session first. root_ is a member and therefore exists before
  // cfgstore.so is loaded and printer data is stored.
  void SetUp() override {
    Engine::SetUp();
    cfgstore_ = LoadLibraryA((pallux::testing::driverDir() / "cfgstore.so").c_str());
    ASSERT_NE(cfgstore_, nullptr);
    setString_ = reinterpret_cast<PFN_DBSetString>(GetProcAddress(cfgstore_, "DBSetString"));
    ASSERT_NE(setString_, nullptr);
  }
  // setString_ points into this library, so no printer can be added after it is freed.
  void TearDown() override {
    FreeLibrary(cfgstore_);
    Engine::TearDown();
  }

  void addPrinter(const std::string& name,
                  std::initializer_list<std::pair<const char*, std::string>> values) {
    addLogicalPrinter(name, setString_, values);
  }

  pallux::testing::TempRoot root_;
  HMODULE cfgstore_ = nullptr;
  PFN_DBSetString setString_ = nullptr;
};

TEST_F(AddressResolution, PrinterDataNamesTheAgent) {
  ScriptedAgent agent(answerSystemGroup);
  // Answers 1 instead of 4242, so a request sent to the wrong address shows in the number as well
  // as in the request list.
  ScriptedAgent wrong([](ScriptedAgent& a, const Message& request) {
    a.reply(ScriptedAgent::response(request, Value::fromUnsigned(kTimeTicks, 1)));
  });
  addPrinter("Office IP", {{"IP", agent.address()}});
  // The protocol is given in small letters and must still select the IPX value. "Office IP" above
  // has no DefaultProtocol and falls back to IP.
  addPrinter("Office IPX",
             {{"DefaultProtocol", "ipx"}, {"IP", wrong.address()}, {"IPX", agent.address()}});
  addPrinter("Office Explicit IP",
             {{"DefaultProtocol", "IP"}, {"IP", agent.address()}, {"IPX", wrong.address()}});
  // 10 + 30 = 40 characters, too long to be used as an address.
  addPrinter("Office Long", {{"IP", "127.0.0.1:" + std::string(30, '1')}});

  for (const char* printer : {"Office IP", "Office IPX", "Office Explicit IP"}) {
    std::int32_t upTime = 0;
    EXPECT_EQ(readNumber(printer, kUpTime, &upTime), 1u) << printer;
    EXPECT_EQ(upTime, 4242) << printer;
  }
  EXPECT_TRUE(wrong.requests().empty());

  // No address: the entity cannot be made, and WinSNMP's error is the result.
  for (const char* printer : {"Office Long", "Nobody's Printer", "@"}) {
    std::int32_t upTime = 0;
    EXPECT_EQ(readNumber(printer, kUpTime, &upTime), SNMPAPI_ENTITY_UNKNOWN) << printer;
  }
}

}  // namespace
}  // namespace pallux::snmp
