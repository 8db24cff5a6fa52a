// The main window's two lists: events and jobs, owner-drawn rows of 40 pixels, each holding one
// reference to what it shows.
#pragma once

#include <functional>
#include <string>

#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/src/data_manager.h"
#include "monitor/src/event.h"

namespace pallux::monitor {

constexpr int kStatusRowHeight = 40;

class SWG_CEventsListBoxItem : public PX_COwnerDrawListBoxItem {
 public:
  explicit SWG_CEventsListBoxItem(SWG_CEvent* event) : event_(SWG_EventRef::share(event)) {}
  void Draw(HDC dc, int left, int top, int right, int bottom, UINT state, bool focus) override;
  int GetHeight() override { return kStatusRowHeight; }
  SWG_CEvent* event() const { return event_.get(); }

 private:
  SWG_EventRef event_;
};

class SWG_CJobsListBoxItem : public PX_COwnerDrawListBoxItem {
 public:
  explicit SWG_CJobsListBoxItem(SWG_CJob* job) : job_(SWG_JobRef::share(job)) {}
  void Draw(HDC dc, int left, int top, int right, int bottom, UINT state, bool focus) override;
  int GetHeight() override { return kStatusRowHeight; }
  SWG_CJob* job() const { return job_.get(); }

 private:
  SWG_JobRef job_;
};

// A job's status line and icon by its state; an empty line and icon 0 for a state without.
struct SWG_JobStatus {
  CString line;
  UINT icon = 0;
};
SWG_JobStatus JobStatusOf(const SWG_CJob& job);

// The job name in at most two lines for the width, as `width` measures texts: the first line
// cut at its last space past the middle (no hyphen) or after the first character that passes
// the width (ending in "-").
std::string WrapJobName(const std::string& name, int width,
                        const std::function<int(const std::string&)>& measure);

// Empties the list (its rows release what they hold) and refills it from the data manager,
// newest event (or first job) first; row 0 is selected.
void RefillEvents(PX_COwnerDrawListBox& list, const SWG_CDataManager& data);
void RefillJobs(PX_COwnerDrawListBox& list, const SWG_CDataManager& data);
// Deletes every row of the list.
void EmptyList(PX_COwnerDrawListBox& list);

}  // namespace pallux::monitor
