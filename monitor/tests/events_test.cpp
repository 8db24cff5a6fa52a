// Traps becoming events: event codes, the agents of each model and option set, their categories
// and log lines, the handlers, the job list, lifetimes on the virtual clock, notifications and
// the stored state.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>

#include "monitor/src/event_log.h"
#include "monitor/src/job_event_data.h"
#include "monitor/src/state_file.h"
#include "monitor/tests/engine_support.h"
#include "platform/base/clock.h"
#include "platform/base/wallclock.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/system/sound.h"

namespace pallux::monitor {
namespace {

using testing::EngineRoot;

constexpr std::int64_t kT0 = 1700000000;  // 22:13:20 on 14.11.2023 (UTC)
constexpr const char* kSource = "127.0.0.1";

// An alert has trap type 3, and its event code is location * 10000 + code: alert(4, 8) gives
// 40008. The report starts zeroed, so fields not set here read as 0 or empty text. The source must
// fit the fixed address field, as strcpy does not check it.
PxcTrapReport alert(std::int32_t location, std::int32_t code, const char* source = kSource) {
  PxcTrapReport r{};
  r.trapType = 3;
  r.alertLocation = location;
  r.alertCode = code;
  std::strcpy(r.sourceAddress, source);
  return r;
}

// The job trap types used here are 1 for start, 2 for end, 4 for parsed and 5 for progress. jobId
// is the printer's own number; the spooler's number travels inside the attribute text, as in
// JOB#12. The three texts must fit their fixed fields.
PxcTrapReport jobTrap(std::uint16_t type, std::int32_t jobId, const char* name = "",
                      const char* attributes = "", const char* source = kSource) {
  PxcTrapReport r{};
  r.trapType = type;
  r.jobId = jobId;
  std::strcpy(r.jobName, name);
  std::strcpy(r.jobAttributeText, attributes);
  std::strcpy(r.sourceAddress, source);
  return r;
}

std::string readFile(const std::string& windowsPath) {
  HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A missing file reads as empty text, so a test can expect "" whether the log was never made or
  // holds nothing.
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!text.empty()) ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(h);
  return text;
}

// The names come in the order the category holds its agents, which matters because the first agent
// that matches a code takes the event.
std::vector<std::string> agentNames(const SWG_CEventCategoryManager& c) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < c.GetAgentCount(); ++i) names.emplace_back(c.GetAgent(i)->name());
  return names;
}

// The list runs from the newest event to the oldest, so front() is the event of the last trap
// sent.
std::vector<std::string> eventAgents(SWG_CDataManager& data) {
  std::vector<std::string> names;
  for (const auto& e : data.Events()) names.emplace_back(e->agent->name());
  return names;
}

// A monitor opened for the printer "Office" at 127.0.0.1, with the wall clock fixed at kT0 and
// every category logging to one file. The engine keeps its printer as local, so that the polls
// the job handler asks for do not go to the network.
class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    base::setClock(&clock_);
    base::setWallClock(&wall_);
    // The printer has the address that alert and jobTrap use by default; traps from another
    // address would be dropped. The log path is stored before an engine exists, so that its
    // categories find it.
    root_.addPrinter("Office", kSource);
    log_ = root_.environment.dataFolder + "\\events.log";
    root_.setLogPath(log_);
  }
  void TearDown() override {
    // As a member the engine would outlive TearDown, and its closing save would then run with the
    // fixture's clocks already removed.
    engine_.reset();
    base::setClock(nullptr);
    base::setWallClock(nullptr);
  }
  // Starts the monitor afresh for a model and its fitted options. The order counts: the old engine
  // goes without saving, the state file is emptied, the description is written, and then the new
  // engine reads both. A test that wants to keep the saved state must call created itself. The
  // returned reference ends with the next open or reset.
  SWG_CEngine& open(int model, std::initializer_list<int> options = {},
                    const std::string& command = "_{Office}_ NORMAL") {
    // Each opening starts from the state a first start has: the previous one is not kept.
    if (engine_) engine_->SetNoSave();
    engine_.reset();
    // A short-lived engine serves just to name the state file. QUEUE_CHANGED is used because it
    // writes neither state nor settings, and the engine is gone at the end of this statement,
    // before the file is truncated.
    std::string state(root_.engine("_{Office}_ QUEUE_CHANGED")->stateFilePath());
    CloseHandle(CreateFileA(state.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    EngineRoot::writeDescription(model, options);
    engine_ = root_.created(command);
    // NORMAL and JOB_STARTED are expected to return 1, where the commands that do their work
    // without a dialog return 0.
    EXPECT_EQ(engine_->ProcessStartCommand(), 1);
    engine_->setLocal(true);
    return *engine_;
  }
  // Hands the report straight to the engine, in place of a trap arriving on the network.
  void send(const PxcTrapReport& r) { engine_->ProcessTrapReports(r); }
  void advance(int seconds) {
    clock_.advance(static_cast<std::uint64_t>(seconds) * 1000);
    wall_.advanceSeconds(seconds);
    testing::pump();
  }
  SWG_CDataManager& data() { return engine_->dataManager(); }

  base::VirtualClock clock_;
  base::FixedWallClock wall_{kT0};
  EngineRoot root_;
  std::string log_;
  // Declared after root_ and so destroyed before it; the engine's environment points to the
  // settings held there.
  std::unique_ptr<SWG_CEngine> engine_;
};

// ---- codes, agents, categories, log lines ------------------------------------------------------

TEST_F(Events, EachTrapBecomesTheEventOfTheFirstMatchingAgentAndItsLogLine) {
  struct Case {
    const char* name;
    int model;
    std::initializer_list<int> options;
    PxcTrapReport trap;
    std::int32_t code;
    const char* agent;  // null: no event
    std::uint32_t category;
    const char* logged;  // the entry's title line; null: nothing logged
  };
  // The same trap can mean different things on different models: 30013 is toner out on 24 but
  // nothing on 70, which reports 31101. The location 0x7FFFFFFF times 10000 does not fit 32 bits,
  // and the code is then 0 instead of a wrapped number. Some texts are split after \xE9 or \x92
  // because the next letter (c or a) is a hex digit and would be taken into the escape.
  const Case cases[] = {
      {"jam", 24, {}, alert(4, 8), 40008, "EventAgent_Critical_PaperJam", 0, "Bourrage papier"},
      {"jam in the finisher",
       70,
       {},
       alert(461, 8),
       4610008,
       "EventAgent_Critical_PaperJam",
       0,
       "Bourrage papier"},
      {"paper out", 24, {}, alert(503, 13), 5030013, "EventAgent_Critical_PaperOut", 0, "Bac vide"},
      {"paper out past the trays of 24", 24, {}, alert(506, 13), 5060013, nullptr, 0, nullptr},
      {"cover on 24", 24, {}, alert(101, 3), 1010003, nullptr, 0, nullptr},
      {"tray on 24", 24, {}, alert(521, 9), 5210009, nullptr, 0, nullptr},
      {"cover on 32",
       32,
       {},
       alert(104, 3),
       1040003,
       "EventAgent_Critical_CoverOpen",
       0,
       "Capot ouvert"},
      {"toner on 24",
       24,
       {},
       alert(3, 13),
       30013,
       "EventAgent_Critical_TonerOut",
       0,
       "Toner \xE9puis\xE9"},
      {"toner code of 70",
       70,
       {},
       alert(3, 1101),
       31101,
       "EventAgent_Critical_TonerOut",
       0,
       "Toner \xE9puis\xE9"},
      {"old toner code on 70", 70, {}, alert(3, 13), 30013, nullptr, 0, nullptr},
      {"box full",
       70,
       {2},
       alert(301, 15),
       3010015,
       "EventAgent_Serious_Finisher_Box_Full",
       1,
       "Unit\xE9 de finition - corbeille de d\xE9"
       "coupe pleine"},
      {"box open",
       70,
       {2},
       alert(321, 18),
       3210018,
       "EventAgent_Critical_Finisher_Box_Open",
       0,
       "Unit\xE9 de finition - corbeille de d\xE9"
       "coupe ouverte"},
      {"3010015 without the finisher", 70, {}, alert(301, 15), 3010015, nullptr, 0, nullptr},
      {"stacker on 24",
       24,
       {},
       alert(605, 15),
       6050015,
       "EventAgent_Critical_StackerFull",
       0,
       "Bac de r\xE9"
       "ception plein"},
      {"staples",
       92,
       {},
       alert(252, 13),
       2520013,
       "EventAgent_Critical_StapleOut",
       0,
       "Cartouche d\x92"
       "agrafes vide"},
      {"hopper",
       70,
       {14},
       alert(303, 1),
       3030001,
       "EventAgent_Critical_StapleTrimmingHopper",
       0,
       "Bac reception chutes agrafes"},
      {"size on 156",
       156,
       {},
       alert(542, 811),
       5420811,
       "EventAgent_Critical_PaperSizeUnmatch",
       0,
       "Format papier Unmatch"},
      {"invalid combination on 156", 156, {}, alert(904, 8), 9040008, nullptr, 0, nullptr},
      {"invalid combination on 24",
       24,
       {},
       alert(904, 8),
       9040008,
       "EventAgent_Critical_InvalidCombination",
       0,
       "Combinaison non valide"},
      {"basket",
       156,
       {},
       alert(645, 9),
       6450009,
       "EventAgent_Serious_Container_Stacker_Basket_Removed",
       1,
       "Bac de r\xE9"
       "ception - Panier retir\xE9"},
      {"cleaner before transfer",
       45,
       {},
       alert(9, 11),
       90011,
       "EventAgent_Serious_CleanerUnit",
       1,
       "Unit\xE9 de nettoyage"},
      {"unit agents only on 45 and 65", 24, {}, alert(9, 11), 90011, nullptr, 0, nullptr},
      {"offline",
       24,
       {},
       alert(1, 22),
       10022,
       "EventAgent_Serious_Offline",
       1,
       "Imprimante hors ligne"},
      {"job start",
       24,
       {},
       jobTrap(1, 5, "a.doc", "JOB#3"),
       1,
       "EventAgent_Jobs_Start",
       2,
       nullptr},
      {"unknown trap type", 24, {}, jobTrap(6, 5), 0, nullptr, 0, nullptr},
      {"code past 32 bits", 24, {}, alert(0x7FFFFFFF, 8), 0, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by the rows, so the entry of the row before must go first.
    DeleteFileA(log_.c_str());
    open(c.model, c.options);
    SWG_CTrapReport r;
    r.report = c.trap;
    // The code is computed on a separate report, so that it can be checked for traps that lead to
    // no event as well. The send below takes the whole path with the untouched trap.
    engine_->dispatcher()->ComputeEventCode(r);
    EXPECT_EQ(r.eventCode, c.code);
    send(c.trap);
    if (c.agent == nullptr) {
      EXPECT_TRUE(data().Events().empty());
      EXPECT_EQ(readFile(log_), "");
      continue;
    }
    ASSERT_EQ(data().Events().size(), 1u);
    SWG_CEvent& e = *data().Events().front();
    EXPECT_STREQ(e.agent->name(), c.agent);
    // No category has the number 99, so an event that does not answer the command fails the
    // comparison.
    std::uint32_t category = 99;
    e.Command(kEvtGetCategoryId, &category);
    EXPECT_EQ(category, c.category);
    EXPECT_EQ(data().GetNotificationCount(), 1u);
    // An entry is the time line, the title and two blank lines. The job category has logging off,
    // so a job start makes an event and a notification but leaves the log empty.
    std::string expected =
        c.logged ? std::string("22:13:20 -- 14.11.2023\r\n") + c.logged + "\r\n\r\n\r\n" : "";
    EXPECT_EQ(readFile(log_), expected);
  }
}

TEST_F(Events, TheAgentsMadeDependOnTheModelAndOptions) {
  struct Case {
    int model;
    std::initializer_list<int> options;
    std::size_t critical, serious;
    const char* lastCritical;
  };
  // On model 70 option 2 adds one critical agent (10 to 11) and two serious ones (2 to 4). Model
  // 24 with options 2 and 14 still ends with the invalid combination, so the hopper agent is not
  // made there.
  const Case cases[] = {
      {70, {2}, 11, 4, "EventAgent_Critical_PaperSizeUnmatch"},
      {70, {}, 10, 2, "EventAgent_Critical_PaperSizeUnmatch"},
      {92, {2, 15}, 12, 4, "EventAgent_Critical_StapleTrimmingHopper"},
      {156, {2}, 8, 2, "EventAgent_Critical_PaperSizeUnmatch"},
      {45, {}, 8, 6, "EventAgent_Critical_InvalidCombination"},
      {24, {2, 14}, 8, 1, "EventAgent_Critical_InvalidCombination"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    open(c.model, c.options);
    auto& cats = engine_->categories();
    EXPECT_EQ(cats.Get(0)->GetAgentCount(), c.critical);
    EXPECT_EQ(cats.Get(1)->GetAgentCount(), c.serious);
    // The last name shows the order of making as well as the number: the agents that depend on
    // options come at the end of the list.
    EXPECT_EQ(agentNames(*cats.Get(0)).back(), c.lastCritical);
    EXPECT_EQ(agentNames(*cats.Get(2)),
              (std::vector<std::string>{"EventAgent_Jobs_Start", "EventAgent_Jobs_End",
                                        "EventAgent_Jobs_Parsed", "EventAgent_Jobs_Progress"}));
  }
  // Categories: ids, icons, names, logging; notifications: restore for problems, none for jobs.
  auto& cats = engine_->categories();
  // The icon numbers do not follow the category numbers: 147 belongs to category 1 and 146 to
  // category 2.
  const std::uint32_t icons[] = {145, 147, 146};
  const char* names[] = {"Critique", "S\xE9rieux", "Travaux"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cats.Get(i)->id, i);
    EXPECT_EQ(cats.Get(i)->iconId, icons[i]);
    EXPECT_EQ(std::string(cats.Get(i)->name), names[i]);
    EXPECT_EQ(cats.Get(i)->logOn, i < 2 ? 1u : 0u);
    EXPECT_EQ(std::string(cats.Get(i)->GetLogPath()), log_);
    EXPECT_EQ(cats.Get(i)->GetAgent(0)->notification->flags, i < 2 ? kNotifyRestore : 0);
  }
  // Agent 3 is the progress agent, which stores no events, so there is nothing in it to set up;
  // agent 2, for parsed jobs, can be configured.
  EXPECT_FALSE(cats.Get(2)->GetAgent(3)->IsConfigurable());
  EXPECT_TRUE(cats.Get(2)->GetAgent(2)->IsConfigurable());
}

TEST_F(Events, TrapsFromAnotherDeviceAreDroppedAndLeaveTheJobHandlerOnUntilTheNextAlert) {
  open(24);
  const char* others[] = {"10.0.0.9", "127.0.0.2"};
  for (const char* other : others) {
    send(alert(4, 8, other));
    EXPECT_TRUE(data().Events().empty()) << other;
  }
  auto& handlers = engine_->dispatcher()->handlers();
  // A foreign job trap makes no event, yet it has switched the job handler on by the time it is
  // dropped. The printer's own alert below switches the handler off again.
  send(jobTrap(1, 5, "x", "JOB#1", "10.0.0.9"));
  EXPECT_TRUE(data().Events().empty());
  EXPECT_TRUE(handlers.IsHandlerEnabled(kHandlerJobs));
  send(alert(4, 8));
  EXPECT_FALSE(handlers.IsHandlerEnabled(kHandlerJobs));
  EXPECT_EQ(data().Events().size(), 1u);
  // The printer's address compares as an address: a port or another spelling is the same host.
  EXPECT_TRUE(SameHostAddress("127.0.0.1:16100", "127.0.0.1"));
  EXPECT_TRUE(SameHostAddress("localhost", "127.0.0.1"));
  EXPECT_FALSE(SameHostAddress("127.0.0.1", "127.0.0.10"));
  EXPECT_TRUE(SameHostAddress("00000001:0080C7AABBCC", "00000001:0080c7aabbcc"));
  EXPECT_FALSE(SameHostAddress("", kSource));
}

TEST_F(Events, WhileMinimisedTheLastProblemIsRemembered) {
  open(24);
  // LastProblem is shared state outside the fixture, so what an earlier test left there is cleared
  // first.
  LastProblem() = {};
  engine_->dispatcher()->handlers().EnableHandler(kHandlerIconizedApp);
  // A job's end is no problem and leaves the record empty. The offline alert that follows fills it
  // with its category's icon, 147, and its title.
  send(jobTrap(2, 5));
  EXPECT_EQ(LastProblem().iconId, 0u);
  send(alert(1, 22));
  EXPECT_EQ(LastProblem().iconId, 147u);
  EXPECT_EQ(std::string(LastProblem().text), "Imprimante hors ligne");
  engine_->dispatcher()->handlers().DisableHandler(kHandlerIconizedApp);
  // With the handler off, the newer jam does not replace the remembered problem.
  send(alert(4, 8));
  EXPECT_EQ(std::string(LastProblem().text), "Imprimante hors ligne");
}

// ---- jobs
// ----------------------------------------------------------------------------------------

TEST_F(Events, JobTrapsMoveAJobThroughItsStepsAndTheEndTakesItsName) {
  open(24, {}, "_{Office}_ JOB_STARTED 12 Rapport annuel.doc");
  ASSERT_EQ(data().GetJobCount(), 1u);
  // The pointer stays good while the job is listed. The end trap for 77 removes the job, and the
  // pointer is not used after that.
  SWG_CJob* job = data().GetJob(0);
  EXPECT_EQ(job->state, kJobAnnounced);

  // The attribute text holds job#12, which matches the spooler number from the command line. That
  // ties the printer's number 77 to the job, and later traps find it by 77 alone.
  send(jobTrap(1, 77, "RAPPORT", "duplex job#12 copies"));
  EXPECT_EQ(job->printerJobId, 77);
  EXPECT_EQ(job->state, kJobStarted);
  ASSERT_EQ(eventAgents(data()), std::vector<std::string>{"EventAgent_Jobs_Start"});
  // The event carries the name from the trap, RAPPORT, while the job keeps the one from the
  // command line.
  auto d = SWG_JobEventData::Decode(data().Events().front()->data);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->spoolerJob, 12);
  EXPECT_EQ(d->name, "RAPPORT");

  send(jobTrap(4, 77));
  EXPECT_EQ(job->state, kJobParsed);
  EXPECT_EQ(data().Events().size(), 2u);

  // Progress: the job moves on, no event is stored, and the dialog is told to redraw.
  data().PopNotification();
  data().PopNotification();
  // The two notifications (start and parsed) are taken out and the mark is cleared, so that a
  // change seen below can come from the progress trap alone.
  data().ResetChanged();
  PxcTrapReport progress = jobTrap(5, 77);
  // With three pages printed, the job shows progress kind 1 with the value 3.
  progress.pagesPrinted = 3;
  send(progress);
  EXPECT_EQ(job->state, kJobPrinting);
  EXPECT_EQ(job->progressKind, 1u);
  EXPECT_EQ(job->progressValue, 3u);
  EXPECT_EQ(data().Events().size(), 2u);
  EXPECT_TRUE(data().IsChanged());

  // A progress, parsed or end trap for an unknown job, or for the id 0 that unknown jobs carry,
  // changes no job.
  progress.jobId = 0;
  send(progress);
  send(jobTrap(4, 0));
  EXPECT_EQ(job->state, kJobPrinting);

  // The end trap brings no name. Its event takes the name of the listed job, which is why the job
  // must be found before it is removed; for number 78, which is not listed, the text is Inconnu.
  send(jobTrap(2, 77));
  EXPECT_EQ(data().GetJobCount(), 0u);
  CString text;
  data().Events().front()->Command(kEvtGetDescription, &text);
  EXPECT_EQ(std::string(text), "Nom du travail:Rapport annuel.doc");

  send(jobTrap(2, 78));
  data().Events().front()->Command(kEvtGetDescription, &text);
  EXPECT_EQ(std::string(text), "Nom du travail:Inconnu");
  EXPECT_FALSE(engine_->dispatcher()->handlers().IsHandlerEnabled(kHandlerJobs));
}

TEST_F(Events, TheSpoolerJobNumberOfAJobStartTrap) {
  struct Case {
    const char* attributes;
    std::int32_t number;
  };
  // The number is read after job#, in either letter case and anywhere in the text. Without that
  // mark it is read from the fourth character on: Jo#42 gives 42 and abc17 gives 17, while ab is
  // too short and gives 0. A number too large for 32 bits stops at 2147483647.
  const Case cases[] = {{"JOB#12", 12}, {"x job#7 y", 7}, {"Jo#42", 42},
                        {"abc17", 17},  {"ab", 0},        {"abc", 0},
                        {"JOB#", 0},    {"job#-3", -3},   {"JOB#99999999999", 2147483647}};
  for (const auto& c : cases) {
    PxcTrapReport r = jobTrap(1, 1, "", c.attributes);
    EXPECT_EQ(SpoolerJobNumber(r), c.number) << c.attributes;
  }
  // A report whose text fills its field without a terminator is read to the field's end.
  PxcTrapReport full = jobTrap(1, 1);
  // Filling the whole field leaves no terminating zero, so reading the text as a C string would
  // run on into the next field.
  std::memset(full.jobAttributeText, '9', sizeof full.jobAttributeText);
  EXPECT_EQ(SpoolerJobNumber(full), 2147483647);
}

TEST_F(Events, AJobOlderThanTwentyMinutesLeavesAndTheListIsRedrawn) {
  open(24, {}, "_{Office}_ JOB_STARTED 3 Plan.pdf");
  // Starting has marked the data as changed, so the mark is cleared to see whether the analysis
  // sets it.
  data().ResetChanged();
  // At exactly 1200 s the job stays and no redraw is asked for; one second more removes it and
  // marks the list as changed.
  wall_.set(kT0 + 20 * 60);
  data().AnalizeData();
  EXPECT_EQ(data().GetJobCount(), 1u);
  EXPECT_FALSE(data().IsChanged());
  wall_.set(kT0 + 20 * 60 + 1);
  data().AnalizeData();
  EXPECT_EQ(data().GetJobCount(), 0u);
  EXPECT_TRUE(data().IsChanged());
}

// ---- lifetimes
// -----------------------------------------------------------------------------------

TEST_F(Events, EventsLeaveWhenTheirLifetimeHasPassedAndExpiredOnesAreNeverNotified) {
  open(24);
  EXPECT_EQ(engine_->deadline(0), kT0 + 30 * 24 * 3600);     // nothing listed: 30 days ahead
  // The jam made at kT0 with 60 s ends at kT0 + 60. The offline event, made 10 s later with 90 s,
  // ends at kT0 + 100. The deadline is the earlier of the two.
  engine_->categories().Get(1)->GetAgent(0)->lifetime = 90;  // offline
  send(alert(4, 8));                                         // 60 s
  advance(10);
  send(alert(1, 22));
  EXPECT_EQ(engine_->deadline(0), kT0 + 60);
  EXPECT_EQ(eventAgents(data()), (std::vector<std::string>{"EventAgent_Serious_Offline",
                                                           "EventAgent_Critical_PaperJam"}));
  // The deadline timer brings an analysis at most 59 s apart.
  advance(49);
  // At 59 s both events are still listed. One second later the jam has reached its 60 s and goes.
  EXPECT_EQ(data().Events().size(), 2u);
  advance(1);
  EXPECT_EQ(eventAgents(data()), std::vector<std::string>{"EventAgent_Serious_Offline"});
  // The jam's waiting notification went with it; the one left belongs to the offline event, and
  // the deadline moves on to that event's end.
  EXPECT_EQ(data().GetNotificationCount(), 1u);
  EXPECT_EQ(engine_->deadline(0), kT0 + 100);
  advance(40);
  EXPECT_TRUE(data().Events().empty());
  // Nobody took the notifications while the events lived, so both have lapsed without a pop-up or
  // a restored window.
  EXPECT_FALSE(data().PopNotification());
  EXPECT_TRUE(root_.ui->popUps.empty());
  EXPECT_EQ(root_.ui->restores, 0);
}

TEST_F(Events, TimesAtTheEndsOfSixtyFourBitsNeitherWrapTheDeadlineNorStayForever) {
  constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
  constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
  open(24);
  // As a state file from before its times were checked could give them.
  data().Load(engine_->categories(), {{40008, kMax, kT0, {}}, {40008, kMin, kT0, {}}},
              {{kMin, "ancient", 1, 0, 0, 0, 0}, {kT0, "current", 2, 0, 0, 0, 0}});
  data().AnalizeData();
  ASSERT_EQ(data().Events().size(), 1u) << "the event of the smallest time has ended";
  EXPECT_EQ(data().Events().front()->created.GetTime(), kMax);
  // The event from the far future stays listed, but the deadline is held to kLongestExpiry from
  // now, so the next analysis still comes.
  EXPECT_EQ(engine_->deadline(0), kT0 + kLongestExpiry) << "not a wrapped deadline";
  ASSERT_EQ(data().GetJobCount(), 1u);
  EXPECT_EQ(std::string(data().GetJob(0)->name), "current");
}

TEST_F(Events, AStateFileWithATimeNoDateStandsForIsWrittenAgainAndTheMonitorStarts) {
  open(24);
  // The path is copied while the engine exists, and saving is switched off so that its end does
  // not write the state file.
  const std::string path(engine_->stateFilePath());
  engine_->SetNoSave();
  engine_.reset();
  SWG_StateFileData bad;
  // The event code and the creation time are good ones; the third value alone is out of range for
  // a date.
  bad.events = {{40008, kT0, std::numeric_limits<LONGLONG>::max(), {}}};
  {
    // The inner block closes the archive and then the file, so that the bytes are written out and
    // the engine can open it.
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    bad.Save(ar);
  }
  // created is called directly, because open would empty the file just prepared.
  engine_ = root_.created("_{Office}_ NORMAL");
  EXPECT_TRUE(data().Events().empty());
  engine_->SetNoSave();
  // The engine is still running, so the file read here is the one written during its start, not by
  // a save at its end.
  CFile file(path.c_str(), CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  SWG_StateFileData again;
  again.Load(ar, file.GetLength());
  EXPECT_TRUE(again.events.empty());
}

// ---- notifications
// -------------------------------------------------------------------------------

TEST_F(Events, NotifyPlaysTheMethodsOfTheFlagsWhileAgentAndCategoryAreEnabled) {
  std::vector<std::string> played;
  int beeps = 0;
  // Both listeners refer to locals of this test, which is why they are replaced by empty ones at
  // its end.
  ui::setSoundPlayer([&](const ui::SoundRequest& r) {
    played.push_back(r.file);
    return true;
  });
  ui::setBeepListener([&](UINT) { ++beeps; });
  open(24);
  SWG_CEventAgent* jam = engine_->categories().Get(0)->GetAgent(4);
  // The index depends on which agents the model has, so the name is checked before the agent is
  // changed.
  ASSERT_STREQ(jam->name(), "EventAgent_Critical_PaperJam");
  CreateDirectoryA("C:\\Sons", nullptr);
  CloseHandle(OpenOrCreateShared("C:\\Sons\\alerte 1.wav"));
  // The folder and the file are made first, and the name has a space in it, so that the path must
  // reach the player unbroken.
  jam->notification->soundFile = "C:\\Sons\\alerte 1.wav";
  struct Case {
    std::uint16_t flags;
    bool agentOn, categoryOn;
    int beeps;
    std::size_t popUps;
    int restores;
    std::size_t sounds;
  };
  // Each flag brings its own method and no other: a beep, a pop-up with a restored window, or a
  // sound. The last two rows set the five low bits with either the agent or its category switched
  // off, and neither gives a notification.
  const Case cases[] = {{kNotifyBeep, true, true, 1, 0, 0, 0},
                        {kNotifyPopUp | kNotifyRestore, true, true, 0, 1, 1, 0},
                        {kNotifySound, true, true, 0, 0, 0, 1},
                        {0x1F, false, true, 0, 0, 0, 0},
                        {0x1F, true, false, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    beeps = 0;
    played.clear();
    root_.ui->popUps.clear();
    root_.ui->restores = 0;
    jam->notification->flags = c.flags;
    jam->SetEnabled(c.agentOn);
    jam->category->enabled = c.categoryOn ? 1 : 0;
    send(alert(4, 8));
    // What the main dialog does with the events waiting to be notified.
    while (SWG_EventRef e = data().PopNotification()) e->Command(kEvtNotify, nullptr);
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(root_.ui->popUps.size(), c.popUps);
    if (c.popUps) {
      EXPECT_EQ(root_.ui->popUps[0], "Bourrage papier");
    }
    EXPECT_EQ(root_.ui->restores, c.restores);
    // Stops the test on a wrong count, since played[0] is read below. The check there looks for
    // the file name alone, whatever the form of the folder before it.
    ASSERT_EQ(played.size(), c.sounds);
    if (c.sounds) {
      EXPECT_NE(played[0].find("alerte 1.wav"), std::string::npos);
    }
  }
  ui::setSoundPlayer({});
  ui::setBeepListener({});
}

// ---- the stored state
// ----------------------------------------------------------------------------

TEST_F(Events, StateWithEventsAndJobsRoundTripsAndEveryEventReloadsToItsAgent) {
  // Model 70 with the finisher and the hopper: the agents whose codes the file would confuse.
  open(70, {2, 14}, "_{Office}_ JOB_STARTED 12 Rapport.doc");
  const PxcTrapReport traps[] = {alert(301, 15), alert(321, 18),
                                 alert(3, 1101), alert(252, 13),
                                 alert(645, 9),  alert(602, 903),
                                 alert(522, 18), alert(303, 1),
                                 alert(1, 22),   jobTrap(1, 77, "RAPPORT", "JOB#12"),
                                 jobTrap(4, 77)};
  // One second between traps gives the events different times, so a changed order would show. The
  // whole run takes 11 s, well within the jam's 60 s lifetime used elsewhere here.
  for (const auto& t : traps) {
    send(t);
    advance(1);
  }
  // The settings of an agent and a category are changed from their defaults, since a state that
  // failed to load would otherwise look the same as one that did.
  engine_->categories().Get(0)->GetAgent(0)->lifetime = 600;
  engine_->categories().Get(0)->GetAgent(0)->notification->flags = 0x13;
  engine_->categories().Get(0)->GetAgent(0)->notification->soundFile = "C:\\a.wav";
  engine_->categories().Get(2)->enabled = 0;
  const std::vector<std::string> before = eventAgents(data());
  // Every trap must have made an event; otherwise the comparison after loading would prove less
  // than it seems to.
  ASSERT_EQ(before.size(), std::size(traps));
  std::vector<std::vector<std::uint8_t>> dataBefore;
  for (const auto& e : data().Events()) dataBefore.push_back(e->data);
  engine_.reset();  // saves

  // Not through open, which would empty the state just saved. The description file still says
  // model 70 with both options, so the same agents are made before the events are matched to them.
  engine_ = root_.created("_{Office}_ NORMAL");
  EXPECT_EQ(eventAgents(data()), before);
  std::vector<std::vector<std::uint8_t>> dataAfter;
  for (const auto& e : data().Events()) dataAfter.push_back(e->data);
  EXPECT_EQ(dataAfter, dataBefore);
  // The oldest event is last and belongs to the first trap, sent at kT0, so its stored time came
  // back and not the time of loading.
  EXPECT_EQ(data().Events().back()->created.GetTime(), kT0);
  EXPECT_EQ(data().GetNotificationCount(), 0u);  // loaded events are not notified again
  ASSERT_EQ(data().GetJobCount(), 1u);
  EXPECT_EQ(data().GetJob(0)->printerJobId, 77);
  EXPECT_EQ(data().GetJob(0)->state, kJobParsed);
  EXPECT_EQ(std::string(data().GetJob(0)->name), "Rapport.doc");
  SWG_CEventAgent* paperOut = engine_->categories().Get(0)->GetAgent(0);
  EXPECT_EQ(paperOut->lifetime.GetTotalSeconds(), 600);
  EXPECT_EQ(paperOut->notification->flags, 0x13);
  EXPECT_EQ(std::string(paperOut->notification->soundFile), "C:\\a.wav");
  EXPECT_EQ(engine_->categories().Get(2)->enabled, 0u);
}

TEST_F(Events, EveryAgentThatMakesEventsReloadsAsItself) {
  struct Case {
    int model;
    std::initializer_list<int> options;
    std::vector<std::pair<PxcTrapReport, const char*>> traps;
  };
  // One trap for each agent that stores events, model by model. An event is matched to its agent
  // again when the state loads, so a code that two agents would accept must lead to the same one
  // both times. The progress agent is left out, as it stores nothing.
  const Case cases[] = {
      {70,
       {2, 14},
       {{alert(501, 13), "EventAgent_Critical_PaperOut"},
        {alert(602, 903), "EventAgent_Critical_StackerFull"},
        {alert(522, 18), "EventAgent_Critical_TrayOpen"},
        {alert(3, 1101), "EventAgent_Critical_TonerOut"},
        {alert(4, 8), "EventAgent_Critical_PaperJam"},
        {alert(101, 3), "EventAgent_Critical_CoverOpen"},
        {alert(5, 30), "EventAgent_Critical_EngineFault"},
        {alert(904, 8), "EventAgent_Critical_InvalidCombination"},
        {alert(252, 13), "EventAgent_Critical_StapleOut"},
        {alert(321, 18), "EventAgent_Critical_Finisher_Box_Open"},
        {alert(901, 904), "EventAgent_Critical_PaperSizeUnmatch"},
        {alert(303, 1), "EventAgent_Critical_StapleTrimmingHopper"},
        {alert(1, 22), "EventAgent_Serious_Offline"},
        {alert(301, 15), "EventAgent_Serious_Finisher_Box_Full"},
        {alert(421, 12), "EventAgent_Serious_InserterPaperLow"},
        {alert(645, 9), "EventAgent_Serious_Container_Stacker_Basket_Removed"},
        {jobTrap(1, 7, "a", "JOB#1"), "EventAgent_Jobs_Start"},
        {jobTrap(4, 7), "EventAgent_Jobs_Parsed"},
        {jobTrap(2, 7), "EventAgent_Jobs_End"}}},
      {45,
       {},
       {{alert(501, 13), "EventAgent_Critical_PaperOut"},
        {alert(601, 15), "EventAgent_Critical_StackerFull"},
        {alert(3, 13), "EventAgent_Critical_TonerOut"},
        {alert(7, 11), "EventAgent_Serious_FuserUnit"},
        {alert(8, 11), "EventAgent_Serious_Photoconductor"},
        {alert(9, 11), "EventAgent_Serious_CleanerUnit"},
        {alert(1, 11), "EventAgent_Serious_DeveloperUnit"}}},
      {156,
       {},
       {{alert(501, 808), "EventAgent_Critical_PaperOut"},
        {alert(604, 903), "EventAgent_Critical_StackerFull"},
        {alert(529, 18), "EventAgent_Critical_TrayOpen"},
        {alert(101, 3), "EventAgent_Critical_CoverOpen"},
        {alert(541, 811), "EventAgent_Critical_PaperSizeUnmatch"},
        {alert(644, 9), "EventAgent_Serious_Container_Stacker_Basket_Removed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    open(c.model, c.options);
    std::vector<std::string> expected;
    for (const auto& [trap, agent] : c.traps) {
      send(trap);
      // Inserting at the front builds the expected list in the order of Events().
      expected.insert(expected.begin(), agent);  // newest first
    }
    ASSERT_EQ(eventAgents(data()), expected);
    engine_.reset();
    // The clock has not moved, so no event can have expired, and a missing one means that no agent
    // took it back.
    engine_ = root_.created("_{Office}_ NORMAL");
    EXPECT_EQ(eventAgents(data()), expected);
  }
}

TEST_F(Events, JobEventDataShorterThanItsRecordIsNotRead) {
  open(24);
  // Code 2 is the job end. The event is made directly from its code, so that its data can be given
  // a wrong size; adopt takes over the pointer.
  SWG_EventRef end = SWG_EventRef::adopt(engine_->categories().CreateEventForCode(2));
  ASSERT_TRUE(end);
  end->data.assign(kJobEventDataSize - 1, 'x');
  EXPECT_FALSE(SWG_JobEventData::Decode(end->data));
  // The text is preset because a description that cannot be decoded must leave the caller's string
  // as it was.
  CString text = "kept";
  end->Command(kEvtGetDescription, &text);
  EXPECT_EQ(std::string(text), "kept");
}

TEST_F(Events, AStoredEventNoAgentOfThisModelTakesIsDroppedAndTheRestLoads) {
  open(70, {2});
  send(alert(321, 18));  // the finisher's box, which only model 70 and 92 with option 2 have
  send(alert(4, 8));
  engine_.reset();
  // The printer becomes a model 24 between two runs. Its agents include the jam but not the
  // finisher's box, so just one of the two stored events finds an agent. created keeps the state
  // file, where open would empty it.
  EngineRoot::writeDescription(24);
  engine_ = root_.created("_{Office}_ JOB_STARTED 4 a.doc");
  EXPECT_EQ(eventAgents(data()), std::vector<std::string>{"EventAgent_Critical_PaperJam"});
  // The job given on the command line is added too, so the dropped event does not stop the rest of
  // the start.
  EXPECT_EQ(data().GetJobCount(), 1u);
}

// ---- the log
// -------------------------------------------------------------------------------------

TEST_F(Events, WithoutAStoredLogPathTheDefaultIsStoredForEachCategoryAndItsFolderMade) {
  for (const char* name : {"Critique", "S\xE9rieux", "Travaux"})
    root_.settings.DeleteData(nullptr, DB_STORE_USER, "Statwatch", name);
  open(24);
  char appData[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
  std::string expected = std::string(appData) + "\\Orvane Imaging Group\\$pDriver\\SWG.LOG";
  for (const char* name : {"Critique", "S\xE9rieux", "Travaux"}) {
    char stored[260] = {};
    // Set again for each call, since the size goes in as the buffer's length and is passed by
    // pointer, so the call may change it.
    DWORD size = sizeof stored;
    ASSERT_EQ(root_.settings.GetString(nullptr, DB_STORE_USER, "Statwatch", name, stored, &size),
              0u)
        << name;
    EXPECT_EQ(std::string(stored), expected);
  }
  EXPECT_NE(GetFileAttributesA((std::string(appData) + "\\Orvane Imaging Group\\$pDriver").c_str()),
            INVALID_FILE_ATTRIBUTES);
  // The default path is not just stored but used by this same engine, and the entry is found
  // there.
  send(alert(1, 22));
  EXPECT_NE(readFile(expected).find("Imprimante hors ligne"), std::string::npos);
}

TEST_F(Events, AFullLogMovesToItsBackupBeforeTheNextEntry) {
  struct Case {
    std::size_t size;
    bool rotated;
  };
  // The limit itself is still allowed: a log of exactly kLogSizeLimit bytes takes the next entry
  // at its end, and one byte more moves the old text to the backup and starts a new log with the
  // entry alone.
  for (const Case c : {Case{kLogSizeLimit, false}, Case{kLogSizeLimit + 1, true}}) {
    SCOPED_TRACE(c.size);
    std::string old(c.size, 'o');
    // The first row expects no backup, so one left from before must not be there.
    DeleteFileA(LogBackupPath(log_).c_str());
    HANDLE h = OpenOrCreateShared(log_);
    // At the start of the file this cuts it to nothing. Without it the second row would begin with
    // the text the first one left.
    SetEndOfFile(h);
    DWORD written = 0;
    WriteFile(h, old.data(), static_cast<DWORD>(old.size()), &written, nullptr);
    SetEndOfFile(h);
    CloseHandle(h);
    // One hour after kT0, so the time line reads 23:13:20 and must come from the time passed in,
    // not from the fixed wall clock.
    ASSERT_TRUE(AppendLogEntry(log_, {"Bac vide"}, kT0 + 3600));
    std::string entry = "23:13:20 -- 14.11.2023\r\nBac vide\r\n\r\n\r\n";
    EXPECT_EQ(readFile(log_), c.rotated ? entry : old + entry);
    EXPECT_EQ(readFile(LogBackupPath(log_)), c.rotated ? old : "");
  }
  // A log that cannot be opened loses the entry, quietly.
  EXPECT_FALSE(AppendLogEntry("", {"x"}, kT0));
}

TEST_F(Events, TwoMonitorsAppendingToOneLogLoseNoEntry) {
  constexpr int kEach = 60;
  // The size check at the end counts the bytes of the whole file, so nothing may be in it
  // beforehand.
  DeleteFileA(log_.c_str());
  // Two processes, each with its own lock handle on the log, append at the same time.
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    // The child writes its entries and leaves through _exit, which runs neither the destructors
    // nor the rest of the tests. Otherwise it would tear down the temporary root its parent still
    // uses.
    if (children[p] == 0) {
      for (int i = 0; i < kEach; ++i)
        AppendLogEntry(log_, {CString(("P" + std::to_string(p) + "-" + std::to_string(i)).c_str())},
                       kT0);
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting for both children first makes sure that no entry is still being written when the log
    // is read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all = readFile(log_);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kEach; ++i) {
      // The line breaks on both sides make the match exact, so that P0-1 is not found inside
      // P0-10.
      std::string line = "\r\nP" + std::to_string(p) + "-" + std::to_string(i) + "\r\n\r\n\r\n";
      EXPECT_NE(all.find(line), std::string::npos) << line;
    }
  // The sum also rules out doubled or broken entries. An entry with a one-digit number has 34
  // bytes, and 120 of them make 4080; the numbers 10 to 59 add one byte each in both processes,
  // which gives 4180.
  EXPECT_EQ(all.size(),
            2 * kEach * std::string("22:13:20 -- 14.11.2023\r\nP0-0\r\n\r\n\r\n").size() +
                2 * 50);  // "-10".."-59": one more digit each
}

}  // namespace
}  // namespace pallux::monitor
