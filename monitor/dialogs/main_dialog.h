// statwatch's main window (IDD_MAIN): the printer's name and picture, its console panel in
// green on black, the event and job lists, and the notifications the engine queues. It makes
// the engine's window, hears every change through the engine-to-UI interface, and hands the
// engine the command lines of later starts. Minimised, it blinks the icon of the last problem.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/res/resource.h"
#include "monitor/src/engine.h"
#include "platform/framework/controls.h"
#include "platform/framework/dialog.h"
#include "platform/framework/menu.h"

namespace pallux::monitor {

constexpr UINT kUpdateEvents = 2;
constexpr UINT kUpdateJobs = 4;
constexpr UINT kUpdateNotify = 8;
constexpr UINT kUpdateEnd = 0x10;
constexpr UINT_PTR kMinimisedTimer = 2;
// The running monitor's answer to a handed-over command line.
constexpr LRESULT SWG_COPYDATA_ACK = 0x53574741;  // "SWGA"
// Longest command line handed over, without its terminating zero.
constexpr std::size_t kMaxHandedOver = 255;

// The printer picture for a model name (substring tests in order); null for none.
const char* PrinterPictureFor(const std::string& modelName);

class SWG_CMainStatusDlg : public CDialog {
 public:
  explicit SWG_CMainStatusDlg(SWG_CEngine& engine, CWnd* parent = nullptr);
  ~SWG_CMainStatusDlg() override;

  BOOL OnInitDialog() override;
  void UpdateUI(UINT flags);
  // A second start's command line: processed, or queued until the engine exists.
  LRESULT OnCopyData(const COPYDATASTRUCT* data);

  // For the user interface and its tests.
  PX_COwnerDrawListBox& jobsList() { return jobs_; }
  PX_COwnerDrawListBox& eventsList() { return events_; }
  const CString& panelLine(int i) const { return i == 0 ? line1_ : line2_; }
  bool shownRestored() const { return shownRestored_; }
  HICON currentIcon() const { return icon_; }
  // The dialogs the commands open; tests replace them.
  std::function<void()> runEventConfiguration;
  std::function<void()> runSettings;

 protected:
  // Enter does nothing; Escape ends the dialog.
  void OnOK() override {}

  BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data);
  HCURSOR OnQueryDragIcon();
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnDestroy();
  void OnRefresh();
  void OnConfigureEvents();
  void OnSettings();
  void OnHelpTopics();
  void OnAbout();
  void OnEventDoubleClick();
  void OnJobDeleteKey();
  void OnUpdateConfigure(CCmdUI* state);

 private:
  void paintPanel(HDC dc);
  void paintMinimised(HDC dc);
  void showProblem();
  bool endingAllowed();
  void restoreTitle();

  SWG_CEngine& engine_;
  PX_COwnerDrawListBox jobs_;
  PX_COwnerDrawListBox events_;
  CBitmapButton picture_, configure_, refreshButton_, unused_;
  CMenu menu_;
  CString line1_, line2_, title_, pendingText_;
  HICON icon_ = nullptr;
  RECT panel_{};
  UINT pendingIcon_ = 0;
  UINT_PTR minimisedTimer_ = 0;
  bool shownRestored_ = false;
  std::deque<std::string> queued_;
  int blink_ = 0;
  int eventIconShown_ = 0;
  int frame_ = -1;

  DECLARE_MESSAGE_MAP()
};

// The engine's view of the main dialog.
class SWG_CEngineUIInterface : public SWG_CEngineUIInterfaceBase {
 public:
  explicit SWG_CEngineUIInterface(SWG_CMainStatusDlg& dialog) : dialog_(dialog) {}
  void Update(UINT flags) override { dialog_.UpdateUI(flags); }
  HWND GetDialog() override { return dialog_.GetSafeHwnd(); }
  void SetStatusLine(const char* text) override;
  void ShowEventPopup(const CString& text) override;

 private:
  SWG_CMainStatusDlg& dialog_;
};

}  // namespace pallux::monitor
