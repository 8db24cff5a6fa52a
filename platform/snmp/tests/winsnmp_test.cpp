// The WinSNMP calls: start-up counting, handles, OIDs, variable lists and PDUs, sessions that
// talk to a loopback agent of ours, and traps through winsnmph.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/loader/module.h"
#include "platform/snmp/tests/snmp_support.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// Replies and traps post different message numbers, so a test that reads the shared window can
// tell the two apart.
constexpr UINT kResponseMessage = 0x1401;
constexpr UINT kTrapMessage = 0x2401;

// The fixture gives each test one counted start-up and a hidden window. Tests leave their
// sessions, entities, contexts and lists open, because the clean-up in TearDown is the last one
// and closes every session with its objects.
class WinSnmp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SnmpStartup(nullptr, nullptr, nullptr, &mode_, nullptr), SNMPAPI_SUCCESS);
    window_ = makeWindow();
  }
  // Clean-up comes before the window is destroyed, so no open session still has this window as its
  // target.
  void TearDown() override {
    SnmpCleanup();
    DestroyWindow(window_);
  }
  HSNMP_SESSION open(UINT message = kResponseMessage) { return SnmpOpen(window_, message); }
  // The octet string carries its length without the closing NUL: "zorbit" gives len 6. The
  // const_cast is needed because smiOCTETS has only a mutable pointer.
  HSNMP_CONTEXT context(HSNMP_SESSION s, const char* community) {
    smiOCTETS o{static_cast<smiUINT32>(std::strlen(community)),
                reinterpret_cast<smiLPBYTE>(const_cast<char*>(community))};
    return SnmpStrToContext(s, &o);
  }
  // A GET with the given request id sent on the session, answered by the agent.
  void askAndAnswer(HSNMP_SESSION s, UdpPeer& agent, smiINT32 id) {
    // An ASSERT in this helper leaves only the helper, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    smiOID name = oid("1.3.6.1.2.1.1.3.0");
    HSNMP_PDU pdu = SnmpCreatePdu(s, SNMP_PDU_GET, id, 0, 0, SnmpCreateVbl(s, &name, nullptr));
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
    ASSERT_EQ(
        SnmpSendMsg(s, 0, SnmpStrToEntity(s, agent.address().c_str()), context(s, "zorbit"), pdu),
        SNMPAPI_SUCCESS);
    // receive() blocks without a time limit, so the send is asserted first: a request that never
    // went out must not leave the test waiting here.
    auto request = agent.receive();
    ASSERT_TRUE(request);
    // The reply starts as a copy of the request, which keeps the community, request id and
    // variables the same; only the PDU type changes.
    Message reply = *request;
    reply.pdu.type = kGetResponse;
    agent.reply(reply);
  }
  // The root whose run folder holds the lock file of winsnmph; the helper test reads the process
  // id from there.
  pallux::testing::TempRoot root_;
  smiUINT32 mode_ = 99;
  HWND window_ = nullptr;
};

// The status module binds these by name from "winsnmp.so" in its own folder.
TEST(WinSnmpModule, ExportsWhatTheStatusModuleBinds) {
  auto path = pallux::testing::driverDir() / "winsnmp.so";
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  for (const char* name :
       {"SnmpStartup",    "SnmpCleanup",     "SnmpSetTranslateMode", "SnmpGetLastError",
        "SnmpOpen",       "SnmpClose",       "SnmpStrToEntity",      "SnmpStrToContext",
        "SnmpFreeEntity", "SnmpFreeContext", "SnmpStrToOid",         "SnmpOidCopy",
        "SnmpOidCompare", "SnmpOidToStr",    "SnmpFreeDescriptor",   "SnmpCreateVbl",
        "SnmpSetVb",      "SnmpFreeVbl",     "SnmpCountVbl",         "SnmpGetVb",
        "SnmpCreatePdu",  "SnmpFreePdu",     "SnmpGetPduData",       "SnmpSendMsg",
        "SnmpRecvMsg",    "SnmpRegister",    "SnmpEntityToStr"}) {
    // EXPECT rather than ASSERT, so a single run names every missing export.
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  FreeLibrary(module);
}

// A plain TEST, because the fixture would already have counted one start-up and the first check
// needs a count of zero.
TEST(WinSnmpStartup, IsCounted) {
  EXPECT_EQ(SnmpCleanup(), SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(0), SNMPAPI_NOT_INITIALIZED);
  // 99 is no translate mode, while SNMPAPI_TRANSLATED is 0, so a start-up that left the mode
  // unwritten would show.
  smiUINT32 major = 0, minor = 0, level = 0, mode = 99, retransmit = 99;
  ASSERT_EQ(SnmpStartup(&major, &minor, &level, &mode, &retransmit), SNMPAPI_SUCCESS);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 1u);
  EXPECT_EQ(mode, SNMPAPI_TRANSLATED);
  EXPECT_EQ(SnmpSetTranslateMode(SNMPAPI_UNTRANSLATED_V1), SNMPAPI_SUCCESS);
  // The second start-up raises the count to two and reports the mode set in between, so it does
  // not reset the library's state.
  ASSERT_EQ(SnmpStartup(nullptr, nullptr, nullptr, &mode, nullptr), SNMPAPI_SUCCESS);
  EXPECT_EQ(mode, SNMPAPI_UNTRANSLATED_V1);
  HSNMP_SESSION s = SnmpOpen(nullptr, 0);
  ASSERT_NE(s, 0u);
  // The count goes from 2 to 1 here and to 0 at the next clean-up; only that second step may close
  // the session.
  EXPECT_EQ(SnmpCleanup(), SNMPAPI_SUCCESS);
  EXPECT_EQ(SnmpGetLastError(s), 0u) << "one start-up left: the session lives";
  EXPECT_EQ(SnmpCleanup(), SNMPAPI_SUCCESS);
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_SESSION_INVALID) << "the last clean-up closed it";
  EXPECT_EQ(SnmpOpen(nullptr, 0), 0u);
}

TEST_F(WinSnmp, HandlesAreNeverReusedNorTakenForAnotherKind) {
  HSNMP_SESSION s = open();
  HSNMP_ENTITY e1 = SnmpStrToEntity(s, "10.0.0.1");
  ASSERT_NE(e1, 0u);
  EXPECT_EQ(SnmpFreeEntity(e1), SNMPAPI_SUCCESS);
  // The same address gets a new handle after the first was freed. A stale e1 therefore fails
  // instead of quietly reaching the object behind e2.
  HSNMP_ENTITY e2 = SnmpStrToEntity(s, "10.0.0.1");
  EXPECT_NE(e1, e2);
  EXPECT_EQ(SnmpFreeEntity(e1), SNMPAPI_FAILURE);
  // The error is read for session 0: a freed handle no longer leads to a session, so the
  // process-wide error holds it.
  EXPECT_EQ(SnmpGetLastError(0), SNMPAPI_ENTITY_INVALID);
  EXPECT_EQ(SnmpFreeVbl(e2), SNMPAPI_FAILURE) << "an entity is no variable list";
  EXPECT_EQ(SnmpClose(e2), SNMPAPI_FAILURE) << "nor a session";
  EXPECT_EQ(SnmpClose(s), SNMPAPI_SUCCESS);
  // e2 was never freed by itself, so this failure shows that closing its session ended it.
  EXPECT_EQ(SnmpFreeEntity(e2), SNMPAPI_FAILURE) << "closing a session frees its objects";
  HSNMP_SESSION s2 = open();
  EXPECT_NE(s, s2);
}

TEST_F(WinSnmp, EntitiesAreTransportAddresses) {
  HSNMP_SESSION s = open();
  // The accepted rows cover the limits (all zeros, 255 and 65535). A leading zero is taken in a
  // port ("0161") but refused in an address octet ("01"), and port 0, stray spaces and missing or
  // extra parts are refused too.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"192.168.0.10", true},   {"127.0.0.1:16100", true},
               {"0.0.0.0", true},        {"255.255.255.255:65535", true},
               {"10.0.0.1:0161", true},  {"", false},
               {"ERROR", false},         {"1.2.3.4:0", false},
               {"1.2.3.4:70000", false}, {"1.2.3.4:123456", false},
               {"1.2.3", false},         {"1.2.3.4.5", false},
               {"1.2.3.4:", false},      {"1.2.3.4:5:6", false},
               {"01.2.3.4", false},      {"1.2.3.256", false},
               {"1.2.3.1000", false},    {"1..3.4", false},
               {" 1.2.3.4", false},      {"1.2.3.4 ", false}};
  for (const auto& c : cases) {
    HSNMP_ENTITY e = SnmpStrToEntity(s, c.text);
    EXPECT_EQ(e != 0, c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_ENTITY_UNKNOWN) << c.text;
    }
    if (e == 0) continue;
    char text[32];
    EXPECT_EQ(SnmpEntityToStr(e, sizeof text, text), std::strlen(c.text) + 1);
    EXPECT_STREQ(text, c.text);
    char small[4];
    EXPECT_EQ(SnmpEntityToStr(e, sizeof small, small), SNMPAPI_FAILURE);
    EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_OUTPUT_TRUNCATED);
  }
}

TEST_F(WinSnmp, ObjectIdentifiers) {
  smiOID a{};
  // Success returns the number of arcs, here 11, not SNMPAPI_SUCCESS; the last arc is therefore
  // ptr[10].
  ASSERT_EQ(SnmpStrToOid("1.3.6.1.2.1.43.18.1.1.8", &a), 11u);
  smiOID b{};
  ASSERT_EQ(SnmpOidCopy(&a, &b), 11u);
  // Writing to the copy must not touch the source. If both shared one array, the comparison below
  // would find them equal instead of 8 before 9.
  b.ptr[10] = 9;
  int result = 99;
  ASSERT_EQ(SnmpOidCompare(&a, &b, 0, &result), SNMPAPI_SUCCESS);
  EXPECT_LT(result, 0);
  // A maxlen of 0 compares whole OIDs, while 10 stops before the eleventh arc, the only one that
  // differs.
  ASSERT_EQ(SnmpOidCompare(&a, &b, 10, &result), SNMPAPI_SUCCESS);
  EXPECT_EQ(result, 0) << "equal over the first ten";
  smiOID prefix{};
  SnmpStrToOid("1.3.6.1.2.1.43", &prefix);
  ASSERT_EQ(SnmpOidCompare(&prefix, &a, 0, &result), SNMPAPI_SUCCESS);
  EXPECT_LT(result, 0) << "a prefix sorts first";
  // 129 is one more than MAXOBJIDSIZE, so the length is refused although both OIDs are shorter.
  EXPECT_EQ(SnmpOidCompare(&a, &b, 129, &result), SNMPAPI_FAILURE);
  char text[200];
  // 13 digits and 10 dots make 23 characters, and the NUL brings the result to 24.
  EXPECT_EQ(SnmpOidToStr(&b, sizeof text, text), 24u);
  EXPECT_STREQ(text, "1.3.6.1.2.1.43.18.1.1.9");
  EXPECT_EQ(SnmpOidToStr(&b, 5, text), SNMPAPI_FAILURE);
  smiOID bad{};
  EXPECT_EQ(SnmpStrToOid("1.3.x", &bad), SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(0), SNMPAPI_OID_INVALID);
  // smiOID and smiOCTETS both hold a length and then a pointer, and SnmpFreeDescriptor takes the
  // octet form. The syntax argument tells it that the cast descriptor is an OID.
  for (smiOID* o : {&a, &b, &prefix}) {
    EXPECT_EQ(SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(o)),
              SNMPAPI_SUCCESS);
  }
  EXPECT_EQ(a.ptr, nullptr);
}

TEST_F(WinSnmp, VariableListsAndPdus) {
  HSNMP_SESSION s = open();
  smiOID name = oid("1.3.6.1.2.1.1.5.0");
  // A null value makes a variable with a name only, as a GET sends it.
  HSNMP_VBL vbl = SnmpCreateVbl(s, &name, nullptr);
  ASSERT_NE(vbl, 0u);
  EXPECT_EQ(SnmpCountVbl(vbl), 1u);
  smiVALUE v{};
  v.syntax = SNMP_SYNTAX_OCTETS;
  char host[] = "printer";
  v.value.string = {7, reinterpret_cast<smiLPBYTE>(host)};
  // Index 0 appends, and the result is the 1-based index of the new variable, so 2 after the one
  // from SnmpCreateVbl.
  EXPECT_EQ(SnmpSetVb(vbl, 0, &name, &v), 2u) << "appended";
  // Only the syntax changes; the value still points at the 7 octets of "printer", but an IPv4
  // address has exactly 4.
  v.syntax = SNMP_SYNTAX_IPADDR;
  EXPECT_EQ(SnmpSetVb(vbl, 1, &name, &v), SNMPAPI_FAILURE) << "an address of 7 octets";
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_SYNTAX_INVALID);

  HSNMP_PDU pdu = SnmpCreatePdu(s, SNMP_PDU_SET, 8, 0, 0, vbl);
  ASSERT_NE(pdu, 0u);
  SnmpFreeVbl(vbl);  // the PDU keeps its own copy
  smiINT type = 0, status = -1, index = -1;
  smiINT32 id = 0;
  HSNMP_VBL got = 0;
  ASSERT_EQ(SnmpGetPduData(pdu, &type, &id, &status, &index, &got), SNMPAPI_SUCCESS);
  EXPECT_EQ(type, SNMP_PDU_SET);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(SnmpCountVbl(got), 2u);
  smiOID outName{};
  smiVALUE out{};
  ASSERT_EQ(SnmpGetVb(got, 2, &outName, &out), SNMPAPI_SUCCESS);
  EXPECT_EQ(out.syntax, SNMP_SYNTAX_OCTETS);
  ASSERT_EQ(out.value.string.len, 7u);
  EXPECT_EQ(std::memcmp(out.value.string.ptr, "printer", 7), 0);
  // SnmpGetVb hands out the name and the octet string as separate allocations owned by the caller,
  // so each is freed with its own syntax.
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&outName));
  SnmpFreeDescriptor(out.syntax, &out.value.string);
  // Variables are numbered from 1, so with two in the list 3 is the first index past the end.
  EXPECT_EQ(SnmpGetVb(got, 3, &outName, &out), SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_INDEX_INVALID);

  smiINT get = SNMP_PDU_GET;
  smiINT32 six = 6;
  // Null arguments leave their fields alone: the type goes from SET to GET and the id from 8 to 6,
  // while the list is not passed.
  EXPECT_EQ(SnmpSetPduData(pdu, &get, &six, nullptr, nullptr, nullptr), SNMPAPI_SUCCESS);
  SnmpGetPduData(pdu, &type, &id, nullptr, nullptr, nullptr);
  EXPECT_EQ(type, SNMP_PDU_GET);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(SnmpCreatePdu(s, 0x99, 1, 0, 0, 0), 0u);
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_PDU_INVALID);
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
}

// A list taken from a PDU is its own: changing the list leaves the PDU alone, and changing or
// freeing the PDU leaves the list as it was taken.
TEST_F(WinSnmp, ListTakenFromAPduStaysItsOwn) {
  HSNMP_SESSION s = open();
  smiOID first = oid("1.3.6.1.2.1.1.5.0");
  smiOID second = oid("1.3.6.1.2.1.1.6.0");
  auto listOf = [&](const smiOID& name) { return SnmpCreateVbl(s, &name, nullptr); };
  // Returns the arc before the last one, which tells the two names apart: "1.3.6.1.2.1.1.5.0"
  // gives 5 and "1.3.6.1.2.1.1.6.0" gives 6. A failed read gives 0, which matches neither.
  auto firstArc = [](HSNMP_VBL vbl, smiUINT32 index) {
    smiOID name{};
    smiVALUE value{};
    if (SnmpGetVb(vbl, index, &name, &value) != SNMPAPI_SUCCESS) return 0u;
    smiUINT32 arc = name.ptr[name.len - 2];
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
    return arc;
  };
  // Each call asks the PDU for a fresh list, so a check through it sees the PDU as it is now and
  // not an earlier list.
  auto taken = [](HSNMP_PDU pdu) {
    HSNMP_VBL vbl = 0;
    EXPECT_EQ(SnmpGetPduData(pdu, nullptr, nullptr, nullptr, nullptr, &vbl), SNMPAPI_SUCCESS);
    return vbl;
  };
  HSNMP_VBL original = listOf(first);
  HSNMP_PDU pdu = SnmpCreatePdu(s, SNMP_PDU_GET, 1, 0, 0, original);

  HSNMP_VBL changed = taken(pdu);
  // The second name is appended at index 2, then the first is deleted and the second moves down to
  // index 1. The list still has one variable, so the checks below compare arcs as well as counts.
  EXPECT_EQ(SnmpSetVb(changed, 0, &second, nullptr), 2u);
  EXPECT_EQ(SnmpDeleteVb(changed, 1), SNMPAPI_SUCCESS);
  EXPECT_EQ(SnmpCountVbl(taken(pdu)), 1u) << "the PDU kept its variable";
  EXPECT_EQ(firstArc(taken(pdu), 1), 5u);
  EXPECT_EQ(firstArc(changed, 1), 6u);

  HSNMP_VBL before = taken(pdu);
  // The duplicate is made while the PDU still holds the first name; both it and the list it came
  // from must go on showing 5 after the replacement.
  HSNMP_VBL copy = SnmpDuplicateVbl(s, before);
  const HSNMP_VBL replacement = listOf(second);
  EXPECT_EQ(SnmpSetPduData(pdu, nullptr, nullptr, nullptr, nullptr, &replacement),
            SNMPAPI_SUCCESS);
  EXPECT_EQ(firstArc(before, 1), 5u) << "taken before the PDU changed";
  EXPECT_EQ(firstArc(copy, 1), 5u);
  EXPECT_EQ(firstArc(taken(pdu), 1), 6u);

  HSNMP_VBL last = taken(pdu);
  // The PDU receives a list that came from its own contents. Neither this nor freeing the PDU
  // afterwards may empty the list the caller holds.
  const HSNMP_VBL own = last;
  EXPECT_EQ(SnmpSetPduData(pdu, nullptr, nullptr, nullptr, nullptr, &own), SNMPAPI_SUCCESS)
      << "a PDU given the list taken from it";
  ASSERT_EQ(SnmpFreePdu(pdu), SNMPAPI_SUCCESS);
  EXPECT_EQ(SnmpCountVbl(last), 1u) << "outlives its PDU";
  EXPECT_EQ(firstArc(last, 1), 6u);
  // A list that has outlived its PDU must still serve to build another one.
  HSNMP_PDU again = SnmpCreatePdu(s, SNMP_PDU_GET, 2, 0, 0, last);
  EXPECT_EQ(firstArc(taken(again), 1), 6u);
  EXPECT_EQ(SnmpFreePdu(pdu), SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(0), SNMPAPI_PDU_INVALID);
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&first));
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&second));
}

// One GET through a session: what goes out on the wire, and the reply posted to the window.
TEST_F(WinSnmp, RequestAndReplyThroughTheWindow) {
  UdpPeer agent;
  HSNMP_SESSION s = open();
  ASSERT_NE(s, 0u);
  HSNMP_ENTITY dst = SnmpStrToEntity(s, agent.address().c_str());
  HSNMP_CONTEXT ctx = context(s, "zorbit");
  smiOID name = oid("1.3.6.1.2.1.1.3.0");
  HSNMP_VBL vbl = SnmpCreateVbl(s, &name, nullptr);
  HSNMP_PDU pdu = SnmpCreatePdu(s, SNMP_PDU_GET, 6, 0, 0, vbl);
  // The source entity may be 0; the request then goes out with just the agent's address and the
  // community.
  ASSERT_EQ(SnmpSendMsg(s, 0, dst, ctx, pdu), SNMPAPI_SUCCESS);

  auto request = agent.receive();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->version, kVersion1);
  EXPECT_EQ(std::string(request->community.begin(), request->community.end()), "zorbit");
  EXPECT_EQ(request->pdu.type, kGetRequest);
  EXPECT_EQ(request->pdu.requestId, 6);
  ASSERT_EQ(request->pdu.varBinds.size(), 1u);
  EXPECT_EQ(request->pdu.varBinds[0].name, (Oid{1, 3, 6, 1, 2, 1, 1, 3, 0}));

  Message reply = *request;
  reply.pdu.type = kGetResponse;
  // The request went out without a value, so a distinct number is set here to be recognised after
  // its way through the codec and the session queue.
  reply.pdu.varBinds[0].value = Value::fromUnsigned(kTimeTicks, 123456);
  agent.reply(reply);

  MSG m = nextMessage(window_);
  EXPECT_EQ(m.message, kResponseMessage);
  HSNMP_ENTITY from = 0, to = 0;
  HSNMP_CONTEXT replyContext = 0;
  HSNMP_PDU got = 0;
  // The notification itself carries no reply; it only says that one is queued, and SnmpRecvMsg
  // takes it from the session.
  ASSERT_EQ(SnmpRecvMsg(s, &from, &to, &replyContext, &got), SNMPAPI_SUCCESS);
  char text[32];
  SnmpEntityToStr(from, sizeof text, text);
  // The agent was addressed with its port, so the entity in the reply has the "address:port" form
  // as well.
  EXPECT_EQ(std::string(text), agent.address()) << "the reply names the agent as asked";
  smiINT type = 0;
  smiINT32 id = 0;
  HSNMP_VBL values = 0;
  SnmpGetPduData(got, &type, &id, nullptr, nullptr, &values);
  EXPECT_EQ(type, SNMP_PDU_RESPONSE);
  EXPECT_EQ(id, 6);
  smiOID n{};
  smiVALUE v{};
  ASSERT_EQ(SnmpGetVb(values, 1, &n, &v), SNMPAPI_SUCCESS);
  EXPECT_EQ(v.syntax, SNMP_SYNTAX_TIMETICKS);
  EXPECT_EQ(v.value.uNumber, 123456u);
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&n));

  EXPECT_EQ(SnmpRecvMsg(s, &from, &to, &replyContext, &got), SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_NOOP) << "nothing more queued";
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
}

TEST_F(WinSnmp, GarbageFromTheNetworkIsDropped) {
  UdpPeer agent;
  HSNMP_SESSION s = open();
  HSNMP_ENTITY dst = SnmpStrToEntity(s, agent.address().c_str());
  HSNMP_CONTEXT ctx = context(s, "zorbit");
  smiOID name = oid("1.3.6.1.2.1.1.1.0");
  HSNMP_PDU pdu = SnmpCreatePdu(s, SNMP_PDU_GET, 6, 0, 0, SnmpCreateVbl(s, &name, nullptr));
  ASSERT_EQ(SnmpSendMsg(s, 0, dst, ctx, pdu), SNMPAPI_SUCCESS);
  auto request = agent.receive();
  ASSERT_TRUE(request);
  // Garbage first, then the real reply: only the reply reaches the session.
  agent.replyBytes({0x30, 0x05, 0xFF, 0xFF, 0xFF});
  // The garbage comes from the very address the request went to, so it cannot be dropped merely
  // for having a strange sender.
  agent.replyBytes({0x30, 0x03, 0x02, 0x01});
  Message reply = *request;
  reply.pdu.type = kGetResponse;
  agent.reply(reply);
  EXPECT_EQ(nextMessage(window_).message, kResponseMessage);
  HSNMP_PDU got = 0;
  EXPECT_EQ(SnmpRecvMsg(s, nullptr, nullptr, nullptr, &got), SNMPAPI_SUCCESS);
  // A second receive must find nothing, which shows that neither malformed datagram was queued
  // beside the reply.
  EXPECT_EQ(SnmpRecvMsg(s, nullptr, nullptr, nullptr, &got), SNMPAPI_FAILURE);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, window_, 0, 0, PM_REMOVE)) << "one notification, for the reply";
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
}

// The window's thread reads its session's replies as it reads its messages; a thread that
// only peeks (the status module's reply wait spins on a peek) gets them as one that waits.
TEST_F(WinSnmp, ReplyReachesAThreadThatOnlyPeeks) {
  UdpPeer agent;
  HSNMP_SESSION s = open();
  ASSERT_NO_FATAL_FAILURE(askAndAnswer(s, agent, 6));
  MSG m{};
  bool notified = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop spins without sleeping or waiting, as the peeking caller would, and the deadline
  // turns a lost reply into a failure. Other messages are removed and passed over.
  while (!notified && std::chrono::steady_clock::now() < end)
    notified = PeekMessageA(&m, window_, 0, 0, PM_REMOVE) && m.message == kResponseMessage;
  ASSERT_TRUE(notified);
  HSNMP_PDU got = 0;
  EXPECT_EQ(SnmpRecvMsg(s, nullptr, nullptr, nullptr, &got), SNMPAPI_SUCCESS);
}

// A caller may ask for a reply before its window's thread has read its messages: the reply is
// there, and the window is still told of it once.
TEST_F(WinSnmp, RecvMsgTakesAReplyTheWindowThreadHasNotReadYet) {
  UdpPeer agent;
  HSNMP_SESSION s = open();
  ASSERT_NO_FATAL_FAILURE(askAndAnswer(s, agent, 9));
  HSNMP_PDU got = 0;
  bool received = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Nothing here reads the window's messages, so the reply has to reach the session through
  // SnmpRecvMsg alone.
  while (!received && std::chrono::steady_clock::now() < end) {
    received = SnmpRecvMsg(s, nullptr, nullptr, nullptr, &got) == SNMPAPI_SUCCESS;
    if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(received);
  smiINT32 id = 0;
  SnmpGetPduData(got, nullptr, &id, nullptr, nullptr, nullptr);
  EXPECT_EQ(id, 9);
  // Taking the reply early must not swallow its notification: it is still posted, and the check
  // below allows no second one.
  EXPECT_EQ(nextMessage(window_).message, kResponseMessage);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, window_, 0, 0, PM_REMOVE) && m.message == kResponseMessage);
}

// Traps reach winsnmph on its port and every session registered for them, in v2 form; the
// entity and context filters keep the others out.
TEST_F(WinSnmp, TrapsThroughTheHelper) {
  // The port number is passed on through the environment before the first registration, because
  // SnmpRegister is the call that needs the trap port to be taken.
  std::uint16_t trapPort = freeUdpPort();
  ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(trapPort).c_str(), 1);
  // All four sessions post the same message to the same window, so a message does not tell whose
  // trap it is; the sessions are asked one by one.
  HSNMP_SESSION all = open(kTrapMessage);
  HSNMP_SESSION otherAgent = open(kTrapMessage);
  HSNMP_SESSION otherCommunity = open(kTrapMessage);
  HSNMP_SESSION jobTraps = open(kTrapMessage);
  ASSERT_EQ(SnmpRegister(all, 0, 0, 0, nullptr, SNMPAPI_ON), SNMPAPI_SUCCESS)
      << SnmpGetLastError(all);
  ASSERT_EQ(
      SnmpRegister(otherAgent, 0, SnmpStrToEntity(otherAgent, "10.9.9.9"), 0, nullptr, SNMPAPI_ON),
      SNMPAPI_SUCCESS);
  // The address matches the sender here and only the community differs, so this session tests the
  // context filter alone.
  ASSERT_EQ(SnmpRegister(otherCommunity, 0, SnmpStrToEntity(otherCommunity, "127.0.0.1"),
                         context(otherCommunity, "public"), nullptr, SNMPAPI_ON),
            SNMPAPI_SUCCESS);
  // A v1 trap with an enterprise-specific number gets the trap OID enterprise, 0, number. With
  // 1205.7 and 505 that is 1.3.6.1.4.1.1205.7.0.505, which begins with this prefix.
  smiOID jobPrefix = oid("1.3.6.1.4.1.1205.7.0");
  ASSERT_EQ(SnmpRegister(jobTraps, 0, SnmpStrToEntity(jobTraps, "127.0.0.1"),
                         context(jobTraps, "zorbit"), &jobPrefix, SNMPAPI_ON),
            SNMPAPI_SUCCESS);

  Message trap;
  trap.community = {'z', 'o', 'r', 'b', 'i', 't'};
  trap.pdu.type = kTrapV1;
  trap.pdu.enterprise = {1, 3, 6, 1, 4, 1, 1205, 7};
  trap.pdu.agentAddress = {127, 0, 0, 1};
  // Generic trap 6 means enterprise-specific, so the specific number below decides the trap's OID.
  trap.pdu.genericTrap = 6;
  trap.pdu.specificTrap = 505;
  trap.pdu.timeStamp = 4242;
  trap.pdu.varBinds = {{{1, 3, 6, 1, 4, 1, 1205, 7, 1}, Value::fromInteger(17)}};
  UdpPeer printer;
  printer.sendTo(trap, trapPort);

  // Both interested sessions are told, in one go, before anything else can happen.
  MSG m = nextMessage(window_);
  EXPECT_EQ(m.message, kTrapMessage);
  HSNMP_ENTITY from = 0, to = 0;
  HSNMP_CONTEXT ctx = 0;
  HSNMP_PDU pdu = 0;
  for (HSNMP_SESSION s : {all, jobTraps}) {
    ASSERT_EQ(SnmpRecvMsg(s, &from, &to, &ctx, &pdu), SNMPAPI_SUCCESS) << s;
    char text[32];
    SnmpEntityToStr(from, sizeof text, text);
    // Unlike a reply, the trap names its agent without a port, although the datagram came from an
    // ephemeral one.
    EXPECT_STREQ(text, "127.0.0.1") << "a trap names its agent by address";
    smiINT type = 0;
    HSNMP_VBL vbl = 0;
    SnmpGetPduData(pdu, &type, nullptr, nullptr, nullptr, &vbl);
    EXPECT_EQ(type, SNMP_PDU_TRAP);
    // The v2 form puts two variables before the trap's own: the uptime, taken from timeStamp, and
    // the trap OID. With the one sent here that makes three.
    ASSERT_EQ(SnmpCountVbl(vbl), 3u);
    smiOID n{};
    smiVALUE v{};
    SnmpGetVb(vbl, 1, &n, &v);
    EXPECT_EQ(v.syntax, SNMP_SYNTAX_TIMETICKS);
    EXPECT_EQ(v.value.uNumber, 4242u);
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&n));
    SnmpGetVb(vbl, 2, &n, &v);
    ASSERT_EQ(v.syntax, SNMP_SYNTAX_OID);
    char trapOid[200];
    SnmpOidToStr(&v.value.oid, sizeof trapOid, trapOid);
    EXPECT_STREQ(trapOid, "1.3.6.1.4.1.1205.7.0.505");
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&n));
    // The value is an OID with its own memory and needs freeing like the name; the time ticks read
    // before it are a plain number and do not.
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&v.value.oid));
  }
  for (HSNMP_SESSION s : {otherAgent, otherCommunity}) {
    EXPECT_EQ(SnmpRecvMsg(s, &from, &to, &ctx, &pdu), SNMPAPI_FAILURE) << s;
    EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_NOOP);
  }

  // Withdrawn: the next trap reaches only the session still registered.
  ASSERT_EQ(SnmpRegister(all, 0, 0, 0, nullptr, SNMPAPI_OFF), SNMPAPI_SUCCESS);
  // 501 still falls under the job prefix, so jobTraps gets this trap too, and the withdrawn
  // session is the only one whose result changes.
  trap.pdu.specificTrap = 501;
  printer.sendTo(trap, trapPort);
  // (the first trap's second notification may still be queued: wait until the trap is there)
  while (SnmpRecvMsg(jobTraps, &from, &to, &ctx, &pdu) != SNMPAPI_SUCCESS)
    ASSERT_EQ(nextMessage(window_).message, kTrapMessage);
  // Checked only after jobTraps has its copy: a trap is queued to all interested sessions
  // together, so by now this one would have it as well.
  EXPECT_EQ(SnmpRecvMsg(all, &from, &to, &ctx, &pdu), SNMPAPI_FAILURE);
  SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&jobPrefix));
  ::unsetenv("PALLUX_SNMP_TRAP_PORT");
}

// A helper that dies is started again for the sessions still registered.
TEST_F(WinSnmp, TrapsKeepComingWhenTheHelperDies) {
  std::uint16_t trapPort = freeUdpPort();
  ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(trapPort).c_str(), 1);
  HSNMP_SESSION s = open(kTrapMessage);
  ASSERT_EQ(SnmpRegister(s, 0, 0, 0, nullptr, SNMPAPI_ON), SNMPAPI_SUCCESS);
  // The lock file begins with the helper's process id as text; it is read after SnmpRegister has
  // succeeded, when the helper is running.
  std::ifstream lock(root_.path() / "run" / "winsnmph.lock");
  pid_t helper = 0;
  lock >> helper;
  // A failed read leaves 0, and kill() with 0 would signal the test's whole process group, so the
  // id is checked first.
  ASSERT_GT(helper, 0);
  // SIGKILL cannot be caught, so the helper gets no chance to tidy up or tell its clients.
  ASSERT_EQ(::kill(helper, SIGKILL), 0);

  // A v2 trap has no enterprise or agent fields; it carries the uptime and the trap OID as its
  // first two variables.
  Message trap;
  trap.community = {'z'};
  trap.pdu.type = kTrapV2;
  trap.pdu.varBinds = {{{1, 3, 6, 1, 2, 1, 1, 3, 0}, Value::fromUnsigned(kTimeTicks, 1)},
                       {{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}, Value::fromOid({1, 3, 6, 1, 4, 1, 9})}};
  UdpPeer printer;
  // The new helper takes the port at some point: send until a trap gets through, each try
  // waiting for the reply timer of 100 ms.
  bool arrived = false;
  // A trap sent while no helper holds the port is simply lost, hence the repeats: 100 tries of 100
  // ms allow about 10 s for the restart.
  for (int attempt = 0; attempt < 100 && !arrived; ++attempt) {
    printer.sendTo(trap, trapPort);
    SetTimer(window_, 1, 100, nullptr);
    for (;;) {
      // The inner loop passes over unrelated messages and ends with the trap's notification or a
      // timer message, which starts the next try.
      MSG m = nextMessage(window_);
      if (m.message == kTrapMessage) arrived = true;
      if (m.message == kTrapMessage || m.message == WM_TIMER) break;
    }
    KillTimer(window_, 1);
  }
  ::unsetenv("PALLUX_SNMP_TRAP_PORT");
  EXPECT_TRUE(arrived);
}

TEST_F(WinSnmp, RegisteringFailsWhenTheTrapPortIsTaken) {
  // The squatter lives to the end of the test, so the port stays taken throughout the
  // registration.
  UdpPeer squatter;
  ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(squatter.port()).c_str(), 1);
  // winsnmph binds every address; the squatter holds the loopback one, which is enough.
  HSNMP_SESSION s = open(kTrapMessage);
  // The failure comes back from the call itself and not through the window, so registering has to
  // wait until it is known whether the port could be taken.
  SNMPAPI_STATUS r = SnmpRegister(s, 0, 0, 0, nullptr, SNMPAPI_ON);
  ::unsetenv("PALLUX_SNMP_TRAP_PORT");
  EXPECT_EQ(r, SNMPAPI_FAILURE);
  EXPECT_EQ(SnmpGetLastError(s), SNMPAPI_TL_IN_USE);
}

}  // namespace
}  // namespace pallux::snmp
