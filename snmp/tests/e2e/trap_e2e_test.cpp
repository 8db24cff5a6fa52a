// Traps end to end: net-snmp's snmptrap sends to winsnmph, which hands them to the session
// registered by PxcProtRequests type 1; PxcSNMPTrapRcvMSG decodes them into the record.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "snmp/tests/snmpstat_support.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// send() tells its time limit from other timer messages by this id, so no other timer handled in
// that loop may use it.
constexpr UINT_PTR kGuardTimer = 0x7FFF0002;

using pallux::testing::freeUdpPort;

// Each test runs the snmptrap command and then pumps messages until the module has decoded the
// trap. The window message named in the record reaches onOther, which calls PxcSNMPTrapRcvMSG, and
// the finished report is compared as a whole with an expected one.
class Traps : public ::testing::Test {
 protected:
  void SetUp() override {
    attachModule();
    root_ = std::make_unique<pallux::testing::TempRoot>();
    // The port is put into the environment before startup, and target() gives the same number to
    // snmptrap, so both ends agree on it.
    port_ = freeUdpPort();
    ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(port_).c_str(), 1);
    owned_ = std::make_unique<OwnedRecord>();
    record().message = static_cast<std::uint16_t>(WM_PXC_SNMP_TRAP);
    // In place before the session registers for traps, so no trap message can arrive without a
    // handler. It runs inside DispatchMessageA in send(), on the test's own thread.
    owned_->onOther = [this](UINT message, WPARAM, LPARAM) {
      if (message != WM_PXC_SNMP_TRAP) return;
      result_ = PxcSNMPTrapRcvMSG(&record());
      decoded_ = true;
    };
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    ASSERT_EQ(PxcOpenSNMP(&record()), 1u);
    ASSERT_EQ(PxcProtRequests(1, nullptr, &record()), 1u);
  }
  void TearDown() override {
    // The session is closed while owned_ still exists, because the record lives in it.
    PxcCloseSNMP(&record());
    PxcCleanupSNMP();
    owned_.reset();
    ::unsetenv("PALLUX_SNMP_TRAP_PORT");
    root_.reset();
  }
  PxcMibReq& record() { return owned_->record(); }

  // Sends with snmptrap and pumps messages until the trap has been decoded.
  void send(const std::string& args) {
    // Cleared for every trap, or the first of two traps in a test would end the wait for the
    // second.
    decoded_ = false;
    std::string cmd = "snmptrap -Ln -c zorbit " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // If the trap were lost, GetMessageA could wait for ever. The timer ends the wait after 10
    // seconds, and decoded_ tells the two outcomes apart.
    SetTimer(owned_->window(), kGuardTimer, 10000, nullptr);
    MSG m{};
    while (!decoded_ && GetMessageA(&m, nullptr, 0, 0)) {
      if (m.message == WM_TIMER && m.wParam == kGuardTimer) break;
      DispatchMessageA(&m);
    }
    KillTimer(owned_->window(), kGuardTimer);
    ASSERT_TRUE(decoded_) << "no trap arrived";
    EXPECT_EQ(result_, 1u);
  }
  std::string target(const std::string& version) const {
    return "-v " + version + " 127.0.0.1:" + std::to_string(port_);
  }
  // What every trap from the test sets: its type and the sender.
  static PxcTrapReport expected(std::uint16_t type) {
    PxcTrapReport r{};
    r.trapType = type;
    std::strcpy(r.sourceAddress, "127.0.0.1");
    return r;
  }
  void expectReport(const PxcTrapReport& want) {
    // A bytewise comparison also covers what a test does not set: other fields and the rest of
    // each text must be zero, so a value decoded into the wrong field fails too.
    EXPECT_EQ(std::memcmp(&record().trapReport, &want, sizeof want), 0)
        << "type " << record().trapReport.trapType << ", job id " << record().trapReport.jobId
        << ", job name " << record().trapReport.jobName << ", source "
        << record().trapReport.sourceAddress;
  }

  std::unique_ptr<pallux::testing::TempRoot> root_;
  std::unique_ptr<OwnedRecord> owned_;
  std::uint16_t port_ = 0;
  bool decoded_ = false;
  DWORD result_ = 0;
};

TEST_F(Traps, PrinterMibAlertFromV2c) {
  send(target("2c") +
       " 1000 1.3.6.1.2.1.43.18.2.0.1"
       " 1.3.6.1.2.1.43.18.1.1.1.1.7 i 7 1.3.6.1.2.1.43.18.1.1.2.1.7 i 3"
       " 1.3.6.1.2.1.43.18.1.1.4.1.7 i 8 1.3.6.1.2.1.43.18.1.1.5.1.7 i 1"
       " 1.3.6.1.2.1.43.18.1.1.6.1.7 i 8100 1.3.6.1.2.1.43.18.1.1.7.1.7 i 12");
  // Values are placed by their alert table column, while the 7 that ends each OID is the row. The
  // 1 sent for column 5 appears in no field of the expected report.
  PxcTrapReport want = expected(3);
  want.alertIndex = 7;
  want.alertSeverity = 3;
  want.alertGroup = 8;
  want.alertLocation = 8100;
  want.alertCode = 12;
  expectReport(want);
}

TEST_F(Traps, PrivateJobProgressFromV1CutsAnOverlongJobName) {
  std::string name(300, 'n');
  send(target("1") + " 1.3.6.1.4.1.1205.7 127.0.0.1 6 505 1000" +
       " 1.3.6.1.4.1.1205.7.1 i 42 1.3.6.1.4.1.1205.7.2 s " + name +
       " 1.3.6.1.4.1.1205.7.3 i 12 1.3.6.1.4.1.1205.7.4 i 5 1.3.6.1.4.1.1205.7.5 i 6");
  PxcTrapReport want = expected(5);
  want.jobId = 42;
  // Of the 300 characters sent, 255 are kept and the byte after them stays zero.
  std::memset(want.jobName, 'n', 255);
  want.pagesPrinted = 12;
  want.numberE = 5;
  want.numberF = 6;
  expectReport(want);
}

TEST_F(Traps, JobStartFromV1FillsEveryJobText) {
  send(target("1") + " 1.3.6.1.2.1.1.2.0 127.0.0.1 6 501 1000" +
       " 1.3.6.1.4.1.1205.7.1 s Report.doc 1.3.6.1.4.1.1205.7.2 s alice"
       " 1.3.6.1.4.1.1205.7.3 s duplex 1.3.6.1.4.1.1205.7.4 i 77"
       " 1.3.6.1.4.1.1205.7.5 i 3 1.3.6.1.4.1.1205.7.6 s " +
       std::string(60, 's'));
  PxcTrapReport want = expected(1);
  std::strcpy(want.jobName, "Report.doc");
  std::strcpy(want.secondJobText, "alice");
  std::strcpy(want.jobAttributeText, "duplex");
  want.jobId = 77;
  want.numberC = 3;
  // This text has a smaller field: 60 characters are sent and 50 arrive.
  std::memset(want.shortJobText, 's', 50);
  expectReport(want);
}

TEST_F(Traps, JobEndAndJobParsedTakeTheirNumbers) {
  send(target("2c") + " 1000 1.3.6.1.4.1.1205.7.0.503" +
       " 1.3.6.1.4.1.1205.7.1 i 9 1.3.6.1.4.1.1205.7.2 i 100 1.3.6.1.4.1.1205.7.3 i 200"
       " 1.3.6.1.4.1.1205.7.4 s dropped 1.3.6.1.4.1.1205.7.5 i 300");
  // The text "dropped" has no place in the report, so numberD comes from the fifth variable.
  PxcTrapReport end = expected(2);
  end.jobId = 9;
  end.numberA = 100;
  end.numberB = 200;
  end.numberD = 300;
  expectReport(end);

  // The record still holds the job end report here. A leftover such as numberA = 100 would break
  // the comparison.
  send(target("1") + " 1.3.6.1.2.1.1.2.0 127.0.0.1 6 504 1000" +
       " 1.3.6.1.4.1.1205.7.1 i 10 1.3.6.1.4.1.1205.7.2 s Plan.pdf"
       " 1.3.6.1.4.1.1205.7.3 i 4 1.3.6.1.4.1.1205.7.4 i 5");
  PxcTrapReport parsed = expected(4);
  parsed.jobId = 10;
  std::strcpy(parsed.jobName, "Plan.pdf");
  parsed.numberE = 4;
  parsed.numberF = 5;
  expectReport(parsed);
}

TEST_F(Traps, ATrapWithoutVariablesGivesTypeAndSourceOnly) {
  send(target("2c") + " 1000 1.3.6.1.4.1.1205.7.0.506");
  expectReport(expected(6));
}

TEST_F(Traps, AnUnknownTrapGivesTypeZeroAndReplacesTheLastReport) {
  send(target("2c") + " 1000 1.3.6.1.4.1.1205.7.0.505 1.3.6.1.4.1.1205.7.1 i 42");
  // Proves that the report held a job id before the unknown trap, which then has to reset it to 0.
  EXPECT_EQ(record().trapReport.jobId, 42);
  send(target("1") + " 1.3.6.1.4.1.9999 127.0.0.1 6 1 1000 1.3.6.1.4.1.9999.1 i 42");
  expectReport(expected(0));
}

}  // namespace
}  // namespace pallux::snmp
