/*
 * Keeps the events, the events waiting to be notified, the jobs and the two panel lines that the
 * window shows. New events and jobs pass through AnalizeData, which drops what has expired, sets
 * the changed flag and asks for a deadline when the next event is due to leave. An event may be in
 * both event lists at once, each with its own reference, so one that expires has to leave both.
 * Save and Load turn the lists into their stored form and back in the same order.
 */
#include "monitor/src/data_manager.h"

#include <algorithm>

#include "monitor/src/event_agents.h"
#include "platform/fs/debug.h"
#include "platform/base/wallclock.h"

namespace pallux::monitor {

void SWG_CDataManager::AddEvent(SWG_CEvent* event) {
  events_.push_front(SWG_EventRef::share(event));
  notifications_.push_back(SWG_EventRef::share(event));
  // Logged before the analysis, which may already drop the event from both lists.
  event->Command(kEvtLog, nullptr);
  changed_ = 1;
  AnalizeData();
  OutputDebugStringA("AnalizeData called from SWG_CDataManager::AddEvent\n");
}

void SWG_CDataManager::AddJob(SWG_CJob* job) {
  jobs_.push_back(SWG_JobRef::share(job));
  changed_ = 1;
  AnalizeData();
  OutputDebugStringA("AnalizeData called from SWG_CDataManager::AddJob\n");
}

void SWG_CDataManager::RemoveJob(SWG_CJob* job) {
  // Removes by identity and does nothing when the job is not listed. The changed flag is left
  // alone, so a caller that wants a redraw has to see to it.
  auto it =
      std::find_if(jobs_.begin(), jobs_.end(), [&](const SWG_JobRef& j) { return j.get() == job; });
  if (it != jobs_.end()) jobs_.erase(it);
}

bool SWG_CDataManager::RemoveJobById(std::int32_t spoolerJob) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(),
                         [&](const SWG_JobRef& j) { return j->spoolerJob == spoolerJob; });
  if (it == jobs_.end()) return false;
  jobs_.erase(it);
  return true;
}

SWG_EventRef SWG_CDataManager::PopNotification() {
  if (notifications_.empty()) return {};
  // Moved out before the erase, so the reference passes to the caller and the event lives on even
  // if it has left the event list.
  SWG_EventRef first = std::move(notifications_.front());
  notifications_.erase(notifications_.begin());
  if (notifications_.empty()) notifications_.shrink_to_fit();
  return first;
}

void SWG_CDataManager::SetPanelText(const CString& line1, const CString& line2) {
  line1_ = line1;
  line2_ = line2;
}

CString SWG_CDataManager::GetPanelLine(int index) const {
  if (index == 0) return line1_;
  if (index == 1) return line2_;
  return CString();
}

void SWG_CDataManager::AnalizeData() {
  OutputDebugStringA("SWG_CDataManager::AnalizeData()\n");
  // The deadline if no event leaves sooner. Events with 300 and 40 seconds remaining bring it down
  // to 40.
  LONGLONG next = kLongestExpiry;
  SWG_ExpiryCheck check;
  check.now = base::secondsSinceEpoch();
  // Expired events are collected first, because erasing them inside the loop would invalidate its
  // iterator.
  std::vector<SWG_CEvent*> expired;
  for (const auto& e : events_) {
    // The same record is used for every event, so it is reset each time; an event that does not
    // set valid counts as expired.
    check.valid = 0;
    e->Command(kEvtCheckExpiry, &check);
    if (check.valid == 0)
      expired.push_back(e.get());
    else if (check.remaining < next)
      next = check.remaining;
  }
  for (SWG_CEvent* e : expired) {
    changed_ = 1;
    // The notification list's reference goes first: the event list's may be the last.
    auto waiting = std::find_if(notifications_.begin(), notifications_.end(),
                                [&](const SWG_EventRef& n) { return n.get() == e; });
    bool wasWaiting = waiting != notifications_.end();
    if (wasWaiting) notifications_.erase(waiting);
    // This may destroy the event, so from here on e must not be dereferenced.
    events_.remove_if([&](const SWG_EventRef& l) { return l.get() == e; });
    OutputDebugStringA("Deleted from EventList\r\n");
    if (wasWaiting) OutputDebugStringA("Deleted from NotificationList\r\n");
  }
  // Compared with the oldest time still kept, so that a job time from outside cannot overflow.
  const LONGLONG oldestKept = base::secondsSinceEpoch() - kJobLifetimeSeconds;
  // A job exactly 20 minutes old stays: at 10000 the limit is 8800, so a job made at 8799 goes and
  // one made at 8800 is kept.
  std::vector<SWG_CJob*> old;
  for (const auto& j : jobs_)
    if (j->time.GetTime() < oldestKept) old.push_back(j.get());
  // Forgotten jobs leave the shown list, so the dialog must redraw it (and may now close after
  // the last job).
  if (!old.empty()) changed_ = 1;
  for (SWG_CJob* j : old) RemoveJob(j);
  // Called even when no event is left. Job ages do not shorten the span, so an old job goes at
  // whatever analysis comes next.
  if (setExpiryDeadline) setExpiryDeadline(next);
  OutputDebugStringA("SWG_CDataManager::AnalizeData() - END\n");
}

void SWG_CDataManager::AnalizeOnTimer() {
  AnalizeData();
  OutputDebugStringA("AnalizeData called from SWG_CDataManager::AnalizeOnTimer\n");
}

void SWG_CDataManager::Save(std::vector<SWG_StoredEvent>& events,
                            std::vector<SWG_StoredJob>& jobs) const {
  events.clear();
  for (const auto& e : events_) {
    SWG_StoredEvent stored;
    e->Command(kEvtSaveData, &stored);
    events.push_back(std::move(stored));
  }
  jobs.clear();
  for (const auto& j : jobs_)
    jobs.push_back({j->time, j->name, j->spoolerJob, j->printerJobId, j->state, j->progressKind,
                    j->progressValue});
}

void SWG_CDataManager::Load(SWG_CEventCategoryManagerArray& categories,
                            const std::vector<SWG_StoredEvent>& events,
                            const std::vector<SWG_StoredJob>& jobs) {
  // Replaces everything held so far, so anything to be kept must be added after loading.
  events_.clear();
  notifications_.clear();
  jobs_.clear();
  for (const auto& stored : events) {
    SWG_CEvent* e =
        categories.CreateEventForStoredCode(static_cast<std::int32_t>(stored.eventCode));
    if (e == nullptr) {
      OutputDebugStringA("pEvent == NULL !\n");
      continue;
    }
    // Command takes a pointer it could write through, hence the cast.
    e->Command(kEvtLoadData, const_cast<SWG_StoredEvent*>(&stored));
    // Appended, not put in front as in AddEvent, because the stored order is already newest first.
    events_.push_back(SWG_EventRef::adopt(e));
  }
  for (const auto& stored : jobs) {
    auto job = SWG_JobRef::adopt(new SWG_CJob);
    job->time = stored.made;
    job->name = stored.name;
    job->spoolerJob = stored.spoolerJob;
    job->printerJobId = stored.printerJobId;
    job->state = stored.state;
    job->progressKind = stored.progressKind;
    job->progressValue = stored.progressValue;
    jobs_.push_back(std::move(job));
  }
}

}  // namespace pallux::monitor
