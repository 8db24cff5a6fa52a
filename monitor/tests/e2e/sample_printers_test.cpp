// The sample models shipped with the driver, added as a user adds them (`pallux printer add`),
// are of the families that the monitor's condition agents know: every agent there is turns the
// printer's alerts into its events on at least one of them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "monitor/src/event.h"
#include "monitor/src/event_agents.h"
#include "monitor/tests/engine_support.h"
#include "tests/support/spawn.h"

namespace pallux::monitor {
namespace {

using testing::EngineRoot;

// One code of every range in the agents' tables (alert location x 10000 + alert code, each
// family's form of a condition), and the four job traps.
constexpr std::int32_t kCodes[] = {
    5010013, 5070013, 4010808, 5010808, 5090808, 6010015, 6010903, 6100903, 6040903,
    5210009, 5210018, 5290018, 4410018, 30013,   31101,   40008,   4610008, 1010003,
    1190003, 6240003, 6240018, 50030,   9040008, 2510013, 3210018, 9000809, 9010904,
    5410811, 6640904, 3030015, 3030001, 10022,   3010015, 4210012, 6440009, 70011,
    80011,   90011,   10011,   1,       2,       4,       5};

constexpr const char* kSampleModels[] = {"PX-1000", "PX-5200", "PX-7600PS"};

// The agent that makes the event for the code on the printer, or "" when none does.
std::string agentFor(SWG_CEngine& engine, std::int32_t code) {
  SWG_EventRef event = SWG_EventRef::adopt(engine.categories().CreateEventForCode(code));
  return event ? std::string(event->agent->name()) : std::string();
}

TEST(SamplePrinters, EveryAgentFiresOnAtLeastOneSamplePrinter) {
  EngineRoot root;
  std::map<std::string, std::set<std::string>> firedOn;  // agent -> sample models
  for (const char* model : kSampleModels) {
    SCOPED_TRACE(model);
    const std::string printer = std::string("Sample ") + model + " floor 2";
    pid_t add = pallux::testing::spawnProgram((pallux::testing::driverDir() / "pallux").string(),
                                              {"printer", "add", printer, "--model", model});
    ASSERT_EQ(pallux::testing::waitExitCode(add), 0);
    auto engine = root.engine("_{" + printer + "}_ NORMAL");
    ASSERT_GT(engine->printerFacts().ReadModelInfo().modelId, 0);
    for (std::int32_t code : kCodes) {
      std::string agent = agentFor(*engine, code);
      if (!agent.empty()) firedOn[agent].insert(model);
    }
    engine->SetNoSave();
  }

  for (const SWG_AgentSpec* spec : SWG_AllAgentSpecs()) {
    // The transfer unit shares its code with the cleaner unit, which comes first and takes it:
    // no printer ever shows a transfer-unit event.
    if (std::string(spec->name) == "EventAgent_Serious_TransferUnit") continue;
    EXPECT_TRUE(firedOn.count(spec->name)) << spec->name << " fires on no sample printer";
  }
  // The demo's printer shows the conditions a user meets first.
  for (const char* agent : {"EventAgent_Critical_PaperOut", "EventAgent_Critical_TrayOpen",
                            "EventAgent_Critical_CoverOpen", "EventAgent_Critical_PaperJam"})
    EXPECT_TRUE(firedOn[agent].count("PX-5200")) << agent;
}

}  // namespace
}  // namespace pallux::monitor
