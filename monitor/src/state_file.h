// The stored form of a monitor's state (one "SWG<n>.IDX" per printer), written and read through
// the framework's binary archive in this order: close-after-last-job flag, refresh rate, the
// three categories (Critical, Serious, Jobs) with their agents' settings, the events (newest
// first), the jobs (in job-list order). The event categories and the data manager map their
// objects onto these records.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/framework/cstring.h"
#include "platform/framework/datetime.h"

class CArchive;

namespace pallux::monitor {

// The times of events and jobs a state file may hold: 1970-01-01 to the last second of the year
// 3000 (UTC). Within it every time can be shown as a date and aged without overflow.
constexpr LONGLONG kEarliestStoredTime = 0;
constexpr LONGLONG kLatestStoredTime = 32535215999;
struct SWG_StoredAgent {
  CTimeSpan lifetime = 60;
  CTimeSpan repeatInterval = 0;
  std::uint32_t repeat = 0;
  std::uint32_t enabled = 1;
  CString soundFile;
  std::uint16_t notificationFlags = 0;
  bool operator==(const SWG_StoredAgent&) const = default;
};

struct SWG_StoredCategory {
  std::uint32_t enabled = 1;
  std::uint32_t logOn = 0;
  CString logPath;
  std::vector<SWG_StoredAgent> agents;
  bool operator==(const SWG_StoredCategory&) const = default;
};

struct SWG_StoredEvent {
  std::uint32_t eventCode = 0;
  CTime created;
  CTime shown;
  std::vector<std::uint8_t> data;  // the 44 bytes of job event data for job events
  bool operator==(const SWG_StoredEvent&) const = default;
};

struct SWG_StoredJob {
  CTime made;
  CString name;
  std::int32_t spoolerJob = 0;
  std::int32_t printerJobId = 0;
  std::uint32_t state = 0;
  std::uint32_t progressKind = 0;
  std::uint32_t progressValue = 0;
  bool operator==(const SWG_StoredJob&) const = default;
};

struct SWG_StateFileData {
  std::uint32_t closeAfterLastJob = 1;
  std::uint32_t refreshRate = 30;
  std::array<SWG_StoredCategory, 3> categories;
  std::vector<SWG_StoredEvent> events;
  std::vector<SWG_StoredJob> jobs;
  bool operator==(const SWG_StateFileData&) const = default;

  void Save(CArchive& ar) const;
  // Throws the framework's archive exceptions on a short or malformed file; counts that the
  // rest of the file cannot hold and times outside the stored range are malformed (nothing is
  // allocated for them).
  void Load(CArchive& ar, ULONGLONG fileSize);
};

// `StoreBlock` / `LoadBlock`: a byte block as a u16 length and the bytes.
void StoreBlock(CArchive& ar, const std::vector<std::uint8_t>& block);
void LoadBlock(CArchive& ar, std::vector<std::uint8_t>& block);

}  // namespace pallux::monitor
