/*
 * Runs the monitor's main window: it lists jobs and events, paints the printer's two-line panel
 * and animates an icon while minimised. Changes arrive as flags in UpdateUI, which reads the
 * engine's data manager and refreshes the parts the flags name. Command lines handed over by
 * WM_COPYDATA go to the engine, or wait in queued_ until the engine has been created. While the
 * window is minimised a timer forces repaints, and each repaint moves the animation on by one
 * step. UpdateUI can also end the dialog, once endingAllowed agrees.
 */
#include "monitor/src/main_dialog.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "monitor/controls/px_utilities.h"
#include "monitor/src/about_dialog.h"
#include "monitor/src/command_line.h"
#include "monitor/src/event_dispatcher.h"
#include "monitor/src/help.h"
#include "monitor/src/status_lists.h"
#include "monitor/src/strings.h"
#include "platform/base/debug.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/copydata.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

constexpr int kJobsControl = 1000;
constexpr int kPrinterNameControl = 1002;
constexpr int kRefreshButton = 1005;
constexpr int kEventsControl = 1006;
constexpr int kConfigureButton = 1009;
constexpr int kConfigureLabel = 1010;
constexpr int kPictureButton = 1012;
constexpr int kRefreshLabel = 1019;
constexpr int kPanelLabel = 1020;
constexpr int kPanelPlace = 1021;
constexpr UINT kMenuSettings = 32772;
constexpr UINT kMenuNotification = 32773;
constexpr UINT kMenuHelp = 57670;
constexpr UINT kAboutSystemCommand = 16;
constexpr UINT kProgramIcon = 112;
constexpr unsigned kStrAboutItem = 101;
constexpr unsigned kStrNoEngine = 59204;
constexpr unsigned kStrInformation = 59216;
constexpr unsigned kStrPanel = 59217;
constexpr UINT kFrames[] = {174, 175, 176, 162, 163, 180};
constexpr int kEventIconShows = 5;

HICON programIcon(UINT id) {
  return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
}

}  // namespace

// The tests are case-sensitive and their order decides when several match: "3240" contains "32",
// "24" and "40" and gets the 24 picture, because that test comes first. A null result means no
// picture, and OnInitDialog then leaves the picture button alone.
const char* PrinterPictureFor(const std::string& model) {
  auto has = [&model](const char* part) { return model.find(part) != std::string::npos; };
  if (has("Brevon") || has("Solvane")) return "BREVON_PRINTER_U";
  if (has("24")) return "PRINTER24_BASE_U";
  if (has("32") || has("40")) return "PRINTER32_BASE_U";
  if (has("70") || has("92") || has("156")) return "IDB_PRINTER";
  return nullptr;
}

SWG_CMainStatusDlg::SWG_CMainStatusDlg(SWG_CEngine& engine, CWnd* parent)
    : CDialog(kMainTemplate, parent), engine_(engine), icon_(programIcon(kProgramIcon)) {}

SWG_CMainStatusDlg::~SWG_CMainStatusDlg() = default;

BOOL SWG_CMainStatusDlg::OnInitDialog() {
  CenterWindow();
  if (menu_.LoadMenu(kMainMenu)) SetMenu(&menu_);
  CDialog::OnInitDialog();

  // The engine takes over the interface object, through which it reaches this dialog. A result
  // other than 1 is reported, but the dialog still opens.
  if (engine_.Create(std::make_unique<SWG_CEngineUIInterface>(*this)) != 1)
    MessageBoxA(m_hWnd, SWG_LoadString(kStrNoEngine), SWG_LoadString(kStrAppName),
                MB_OK | MB_ICONEXCLAMATION);
  title_ = MonitorTitle(engine_.printerName()).c_str();
  SetWindowText(title_);

  std::string model(engine_.printerFacts().ReadModelInfo().modelName);
  CString format;
  // The control's own text from the dialog template serves as the format for the printer name, so
  // the template must keep exactly one string placeholder there.
  GetDlgItemText(kPrinterNameControl, format);
  CString name;
  name.Format(format, static_cast<const char*>(engine_.printerName()));
  SetDlgItemText(kPrinterNameControl, name);

  // panel_ is kept in client coordinates, because both paintPanel and the partial redraw in
  // UpdateUI use it that way.
  if (HWND place = ::GetDlgItem(m_hWnd, kPanelPlace)) {
    ::GetWindowRect(place, &panel_);
    ScreenToClient(&panel_);
  }
  CString about = SWG_LoadString(kStrAboutItem);
  if (!about.IsEmpty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, kAboutSystemCommand, about);
    }
  }
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);
  jobs_.Attach(kJobsControl, m_hWnd);
  events_.Attach(kEventsControl, m_hWnd);
  if (const char* picture = PrinterPictureFor(model))
    AttachBitmapButton(this, picture_, kPictureButton, picture, nullptr, nullptr, nullptr);
  AttachBitmapButton(this, configure_, kConfigureButton, "CFG_EVENT_MONITORING_U",
                     "CFG_EVENT_MONITORING_D", "CFG_EVENT_MONITORING_F", "CFG_EVENT_MONITORING_X");
  AttachBitmapButton(this, refreshButton_, kRefreshButton, "REFRESH_U", "REFRESH_D", "REFRESH_F",
                     "REFRESH_X");
  ApplyDialogFont(m_hWnd);
  // For a local printer neither the event configuration nor a refresh is offered; the matching
  // menu items are grayed in WM_INITMENUPOPUP.
  if (engine_.isLocal())
    for (int id : {kConfigureButton, kConfigureLabel, kRefreshButton, kRefreshLabel})
      ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);

  engine_.AnalizeAndRefresh(true);
  // Commands that came in before the engine existed are run now, in order of arrival and after the
  // first refresh. Each is removed only after it has run, since ProcessCommand is given a pointer
  // into the queued string.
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

// The order matters: lists and panel first, then the waiting notifications, then the check for
// ending. When the dialog ends, a pending show command is skipped.
void SWG_CMainStatusDlg::UpdateUI(UINT flags) {
  if (m_hWnd == nullptr) return;
  SWG_CDataManager& data = engine_.dataManager();
  if (flags & kUpdateEvents) RefillEvents(events_, data);
  if (flags & kUpdateJobs) RefillJobs(jobs_, data);
  if (flags & kUpdatePanel) {
    line1_ = data.GetPanelLine(0);
    line2_ = data.GetPanelLine(1);
    // RDW_UPDATENOW paints before the call returns, so line1_ and line2_ must already hold the new
    // text.
    RedrawWindow(&panel_, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    if (line1_.IsEmpty() && line2_.IsEmpty())
      SetDlgItemText(kPanelLabel, engine_.isLocal() ? CString() : SWG_LoadString(kStrNoAnswer));
    else
      SetDlgItemText(kPanelLabel, SWG_LoadString(kStrPanel));
  }
  if (flags & kUpdateNotify) {
    while (SWG_EventRef event = data.PopNotification()) event->Command(kEvtNotify, nullptr);
    data.ResetChanged();
  }
  if ((flags & kUpdateEnd) && endingAllowed()) {
    EndDialog(0);
    return;
  }
  // The show command is carried out once and then reset to kShowNone, so a later update does not
  // change the window again. Normal (1) and maximised (3) also bring the window to the front.
  if (engine_.pendingShowCommand != kShowNone) {
    ShowWindow(engine_.pendingShowCommand);
    if (engine_.pendingShowCommand == 1 || engine_.pendingShowCommand == 3) SetForegroundWindow();
    engine_.pendingShowCommand = kShowNone;
  }
}

// The window closes by itself only while minimised, with no jobs left, with the setting on and
// with no event pop-up open. Once it has been painted unminimised, shownRestored_ rules this out
// for good.
bool SWG_CMainStatusDlg::endingAllowed() {
  return !shownRestored_ && IsIconic() && engine_.dataManager().GetJobCount() == 0 &&
         engine_.closeAfterLastJob() && !IsEventPopupOpen();
}

LRESULT SWG_CMainStatusDlg::OnCopyData(const COPYDATASTRUCT* data) {
  if (data == nullptr || data->lpData == nullptr) return 0;
  // The buffer is zeroed and one byte longer than the most that is copied, so the text is
  // terminated even when the sender's data is cut or has no zero of its own.
  char buffer[kMaxHandedOver + 1] = {};
  std::memcpy(buffer, data->lpData, std::min<std::size_t>(data->cbData, kMaxHandedOver));
  if (engine_.isCreated())
    engine_.ProcessCommand(buffer);
  else
    queued_.emplace_back(buffer);
  return SWG_COPYDATA_ACK;
}

void SWG_CMainStatusDlg::paintPanel(HDC dc) {
  RECT r = panel_;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, gray);
  // LineTo leaves out its end point, which is why the last white line runs to one pixel left of
  // the panel.
  MoveToEx(dc, r.left, r.bottom - 2, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right, r.top);
  SelectObject(dc, white);
  LineTo(dc, r.right, r.bottom - 1);
  LineTo(dc, r.left - 1, r.bottom - 1);
  // Both pens must be out of the device context before they are deleted, so the old pen goes back
  // first.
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
  SelectObject(dc, oldFont);
}

void SWG_CMainStatusDlg::paintMinimised(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  // The problem the handler left while minimised becomes the pending text and icon.
  SWG_LastProblem& last = LastProblem();
  if (!last.text.IsEmpty()) {
    pendingText_ = last.text;
    pendingIcon_ = last.iconId;
    eventIconShown_ = 0;
    // Clearing the shared record makes each problem be taken once; otherwise every repaint would
    // restart its display.
    last = {};
  }
  HICON shown;
  if (pendingText_.IsEmpty()) {
    blink_ = 0;
    // The index runs from 0 to 5 and wraps, so the six frames repeat without end.
    frame_ = (frame_ + 1) % static_cast<int>(std::size(kFrames));
    shown = programIcon(kFrames[frame_]);
  } else if (++blink_ % 2 == 0) {
    shown = programIcon(pendingIcon_);
    SetWindowText(pendingText_);
    // After the fifth showing the text is dropped and the normal title returns; the animation goes
    // on alone.
    if (++eventIconShown_ >= kEventIconShows) {
      pendingText_.Empty();
      restoreTitle();
    }
  } else {
    frame_ = (frame_ + 1) % static_cast<int>(std::size(kFrames));
    shown = programIcon(kFrames[frame_]);
  }
  if (shown != nullptr) {
    DrawIcon(dc, (client.right - GetSystemMetrics(SM_CXICON)) / 2,
             (client.bottom - GetSystemMetrics(SM_CYICON)) / 2, shown);
    // WM_QUERYDRAGICON answers with icon_, so dragging the minimised window shows the icon painted
    // last.
    icon_ = shown;
  }
}

void SWG_CMainStatusDlg::restoreTitle() {
  SetWindowText(title_);
}

// The timer, the topmost position and the iconized-app handler are all switched on when minimising
// and undone on any other size type. The dispatcher can still be null here, so it is tested each
// time.
void SWG_CMainStatusDlg::onSize(UINT type) {
  SWG_CEventDispatcher* dispatcher = engine_.dispatcher();
  if (type == SIZE_MINIMIZED) {
    OutputDebugStringA("Main window minimised\n");
    // A second minimise message must not start another timer; a nonzero id means one is running.
    if (minimisedTimer_ == 0) minimisedTimer_ = SetTimer(kMinimisedTimer, 500, nullptr);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE);
    if (dispatcher != nullptr) dispatcher->handlers().EnableHandler(kHandlerIconizedApp);
    return;
  }
  OutputDebugStringA(type == SIZE_MAXIMIZED ? "Main window maximised\n" : "Main window restored\n");
  if (minimisedTimer_ != 0) KillTimer(minimisedTimer_);
  minimisedTimer_ = 0;
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Restoring the window drops a problem still being shown, and with it the title that problem had
  // set.
  pendingText_.Empty();
  restoreTitle();
  if (dispatcher != nullptr) dispatcher->handlers().DisableHandler(kHandlerIconizedApp);
}

void SWG_CMainStatusDlg::refresh() {
  if (!engine_.isLocal()) SetDlgItemText(kPanelLabel, SWG_LoadString(kStrInformation));
  engine_.AnalizeAndRefresh(false);
}

void SWG_CMainStatusDlg::showProblem() {
  auto* row = static_cast<SWG_CEventsListBoxItem*>(events_.GetSelectedItem());
  if (row == nullptr) return;
  SWG_CProblemInfoDlg dialog(row->event(), this, [this] {
    ShowMonitorHelp(*engine_.printerFacts().settings(), engine_.printerName(),
                    kHelpEventInformation);
  });
  dialog.DoModal();
}

void SWG_CMainStatusDlg::removeSelectedJob() {
  if (jobs_.GetCount() <= 0) return;
  auto* row = static_cast<SWG_CJobsListBoxItem*>(jobs_.GetSelectedItem());
  if (row == nullptr) return;
  engine_.dataManager().RemoveJob(row->job());
  UpdateUI(kUpdateAfterJobRemoval);
}

LRESULT SWG_CMainStatusDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(icon_);
    case WM_SIZE:
      onSize(static_cast<UINT>(wParam));
      break;
    case WM_TIMER:
      if (wParam == kMinimisedTimer) {
        // This only marks the window for painting; the WM_PAINT that follows does the drawing in
        // paintMinimised.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
        return 0;
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(m_hWnd, &ps);
      if (IsIconic()) {
        paintMinimised(dc);
      } else {
        shownRestored_ = true;
        paintPanel(dc);
      }
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so item 16 may arrive as any
      // value from 16 to 31.
      if (wParam >= 16 && wParam <= 31) {
        SWG_CAboutDlg about(engine_, this);
        about.DoModal();
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      if (engine_.isLocal()) {
        HMENU popup = reinterpret_cast<HMENU>(wParam);
        EnableMenuItem(popup, kMenuSettings, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(popup, kMenuNotification, MF_BYCOMMAND | MF_GRAYED);
      }
      break;
    case WM_COMMAND: {
      UINT id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kRefreshButton || (id == kPanelPlace && code == BN_CLICKED)) {
        refresh();
        return 0;
      }
      if (id == kConfigureButton || id == kMenuNotification) {
        if (runEventConfiguration) runEventConfiguration();
        return 0;
      }
      if (id == kMenuSettings) {
        if (runSettings) runSettings();
        return 0;
      }
      if (id == kMenuHelp) {
        ShowMonitorHelp(*engine_.printerFacts().settings(), engine_.printerName(), kHelpMainDialog);
        return 0;
      }
      if (id == kAboutCommand) {
        SWG_CAboutDlg about(engine_, this);
        about.DoModal();
        return 0;
      }
      if (id == kEventsControl && code == LBN_DBLCLK) {
        showProblem();
        return 0;
      }
      if (id == kJobsControl && code == kListDeleteKey) {
        removeSelectedJob();
        return 0;
      }
      break;
    }
    case WM_DESTROY:
      // The pop-up would report its closing to this window after it is gone.
      CloseEventPopup();
      // Windows destroys an attached menu together with its window; detaching it leaves the handle
      // to menu_.
      SetMenu(nullptr);
      // The lists are emptied here because the child controls still exist while their parent
      // handles WM_DESTROY.
      EmptyList(events_);
      EmptyList(jobs_);
      break;
    default:
      break;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void SWG_CEngineUIInterface::SetStatusLine(const char* text) {
  ::SetDlgItemTextA(dialog_.GetSafeHwnd(), kPanelLabel, text);
}

void SWG_CEngineUIInterface::ShowEventPopup(const CString& text) {
  SWG_CMainStatusDlg* dialog = &dialog_;
  // The full name is needed: inside this member, the plain name would find the member itself. When
  // the pop-up closes, kUpdateEnd repeats the ending check that the open pop-up had blocked.
  pallux::monitor::ShowEventPopup(text, [dialog] { dialog->UpdateUI(kUpdateEnd); });
}

}  // namespace pallux::monitor
