/*
 * Edits one agent's notification settings in place and can take the changes back. The constructor
 * takes a snapshot, OnInitDialog fills the controls from the agent, and OnOK checks the sound file
 * before it writes the controls back. OnCancel reloads the snapshot. For the printer-status
 * conditions OnOK also puts an entry into a map owned by the caller, and nothing is written to the
 * settings file here.
 */
#include "monitor/dialogs/notification_methods_dialog.h"

#include "monitor/dialogs/dialog_support.h"
#include "monitor/src/help.h"
#include "monitor/src/strings.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

BEGIN_MESSAGE_MAP(SWG_CNotificationMathodDlg, CDialog)
ON_BN_CLICKED(IDC_SOUND, OnSoundClicked)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDM_HELP, OnHelp)
END_MESSAGE_MAP()

// The key is the title string's own name.
const char* StatusConditionKey(unsigned titleId) {
  switch (titleId) {
// The # operator takes the name as written, without expanding it, so the case label and the key
// come from one word. The case for IDS_EVENT_CRITICAL_PAPER_JAM returns exactly that text.
#define PALLUX_STATUS_CONDITION(id) \
  case id:                          \
    return #id;
    PALLUX_STATUS_CONDITION(IDS_EVENT_SERIOUS_OFFLINE)
    PALLUX_STATUS_CONDITION(IDS_EVENT_SERIOUS_TONER_LOW)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_PAPER_OUT)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_STACKER_FULL)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_TONER_OUT)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_PAPER_JAM)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_ENGINE_FAULT)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_COVER_OPEN)
    PALLUX_STATUS_CONDITION(IDS_EVENT_CRITICAL_TRAY_OPEN)
    PALLUX_STATUS_CONDITION(IDS_EVENT_SERIOUS_MEDIA_CHANGE)
#undef PALLUX_STATUS_CONDITION
    default:
      // Null tells OnOK to make no pending entry for this condition.
      return nullptr;
  }
}

std::string StatusConditionEntry(const SWG_CEventNotificationWIN311& n) {
  // The sound bit decides, not the file name: a file remembered while the sound is off is still
  // written as "NONE". Flags of 0 give "0,NONE".
  bool sound = (n.flags & kNotifySound) != 0;
  return std::to_string(n.flags) + "," + (sound ? std::string(n.soundFile) : std::string("NONE"));
}

SWG_CNotificationMathodDlg::SWG_CNotificationMathodDlg(SWG_CEventAgent& agent,
                                                       SWG_CEventCategoryManager& category,
                                                       SWG_PendingEntries& pending, CWnd* parent)
    : CDialog(IDD_NOTIFICATION_METHODS, parent),
      agent_(agent),
      category_(category),
      pending_(pending) {
  // Taken before any control can change the agent, so that OnCancel has the old state to go back
  // to.
  agent_.SaveSettings(saved_, false);
}

BOOL SWG_CNotificationMathodDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  font_.Create();
  SetFontOfDescendants(m_hWnd, font_);
  CenterWindow();
  repeat_.Attach(IDC_REPEAT_SPIN, m_hWnd);
  repeat_.Setup(IDC_REPEAT_INTERVAL, IDC_REPEAT_UNIT, kUnitMinutes | kUnitHours | kUnitDays,
                agent_.repeatInterval);
  keep_.Attach(IDC_KEEP_SPIN, m_hWnd);
  keep_.Setup(IDC_KEEP, IDC_KEEP_UNIT, kUnitSeconds | kUnitMinutes | kUnitHours | kUnitDays,
              agent_.lifetime);
  // The agent must have a notification object; both this method and OnOK use it without a test.
  const SWG_CEventNotificationWIN311& n = *agent_.notification;
  CheckDlgButton(IDC_BEEP, (n.flags & kNotifyBeep) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_POPUP, (n.flags & kNotifyPopUp) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_RESTORE, (n.flags & kNotifyRestore) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_SOUND, (n.flags & kNotifySound) ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(IDC_SOUND_FILE, n.soundFile);
  // Checking a box from code sends no click, so the handler is called directly to set the first
  // enabled state of the sound controls.
  OnSoundClicked();
  CheckDlgButton(IDC_REPEAT, agent_.repeat ? BST_CHECKED : BST_UNCHECKED);
  SetWindowText(FormatString(IDS_NOTIFICATION_TITLE_FORMAT, agent_.GetTitle()));
  return TRUE;
}

void SWG_CNotificationMathodDlg::OnOK() {
  std::string sound = DialogItemText(m_hWnd, IDC_SOUND_FILE);
  bool soundOn = IsItemChecked(m_hWnd, IDC_SOUND);
  // The name is tried as typed and then under the program folder, so a bare "ding.wav" kept beside
  // the program is accepted. The test comes before any change, so a refusal leaves the agent as it
  // was and the dialog open.
  if (soundOn && !FileExists(sound.c_str()) && !FileExists((GetProgramFolder() + sound).c_str())) {
    MessageBoxA(m_hWnd, SWG_LoadString(IDS_BAD_SOUND_FILE), SWG_LoadString(IDS_APP_NAME),
                MB_OK | MB_ICONHAND);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_SOUND_FILE));
    // The whole name is selected, so that typing replaces it.
    SendDlgItemMessage(IDC_SOUND_FILE, EM_SETSEL, 0, -1);
    return;
  }
  SWG_CEventNotificationWIN311& n = *agent_.notification;
  // Only the four bits shown in this dialog are cleared; any others in the flags are carried over.
  std::uint16_t flags = n.flags & ~(kNotifyBeep | kNotifyPopUp | kNotifyRestore | kNotifySound);
  if (IsItemChecked(m_hWnd, IDC_BEEP)) flags |= kNotifyBeep;
  if (IsItemChecked(m_hWnd, IDC_POPUP)) flags |= kNotifyPopUp;
  if (IsItemChecked(m_hWnd, IDC_RESTORE)) flags |= kNotifyRestore;
  if (soundOn) flags |= kNotifySound;
  // Turning beep, pop-up or restore off forgets the sound file.
  auto turnedOff = [&](std::uint16_t bit) { return (n.flags & bit) && !(flags & bit); };
  if (turnedOff(kNotifyBeep) || turnedOff(kNotifyPopUp) || turnedOff(kNotifyRestore))
    n.soundFile.Empty();
  // Stored after the clearing above, so a sound that is on keeps its file even if the pop-up has
  // just been turned off.
  if (soundOn) n.soundFile = sound.c_str();
  n.flags = flags;
  // The entry is built from the updated notification, so this follows the two assignments. A
  // second OK for the same condition replaces the earlier entry.
  if (const char* key = StatusConditionKey(agent_.titleId)) pending_[key] = StatusConditionEntry(n);
  // The repeat controls are hidden: the interval the user cannot see is kept as it was (a
  // hidden spin would turn 0 into its smallest unit).
  if (::IsWindowVisible(::GetDlgItem(m_hWnd, IDC_REPEAT_SPIN)))
    agent_.repeatInterval = repeat_.GetValue();
  agent_.repeat = IsItemChecked(m_hWnd, IDC_REPEAT) ? 1 : 0;
  agent_.lifetime = keep_.GetValue();
  EndDialog(IDOK);
}

void SWG_CNotificationMathodDlg::OnCancel() {
  // Only the agent needs restoring, since the pending entries are touched nowhere but in OnOK.
  agent_.LoadSettings(saved_);
  EndDialog(IDCANCEL);
}

// The sound file and its browse button are enabled only while the sound is on.
void SWG_CNotificationMathodDlg::OnSoundClicked() {
  EnableItem(m_hWnd, IDC_SOUND_FILE, IsItemChecked(m_hWnd, IDC_SOUND));
  EnableItem(m_hWnd, IDC_BROWSE, IsItemChecked(m_hWnd, IDC_SOUND));
}

void SWG_CNotificationMathodDlg::OnBrowse() {
  // The buffer goes in as the pattern first shown and comes back holding the chosen path.
  char file[MAX_PATH] = "*.WAV";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  // Pairs of description and pattern, each ended by a zero; the literal's own final zero ends the
  // list.
  ofn.lpstrFilter = "WAV Files (*.WAV)\0*.WAV\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_HIDEREADONLY;
  // The structure keeps only a pointer, so the title must live in a local until the dialog
  // returns.
  CString title = SWG_LoadString(IDS_SOUND_FILE_TITLE);
  ofn.lpstrTitle = title;
  // If the user cancels, the file name already in the field stays.
  if (GetOpenFileNameA(&ofn)) SetDlgItemText(IDC_SOUND_FILE, file);
}

void SWG_CNotificationMathodDlg::OnHelp() {
  ShowDialogHelp(category_.context().printer, kHelpNotificationMethods);
}

}  // namespace pallux::monitor
