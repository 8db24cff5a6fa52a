/*
 * Runs the tab editor's main dialog, moving values between the document, the controls, tab files
 * and the printer. SelectTab carries the document into the list and controls; StoreControls
 * carries the controls back, checks them and redraws the preview. Lengths are kept as stored
 * integers and shown in the unit of m_unit, while m_previousUnit lets StoreControls notice a
 * change of unit. Unsaved edits are recorded only by the asterisk ending the window title.
 * OnInitDialog must attach the controls and the preview before the first document is made.
 */
#include "tabsheet/dialogs/divmaker_dialog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/locale.h"
#include "platform/fs/profile.h"
#include "platform/loader/module.h"
#include "platform/shell/shellapi.h"
#include "tabsheet/dialogs/about_dialog.h"
#include "tabsheet/dialogs/print_dialog.h"
#include "tabsheet/res/resource.h"
#include "tabsheet/src/print_tabs.h"
#include "tabsheet/src/printer_info.h"
#include "tabsheet/src/tab_layout.h"

namespace pallux::tabsheet {

namespace {

// Pairs of label and pattern separated by '|', with a double '|' closing the list, as CFileDialog
// expects.
constexpr const char kFilter[] = "Telquist Kindelo files (*.wjq)|*.wjq|All files (*.*)|*.*||";
// HTML, which the desktop's opener shows.
constexpr const char kHelpFile[] = "divmaker.htm";

// The path in a title is closed by a bracket, so a file name cannot be taken for the mark. An
// empty title has no last character and counts as unmarked.
bool endsWithMark(const CString& title) {
  return title.GetLength() > 0 && title[title.GetLength() - 1] == '*';
}

}  // namespace

// The value controls share OnChange, and the four spin buttons share OnSpin, which tells them
// apart by the id in the notification.
BEGIN_MESSAGE_MAP(CDivmakerDlg, CDialog)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_TAB_INSERT, OnInsertTab)
ON_COMMAND(ID_TAB_DELETE, OnDeleteTabs)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_APP_ABOUT, OnAbout)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_TABS_PER_SET, OnChange)
ON_CBN_SELCHANGE(IDC_OFFSET, OnChange)
ON_CBN_SELCHANGE(IDC_PAPER, OnChange)
ON_CBN_SELCHANGE(IDC_UNIT, OnChange)
ON_CBN_SELCHANGE(IDC_FACE, OnChange)
ON_CBN_SELCHANGE(IDC_SIZE, OnChange)
ON_CBN_SELCHANGE(IDC_DIRECTION, OnChange)
ON_EN_CHANGE(IDC_TOP, OnChange)
ON_EN_CHANGE(IDC_BOTTOM, OnChange)
ON_EN_CHANGE(IDC_GAP, OnChange)
ON_EN_CHANGE(IDC_TEXT, OnChange)
ON_EN_CHANGE(IDC_SHIFT, OnChange)
ON_BN_CLICKED(IDC_BOLD, OnChange)
ON_BN_CLICKED(IDC_ITALIC, OnChange)
ON_BN_CLICKED(IDC_UNDERLINE, OnChange)
ON_NOTIFY(UDN_DELTAPOS, IDC_TOP_SPIN, OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_BOTTOM_SPIN, OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_GAP_SPIN, OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_SHIFT_SPIN, OnSpin)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_TAB_LIST, OnListChanged)
ON_NOTIFY(NM_DBLCLK, IDC_TAB_LIST, OnListDoubleClick)
ON_NOTIFY(NM_RCLICK, IDC_TAB_LIST, OnListRightClick)
ON_NOTIFY(LVN_BEGINLABELEDITA, IDC_TAB_LIST, OnBeginLabelEdit)
ON_NOTIFY(LVN_ENDLABELEDITA, IDC_TAB_LIST, OnEndLabelEdit)
END_MESSAGE_MAP()

CDivmakerDlg::CDivmakerDlg(std::string printerName, CWnd* parent)
    : CDialog(IDD_DIVMAKER, parent), m_printerName(std::move(printerName)) {
  // LoadIconA returns a shared icon, so nothing has to destroy it later.
  m_icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_DIVMAKER));
}

CDivmakerDlg::~CDivmakerDlg() = default;

// A string that cannot be loaded comes back empty because the buffer starts empty; one longer than
// 511 bytes is cut. OnInitDialog relies on the empty result to leave out the About item.
std::string CDivmakerDlg::resourceString(int id) const {
  char text[512] = "";
  LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(id), text, sizeof text);
  return text;
}

// Works in both directions: it writes value into the box in the current unit, or reads the box
// into value. isShift marks the one length that may be negative.
void CDivmakerDlg::exchangeLength(CDataExchange* dx, int id, double& value, bool isShift) {
  HWND edit = dx->PrepareEditCtrl(id);
  const int precision = unitPrecision(m_unit);
  if (!dx->m_bSaveAndValidate) {
    SetWindowTextA(edit, formatLength(value, m_unit).c_str());
    return;
  }
  char text[32] = "";
  GetWindowTextA(edit, text, sizeof text);
  // More decimals than the unit shows: the edit is set back and the value stays.
  if (const char* dot = std::strchr(text, '.')) {
    // Counts the digits after the point: "8.85" has two, so with a precision of 1 the box is
    // rewritten from value. This is no failure, and the rest of the exchange goes on.
    int decimals = 0;
    for (const char* p = dot + 1; *p >= '0' && *p <= '9'; ++p) ++decimals;
    if (decimals > precision) {
      SetWindowTextA(edit, formatLength(value, m_unit).c_str());
      return;
    }
  }
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* first = p;
  errno = 0;
  char* end = nullptr;
  double read = std::strtod(p, &end);
  bool refused = end == p;
  if (!refused) {
    // Only blanks may follow the number, so "12 " is read and "12mm" is refused.
    for (const char* q = end; *q != '\0'; ++q)
      if (*q != ' ' && *q != '\t') refused = true;
  }
  // A result of zero must be written with a leading 0, so ".0" is refused. For the shift "-0" also
  // passes, which lets the user begin a negative value.
  if (!refused && read == 0 && *first != '0' && !(isShift && *first == '-')) refused = true;
  if (!isShift && *first == '-' && !refused) refused = false;  // the range check refuses it
  if (refused) {
    const std::string message = resourceString(IDS_NOT_A_NUMBER);
    const std::string caption = resourceString(IDS_APP_TITLE);
    MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK);
    // Fail throws, as in MFC, so value is left as it was and UpdateData returns FALSE, which
    // StoreControls keeps in transferred.
    dx->Fail();
  }
  value = read;
}

// The order matters: a failed exchange stops the pass there, so when reading, the members further
// down keep their former values.
void CDivmakerDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_TAB_LIST, m_list);
  DDX_Control(dx, IDC_FACE, m_fontCombo);
  DDX_CBString(dx, IDC_TABS_PER_SET, m_tabsPerSet);
  DDX_CBString(dx, IDC_OFFSET, m_offset);
  DDX_CBIndex(dx, IDC_PAPER, m_paper);
  // Read before the lengths, because exchangeLength takes its precision and format from m_unit.
  DDX_CBIndex(dx, IDC_UNIT, m_unit);
  exchangeLength(dx, IDC_TOP, m_top, false);
  exchangeLength(dx, IDC_BOTTOM, m_bottom, false);
  exchangeLength(dx, IDC_GAP, m_gap, false);
  exchangeLength(dx, IDC_SHIFT, m_shift, true);
  DDX_Text(dx, IDC_TEXT, m_text);
  // A length check must directly follow the exchange of its own control, since a failure puts the
  // focus back on the control prepared last.
  DDV_MaxChars(dx, m_text, static_cast<int>(kMaxTabText));
  DDX_CBString(dx, IDC_FACE, m_face);
  DDV_MaxChars(dx, m_face, static_cast<int>(kMaxFaceName));
  DDX_CBString(dx, IDC_SIZE, m_size);
  DDX_CBIndex(dx, IDC_DIRECTION, m_direction);
  DDX_Check(dx, IDC_BOLD, m_bold);
  DDX_Check(dx, IDC_ITALIC, m_italic);
  DDX_Check(dx, IDC_UNDERLINE, m_underline);
}

BOOL CDivmakerDlg::OnInitDialog() {
  // The lists the template names.
  auto fill = [this](int id, std::initializer_list<const char*> items) {
    // Sent by control id because the combo members are not attached until the base OnInitDialog
    // runs.
    for (const char* item : items)
      SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  };
  fill(IDC_PAPER, {"A4\x83\x5e\x83\x75"});
  fill(IDC_TABS_PER_SET, {"5"});
  fill(IDC_UNIT, {"\x83\x43\x83\x93\x83\x60", "\x83\x7e\x83\x8a\x83\x81\x81\x5b\x83\x67\x83\x8b"});
  for (int size = 4; size <= 72; ++size) {
    std::string text = std::to_string(size);
    SendDlgItemMessage(IDC_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // The order is tied to the stored direction: entry 0 stands for the stored value 3, entries 1
  // and 2 for themselves. SelectTab and StoreControls make the conversion.
  fill(IDC_DIRECTION,
       {"\x8f\x63\x95\xfb\x8c\xfc", "90\x93\x78\x89\xf1\x93\x5d", "270\x93\x78\x89\xf1\x93\x5d"});
  m_tabsPerSet = "5";
  m_offset = "1";
  m_unit = kUnitMillimetresIndex;
  m_previousUnit = m_unit;
  m_size = "12";
  // Runs DoDataExchange, which attaches m_list and m_fontCombo and picks the combo entries named
  // by the members. The lists and starting values must therefore be ready above, and the uses of
  // the two controls must stay below.
  CDialog::OnInitDialog();

  const std::string about = resourceString(IDS_ABOUT_ITEM);
  if (!about.empty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }
  SetIcon(m_icon, TRUE);
  SetIcon(m_icon, FALSE);
  m_accel = LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_ACCELERATORS));

  RECT listRect;
  m_list.GetClientRect(&listRect);
  m_list.InsertColumn(0, "", LVCFMT_LEFT, static_cast<int>(listRect.right * 0.9));

  // The preview needs its window and callbacks before NewTabDocument, whose SelectTab call redraws
  // it at once.
  m_preview.SubclassDlgItem(IDC_PREVIEW, this);
  m_preview.fonts = &m_fontCombo;
  m_preview.selectTab = [this](int index) { SelectTab(index); };
  m_preview.editLabel = [this] { EditCurrentLabel(); };
  m_preview.popupMenu = [this](POINT at) { TrackTabMenu(at); };
  m_preview.faceReplaced = [this](const std::string& face) {
    // "The font ( %s ) is missing: changing to the standard font ( ＭＳ ゴシック )."
    std::string text = "\x8e\x77\x92\xe8\x83\x74\x83\x48\x83\x93\x83\x67\x81\x69 " + face +
                       " \x81\x6a\x82\xaa\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x95\x57\x8f"
                       "\x80\x83\x74\x83\x48\x83\x93\x83\x67\x81\x69 " +
                       std::string(kDefaultTabFace) +
                       " \x81\x6a\x82\xc9\x95\xcf\x8d\x58\x82\xb5\x82\xdc\x82\xb7\x81\x42";
    MessageBoxA(m_hWnd, text.c_str(), resourceString(IDS_APP_TITLE).c_str(), MB_OK);
  };

  m_fontCombo.Fill(m_printerName);
  // The gothic face new tabs take is always offered: it resolves to the installed Japanese
  // gothic font by alias even where the font list names that font otherwise.
  m_fontCombo.AddFace(kDefaultTabFace, {0, 1, SHIFTJIS_CHARSET});

  // The step is 1 from the start and 10 once the button has been held for one second; OnSpin
  // receives it as iDelta.
  UDACCEL accel[2] = {{0, 1}, {1, 10}};
  for (int id : {IDC_TOP_SPIN, IDC_BOTTOM_SPIN, IDC_GAP_SPIN, IDC_SHIFT_SPIN})
    SendDlgItemMessage(id, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel));
  SendDlgItemMessage(IDC_SHIFT_SPIN, UDM_SETRANGE32, static_cast<WPARAM>(-50), 50);

  // These are millimetres, matching the unit set above. NewTabDocument reads them through m_unit,
  // so they must be in place before it is called.
  m_top = 33.0;
  m_bottom = 33.0;
  m_gap = 8.8;
  m_shift = 0;
  UpdateData(FALSE);
  NewTabDocument();
  return TRUE;
}

// Accelerators are tried first, because the dialog's own key handling could otherwise use up the
// key.
BOOL CDivmakerDlg::PreTranslateMessage(MSG* msg) {
  if (m_accel != nullptr && TranslateAcceleratorA(m_hWnd, m_accel, msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// ---- the title and the unsaved-changes mark ----

bool CDivmakerDlg::hasChanges() const {
  CString title;
  GetWindowText(title);
  return endsWithMark(title);
}

// Builds the whole title again from the document's path, so it must be called after the path has
// changed. The star has to be the last character for hasChanges to see it.
void CDivmakerDlg::updateTitle(bool changed) {
  std::string title = resourceString(IDS_APP_TITLE);
  if (!document().path.empty()) title += " - [" + document().path + "]";
  if (changed) title += " *";
  SetWindowText(title.c_str());
}

void CDivmakerDlg::markChanged() {
  if (!hasChanges()) updateTitle(true);
}

// False comes only from Cancel, and the callers then stop with the document untouched.
bool CDivmakerDlg::askToSave() {
  if (!hasChanges()) return true;
  const std::string question = resourceString(IDS_SAVE_CHANGES);
  const std::string caption = resourceString(IDS_APP_TITLE);
  int answer =
      MessageBoxA(m_hWnd, question.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) WriteTabFile();
  return true;
}

void CDivmakerDlg::reportFileError(int messageId, const std::string& path,
                                   const FileResult& result) {
  std::string reason = resourceString(result.error == FileError::kCannotOpen ||
                                              result.error == FileError::kCannotWrite
                                          ? IDS_FILE_ACCESS
                                          : IDS_FILE_FORMAT);
  // A system error of zero means there is no further reason to add.
  if (result.systemError != 0)
    reason += std::string(" (") + std::strerror(result.systemError) + ")";
  const std::string format = resourceString(messageId);
  std::string text;
  // The message's format takes the path and then the reason, so the buffer is sized from all
  // three, with some to spare. It is then cut to the length written, or emptied if formatting
  // fails.
  text.resize(format.size() + path.size() + reason.size() + 16);
  int n = std::snprintf(text.data(), text.size(), format.c_str(), path.c_str(), reason.c_str());
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  MessageBoxA(m_hWnd, text.c_str(), resourceString(IDS_APP_TITLE).c_str(), MB_OK | MB_ICONSTOP);
}

// ---- file commands ----

void CDivmakerDlg::NewTabDocument() {
  if (!askToSave()) return;
  TabDocument& doc = document();
  doc.tabs.clear();
  doc.path.clear();
  doc.tabsPerSet = 5;
  doc.offset = 0;
  doc.currentTab = 0;
  // The new document inherits the margins and gap last held by the dialog rather than fixed
  // defaults. They are still in m_unit here; SelectTab switches m_unit to the document's unit
  // afterwards.
  doc.topMargin = storedLength(m_top, m_unit);
  doc.bottomMargin = storedLength(m_bottom, m_unit);
  doc.gap = storedLength(m_gap, m_unit);
  doc.horizontalShift = 0;
  doc.tabs.push_back(NewTabItem(resourceString(IDS_TAB), 1));
  // The locale answers "1" for the United States system. The buffer starts as "0", so a failed
  // call counts as metric.
  char measure[4] = "0";
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
  const bool metric = measure[0] != '1';
  doc.unit = metric ? kUnitMillimetres : kUnitInches;
  doc.paper = metric ? 0 : 1;
  // The paper box offers only the tab papers the model has; a paper it does not list would
  // leave the box empty, so the new document takes the first one it does.
  const auto papers = SendDlgItemMessage(IDC_PAPER, CB_GETCOUNT);
  if (papers > 0 && doc.paper >= papers) doc.paper = 0;
  updateTitle(false);
  // The rebuild is forced because a new document may have as many tabs as the old one, and
  // SelectTab would then keep the old labels.
  SelectTab(0, true);
}

void CDivmakerDlg::ReadTabFile() {
  if (!askToSave()) return;
  CFileDialog dialog(TRUE, "WJQ", nullptr,
                     OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES,
                     kFilter, this);
  if (dialog.DoModal() != IDOK) return;
  const std::string path(dialog.GetPathName());
  // Reads into a separate document that replaces the open one only on success, so a bad file costs
  // no edits.
  TabDocument read;
  FileResult result = ReadTabSheetFile(path, read);
  if (!result) {
    // The document in the editor stays as it was.
    reportFileError(IDS_CANNOT_OPEN, path, result);
    return;
  }
  TabDocument& doc = document();
  doc = std::move(read);
  doc.currentTab = 0;
  updateTitle(false);
  SelectTab(0, true);
}

// A document without a path goes through the Save As dialog. The result tells OnCancel whether it
// may close.
bool CDivmakerDlg::WriteTabFile() {
  if (document().path.empty()) return SaveTabFileAs();
  const std::string path = document().path;
  FileResult result = WriteTabSheetFile(path, document());
  if (!result) {
    reportFileError(IDS_CANNOT_SAVE, path, result);
    return false;
  }
  updateTitle(false);
  return true;
}

bool CDivmakerDlg::SaveTabFileAs() {
  CFileDialog dialog(FALSE, "WJQ", nullptr,
                     OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES,
                     kFilter, this);
  if (dialog.DoModal() != IDOK) return false;
  const std::string path(dialog.GetPathName());
  // Remembered before the write, so that after a failure the title is rebuilt with the same mark
  // as before.
  const bool changed = hasChanges();
  FileResult result = WriteTabSheetFile(path, document());
  if (!result) {
    reportFileError(IDS_CANNOT_SAVE, path, result);
    updateTitle(changed);
    return false;
  }
  updateTitle(false);
  return true;
}

// ---- showing and storing ----

std::string CDivmakerDlg::itemText(int index) const {
  char text[64];
  std::snprintf(text, sizeof text, "%d: ", index + 1);
  return text + m_preview.doc.tabs[static_cast<std::size_t>(index)]->text;
}

void CDivmakerDlg::showLengthsFromDocument(bool cutMillimetres) {
  const TabDocument& doc = m_preview.doc;
  auto shown = [&](int stored, bool shift) {
    double v = shownLength(stored, m_unit, shift);
    // Cuts to tenths instead of rounding: 8.89 becomes trunc(88.9) * 0.1 = 8.8.
    if (cutMillimetres && m_unit == kUnitMillimetres) v = std::trunc(v * 10) * 0.1;
    return v;
  };
  m_top = shown(doc.topMargin, false);
  m_bottom = shown(doc.bottomMargin, false);
  m_gap = shown(doc.gap, false);
  m_shift = shown(doc.horizontalShift, true);
}

// Makes a tab current and refreshes the preview, the list and the controls from the document. The
// index is clamped to the tabs that exist, and an empty document is left alone. It does not store
// pending control values.
void CDivmakerDlg::SelectTab(int index, bool rebuild) {
  TabDocument& doc = document();
  if (doc.tabs.empty()) return;
  if (index < 0) index = 0;
  if (index >= static_cast<int>(doc.tabs.size())) index = static_cast<int>(doc.tabs.size()) - 1;
  // Set before the list is touched: focusing the item below makes the list send LVN_ITEMCHANGED,
  // and OnListChanged ignores it only because the item already equals currentTab.
  doc.currentTab = index;
  m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

  const int count = static_cast<int>(doc.tabs.size());
  if (rebuild || m_list.GetItemCount() != count) {
    m_list.DeleteAllItems();
    // Labels carry their numbers, so an insertion or deletion, seen here as a different count,
    // rewrites them all. When the list itself has the focus its selection is kept, so that several
    // tabs can be marked for deletion.
    for (int i = 0; i < count; ++i) m_list.InsertItem(i, itemText(i).c_str());
  } else if (CWnd::GetFocus() != &m_list) {
    for (int i = 0; i < count; ++i) m_list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_list.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_list.EnsureVisible(index, FALSE);

  char number[16];
  std::snprintf(number, sizeof number, "%d", doc.tabsPerSet);
  m_tabsPerSet = number;
  // The offset can be at most one set, so its choices run from 1 to tabsPerSet and are filled
  // again for each document. The box counts from 1, the document from 0.
  SendDlgItemMessage(IDC_OFFSET, CB_RESETCONTENT);
  for (int i = 1; i <= doc.tabsPerSet; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    SendDlgItemMessage(IDC_OFFSET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
  }
  std::snprintf(number, sizeof number, "%d", doc.offset + 1);
  m_offset = number;
  m_paper = doc.paper;
  m_unit = doc.unit;
  // Makes the two units equal, so the next StoreControls does not take the loaded unit for a
  // change by the user.
  m_previousUnit = m_unit;
  showLengthsFromDocument(false);

  const CTabItem& tab = *doc.tabs[static_cast<std::size_t>(index)];
  m_text = tab.text.c_str();
  m_face = tab.face.c_str();
  m_size = tab.size.c_str();
  // Stored direction 3 is the first entry of the box; 1 and 2 are the same on both sides.
  m_direction = tab.direction == 3 ? 0 : tab.direction;
  m_bold = tab.bold;
  m_italic = tab.italic;
  m_underline = tab.underline;
  UpdateData(FALSE);
}

// Reads the controls, brings them into range and writes them to the document and its current tab.
// The document is marked as changed before the transfer, so even a refused entry leaves the mark.
void CDivmakerDlg::StoreControls() {
  TabDocument& doc = document();
  if (doc.tabs.empty()) return;
  markChanged();
  const bool transferred = UpdateData(TRUE) != FALSE;

  doc.tabsPerSet = std::atoi(m_tabsPerSet);
  // A set needs at least one position, since the preview divides by this number; text that is no
  // number reads as 0 and also ends up as 1.
  if (doc.tabsPerSet <= 0) doc.tabsPerSet = 1;
  SendDlgItemMessage(IDC_OFFSET, CB_RESETCONTENT);
  char number[16];
  for (int i = 1; i <= doc.tabsPerSet; ++i) {
    std::snprintf(number, sizeof number, "%d", i);
    SendDlgItemMessage(IDC_OFFSET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(number));
  }
  // With 5 per set, a box still showing 7 gives 6, which is cut to 4 and shown as "5". An empty
  // box gives -1 and is raised to 0.
  doc.offset = std::atoi(m_offset) - 1;
  if (doc.offset >= doc.tabsPerSet) {
    std::snprintf(number, sizeof number, "%d", doc.tabsPerSet);
    m_offset = number;
    doc.offset = doc.tabsPerSet - 1;
  }
  if (doc.offset < 0) doc.offset = 0;
  // Refilling the list dropped its selection, so it is chosen again. The message matches by prefix
  // from the top, and "1" is still found ahead of "10".
  SendDlgItemMessage(IDC_OFFSET, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(static_cast<const char*>(m_offset)));
  doc.paper = m_paper < 0 ? 0 : m_paper;
  // No selection gives -1; the last known unit is used, as the ranges below need a valid one.
  if (m_unit < 0) m_unit = m_previousUnit;

  // Ties each box to its shown value, its stored value and its limits, so that one loop can treat
  // all four alike.
  struct Length {
    int id;
    double* shown;
    int* stored;
    LengthRange range;
    bool shift;
  };
  Length lengths[] = {
      {IDC_TOP, &m_top, &doc.topMargin, marginRange(m_unit), false},
      {IDC_BOTTOM, &m_bottom, &doc.bottomMargin, marginRange(m_unit), false},
      {IDC_GAP, &m_gap, &doc.gap, gapRange(m_unit), false},
      {IDC_SHIFT, &m_shift, &doc.horizontalShift, shiftRange(m_unit), true},
  };
  const int precision = unitPrecision(m_unit);
  // After a change of unit the boxes still hold numbers in the old unit, and comparing them with
  // the new unit's range would give false warnings. This loop only reports; the next one puts the
  // value back.
  if (m_unit == m_previousUnit) {
    for (const Length& l : lengths) {
      if (*l.shown >= l.range.low && *l.shown <= l.range.high) continue;
      char low[32], high[32];
      std::snprintf(low, sizeof low, "%.*f", precision, l.range.low);
      std::snprintf(high, sizeof high, "%.*f", precision, l.range.high);
      const std::string format = resourceString(IDS_OUT_OF_RANGE);
      char text[256];
      std::snprintf(text, sizeof text, format.c_str(), low, high);
      MessageBoxA(m_hWnd, text, resourceString(IDS_APP_TITLE).c_str(), MB_OK);
    }
  }
  const bool unitChanged = CWnd::GetFocus() == GetDlgItem(IDC_UNIT) || m_unit != m_previousUnit;
  for (const Length& l : lengths) {
    const bool outside = *l.shown < l.range.low || *l.shown > l.range.high;
    // The stored length is shown again when the entry is out of range, the unit changed or the
    // transfer failed. For a new unit this is the conversion itself, as the stored integer does
    // not depend on the box.
    if (outside || unitChanged || !transferred) {
      double v = shownLength(*l.stored, m_unit, l.shift);
      if (m_unit == kUnitMillimetres) v = std::trunc(v * 10) * 0.1;
      *l.shown = v;
      UpdateData(FALSE);
      // Selects the whole text so that the next key typed replaces it.
      SendDlgItemMessage(l.id, EM_SETSEL, 0, -1);
      SendDlgItemMessage(l.id, EM_SCROLLCARET);
    }
    // A value shown rounded (inches) is written back only when the user changed it, so that
    // looking at a document in inches does not move its lengths.
    if (formatLength(*l.shown, m_unit) !=
        formatLength(shownLength(*l.stored, m_unit, l.shift), m_unit))
      *l.stored = storedLength(*l.shown, m_unit);
  }
  doc.unit = m_unit;

  CTabItem& tab = *doc.tabs[static_cast<std::size_t>(doc.currentTab)];
  tab.text = std::string(m_text);
  // While an editable combo reports a new selection its edit text can still be the old one, so the
  // chosen list entry is read. A name typed by hand has no entry and is taken from the text.
  const int faceIndex = m_fontCombo.GetCurSel();
  if (faceIndex >= 0) {
    CString face;
    m_fontCombo.GetLBText(faceIndex, face);
    tab.face = std::string(face);
  } else {
    CString face;
    m_fontCombo.GetWindowText(face);
    tab.face = std::string(face);
  }
  tab.size = std::string(m_size);
  tab.direction = m_direction <= 0 ? 3 : m_direction;
  tab.bold = m_bold;
  tab.italic = m_italic;
  tab.underline = m_underline;
  // Kept for the next call, which compares against it to find a change of unit.
  m_previousUnit = m_unit;

  m_list.SetItemText(doc.currentTab, 0, itemText(doc.currentTab).c_str());
  m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CDivmakerDlg::OnSpin(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* spin = reinterpret_cast<NMUPDOWN*>(header);
  // Picks up what was typed in the box first, so the step starts from the text on screen and not
  // from an older value.
  UpdateData(TRUE);
  double* value = nullptr;
  LengthRange range{};
  switch (header->idFrom) {
    case IDC_TOP_SPIN:
      value = &m_top, range = marginRange(m_unit);
      break;
    case IDC_BOTTOM_SPIN:
      value = &m_bottom, range = marginRange(m_unit);
      break;
    case IDC_GAP_SPIN:
      value = &m_gap, range = gapRange(m_unit);
      break;
    default:
      value = &m_shift, range = shiftRange(m_unit);
      break;
  }
  *value = spinStep(*value, spin->iDelta, m_unit, range);
  // The stepped value must be in the box before StoreControls, which reads all the boxes again.
  UpdateData(FALSE);
  StoreControls();
}

// ---- printing ----

void CDivmakerDlg::PrintTabs() {
  char saved[257] = "";
  const bool hadDevice = GetProfileStringA("Windows", "Device", "", saved, sizeof saved) > 0;

  HANDLE printer = nullptr;
  std::string name = m_printerName;
  if (name.empty() || !OpenPrinterA(name.data(), &printer, nullptr)) return;
  // The block holds the printer's structure together with the strings and settings it points to,
  // so info and settings are valid only while it is left unchanged.
  std::vector<BYTE> block = readPrinterInfo(printer);
  if (block.empty()) {
    ClosePrinter(printer);
    return;
  }
  const PRINTER_INFO_2A* info = printerInfo(block);
  DWORD marginOffset = 0;
  DWORD type = 0;
  DWORD needed = 0;
  char valueName[] = "_nMarginType";
  const bool haveOffset =
      GetPrinterDataA(printer, valueName, &type, reinterpret_cast<BYTE*>(&marginOffset),
                      sizeof marginOffset, &needed) == ERROR_SUCCESS;
  const DEVMODEA* settings = info->pDevMode;
  bool printing = true;
  const std::string message = resourceString(IDS_PRINTER_INFO);
  const std::string caption = resourceString(IDS_PRINTER_INFO_CAPTION);
  // The offset must fall inside the private part it is counted in.
  if (!haveOffset || (settings != nullptr && marginOffset >= settings->dmDriverExtra)) {
    MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
    printing = false;
  }
  if (settings == nullptr) {
    MessageBoxA(m_hWnd, message.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
    printing = false;
  }
  // Closed ahead of the test, so the handle is released whether or not printing goes on.
  ClosePrinter(printer);
  if (!printing) return;

  // The Device entry has the form name,driver,port; a missing driver or port leaves its place
  // empty.
  const std::string device = m_printerName + "," + (info->pDriverName ? info->pDriverName : "") +
                             "," + (info->pPortName ? info->pPortName : "");
  WriteProfileStringA("Windows", "Device", device.c_str());

  CDivmakerPrintDialog dialog(PD_USEDEVMODECOPIESANDCOLLATE, this);
  TabDocument& doc = document();
  // Pages are tabs, one each and counted from 1. The dialog's fields are 16 bits wide, hence the
  // cap of 65535.
  const WORD tabs = static_cast<WORD>(std::min<std::size_t>(doc.tabs.size(), 0xFFFF));
  dialog.m_pd.nMinPage = 1;
  dialog.m_pd.nFromPage = 1;
  dialog.m_pd.nMaxPage = tabs;
  dialog.m_pd.nToPage = tabs;
  // The settings are passed on before the block is cleared, because they point into it.
  dialog.m_pd.hDevMode = TabDeviceSettings(*settings, marginOffset);
  block.clear();

  if (dialog.DoModal() == IDOK) {
    // The whole document unless the user chose otherwise; a selection means the current tab alone,
    // turned from a zero-based index into a page number.
    int first = dialog.m_pd.nMinPage;
    int last = dialog.m_pd.nMaxPage;
    if (dialog.PrintRange()) {
      first = dialog.m_pd.nFromPage;
      last = dialog.m_pd.nToPage;
    } else if (dialog.PrintSelection()) {
      first = last = doc.currentTab + 1;
    }
    HDC dc = dialog.GetPrinterDC();
    if (dc != nullptr) {
      CString title;
      GetWindowText(title);
      std::string docName(title);
      // The title serves as the print job's name, without the two characters of the unsaved mark.
      if (docName.size() >= 2 && docName.compare(docName.size() - 2, 2, " *") == 0)
        docName.resize(docName.size() - 2);
      DOCINFOA docInfo{};
      docInfo.cbSize = sizeof docInfo;
      docInfo.lpszDocName = docName.c_str();
      StartDocA(dc, &docInfo);
      PrintTabPages(dc, doc, first, last,
                    [this](const std::string& face) { return m_fontCombo.charsetOf(face); });
      EndDoc(dc);
      DeleteDC(dc);
      // The DC is gone by now, so the dialog's structure must not keep its handle.
      dialog.m_pd.hDC = nullptr;
    }
  }
  // Taken from the structure again, since the dialog may have exchanged the handles, and freed
  // after Cancel as well as after printing.
  if (dialog.m_pd.hDevMode != nullptr) GlobalFree(dialog.m_pd.hDevMode);
  if (dialog.m_pd.hDevNames != nullptr) GlobalFree(dialog.m_pd.hDevNames);
  dialog.m_pd.hDevMode = dialog.m_pd.hDevNames = nullptr;
  // The default printer goes back to what it was; a key that was not there is removed.
  WriteProfileStringA("Windows", "Device", hadDevice ? saved : nullptr);
}

// ---- the tab list ----

void CDivmakerDlg::OnListChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(header);
  // Reacts only when an item newly gains the list's focus. Plain selection changes are ignored,
  // and so is the notification SelectTab causes itself.
  if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_FOCUSED) &&
      !(change->uOldState & LVIS_FOCUSED) && change->iItem != document().currentTab)
    SelectTab(change->iItem);
}

void CDivmakerDlg::EditCurrentLabel() {
  // A list view edits a label only while it has the focus, so this comes first. With no focused
  // item the current tab is used.
  m_list.SetFocus();
  int item = m_list.GetNextItem(-1, LVNI_FOCUSED);
  if (item < 0) item = document().currentTab;
  m_list.EditLabel(item);
}

void CDivmakerDlg::OnListDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  EditCurrentLabel();
}

void CDivmakerDlg::TrackTabMenu(POINT screen) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_MENU)) return;
  // Submenu 1 is the second menu of the bar, counted from zero. The choice arrives at this dialog
  // as an ordinary command, so the local menu may go when the function ends.
  if (CMenu* tabs = menu.GetSubMenu(1))
    tabs->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CDivmakerDlg::OnListRightClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  POINT at = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
  // The point is in the list's own coordinates, while the menu needs screen coordinates.
  m_list.ClientToScreen(&at);
  TrackTabMenu(at);
}

void CDivmakerDlg::OnBeginLabelEdit(NMHDR*, LRESULT* result) {
  *result = 0;
  // The edit box opens with the whole label. "3: First page" is cut after its first blank to
  // "First page", so the user edits the text without the number.
  if (CEdit* edit = m_list.GetEditControl()) {
    CString text;
    edit->GetWindowText(text);
    std::string shown(text);
    const std::size_t blank = shown.find(' ');
    if (blank != std::string::npos) shown.erase(0, blank + 1);
    edit->SetWindowText(shown.c_str());
    edit->LimitText(static_cast<int>(kMaxTabText));
  }
}

void CDivmakerDlg::OnEndLabelEdit(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
  // A null text means the edit was cancelled. The result stays 0 so that the list does not take
  // the bare text itself; the label is set below with its number in front.
  if (info->item.pszText == nullptr) return;
  markChanged();
  const int index = info->item.iItem;
  TabDocument& doc = document();
  if (index < 0 || index >= static_cast<int>(doc.tabs.size())) return;
  doc.tabs[static_cast<std::size_t>(index)]->text = info->item.pszText;
  m_list.SetItemText(index, 0, itemText(index).c_str());
  // Loads the new text into the dialog's text box and redraws the preview.
  SelectTab(index);
}

void CDivmakerDlg::OnInsertTab() {
  markChanged();
  TabDocument& doc = document();
  const int at = doc.currentTab + 1;
  // The new tab goes right after the current one and is named by its place: with current index 0
  // it lands at 1 and gets number 2.
  doc.tabs.insert(doc.tabs.begin() + at, NewTabItem(resourceString(IDS_TAB), doc.currentTab + 2));
  SelectTab(at);
}

void CDivmakerDlg::OnDeleteTabs() {
  TabDocument& doc = document();
  // The document always keeps one tab; the loop below stops for the same reason, so with all tabs
  // selected the first survives.
  if (doc.tabs.size() <= 1) return;
  const std::string question = resourceString(IDS_DELETE_TABS);
  if (MessageBoxA(m_hWnd, question.c_str(), resourceString(IDS_APP_TITLE).c_str(),
                  MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  markChanged();
  // Goes from the bottom up, so that a removal does not shift the items still to be checked.
  for (int i = m_list.GetItemCount() - 1; i >= 0 && doc.tabs.size() > 1; --i) {
    if (!(m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)) continue;
    if (i >= static_cast<int>(doc.tabs.size())) continue;
    doc.tabs.erase(doc.tabs.begin() + i);
    // Keeps the index on the same tab when one above it goes. With current 3, removing 3 and 1
    // gives 2, then 1, which is the former tab 2.
    if (i <= doc.currentTab) --doc.currentTab;
  }
  // Removing tab 0 while it is current leaves -1.
  if (doc.currentTab < 0) doc.currentTab = 0;
  SelectTab(doc.currentTab);
}

// ---- closing, help, about ----

void CDivmakerDlg::OnOK() {
  // Enter edits the current label from the list and never closes the dialog.
  if (CWnd::GetFocus() == &m_list) EditCurrentLabel();
}

// Closing goes through here so that unsaved edits are asked about before EndDialog.
void CDivmakerDlg::OnCancel() {
  if (hasChanges()) {
    const std::string question = resourceString(IDS_SAVE_CHANGES);
    int answer = MessageBoxA(m_hWnd, question.c_str(), resourceString(IDS_APP_TITLE).c_str(),
                             MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    // A save that did not happen (cancelled or failed) keeps the dialog and its edits.
    if (answer == IDYES && !WriteTabFile()) return;
  }
  EndDialog(IDCANCEL);
}

std::string CDivmakerDlg::helpFilePath() {
  // The help file lives beside the program.
  char self[MAX_PATH] = "";
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  // A path that fills the buffer was cut short and is dropped, leaving the bare file name, just as
  // when the call fails.
  std::string path(self, length < sizeof self ? length : 0);
  const auto slash = path.find_last_of("\\/:");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kHelpFile;
}

void CDivmakerDlg::OnHelp() {
  WinHelpA(m_hWnd, helpFilePath().c_str(), HELP_CONTENTS, 0);
}

void CDivmakerDlg::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CDivmakerDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Windows uses the low four bits of a system command for itself, so they are masked off before
  // comparing.
  if ((id & 0xFFF0) == IDM_ABOUTBOX)
    OnAbout();
  else
    CDialog::OnSysCommand(id, lParam);
}

void CDivmakerDlg::OnPaint() {
  // The base class is called before a paint DC exists here, because BeginPaint would clear the
  // update region and leave it nothing to paint.
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Minimised: the program's icon in the middle of the client area.
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  // Half of the space left over, rounded up: a client of 37 and an icon of 32 give (5 + 1) / 2 =
  // 3.
  dc.DrawIcon((client.right - GetSystemMetrics(SM_CXICON) + 1) / 2,
              (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2, m_icon);
}

HCURSOR CDivmakerDlg::OnQueryDragIcon() {
  // Windows accepts an icon handle where a cursor is asked for, so the cast is enough.
  return reinterpret_cast<HCURSOR>(m_icon);
}

void CDivmakerDlg::OnDestroy() {
  // Tells the help viewer this window is done with it, while the window handle is still valid. The
  // path must be the one OnHelp used.
  WinHelpA(m_hWnd, helpFilePath().c_str(), HELP_QUIT, 0);
  CDialog::OnDestroy();
}

}  // namespace pallux::tabsheet
