#include "monitor/src/state_file.h"

#include "platform/framework/archive.h"

namespace pallux::monitor {
namespace {

// Smallest stored sizes: agent (two spans, two flags, empty text, flags); event (code, two
// times without marker, empty block); job (time, empty text, five numbers).
constexpr ULONGLONG kSmallestAgent = 4 + 4 + 4 + 4 + 1 + 2;
constexpr ULONGLONG kSmallestEvent = 4 + 4 + 4 + 2;
constexpr ULONGLONG kSmallestJob = 4 + 1 + 4 * 5;

// Reads a count and checks that the rest of the file can hold that many records.
DWORD readCount(CArchive& ar, ULONGLONG fileSize, ULONGLONG& consumed, ULONGLONG smallest) {
  DWORD count = 0;
  ar >> count;
  consumed += 4;
  ULONGLONG left = fileSize > consumed ? fileSize - consumed : 0;
  if (count > left / smallest) AfxThrowArchiveException(CArchiveException::badIndex);
  return count;
}

// A state file may be written by any local user, so its times may be anything in 64 bits. One
// outside the range the monitor shows and ages events in is refused with the file.
void checkTime(const CTime& time) {
  if (time.GetTime() < kEarliestStoredTime || time.GetTime() > kLatestStoredTime)
    AfxThrowArchiveException(CArchiveException::badIndex);
}

}  // namespace

void StoreBlock(CArchive& ar, const std::vector<std::uint8_t>& block) {
  ar << static_cast<WORD>(block.size());
  if (!block.empty()) ar.Write(block.data(), static_cast<UINT>(block.size()));
}

void LoadBlock(CArchive& ar, std::vector<std::uint8_t>& block) {
  WORD length = 0;
  ar >> length;
  std::vector<std::uint8_t> bytes(length);
  if (length != 0 && ar.Read(bytes.data(), length) != length)
    AfxThrowArchiveException(CArchiveException::endOfFile);
  block.swap(bytes);
}

void SWG_StateFileData::Save(CArchive& ar) const {
  ar << static_cast<DWORD>(closeAfterLastJob) << static_cast<DWORD>(refreshRate);
  for (const auto& c : categories) {
    ar << static_cast<DWORD>(c.enabled) << static_cast<DWORD>(c.logOn) << c.logPath
       << static_cast<DWORD>(c.agents.size());
    for (const auto& a : c.agents)
      ar << a.lifetime << a.repeatInterval << static_cast<DWORD>(a.repeat)
         << static_cast<DWORD>(a.enabled) << a.soundFile << static_cast<WORD>(a.notificationFlags);
  }
  ar << static_cast<DWORD>(events.size());
  for (const auto& e : events) {
    ar << static_cast<DWORD>(e.eventCode) << e.created << e.shown;
    StoreBlock(ar, e.data);
  }
  ar << static_cast<DWORD>(jobs.size());
  for (const auto& j : jobs)
    ar << j.made << j.name << static_cast<LONG>(j.spoolerJob) << static_cast<LONG>(j.printerJobId)
       << static_cast<DWORD>(j.state) << static_cast<DWORD>(j.progressKind)
       << static_cast<DWORD>(j.progressValue);
}

void SWG_StateFileData::Load(CArchive& ar, ULONGLONG fileSize) {
  // The counts are checked against what is left of the file; texts and blocks are read in
  // pieces by the archive, so a huge length ends at the end of the file, not in memory.
  ULONGLONG consumed = 0;
  DWORD v = 0;
  ar >> v;
  closeAfterLastJob = v;
  ar >> v;
  refreshRate = v;
  consumed = 8;
  for (auto& c : categories) {
    DWORD enabledFlag = 0;
    DWORD logFlag = 0;
    CString path;
    ar >> enabledFlag >> logFlag >> path;
    consumed += 8 + 1 + static_cast<ULONGLONG>(path.GetLength());
    c.enabled = enabledFlag;
    c.logOn = logFlag;
    c.logPath = path;
    DWORD count = readCount(ar, fileSize, consumed, kSmallestAgent);
    c.agents.clear();
    for (DWORD i = 0; i < count; ++i) {
      SWG_StoredAgent a;
      DWORD repeat = 0;
      DWORD enabled = 0;
      WORD flags = 0;
      ar >> a.lifetime >> a.repeatInterval >> repeat >> enabled >> a.soundFile >> flags;
      a.repeat = repeat;
      a.enabled = enabled;
      a.notificationFlags = flags;
      consumed += kSmallestAgent + static_cast<ULONGLONG>(a.soundFile.GetLength());
      c.agents.push_back(a);
    }
  }
  DWORD count = readCount(ar, fileSize, consumed, kSmallestEvent);
  events.clear();
  for (DWORD i = 0; i < count; ++i) {
    SWG_StoredEvent e;
    DWORD code = 0;
    ar >> code >> e.created >> e.shown;
    checkTime(e.created);
    checkTime(e.shown);
    e.eventCode = code;
    LoadBlock(ar, e.data);
    consumed += kSmallestEvent + e.data.size();
    events.push_back(std::move(e));
  }
  count = readCount(ar, fileSize, consumed, kSmallestJob);
  jobs.clear();
  for (DWORD i = 0; i < count; ++i) {
    SWG_StoredJob j;
    LONG spooler = 0;
    LONG printer = 0;
    DWORD state = 0;
    DWORD kind = 0;
    DWORD value = 0;
    ar >> j.made >> j.name >> spooler >> printer >> state >> kind >> value;
    checkTime(j.made);
    j.spoolerJob = spooler;
    j.printerJobId = printer;
    j.state = state;
    j.progressKind = kind;
    j.progressValue = value;
    consumed += kSmallestJob + static_cast<ULONGLONG>(j.name.GetLength());
    jobs.push_back(std::move(j));
  }
}

}  // namespace pallux::monitor
