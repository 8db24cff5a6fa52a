// Start-up, sessions, the module's own window and the load-time SNMP switch.
#include <gtest/gtest.h>

#include "platform/loader/module.h"
#include "platform/ui/core/winuser.h"
#include "snmp/tests/snmpstat_support.h"

// Declared here so the tests can call the entry point directly and act out an unload and a load
// while the module stays in memory.
extern "C" BOOL PalluxDllMain(HMODULE module, DWORD reason, void* reserved);

namespace pallux::snmp {
namespace {

using namespace pallux::snmp::testing;

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PxcStartupSNMP(), 1u); }
  void TearDown() override { PxcCleanupSNMP(); }
};

TEST_F(Sessions, ACallersWindowMessageAndInstanceAreKept) {
  OwnedRecord owned;
  PxcMibReq& r = owned.record();
  r.message = 0x2401;
  r.instance = 0x77;
  ASSERT_EQ(PxcOpenSNMP(&r), 1u);
  // Unary plus hands over a copy of the value, because the EXPECT macros bind their arguments by
  // reference and the record's fields are packed.
  EXPECT_NE(+r.session, 0u);
  EXPECT_EQ(+r.trapSession, +r.session);
  EXPECT_EQ(+r.window, ui::handleValue(owned.window()));
  EXPECT_EQ(+r.message, 0x2401);
  EXPECT_EQ(+r.instance, 0x77u);
  PxcCloseSNMP(&r);
  EXPECT_TRUE(IsWindow(owned.window()));  // the caller's window is the caller's
}

TEST_F(Sessions, WindowZeroGetsTheModulesOwnWindowUntilClosed) {
  PxcMibReq r{};
  std::size_t windowsBefore = ui::windowCount();
  ASSERT_EQ(PxcOpenSNMP(&r), 1u);
  HWND own = ui::toHwnd(r.window);
  EXPECT_TRUE(IsWindow(own));
  EXPECT_EQ(r.message + 0u, WM_PXC_SNMP_RESPONSE);
  EXPECT_EQ(+r.instance,
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(moduleHandle())));
  EXPECT_EQ(GMibReq, &r);
  char title[32] = {};
  GetWindowTextA(own, title, sizeof title);
  EXPECT_STREQ(title, "OVRA SNMP");

  PxcCloseSNMP(&r);
  EXPECT_FALSE(IsWindow(own));
  // A zero window is what makes an open create one, so clearing it lets the same record be opened
  // again below.
  EXPECT_EQ(+r.window, 0u);
  EXPECT_EQ(+r.session, 0u);
  EXPECT_EQ(+r.trapSession, 0u);
  EXPECT_EQ(ui::windowCount(), windowsBefore);

  // The same record opened again gets a new window.
  ASSERT_EQ(PxcOpenSNMP(&r), 1u);
  EXPECT_TRUE(IsWindow(ui::toHwnd(r.window)));
  EXPECT_NE(ui::toHwnd(+r.window), own);
  PxcCloseSNMP(&r);
  EXPECT_EQ(ui::windowCount(), windowsBefore);
}

TEST_F(Sessions, ClosingAClosedRecordDoesNothing) {
  OwnedRecord owned;
  PxcMibReq& r = owned.record();
  ASSERT_EQ(PxcOpenSNMP(&r), 1u);
  EXPECT_EQ(PxcCloseSNMP(&r), 1u);
  // Taken after the first close, so the comparison shows what the second call alone does to the
  // record's bytes.
  PxcMibReq before = r;
  EXPECT_EQ(PxcCloseSNMP(&r), 0u);
  EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
}

// The own window's procedure hands timers and replies to the record it serves, the timer id
// whole, and passes every message on to the EDIT procedure.
TEST_F(Sessions, OwnWindowRoutesTimersAndRepliesToItsRecord) {
  PxcMibReq r{};
  ASSERT_EQ(PxcOpenSNMP(&r), 1u);
  HWND own = ui::toHwnd(r.window);
  // Kept aside because the timer checks overwrite the record's session; the real one must be back
  // before the reply and the close.
  const std::uint32_t session = r.session;
  r.session = 0x00123456;  // a timer id above 0xFFFF

  r.state = PXC_STATE_WAITING;
  // With its upper bits cut off the id no longer matches the session, so the wait goes on; the
  // whole id below ends it.
  SendMessageA(own, WM_TIMER, (0x00123456 + PXC_TIMER_BASE) & 0xFFFF, 0);
  EXPECT_EQ(+r.state, PXC_STATE_WAITING);
  SendMessageA(own, WM_TIMER, 0x00123456 + PXC_TIMER_BASE, 0);
  EXPECT_EQ(+r.state, PXC_STATE_ENDED);

  r.session = session;
  r.state = PXC_STATE_WAITING;
  {
    DebugCapture debug;
    // No request was sent, so there is no reply to fetch: the module reports the aborted receive
    // and ends the wait.
    SendMessageA(own, WM_PXC_SNMP_RESPONSE, 0, 0);
    EXPECT_EQ(debug.text(), "aborted Receive\n");
  }
  EXPECT_EQ(+r.state, PXC_STATE_ENDED);

  // Still an EDIT control underneath.
  SendMessageA(own, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
  char typed[16] = {};
  GetWindowTextA(own, typed, sizeof typed);
  EXPECT_STREQ(typed, "typed");
  PxcCloseSNMP(&r);
}

TEST(SnmpSwitch, AHostWithoutAnIpv4AddressSwitchesSnmpOffAtLoad) {
  HMODULE module = moduleHandle();
  ASSERT_NE(module, nullptr);
  // The lookup is exchanged between the two calls because the address decides the switch during
  // the attach; set afterwards it would come too late.
  auto reload = [module](HostLookup lookup) {
    PalluxDllMain(module, DLL_PROCESS_DETACH, nullptr);
    setHostLookup(std::move(lookup));
    return PalluxDllMain(module, DLL_PROCESS_ATTACH, nullptr);
  };
  // Loading still succeeds without an address; the effect shows later, when start-up and open
  // return 0 and session stays 0.
  ASSERT_TRUE(reload([] {
    HostInfo none = testHost();
    none.address.reset();
    return none;
  }));
  EXPECT_EQ(PxcStartupSNMP(), 0u);
  OwnedRecord owned;
  EXPECT_EQ(PxcOpenSNMP(&owned.record()), 0u);
  EXPECT_EQ(+owned.record().session, 0u);

  // The switch outlives this test, so the module is loaded again with the usual host for tests
  // that follow.
  ASSERT_TRUE(reload(testHost));
  EXPECT_EQ(PxcStartupSNMP(), 1u);
  EXPECT_EQ(PxcOpenSNMP(&owned.record()), 1u);
  PxcCloseSNMP(&owned.record());
  PxcCleanupSNMP();
}

TEST(SnmpSwitch, LoadAndUnloadAreAnnounced) {
  HMODULE module = moduleHandle();
  DebugCapture debug;
  // Detach comes first because the module is already attached; the attach after it leaves the
  // module loaded for other tests.
  PalluxDllMain(module, DLL_PROCESS_DETACH, nullptr);
  ASSERT_TRUE(PalluxDllMain(module, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(debug.text(),
            "SNMP DLLMain, DLL_PROCESS_DETACH\r\nSNMP DLLMain, DLL_PROCESS_ATTACH\r\n");
}

}  // namespace
}  // namespace pallux::snmp
