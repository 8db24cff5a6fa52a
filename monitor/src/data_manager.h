// SWG_CDataManager: what the main window shows. The events (newest first) and the events still
// to be notified, the jobs sent to the printer, the printer's two console lines, and the flag
// that says the shown data changed. It decides when events leave (their agent's lifetime) and
// when jobs are forgotten (20 minutes), and arms the engine's expiry deadline for the next event
// to leave.
//
// The main dialog reads it: the event list from head to tail (`Events`), the jobs by index,
// the panel lines; it takes the events to notify one by one (`PopNotification`) and plays them
// (event command 8); `IsChanged` says whether to redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "monitor/src/event.h"
#include "monitor/src/state_file.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

class SWG_CEventCategoryManagerArray;

constexpr LONGLONG kJobLifetimeSeconds = 20 * 60;
constexpr LONGLONG kLongestExpiry = 30LL * 24 * 3600;

class SWG_CDataManager {
 public:
  SWG_CDataManager() = default;
  SWG_CDataManager(const SWG_CDataManager&) = delete;
  SWG_CDataManager& operator=(const SWG_CDataManager&) = delete;

  // Where the analysis arms the next expiry (the engine's deadline slot 0), in seconds.
  std::function<void(LONGLONG span)> setExpiryDeadline;

  // Stores a new event: listed, waiting to be notified, logged; then analysed.
  void AddEvent(SWG_CEvent* event);
  void AddJob(SWG_CJob* job);
  void RemoveJob(SWG_CJob* job);
  bool RemoveJobById(std::int32_t spoolerJob);
  std::size_t GetJobCount() const { return jobs_.size(); }
  SWG_CJob* GetJob(std::size_t index) const {
    return index < jobs_.size() ? jobs_[index].get() : nullptr;
  }
  // The first event waiting to be notified, with the list's reference; null when none waits.
  SWG_EventRef PopNotification();
  std::size_t GetNotificationCount() const { return notifications_.size(); }

  void SetChanged() { changed_ = 1; }
  bool IsChanged() const { return changed_ != 0; }
  // Kept while notifications wait, so that the dialog keeps updating until it played them.
  void ResetChanged() {
    if (notifications_.empty()) changed_ = 0;
  }

  void SetPanelText(const CString& line1, const CString& line2);
  CString GetPanelLine(int index) const;

  void AnalizeData();
  void AnalizeOnTimer();

  // Events from head (newest) to tail.
  const std::list<SWG_EventRef>& Events() const { return events_; }

  // The stored form: events from head to tail, then the jobs. Loading makes each event with the
  // agent its code names (an event no agent of this printer takes is dropped) and neither
  // notifies, logs nor analyses.
  void Save(std::vector<SWG_StoredEvent>& events, std::vector<SWG_StoredJob>& jobs) const;
  void Load(SWG_CEventCategoryManagerArray& categories, const std::vector<SWG_StoredEvent>& events,
            const std::vector<SWG_StoredJob>& jobs);

 private:
  std::list<SWG_EventRef> events_;
  std::vector<SWG_EventRef> notifications_;
  std::vector<SWG_JobRef> jobs_;
  CString line1_, line2_;
  std::uint32_t changed_ = 0;
};

}  // namespace pallux::monitor
