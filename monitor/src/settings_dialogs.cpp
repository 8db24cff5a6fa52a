/*
 * Runs three dialogs that edit the monitor's settings: the refresh rate, the event categories, and
 * the notification of a single condition. The category dialog lists its conditions as owner-drawn
 * rows, and a click on a row's settings button opens the notification dialog. Both event dialogs
 * take a snapshot when constructed, change the live objects while open, and load the snapshot back
 * on Cancel. Changed status conditions collect in a shared pending map, which reaches the INI file
 * only when the category dialog is confirmed.
 */
#include "monitor/src/settings_dialogs.h"

#include <cstdlib>
#include <memory>

#include "monitor/controls/px_utilities.h"
#include "monitor/src/event_log.h"
#include "monitor/src/help.h"
#include "monitor/src/strings.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/profile.h"
#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/resources/winimage.h"
#include "platform/ui/resources/winmenu.h"

namespace pallux::monitor {
namespace {

constexpr int kHelpButton = 57670;
// Monitor settings.
constexpr int kAutomaticRadio = 1069;
constexpr int kOnClickRadio = 1070;
constexpr int kRateSpin = 1072;
constexpr int kRateEdit = 1073;
constexpr int kMinutesLabel = 1090;
// Event configuration.
constexpr int kLogCheck = 1036;
// Used by both the category dialog and the notification dialog, for the log file in one and the
// sound file in the other.
constexpr int kBrowseButton = 1037;
constexpr int kLogEdit = 1038;
constexpr int kConditionsLabel = 1041;
constexpr int kCategoryPlace = 1043;
constexpr int kCategoryName = 1044;
constexpr int kConditionsList = 1045;
constexpr int kNotifyAllCheck = 1050;
// Notification methods.
constexpr int kKeepEdit = 1026;
// Has the same number as kNotifyAllCheck. Control ids need to be unique only within one dialog, so
// each constant must be used with its own dialog's window.
constexpr int kSoundCheck = 1050;
constexpr int kPopupCheck = 1051;
constexpr int kRestoreCheck = 1052;
constexpr int kBeepCheck = 1055;
constexpr int kRepeatEdit = 1056;
constexpr int kSoundEdit = 1057;
constexpr int kKeepCombo = 1059;
constexpr int kRepeatCheck = 1061;
constexpr int kRepeatSpin = 1074;
constexpr int kKeepSpin = 1075;
constexpr int kRepeatCombo = 1076;
constexpr int kCheckWidth = 17;
constexpr int kSettingsWidth = 30;
constexpr int kTitleLeft = 16;
constexpr int kFramePlace = 1001;
constexpr COLORREF kGrayText = RGB(192, 192, 192);

bool checked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
void enable(HWND dialog, int id, bool on) {
  ::EnableWindow(::GetDlgItem(dialog, id), on);
}
// The string resource must contain one string placeholder, which the value fills.
CString formatted(unsigned id, const CString& value) {
  CString text;
  text.Format(SWG_LoadString(id), static_cast<const char*>(value));
  return text;
}
// Text beyond 259 characters is cut, since the buffer holds MAX_PATH bytes including the final
// zero.
std::string textOf(HWND dialog, int id) {
  char text[MAX_PATH] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}
std::string settingsFile(const SWG_CEngine& engine) {
  return engine.printerFacts().settings()->DataFolder() + "\\STWMNSET.INI";
}
// The notification dialog has no engine at hand, so it passes its category instead, whose context
// leads to the same kind of printer facts. With both pointers null nothing happens.
void help(SWG_CEngine* engine, const SWG_CEventCategoryManager* category, UINT topic) {
  if (engine != nullptr)
    ShowMonitorHelp(*engine->printerFacts().settings(), engine->printerName(), topic);
  else if (category != nullptr)
    ShowMonitorHelp(*category->context().printer.settings(),
                    category->context().printer.printerName(), topic);
}

}  // namespace

// ---- monitor settings

BOOL SWG_CConfigureSWGSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyDialogFont(m_hWnd);
  UINT minutes = 0;
  automatic_ = engine_.GetAutoRefresh(&minutes) != FALSE;
  rate_ = static_cast<int>(minutes);
  spin_.Attach(kRateSpin, m_hWnd);
  edit_.Attach(kRateEdit, m_hWnd, kRateSpin);
  // Setting the edit's text raises EN_CHANGE; the flag keeps onEditChanged from treating the
  // program's own text as typing.
  settingText_ = true;
  // A stored rate of 0 is shown as 1, while rate_ itself stays 0 until a number is accepted.
  spin_.SetBuddy(kRateEdit, FormatDecimal(rate_ == 0 ? 1 : rate_), true);
  settingText_ = false;
  CheckRadioButton(kAutomaticRadio, kOnClickRadio, automatic_ ? kAutomaticRadio : kOnClickRadio);
  enableRate(automatic_);
  return TRUE;
}

void SWG_CConfigureSWGSettings::enableRate(bool on) {
  for (int id : {kRateSpin, kRateEdit, kMinutesLabel}) enable(m_hWnd, id, on);
}

// Gives -1 for an empty text or one with anything after the number, such as "12x". Large values
// are held at 1000000, so the conversion and the step in onSpin stay within int.
int SWG_CConfigureSWGSettings::editNumber() const {
  std::string text = textOf(m_hWnd, kRateEdit);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') return -1;
  return n > 1000000 ? 1000000 : static_cast<int>(n);
}

// Takes a number within the limits into rate_ at once. Anything else, including an emptied field,
// is replaced by the last good rate, or by the default when rate_ itself is out of range.
void SWG_CConfigureSWGSettings::onEditChanged() {
  if (settingText_ || !automatic_) return;
  int fallBack = rate_ >= kLowestRate && rate_ <= kHighestRate ? rate_ : kDefaultRate;
  int n = editNumber();
  if (n >= kLowestRate && n <= kHighestRate) {
    rate_ = n;
    return;
  }
  settingText_ = true;
  SetDlgItemText(kRateEdit, FormatDecimal(fallBack));
  settingText_ = false;
}

// Going up past the highest rate beeps and stays there; going down from 1 gives 0, which beeps and
// becomes the lowest rate.
void SWG_CConfigureSWGSettings::onSpin(bool up) {
  int n = editNumber() + (up ? 1 : -1);
  if (n > kHighestRate || n < 0) {
    MessageBeep(static_cast<UINT>(-1));
    n = kHighestRate;
  } else if (n == 0) {
    MessageBeep(static_cast<UINT>(-1));
    n = kLowestRate;
  }
  // settingText_ is deliberately left off here: the EN_CHANGE this raises lets onEditChanged store
  // the new number in rate_.
  SetDlgItemText(kRateEdit, FormatDecimal(n));
}

void SWG_CConfigureSWGSettings::OnOK() {
  int n = editNumber();
  // An unusable text in the edit leaves rate_ as it was, so OK never fails on it.
  if (n >= kLowestRate && n <= kHighestRate) rate_ = n;
  engine_.SetAutoRefresh(automatic_, static_cast<UINT>(rate_));
  const SWG_SettingsLibrary* db = engine_.printerFacts().settings();
  DWORD close = 1;
  if (db == nullptr || db->GetDword == nullptr ||
      db->GetDword(nullptr, DB_STORE_USER, engine_.printerName(), "CloseAfterLastJob", &close) != 0)
    close = 1;
  // The choice has no control in this dialog; it is read again from the user's settings and handed
  // to the engine. A missing library, a missing function or a failed read counts as 1, so closing
  // after the last job is the default.
  engine_.setCloseAfterLastJob(close != 0);
  EndDialog(IDOK);
}

LRESULT SWG_CConfigureSWGSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSpinReport) {
    onSpin(wParam == 1);
    return 0;
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kAutomaticRadio:
      case kOnClickRadio:
        automatic_ = LOWORD(wParam) == kAutomaticRadio;
        enableRate(automatic_);
        return 0;
      case kRateEdit:
        if (HIWORD(wParam) == EN_CHANGE) onEditChanged();
        return 0;
      case kHelpButton:
        help(&engine_, nullptr, kHelpMonitorSettings);
        return 0;
      default:
        break;
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---- notification methods

const char* StatusConditionKey(unsigned titleId) {
  switch (titleId) {
    case 59150:
      return "IDS_EVENT_SERIOUS_OFFLINE";
    case 59151:
      return "IDS_EVENT_SERIOUS_TONER_LOW";
    case 59176:
      return "IDS_EVENT_CRITICAL_PAPER_OUT";
    case 59177:
      return "IDS_EVENT_CRITICAL_STACKER_FULL";
    case 59178:
      return "IDS_EVENT_CRITICAL_TONER_OUT";
    case 59179:
      return "IDS_EVENT_CRITICAL_PAPER_JAM";
    case 59180:
      return "IDS_EVENT_CRITICAL_ENGINE_FAULT";
    case 59232:
      return "IDS_EVENT_CRITICAL_COVER_OPEN";
    case 59234:
      return "IDS_EVENT_CRITICAL_TRAY_OPEN";
    case 59236:
      return "IDS_EVENT_SERIOUS_MEDIA_CHANGE";
    default:
      return nullptr;
  }
}

// The entry is the flags in decimal, a comma, and the sound file or NONE: flags of 5 without the
// sound bit would give "5,NONE". A file name still stored while sound is off is not written.
std::string StatusConditionEntry(const SWG_CEventNotificationWIN311& n) {
  bool sound = (n.flags & kNotifySound) != 0;
  return std::to_string(n.flags) + "," + (sound ? std::string(n.soundFile) : std::string("NONE"));
}

SWG_CNotificationMathodDlg::SWG_CNotificationMathodDlg(SWG_CEventAgent& agent,
                                                       SWG_CEventCategoryManager& category,
                                                       SWG_PendingEntries& pending, CWnd* parent)
    : CDialog(kNotificationTemplate, parent),
      agent_(agent),
      category_(category),
      pending_(pending) {
  // The snapshot is taken before any control can change the agent, and OnCancel loads it back.
  agent_.SaveSettings(saved_, false);
}

BOOL SWG_CNotificationMathodDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  font_.Create();
  SetFontOfDescendants(m_hWnd, font_);
  CenterWindow();
  repeat_.Attach(kRepeatSpin, m_hWnd);
  repeat_.Setup(kRepeatEdit, kRepeatCombo, kUnitMinutes | kUnitHours | kUnitDays,
                agent_.repeatInterval);
  keep_.Attach(kKeepSpin, m_hWnd);
  keep_.Setup(kKeepEdit, kKeepCombo, kUnitSeconds | kUnitMinutes | kUnitHours | kUnitDays,
              agent_.lifetime);
  const SWG_CEventNotificationWIN311& n = *agent_.notification;
  CheckDlgButton(kBeepCheck, (n.flags & kNotifyBeep) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPopupCheck, (n.flags & kNotifyPopUp) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kRestoreCheck, (n.flags & kNotifyRestore) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kSoundCheck, (n.flags & kNotifySound) ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(kSoundEdit, n.soundFile);
  enable(m_hWnd, kSoundEdit, checked(m_hWnd, kSoundCheck));
  enable(m_hWnd, kBrowseButton, checked(m_hWnd, kSoundCheck));
  CheckDlgButton(kRepeatCheck, agent_.repeat ? BST_CHECKED : BST_UNCHECKED);
  SetWindowText(formatted(59192, agent_.GetTitle()));
  return TRUE;
}

// Checks the sound file before touching the agent, so a refused OK leaves everything unchanged and
// the dialog open.
void SWG_CNotificationMathodDlg::OnOK() {
  std::string sound = textOf(m_hWnd, kSoundEdit);
  bool soundOn = checked(m_hWnd, kSoundCheck);
  // The file is looked for as typed and then under the program folder; the text is stored as typed
  // in both cases.
  if (soundOn && !FileExists(sound.c_str()) && !FileExists((GetProgramFolder() + sound).c_str())) {
    MessageBoxA(m_hWnd, SWG_LoadString(59206), SWG_LoadString(kStrAppName), MB_OK | MB_ICONHAND);
    ::SetFocus(::GetDlgItem(m_hWnd, kSoundEdit));
    SendDlgItemMessage(kSoundEdit, EM_SETSEL, 0, -1);
    return;
  }
  SWG_CEventNotificationWIN311& n = *agent_.notification;
  // Only the four bits this dialog shows are cleared and rebuilt; other flag bits pass through
  // unchanged.
  std::uint16_t flags = n.flags & ~(kNotifyBeep | kNotifyPopUp | kNotifyRestore | kNotifySound);
  if (checked(m_hWnd, kBeepCheck)) flags |= kNotifyBeep;
  if (checked(m_hWnd, kPopupCheck)) flags |= kNotifyPopUp;
  if (checked(m_hWnd, kRestoreCheck)) flags |= kNotifyRestore;
  if (soundOn) flags |= kNotifySound;
  // Turning beep, pop-up or restore off forgets the sound file.
  auto turnedOff = [&](std::uint16_t bit) { return (n.flags & bit) && !(flags & bit); };
  // This compares the old flags in n with the new ones, so it must run before n.flags is
  // overwritten. The sound file is set afterwards, so a sound that is on keeps its file even when
  // another method was just turned off.
  if (turnedOff(kNotifyBeep) || turnedOff(kNotifyPopUp) || turnedOff(kNotifyRestore))
    n.soundFile.Empty();
  if (soundOn) n.soundFile = sound.c_str();
  n.flags = flags;
  // Built from the updated n, so it has to follow the assignments above. Nothing is written to
  // disk here; the category dialog does that in its OnOK.
  if (const char* key = StatusConditionKey(agent_.titleId)) pending_[key] = StatusConditionEntry(n);
  // The repeat controls are hidden: the interval the user cannot see is kept as it was (a
  // hidden spin would turn 0 into its smallest unit).
  if (::IsWindowVisible(::GetDlgItem(m_hWnd, kRepeatSpin)))
    agent_.repeatInterval = repeat_.GetValue();
  agent_.repeat = checked(m_hWnd, kRepeatCheck) ? 1 : 0;
  agent_.lifetime = keep_.GetValue();
  EndDialog(IDOK);
}

void SWG_CNotificationMathodDlg::OnCancel() {
  agent_.LoadSettings(saved_);
  EndDialog(IDCANCEL);
}

LRESULT SWG_CNotificationMathodDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kSoundCheck:
        enable(m_hWnd, kSoundEdit, checked(m_hWnd, kSoundCheck));
        enable(m_hWnd, kBrowseButton, checked(m_hWnd, kSoundCheck));
        return 0;
      case kBrowseButton: {
        // The starting pattern is replaced by the chosen path, and it is never copied to the edit
        // if the user cancels.
        char file[MAX_PATH] = "*.WAV";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_hWnd;
        // The filter list must end in two zeros: one is written out, the other is the literal's
        // own terminator.
        ofn.lpstrFilter = "WAV Files (*.WAV)\0*.WAV\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.Flags = OFN_HIDEREADONLY;
        CString title = SWG_LoadString(59191);
        ofn.lpstrTitle = title;
        if (GetOpenFileNameA(&ofn)) SetDlgItemText(kSoundEdit, file);
        return 0;
      }
      case kHelpButton:
        help(nullptr, &category_, kHelpNotificationMethods);
        return 0;
      default:
        break;
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

// ---- condition rows

int SWG_CEventListBoxItem::GetHeight() {
  static int height = [] {
    HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), "CHECK_ON_U");
    BITMAP info{};
    int h = (b != nullptr && GetObjectA(b, sizeof info, &info) != 0) ? info.bmHeight : 16;
    if (b != nullptr) DeleteObject(b);
    return h + 2;
  }();
  return height;
}

void SWG_CEventListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                 bool focus) {
  // The base class draws first, so that the check, button and title land on top of it.
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  // The check and the settings button, in gray while the category does not notify.
  bool notifyAll = category_.enabled != 0;
  if (agent_.enabled) {
    DrawBitmapResource(dc, 1, top, notifyAll ? "CHECK_ON_U" : "CHECK_ON_GRAY_U");
    DrawBitmapResource(dc, right - kSettingsWidth, top,
                       notifyAll ? "SETTINGS_U" : "SETTINGS_GRAY_U");
  } else {
    DrawBitmapResource(dc, 1, top, "CHECK_OFF_U");
  }
  // The button's range is remembered for OnMouseDown. With right at 300, clicks from 270 to 315
  // count as the button.
  settingsLeft_ = right - kSettingsWidth;
  settingsRight_ = right + 15;
  // Both branches yield the current text colour, so the restore at the end is right whether or not
  // gray was set.
  COLORREF old = notifyAll ? GetTextColor(dc) : SetTextColor(dc, kGrayText);
  int mode = SetBkMode(dc, TRANSPARENT);
  std::string title(agent_.GetTitle());
  TextOutA(dc, kTitleLeft, top, title.c_str(), static_cast<int>(title.size()));
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
}

// A click at x from 0 to 17 flips the condition. The settings button answers only while the
// condition is enabled, which is also when Draw shows it. Rows of a category that does not notify
// get no clicks, because enableForChecks disables the whole list.
bool SWG_CEventListBoxItem::OnMouseDown(UINT, int x, int) {
  if (x >= 0 && x <= kCheckWidth) {
    agent_.SetEnabled(!agent_.enabled);
  } else if (x >= settingsLeft_ && x <= settingsRight_ && agent_.enabled) {
    SWG_CNotificationMathodDlg dialog(agent_, category_, pending_, dialog_);
    dialog.DoModal();
  }
  return true;
}

// ---- event configuration

SWG_CEventConfigurationDlg::SWG_CEventConfigurationDlg(SWG_CEngine& engine, CWnd* parent)
    : CDialog(kEventConfigurationTemplate, parent), engine_(engine) {
  // This snapshot covers every category, so Cancel here also undoes changes confirmed earlier in a
  // notification dialog.
  engine_.categories().SaveSettings(saved_, false);
}

BOOL SWG_CEventConfigurationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  categories_.CreateInPlace(kCategoryPlace, m_hWnd);
  conditions_.Attach(kConditionsList, m_hWnd);
  font_.Create();
  SetFontOfDescendants(m_hWnd, font_);
  SWG_CEventCategoryManagerArray& all = engine_.categories();
  // Items are added in the order of the category array; WindowProc relies on this when it uses the
  // selected index to find the category.
  for (std::size_t i = 0; i < all.GetCount(); ++i) {
    SWG_CEventCategoryManager* c = all.Get(i);
    categories_.AddItem(std::make_unique<PX_IconListBoxItem>(c->iconId, c->name));
  }
  if (all.GetCount() > 0) {
    categories_.Select(0);
    loadCategory(all.Get(0));
  }
  return TRUE;
}

// Moves the log path and the two checks from the controls into the category on show. Before the
// first category is loaded there is nothing to store.
void SWG_CEventConfigurationDlg::applyCurrent() {
  if (current_ == nullptr) return;
  current_->SetLogPath(textOf(m_hWnd, kLogEdit).c_str(), checked(m_hWnd, kLogCheck));
  current_->enabled = checked(m_hWnd, kNotifyAllCheck) ? 1 : 0;
}

// Brings the log controls and the condition list in line with the two checks; a disabled list also
// loses its selection.
void SWG_CEventConfigurationDlg::enableForChecks() {
  bool log = checked(m_hWnd, kLogCheck);
  enable(m_hWnd, kLogEdit, log);
  enable(m_hWnd, kBrowseButton, log);
  bool notify = checked(m_hWnd, kNotifyAllCheck);
  conditions_.EnableWindow(notify);
  conditions_.SetCurSel(notify ? 0 : -1);
  // Rows pick colour or gray from the category's enabled flag, so that flag must be up to date
  // before the repaint.
  conditions_.Invalidate();
}

void SWG_CEventConfigurationDlg::loadCategory(SWG_CEventCategoryManager* category) {
  // Must come before the controls are refilled: they still hold the edits of the category being
  // left, which would otherwise be lost.
  applyCurrent();
  current_ = category;
  SetDlgItemText(kCategoryName, category->name);
  SetDlgItemText(kLogEdit, category->GetLogPath());
  CheckDlgButton(kLogCheck, category->logOn ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kNotifyAllCheck, category->enabled ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(kNotifyAllCheck, formatted(102, category->name));
  SetDlgItemText(kConditionsLabel, formatted(103, category->name));
  conditions_.ResetContent();
  for (std::size_t i = 0; i < category->GetAgentCount(); ++i) {
    SWG_CEventAgent* agent = category->GetAgent(i);
    // Conditions that cannot be configured are left out, so a row's position need not equal the
    // agent's index.
    if (agent->IsConfigurable())
      conditions_.AddItem(new SWG_CEventListBoxItem(*agent, *category, pending_, this), true);
  }
  // CheckDlgButton sends no click notification, so the dependent controls have to be updated
  // explicitly.
  enableForChecks();
}

void SWG_CEventConfigurationDlg::browseLog() {
  std::string path = textOf(m_hWnd, kLogEdit);
  std::string name;
  SplitPath(nullptr, &name, path);
  // An empty field or a bare folder path has no file name, and the default log name is offered
  // instead.
  if (name.empty()) path = std::string(SWG_LoadString(kStrLogFileName));
  char file[MAX_PATH] = {};
  // At most 259 characters are copied into the zeroed buffer, which leaves the terminator in
  // place.
  path.copy(file, sizeof file - 1);
  // The string table's filter separates its parts with "|".
  std::string filter(SWG_LoadString(59226));
  for (char& c : filter)
    if (c == '|') c = '\0';
  CString title = SWG_LoadString(59190);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&ofn) || file[0] == '\0') return;
  // The file is opened once as a trial and closed again. If that fails, the user is told and the
  // edit keeps its former path.
  HANDLE h = OpenOrCreateShared(file);
  if (h == INVALID_HANDLE_VALUE) {
    MessageBoxA(m_hWnd, SWG_LoadString(59248), SWG_LoadString(kStrAppName),
                MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CloseHandle(h);
  SetDlgItemText(kLogEdit, file);
}

void SWG_CEventConfigurationDlg::OnOK() {
  // The category on show has not been stored yet, so its controls must be read before the state is
  // saved.
  applyCurrent();
  engine_.SaveState();
  // Only this printer's changed entries go into the shared settings file.
  std::string ini = settingsFile(engine_);
  for (const auto& [key, value] : pending_)
    WritePrivateProfileStringA(engine_.printerName(), key.c_str(), value.c_str(), ini.c_str());
  finished_ = true;
  EndDialog(IDOK);
}

void SWG_CEventConfigurationDlg::restore() {
  engine_.categories().LoadSettings(saved_);
  // Without this, entries gathered from confirmed notification dialogs would outlive the settings
  // they describe.
  pending_.clear();
}

void SWG_CEventConfigurationDlg::OnCancel() {
  // Cancel, Escape and the close box put back every category and agent.
  restore();
  finished_ = true;
  EndDialog(IDCANCEL);
}

// The category list's frame, and a 3-D frame on the place of control 1001: black outside, then
// two white lines along the top and left and two gray ones along the bottom and right.
void SWG_CEventConfigurationDlg::paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (categories_.GetSafeHwnd() != nullptr) categories_.DrawFrame(dc);
  RECT r{};
  // The place control only marks a position; if the template lacks it, no frame is drawn.
  if (HWND place = ::GetDlgItem(m_hWnd, kFramePlace)) {
    ::GetWindowRect(place, &r);
    ScreenToClient(&r);
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, black);
    // The empty brush makes Rectangle draw just the outline and leave the inside as it is.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    for (int i = 1; i <= 2; ++i) {
      // Each pass moves one pixel inwards. For a place from 0,0 to 100,50 the black edge ends at
      // 99,49, the first pass uses 1,1 to 98,48 and the second 2,2 to 97,47.
      int left = r.left + i, top = r.top + i, right = r.right - 1 - i, bottom = r.bottom - 1 - i;
      SelectObject(dc, white);
      MoveToEx(dc, left, bottom, nullptr);
      LineTo(dc, left, top);
      LineTo(dc, right, top);
      SelectObject(dc, gray);
      LineTo(dc, right, bottom);
      LineTo(dc, left, bottom);
    }
    SelectObject(dc, oldBrush);
    // The pens are deleted only after the old one is selected again, as a selected pen must not be
    // deleted.
    SelectObject(dc, oldPen);
    DeleteObject(black);
    DeleteObject(white);
    DeleteObject(gray);
  }
  EndPaint(m_hWnd, &ps);
}

LRESULT SWG_CEventConfigurationDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    paint();
    return 0;
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kCategoryPlace:
        if (HIWORD(wParam) == LBN_SELCHANGE) {
          int i = categories_.selectedIndex();
          // A list with no selection gives a negative index, and the current category then stays
          // loaded.
          if (i >= 0) loadCategory(engine_.categories().Get(static_cast<std::size_t>(i)));
        }
        return 0;
      case kLogCheck:
        enableForChecks();
        return 0;
      case kNotifyAllCheck:
        // Stored at once rather than on leaving the category, because the rows read this flag when
        // enableForChecks has them redrawn.
        if (current_ != nullptr) current_->enabled = checked(m_hWnd, kNotifyAllCheck) ? 1 : 0;
        enableForChecks();
        return 0;
      case kBrowseButton:
        browseLog();
        return 0;
      case kHelpButton:
        help(&engine_, nullptr, kHelpEventConfiguration);
        return 0;
      default:
        break;
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace pallux::monitor
