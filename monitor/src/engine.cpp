/*
 * Runs the monitor of one printer around a hidden window. The constructor reads the printer's
 * settings; Create then makes the window, loads the saved state and carries out a job command, and
 * the destructor writes the state back. Two deadlines share one window timer: slot 0 for the next
 * event to expire, slot 1 for the automatic refresh. Timer ticks, printer replies and refresh
 * requests arrive as window messages, and changes reach the screen through the UI object, which
 * may be absent.
 */
#include "monitor/src/engine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "monitor/src/strings.h"
#include "platform/base/clock.h"
#include "platform/fs/debug.h"
#include "platform/base/wallclock.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/system/sound.h"
#include "platform/ui/system/synch.h"

namespace pallux::monitor {
namespace {

constexpr const char* kEngineClass = "SWG_CEngineWindow";
constexpr int kStateBufferSize = 4096;

LONGLONG now() {
  return base::secondsSinceEpoch();
}

DWORD validRate(DWORD rate) {
  // Keeps 1 to 59 and turns the rest into 30: 59 stays, while 0 and 60 both become 30.
  return rate == 0 || rate > 59 ? 30 : rate;
}

// The restore flag of a state rewrite: every agent is written enabled.
bool gRestoring = false;

}  // namespace

// ---- construction ------------------------------------------------------------------------------

LONG& SWG_CEngine::busyFlag() {
  // One value for the whole process, shared by all engines and handed out by reference so that
  // callers can change it.
  static LONG busy = 0;
  return busy;
}

LONGLONG& SWG_CEngine::expectedUpTime() {
  static LONGLONG expected = 0;
  return expected;
}

SWG_CEngine::SWG_CEngine(const Environment& environment, const CString& commandLine)
    : env_(environment), commandLine_(commandLine) {
  // The mutex is named, so processes that use the same name share one object. It is created
  // without being owned.
  mutex_ = CreateMutexA(nullptr, FALSE, "SNMPBusy");
  printerName_ = commandLine_.GetPrinterName();
  SWG_MonitorContext context;
  context.printer = SWG_PrinterFacts(env_.settings, printerName_);
  context.notifications = this;
  categories_ = std::make_unique<SWG_CEventCategoryManagerArray>(std::move(context));
  // The analysis reports its next expiry through this callback, which captures this; the data
  // manager is a member, so the two live together.
  dataManager_.setExpiryDeadline = [this](LONGLONG span) { SetDeadline(span, 0); };
  if (!printerName_.IsEmpty()) {
    SWG_CStatwatchIDXFile index(printerName_, env_.dataFolder, env_.programFolder);
    // On failure the state path stays empty. SaveState then writes nothing, and
    // ProcessStartCommand starts no monitoring.
    indexFailure_ = index.failure();
    if (!indexFailure_) {
      if (auto* info = index.GetPrinterInfo(printerName_)) stateFilePath_ = info->stateFilePath;
    }
  }
  const SWG_SettingsLibrary& db = *env_.settings;
  std::string name(printerName_);
  HANDLE printer = nullptr;
  // For a printer that cannot be opened, the settings below keep their initial values.
  if (name.empty() || !OpenPrinterA(name.data(), &printer, nullptr)) return;
  modelName = printerFacts().ReadModelInfo().modelName;
  DWORD snmp = 0;
  if (db.GetDword(printer, DB_STORE_PRINTER, "LogicalPrinter", "SNMP", &snmp) != 0) snmp = 0;
  DWORD rate = 0;
  // The settings calls return 0 on success, so a missing rate falls back to 30.
  refreshRate_ = db.GetDword(printer, DB_STORE_USER, printerName_, "RefreshRate", &rate) == 0
                     ? validRate(rate)
                     : 30;
  DWORD automatic = 0;
  autoRefresh_ =
      db.GetDword(printer, DB_STORE_USER, printerName_, "AutomaticRefresh", &automatic) == 0 &&
      automatic != 0;
  if (snmp != 0) {
    local_ = 0;
    char protocol[10] = {};
    DWORD size = sizeof protocol;
    // The address takes two lookups: the first gives a protocol name, and that name is the value
    // under which the address is stored. Without one, "IP" is used.
    if (db.GetString(printer, DB_STORE_PRINTER, "LogicalPrinter", "DefaultProtocol", protocol,
                     &size) != 0)
      std::strcpy(protocol, "IP");
    // The last byte is forced to zero, so the text ends inside the buffer whatever was read.
    protocol[sizeof protocol - 1] = '\0';
    char address[100] = {};
    size = sizeof address;
    if (db.GetString(printer, DB_STORE_PRINTER, "LogicalPrinter", protocol, address, &size) != 0)
      address[0] = '\0';
    address[sizeof address - 1] = '\0';
    printerAddress_ = address;
  } else {
    local_ = 1;
  }
  ClosePrinter(printer);
}

SWG_CEngine::~SWG_CEngine() {
  // This is the code of the latest command, as ProcessCommand replaces the text the engine was
  // started with.
  int code = commandLine_.GetCommandCode();
  // A state that was never read is not written back over the file, except where the command
  // asks for the state as newly made. A command line without a known word makes a state only
  // where the printer has none yet: a saved one holds the user's settings.
  bool replace = code == kCmdNewVersion || (code == kCmdNone && !hasSavedState());
  // The state is saved while the categories and the data manager are still whole. The queue and
  // port commands leave the file untouched.
  if (code != kCmdQueueChanged && code != kCmdPortChanged && (stateLoaded_ || replace)) SaveState();
  if (window_ != nullptr) {
    if (timerId_ != 0) KillTimer(window_, timerId_);
    DestroyWindow(window_);
    window_ = nullptr;
  }
  ui_.reset();
  statusRecord_.reset();
  trapRecord_.reset();
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

int SWG_CEngine::Create(std::unique_ptr<SWG_CEngineUIInterfaceBase> ui) {
  ui_ = std::move(ui);
  WNDCLASSA cls{};
  cls.lpfnWndProc = windowProc;
  cls.hInstance = env_.instance;
  cls.lpszClassName = kEngineClass;
  // The result is not checked: if the class is registered already, creating the window still
  // works.
  RegisterClassA(&cls);
  window_ = CreateWindowExA(0, kEngineClass, "SWG_Engine", 0, 0, 0, 0, 0, nullptr, nullptr,
                            env_.instance, nullptr);
  if (window_ == nullptr) return 0;
  // Messages sent during the creation come before this line, find no engine and go to the default
  // procedure.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!printerName_.IsEmpty() && !indexFailure_) {
    SWG_CStatwatchIDXFile index(printerName_, env_.dataFolder, env_.programFolder);
    if (auto* info = index.GetPrinterInfo(printerName_)) {
      // A copy of the index entry, so that only the window handle differs when it is written back.
      SWG_CStatwatchInstanceInfo record = *info;
      HWND dialog = ui_ ? ui_->GetDialog() : nullptr;
      record.windowHandle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(dialog));
      index.UpdateIndexEngry(printerName_, record);
    }
  }
  // Must come before the job commands below, because loading clears the job list and would lose a
  // job just added.
  LoadState();
  int code = commandLine_.GetCommandCode();
  if (code == kCmdJobStarted) {
    pendingShowCommand = kShowMinimize;
    AddJobFromCommand();
  } else if (code == kCmdJobDelete) {
    pendingShowCommand = kShowMinimize;
    RemoveJobFromCommand();
  } else {
    pendingShowCommand = kShowRestore;
  }
  dataManager_.AnalizeData();
  // Starts the first refresh interval; after that ProcessDeadline sets slot 1 again each time it
  // fires.
  if (autoRefresh_) SetDeadline(static_cast<LONGLONG>(refreshRate_) * 60, 1);
  created_ = 1;
  return 1;
}

void SWG_CEngine::Destroy() {
  created_ = 0;
  if (window_ != nullptr) {
    // Destroying the window also ends its timers. With window_ null, later deadlines are noted but
    // start no timer.
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

// ---- commands ----------------------------------------------------------------------------------

bool SWG_CEngine::hasSavedState() const {
  if (stateFilePath_.IsEmpty()) return false;
  std::error_code error;
  auto size = std::filesystem::file_size(fs::toNative(std::string(stateFilePath_)), error);
  // An empty file counts as no saved state, just like one whose size cannot be read.
  return !error && size > 0;
}

int SWG_CEngine::ProcessStartCommand() {
  switch (commandLine_.GetCommandCode()) {
    case kCmdAddNew:
      AddPrinter();
      return 0;
    case kCmdDelete:
      Delete();
      return 0;
    case kCmdJobStarted:
    case kCmdNormal:
    case kCmdJobDelete:
      // Without a state file there is nothing to monitor or to save. The result is 1 only on the
      // path that makes the dispatcher.
      if (stateFilePath_.IsEmpty()) {
        noSave_ = 1;
        return 0;
      }
      dispatcher_ = std::make_unique<SWG_CEventDispatcher>(
          *this, *categories_, dataManager_, std::make_unique<SWG_CEventHandlersTable_KVL24>());
      return 1;
    default:
      return 0;
  }
}

void SWG_CEngine::ProcessCommand(const CString& text) {
  commandLine_.SetText(text);
  int code = commandLine_.GetCommandCode();
  if (code == kCmdJobStarted) {
    AddJobFromCommand();
  } else if (code == kCmdJobDelete) {
    RemoveJobFromCommand();
  } else {
    pendingShowCommand = kShowRestore;
  }
  // Runs before the update, so that the window does not show events or jobs that have just
  // expired.
  dataManager_.AnalizeData();
  updateUi(kUpdateAll);
  dataManager_.ResetChanged();
}

void SWG_CEngine::AddJobFromCommand() {
  commandLine_.GetJobArguments();
  // GetJobArguments leaves two entries for a job command and none otherwise.
  if (commandLine_.arguments().size() != 2) return;
  auto job = SWG_JobRef::adopt(new SWG_CJob);
  job->time = CTime(now());
  job->name = commandLine_.arguments()[1];
  job->spoolerJob = commandLine_.jobNumber();
  // AddJob takes its own reference; the local one ends with this function.
  dataManager_.AddJob(job.get());
}

void SWG_CEngine::RemoveJobFromCommand() {
  commandLine_.GetJobArguments();
  if (commandLine_.arguments().size() != 2) return;
  dataManager_.RemoveJobById(commandLine_.jobNumber());
  // Asked for directly, because removing a job does not set the changed flag.
  updateUi(kUpdateAfterJobRemoval);
}

CString SWG_CEngine::GetDriverPath() const {
  std::string name(printerName_);
  HANDLE printer = nullptr;
  if (name.empty() || !OpenPrinterA(name.data(), &printer, nullptr)) return CString();
  DWORD needed = 0;
  // The first call, without a buffer, only asks for the size.
  GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer;
  CString path;
  // The size may grow between two calls if the driver changes, and the failed call then gives the
  // new one. Three attempts bound the loop, and the path stays empty if none succeeds.
  for (int attempt = 0; attempt < 3 && needed != 0; ++attempt) {
    buffer.assign(needed, 0);
    if (GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &needed)) {
      auto* info = reinterpret_cast<DRIVER_INFO_2A*>(buffer.data());
      // Copied while the buffer lives, as the pointer leads into it.
      if (info->pDriverPath != nullptr)
        path = std::string(info->pDriverPath).substr(0, 259).c_str();
      break;
    }
  }
  ClosePrinter(printer);
  return path;
}

void SWG_CEngine::AddPrinter() {
  SWG_CStatwatchIDXFile index(printerName_, env_.dataFolder, env_.programFolder);
  index.AddPrinter(printerName_);
  noSave_ = 1;
}

void SWG_CEngine::Delete() {
  // Keeps the destructor from writing a state file for the printer taken out of the index here.
  noSave_ = 1;
  SWG_CStatwatchIDXFile index(printerName_, env_.dataFolder, env_.programFolder);
  index.RemovePrinter(printerName_);
}

BOOL SWG_CEngine::GetAutoRefresh(UINT* minutes) const {
  // The rate is given even when automatic refresh is off; a caller that needs only the switch may
  // pass null.
  if (minutes != nullptr) *minutes = refreshRate_;
  return autoRefresh_ != 0;
}

// ---- state -------------------------------------------------------------------------------------

int SWG_CEngine::readStateFile() {
  // Returns 0 when the state was read, 1 when the file could not be opened and 2 when its contents
  // raised an exception. LoadState treats the last two differently.
  CFile file;
  if (!file.Open(stateFilePath_, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
    return 1;
  try {
    CArchive ar(&file, CArchive::load, kStateBufferSize);
    SWG_StateFileData read;
    // Parsed into a local first, so a file that breaks off in here leaves the engine's own data
    // unchanged.
    read.Load(ar, file.GetLength());
    closeAfterLastJob_ = read.closeAfterLastJob;
    categories_->LoadSettings(read.categories);
    dataManager_.Load(*categories_, read.events, read.jobs);
    return 0;
  } catch (CException* e) {
    framework::ExceptionDeleter deleter(e);
    return 2;
  }
}

void SWG_CEngine::LoadState() {
  // Only one repair is tried. If the second read fails too, stateLoaded_ ends up false and the
  // destructor mostly leaves the file alone.
  int result = readStateFile();
  if (result == 2) {
    // Short or malformed: rewritten from memory, then read again.
    gRestoring = true;
    stateLoaded_ = true;
    SaveState();
    result = readStateFile();
    gRestoring = false;
  }
  // A file that could not be opened is left as it is, and is not written over at the end.
  stateLoaded_ = result == 0;
  const SWG_SettingsLibrary& db = *env_.settings;
  DWORD value = 0;
  // The user's setting overrides what the state file held, and a missing one counts as on.
  closeAfterLastJob_ =
      db.GetDword(nullptr, DB_STORE_USER, printerName_, "CloseAfterLastJob", &value) == 0
          ? value != 0
          : 1;
  DWORD rate = 30;
  if (db.GetDword(nullptr, DB_STORE_USER, printerName_, "RefreshRate", &rate) != 0) rate = 30;
  DWORD automatic = 0;
  if (db.GetDword(nullptr, DB_STORE_USER, printerName_, "AutomaticRefresh", &automatic) != 0)
    automatic = 0;
  // Also sets or clears the refresh deadline, so the timer agrees with the loaded settings.
  SetAutoRefresh(automatic != 0, validRate(rate));
}

void SWG_CEngine::SaveState() {
  if (noSave_ != 0 || stateFilePath_.IsEmpty()) return;
  SWG_StateFileData state;
  state.closeAfterLastJob = closeAfterLastJob_;
  state.refreshRate = refreshRate_;
  categories_->SaveSettings(state.categories, gRestoring);
  dataManager_.Save(state.events, state.jobs);
  try {
    CFile file(stateFilePath_, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    CArchive ar(&file, CArchive::store, kStateBufferSize);
    state.Save(ar);
    // The archive holds buffered data and must be closed before the file it writes to.
    ar.Close();
    file.Close();
  } catch (CException* e) {
    framework::ExceptionDeleter deleter(e);
    OutputDebugStringA("The state file cannot be written\n");
  }
  // Written even if the file failed. LoadState takes the refresh settings from here, not from the
  // state file.
  const SWG_SettingsLibrary& db = *env_.settings;
  db.SetDword(nullptr, DB_STORE_USER, printerName_, "AutomaticRefresh", autoRefresh_ ? 1 : 0);
  db.SetDword(nullptr, DB_STORE_USER, printerName_, "RefreshRate", refreshRate_);
}

void SWG_CEngine::SetAutoRefresh(bool on, UINT minutes) {
  autoRefresh_ = on ? 1 : 0;
  refreshRate_ = minutes;
  // A span of 0 clears the slot: 5 minutes on gives 300 seconds, while off gives 0.
  SetDeadline(on ? static_cast<LONGLONG>(minutes) * 60 : 0, 1);
}

// ---- deadlines ---------------------------------------------------------------------------------

void SWG_CEngine::armTimer(LONGLONG t, LONGLONG cap) {
  // Finds the nearest active deadline, limited by the cap. With no active slot no timer is
  // started.
  LONGLONG m = cap;
  bool any = false;
  for (const auto& s : slots_) {
    if (s.active == 0) continue;
    any = true;
    m = std::min(m, s.deadline - t);
  }
  if (!any || window_ == nullptr) return;
  // Long waits are made of short ticks: 1800 seconds start a timer of 59, and OnTimer starts the
  // next one until the deadline is reached. A deadline already past gives 0, which SetTimer raises
  // to its shortest period.
  m = std::clamp<LONGLONG>(m, 0, 59);
  timerId_ = SetTimer(window_, kDeadlineTimerId, static_cast<UINT>((m % 60) * 1000), nullptr);
}

void SWG_CEngine::SetDeadline(LONGLONG spanSeconds, int slot) {
  // The timer serves both slots, so it is stopped and set again for the nearer deadline whichever
  // slot changes.
  if (timerId_ != 0 && window_ != nullptr) KillTimer(window_, timerId_);
  LONGLONG t = now();
  if (spanSeconds == 0) {
    slots_[slot].active = 0;
  } else {
    slots_[slot].active = 1;
    slots_[slot].deadline = t + spanSeconds;
  }
  armTimer(t, 60);
}

void SWG_CEngine::OnTimer(UINT_PTR id) {
  if (id != timerId_) {
    // A reply timer of a request in progress.
    SnmpLock lock(*this);
    PXCOnTimer(id, statusRecord_.get());
    return;
  }
  // Window timers repeat until they are killed, and the next tick needs a period of its own.
  KillTimer(window_, timerId_);
  LONGLONG t = now();
  for (int slot = 0; slot < 2; ++slot) {
    if (slots_[slot].active != 0 && t >= slots_[slot].deadline) {
      // Cleared before the call, because ProcessDeadline may set the same slot again and clearing
      // it afterwards would undo that.
      slots_[slot].active = 0;
      ProcessDeadline(slot);
    }
  }
  // ProcessDeadline may have armed the timer again; arming once more keeps one timer.
  if (window_ != nullptr && timerId_ != 0) KillTimer(window_, timerId_);
  armTimer(t, 59);
}

void SWG_CEngine::ProcessDeadline(int slot) {
  if (slot == 0) {
    // The analysis sets slot 0 again through setExpiryDeadline, so nothing has to be armed here.
    dataManager_.AnalizeOnTimer();
    if (dataManager_.IsChanged()) {
      updateUi(kUpdateAll);
      dataManager_.ResetChanged();
    }
    return;
  }
  RequestRefresh();
  if (autoRefresh_) SetDeadline(static_cast<LONGLONG>(refreshRate_) * 60, 1);
}

LRESULT SWG_CEngine::RequestRefresh() {
  // SendMessageA returns after the window has handled the message, so the result is that of
  // RefreshStatus. A local printer is not asked; its panel lines are blanked instead.
  if (!isLocal()) return SendMessageA(window_, WM_SWG_REFRESH, 0, 0);
  dataManager_.SetPanelText("", "");
  updateUi(kUpdatePanel);
  dataManager_.ResetChanged();
  return 0;
}

void SWG_CEngine::AnalizeAndRefresh(bool force) {
  static bool guard = false;
  // Updating the window or refreshing may lead back here, and the nested call then does nothing.
  // The flag is static and so covers all engines of the process.
  if (guard) return;
  guard = true;
  dataManager_.AnalizeData();
  if (force || dataManager_.IsChanged()) {
    updateUi(kUpdateAll);
    // Has no effect while notifications wait, so the window is updated again until they are taken.
    dataManager_.ResetChanged();
  }
  RequestRefresh();
  guard = false;
}

void SWG_CEngine::updateUi(UINT flags) {
  if (ui_) ui_->Update(flags);
}

void SWG_CEngine::ShowEventPopup(const CString& text) {
  // Without a UI object the text still appears, in a message box that has no owner.
  if (ui_)
    ui_->ShowEventPopup(text);
  else
    MessageBoxA(nullptr, text, SWG_LoadString(IDS_APP_NAME), MB_OK | MB_ICONINFORMATION);
}

void SWG_CEngine::RestoreMainWindow() {
  if (ui_) ui_->ShowMainWindow();
}

void SWG_CEngineUIInterfaceBase::ShowEventPopup(const CString& text) {
  MessageBoxA(GetDialog(), text, SWG_LoadString(IDS_APP_NAME), MB_OK | MB_ICONINFORMATION);
}

void SWG_CEngineUIInterfaceBase::ShowMainWindow() {
  if (HWND dialog = GetDialog()) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetForegroundWindow(dialog);
  }
}

// ---- window ------------------------------------------------------------------------------------

LRESULT CALLBACK SWG_CEngine::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* engine = reinterpret_cast<SWG_CEngine*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // True until Create has stored the engine's pointer in the window.
  if (engine == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  return engine->onMessage(message, wParam, lParam);
}

LRESULT SWG_CEngine::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_PXC_SNMP_RESPONSE:
      OnSNMPRcvMsg();
      return 0;
    case WM_PXC_SNMP_TRAP:
      OnSNMPTrapRcvMsg();
      return 0;
    case WM_SWG_REFRESH:
      return RefreshStatus();
    case WM_SWG_PROCESS_TRAPS:
      drainTrapReports();
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

}  // namespace pallux::monitor
