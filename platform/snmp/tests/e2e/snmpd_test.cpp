// The WinSNMP stand-in against net-snmp: its agent snmpd, started here on a loopback port, and
// its trap sender snmptrap aimed at winsnmph.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/clock.h"
#include "platform/snmp/tests/snmp_support.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// Responses and traps are announced to the same window, so each session gets a message number of
// its own.
constexpr UINT kResponseMessage = 0x1401;
constexpr UINT kTrapMessage = 0x2401;
// Added to the session handle to form the id of the reply timer, which keeps it apart from timer 1
// of the trap tests.
constexpr UINT_PTR kTimerBase = 0x4000;

using Agent = pallux::testing::SnmpdAgent;

// A flat copy of a response and its first binding, which holds no WinSNMP handle or descriptor. An
// octet string goes to text and leaves number at 0; other syntaxes fill number and leave text
// empty.
struct Reply {
  int type = 0;
  int requestId = 0;
  int errorStatus = 0;
  std::string name;
  smiUINT32 syntax = 0;
  std::string text;
  smiUINT32 number = 0;
};

// Shares one snmpd among the tests of a suite, since starting it is the slow part, while window,
// session and library start-up are fresh for each test.
class AgainstSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The agent's folder lies inside the root, so the root is made first and deleted last.
    root_ = new pallux::testing::TempRoot;
    agent_ = new Agent(root_->path() / "agent");
  }
  static void TearDownTestSuite() {
    delete agent_;
    delete root_;
  }
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which then meets the initial null
    // window and zero session.
    ASSERT_TRUE(agent_->ready()) << "snmpd did not start";
    SnmpStartup(nullptr, nullptr, nullptr, nullptr, nullptr);
    // In this mode entity texts are taken as plain addresses and context octets as the community
    // string itself, which is how send() passes them.
    SnmpSetTranslateMode(SNMPAPI_UNTRANSLATED_V1);
    window_ = makeWindow();
    session_ = SnmpOpen(window_, kResponseMessage);
    ASSERT_NE(session_, 0u);
  }
  void TearDown() override {
    // Comes first because an assertion may have left a test early with the virtual clock
    // installed. That clock is a member of this fixture and dies with it, so the global pointer
    // must not outlive it.
    pallux::base::setClock(nullptr);
    // The session goes before the library and the window last, since the session was opened to
    // post to that window.
    SnmpClose(session_);
    SnmpCleanup();
    DestroyWindow(window_);
  }

  HSNMP_CONTEXT context(const char* community) {
    // The descriptor points at the caller's characters and its length leaves out the NUL. The cast
    // is needed because the structure has no const pointer; the returned handle is for the caller
    // to free.
    smiOCTETS o{static_cast<smiUINT32>(std::strlen(community)),
                reinterpret_cast<smiLPBYTE>(const_cast<char*>(community))};
    return SnmpStrToContext(session_, &o);
  }

  // Builds a request with one binding and sends it, without waiting for an answer. What it creates
  // is released on success and failure alike, and the result tells just whether SnmpSendMsg took
  // the message.
  bool send(int type, const char* oidText, int requestId, const char* community) {
    smiOID name = oid(oidText);
    // A null value is right for GET and GETNEXT, which carry names and leave the values to the
    // agent.
    HSNMP_VBL vbl = SnmpCreateVbl(session_, &name, nullptr);
    HSNMP_PDU pdu = SnmpCreatePdu(session_, type, requestId, 0, 0, vbl);
    HSNMP_ENTITY agent = SnmpStrToEntity(session_, agent_->address().c_str());
    HSNMP_CONTEXT ctx = context(community);
    bool sent = SnmpSendMsg(session_, 0, agent, ctx, pdu) == SNMPAPI_SUCCESS;
    SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
    SnmpFreePdu(pdu);
    SnmpFreeVbl(vbl);
    SnmpFreeEntity(agent);
    SnmpFreeContext(ctx);
    return sent;
  }

  // The wait of the status module: the reply message or the reply timer, whichever comes first.
  // Nothing when the timer ran out.
  std::optional<Reply> wait(UINT timeoutMs, bool advanceVirtualClock = false) {
    UINT_PTR timer = kTimerBase + session_;
    SetTimer(window_, timer, timeoutMs, nullptr);
    // Must follow SetTimer: the timer's due time counts from the clock as it stood then, so the
    // advance makes it due at once instead of after real seconds. It has an effect only while a
    // test has installed virtualClock_.
    if (advanceVirtualClock) virtualClock_.advance(timeoutMs);
    std::optional<Reply> reply;
    for (;;) {
      MSG m = nextMessage(window_);
      if (m.message == WM_TIMER && m.wParam == timer) break;
      if (m.message != kResponseMessage) continue;
      HSNMP_PDU pdu = 0;
      // An announcement with nothing to fetch does not end the wait; the timer still bounds it.
      if (SnmpRecvMsg(session_, nullptr, nullptr, nullptr, &pdu) != SNMPAPI_SUCCESS) continue;
      reply = read(pdu);
      break;
    }
    // Needed on both ways out, because a window timer repeats until it is killed and a stale
    // WM_TIMER would cut the next wait short.
    KillTimer(window_, timer);
    return reply;
  }

  // Copies the PDU's fields and its first binding into a Reply. If there is no binding, name,
  // syntax, text and number keep their defaults.
  Reply read(HSNMP_PDU pdu) {
    Reply r;
    smiINT32 id = 0;
    HSNMP_VBL vbl = 0;
    SnmpGetPduData(pdu, &r.type, &id, &r.errorStatus, nullptr, &vbl);
    r.requestId = id;
    smiOID name{};
    smiVALUE value{};
    // Bindings are numbered from 1, not 0.
    if (SnmpGetVb(vbl, 1, &name, &value) == SNMPAPI_SUCCESS) {
      char text[200];
      SnmpOidToStr(&name, sizeof text, text);
      r.name = text;
      r.syntax = value.syntax;
      if (value.syntax == SNMP_SYNTAX_OCTETS) {
        // Octet strings have no closing NUL, so the length must be given, and the copy must be
        // made before the descriptor is freed on the next line.
        r.text.assign(reinterpret_cast<char*>(value.value.string.ptr), value.value.string.len);
        SnmpFreeDescriptor(value.syntax, &value.value.string);
      } else {
        r.number = value.value.uNumber;
      }
      SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
    }
    return r;
  }

  static pallux::testing::TempRoot* root_;
  static Agent* agent_;
  pallux::base::VirtualClock virtualClock_;
  HWND window_ = nullptr;
  HSNMP_SESSION session_ = 0;
};

pallux::testing::TempRoot* AgainstSnmpd::root_ = nullptr;
Agent* AgainstSnmpd::agent_ = nullptr;

TEST_F(AgainstSnmpd, GetSysDescrAndUpTime) {
  ASSERT_TRUE(send(SNMP_PDU_GET, "1.3.6.1.2.1.1.1.0", 6, "zorbit"));
  auto descr = wait(6000);
  ASSERT_TRUE(descr);
  EXPECT_EQ(descr->type, SNMP_PDU_RESPONSE);
  EXPECT_EQ(descr->requestId, 6);
  EXPECT_EQ(descr->errorStatus, 0);
  EXPECT_EQ(descr->syntax, SNMP_SYNTAX_OCTETS);
  EXPECT_EQ(descr->text, "Pallux test agent");

  // Request id 6 can be used again because the first reply has already been read, so the two
  // cannot be confused.
  ASSERT_TRUE(send(SNMP_PDU_GET, "1.3.6.1.2.1.1.3.0", 6, "zorbit"));
  auto upTime = wait(6000);
  ASSERT_TRUE(upTime);
  EXPECT_EQ(upTime->name, "1.3.6.1.2.1.1.3.0");
  // Up time differs from run to run, so the test checks its syntax and not its value.
  EXPECT_EQ(upTime->syntax, SNMP_SYNTAX_TIMETICKS);
}

// GETNEXT returns the first object after the given name, so asking for the system group itself
// yields sysDescr.0 below it.
TEST_F(AgainstSnmpd, GetNextWalksIntoTheSubtree) {
  ASSERT_TRUE(send(SNMP_PDU_GETNEXT, "1.3.6.1.2.1.1", 6, "zorbit"));
  auto next = wait(6000);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->name, "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(next->text, "Pallux test agent");
}

TEST_F(AgainstSnmpd, AMissingObjectGivesNoSuchName) {
  ASSERT_TRUE(send(SNMP_PDU_GET, "1.3.6.1.2.1.1.99.0", 6, "zorbit"));
  auto reply = wait(6000);
  ASSERT_TRUE(reply);
  // Version 1 reports a missing object in the error status; version 2c would instead put an
  // exception value in the binding.
  EXPECT_EQ(reply->errorStatus, SNMP_ERROR_NOSUCHNAME);
}

// A wrong community gets no answer: the reply timer ends the wait (virtual time), and the next
// good request's reply is the only one the session ever sees.
TEST_F(AgainstSnmpd, AWrongCommunityTimesOut) {
  // Installed before wait() sets its timer, so that the timer is measured in virtual time.
  pallux::base::setClock(&virtualClock_);
  ASSERT_TRUE(send(SNMP_PDU_GET, "1.3.6.1.2.1.1.1.0", 61, "wrong"));
  EXPECT_FALSE(wait(6000, true));
  // The agent answers in real time, so the second wait needs the real clock; under the virtual one
  // its timeout would not run.
  pallux::base::setClock(nullptr);
  ASSERT_TRUE(send(SNMP_PDU_GET, "1.3.6.1.2.1.1.1.0", 62, "zorbit"));
  auto reply = wait(6000);
  ASSERT_TRUE(reply);
  // Id 62 ties the reply to the second request, and the failing SnmpRecvMsg below shows that
  // nothing for 61 is queued behind it.
  EXPECT_EQ(reply->requestId, 62);
  HSNMP_PDU pdu = 0;
  EXPECT_EQ(SnmpRecvMsg(session_, nullptr, nullptr, nullptr, &pdu), SNMPAPI_FAILURE);
}

// Adds a second session registered for traps, on the same window as the first. snmptrap sends to
// the port chosen in SetUp, and nextTrap() turns what arrives into texts.
class TrapsFromSnmptrap : public AgainstSnmpd {
 protected:
  void SetUp() override {
    AgainstSnmpd::SetUp();
    // A root of its own: winsnmph is one per root, and this test's runs on its own port.
    trapRoot_ = std::make_unique<pallux::testing::TempRoot>();
    // The number must be in the environment before SnmpRegister is called, and the tests pass the
    // same one to snmptrap.
    trapPort_ = freeUdpPort();
    ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(trapPort_).c_str(), 1);
    trapSession_ = SnmpOpen(window_, kTrapMessage);
    // Zero handles and a null OID set no filter on source, destination, context or trap type.
    ASSERT_EQ(SnmpRegister(trapSession_, 0, 0, 0, nullptr, SNMPAPI_ON), SNMPAPI_SUCCESS)
        << SnmpGetLastError(trapSession_);
  }
  void TearDown() override {
    ::unsetenv("PALLUX_SNMP_TRAP_PORT");
    AgainstSnmpd::TearDown();
    // The root goes after the base TearDown, so its folder is still there while the library shuts
    // down.
    trapRoot_.reset();
  }
  // The variables of the next trap, as "oid=value" texts.
  std::vector<std::string> nextTrap() {
    HSNMP_ENTITY from = 0;
    HSNMP_PDU pdu = 0;
    // A lost trap fails the test after 10 s instead of hanging it.
    SetTimer(window_, 1, 10000, nullptr);
    // Tries to receive before waiting, so a trap that is already queued is found even if its
    // message has been taken. Any window message other than the timer just leads to another try.
    while (SnmpRecvMsg(trapSession_, &from, nullptr, nullptr, &pdu) != SNMPAPI_SUCCESS) {
      MSG m = nextMessage(window_);
      if (m.message == WM_TIMER && m.wParam == 1) {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. The empty list then fails the caller's comparison as well.
        ADD_FAILURE() << "no trap arrived";
        return {};
      }
    }
    KillTimer(window_, 1);
    char source[32];
    SnmpEntityToStr(from, sizeof source, source);
    EXPECT_STREQ(source, "127.0.0.1");
    smiINT type = 0;
    HSNMP_VBL vbl = 0;
    SnmpGetPduData(pdu, &type, nullptr, nullptr, nullptr, &vbl);
    // This holds for v1 traps too, because they are handed over in v2 form.
    EXPECT_EQ(type, SNMP_PDU_TRAP);
    std::vector<std::string> vars;
    // Indexes run from 1 up to and including the count.
    for (smiUINT32 i = 1; i <= SnmpCountVbl(vbl); ++i) {
      smiOID name{};
      smiVALUE value{};
      SnmpGetVb(vbl, i, &name, &value);
      char text[200];
      SnmpOidToStr(&name, sizeof text, text);
      std::string var = std::string(text) + "=";
      if (value.syntax == SNMP_SYNTAX_OID) {
        // The buffer can be used again, as the name was already copied into var.
        SnmpOidToStr(&value.value.oid, sizeof text, text);
        var += text;
        SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&value.value.oid));
      } else if (value.syntax == SNMP_SYNTAX_OCTETS) {
        var.append(reinterpret_cast<char*>(value.value.string.ptr), value.value.string.len);
        SnmpFreeDescriptor(value.syntax, &value.value.string);
      } else if (value.syntax == SNMP_SYNTAX_TIMETICKS) {
        // A fixed word stands in for the number, so the expected lists do not depend on the time
        // value.
        var += "ticks";
      } else {
        var += std::to_string(value.value.sNumber);
      }
      SnmpFreeDescriptor(SNMP_SYNTAX_OID, reinterpret_cast<smiLPOPAQUE>(&name));
      vars.push_back(var);
    }
    return vars;
  }
  // Runs through the shell, which splits args at spaces. A result of 0 means the command ran and
  // succeeded; it does not show that the trap arrived, as UDP gives the sender no word of that, so
  // nextTrap() has to.
  int snmptrap(const std::string& args) {
    std::string cmd = "snmptrap -Ln -c zorbit " + args;
    return std::system(cmd.c_str());
  }
  std::unique_ptr<pallux::testing::TempRoot> trapRoot_;
  std::uint16_t trapPort_ = 0;
  HSNMP_SESSION trapSession_ = 0;
};

// Generic type 6 means enterprise-specific, so the trap OID is built from the enterprise
// 1.3.6.1.4.1.1205.7, a 0 and the specific number 505. The sender's own two variables follow
// unchanged.
TEST_F(TrapsFromSnmptrap, V1TrapArrivesInV2Form) {
  ASSERT_EQ(snmptrap("-v 1 127.0.0.1:" + std::to_string(trapPort_) +
                     " 1.3.6.1.4.1.1205.7 127.0.0.1 6 505 1000"
                     " 1.3.6.1.4.1.1205.7.1 i 17 1.3.6.1.4.1.1205.7.2 s Report.doc"),
            0);
  EXPECT_EQ(nextTrap(), (std::vector<std::string>{
                            "1.3.6.1.2.1.1.3.0=ticks",
                            "1.3.6.1.6.3.1.1.4.1.0=1.3.6.1.4.1.1205.7.0.505",
                            "1.3.6.1.4.1.1205.7.1=17",
                            "1.3.6.1.4.1.1205.7.2=Report.doc",
                        }));
}

// A v2c trap already carries up time and trap OID as its first two bindings, made by snmptrap from
// its first two arguments after the address, so nothing has to be converted.
TEST_F(TrapsFromSnmptrap, V2TrapArrivesAsSent) {
  ASSERT_EQ(snmptrap("-v 2c 127.0.0.1:" + std::to_string(trapPort_) +
                     " 1000 1.3.6.1.2.1.43.18.2.0.1 1.3.6.1.2.1.43.18.1.1.2.1.7 i 3"),
            0);
  EXPECT_EQ(nextTrap(), (std::vector<std::string>{
                            "1.3.6.1.2.1.1.3.0=ticks",
                            "1.3.6.1.6.3.1.1.4.1.0=1.3.6.1.2.1.43.18.2.0.1",
                            "1.3.6.1.2.1.43.18.1.1.2.1.7=3",
                        }));
}

}  // namespace
}  // namespace pallux::snmp
