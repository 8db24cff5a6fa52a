// snmpstat's requests against net-snmp's agent on a loopback port, through the module's own
// window (a record with window 0), as a caller outside the suite would use it.
#include <gtest/gtest.h>

#include <cstring>

#include "snmp/tests/snmpstat_support.h"
#include "tests/support/snmpd_agent.h"
#include "tests/support/temp_root.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;
using pallux::testing::kAgentCommunity;
using pallux::testing::kAgentDescr;
using pallux::testing::SnmpdAgent;

class AgainstSnmpd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    attachModule();
    root_ = new pallux::testing::TempRoot;
    agent_ = new SnmpdAgent(root_->path() / "agent");
  }
  static void TearDownTestSuite() {
    delete agent_;
    delete root_;
  }
  void SetUp() override {
    ASSERT_TRUE(agent_->ready()) << "snmpd did not start";
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    std::strcpy(record_.community, kAgentCommunity);
    ASSERT_EQ(PxcOpenSNMP(&record_), 1u);
    // The "@" form names the device by its address, so these tests need no installed printer.
    printer_ = "@" + agent_->address();
  }
  void TearDown() override {
    // The clock a test installs is a local object, so it must be taken out even when the test ends
    // early.
    base::setClock(nullptr);
    PxcCloseSNMP(&record_);
    PxcCleanupSNMP();
  }

  static pallux::testing::TempRoot* root_;
  static SnmpdAgent* agent_;
  PxcMibReq record_{};
  std::string printer_;
};

pallux::testing::TempRoot* AgainstSnmpd::root_ = nullptr;
SnmpdAgent* AgainstSnmpd::agent_ = nullptr;

TEST_F(AgainstSnmpd, GetsSysDescrAndSysUpTime) {
  char descr[64];
  std::memset(descr, 'Z', sizeof descr);
  ASSERT_EQ(PxcMIBRequest(35, printer_.c_str(), &record_, descr, sizeof descr), 1u);
  EXPECT_STREQ(descr, kAgentDescr);
  // The filler is gone up to the last byte, so the buffer is zero-filled behind the text.
  EXPECT_EQ(descr[sizeof descr - 1], '\0');

  // Starts at a value that neither a good answer nor the -1 of a failed request would leave.
  std::int32_t upTime = -5;
  ASSERT_EQ(PxcMIBRequest(5, printer_.c_str(), &record_, &upTime, sizeof upTime), 1u);
  EXPECT_GE(upTime, 0);
}

TEST_F(AgainstSnmpd, AWrongCommunityTimesOut) {
  std::strcpy(record_.community, "wrong");
  RacingClock racing;
  base::setClock(&racing);
  std::int32_t upTime = 0;
  EXPECT_EQ(PxcMIBRequest(5, printer_.c_str(), &record_, &upTime, sizeof upTime), 108u);
  EXPECT_EQ(upTime, -1);
  // Back to the real clock first, since the next request has to wait for a real answer.
  base::setClock(nullptr);

  // The session stays open: the community is taken from the record at each request, not fixed when
  // it was opened.
  std::strcpy(record_.community, kAgentCommunity);
  EXPECT_EQ(PxcMIBRequest(5, printer_.c_str(), &record_, &upTime, sizeof upTime), 1u);
}

TEST_F(AgainstSnmpd, AMissingObjectGivesTheErrorStatus) {
  // Code 42 reads the OID held in this global. The agent does answer here, so the result differs
  // from the timeout's 108, but the value is set to -1 in both cases.
  Oid_Global_String = "1.3.6.1.2.1.1.99.0";
  std::int32_t value = 0;
  EXPECT_EQ(PxcMIBRequest(42, printer_.c_str(), &record_, &value, sizeof value), 0x6F02u);
  EXPECT_EQ(value, -1);
}

}  // namespace
}  // namespace pallux::snmp
