// Events and jobs of the monitor: shared objects with a reference count. Every list that holds
// one (the data manager's lists, the dialog's rows) holds a reference; whoever makes one holds
// the first; the object goes with its last release.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/framework/cstring.h"
#include "platform/framework/datetime.h"

namespace pallux::monitor {

class SWG_CEventAgent;

// Event commands (`SWG_CEvent::Command`).
enum SWG_EventCommand : int {
  kEvtAddRef = 0,
  kEvtRelease = 1,
  kEvtGetCode = 2,              // std::int32_t*: the agent's event code
  kEvtTakeReport = 3,           // const PxcTrapReport*
  kEvtGetTitle = 4,             // CString*
  kEvtGetDescriptionLines = 5,  // std::vector<CString>*
  kEvtGetDescription = 6,       // CString*
  kEvtLog = 7,
  kEvtNotify = 8,
  kEvtLoadData = 9,          // const SWG_StoredEvent*
  kEvtSaveData = 10,         // SWG_StoredEvent*
  kEvtGetCategoryIcon = 11,  // std::uint32_t*
  kEvtGetCategoryId = 12,    // std::uint32_t*
  kEvtCheckExpiry = 13,      // SWG_ExpiryCheck*
};

// The record of the expiry check: in, now; out, whether the event is still valid and, when it
// is, the span left.
struct SWG_ExpiryCheck {
  LONGLONG now = 0;
  int valid = 0;
  LONGLONG remaining = 0;
};

class SWG_CEvent {
 public:
  // Made by an agent for the code it matched, with one reference (the caller's).
  SWG_CEvent(SWG_CEventAgent* agent, CTime now, std::int32_t code)
      : created(now), shown(now), agent(agent), code_(code) {}
  virtual ~SWG_CEvent() = default;
  SWG_CEvent(const SWG_CEvent&) = delete;
  SWG_CEvent& operator=(const SWG_CEvent&) = delete;

  // 1 for the codes above, 0 for any other.
  virtual int Command(int code, void* argument);

  void AddRef() { Command(kEvtAddRef, nullptr); }
  void Release() { Command(kEvtRelease, nullptr); }
  // The code the event was made for. It is the code stored with the event, so that a reloaded
  // event goes back to the agent that made it (agents share codes, and some do not match their
  // own).
  std::int32_t code() const { return code_; }
  int references() const { return references_; }

  CTime created;
  CTime shown;
  SWG_CEventAgent* agent;
  std::vector<std::uint8_t> data;  // the job event data for job events, none otherwise

 private:
  std::int32_t code_;
  int references_ = 1;
};

// Job states.
enum SWG_JobState : std::uint32_t {
  kJobAnnounced = 0,
  kJobStarted = 1,
  kJobParsed = 3,
  kJobPrinting = 4,
};

class SWG_CJob {
 public:
  SWG_CJob() = default;
  SWG_CJob(const SWG_CJob&) = delete;
  SWG_CJob& operator=(const SWG_CJob&) = delete;

  void AddRef() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }
  int references() const { return references_; }

  CTime time;  // when the spooler announced the job
  CString name;
  std::uint32_t state = kJobAnnounced;
  std::uint32_t progressKind = 0;  // 1: pages printed
  std::uint32_t progressValue = 0;
  std::int32_t spoolerJob = 0;
  std::int32_t printerJobId = 0;  // 0 until the printer's job-start trap

 private:
  ~SWG_CJob() = default;
  int references_ = 1;
};

// One reference to an event or a job, released when the holder goes.
template <class T>
class SWG_Ref {
 public:
  SWG_Ref() = default;
  // Adopts the reference the caller holds.
  static SWG_Ref adopt(T* object) {
    SWG_Ref r;
    r.object_ = object;
    return r;
  }
  // Takes a reference of its own.
  static SWG_Ref share(T* object) {
    if (object != nullptr) object->AddRef();
    return adopt(object);
  }
  SWG_Ref(const SWG_Ref& other) : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  SWG_Ref(SWG_Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  SWG_Ref& operator=(SWG_Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~SWG_Ref() {
    if (object_ != nullptr) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const SWG_Ref& other) const { return object_ == other.object_; }

 private:
  T* object_ = nullptr;
};

using SWG_EventRef = SWG_Ref<SWG_CEvent>;
using SWG_JobRef = SWG_Ref<SWG_CJob>;

}  // namespace pallux::monitor
