/*
 * Runs the main window as the meeting point of the engine's data and the user's commands.
 * OnInitDialog creates the engine with an interface that points back here, and later changes
 * arrive as flag bits in UpdateUI, which refills the lists, repaints the panel and delivers
 * notifications. While minimised, a timer only invalidates the window, and each paint then
 * advances the icon animation by one step. The window may end itself after the last job, but only
 * if endingAllowed() finds that nobody has had it open and no pop-up is waiting.
 */
#include "monitor/dialogs/main_dialog.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/about_dialog.h"
#include "monitor/dialogs/dialog_support.h"
#include "monitor/dialogs/event_popup.h"
#include "monitor/dialogs/problem_info_dialog.h"
#include "monitor/dialogs/status_lists.h"
#include "monitor/src/command_line.h"
#include "monitor/src/event_dispatcher.h"
#include "monitor/src/help.h"
#include "monitor/src/strings.h"
#include "platform/fs/debug.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

// How often a problem's icon is painted before its text is dropped. The icon takes every second
// paint, so at one paint per 500 ms tick five shows last about five seconds.
constexpr int kEventIconShows = 5;

}  // namespace

BEGIN_MESSAGE_MAP(SWG_CMainStatusDlg, CDialog)
ON_WM_COPYDATA()
ON_WM_QUERYDRAGICON()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_PAINT()
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
// A click on the hidden panel button refreshes too.
ON_BN_CLICKED(IDC_PANEL, OnRefresh)
ON_BN_CLICKED(IDC_CONFIGURE, OnConfigureEvents)
// The owner-drawn buttons report the second click of a double click as a double click.
ON_BN_DOUBLECLICKED(IDC_REFRESH, OnRefresh)
ON_BN_DOUBLECLICKED(IDC_CONFIGURE, OnConfigureEvents)
ON_COMMAND(IDM_NOTIFICATION, OnConfigureEvents)
ON_COMMAND(IDM_SETTINGS, OnSettings)
ON_COMMAND(IDM_HELP, OnHelpTopics)
ON_COMMAND(IDM_ABOUT, OnAbout)
ON_UPDATE_COMMAND_UI(IDM_SETTINGS, OnUpdateConfigure)
ON_UPDATE_COMMAND_UI(IDM_NOTIFICATION, OnUpdateConfigure)
ON_LBN_DBLCLK(IDC_EVENTS, OnEventDoubleClick)
ON_CONTROL(kListDeleteKey, IDC_JOBS, OnJobDeleteKey)
END_MESSAGE_MAP()

const char* PrinterPictureFor(const std::string& model) {
  auto has = [&model](const char* part) { return model.find(part) != std::string::npos; };
  // The first match wins, so the order of the tests matters: a name containing "1240" holds both
  // "24" and "40" and gets the picture of the "24" test.
  if (has("Brevon") || has("Solvane")) return "BREVON_PRINTER_U";
  if (has("24")) return "PRINTER24_BASE_U";
  if (has("32") || has("40")) return "PRINTER32_BASE_U";
  if (has("70") || has("92") || has("156")) return "IDB_PRINTER";
  return nullptr;
}

SWG_CMainStatusDlg::SWG_CMainStatusDlg(SWG_CEngine& engine, CWnd* parent)
    : CDialog(IDD_MAIN, parent), engine_(engine), icon_(ProgramIcon(IDI_STATWATCH)) {}

SWG_CMainStatusDlg::~SWG_CMainStatusDlg() = default;

BOOL SWG_CMainStatusDlg::OnInitDialog() {
  CenterWindow();
  if (menu_.LoadMenu(IDR_MAIN_MENU)) SetMenu(&menu_);
  CDialog::OnInitDialog();

  // The engine takes ownership of the interface object, which refers back to this dialog. A
  // failure is only reported, and the rest of the set-up still runs.
  if (engine_.Create(std::make_unique<SWG_CEngineUIInterface>(*this)) != 1)
    MessageBoxA(m_hWnd, SWG_LoadString(IDS_NO_ENGINE_WINDOW), SWG_LoadString(IDS_APP_NAME),
                MB_OK | MB_ICONEXCLAMATION);
  title_ = MonitorTitle(engine_.printerName()).c_str();
  SetWindowText(title_);

  std::string model(engine_.printerFacts().ReadModelInfo().modelName);
  CString format;
  // The label's own text serves as the format string, and the printer name is put into it.
  GetDlgItemText(IDC_PRINTER_NAME, format);
  CString name;
  name.Format(format, static_cast<const char*>(engine_.printerName()));
  SetDlgItemText(IDC_PRINTER_NAME, name);

  if (HWND place = ::GetDlgItem(m_hWnd, IDC_PANEL)) {
    ::GetWindowRect(place, &panel_);
    // GetWindowRect gives screen coordinates, while painting and RedrawWindow need client ones.
    ScreenToClient(&panel_);
  }
  CString about = SWG_LoadString(IDS_ABOUT_ITEM);
  if (!about.IsEmpty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);
  jobs_.Attach(IDC_JOBS, m_hWnd);
  events_.Attach(IDC_EVENTS, m_hWnd);
  if (const char* picture = PrinterPictureFor(model))
    AttachBitmapButton(this, picture_, IDC_PICTURE, picture, nullptr, nullptr, nullptr);
  AttachBitmapButton(this, configure_, IDC_CONFIGURE, "CFG_EVENT_MONITORING_U",
                     "CFG_EVENT_MONITORING_D", "CFG_EVENT_MONITORING_F", "CFG_EVENT_MONITORING_X");
  AttachBitmapButton(this, refreshButton_, IDC_REFRESH, "REFRESH_U", "REFRESH_D", "REFRESH_F",
                     "REFRESH_X");
  ApplyDialogFont(m_hWnd);
  // With a local printer neither configuring nor refreshing by button is offered, and the labels
  // are grayed along with their buttons.
  if (engine_.isLocal())
    for (int id : {IDC_CONFIGURE, IDC_CONFIGURE_LABEL, IDC_REFRESH, IDC_REFRESH_LABEL})
      ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);

  engine_.AnalizeAndRefresh(true);
  // Command lines that came in before the engine existed were queued by OnCopyData. They run now,
  // oldest first, after the first analysis.
  while (!queued_.empty()) {
    engine_.ProcessCommand(queued_.front().c_str());
    queued_.pop_front();
  }
  if (!engine_.isLocal()) {
    engine_.OpenTrapSession();
    engine_.OpenStatusSession();
    engine_.CheckPrinterStatus();
  }
  return TRUE;
}

void SWG_CMainStatusDlg::UpdateUI(UINT flags) {
  // The engine can call in through its interface when there is no window, and then there is
  // nothing to update.
  if (m_hWnd == nullptr) return;
  SWG_CDataManager& data = engine_.dataManager();
  if (flags & kUpdateEvents) RefillEvents(events_, data);
  if (flags & kUpdateJobs) RefillJobs(jobs_, data);
  if (flags & kUpdatePanel) {
    // The lines are stored before the redraw because RDW_UPDATENOW paints at once, and paintPanel
    // draws from these members.
    line1_ = data.GetPanelLine(0);
    line2_ = data.GetPanelLine(1);
    RedrawWindow(&panel_, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    // Two empty lines mean that a remote printer gave no answer; for a local printer the label is
    // simply blank.
    if (line1_.IsEmpty() && line2_.IsEmpty())
      SetDlgItemText(IDC_PANEL_LABEL,
                     engine_.isLocal() ? CString() : SWG_LoadString(IDS_NO_ANSWER));
    else
      SetDlgItemText(IDC_PANEL_LABEL, SWG_LoadString(IDS_PANEL_LABEL));
  }
  // Each waiting event is taken off the queue and told to notify, until the queue is empty; the
  // changed state is reset after that.
  if (flags & kUpdateNotify) {
    while (SWG_EventRef event = data.PopNotification()) event->Command(kEvtNotify, nullptr);
    data.ResetChanged();
  }
  // Tested after the notifications, because a pop-up opened by one of them must keep the window
  // from ending.
  if ((flags & kUpdateEnd) && endingAllowed()) {
    EndDialog(0);
    return;
  }
  // A requested show command is carried out once and then reset. Values 1 and 3 are SW_SHOWNORMAL
  // and SW_SHOWMAXIMIZED, the two cases that also bring the window to the front.
  if (engine_.pendingShowCommand != kShowNone) {
    ShowWindow(engine_.pendingShowCommand);
    if (engine_.pendingShowCommand == 1 || engine_.pendingShowCommand == 3) SetForegroundWindow();
    engine_.pendingShowCommand = kShowNone;
  }
}

// Every condition must hold: the window was never painted open, it is minimised now, no jobs are
// left, the setting asks for closing, and no pop-up is showing. When the pop-up is what held it
// back, its callback calls UpdateUI(kUpdateEnd) to try again.
bool SWG_CMainStatusDlg::endingAllowed() {
  return !shownRestored_ && IsIconic() && engine_.dataManager().GetJobCount() == 0 &&
         engine_.closeAfterLastJob() && !IsEventPopupOpen();
}

LRESULT SWG_CMainStatusDlg::OnCopyData(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->lpData == nullptr) return 0;
  // The zeroed buffer has one byte more than the longest copy, so the text is terminated even if
  // the sender left out the zero. A block of 300 bytes is cut to 255.
  char buffer[kMaxHandedOver + 1] = {};
  std::memcpy(buffer, data->lpData, std::min<std::size_t>(data->cbData, kMaxHandedOver));
  if (engine_.isCreated())
    engine_.ProcessCommand(buffer);
  else
    queued_.emplace_back(buffer);
  // The same answer goes back whether the line was run or queued; 0 is kept for a missing block.
  return SWG_COPYDATA_ACK;
}

void SWG_CMainStatusDlg::paintPanel(HDC dc) {
  RECT r = panel_;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, gray);
  // Gray on the left and top, then white on the right and bottom, makes the panel look sunken.
  // LineTo leaves out its end point, so the last line aims at r.left - 1 to include the pixel at
  // r.left.
  MoveToEx(dc, r.left, r.bottom - 2, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right, r.top);
  SelectObject(dc, white);
  LineTo(dc, r.right, r.bottom - 1);
  LineTo(dc, r.left - 1, r.bottom - 1);
  // The old pen goes back first, since a pen must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, oldPen);
  DeleteObject(gray);
  DeleteObject(white);
  PX_CCourier12Font font;
  font.Create();
  HGDIOBJ oldFont = SelectObject(dc, font);
  int mode = SetBkMode(dc, TRANSPARENT);
  COLORREF color = SetTextColor(dc, RGB(0, 255, 0));
  std::string one(line1_), two(line2_);
  TextOutA(dc, r.left + 5, r.top + 1, one.c_str(), static_cast<int>(one.size()));
  TextOutA(dc, r.left + 5, r.top + 14, two.c_str(), static_cast<int>(two.size()));
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
  // The old font is selected again before the local font object goes out of scope.
  SelectObject(dc, oldFont);
}

void SWG_CMainStatusDlg::paintMinimised(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  // The problem the handler left while minimised becomes the pending text and icon.
  SWG_LastProblem& last = LastProblem();
  // The shared record is emptied once taken, so the next paint does not take the same problem
  // again and restart its count. A newer problem replaces the pending one and gets its full number
  // of shows.
  if (!last.text.IsEmpty()) {
    pendingText_ = last.text;
    pendingIcon_ = last.iconId;
    eventIconShown_ = 0;
    last = {};
  }
  HICON shown;
  // Without a pending problem the animation just moves on. Since frame_ starts at -1, the first
  // step shows frame 0, and the remainder wraps the last frame back to the first.
  if (pendingText_.IsEmpty()) {
    blink_ = 0;
    frame_ = (frame_ + 1) % static_cast<int>(std::size(kAnimationFrames));
    // The counter makes the two icons alternate: paints 1, 3 and 5 show an animation frame, paints
    // 2, 4 and 6 the problem's icon. The fifth problem icon falls on paint 10, which also drops
    // the text and restores the title.
    shown = ProgramIcon(kAnimationFrames[frame_]);
  } else if (++blink_ % 2 == 0) {
    shown = ProgramIcon(pendingIcon_);
    SetWindowText(pendingText_);
    if (++eventIconShown_ >= kEventIconShows) {
      pendingText_.Empty();
      restoreTitle();
    }
  } else {
    frame_ = (frame_ + 1) % static_cast<int>(std::size(kAnimationFrames));
    shown = ProgramIcon(kAnimationFrames[frame_]);
  }
  if (shown != nullptr) {
    DrawIcon(dc, (client.right - GetSystemMetrics(SM_CXICON)) / 2,
             (client.bottom - GetSystemMetrics(SM_CYICON)) / 2, shown);
    // Remembered so that OnQueryDragIcon hands out the icon last drawn.
    icon_ = shown;
  }
}

void SWG_CMainStatusDlg::restoreTitle() {
  SetWindowText(title_);
}

// Minimised, the window stays on top, blinks and lets the iconised-application handler run;
// any other size undoes that.
void SWG_CMainStatusDlg::OnSize(UINT type, int cx, int cy) {
  // There may be no dispatcher, so both branches test it before switching the handler.
  SWG_CEventDispatcher* dispatcher = engine_.dispatcher();
  if (type == SIZE_MINIMIZED) {
    OutputDebugStringA("Main window minimised\n");
    // A repeated minimise message finds the timer running and does not start it again.
    if (minimisedTimer_ == 0) minimisedTimer_ = SetTimer(kMinimisedTimer, 500, nullptr);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE);
    if (dispatcher != nullptr) dispatcher->handlers().EnableHandler(kHandlerIconizedApp);
  } else {
    OutputDebugStringA(type == SIZE_MAXIMIZED ? "Main window maximised\n"
                                              : "Main window restored\n");
    if (minimisedTimer_ != 0) KillTimer(minimisedTimer_);
    minimisedTimer_ = 0;
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Opening the window discards the pending problem, so the title must be put back here;
    // paintMinimised, which would otherwise do it, no longer runs.
    pendingText_.Empty();
    restoreTitle();
    if (dispatcher != nullptr) dispatcher->handlers().DisableHandler(kHandlerIconizedApp);
  }
  CDialog::OnSize(type, cx, cy);
}

void SWG_CMainStatusDlg::OnTimer(UINT_PTR id) {
  if (id == kMinimisedTimer) {
    // Nothing is drawn here: invalidating the window brings on OnPaint, which makes each tick one
    // step of the animation.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
    return;
  }
  CDialog::OnTimer(id);
}

void SWG_CMainStatusDlg::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (IsIconic()) {
    paintMinimised(dc);
  } else {
    // Set by the first paint at normal or maximised size and not cleared again, so a window that
    // has once been open no longer ends by itself after the last job.
    shownRestored_ = true;
    paintPanel(dc);
  }
  EndPaint(m_hWnd, &ps);
}

BOOL SWG_CMainStatusDlg::OnCopyData(CWnd*, COPYDATASTRUCT* data) {
  // The cast to a const pointer picks the other overload, which does the work. Its acknowledgement
  // fits in a BOOL, so the sender receives it unchanged.
  return static_cast<BOOL>(OnCopyData(static_cast<const COPYDATASTRUCT*>(data)));
}

HCURSOR SWG_CMainStatusDlg::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(icon_);
}

// The items the main window adds to its system menu open the About box.
void SWG_CMainStatusDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command internally, so they are masked off before
  // the comparison.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    OnAbout();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void SWG_CMainStatusDlg::OnDestroy() {
  // The pop-up would report its closing to this window after it is gone.
  CloseEventPopup();
  // Windows destroys a menu together with the window it is attached to. Detaching it first leaves
  // the menu to its owner, menu_.
  SetMenu(nullptr);
  // The lists are emptied while their controls still exist, before the base class handles the
  // message.
  EmptyList(events_);
  EmptyList(jobs_);
  CDialog::OnDestroy();
}

void SWG_CMainStatusDlg::OnRefresh() {
  // An interim text, which the next panel update in UpdateUI replaces.
  if (!engine_.isLocal()) SetDlgItemText(IDC_PANEL_LABEL, SWG_LoadString(IDS_PANEL_INFORMATION));
  engine_.AnalizeAndRefresh(false);
}

void SWG_CMainStatusDlg::OnConfigureEvents() {
  // Does nothing until a function has been assigned, as does OnSettings.
  if (runEventConfiguration) runEventConfiguration();
}

void SWG_CMainStatusDlg::OnSettings() {
  if (runSettings) runSettings();
}

void SWG_CMainStatusDlg::OnHelpTopics() {
  ShowDialogHelp(engine_.printerFacts(), kHelpMainDialog);
}

void SWG_CMainStatusDlg::OnAbout() {
  SWG_CAboutDlg about(engine_, this);
  about.DoModal();
}

// A local printer is not configured: its two configuration items are grayed.
void SWG_CMainStatusDlg::OnUpdateConfigure(CCmdUI* state) {
  if (engine_.isLocal()) state->Enable(FALSE);
}

void SWG_CMainStatusDlg::OnEventDoubleClick() {
  showProblem();
}

void SWG_CMainStatusDlg::showProblem() {
  // The cast relies on the events list holding only rows of this type; with no selection there is
  // no row and nothing opens.
  auto* row = static_cast<SWG_CEventsListBoxItem*>(events_.GetSelectedItem());
  if (row == nullptr) return;
  SWG_CProblemInfoDlg dialog(row->event(), this, [this] {
    ShowDialogHelp(engine_.printerFacts(), kHelpEventInformation);
  });
  dialog.DoModal();
}

// The Delete key in the jobs list drops the selected job; the same key in the events list does
// nothing.
void SWG_CMainStatusDlg::OnJobDeleteKey() {
  if (jobs_.GetCount() <= 0) return;
  auto* row = static_cast<SWG_CJobsListBoxItem*>(jobs_.GetSelectedItem());
  if (row == nullptr) return;
  // The data manager drops the job first, because UpdateUI refreshes the window from that data.
  engine_.dataManager().RemoveJob(row->job());
  UpdateUI(kUpdateAfterJobRemoval);
}

void SWG_CEngineUIInterface::SetStatusLine(const char* text) {
  ::SetDlgItemTextA(dialog_.GetSafeHwnd(), IDC_PANEL_LABEL, text);
}

void SWG_CEngineUIInterface::ShowEventPopup(const CString& text) {
  SWG_CMainStatusDlg* dialog = &dialog_;
  // The callback keeps a plain pointer to the dialog, which is why OnDestroy closes the pop-up
  // without running it. The qualified name is needed because this method hides the free function
  // of the same name.
  pallux::monitor::ShowEventPopup(text, [dialog] { dialog->UpdateUI(kUpdateEnd); });
}

}  // namespace pallux::monitor
