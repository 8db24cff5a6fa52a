// The engine against net-snmp's snmpd serving a printer fixture, and traps sent with snmptrap:
// polls and the console text, the trap-destination entry, a restart, status notifications, the
// trap queue, and an agent that does not answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/fs/profile.h"
#include "tests/support/printer_agent.h"

namespace pallux::monitor {
namespace {

using pallux::testing::PrinterAgent;
using testing::EngineRoot;

constexpr const char* kTrapDestinations = ".1.3.6.1.4.1.1205.6.17.1.2.";

// A printer that is warning (device status 3) with the error-state octet given, two console
// lines, and a trap-destination table whose first row holds another host.
std::string fixture(const char* errorOctet) {
  std::string f = ".1.3.6.1.2.1.25.3.2.1.5.1 integer 3\n";
  f += std::string(".1.3.6.1.2.1.25.3.5.1.2.1 octet ") + errorOctet + "\n";
  f += ".1.3.6.1.2.1.43.16.5.1.2.1.1 string PRET\n";
  f += ".1.3.6.1.2.1.43.16.5.1.2.1.2 string Bac 2 vide\n";
  for (int row = 1; row <= 32; ++row)
    f += kTrapDestinations + std::to_string(row) + " ipaddress " +
         (row == 1 ? "10.0.0.5" : "0.0.0.0") + "\n";
  f += "writable .1.3.6.1.4.1.1205.6.17\n";
  return f;
}

std::uint16_t freeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// How many times this host was written into the table (the agent's log of SETs).
int destinationWrites(const PrinterAgent& agent) {
  std::string log = agent.setLog();
  int n = 0;
  for (auto at = log.find("192.0.2.10"); at != std::string::npos;
       at = log.find("192.0.2.10", at + 1))
    ++n;
  return n;
}

class EngineE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    snmp::testing::attachModule();
    // One trap port for the whole program: the trap helper keeps the port it started with.
    static const std::uint16_t port = freeUdpPort();
    trapPort_ = port;
    ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(trapPort_).c_str(), 1);
    SWG_CEngine::expectedUpTime() = 0;
  }
  void TearDown() override {
    if (engine_) {
      if (engine_->statusRecord()) PxcCloseSNMP(engine_->statusRecord());
      if (engine_->trapRecord()) PxcCloseSNMP(engine_->trapRecord());
      PxcCleanupSNMP();
      engine_.reset();
    }
  }
  void start(const std::string& address) {
    root_.addPrinter("Office", address);
    engine_ = root_.created("_{Office}_ NORMAL");
    engine_->popUp = [this](const CString& text) { popUps_.emplace_back(text); };
  }

  EngineRoot root_;
  std::unique_ptr<SWG_CEngine> engine_;
  std::vector<std::string> popUps_;
  std::uint16_t trapPort_ = 0;
};

TEST_F(EngineE2e, PollReadsTheConsoleTextAndARestartRegistersAgain) {
  PrinterAgent agent(root_.root.path() / "agent", fixture("00"));
  ASSERT_TRUE(agent.ready());
  start(agent.address());
  ASSERT_FALSE(engine_->isLocal());
  EXPECT_EQ(std::string(engine_->printerAddress()), agent.address());

  engine_->AnalizeAndRefresh(true);
  EXPECT_EQ(std::string(engine_->dataManager().GetPanelLine(0)), "PRET");
  EXPECT_EQ(std::string(engine_->dataManager().GetPanelLine(1)), "Bac 2 vide");
  EXPECT_EQ(root_.ui->updates.back(), kUpdatePanel);
  EXPECT_GT(SWG_CEngine::expectedUpTime(), 0);  // the first poll only stores the up-time

  ASSERT_EQ(engine_->OpenTrapSession(), 1);
  ASSERT_EQ(engine_->OpenStatusSession(), 1);
  EXPECT_EQ(destinationWrites(agent), 1);
  EXPECT_NE(agent.setLog().find(std::string(kTrapDestinations).substr(1) + "2 "), std::string::npos)
      << agent.setLog();

  // A second poll soon after: no restart.
  EXPECT_EQ(engine_->RequestRefresh(), 1);
  EXPECT_EQ(destinationWrites(agent), 1);

  // The agent counted far less than the time that passed: it restarted and forgot this host.
  SWG_CEngine::expectedUpTime() += 100000;
  EXPECT_EQ(engine_->RequestRefresh(), 1);
  EXPECT_EQ(destinationWrites(agent), 2);
  EXPECT_LT(SWG_CEngine::expectedUpTime(), 100000);
  EXPECT_EQ(std::string(engine_->dataManager().GetPanelLine(0)), "PRET");
}

TEST_F(EngineE2e, DeviceStatusNotifiesTheFirstErrorBitAsConfigured) {
  struct Case {
    const char* octet;
    const char* setting;  // of the offline key
    std::vector<std::string> popUps;
    int show;
  };
  const Case cases[] = {
      {"06", "2,NONE", {"Imprimante hors ligne"}, kShowNone},  // offline comes before jam
      {"06", nullptr, {}, kShowRestore},                       // unset: restore the window
      {"06", "4,NONE", {}, kShowRestore},
      {"40", "2,NONE", {}, kShowNone},  // no paper counts only on a model with "24"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.octet);
    PrinterAgent agent(root_.root.path() / ("agent" + std::string(c.octet)), fixture(c.octet));
    ASSERT_TRUE(agent.ready());
    if (!engine_) start(agent.address());
    std::string ini = root_.environment.dataFolder + "\\STWMNSET.INI";
    WritePrivateProfileStringA("Office", "IDS_EVENT_SERIOUS_OFFLINE", c.setting, ini.c_str());
    WritePrivateProfileStringA("Office", "IDS_EVENT_CRITICAL_PAPER_JAM", "2,NONE", ini.c_str());
    HANDLE h = EngineRoot::openForChange("Office");
    root_.settings.SetString(h, DB_STORE_PRINTER, "LogicalPrinter", "IP", agent.address().c_str());
    ClosePrinter(h);
    popUps_.clear();
    engine_->pendingShowCommand = kShowNone;
    ASSERT_EQ(engine_->OpenStatusSession(), 1);
    engine_->CheckPrinterStatus();
    EXPECT_EQ(popUps_, c.popUps);
    EXPECT_EQ(engine_->pendingShowCommand, c.show);
    EXPECT_EQ(root_.ui->updates.back(), kUpdateAll);
  }
}

TEST_F(EngineE2e, TrapsFromSnmptrapReachTheEngineQueue) {
  PrinterAgent agent(root_.root.path() / "agent", fixture("00"));
  ASSERT_TRUE(agent.ready());
  start(agent.address());
  ASSERT_EQ(engine_->OpenTrapSession(), 1);
  std::string cmd = "snmptrap -Ln -c zorbit -v 2c 127.0.0.1:" + std::to_string(trapPort_) +
                    " 1000 1.3.6.1.2.1.43.18.2.0.1"
                    " 1.3.6.1.2.1.43.18.1.1.1.1.7 i 7 1.3.6.1.2.1.43.18.1.1.2.1.7 i 3"
                    " 1.3.6.1.2.1.43.18.1.1.4.1.7 i 8 1.3.6.1.2.1.43.18.1.1.5.1.7 i 1"
                    " 1.3.6.1.2.1.43.18.1.1.6.1.7 i 4 1.3.6.1.2.1.43.18.1.1.7.1.7 i 8";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  MSG m{};
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
  while (engine_->trapReports().empty() && GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && m.wParam == guard) break;
    DispatchMessageA(&m);
  }
  KillTimer(nullptr, guard);
  ASSERT_EQ(engine_->trapReports().size(), 1u);
  const PxcTrapReport& r = engine_->trapReports().front().report;
  EXPECT_EQ(+r.trapType, 3);
  EXPECT_EQ(+r.alertLocation, 4);
  EXPECT_EQ(+r.alertCode, 8);
  EXPECT_STREQ(r.sourceAddress, "127.0.0.1");
}

TEST_F(EngineE2e, AnAgentThatDoesNotAnswerKeepsTheMonitorResponsive) {
  snmp::testing::RacingClock racing;  // reply timers run out without real waiting
  start("127.0.0.1:" + std::to_string(freeUdpPort()));
  base::setClock(&racing);
  // A message posted before the poll is handled while the poll waits.
  bool handled = false;
  engine_->onTrapReports = [&](SWG_CEngine&) { handled = true; };
  PostMessageA(engine_->GetSafeHwnd(), WM_SWG_PROCESS_TRAPS, 0, 0);
  LRESULT result = engine_->RequestRefresh();
  base::setClock(nullptr);
  EXPECT_EQ(result, 0);
  // Taken inside a request, it waited for the lock to be free, then ran.
  testing::pump();
  EXPECT_TRUE(handled);
  ASSERT_FALSE(root_.ui->statusLines.empty());
  EXPECT_EQ(root_.ui->statusLines.back(), "Absence de réponse de l'imprimante");
  EXPECT_EQ(engine_->pendingShowCommand, kShowRestore);
  EXPECT_EQ(std::string(engine_->dataManager().GetPanelLine(0)), "");
  EXPECT_EQ(SWG_CEngine::busyFlag(), 0);
  // A poll asked for while one is in progress returns at once.
  SWG_CEngine::busyFlag() = 1;
  EXPECT_EQ(engine_->RequestRefresh(), 0);
  SWG_CEngine::busyFlag() = 0;
}

}  // namespace
}  // namespace pallux::monitor
