// This host's address as the record, the dotted text and the IPX stand-in report it.
#include <gtest/gtest.h>

#include <cstring>

#include "snmp/tests/snmpstat_support.h"

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

// Pairs one scripted host with what the two calls must report for it: textIp is for PxcGetTextIP,
// the other expectations are for PxcGetIP.
struct HostCase {
  const char* name;
  HostInfo host;
  WORD result;
  const char* hostName;
  const char* address;
  // The address in network byte order when found, 0 when the name is known but has no address, and
  // an error code when the result is 0xFFFF.
  std::uint32_t addressOrError;
  const char* textIp;
  const char* debug;
};

// gtest finds this by argument lookup; without it a failing case would print as raw bytes.
void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.name;
}

HostInfo host(bool started, bool haveName, std::optional<std::uint32_t> address, int error) {
  HostInfo h;
  h.started = started;
  h.haveName = haveName;
  h.name = haveName ? "pallux-host" : "";
  h.address = address;
  h.error = error;
  return h;
}

class HostAddress : public ::testing::TestWithParam<HostCase> {
 protected:
  // The lookup outlives the test and its lambda refers to this test's case, so the usual host goes
  // back in.
  void TearDown() override { setHostLookup(testHost); }
};

TEST_P(HostAddress, FillsTheRecordAndTheText) {
  const HostCase& c = GetParam();
  setHostLookup([&c] { return c.host; });
  PxcHostAddress record;
  // Filled with non-zero bytes, so an expected "" shows that the call wrote the terminator itself.
  std::memset(&record, 'X', sizeof record);
  DebugCapture debug;
  EXPECT_EQ(PxcGetIP(&record), c.result);
  EXPECT_STREQ(record.hostName, c.hostName);
  EXPECT_STREQ(record.address, c.address);
  EXPECT_EQ(record.addressOrError, c.addressOrError);
  EXPECT_STREQ(record.versionTag, "Ovra 2.2.2");
  EXPECT_EQ(debug.text(), c.debug);

  char text[32];
  std::memset(text, 'X', sizeof text);
  EXPECT_EQ(PxcGetTextIP(text), text);
  EXPECT_STREQ(text, c.textIp);
}

// 0xC0A8010A splits into C0.A8.01.0A, which is 192.168.1.10. SocketsDoNotStart scripts error 0 yet
// expects 127, so that code is not taken from the lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddress,
    ::testing::Values(HostCase{"Found", host(true, true, htonl(0xC0A8010A), 0), 0, "pallux-host",
                               "192.168.1.10", htonl(0xC0A8010A), "192.168.1.10", ""},
                      HostCase{"NoAddress", host(true, true, std::nullopt, 11004), 0, "pallux-host",
                               "", 0, "none",
                               "GetHostByName failed and returned NULL\nerror = 11004\n"},
                      HostCase{"NoHostName", host(true, false, std::nullopt, 10093), 0xFFFF, "", "",
                               10093, "none", ""},
                      HostCase{"SocketsDoNotStart", host(false, true, std::nullopt, 0), 0xFFFF, "",
                               "", 127, "none", ""}),
    [](const auto& info) { return info.param.name; });

TEST(HostAddressIpx, WritesNothingAndReturnsOne) {
  char out[8];
  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(PxCGetIPX(out), 1u);
  // Compared by length, since an untouched buffer has no terminator.
  EXPECT_EQ(std::string(out, sizeof out), std::string(8, 'X'));
}

}  // namespace
}  // namespace pallux::snmp
