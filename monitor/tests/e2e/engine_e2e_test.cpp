// The engine against net-snmp's snmpd serving a printer fixture, and traps sent with snmptrap:
// polls and the console text, the trap-destination entry, a restart, status notifications, the
// trap queue, and an agent that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "monitor/dialogs/event_popup.h"
#include "monitor/dialogs/main_dialog.h"
#include "monitor/dialogs/status_lists.h"
#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/ui/core/qt_app.h"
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

using pallux::testing::freeUdpPort;

// Handles messages until the condition holds or about ten seconds have passed.
bool pumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    testing::pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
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
  }

  EngineRoot root_;
  std::unique_ptr<SWG_CEngine> engine_;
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
    root_.ui->popUps.clear();
    engine_->pendingShowCommand = kShowNone;
    ASSERT_EQ(engine_->OpenStatusSession(), 1);
    engine_->CheckPrinterStatus();
    EXPECT_EQ(root_.ui->popUps, c.popUps);
    EXPECT_EQ(engine_->pendingShowCommand, c.show);
    EXPECT_EQ(root_.ui->updates.back(), kUpdateAll);
  }
}

TEST_F(EngineE2e, ATrapFromSnmptrapBecomesALoggedAndNotifiedEvent) {
  PrinterAgent agent(root_.root.path() / "agent", fixture("00"));
  ASSERT_TRUE(agent.ready());
  EngineRoot::writeDescription(24);
  std::string log = root_.environment.dataFolder + "\\e2e.log";
  root_.setLogPath(log);
  start(agent.address());
  ASSERT_EQ(engine_->ProcessStartCommand(), 1);
  SWG_CEventAgent* jam = engine_->categories().Get(0)->GetAgent(4);
  ASSERT_STREQ(jam->name(), "EventAgent_Critical_PaperJam");
  jam->notification->flags = kNotifyPopUp | kNotifyRestore;
  ASSERT_EQ(engine_->OpenTrapSession(), 1);
  ASSERT_EQ(std::system(testing::paperJamTrapCommand(trapPort_).c_str()), 0);
  MSG m{};
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);
  while (engine_->dataManager().Events().empty() && GetMessageA(&m, nullptr, 0, 0)) {
    if (m.message == WM_TIMER && m.wParam == guard) break;
    DispatchMessageA(&m);
  }
  KillTimer(nullptr, guard);
  ASSERT_EQ(engine_->dataManager().Events().size(), 1u) << "no event from the trap";
  EXPECT_STREQ(engine_->dataManager().Events().front()->agent->name(),
               "EventAgent_Critical_PaperJam");
  // The log entry: the time of writing, the title, an empty line.
  std::ifstream in(pallux::fs::toNative(log));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(" -- "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nBourrage papier\r\n\r\n\r\n"), std::string::npos) << text;
  // The main dialog plays what waits to be notified: the pop-up and the restored window.
  while (SWG_EventRef e = engine_->dataManager().PopNotification()) e->Command(kEvtNotify, nullptr);
  EXPECT_EQ(root_.ui->popUps, std::vector<std::string>{"Bourrage papier"});
  EXPECT_EQ(root_.ui->restores, 1);
}

// The whole monitor in its main window: a paper jam sent by the printer is shown in the events
// list and in the pop-up; the printer clears it and the panel follows at the next refresh; the
// event leaves the list once its lifetime has passed.
TEST_F(EngineE2e, TheMainWindowShowsAPaperJamUntilItsLifetimeAndThePanelFollowsThePrinter) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(ui::ensureQtApplication());
  std::string jammed =
      ".1.3.6.1.2.1.25.3.2.1.5.1 integer 5\n"
      ".1.3.6.1.2.1.25.3.5.1.2.1 octet 04\n"
      ".1.3.6.1.2.1.43.16.5.1.2.1.1 string BOURRAGE PAPIER\n"
      ".1.3.6.1.2.1.43.16.5.1.2.1.2 string OUVRIR CAPOT\n"
      "writable .1.3.6.1.2.1.25.3\n"
      "writable .1.3.6.1.2.1.43.16\n";
  for (int row = 1; row <= 32; ++row)
    jammed += kTrapDestinations + std::to_string(row) + " ipaddress 0.0.0.0\n";
  jammed += "writable .1.3.6.1.4.1.1205.6.17\n";
  PrinterAgent agent(root_.root.path() / "agent", jammed);
  ASSERT_TRUE(agent.ready());
  EngineRoot::writeDescription(24, {}, "PX-2400");
  root_.addPrinter("Office", agent.address());
  {
    // The paper jam pops up and stays three seconds in the list (kept in the state file).
    auto settings = root_.created("_{Office}_ NORMAL");
    SWG_CEventAgent* jam = settings->categories().Get(0)->GetAgent(4);
    ASSERT_STREQ(jam->name(), "EventAgent_Critical_PaperJam");
    jam->notification->flags = kNotifyPopUp;
    jam->lifetime = CTimeSpan(3);
  }
  // As statwatch runs it: the start command, then the main window.
  auto engine = root_.engine("_{Office}_ NORMAL");
  ASSERT_EQ(engine->ProcessStartCommand(), 1);
  SWG_CMainStatusDlg dialog(*engine);
  struct Seen {
    std::vector<std::string> panelAtStart, panelCleared;
    int rowsAfterTrap = -1, rowsAfterLifetime = -1;
    std::string rowAgent;
    bool popUp = false;
  } seen;
  std::string trap = testing::paperJamTrapCommand(trapPort_);
  std::string clear = "snmpset -Ln -v 1 -c plovtas " + agent.address() +
                      " .1.3.6.1.2.1.43.16.5.1.2.1.1 s PRET"
                      " .1.3.6.1.2.1.43.16.5.1.2.1.2 s ''"
                      " .1.3.6.1.2.1.25.3.5.1.2.1 x 00"
                      " .1.3.6.1.2.1.25.3.2.1.5.1 i 2 >/dev/null";
  // Starts once the window is up and the first poll and the sessions are done (a timer can
  // fire while a poll waits for its answer).
  static std::function<void()> act;
  static std::function<bool()> ready;
  ready = [&] {
    return dialog.GetSafeHwnd() != nullptr && engine->statusRecord() != nullptr &&
           SWG_CEngine::busyFlag() == 0;
  };
  act = [&] {
    HWND d = dialog.GetSafeHwnd();
    seen.panelAtStart = {std::string(dialog.panelLine(0)), std::string(dialog.panelLine(1))};
    ASSERT_EQ(std::system(trap.c_str()), 0);
    pumpUntil([&] { return dialog.eventsList().GetCount() > 0; });
    seen.rowsAfterTrap = dialog.eventsList().GetCount();
    if (auto* row = static_cast<SWG_CEventsListBoxItem*>(dialog.eventsList().GetItem(0)))
      seen.rowAgent = row->event()->agent->name();
    seen.popUp = IsEventPopupOpen();
    // The printer clears the jam; a refresh reads it.
    ASSERT_EQ(std::system(clear.c_str()), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
    pumpUntil([&] { return std::string(dialog.panelLine(0)) == "PRET"; });
    seen.panelCleared = {std::string(dialog.panelLine(0)), std::string(dialog.panelLine(1))};
    pumpUntil([&] { return dialog.eventsList().GetCount() == 0; });
    seen.rowsAfterLifetime = dialog.eventsList().GetCount();
    SendMessageA(d, WM_CLOSE, 0, 0);
  };
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!act || !ready()) return;
    KillTimer(nullptr, id);
    auto run = std::move(act);
    act = nullptr;
    run();
  });
  dialog.DoModal();
  // The pop-up went with the main window (it would have reported its closing to it).
  EXPECT_FALSE(IsEventPopupOpen());
  engine->Destroy();
  if (engine->statusRecord()) PxcCloseSNMP(engine->statusRecord());
  if (engine->trapRecord()) PxcCloseSNMP(engine->trapRecord());
  PxcCleanupSNMP();
  EXPECT_EQ(seen.panelAtStart, (std::vector<std::string>{"BOURRAGE PAPIER", "OUVRIR CAPOT"}));
  EXPECT_EQ(seen.rowsAfterTrap, 1);
  EXPECT_EQ(seen.rowAgent, "EventAgent_Critical_PaperJam");
  EXPECT_TRUE(seen.popUp);
  EXPECT_EQ(seen.panelCleared, (std::vector<std::string>{"PRET", ""}));
  EXPECT_EQ(seen.rowsAfterLifetime, 0);
}

TEST_F(EngineE2e, AnAgentThatDoesNotAnswerKeepsTheMonitorResponsive) {
  snmp::testing::RacingClock racing;  // reply timers run out without real waiting
  start("127.0.0.1:" + std::to_string(freeUdpPort()));
  base::setClock(&racing);
  // A report queued before the poll, whose processing is asked for by a message that the poll
  // takes while it waits.
  engine_->trapReports().push_back(SWG_CTrapReport{});
  PostMessageA(engine_->GetSafeHwnd(), WM_SWG_PROCESS_TRAPS, 0, 0);
  LRESULT result = engine_->RequestRefresh();
  base::setClock(nullptr);
  EXPECT_EQ(result, 0);
  // Taken inside a request, it waited for the lock to be free, then ran.
  EXPECT_EQ(engine_->trapReports().size(), 1u);
  testing::pump();
  EXPECT_TRUE(engine_->trapReports().empty());
  ASSERT_FALSE(root_.ui->statusLines.empty());
  EXPECT_EQ(root_.ui->statusLines.back(), "Absence de r\xE9ponse de l'imprimante");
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
