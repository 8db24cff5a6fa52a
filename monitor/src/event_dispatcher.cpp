/*
 * Carries a trap report from its arrival to the event list. The event code is worked out first,
 * the categories make an event for it, its agent fills it from the report, and the enabled
 * handlers then run in slot order. Handlers steer the outcome through flags in the report: taken
 * drops the event, notStored keeps it out of the list and changed only marks the data. The job
 * handler is switched on while the code is computed and off again when it runs, so that order must
 * be kept.
 */
#include "monitor/src/event_dispatcher.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <set>
#include <string>

#include "monitor/src/engine.h"
#include "monitor/src/job_event_data.h"
#include "monitor/src/strings.h"
#include "platform/fs/debug.h"
#include "platform/base/locale.h"

namespace pallux::monitor {
namespace {

constexpr const char* kJobNotListed = "A job with this ID is not in the list\n";

// The IPv4 addresses a host text names: a dotted address as it stands, a name resolved.
std::set<std::uint32_t> addressesOf(const std::string& text) {
  std::string host = text;
  // A port is cut off, so "printer:161" is looked up as "printer".
  if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  std::set<std::uint32_t> out;
  in_addr a{};
  // Dotted addresses return here, before a name lookup that could block.
  if (::inet_pton(AF_INET, host.c_str(), &a) == 1) {
    out.insert(a.s_addr);
    return out;
  }
  if (host.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // A failed lookup gives an empty set, which SameHostAddress treats as no match.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
  for (addrinfo* p = found; p != nullptr; p = p->ai_next)
    out.insert(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return out;
}

std::string textOf(const char* field, std::size_t room) {
  // The field may be full with no terminator, so reading stops at its size.
  return std::string(field, strnlen(field, room));
}

// The job event data of the event; nothing from a block too short to hold it.
std::optional<SWG_JobEventData> jobData(const SWG_CEvent& event) {
  return SWG_JobEventData::Decode(event.data);
}

}  // namespace

SWG_LastProblem& LastProblem() {
  static SWG_LastProblem last;
  return last;
}

std::int32_t AlertEventCode(std::int32_t location, std::int32_t code) {
  // The sum is formed in 64 bits so that the range check sees the true value. Location 501 with
  // code 13 gives 5010013; location 214749 gives at least 2147490000 for codes from 0 up, which is
  // over the 32-bit limit and returns 0.
  long long v = static_cast<long long>(location) * 10000 + code;
  if (v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<std::int32_t>(v);
}

bool SameHostAddress(const std::string& printer, const std::string& source) {
  // Equal text is accepted without any lookup, so an unresolvable name still matches itself.
  if (lstrcmpiA(printer.c_str(), source.c_str()) == 0) return true;
  auto mine = addressesOf(printer);
  if (mine.empty()) return false;
  // One common address is enough, since a name may resolve to several.
  for (std::uint32_t a : addressesOf(source))
    if (mine.count(a) != 0) return true;
  return false;
}

// ---- handlers
// ------------------------------------------------------------------------------------

void SWG_CEventHandlersTable::RunHandlers(SWG_CEvent& event, SWG_CTrapReport& report) {
  for (auto& h : handlers_) {
    if (!h || h->enabled == 0) continue;
    h->HandleEvent(event, report);
    // Later slots never see a report that has been taken.
    if (report.taken == 1) return;
  }
}

void SWG_CEventHandlersTable_KVL24::Init(SWG_CEngine& engine) {
  handlers_[kHandlerGeneral] = std::make_unique<SWG_CEventHandler_General>(engine);
  handlers_[kHandlerJobs] = std::make_unique<SWG_CEventHandler_Jobs>(engine);
  handlers_[kHandlerIconizedApp] = std::make_unique<SWG_CEventHandler_IconizedApp>();
  // The job handler is not enabled here; ComputeEventCode does that when a job trap comes.
  EnableHandler(kHandlerGeneral);
}

void SWG_CEventHandler_General::HandleEvent(SWG_CEvent&, SWG_CTrapReport& report) {
  std::string source = textOf(report.report.sourceAddress, sizeof report.report.sourceAddress);
  // A report from another host is taken, so ProcessReport returns before the event is stored.
  if (!SameHostAddress(std::string(engine_.printerAddress()), source)) report.taken = 1;
}

void SWG_CEventHandler_Jobs::HandleEvent(SWG_CEvent& event, SWG_CTrapReport& report) {
  switch (report.report.trapType) {
    case kPrinterAlertType:
      // Left on by a job trap that an earlier handler took over.
      enabled = 0;
      return;
    case kJobStartType:
      ProcessJobStart(report, event);
      break;
    case kJobEndType:
      ProcessJobEnd(report, event);
      break;
    case kJobParsedType:
      ProcessJobParsed(report, event);
      break;
    case kJobProgressType:
      ProcessJobProgress(report, event);
      break;
    default:
      break;
  }
  // ProcessReport acts on report.changed after the handlers, so the mark of a progress trap is set
  // after this reset and is not lost.
  engine_.dataManager().ResetChanged();
  enabled = 0;
  engine_.RequestRefresh();
}

namespace {

// The first job with the printer's job id; an id of 0 (not known) matches none.
SWG_CJob* jobWithPrinterId(SWG_CDataManager& data, std::int32_t id) {
  if (id == 0) return nullptr;
  for (std::size_t i = 0; i < data.GetJobCount(); ++i)
    if (data.GetJob(i)->printerJobId == id) return data.GetJob(i);
  return nullptr;
}

}  // namespace

void SWG_CEventHandler_Jobs::ProcessJobStart(SWG_CTrapReport&, SWG_CEvent& event) {
  auto d = jobData(event);
  if (!d) return;
  SWG_CDataManager& data = engine_.dataManager();
  // The start trap is the link between the two numberings: the job is found by its spooler number
  // and given the printer's job id, by which the later traps find it.
  for (std::size_t i = 0; i < data.GetJobCount(); ++i) {
    SWG_CJob* job = data.GetJob(i);
    if (job->spoolerJob != d->spoolerJob) continue;
    job->printerJobId = d->printerJobId;
    job->state = kJobStarted;
    return;
  }
}

void SWG_CEventHandler_Jobs::ProcessJobParsed(SWG_CTrapReport&, SWG_CEvent& event) {
  auto d = jobData(event);
  SWG_CJob* job = d ? jobWithPrinterId(engine_.dataManager(), d->printerJobId) : nullptr;
  if (job == nullptr) {
    OutputDebugStringA(kJobNotListed);
    return;
  }
  job->state = kJobParsed;
}

void SWG_CEventHandler_Jobs::ProcessJobProgress(SWG_CTrapReport& report, SWG_CEvent& event) {
  // Set before the lookup, so progress for an unlisted job is not stored either.
  report.notStored = 1;
  auto d = jobData(event);
  SWG_CJob* job = d ? jobWithPrinterId(engine_.dataManager(), d->printerJobId) : nullptr;
  if (job == nullptr) {
    OutputDebugStringA(kJobNotListed);
    return;
  }
  job->state = kJobPrinting;
  job->progressKind = 1;
  job->progressValue = static_cast<std::uint32_t>(report.report.pagesPrinted);
  // Reached only when a job was updated; otherwise the data is not marked.
  report.changed = 1;
}

void SWG_CEventHandler_Jobs::ProcessJobEnd(SWG_CTrapReport&, SWG_CEvent& event) {
  auto d = jobData(event);
  if (!d) return;
  OutputDebugStringA(
      (std::to_string(d->printerJobId) + "<-- the Job ID in ProcessJobEnd\n").c_str());
  SWG_CDataManager& data = engine_.dataManager();
  if (SWG_CJob* job = jobWithPrinterId(data, d->printerJobId)) {
    // The name is copied before the job leaves the list, because the end event needs it
    // afterwards.
    d->SetName(std::string(job->name));
    data.RemoveJob(job);
  } else {
    d->SetName(std::string(SWG_LoadString(IDS_UNKNOWN)));
  }
  // Without writing the block back, the event would keep the data its agent took from the report.
  event.data = d->Encode();
}

void SWG_CEventHandler_IconizedApp::HandleEvent(SWG_CEvent& event, SWG_CTrapReport&) {
  std::uint32_t category = 0;
  event.Command(kEvtGetCategoryId, &category);
  // Job events leave the last problem as it was.
  if (category != kCategoryCritical && category != kCategorySerious) return;
  std::uint32_t icon = 0;
  event.Command(kEvtGetCategoryIcon, &icon);
  std::vector<CString> lines;
  event.Command(kEvtGetDescriptionLines, &lines);
  LastProblem().iconId = icon;
  // The agents put the title first, so the front line names the problem.
  LastProblem().text = lines.empty() ? CString() : lines.front();
}

// ---- dispatcher
// ----------------------------------------------------------------------------------

SWG_CEventDispatcher::SWG_CEventDispatcher(SWG_CEngine& engine,
                                           SWG_CEventCategoryManagerArray& categories,
                                           SWG_CDataManager& data,
                                           std::unique_ptr<SWG_CEventHandlersTable> table)
    : categories_(categories), data_(data), table_(std::move(table)) {
  table_->Init(engine);
}

void SWG_CEventDispatcher::ComputeEventCode(SWG_CTrapReport& r) {
  // A report with an error keeps the event code it came with.
  if (r.error != 0) return;
  switch (r.report.trapType) {
    case kJobStartType:
    case kJobEndType:
    case kJobParsedType:
    case kJobProgressType:
      table_->EnableHandler(kHandlerJobs);
      r.eventCode = r.report.trapType;
      return;
    default:
      r.eventCode = AlertEventCode(r.report.alertLocation, r.report.alertCode);
  }
}

void SWG_CEventDispatcher::ProcessReport(SWG_CTrapReport& r) {
  ComputeEventCode(r);
  // The new event comes with one reference, which adopt takes over, so each return below releases
  // it.
  SWG_EventRef event = SWG_EventRef::adopt(categories_.CreateEventForCode(r.eventCode));
  if (!event) return;
  // This must precede the handlers, since the job handlers decode the event data filled here.
  event->Command(kEvtTakeReport, &r.report);
  table_->RunHandlers(*event, r);
  if (r.taken == 1) return;
  // The changed flag is looked at only for events that are not stored.
  if (r.notStored == 0)
    data_.AddEvent(event.get());
  else if (r.changed == 1)
    data_.SetChanged();
}

}  // namespace pallux::monitor
