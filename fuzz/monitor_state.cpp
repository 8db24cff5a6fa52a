// A status monitor's state file ("SWG<n>.IDX", writable by every local user) of any bytes: read
// as the monitor reads it at start-up, or refused with the framework's archive or file
// exception. What is read can be shown (every time formats as a date, as the event rows, the
// pop-up and the log do), every text equals itself, and it is written and read back unchanged.
#include <cstddef>
#include <cstdint>

#include "monitor/src/job_event_data.h"
#include "monitor/src/state_file.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"

namespace {

using pallux::monitor::SWG_StateFileData;

bool load(const std::vector<BYTE>& bytes, SWG_StateFileData& state) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    state.Load(ar, file.GetLength());
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

void shown(const CTime& time) {
  (void)time.Format("%A, %I:%M:%S %p");
  (void)time.Format("%H:%M:%S -- %d.%m.%Y");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<BYTE> bytes(data, data + size);
  SWG_StateFileData state;
  if (!load(bytes, state)) return 0;
  // A framework exception escaping here ends the run, as it would end the monitor.
  for (const auto& e : state.events) {
    shown(e.created);
    shown(e.shown);
    (void)pallux::monitor::SWG_JobEventData::Decode(e.data);
  }
  for (const auto& j : state.jobs) {
    shown(j.made);
    if (!(j.name == CString(j.name.str()))) __builtin_trap();
  }
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    state.Save(ar);
  }
  SWG_StateFileData again;
  if (!load(file.Data(), again) || !(again == state)) __builtin_trap();
  return 0;
}
