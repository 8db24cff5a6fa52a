/*
 * Edits the engine's live event categories through one set of controls that shows one category at
 * a time. The constructor takes a snapshot, loadCategory moves the controls from one category to
 * the next, and applyCurrent writes them back before each switch and on OK. OK then saves the
 * engine's state and the pending entries, while Cancel reloads the snapshot. The condition rows
 * hold references to the live agents and to pending_, so their changes also bypass the controls
 * and are undone only by that reload.
 */
#include "monitor/dialogs/event_configuration_dialog.h"

#include <memory>
#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/condition_row.h"
#include "monitor/dialogs/dialog_support.h"
#include "monitor/src/event_log.h"
#include "monitor/src/help.h"
#include "monitor/src/strings.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/profile.h"
#include "platform/gdi/wingdi.h"
#include "platform/ui/common_dialogs/commdlg.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

BEGIN_MESSAGE_MAP(SWG_CEventConfigurationDlg, CDialog)
ON_WM_PAINT()
ON_LBN_SELCHANGE(IDC_CATEGORY_PLACE, OnCategoryChanged)
ON_BN_CLICKED(IDC_LOG, OnLogClicked)
ON_BN_CLICKED(IDC_NOTIFY_ALL, OnNotifyAllClicked)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDM_HELP, OnHelp)
END_MESSAGE_MAP()

SWG_CEventConfigurationDlg::SWG_CEventConfigurationDlg(SWG_CEngine& engine, CWnd* parent)
    : CDialog(IDD_EVENT_CONFIGURATION, parent), engine_(engine) {
  // The snapshot has to be taken before the dialog can change a category, since restore has
  // nothing else to go back to.
  engine_.categories().SaveSettings(saved_, false);
}

BOOL SWG_CEventConfigurationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  categories_.CreateInPlace(IDC_CATEGORY_PLACE, m_hWnd);
  conditions_.Attach(IDC_CONDITIONS, m_hWnd);
  font_.Create();
  // Comes after the lists are set up, because only windows that exist by now receive the font.
  SetFontOfDescendants(m_hWnd, font_);
  SWG_CEventCategoryManagerArray& all = engine_.categories();
  for (std::size_t i = 0; i < all.GetCount(); ++i) {
    SWG_CEventCategoryManager* c = all.Get(i);
    // Items go in by array order, so a list index is also the category's index; OnCategoryChanged
    // relies on this.
    categories_.AddItem(std::make_unique<PX_IconListBoxItem>(c->iconId, c->name));
  }
  if (all.GetCount() > 0) {
    categories_.Select(0);
    loadCategory(all.Get(0));
  }
  return TRUE;
}

void SWG_CEventConfigurationDlg::applyCurrent() {
  // Null until the first category is loaded, when the controls hold nothing worth storing.
  if (current_ == nullptr) return;
  current_->SetLogPath(DialogItemText(m_hWnd, IDC_LOG_FILE).c_str(),
                       IsItemChecked(m_hWnd, IDC_LOG));
  current_->enabled = IsItemChecked(m_hWnd, IDC_NOTIFY_ALL) ? 1 : 0;
}

void SWG_CEventConfigurationDlg::enableForChecks() {
  bool log = IsItemChecked(m_hWnd, IDC_LOG);
  EnableItem(m_hWnd, IDC_LOG_FILE, log);
  EnableItem(m_hWnd, IDC_BROWSE, log);
  bool notify = IsItemChecked(m_hWnd, IDC_NOTIFY_ALL);
  conditions_.EnableWindow(notify);
  conditions_.SetCurSel(notify ? 0 : -1);
  // The rows choose gray or normal drawing from the category's flag, so they are repainted
  // whenever it may have changed.
  conditions_.Invalidate();
}

void SWG_CEventConfigurationDlg::loadCategory(SWG_CEventCategoryManager* category) {
  // Must run before current_ changes: the controls still show the old category, and its edits
  // would otherwise be lost or stored in the new one.
  applyCurrent();
  current_ = category;
  SetDlgItemText(IDC_CATEGORY_NAME, category->name);
  SetDlgItemText(IDC_LOG_FILE, category->GetLogPath());
  CheckDlgButton(IDC_LOG, category->logOn ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_NOTIFY_ALL, category->enabled ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(IDC_NOTIFY_ALL, FormatString(IDS_NOTIFY_ALL_FORMAT, category->name));
  SetDlgItemText(IDC_CONDITIONS_LABEL, FormatString(IDS_CONDITIONS_FORMAT, category->name));
  conditions_.ResetContent();
  for (std::size_t i = 0; i < category->GetAgentCount(); ++i) {
    SWG_CEventAgent* agent = category->GetAgent(i);
    // Other agents get no row, so a row's index can differ from the agent's index in the category.
    if (agent->IsConfigurable())
      conditions_.AddItem(new SWG_CEventListBoxItem(*agent, *category, pending_, this), true);
  }
  enableForChecks();
}

void SWG_CEventConfigurationDlg::OnBrowse() {
  std::string path = DialogItemText(m_hWnd, IDC_LOG_FILE);
  std::string name;
  SplitPath(nullptr, &name, path);
  // An empty path, or one that ends in a folder, starts the file dialog with the default name.
  if (name.empty()) path = std::string(SWG_LoadString(IDS_LOG_FILE_NAME));
  char file[MAX_PATH] = {};
  // Copying at most 259 characters into the zeroed buffer keeps a terminator at its end.
  path.copy(file, sizeof file - 1);
  // The string table's filter separates its parts with "|".
  std::string filter(SWG_LoadString(IDS_LOG_FILE_FILTER));
  // The file dialog expects parts ended by nulls and a further null after the last. "Logs|*.log|"
  // becomes two such parts, and the terminator from c_str() closes the list.
  for (char& c : filter)
    if (c == '|') c = '\0';
  CString title = SWG_LoadString(IDS_LOG_FILE_TITLE);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&ofn) || file[0] == '\0') return;
  // Opened only to find out whether the file can be used. The handle is closed again, and the path
  // goes no further than the edit until applyCurrent stores it.
  HANDLE h = OpenOrCreateShared(file);
  if (h == INVALID_HANDLE_VALUE) {
    MessageBoxA(m_hWnd, SWG_LoadString(IDS_CANNOT_CREATE_FILE), SWG_LoadString(IDS_APP_NAME),
                MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CloseHandle(h);
  SetDlgItemText(IDC_LOG_FILE, file);
}

void SWG_CEventConfigurationDlg::OnOK() {
  // Comes first so that SaveState includes the category still on display, whose log settings may
  // exist only in the controls.
  applyCurrent();
  engine_.SaveState();
  // Only this printer's changed entries go into the shared settings file.
  std::string ini = engine_.printerFacts().settings()->DataFolder() + "\\STWMNSET.INI";
  // The section is the printer's name; entries of other printers in the same file stay untouched.
  for (const auto& [key, value] : pending_)
    WritePrivateProfileStringA(engine_.printerName(), key.c_str(), value.c_str(), ini.c_str());
  finished_ = true;
  EndDialog(IDOK);
}

void SWG_CEventConfigurationDlg::restore() {
  // Reloading also undoes edits that applyCurrent stored while the user moved between categories.
  engine_.categories().LoadSettings(saved_);
  pending_.clear();
}

void SWG_CEventConfigurationDlg::OnCancel() {
  // Cancel, Escape and the close box put back every category and agent.
  restore();
  finished_ = true;
  EndDialog(IDCANCEL);
}

// The category list's frame, and a 3-D frame on the place of IDC_FRAME_PLACE: black outside, then
// two white lines along the top and left and two gray ones along the bottom and right.
void SWG_CEventConfigurationDlg::OnPaint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  if (categories_.GetSafeHwnd() != nullptr) categories_.DrawFrame(dc);
  RECT r{};
  if (HWND place = ::GetDlgItem(m_hWnd, IDC_FRAME_PLACE)) {
    ::GetWindowRect(place, &r);
    // GetWindowRect gives screen coordinates, while the paint DC draws in client coordinates.
    ScreenToClient(&r);
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN gray = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ oldPen = SelectObject(dc, black);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    for (int i = 1; i <= 2; ++i) {
      // For a place from (10, 10) to (110, 60), black runs along 10 and 109 across, 10 and 59
      // down. Pass 1 then uses 11 to 108 and 11 to 58, pass 2 uses 12 to 107 and 12 to 57. LineTo
      // leaves out its end point, so the upper-right corner turns gray and the lower-left one
      // stays white.
      int left = r.left + i, top = r.top + i, right = r.right - 1 - i, bottom = r.bottom - 1 - i;
      SelectObject(dc, white);
      MoveToEx(dc, left, bottom, nullptr);
      LineTo(dc, left, top);
      LineTo(dc, right, top);
      SelectObject(dc, gray);
      LineTo(dc, right, bottom);
      LineTo(dc, left, bottom);
    }
    // The DC gets its own brush and pen back first, since a pen must not be deleted while
    // selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(black);
    DeleteObject(white);
    DeleteObject(gray);
  }
  EndPaint(m_hWnd, &ps);
}

void SWG_CEventConfigurationDlg::OnCategoryChanged() {
  int i = categories_.selectedIndex();
  // A negative index means no selection, and the shown category then stays. Picking the one
  // already shown stores its controls and loads them again.
  if (i >= 0) loadCategory(engine_.categories().Get(static_cast<std::size_t>(i)));
}

void SWG_CEventConfigurationDlg::OnLogClicked() {
  enableForChecks();
}

// The category's notify-all flag changes at once.
void SWG_CEventConfigurationDlg::OnNotifyAllClicked() {
  // Set before enableForChecks, because the rows it repaints read this flag.
  if (current_ != nullptr) current_->enabled = IsItemChecked(m_hWnd, IDC_NOTIFY_ALL) ? 1 : 0;
  enableForChecks();
}

void SWG_CEventConfigurationDlg::OnHelp() {
  ShowDialogHelp(engine_.printerFacts(), kHelpEventConfiguration);
}

}  // namespace pallux::monitor
