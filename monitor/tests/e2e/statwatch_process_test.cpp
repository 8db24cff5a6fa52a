// statwatch as a program: one monitor per printer (a second start hands its command line over
// and ends), monitors of two printers side by side, the command words in a new and in a
// running monitor, and settings made in the dialogs surviving a restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QWidget>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "monitor/app/statwatch_app.h"
#include "monitor/dialogs/condition_row.h"
#include "monitor/dialogs/event_configuration_dialog.h"
#include "monitor/dialogs/settings_dialog.h"
#include "monitor/tests/engine_support.h"
#include "platform/framework/file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/qt_app.h"
#include "tests/support/printer_agent.h"
#include "tests/support/spawn.h"

namespace pallux::monitor {
namespace {

using testing::click;
using testing::EngineRoot;
using testing::whenUp;

// A press at x of the condition row showing the agent with that title.
void pressCondition(SWG_CEventConfigurationDlg& configuration, unsigned titleId, int x) {
  PX_COwnerDrawListBox& list = configuration.conditions();
  // A row knows where its settings button is once it has been drawn.
  ui::widgetOf(list)->grab();
  for (int i = 0; i < list.GetCount(); ++i) {
    auto* row = static_cast<SWG_CEventListBoxItem*>(list.GetItem(i));
    if (row->agent().titleId != titleId) continue;
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(x < 0 ? r.right + x : r.left + x, r.top + 3));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(0, r.top + 3));
    return;
  }
  ADD_FAILURE() << "no row for " << titleId;
}

class StatwatchProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The monitors' debugger output is what the tests read.
    ::setenv("PALLUX_DEBUG_OUTPUT", "stderr", 1);
    root_.addPrinter("Office");
    root_.addPrinter("Lab");
  }
  void TearDown() override {
    for (pid_t pid : running_) {
      ::kill(pid, SIGTERM);
      pallux::testing::waitExitCode(pid);
    }
  }
  // Starts statwatch with the command line; its debugger output goes to log.
  pid_t start(const std::string& commandLine, const std::string& log) {
    std::string program = (pallux::testing::driverDir() / "statwatch").string();
    // Each word quoted for the shell (the tests' words hold no quote).
    std::string quoted = "'";
    for (char c : commandLine) quoted += c == ' ' ? std::string("' '") : std::string(1, c);
    quoted += "'";
    return pallux::testing::spawnProgram(
        "/bin/sh", {"-c", "exec '" + program + "' " + quoted + " 2>>'" + log + "'"});
  }
  // Runs statwatch to its end; its exit code, or -1 when it was still running after 20 s.
  int run(const std::string& commandLine) {
    pid_t pid = start(commandLine, (root_.root.path() / "short.log").string());
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0) ADD_FAILURE() << read((root_.root.path() / "short.log").string());
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGTERM);
    pallux::testing::waitExitCode(pid);
    return -1;
  }
  // Starts a monitor that stays and waits for its main window.
  HWND open(const std::string& commandLine, const std::string& printer, std::string* log) {
    *log = (root_.root.path() / (printer + ".log")).string();
    running_.push_back(start(commandLine, *log));
    return waitForWindow(printer);
  }
  static HWND waitForWindow(const std::string& printer) {
    for (int i = 0; i < 200; ++i) {
      if (HWND w = FindWindowA(nullptr, ("Statwatch - " + printer).c_str())) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Waits until the log holds the text.
  static bool logged(const std::string& path, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (read(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits up to ten seconds for the condition.
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 100; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // A ready printer with two console lines and an empty trap-destination table.
  static std::string printerFixture() {
    std::string fixture =
        ".1.3.6.1.2.1.25.3.2.1.5.1 integer 2\n"
        ".1.3.6.1.2.1.25.3.5.1.2.1 octet 00\n"
        ".1.3.6.1.2.1.43.16.5.1.2.1.1 string PRET\n"
        ".1.3.6.1.2.1.43.16.5.1.2.1.2 string A4\n";
    for (int row = 1; row <= 32; ++row)
      fixture += ".1.3.6.1.4.1.1205.6.17.1.2." + std::to_string(row) + " ipaddress 0.0.0.0\n";
    return fixture + "writable .1.3.6.1.4.1.1205.6.17\n";
  }
  // Once the running monitor has registered for traps (it has written itself into the
  // printer's table), the printer sends a paper jam; the pop-up it opens, or null.
  static HWND paperJamPopUp(const pallux::testing::PrinterAgent& agent, std::uint16_t port,
                            const std::string& log) {
    if (!waitFor([&] { return !agent.setLog().empty(); })) {
      ADD_FAILURE() << "no trap registration\n" << read(log);
      return nullptr;
    }
    if (std::system(testing::paperJamTrapCommand(port).c_str()) != 0) return nullptr;
    HWND popup = nullptr;
    waitFor([&] { return (popup = FindWindowA(nullptr, "Etat")) != nullptr; });
    return popup;
  }
  std::string ini() const { return root_.environment.dataFolder + "\\STWMNSET.INI"; }
  std::string entry(const char* printer) const {
    char value[300] = {};
    GetPrivateProfileStringA(printer, "IDXFileName", "PX_NONE", value, sizeof value, ini().c_str());
    return value;
  }

  EngineRoot root_;
  std::vector<pid_t> running_;
};

TEST_F(StatwatchProcess, ASecondStartForThePrinterHandsOverAndEndsWhileAnotherPrinterRuns) {
  std::string officeLog, labLog;
  HWND office = open("_{Office}_ NORMAL", "Office", &officeLog);
  ASSERT_NE(office, nullptr) << read(officeLog);
  EXPECT_NE(entry("Office"), "PX_NONE");

  EXPECT_EQ(run("_{Office}_ NORMAL"), 0);
  EXPECT_EQ(run("_{Office}_ JOB_STARTED 12 Quarterly report.doc"), 0);
  EXPECT_TRUE(logged(officeLog, "AnalizeData called from SWG_CDataManager::AddJob"));
  // DELETE handed to a running monitor only restores its window: the entry stays.
  EXPECT_EQ(run("_(Office)_ DELETE"), 0);
  EXPECT_NE(entry("Office"), "PX_NONE");
  EXPECT_EQ(::kill(running_.front(), 0), 0) << "the first monitor still runs";

  HWND lab = open("_{Lab}_ JOB_STARTED 3 Plan.pdf", "Lab", &labLog);
  ASSERT_NE(lab, nullptr);
  EXPECT_NE(lab, office);
  EXPECT_EQ(::kill(running_.back(), 0), 0);
}

// The starts that come with a print job: the monitor opens minimised and goes away by itself
// once the last of its jobs has ended, unless the user has had it open in the meantime. A
// handover that finds no running monitor opens a new one, which stays (run gives -1), so each
// handover that gives 0 shows that the first monitor still ran.
TEST_F(StatwatchProcess, AMonitorStartedForAJobOpensMinimisedAndEndsAfterItsLastJob) {
  const std::string printer = "Office 2nd floor";
  const std::string marks = "_{" + printer + "}_ ";
  pid_t add = pallux::testing::spawnProgram((pallux::testing::driverDir() / "pallux").string(),
                                            {"printer", "add", printer, "--model", "PX-5200"});
  ASSERT_EQ(pallux::testing::waitExitCode(add), 0);

  std::string log;
  ASSERT_NE(open(marks + "JOB_STARTED 12 Rapport annuel.doc", printer, &log), nullptr);
  pid_t monitor = running_.back();
  EXPECT_TRUE(logged(log, "Main window minimised\n")) << read(log);
  EXPECT_EQ(run(marks + "JOB_STARTED 13 Plan.pdf"), 0);
  EXPECT_EQ(run(marks + "JOB_DELETE 12"), 0);
  // Through the handovers the window stayed minimised.
  std::string shown = read(log);
  EXPECT_EQ(shown.find("Main window restored", shown.find("Main window minimised")),
            std::string::npos)
      << shown;
  EXPECT_EQ(run(marks + "JOB_DELETE 13"), 0) << "one job was left";
  int code = -1;
  bool ended = waitFor([&] {
    int status = 0;
    if (::waitpid(monitor, &status, WNOHANG) != monitor) return false;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  });
  ASSERT_TRUE(ended) << "the last job's end ends the monitor\n" << read(log);
  EXPECT_EQ(code, 0);
  std::erase(running_, monitor);

  // Restored by the user (here by a start from the printers folder), it stays after the last job.
  std::ofstream(log, std::ios::trunc).close();
  ASSERT_NE(open(marks + "JOB_STARTED 14 Notes.txt", printer, &log), nullptr);
  EXPECT_TRUE(logged(log, "Main window minimised\n"));
  EXPECT_EQ(run(marks + "NORMAL"), 0);
  EXPECT_TRUE(waitFor([&] {
    std::string text = read(log);
    std::size_t minimised = text.find("Main window minimised");
    return minimised != std::string::npos &&
           text.find("Main window restored", minimised) != std::string::npos;
  })) << read(log);
  EXPECT_EQ(run(marks + "JOB_DELETE 14"), 0);
  EXPECT_EQ(run(marks + "NORMAL"), 0) << "the restored monitor still runs";
}

TEST_F(StatwatchProcess, TheRunningMonitorAnswersOnlyTheHandshake) {
  std::string log;
  HWND office = open("_{Office}_ NORMAL", "Office", &log);
  ASSERT_NE(office, nullptr);
  std::string text = "_{Office}_ NORMAL";
  COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() + 1), text.data()};
  EXPECT_EQ(SendMessageA(office, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
            SWG_COPYDATA_ACK);
  // A block without a terminating zero is read no further than its length.
  std::string unterminated(600, 'x');
  COPYDATASTRUCT raw{0, 3, unterminated.data()};
  EXPECT_EQ(SendMessageA(office, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&raw)), SWG_COPYDATA_ACK);
}

TEST_F(StatwatchProcess, CommandWordsInANewMonitor) {
  // Index entries and state files as the words leave them.
  EXPECT_EQ(run("_{Lab}_ ADD_NEW_SWG"), 0);
  std::string labState = entry("Lab");
  ASSERT_NE(labState, "PX_NONE");

  struct Case {
    const char* word;
    bool replacesState;
  };
  const Case cases[] = {{"QUEUE_CHANGED", false},
                        {"PORT_CHANGED", false},
                        {"ADD_NEW_SWG", false},
                        {"NEW_STATWATCH_VERSION", true},
                        // Without a word it understands, the monitor keeps a saved state.
                        {"", false},
                        {"normal", false}};
  for (const auto& c : cases) {
    CFile f(labState.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write("old", 3);
    f.Close();
    EXPECT_EQ(run(std::string("_{Lab}_ ") + c.word), 0) << c.word;
    CFile back(labState.c_str(), CFile::modeRead);
    EXPECT_EQ(back.GetLength() != 3, c.replacesState) << c.word;
  }

  EXPECT_EQ(run("_{Lab}_ DELETE"), 0);
  EXPECT_EQ(entry("Lab"), "PX_NONE");
  EXPECT_EQ(GetFileAttributesA(labState.c_str()), 0xFFFFFFFFu);

  // A name the marks could not carry back is refused, with a word, before anything is made.
  ::setenv("PALLUX_MESSAGE_BOX_ANSWER", "1", 1);
  const std::string log = (root_.root.path() / "short.log").string();
  EXPECT_EQ(run("_{La}_b)_ NORMAL"), 0);
  ::unsetenv("PALLUX_MESSAGE_BOX_ANSWER");
  EXPECT_NE(read(log).find("MessageBox: Statwatch - La}_b: Le nom d'imprimante \xC2\xAB La}_b "
                           "\xC2\xBB contient"),
            std::string::npos)
      << read(log);
  EXPECT_EQ(entry("La}_b"), "PX_NONE");
}

TEST_F(StatwatchProcess, APrinterThatIsGoneIsToldAndItsEntryRemoved) {
  // The index knows "Gone", the spooler does not.
  std::string state = root_.environment.dataFolder + "\\SWG7.IDX";
  WritePrivateProfileStringA("Gone", "IDXFileName", state.c_str(), ini().c_str());
  ::setenv("PALLUX_MESSAGE_BOX_ANSWER", "1", 1);
  std::string log = (root_.root.path() / "short.log").string();
  EXPECT_EQ(run("_{Gone}_ NORMAL"), 0);
  ::unsetenv("PALLUX_MESSAGE_BOX_ANSWER");
  EXPECT_NE(
      read(log).find("MessageBox: Statwatch - Gone: Cette imprimante a \xC3\xA9t\xC3\xA9 supprim"),
      std::string::npos)
      << read(log);
  EXPECT_EQ(entry("Gone"), "PX_NONE");
  // No window was opened for it.
  EXPECT_EQ(FindWindowA(nullptr, "Statwatch - Gone"), nullptr);
}

TEST_F(StatwatchProcess, ATrapReachesTheRunningMonitorWhichLogsAndNotifiesIt) {
  pallux::testing::PrinterAgent agent(root_.root.path() / "agent", printerFixture());
  ASSERT_TRUE(agent.ready());
  root_.addPrinter("Watched", agent.address());
  EngineRoot::writeDescription(24);
  std::string eventLog = root_.environment.dataFolder + "\\watched.log";
  root_.setLogPath(eventLog);
  // The paper-jam condition pops up a message (the monitor's state file carries the setting).
  {
    auto engine = root_.created("_{Watched}_ NORMAL");
    engine->categories().Get(0)->GetAgent(4)->notification->flags = kNotifyPopUp;
  }
  std::uint16_t port = pallux::testing::freeUdpPort();
  ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(port).c_str(), 1);
  ::setenv("PALLUX_MESSAGE_BOX_ANSWER", "1", 1);
  std::string log;
  HWND window = open("_{Watched}_ NORMAL", "Watched", &log);
  ::unsetenv("PALLUX_MESSAGE_BOX_ANSWER");
  ASSERT_NE(window, nullptr);
  // The running monitor's pop-up message "Etat" opens, and closes itself.
  ASSERT_NE(paperJamPopUp(agent, port, log), nullptr) << read(log);
  EXPECT_TRUE(waitFor([] { return FindWindowA(nullptr, "Etat") == nullptr; }))
      << "the pop-up closes five seconds after its text";
  std::string entries = read(pallux::fs::toNative(eventLog).string());
  EXPECT_NE(entries.find("\r\nBourrage papier\r\n\r\n\r\n"), std::string::npos) << entries;
  ::unsetenv("PALLUX_SNMP_TRAP_PORT");
}

// What the user sets in the dialogs is what the next start of statwatch works with: the paper
// jam's pop-up, a condition turned off, automatic refresh every 7 minutes.
TEST_F(StatwatchProcess, SettingsChangedInTheDialogsSurviveARestartOfStatwatch) {
  pallux::testing::PrinterAgent agent(root_.root.path() / "agent", printerFixture());
  ASSERT_TRUE(agent.ready());
  root_.addPrinter("Watched", agent.address());
  EngineRoot::writeDescription(24);
  constexpr unsigned kPaperJam = IDS_EVENT_CRITICAL_PAPER_JAM,
                     kCoverOpen = IDS_EVENT_CRITICAL_COVER_OPEN;
  auto agentTitled = [](SWG_CEngine& engine, unsigned titleId) -> SWG_CEventAgent* {
    SWG_CEventCategoryManager* critical = engine.categories().Get(0);
    for (std::size_t a = 0; a < critical->GetAgentCount(); ++a)
      if (critical->GetAgent(a)->titleId == titleId) return critical->GetAgent(a);
    return nullptr;
  };

  // The user's changes, in this process's dialogs.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(ui::ensureQtApplication());
  {
    auto engine = root_.created("_{Watched}_ NORMAL");
    ASSERT_NE(agentTitled(*engine, kCoverOpen), nullptr);
    ASSERT_NE(agentTitled(*engine, kPaperJam), nullptr);
    engine->categories().Get(0)->enabled = 1;
    agentTitled(*engine, kPaperJam)->notification->flags = kNotifyBeep;
    agentTitled(*engine, kCoverOpen)->SetEnabled(1);
    SWG_CEventConfigurationDlg configuration(*engine);
    whenUp("Configuration de notification d\x92\xE9tat", [&](HWND d) {
      whenUp("Etat: Bourrage papier", [](HWND m) {
        CheckDlgButton(m, IDC_BEEP, BST_UNCHECKED);  // beep off
        CheckDlgButton(m, IDC_POPUP, BST_CHECKED);   // pop-up on
        click(m, IDOK);
      });
      pressCondition(configuration, kPaperJam, -20);  // its settings button
      pressCondition(configuration, kCoverOpen, 5);   // its check: off
      click(d, IDOK);
    });
    EXPECT_EQ(configuration.DoModal(), IDOK);
    whenUp("Param\xE8tres Statwatch", [](HWND d) {
      CheckRadioButton(d, IDC_AUTOMATIC, IDC_ON_CLICK, IDC_AUTOMATIC);
      click(d, IDC_AUTOMATIC);
      SetDlgItemTextA(d, IDC_RATE, "7");
      click(d, IDOK);
    });
    SWG_CConfigureSWGSettings settings(*engine);
    EXPECT_EQ(settings.DoModal(), IDOK);
    EXPECT_EQ(agentTitled(*engine, kPaperJam)->notification->flags, kNotifyPopUp);
    EXPECT_EQ(agentTitled(*engine, kCoverOpen)->enabled, 0u);
  }

  // statwatch started again pops the paper jam up.
  std::uint16_t port = pallux::testing::freeUdpPort();
  ::setenv("PALLUX_SNMP_TRAP_PORT", std::to_string(port).c_str(), 1);
  std::string log;
  HWND window = open("_{Watched}_ NORMAL", "Watched", &log);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(paperJamPopUp(agent, port, log), nullptr) << read(log);
  ::unsetenv("PALLUX_SNMP_TRAP_PORT");
  ::kill(running_.back(), SIGTERM);
  pallux::testing::waitExitCode(running_.back());
  running_.pop_back();

  // And the settings read by a start are all still there.
  auto again = root_.created("_{Watched}_ NORMAL");
  EXPECT_EQ(agentTitled(*again, kPaperJam)->notification->flags, kNotifyPopUp);
  EXPECT_EQ(agentTitled(*again, kCoverOpen)->enabled, 0u);
  UINT minutes = 0;
  EXPECT_TRUE(again->GetAutoRefresh(&minutes));
  EXPECT_EQ(minutes, 7u);
  char entry[64] = {};
  GetPrivateProfileStringA("Watched", "IDS_EVENT_CRITICAL_PAPER_JAM", "", entry, sizeof entry,
                           ini().c_str());
  EXPECT_STREQ(entry, "2,NONE");
}

}  // namespace
}  // namespace pallux::monitor
