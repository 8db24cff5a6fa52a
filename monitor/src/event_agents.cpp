/*
 * Turns printer codes and job trap types into events by way of tables. When the category array is
 * built, each table row whose condition fits the printer becomes an agent of the Critical, Serious
 * or Jobs category. A code is then offered to the agents in category and row order, and the first
 * that accepts it makes the event, which the same agent describes, logs and announces. Agents
 * reach the printer facts and the notification target through their category and its owner.
 * Settings travel to and from stored records by category id and agent position, so row order
 * matters for both lookup and storage.
 */
#include "monitor/src/event_agents.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "monitor/src/event_log.h"
#include "monitor/src/job_event_data.h"
#include "monitor/src/strings.h"
#include "platform/fs/debug.h"
#include "platform/base/wallclock.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/system/sound.h"

namespace pallux::monitor {
namespace {

// ---- the codes each agent answers
// ----------------------------------------------------------------

// Every code from `from` to `to` in steps of 10000 (one alert code over a run of locations).
constexpr bool in(std::int32_t c, std::int32_t from, std::int32_t to) {
  // A code is location * 10000 + alert code, so the step leaves the last four digits fixed. in(c,
  // 5010013, 5050013) accepts 5010013, 5020013 and so on up to 5050013, five codes in all, and
  // refuses 5015013, whose distance of 5000 is no multiple of 10000. The range tests come first,
  // so the remainder is only taken of a distance that is zero or more.
  return c >= from && c <= to && (c - from) % 10000 == 0;
}
constexpr bool is(std::int32_t m, std::initializer_list<std::int32_t> models) {
  for (auto x : models)
    if (m == x) return true;
  return false;
}

// The model picks the code ranges before the code is looked at. A model in none of the branches
// gets false for every code, although its agent is still made, because the table row has no
// condition.
bool paperOut(std::int32_t m, std::int32_t c) {
  if (is(m, {24, 45, 65})) return in(c, 5010013, 5050013);
  if (m == 32) return in(c, 5010013, 5070013);
  // 5080808 and 5090808 stand alone because 5070808 is not answered for these two models; model
  // 156 below takes the run without a gap.
  if (is(m, {70, 92}))
    return in(c, 4010808, 4030808) || in(c, 5010808, 5060808) || c == 5080808 || c == 5090808 ||
           in(c, 5010013, 5050013);
  if (m == 156) return in(c, 5010808, 5090808);
  return false;
}
bool stackerFull(std::int32_t m, std::int32_t c) {
  // 6080903 and 6090903 are left out here, so 6100903 cannot be folded into the run.
  if (is(m, {70, 92})) return in(c, 6010903, 6070903) || c == 6100903;
  if (m == 156) return in(c, 6040903, 6080903);
  // Unlike paperOut, any model not named above still gets a range.
  return in(c, 6010015, 6090015);
}
bool trayOpen(std::int32_t m, std::int32_t c) {
  if (m == 32) return in(c, 5210009, 5270009);
  if (is(m, {70, 92})) return c == 4410018 || c == 4420018 || in(c, 5210018, 5250018);
  if (m == 156) return in(c, 5210018, 5290018);
  return false;
}
bool tonerOut(std::int32_t m, std::int32_t c) {
  return is(m, {70, 92, 156}) ? c == 31101 : c == 30013;
}
bool paperJam(std::int32_t, std::int32_t c) {
  return c == 40008 || c == 4610008 || c == 4620008;
}
bool coverOpen(std::int32_t m, std::int32_t c) {
  if (m == 32) return in(c, 1010003, 1040003);
  // The first run ends at 1190003 and the single codes resume at 1220003, so 1200003 and 1210003
  // are not answered. The last two runs cover the same four locations with two different alert
  // codes, 3 and 18.
  if (is(m, {70, 92}))
    return in(c, 1010003, 1190003) || c == 1220003 || c == 1230003 || in(c, 6240003, 6270003) ||
           in(c, 6240018, 6270018);
  if (m == 156) return in(c, 1010003, 1140003) || in(c, 6240018, 6270018);
  return false;
}
bool stapleOut(std::int32_t, std::int32_t c) {
  return in(c, 2510013, 2540013);
}
bool finisherBoxOpen(std::int32_t, std::int32_t c) {
  return c == 3210018 || c == 3220018;
}
// The row for this matcher is made for models 70, 92 and 156 only, so the second return serves
// model 156.
bool paperSizeUnmatch(std::int32_t m, std::int32_t c) {
  if (is(m, {70, 92})) return c == 9000809 || c == 9010904;
  return in(c, 5410811, 5460811) || in(c, 6640904, 6670904) || c == 9000809;
}
bool stapleTrimmingHopper(std::int32_t, std::int32_t c) {
  return c == 3030015 || c == 3030001;
}
bool finisherBoxFull(std::int32_t, std::int32_t c) {
  return c == 3010015 || c == 3020015;
}
bool inserterPaperLow(std::int32_t, std::int32_t c) {
  return c == 4210012 || c == 4220012;
}
bool basketRemoved(std::int32_t, std::int32_t c) {
  return in(c, 6440009, 6470009);
}

// ---- which agents are made
// -----------------------------------------------------------------------

bool model7092(const SWG_PrinterOptions& o) {
  // These conditions are asked while the categories are being built, whereas the matchers above
  // are asked whenever a code is offered. A change of model or options therefore does not add or
  // remove agents afterwards.
  return is(o.model, {70, 92});
}
bool model7092Option2(const SWG_PrinterOptions& o) {
  return model7092(o) && o.option2;
}
bool model7092Option14Or15(const SWG_PrinterOptions& o) {
  return model7092(o) && (o.option14 || o.option15);
}
bool model7092Or156(const SWG_PrinterOptions& o) {
  return is(o.model, {70, 92, 156});
}
bool modelNot156(const SWG_PrinterOptions& o) {
  return o.model != 156;
}
bool model4565(const SWG_PrinterOptions& o) {
  return is(o.model, {45, 65});
}

// Codes that read the model are asked with the model; matchers that ignore it say so by name.
constexpr SWG_AgentSpec kCritical[] = {
    {"EventAgent_Critical_PaperOut", 5010013, IDS_EVENT_CRITICAL_PAPER_OUT,
     IDS_DESCRIPTION_PAPER_OUT, nullptr, paperOut},
    {"EventAgent_Critical_StackerFull", 6010015, IDS_EVENT_CRITICAL_STACKER_FULL,
     IDS_DESCRIPTION_NONE, nullptr, stackerFull},
    {"EventAgent_Critical_TrayOpen", 5210009, IDS_EVENT_CRITICAL_TRAY_OPEN,
     IDS_DESCRIPTION_TRAY_OPEN, nullptr, trayOpen},
    {"EventAgent_Critical_TonerOut", 30013, IDS_EVENT_CRITICAL_TONER_OUT, IDS_DESCRIPTION_TONER_OUT,
     nullptr, tonerOut},
    {"EventAgent_Critical_PaperJam", 40008, IDS_EVENT_CRITICAL_PAPER_JAM, IDS_DESCRIPTION_PAPER_JAM,
     nullptr, paperJam},
    {"EventAgent_Critical_CoverOpen", 1010003, IDS_EVENT_CRITICAL_COVER_OPEN,
     IDS_DESCRIPTION_COVER_OPEN, nullptr, coverOpen},
    {"EventAgent_Critical_EngineFault", 50030, IDS_EVENT_CRITICAL_ENGINE_FAULT,
     IDS_DESCRIPTION_NONE, nullptr, nullptr},
    {"EventAgent_Critical_InvalidCombination", 9040008, IDS_EVENT_CRITICAL_INVALID_COMBINATION,
     IDS_DESCRIPTION_NONE, modelNot156, nullptr},
    {"EventAgent_Critical_StapleOut", 210013, IDS_EVENT_CRITICAL_STAPLE_OUT, IDS_DESCRIPTION_NONE,
     model7092, stapleOut},
    {"EventAgent_Critical_Finisher_Box_Open", 3010015, IDS_EVENT_CRITICAL_FINISHER_BOX_OPEN,
     IDS_DESCRIPTION_FINISHER_BOX_OPEN, model7092Option2, finisherBoxOpen},
    {"EventAgent_Critical_PaperSizeUnmatch", 9000809, IDS_EVENT_CRITICAL_PAPER_SIZE_UNMATCH,
     IDS_DESCRIPTION_PAPER_SIZE_UNMATCH, model7092Or156, paperSizeUnmatch},
    {"EventAgent_Critical_StapleTrimmingHopper", 3030015, IDS_EVENT_CRITICAL_STAPLE_TRIMMING_HOPPER,
     IDS_DESCRIPTION_STAPLE_TRIMMING_HOPPER, model7092Option14Or15, stapleTrimmingHopper},
};

// Row order counts twice: the first match wins a code, and the position among the agents made
// pairs an agent with its stored settings. On model 70 with option 2 this table makes four agents,
// without it two, so the basket agent moves from position 3 to position 1. A row without a matcher
// answers its own code only, such as 10022 for the offline agent.
constexpr SWG_AgentSpec kSerious[] = {
    {"EventAgent_Serious_Offline", 10022, IDS_EVENT_SERIOUS_OFFLINE, IDS_DESCRIPTION_OFFLINE,
     nullptr, nullptr},
    {"EventAgent_Serious_Finisher_Box_Full", 3010015, IDS_EVENT_SERIOUS_FINISHER_BOX_FULL,
     IDS_DESCRIPTION_FINISHER_BOX_FULL, model7092Option2, finisherBoxFull},
    {"EventAgent_Serious_InserterPaperLow", 4210012, IDS_EVENT_SERIOUS_INSERTER_PAPER_LOW,
     IDS_DESCRIPTION_INSERTER_PAPER_LOW, model7092Option2, inserterPaperLow},
    {"EventAgent_Serious_Container_Stacker_Basket_Removed", 3010015,
     IDS_EVENT_SERIOUS_BASKET_REMOVED, IDS_DESCRIPTION_BASKET_REMOVED, model7092Or156,
     basketRemoved},
    {"EventAgent_Serious_FuserUnit", 70011, IDS_EVENT_SERIOUS_FUSER_UNIT,
     IDS_DESCRIPTION_FUSER_UNIT, model4565, nullptr},
    {"EventAgent_Serious_Photoconductor", 80011, IDS_EVENT_SERIOUS_PHOTOCONDUCTOR,
     IDS_DESCRIPTION_PHOTOCONDUCTOR, model4565, nullptr},
    {"EventAgent_Serious_CleanerUnit", 90011, IDS_EVENT_SERIOUS_CLEANER_UNIT,
     IDS_DESCRIPTION_CLEANER_UNIT, model4565, nullptr},
    // Shares 90011 with the cleaner unit, which comes first: it never makes an event.
    {"EventAgent_Serious_TransferUnit", 90011, IDS_EVENT_SERIOUS_TRANSFER_UNIT,
     IDS_DESCRIPTION_TRANSFER_UNIT, model4565, nullptr},
    {"EventAgent_Serious_DeveloperUnit", 10011, IDS_EVENT_SERIOUS_DEVELOPER_UNIT,
     IDS_DESCRIPTION_DEVELOPER_UNIT, model4565, nullptr},
};

// The code of a job row is the trap type itself, which the dispatcher passes on unchanged as the
// event code. No row has a condition, so each printer gets all of them.
constexpr SWG_AgentSpec kJobs[] = {
    {"EventAgent_Jobs_Start", kJobStartType, IDS_EVENT_JOBS_START, IDS_EVENT_JOBS_START, nullptr,
     nullptr},
    {"EventAgent_Jobs_End", kJobEndType, IDS_EVENT_JOBS_END, IDS_EVENT_JOBS_END, nullptr, nullptr},
    {"EventAgent_Jobs_Parsed", kJobParsedType, IDS_EVENT_JOBS_PARSED, IDS_EVENT_JOBS_PARSED,
     nullptr, nullptr},
    {"EventAgent_Jobs_Progress", kJobProgressType, IDS_EVENT_JOBS_PROGRESS, IDS_EVENT_JOBS_PROGRESS,
     nullptr, nullptr},
};

// Problem agents start with the restore method alone; loading stored settings replaces these
// flags.
constexpr std::uint16_t kProblemNotification = kNotifyRestore;

// Makes the agents of a table whose condition holds.
void fillFromTable(SWG_CEventCategoryManager& category, std::span<const SWG_AgentSpec> table,
                   const SWG_PrinterOptions& options) {
  // The loop variable must stay a reference: the agent keeps a reference to its row, which is
  // valid because the tables have static storage, while a copy made in the loop would be gone
  // after the step.
  for (const auto& spec : table)
    if (spec.madeWhen == nullptr || spec.madeWhen(options))
      category.m_EventAgentsArray.push_back(
          std::make_unique<SWG_CEventAgent>(&category, spec, kProblemNotification));
}

// Options 14 and 15 are queried for the Critical table only. For the Serious table they stay
// false, which is harmless as long as none of its conditions reads them.
SWG_PrinterOptions readOptions(const SWG_PrinterFacts& printer, bool withFinishingOptions) {
  SWG_PrinterOptions o;
  o.option2 = printer.IsInstallableOptionFitted(2);
  if (withFinishingOptions) {
    o.option14 = printer.IsInstallableOptionFitted(14);
    o.option15 = printer.IsInstallableOptionFitted(15);
  }
  o.model = printer.ModelNumber();
  return o;
}

void criticalFactory(SWG_CEventCategoryManager& category, const SWG_PrinterFacts& printer) {
  fillFromTable(category, kCritical, readOptions(printer, true));
}
void seriousFactory(SWG_CEventCategoryManager& category, const SWG_PrinterFacts& printer) {
  fillFromTable(category, kSerious, readOptions(printer, false));
}
void jobsFactory(SWG_CEventCategoryManager& category, const SWG_PrinterFacts&) {
  // Job agents start with no notification flags, so job events stay quiet until stored settings or
  // the user set some.
  for (const auto& spec : kJobs)
    category.m_EventAgentsArray.push_back(
        std::make_unique<SWG_CJobsEventAgent>(&category, spec, std::uint16_t{0}));
  // back() is the progress agent only because its row ends kJobs and every row there is made; a
  // row added after it would take its place here.
  category.m_EventAgentsArray.back()->SetConfigurable(false);  // progress
}

}  // namespace

// Built on the first call and kept. The pointers lead into the constant tables, so they stay
// valid, and conditions are ignored, so agents that the current printer lacks are listed too.
const std::vector<const SWG_AgentSpec*>& SWG_AllAgentSpecs() {
  static const std::vector<const SWG_AgentSpec*> all = [] {
    std::vector<const SWG_AgentSpec*> v;
    for (const auto& s : kCritical) v.push_back(&s);
    for (const auto& s : kSerious) v.push_back(&s);
    for (const auto& s : kJobs) v.push_back(&s);
    return v;
  }();
  return all;
}

// ---- notifications
// -------------------------------------------------------------------------------

int SWG_CEventNotificationWIN311::Notify(SWG_CEvent&) {
  // Without a target the pop-up and restore bits are passed over, while beep and sound still work.
  SWG_NotificationTarget* target = agent->context().notifications;
  // Each bit is tested by itself, so methods combine: flags of 0x5 beep and then restore the
  // window.
  if (flags & kNotifyBeep) {
    OutputDebugStringA("PerformNotificationBeep\n");
    MessageBeep(0xFFFFFFFFu);
  }
  if ((flags & kNotifyPopUp) && target != nullptr) target->ShowEventPopup(agent->GetTitle());
  if ((flags & kNotifyRestore) && target != nullptr) target->RestoreMainWindow();
  // SND_ASYNC returns at once, so a long sound does not hold up the caller.
  if (flags & kNotifySound) sndPlaySoundA(soundFile, SND_ASYNC);
  return 0;
}

// The base class knows only the flags, so both steps are needed here and in Save; a new field has
// to be added to both.
void SWG_CEventNotificationWIN311::Load(const SWG_StoredAgent& stored) {
  soundFile = stored.soundFile;
  SWG_CEventNotification::Load(stored);
}

void SWG_CEventNotificationWIN311::Save(SWG_StoredAgent& stored) const {
  stored.soundFile = soundFile;
  SWG_CEventNotification::Save(stored);
}

// ---- agents
// --------------------------------------------------------------------------------------

SWG_CEventAgent::SWG_CEventAgent(SWG_CEventCategoryManager* category, const SWG_AgentSpec& spec,
                                 std::uint16_t notificationFlags)
    : eventCode(spec.code),
      category(category),
      descriptionId(spec.description),
      titleId(spec.title),
      notification(std::make_unique<SWG_CEventNotificationWIN311>(this, notificationFlags)),
      spec_(spec) {}

const SWG_MonitorContext& SWG_CEventAgent::context() const {
  return category->context();
}

// The event gets the code that was asked for, not the agent's own. On model 24 the paper agent
// asked with 5030013 passes that on, while its eventCode stays 5010013.
SWG_CEvent* SWG_CEventAgent::CreateEvent(std::int32_t code) {
  return new SWG_CEvent(this, CTime(base::secondsSinceEpoch()), code);
}

bool SWG_CEventAgent::IsEnabled(bool withCategory) const {
  return enabled != 0 && (!withCategory || category->enabled != 0);
}

bool SWG_CEventAgent::Matches(std::int32_t code) const {
  // Once a row has a matcher, the agent's own code no longer counts by itself. On model 24 the
  // tray agent refuses even 5210009, its eventCode, because trayOpen answers false for that model.
  if (spec_.matches == nullptr) return code == eventCode;
  return spec_.matches(context().printer.ModelNumber(), code);
}

CString SWG_CEventAgent::GetTitle() const {
  return SWG_LoadString(titleId);
}

std::uint32_t SWG_CEventAgent::GetCategoryIcon() const {
  return category->iconId;
}

std::uint32_t SWG_CEventAgent::GetCategoryId() const {
  return category->id;
}

void SWG_CEventAgent::GetDescriptionLines(const SWG_CEvent& event,
                                          std::vector<CString>& lines) const {
  lines.push_back(GetTitle());
  // The time must stay the last line, since GetShortDescriptionLines removes the last one.
  lines.push_back(event.shown.Format("%A, %I:%M:%S %p"));
}

int SWG_CEventAgent::GetDescription(const SWG_CEvent&, CString& text) const {
  text = SWG_LoadString(descriptionId);
  return 1;
}

// Problem events need nothing from the report beyond their code; the job agents override this.
void SWG_CEventAgent::TakeReport(SWG_CEvent&, const PxcTrapReport&) {}

int SWG_CEventAgent::Notify(SWG_CEvent& event) {
  // The notification returns 0 as well, so the result does not tell a caller whether the user was
  // told.
  return IsEnabled(true) ? notification->Notify(event) : 0;
}

// The short lines leave out the event's shown time because the log entry is given the time of
// writing instead. A result of 0 means either that the category does not log or that the entry
// could not be appended.
int SWG_CEventAgent::LogEvent(const SWG_CEvent& event) {
  if (category->logOn == 0) return 0;
  std::vector<CString> lines;
  GetShortDescriptionLines(event, lines);
  return AppendLogEntry(std::string(category->logPath), lines, base::secondsSinceEpoch()) ? 1 : 0;
}

void SWG_CEventAgent::GetShortDescriptionLines(const SWG_CEvent& event,
                                               std::vector<CString>& lines) const {
  GetDescriptionLines(event, lines);
  // An override of GetDescriptionLines that ends with something other than the time would lose
  // that line here. The check is needed because pop_back on an empty vector is undefined.
  if (!lines.empty()) lines.pop_back();
}

// The code is not restored here: the event received it when it was created, so the right agent
// must already have been found from the stored code.
void SWG_CEventAgent::LoadEventData(SWG_CEvent& event, const SWG_StoredEvent& stored) {
  event.created = stored.created;
  event.shown = stored.shown;
  event.data = stored.data;
}

void SWG_CEventAgent::SaveEventData(const SWG_CEvent& event, SWG_StoredEvent& stored) const {
  stored.eventCode = static_cast<std::uint32_t>(event.code());
  stored.created = event.created;
  stored.shown = event.shown;
  stored.data = event.data;
}

// An event created at 1000 with a lifetime of 60 ends at 1060. At 1059 it is valid with 1 second
// remaining; at 1060 it has expired, since an end equal to now counts as over.
void SWG_CEventAgent::CheckExpiry(const SWG_CEvent& event, SWG_ExpiryCheck& check) const {
  // The event ends at created + lifetime. Times from outside may lie anywhere in 64 bits: the
  // end saturates instead of wrapping, so that no sum or difference overflows.
  const LONGLONG life = lifetime.GetTotalSeconds();
  LONGLONG end = 0;
  // A sum can overflow only when both parts have the same sign, so the sign of the lifetime tells
  // which limit was passed.
  if (__builtin_add_overflow(event.created.GetTime(), life, &end))
    end = life < 0 ? std::numeric_limits<LONGLONG>::min() : std::numeric_limits<LONGLONG>::max();
  if (end <= check.now) {
    // The remaining time is left untouched here, so a caller has to look at valid first.
    check.valid = 0;
    return;
  }
  check.valid = 1;
  // The end lies after now at this point, so the difference can overflow upwards only.
  if (__builtin_sub_overflow(end, check.now, &check.remaining))
    check.remaining = std::numeric_limits<LONGLONG>::max();
}

void SWG_CEventAgent::LoadSettings(const SWG_StoredAgent& stored) {
  lifetime = stored.lifetime;
  repeatInterval = stored.repeatInterval;
  repeat = stored.repeat;
  enabled = stored.enabled;
  notification->Load(stored);
}

void SWG_CEventAgent::SaveSettings(SWG_StoredAgent& stored, bool restoring) {
  // This changes the live agent as well as the record, so the agent stays enabled after the save.
  if (restoring) enabled = 1;
  stored.lifetime = lifetime;
  stored.repeatInterval = repeatInterval;
  stored.repeat = repeat;
  stored.enabled = enabled;
  notification->Save(stored);
}

void SWG_CJobsEventAgent::TakeReport(SWG_CEvent& event, const PxcTrapReport& report) {
  SWG_JobEventData data;
  // Only a start trap is asked for the spooler's number. The other job events carry 0 and are
  // matched by the printer's job id, which the start trap ties to the listed job.
  data.spoolerJob = eventCode == kJobStartType ? SpoolerJobNumber(report) : 0;
  data.printerJobId = report.jobId;
  // The name may fill its field without a terminator, so the length is bounded by the field size.
  data.SetName(std::string(report.jobName, strnlen(report.jobName, sizeof report.jobName)));
  // The job handlers decode this block later, so it has to be filled before they run.
  event.data = data.Encode();
  static const char* const kSteps[] = {"", "<<---Job start\n",  "<<---Job end\n",
                                       "", "<<---Job parsed\n", "<<---Job progress\n"};
  // The code indexes the steps directly; the range check keeps it inside the six entries, and 0
  // and 3 have no text.
  const char* step = eventCode >= 1 && eventCode <= 5 ? kSteps[eventCode] : "";
  OutputDebugStringA((data.name + step).c_str());
  OutputDebugStringA((std::to_string(data.spoolerJob) + step).c_str());
}

int SWG_CJobsEventAgent::GetDescription(const SWG_CEvent& event, CString& text) const {
  // With a block that cannot be decoded the caller's text is left as it was, and the result is
  // still 1.
  if (auto data = SWG_JobEventData::Decode(event.data))
    text = CString((std::string(SWG_LoadString(IDS_JOB_NAME_LABEL)) + data->name).c_str());
  return 1;
}

// ---- categories
// ----------------------------------------------------------------------------------

SWG_CEventCategoryManager::SWG_CEventCategoryManager(SWG_CEventCategoryManagerArray* owner,
                                                     std::uint32_t id, std::uint32_t iconId,
                                                     unsigned nameId)
    : id(id), iconId(iconId), name(SWG_LoadString(nameId)), owner_(owner) {}

const SWG_MonitorContext& SWG_CEventCategoryManager::context() const {
  return owner_->context();
}

// Each category keeps a pointer to this object, so it must stay at its address while they live.
// The list order is also the order in which codes are offered.
SWG_CEventCategoryManagerArray::SWG_CEventCategoryManagerArray(SWG_MonitorContext context)
    : context_(std::move(context)) {
  struct Made {
    std::uint32_t id, icon;
    unsigned name;
    void (*factory)(SWG_CEventCategoryManager&, const SWG_PrinterFacts&);
    bool logs;
  };
  const Made made[] = {
      {kCategoryCritical, IDI_CRITICAL, IDS_CATEGORY_CRITICAL, criticalFactory, true},
      {kCategorySerious, IDI_SERIOUS, IDS_CATEGORY_SERIOUS, seriousFactory, true},
      {kCategoryJobs, IDI_JOBS, IDS_CATEGORY_JOBS, jobsFactory, false}};
  for (const auto& m : made) {
    // The try block covers one category, so running out of memory drops that one, with any agents
    // it already had, and the loop goes on. A position in categories_ therefore need not equal the
    // category id, and ById can return null.
    try {
      auto category = std::make_unique<SWG_CEventCategoryManager>(this, m.id, m.icon, m.name);
      m.factory(*category, context_.printer);
      CString path;
      if (const SWG_SettingsLibrary* db = context_.printer.settings())
        path = GetLogFilePath(*db, category->name);
      // With no path found the category keeps the one it has, but the logging switch is set either
      // way.
      category->SetLogPath(path.IsEmpty() ? category->logPath : path, m.logs);
      // Before a state file says otherwise every category notifies.
      category->enabled = 1;
      categories_.push_back(std::move(category));
    } catch (const std::bad_alloc&) {
      MessageBoxA(nullptr, "Error", nullptr, MB_OK);
    }
  }
}

SWG_CEventCategoryManager* SWG_CEventCategoryManagerArray::ById(std::uint32_t id) const {
  for (const auto& c : categories_)
    if (c->id == id) return c.get();
  return nullptr;
}

// The enabled switches are not asked here: a disabled agent still makes its event, and Notify does
// the checking.
SWG_CEvent* SWG_CEventCategoryManagerArray::CreateEventForCode(std::int32_t code) {
  for (const auto& c : categories_)
    for (const auto& a : c->m_EventAgentsArray)
      if (a->Matches(code)) return a->CreateEvent(code);
  return nullptr;
}

SWG_CEvent* SWG_CEventCategoryManagerArray::CreateEventForStoredCode(std::int32_t code) {
  if (SWG_CEvent* e = CreateEventForCode(code)) return e;
  // On model 156 the toner agent accepts 31101 only, so a stored 30013 fails the first search and
  // finds that agent here by its own code.
  for (const auto& c : categories_)
    for (const auto& a : c->m_EventAgentsArray)
      if (a->eventCode == code) return a->CreateEvent(code);
  return nullptr;
}

void SWG_CEventCategoryManagerArray::SaveSettings(std::array<SWG_StoredCategory, 3>& stored,
                                                  bool restoring) const {
  // The index into the stored array is the category id. A category that could not be made leaves
  // its record untouched.
  for (std::uint32_t id = 0; id < stored.size(); ++id) {
    SWG_CEventCategoryManager* c = ById(id);
    if (c == nullptr) continue;
    SWG_StoredCategory& s = stored[id];
    s.enabled = c->enabled;
    s.logOn = c->logOn;
    s.logPath = c->logPath;
    // The path goes to the user settings as well, because LoadSettings prefers that copy.
    if (const SWG_SettingsLibrary* db = context_.printer.settings())
      SetLogFilePath(*db, c->name, c->logPath);
    // The resize drops surplus records of an earlier save, so position i in the record is agent i.
    s.agents.resize(c->GetAgentCount());
    for (std::size_t i = 0; i < c->GetAgentCount(); ++i)
      c->GetAgent(i)->SaveSettings(s.agents[i], restoring);
  }
}

void SWG_CEventCategoryManagerArray::LoadSettings(const std::array<SWG_StoredCategory, 3>& stored) {
  for (std::uint32_t id = 0; id < stored.size(); ++id) {
    SWG_CEventCategoryManager* c = ById(id);
    if (c == nullptr) continue;
    const SWG_StoredCategory& s = stored[id];
    c->enabled = s.enabled;
    c->logOn = s.logOn;
    // The user settings keep the path; the file's copy is not used.
    c->logPath = s.logPath;
    if (const SWG_SettingsLibrary* db = context_.printer.settings()) {
      CString path = GetLogFilePath(*db, c->name);
      // An empty answer leaves the path just taken from the record.
      if (!path.IsEmpty()) c->logPath = path;
    }
    // A file written for another model or option set pairs as many agents as both have.
    std::size_t n = std::min(c->GetAgentCount(), s.agents.size());
    // With four records and two agents, n is 2 and the last two records are ignored; the other way
    // round, the last two agents keep the settings they were built with.
    for (std::size_t i = 0; i < n; ++i) c->GetAgent(i)->LoadSettings(s.agents[i]);
  }
}

}  // namespace pallux::monitor
