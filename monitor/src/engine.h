// SWG_CEngine: the monitor's one engine per process. A hidden window "SWG_Engine" owns the two
// SNMP request records and receives their replies, traps and reply timers; one window timer
// serves two deadlines (event expiry, automatic refresh); the state file and the user's refresh
// settings are loaded and saved here; the main dialog is reached only through the UI interface.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/src/command_line.h"
#include "monitor/src/data_manager.h"
#include "monitor/src/event_agents.h"
#include "monitor/src/event_dispatcher.h"
#include "monitor/src/instance_index.h"
#include "monitor/src/settings_library.h"
#include "monitor/src/state_file.h"
#include "platform/ui/core/winuser.h"
#include "snmp/snmpstat.h"

namespace pallux::monitor {

constexpr UINT WM_SWG_REFRESH = 0x658;
// Trap reports put off while the SNMP lock was held (processed once it is free).
constexpr UINT WM_SWG_PROCESS_TRAPS = WM_USER + 0x300;
constexpr UINT_PTR kDeadlineTimerId = 1;

// Update flags of the main dialog.
constexpr UINT kUpdatePanel = 1;
constexpr UINT kUpdateAll = 255;
constexpr UINT kUpdateAfterJobRemoval = 0xFFFF;

// Pending show commands of the main window.
constexpr int kShowNone = -1;
constexpr int kShowRestore = 1;
constexpr int kShowMinimize = 6;

class SWG_CEngineUIInterfaceBase {
 public:
  virtual ~SWG_CEngineUIInterfaceBase() = default;
  virtual void Update(UINT flags) = 0;
  virtual HWND GetDialog() = 0;
  // Shows a text in the dialog's status line (IDC_PANEL_LABEL).
  virtual void SetStatusLine(const char* text) = 0;
  // The event pop-up with the text; a message box unless the dialog has its own.
  virtual void ShowEventPopup(const CString& text);
  // Shows the main dialog normally and brings it to the front.
  virtual void ShowMainWindow();
};

class SWG_CEngine : public SWG_NotificationTarget {
 public:
  struct Environment {
    const SWG_SettingsLibrary* settings = nullptr;
    std::string dataFolder;     // no trailing backslash
    std::string programFolder;  // with its trailing backslash
    HINSTANCE instance = nullptr;
  };

  SWG_CEngine(const Environment& environment, const CString& commandLine);
  ~SWG_CEngine() override;
  SWG_CEngine(const SWG_CEngine&) = delete;
  SWG_CEngine& operator=(const SWG_CEngine&) = delete;

  // Life.
  int Create(std::unique_ptr<SWG_CEngineUIInterfaceBase> ui);
  void Destroy();
  HWND GetSafeHwnd() const { return window_; }
  const std::optional<IndexFailure>& indexFailure() const { return indexFailure_; }

  // Commands.
  int ProcessStartCommand();
  void ProcessCommand(const CString& text);
  void AddJobFromCommand();
  void RemoveJobFromCommand();
  CString GetDriverPath() const;
  void AddPrinter();
  void Delete();

  // Accessors.
  const CString& printerName() const { return printerName_; }
  const CString& printerAddress() const { return printerAddress_; }
  const CString& stateFilePath() const { return stateFilePath_; }
  SWG_CDataManager& dataManager() { return dataManager_; }
  SWG_CEventCategoryManagerArray& categories() { return *categories_; }
  SWG_CEventDispatcher* dispatcher() const { return dispatcher_.get(); }
  const SWG_PrinterFacts& printerFacts() const { return categories_->context().printer; }
  SWG_CEngineUIInterfaceBase* ui() const { return ui_.get(); }
  bool isLocal() const { return local_ != 0; }
  void setLocal(bool local) { local_ = local ? 1 : 0; }
  bool closeAfterLastJob() const { return closeAfterLastJob_ != 0; }
  void setCloseAfterLastJob(bool on) { closeAfterLastJob_ = on ? 1 : 0; }
  BOOL GetAutoRefresh(UINT* minutes) const;
  bool isCreated() const { return created_ != 0; }
  bool noSave() const { return noSave_ != 0; }
  void SetNoSave() { noSave_ = 1; }
  int pendingShowCommand = kShowNone;
  PxcMibReq* trapRecord() const { return trapRecord_.get(); }
  PxcMibReq* statusRecord() const { return statusRecord_.get(); }

  // Settings and state.
  void LoadState();
  void SaveState();
  void SetAutoRefresh(bool on, UINT minutes);

  // Deadlines and refresh.
  void SetDeadline(LONGLONG spanSeconds, int slot);
  void OnTimer(UINT_PTR id);
  void ProcessDeadline(int slot);
  LRESULT RequestRefresh();
  void AnalizeAndRefresh(bool force);
  bool deadlineActive(int slot) const { return slots_[slot].active != 0; }
  LONGLONG deadline(int slot) const { return slots_[slot].deadline; }

  // SNMP.
  int OpenTrapSession();
  int OpenStatusSession();
  void CheckPrinterStatus();
  void NotifyPrinterErrorState(DWORD bits);
  void NotifyStatusEvent(const char* key, DWORD bit, bool notifyWhenUnset);
  LRESULT RefreshStatus();
  void OnSNMPRcvMsg();
  void OnSNMPTrapRcvMsg();
  void ProcessTrapReports(const PxcTrapReport& report);
  // Received reports not yet taken by the event dispatcher, oldest first.
  std::deque<SWG_CTrapReport>& trapReports() { return trapReports_; }
  // The model name of the printer description (the paper-out condition needs a "24").
  CString modelName;

  // Notifications.
  void ShowEventPopup(const CString& text) override;
  void RestoreMainWindow() override;

  // Process-wide values (one engine per process).
  static LONG& busyFlag();
  static LONGLONG& expectedUpTime();

 private:
  static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void initRecord(PxcMibReq& record, UINT message, bool withInstance);
  void armTimer(LONGLONG now, LONGLONG cap);
  void updateUi(UINT flags);
  void drainTrapReports();
  std::string iniPath() const;
  // Reads the state file: 0 read, 1 not opened, 2 short or malformed.
  int readStateFile();

  // The machine-wide "SNMPBusy" mutex, held for one call.
  class SnmpLock {
   public:
    explicit SnmpLock(SWG_CEngine& engine);
    ~SnmpLock();
    SnmpLock(const SnmpLock&) = delete;
    SnmpLock& operator=(const SnmpLock&) = delete;

   private:
    SWG_CEngine& engine_;
  };
  // The busy flag, set around one request.
  class BusyScope {
   public:
    BusyScope() { busyFlag() = 1; }
    ~BusyScope() { busyFlag() = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
  };

  Environment env_;
  CString printerName_;
  CString printerAddress_;
  CString stateFilePath_;
  DWORD closeAfterLastJob_ = 1;
  DWORD autoRefresh_ = 0;
  DWORD refreshRate_ = 30;
  DWORD noSave_ = 0;
  DWORD local_ = 1;
  DWORD created_ = 0;
  bool stateLoaded_ = false;
  // The printer's state file exists and holds something.
  bool hasSavedState() const;
  std::unique_ptr<PxcMibReq> trapRecord_;
  std::unique_ptr<PxcMibReq> statusRecord_;
  std::unique_ptr<SWG_CEngineUIInterfaceBase> ui_;
  std::unique_ptr<SWG_CEventCategoryManagerArray> categories_;
  SWG_CDataManager dataManager_;
  std::unique_ptr<SWG_CEventDispatcher> dispatcher_;
  bool windowFound_ = false;
  SWG_CCommandLine commandLine_;
  struct Slot {
    DWORD active = 0;
    LONGLONG deadline = 0;
  };
  Slot slots_[2];
  UINT_PTR timerId_ = 0;
  std::deque<SWG_CTrapReport> trapReports_;
  HANDLE mutex_ = nullptr;
  int lockDepth_ = 0;
  bool trapsDeferred_ = false;
  HWND window_ = nullptr;
  std::optional<IndexFailure> indexFailure_;
  std::uint64_t lastPollMs_ = 0;
};

}  // namespace pallux::monitor
