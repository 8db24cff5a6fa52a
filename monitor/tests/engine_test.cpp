// The engine without a network: its command line, deadlines, state file and user settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "monitor/src/command_line.h"
#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/base/wallclock.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/profile.h"

namespace pallux::monitor {
namespace {

using testing::EngineRoot;

// ---- command line ------------------------------------------------------------------------------

TEST(CommandLine, PrinterNameCommandWordAndJobArguments) {
  struct Case {
    const char* text;
    const char* printer;
    int code;
    std::vector<std::string> arguments;
  };
  // The command word is matched by its beginning and by letter case: NORMALITY counts as NORMAL
  // (103), while normal and NORM give 0. A name without its opening or closing mark leaves the
  // printer empty and the code 0. For the job commands the first argument ends at a space and the
  // second is the rest, so a document name keeps its own spaces; a missing argument comes back as
  // an empty string, not as a shorter list.
  const Case cases[] = {
      {"_{My Printer}_ NORMAL", "My Printer", 103, {}},
      {"_(My Printer)_   NORMAL", "My Printer", 103, {}},
      {"_{P}_ NORMALITY", "P", 103, {}},
      {"_{P}_ normal", "P", 0, {}},
      {"_{P}_ NORM", "P", 0, {}},
      {"_{P NORMAL", "", 0, {}},
      {"P NORMAL", "", 0, {}},
      {"_{P}_ ADD_NEW_SWG", "P", 100, {}},
      {"_{P}_ DELETE", "P", 101, {}},
      {"_{P}_ QUEUE_CHANGED", "P", 104, {}},
      {"_{P}_ PORT_CHANGED", "P", 105, {}},
      {"_{P}_ NEW_STATWATCH_VERSION", "P", 106, {}},
      {"_{P}_ JOB_STARTED 17 My report.doc", "P", 102, {"17", "My report.doc"}},
      {"_{P}_ JOB_DELETE 17", "P", 107, {"17", ""}},
      {"_{P}_ JOB_DELETE", "P", 107, {"", ""}},
      {"_{JOB_STARTED}_ JOB_STARTED 5 x", "JOB_STARTED", 102, {"_", "JOB_STARTED 5 x"}},
  };
  for (const auto& c : cases) {
    SWG_CCommandLine line(c.text);
    EXPECT_EQ(std::string(line.GetPrinterName()), c.printer) << c.text;
    EXPECT_EQ(line.GetCommandCode(), c.code) << c.text;
    std::vector<std::string> got;
    for (const auto& a : line.GetJobArguments().arguments()) got.emplace_back(a);
    EXPECT_EQ(got, c.arguments) << c.text;
  }
  // A name holding }_ or )_ is refused because the same marks end the name on the command line.
  // Brackets that no underscore follows may stay.
  EXPECT_FALSE(IsAcceptablePrinterName("a}_b"));
  EXPECT_FALSE(IsAcceptablePrinterName("a)_b"));
  EXPECT_TRUE(IsAcceptablePrinterName("Office (2nd floor)"));
}

// ---- deadlines ---------------------------------------------------------------------------------

class Deadlines : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both clocks must be in place before a test makes its engine: this one decides when timers
    // fall due, the wall clock gives the times that deadlines are counted from.
    base::setClock(&clock_);
    base::setWallClock(&wall_);
  }
  void TearDown() override {
    base::setClock(nullptr);
    base::setWallClock(nullptr);
  }
  // Moves both clocks on and handles the timers that fell due.
  void advance(int seconds) {
    // The virtual clock counts milliseconds. Widening before the multiplication keeps the product
    // out of int range limits. Both clocks move before the pump, so a timer handler sees the new
    // time on each of them.
    clock_.advance(static_cast<std::uint64_t>(seconds) * 1000);
    wall_.advanceSeconds(seconds);
    testing::pump();
  }
  // Counts the updates whose flags are exactly 1; an update that combines 1 with other flags is
  // not counted.
  std::size_t panelUpdates() const {
    return static_cast<std::size_t>(
        std::count(root_.ui->updates.begin(), root_.ui->updates.end(), 1u));
  }

  base::VirtualClock clock_;
  base::FixedWallClock wall_{1700000000};
  EngineRoot root_;
};

TEST_F(Deadlines, AutomaticRefreshFallsDueOnTheSixthTickOfFiftyNineSeconds) {
  root_.addPrinter("Local");
  root_.setUser("Local", "AutomaticRefresh", 1);
  root_.setUser("Local", "RefreshRate", 5);
  auto engine = root_.created("_{Local}_ NORMAL");
  ASSERT_TRUE(engine->deadlineActive(1));
  // Opening the dialog may already have asked for updates, so the test compares with this count
  // and not with zero.
  std::size_t before = panelUpdates();
  // The rate of 5 minutes is 300 s. Five ticks reach 5 * 59 = 295 s, still short of it; the sixth
  // reaches 354 s and refreshes.
  for (int tick = 1; tick <= 5; ++tick) {
    advance(59);
    EXPECT_EQ(panelUpdates(), before) << "tick " << tick;
  }
  advance(59);
  EXPECT_EQ(panelUpdates(), before + 1);
  EXPECT_TRUE(engine->deadlineActive(1));  // armed again for the next refresh
  // The next refresh is counted from the tick that handled the last one (354 s), not from the
  // moment it was due (300 s).
  EXPECT_EQ(engine->deadline(1), 1700000000 + 354 + 300);
}

TEST_F(Deadlines, TurningAutomaticRefreshOffKeepsTheExpiryDeadline) {
  root_.addPrinter("Local");
  auto engine = root_.created("_{Local}_ NORMAL");
  engine->SetAutoRefresh(true, 1);
  // Deadline 0 is the expiry and deadline 1 the refresh. Both are armed here, so that switching
  // the refresh off has something it could wrongly take with it.
  engine->SetDeadline(90, 0);
  engine->SetAutoRefresh(false, 1);
  EXPECT_FALSE(engine->deadlineActive(1));
  ASSERT_TRUE(engine->deadlineActive(0));
  advance(59);
  advance(31);
  // The expiry fell due at 90 s with no automatic refresh left; the analysis armed it again.
  EXPECT_TRUE(engine->deadlineActive(0));
  // The analysis ran at 90 s and found no event listed, so the new expiry lies 30 days after that
  // moment.
  EXPECT_EQ(engine->deadline(0), 1700000090 + 30 * 24 * 3600);
}

TEST_F(Deadlines, JobsOlderThanTwentyMinutesAreForgotten) {
  root_.addPrinter("Local");
  auto engine = root_.created("_{Local}_ JOB_STARTED 12 Report.doc");
  ASSERT_EQ(engine->dataManager().GetJobCount(), 1u);
  EXPECT_EQ(engine->dataManager().GetJob(0)->spoolerJob, 12);
  EXPECT_EQ(engine->pendingShowCommand, kShowMinimize);
  // The age limit is inclusive: a job of exactly 1200 s stays, one of 1201 s goes. NORMAL adds no
  // job itself, so the count shows just what the command's analysis removed.
  wall_.set(1700000000 + 20 * 60);
  engine->ProcessCommand("_{Local}_ NORMAL");
  EXPECT_EQ(engine->dataManager().GetJobCount(), 1u);
  wall_.set(1700000000 + 20 * 60 + 1);
  engine->ProcessCommand("_{Local}_ NORMAL");
  EXPECT_EQ(engine->dataManager().GetJobCount(), 0u);
}

// ---- state and settings ------------------------------------------------------------------------

std::vector<char> fileBytes(const std::string& windowsPath) {
  CFile f(windowsPath.c_str(), CFile::modeRead | CFile::shareDenyNone);
  std::vector<char> b(static_cast<std::size_t>(f.GetLength()));
  if (!b.empty()) f.Read(b.data(), static_cast<UINT>(b.size()));
  return b;
}

void writeBytes(const std::string& windowsPath, const std::vector<char>& bytes) {
  // Creating the file truncates it, so an empty vector leaves an empty file and not the earlier
  // content.
  CFile f(windowsPath.c_str(), CFile::modeCreate | CFile::modeWrite);
  if (!bytes.empty()) f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

class EngineState : public ::testing::Test {
 protected:
  void SetUp() override { root_.addPrinter("Local"); }
  EngineRoot root_;
};

TEST_F(EngineState, AnEmptyOrMalformedStateFileIsRewrittenFromMemory) {
  // No bytes at all, too few to be a state, and thirty bytes of 0xFF, which give every field read
  // from them an extreme value.
  const std::vector<char> cases[] = {{}, {'x', 'y', 'z'}, std::vector<char>(30, '\xFF')};
  for (const auto& bytes : cases) {
    std::string path;
    {
      // The engine is made without Create, since its path is needed to plant the bad file before
      // the state is loaded.
      auto engine = root_.engine("_{Local}_ NORMAL");
      path = std::string(engine->stateFilePath());
      ASSERT_FALSE(path.empty());
      writeBytes(path, bytes);
      engine->Create(std::make_unique<testing::RecordingUi>(root_.ui));
      // The rewritten file is the state in memory, which reads back.
      CFile file(path.c_str(), CFile::modeRead);
      CArchive ar(&file, CArchive::load);
      SWG_StateFileData back;
      EXPECT_NO_THROW(back.Load(ar, file.GetLength()));
      EXPECT_EQ(back.categories[0].agents.size(), engine->categories().Get(0)->GetAgentCount());
      EXPECT_TRUE(back.events.empty());
    }
  }
}

TEST_F(EngineState, AStateFileThatCannotBeOpenedIsNeitherRewrittenNorSavedOver) {
  auto engine = root_.engine("_{Local}_ NORMAL");
  std::string path(engine->stateFilePath());
  const std::vector<char> kept = {'k', 'e', 'p', 't'};
  writeBytes(path, kept);
  {
    // The exclusive holder makes the engine's own open fail during Create. It is released before
    // the engine goes, so the save at the end could succeed; the kept bytes show that the engine
    // does not try to replace a state it could not read.
    CFile holder(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
    engine->Create(std::make_unique<testing::RecordingUi>(root_.ui));
  }
  engine.reset();
  EXPECT_EQ(fileBytes(path), kept);
}

TEST_F(EngineState, RefreshRateOutsideOneToFiftyNineIsThirty) {
  struct Case {
    DWORD stored;
    UINT expected;
  };
  // The limits 1 and 59 are accepted as stored; 0 and 60 are the nearest values outside them and
  // fall back to 30.
  for (const Case c : {Case{0, 30}, Case{60, 30}, Case{1, 1}, Case{59, 59}}) {
    root_.setUser("Local", "RefreshRate", c.stored);
    auto engine = root_.created("_{Local}_ NORMAL");
    UINT minutes = 0;
    engine->GetAutoRefresh(&minutes);
    EXPECT_EQ(minutes, c.expected) << c.stored;
  }
}

TEST_F(EngineState, WhichCommandsWriteTheStateAndTheSettings) {
  struct Case {
    const char* word;
    bool writes;
  };
  const Case cases[] = {{"QUEUE_CHANGED", false},        {"PORT_CHANGED", false},
                        {"ADD_NEW_SWG", false},          {"DELETE", false},
                        {"NEW_STATWATCH_VERSION", true}, {"BOGUS", false}};
  for (const auto& c : cases) {
    // Settings written by an earlier row would make this row look as if it had written them.
    root_.settings.DeleteSection(nullptr, DB_STORE_USER, "Local");
    std::string path;
    {
      auto engine = root_.engine(std::string("_{Local}_ ") + c.word);
      path = std::string(engine->stateFilePath());
      ASSERT_FALSE(path.empty()) << c.word;
      // These three bytes are no valid state, so an unchanged file proves that the command did not
      // write, and a changed one that it did.
      writeBytes(path, {'o', 'l', 'd'});
      EXPECT_EQ(engine->ProcessStartCommand(), 0) << c.word;
    }
    DWORD value = 0;
    EXPECT_EQ(root_.user("Local", "RefreshRate", &value), c.writes) << c.word;
    // The file is gone here, so the row ends before the comparison below, which has to open it.
    if (std::string(c.word) == "DELETE") {
      EXPECT_EQ(GetFileAttributesA(path.c_str()), 0xFFFFFFFFu) << "the state file goes too";
      continue;
    }
    EXPECT_EQ(fileBytes(path) != std::vector<char>({'o', 'l', 'd'}), c.writes) << c.word;
  }
  // A word it does not understand makes the state only where none is saved yet.
  std::string path;
  {
    auto engine = root_.engine("_{Local}_ BOGUS");
    path = std::string(engine->stateFilePath());
    // An empty file counts as no saved state. The BOGUS row above left its three bytes alone; here
    // the same command has to fill the file.
    writeBytes(path, {});
    EXPECT_EQ(engine->ProcessStartCommand(), 0);
  }
  EXPECT_FALSE(fileBytes(path).empty());
}

TEST_F(EngineState, UserSettingsWinOverTheStateFile) {
  // Stored before the engine is created, because the settings are read while it starts.
  root_.setUser("Local", "CloseAfterLastJob", 0);
  root_.setUser("Local", "AutomaticRefresh", 1);
  root_.setUser("Local", "RefreshRate", 7);
  auto engine = root_.created("_{Local}_ NORMAL");
  EXPECT_FALSE(engine->closeAfterLastJob());
  UINT minutes = 0;
  EXPECT_TRUE(engine->GetAutoRefresh(&minutes));
  EXPECT_EQ(minutes, 7u);
  EXPECT_TRUE(engine->deadlineActive(1));
}

}  // namespace
}  // namespace pallux::monitor
