// Numbered requests that make several exchanges, against an agent that never answers: each
// ends with the time-out its way prescribes and leaves the module ready for the next request.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "snmp/tests/snmpstat_support.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

struct SilentCase {
  UINT code;
  int length;
  DWORD result;
};

class SilentAgent : public ::testing::TestWithParam<SilentCase> {
 protected:
  void SetUp() override {
    attachModule();
    ASSERT_EQ(PxcStartupSNMP(), 1u);
    ASSERT_EQ(PxcOpenSNMP(&owned_.record()), 1u);
  }
  void TearDown() override {
    base::setClock(nullptr);
    PxcCloseSNMP(&owned_.record());
    PxcCleanupSNMP();
  }
  OwnedRecord owned_;
};

TEST_P(SilentAgent, EndsWithTheTimeOutAndStaysUsable) {
  const SilentCase& c = GetParam();
  ScriptedAgent silent([](ScriptedAgent&, const Message&) {});
  RacingClock racing;
  base::setClock(&racing);
  std::vector<char> buffer(static_cast<std::size_t>(c.length), '\0');
  EXPECT_EQ(
      PxcMIBRequest(c.code, silent.printer().c_str(), &owned_.record(), buffer.data(), c.length),
      c.result);
  EXPECT_EQ(+owned_.record().pending, 0u);
  base::setClock(nullptr);

  // The next request is not refused.
  ScriptedAgent answering([](ScriptedAgent& agent, const Message& request) {
    agent.reply(ScriptedAgent::response(request, Value::fromInteger(7)));
  });
  std::int32_t number = 0;
  EXPECT_EQ(PxcMIBRequest(2, answering.printer().c_str(), &owned_.record(), &number, 4), 1u);
  EXPECT_EQ(number, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SilentAgent,
    ::testing::Values(SilentCase{1, 4, PXC_TIMEOUT},     // walk ends, the level read times out
                      SilentCase{14, 4, PXC_TIMEOUT},    // the same on the private table
                      SilentCase{18, 4, PXC_TIMEOUT},    //
                      SilentCase{58, 4, PXC_TIMEOUT},    // below 0x6F00: ends the request
                      SilentCase{59, 100, PXC_TIMEOUT},  //
                      SilentCase{61, 64, PXC_TIMEOUT},   //
                      SilentCase{79, 198, PXC_TIMEOUT},  // not 0x6F02: ends the request
                      SilentCase{81, 60, PXC_REFUSED},   // a failed walk gives 0
                      SilentCase{82, 4, PXC_TIMEOUT},    //
                      // The first path failed without noSuchName: still its result.
                      SilentCase{83, 18, PXC_SUCCESS}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

}  // namespace
}  // namespace pallux::snmp
