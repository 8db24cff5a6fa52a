// The engine's SNMP work: the trap session, the status session with the trap-destination entry
// and the device-status check, polls with the up-time restart check and the console text, and
// the intake of replies, traps and reply timers. Every call that talks to the sessions runs
// under the machine-wide "SNMPBusy" mutex; nothing that shows a window runs while it is held.
#include <cstring>

#include "monitor/src/engine.h"
#include "monitor/src/strings.h"
#include "platform/base/clock.h"
#include "platform/fs/debug.h"
#include "platform/fs/profile.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/system/sound.h"
#include "platform/ui/system/synch.h"

namespace pallux::monitor {
namespace {

constexpr const char* kCommunity = "zorbit";
constexpr UINT kReqConsole = 4;
constexpr UINT kReqUpTime = 5;
constexpr UINT kReqErrorState = 18;
constexpr UINT kReqDeviceStatus = 78;
constexpr LONGLONG kRestartMargin = 2000;  // hundredths of a second

struct StatusCondition {
  DWORD bit;
  const char* key;
  unsigned text;
};
// In the order they are examined; 0x80 (low paper) is not.
constexpr StatusCondition kConditions[] = {
    {0x01, "IDS_EVENT_CRITICAL_ENGINE_FAULT", IDS_EVENT_CRITICAL_ENGINE_FAULT},
    {0x02, "IDS_EVENT_SERIOUS_OFFLINE", IDS_EVENT_SERIOUS_OFFLINE},
    {0x04, "IDS_EVENT_CRITICAL_PAPER_JAM", IDS_EVENT_CRITICAL_PAPER_JAM},
    {0x08, "IDS_EVENT_CRITICAL_COVER_OPEN", IDS_EVENT_CRITICAL_COVER_OPEN},
    {0x10, "IDS_EVENT_CRITICAL_TONER_OUT", IDS_EVENT_CRITICAL_TONER_OUT},
    {0x20, "IDS_EVENT_SERIOUS_TONER_LOW", IDS_EVENT_SERIOUS_TONER_LOW},
    {0x40, "IDS_EVENT_CRITICAL_PAPER_OUT", IDS_EVENT_CRITICAL_PAPER_OUT}};

std::uint64_t lastPollMs = 0;

}  // namespace

SWG_CEngine::SnmpLock::SnmpLock(SWG_CEngine& engine) : engine_(engine) {
  WaitForSingleObject(engine_.mutex_, INFINITE);
  ++engine_.lockDepth_;
}

SWG_CEngine::SnmpLock::~SnmpLock() {
  --engine_.lockDepth_;
  ReleaseMutex(engine_.mutex_);
  // Reports put off while the lock was held are handled once it is free.
  if (engine_.lockDepth_ == 0 && engine_.trapsDeferred_ && engine_.window_ != nullptr) {
    engine_.trapsDeferred_ = false;
    PostMessageA(engine_.window_, WM_SWG_PROCESS_TRAPS, 0, 0);
  }
}

std::string SWG_CEngine::iniPath() const {
  return env_.dataFolder + "\\STWMNSET.INI";
}

void SWG_CEngine::initRecord(PxcMibReq& record, UINT message, bool withInstance) {
  // A session still open on the record is closed before the record is set up again.
  if (record.session != 0 || record.trapSession != 0) PxcCloseSNMP(&record);
  std::memset(&record, 0, sizeof record);
  record.window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window_));
  record.instance =
      withInstance ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(env_.instance))
                   : 0;
  std::strcpy(record.community, kCommunity);
  record.message = static_cast<std::uint16_t>(message);
  record.writeFlag = 0;
}

int SWG_CEngine::OpenTrapSession() {
  if (isLocal()) return 0;
  if (PxcStartupSNMP() != 1) return 0;
  if (!trapRecord_) trapRecord_ = std::make_unique<PxcMibReq>();
  initRecord(*trapRecord_, WM_PXC_SNMP_TRAP, true);
  {
    SnmpLock lock(*this);
    if (PxcOpenSNMP(trapRecord_.get()) != 1) return 0;
  }
  DWORD result;
  {
    SnmpLock lock(*this);
    BusyScope busy;
    result = PxcProtRequests(1, nullptr, trapRecord_.get());
  }
  if (result == 1) return 1;
  SnmpLock lock(*this);
  PxcCloseSNMP(trapRecord_.get());
  return 0;
}

int SWG_CEngine::OpenStatusSession() {
  if (isLocal()) return 0;
  if (PxcStartupSNMP() != 1) return 0;
  if (!statusRecord_) statusRecord_ = std::make_unique<PxcMibReq>();
  initRecord(*statusRecord_, WM_PXC_SNMP_RESPONSE, true);
  DWORD opened;
  {
    SnmpLock lock(*this);
    opened = PxcOpenSNMP(statusRecord_.get());
  }
  if (opened == 1) {
    UINT type = std::string(printerAddress_).find('.') != std::string::npos ? 4 : 6;
    DWORD written;
    {
      SnmpLock lock(*this);
      BusyScope busy;
      written = PxcProtRequests(type, printerName_, statusRecord_.get());
    }
    if (written == 1) return 1;
  }
  SnmpLock lock(*this);
  PxcCloseSNMP(statusRecord_.get());
  return 0;
}

void SWG_CEngine::CheckPrinterStatus() {
  if (isLocal() || !statusRecord_) return;
  DWORD value = 0;
  DWORD result;
  {
    SnmpLock lock(*this);
    BusyScope busy;
    result = PxcMIBRequest(kReqDeviceStatus, printerName_, statusRecord_.get(), &value, 4);
  }
  if (result == 1 && value != 3 && value != 5) return;
  if (result == 1) {
    DWORD bits = 0;
    {
      SnmpLock lock(*this);
      BusyScope busy;
      result = PxcMIBRequest(kReqErrorState, printerName_, statusRecord_.get(), &bits, 4);
    }
    if (result == 1) {
      NotifyPrinterErrorState(bits & 0xFF);
      return;
    }
  }
  SnmpLock lock(*this);
  PxcCloseSNMP(statusRecord_.get());
}

void SWG_CEngine::NotifyPrinterErrorState(DWORD bits) {
  for (const auto& c : kConditions) {
    if ((bits & c.bit) == 0) continue;
    if (c.bit == 0x40 && std::string(modelName).find("24") == std::string::npos) break;
    NotifyStatusEvent(c.key, c.bit, true);
    break;
  }
  updateUi(kUpdateAll);
  dataManager_.ResetChanged();
}

void SWG_CEngine::NotifyStatusEvent(const char* key, DWORD bit, bool notifyWhenUnset) {
  char value[512] = {};
  GetPrivateProfileStringA(printerName_, key, "PX_NONE", value, sizeof value, iniPath().c_str());
  std::string text = value;
  if (text == "PX_NONE") {
    if (notifyWhenUnset) pendingShowCommand = kShowRestore;
    return;
  }
  auto comma = text.find(',');
  DWORD flags = static_cast<DWORD>(std::strtoul(text.substr(0, comma).c_str(), nullptr, 10));
  std::string sound = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  if (flags & 4) pendingShowCommand = kShowRestore;
  if (flags & 1) MessageBeep(MB_OK);
  if (flags & 0x10) sndPlaySoundA(sound.c_str(), SND_ASYNC);
  if (flags & 2) {
    unsigned id = 0;
    for (const auto& c : kConditions)
      if (c.bit == bit) id = c.text;
    ShowEventPopup(SWG_LoadString(id));
  }
}

LRESULT SWG_CEngine::RefreshStatus() {
  if (busyFlag() != 0 || isLocal()) return 0;
  if (!statusRecord_) statusRecord_ = std::make_unique<PxcMibReq>();
  initRecord(*statusRecord_, WM_PXC_SNMP_RESPONSE, false);
  auto fail = [this]() -> LRESULT {
    dataManager_.SetPanelText("", "");
    if (ui_) ui_->SetStatusLine(SWG_LoadString(IDS_NO_ANSWER));
    pendingShowCommand = kShowRestore;
    updateUi(kUpdateAll);
    dataManager_.ResetChanged();
    PxcCloseSNMP(statusRecord_.get());
    return 0;
  };
  if (PxcStartupSNMP() != 1) return 0;
  {
    SnmpLock lock(*this);
    if (PxcOpenSNMP(statusRecord_.get()) != 1) {
      PxcCloseSNMP(statusRecord_.get());
      return 0;
    }
  }
  DWORD upTime = 0;
  DWORD result;
  {
    SnmpLock lock(*this);
    BusyScope busy;
    result = PxcMIBRequest(kReqUpTime, printerName_, statusRecord_.get(), &upTime, 4);
  }
  if (result != 1) return fail();
  // Elapsed time on the monotonic clock: a change of the wall clock is not a restart.
  std::uint64_t nowMs = base::clock().nowMs();
  LONGLONG& expected = expectedUpTime();
  if (expected == 0) {
    expected = upTime;
  } else {
    expected += static_cast<LONGLONG>((nowMs - lastPollMs) / 10);
    if (expected > static_cast<LONGLONG>(upTime) + kRestartMargin) {
      // The printer counted less than the time that passed: it has restarted, and forgot its
      // trap destinations.
      OutputDebugStringA("The printer has restarted\n");
      OpenTrapSession();
      OpenStatusSession();
      CheckPrinterStatus();
      expected = upTime;
      if (!statusRecord_) statusRecord_ = std::make_unique<PxcMibReq>();
      initRecord(*statusRecord_, WM_PXC_SNMP_RESPONSE, false);
      PxcStartupSNMP();
      SnmpLock lock(*this);
      if (PxcOpenSNMP(statusRecord_.get()) != 1) return fail();
    }
  }
  lastPollMs = nowMs;
  char console[64] = {};
  {
    BusyScope busy;
    result = PxcMIBRequest(kReqConsole, printerName_, statusRecord_.get(), console, 64);
  }
  if (result != 1) return fail();
  console[31] = '\0';
  console[63] = '\0';
  dataManager_.SetPanelText(console, console + 32);
  PxcCloseSNMP(statusRecord_.get());
  updateUi(kUpdatePanel);
  dataManager_.ResetChanged();
  return 1;
}

void SWG_CEngine::OnSNMPRcvMsg() {
  if (!statusRecord_) return;
  SnmpLock lock(*this);
  PxcSNMPRcvMSG(statusRecord_.get());
}

void SWG_CEngine::OnSNMPTrapRcvMsg() {
  if (!trapRecord_) return;
  trapRecord_->trapReport.trapType = 0;
  {
    SnmpLock lock(*this);
    PxcSNMPTrapRcvMSG(trapRecord_.get());
  }
  if (trapRecord_->trapReport.trapType != 0) ProcessTrapReports(trapRecord_->trapReport);
}

void SWG_CEngine::ProcessTrapReports(const PxcTrapReport& report) {
  if (!windowFound_ && FindWindowA(nullptr, MonitorTitle(printerName_).c_str()) != nullptr)
    windowFound_ = true;
  SWG_CTrapReport r;
  r.report = report;
  trapReports_.push_back(r);
  drainTrapReports();
}

void SWG_CEngine::drainTrapReports() {
  if (lockDepth_ > 0) {
    // Inside a request's wait: handling a report may show a window, which must not keep every
    // monitor of the machine waiting. It is handled once the lock is released.
    trapsDeferred_ = true;
    return;
  }
  while (!trapReports_.empty()) {
    SWG_CTrapReport r = trapReports_.front();
    trapReports_.pop_front();
    if (!dispatcher_) continue;  // a monitor without its dialog keeps no events
    dispatcher_->ProcessReport(r);
    if (dataManager_.IsChanged() && windowFound_) updateUi(kUpdateAll);
  }
}

}  // namespace pallux::monitor
