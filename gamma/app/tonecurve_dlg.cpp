/*
 * Lets the user set gamma, contrast and brightness with sliders, previews the curve, writes the
 * values to the printer and keeps them as named profiles. The members gammaPos_, contrast_ and
 * brightness_ are the centre: DoDataExchange moves them to and from the controls, and labels,
 * preview and printer values are derived from them. After changing them a handler calls SetLabels
 * and SetPreviewFromMembers, then UpdateData(FALSE), then repaints the preview. A profile picked
 * in the list waits in working_ until OnLoad copies it into the members; the printer changes only
 * through ApplyToPrinter.
 */
#include "gamma/app/tonecurve_dlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gamma/src/lookups.h"
#include "gamma/src/preview.h"
#include "platform/base/codepage.h"
#include "platform/loader/resource.h"
#include "platform/spooler/winspool.h"

namespace pallux::gamma {

namespace {

QColor sysColor(int index) {
  // A COLORREF holds red in its lowest byte: 0x00FF8000 becomes red 0, green 128, blue 255.
  const COLORREF c = GetSysColor(index);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                static_cast<int>(c >> 16 & 0xFF));
}

QString fromAnsi(const char* text) {
  return QString::fromStdU16String(base::ansiToWide(text));
}

std::string loadString(UINT id) {
  // Zeroed, so a missing string comes back empty; OnInitDialog uses that to leave out the About
  // item. Longer texts are cut at 511 characters.
  char text[512] = {};
  LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}

// Keeps a stored value within the slider's range, so 250 becomes 100; the later casts to SHORT
// then lose nothing.
int clampFactor(LONG value) {
  return static_cast<int>(std::clamp<LONG>(value, -100, 100));
}

}  // namespace

// ---- BitmapView ----

void BitmapView::DrawItem(LPDRAWITEMSTRUCT item) {
  // Computed before the painter is checked, so the table follows the settings even when nothing
  // can be drawn.
  table = CurveTable(settings);
  QPainter* painter = pallux::ui::painterOfDc(item->hDC);
  if (painter == nullptr) return;
  const RECT& r = item->rcItem;
  const QImage picture =
      RenderPreview(settings, r.right - r.left, r.bottom - r.top, sysColor(COLOR_3DFACE).rgb());
  painter->drawImage(r.left, r.top, picture);
}

void BitmapView::Refresh() {
  Invalidate(TRUE);
  // Invalidate only marks the area; this call paints at once, so the picture keeps up with a
  // slider being dragged.
  UpdateWindow();
}

// ---- MyListBox ----

void MyListBox::DrawItem(LPDRAWITEMSTRUCT item) {
  QPainter* painter = pallux::ui::painterOfDc(item->hDC);
  if (painter == nullptr) return;
  const RECT& rc = item->rcItem;
  const QRect r(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  auto focusRect = [&] {
    painter->save();
    painter->setPen(QPen(sysColor(COLOR_WINDOWTEXT), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel past the width and height, so the rectangle
    // is shrunk to stay inside the item.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
  };
  // An item number of -1 means an empty list: there is no text to fetch, only the focus to show.
  if (item->itemID == static_cast<UINT>(-1)) {
    if (item->itemAction & ODA_FOCUS) focusRect();
    return;
  }
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // A selected item is filled on a full draw and on a selection change. An unselected one is
  // filled only when it has just lost the selection, to remove the highlight.
  if (selected && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
    painter->fillRect(r, sysColor(COLOR_HIGHLIGHT));
  else if (!selected && (item->itemAction & ODA_SELECT))
    painter->fillRect(r, sysColor(COLOR_WINDOW));
  if (item->itemAction & ODA_FOCUS) focusRect();

  painter->save();
  painter->setPen(selected                           ? sysColor(COLOR_HIGHLIGHTTEXT)
                  : (item->itemState & ODS_DISABLED) ? sysColor(COLOR_GRAYTEXT)
                                                     : sysColor(COLOR_WINDOWTEXT));
  QWidget* widget = pallux::ui::widgetOf(m_hWnd);
  QFont font = widget != nullptr ? widget->font() : painter->font();
  // With boldItems at 3, items 0, 1 and 2 are bold. WidestItem has to use the same test and the
  // same widget font, or the scroll width would not fit the drawn text.
  font.setBold(static_cast<int>(item->itemID) < boldItems);
  painter->setFont(font);
  CString text;
  GetText(static_cast<int>(item->itemID), text);
  painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fromAnsi(text));
  painter->restore();
}

// Measures each item in the weight it is drawn in and adds two pixels to the widest. Without a
// widget the result is 0.
int MyListBox::WidestItem() {
  QWidget* widget = pallux::ui::widgetOf(m_hWnd);
  if (widget == nullptr) return 0;
  QFont bold = widget->font();
  bold.setBold(true);
  const QFontMetrics plainMetrics(widget->font()), boldMetrics(bold);
  int widest = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CString text;
    GetText(i, text);
    const QFontMetrics& m = i < boldItems ? boldMetrics : plainMetrics;
    widest = std::max(widest, m.horizontalAdvance(fromAnsi(text)));
  }
  return widest + 2;
}

// ---- CTonecurveDlg ----

BEGIN_MESSAGE_MAP(CTonecurveDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_QUERYDRAGICON()
ON_WM_VSCROLL()
ON_BN_CLICKED(kIdApply, OnApply)
ON_LBN_SELCHANGE(kIdProfiles, OnSelectProfile)
ON_EN_CHANGE(kIdProfileName, OnNameChange)
ON_BN_CLICKED(kIdLoad, OnLoad)
ON_BN_CLICKED(kIdSave, OnSave)
ON_BN_CLICKED(kIdDelete, OnDelete)
ON_BN_CLICKED(kIdFactoryDefault, OnFactoryDefault)
END_MESSAGE_MAP()

CTonecurveDlg::CTonecurveDlg(std::string printerName, std::string folder, CWnd* parent)
    : CDialog(102u, parent), printerName_(std::move(printerName)), folder_(std::move(folder)) {
  icon_ = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(128));
}

CTonecurveDlg::~CTonecurveDlg() = default;

void CTonecurveDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kIdProfiles, list_);
  DDX_Control(dx, kIdGamma, gammaSlider_);
  DDX_Control(dx, kIdContrast, contrastSlider_);
  DDX_Control(dx, kIdBrightness, brightnessSlider_);
  DDX_Control(dx, kIdPreview, preview_);
  DDX_Slider(dx, kIdGamma, gammaPos_);
  // The contrast and brightness sliders have +100 at their top end.
  int contrast = -contrast_, brightness = -brightness_;
  DDX_Slider(dx, kIdContrast, contrast);
  DDX_Slider(dx, kIdBrightness, brightness);
  // The members change only when the controls are being read. A contrast of 30 is shown at slider
  // position -30 and is negated back to 30 here.
  if (dx->m_bSaveAndValidate) {
    contrast_ = -contrast;
    brightness_ = -brightness;
  }
  DDX_Text(dx, kIdGammaLabel, gammaLabel_);
  DDX_Text(dx, kIdContrastLabel, contrastLabel_);
  DDX_Text(dx, kIdBrightnessLabel, brightnessLabel_);
  // Last: filling the edit runs the name-change handler, which reads the other controls.
  DDX_Text(dx, kIdProfileName, profileName_);
}

BOOL CTonecurveDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the list, sliders and preview to their
  // controls; they cannot be used before it.
  CDialog::OnInitDialog();
  const std::string about = loadString(kStrAboutItem);
  if (!about.empty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, kIdAbout, about.c_str());
    }
  }
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);

  std::string name = printerName_;
  PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // Without full access the dialog still opens, with default values and an empty language word;
  // ApplyToPrinter reports the problem when a write is tried.
  if (OpenPrinterA(name.data(), &printer, &full)) {
    DWORD mask = 0;
    const bool maskRead = ReadPdlMask(folder_, printer, &mask);
    // An unread mask is passed as no value, so that it is not mistaken for a mask of 0.
    word_ = PdlSuffix(maskRead ? std::optional<DWORD>(mask) : std::nullopt,
                      OfferedLanguages(DescriptionFile(printerName_)));
    const StoredValues stored = ReadStoredValues(printer, word_);
    gammaPos_ = GammaPosition(stored.gamma);
    contrast_ = clampFactor(stored.contrast);
    brightness_ = clampFactor(stored.brightness);
    algorithm_ = ReadGammaAlgorithm(folder_, printer);
    ClosePrinter(printer);
  } else {
    gammaPos_ = GammaPosition(kDefaultGamma);
    contrast_ = brightness_ = 0;
    algorithm_ = 0;
    word_.clear();
  }
  // The store is made for the language word, so word_ must be settled first.
  store_ = ProfileStore(word_);

  SetWindowText((printerName_ + " (" + word_ + ")" + " - " + loadString(kStrCaption)).c_str());

  gammaSlider_.SetRange(0, kGammaPositions, FALSE);
  gammaSlider_.SetPos(gammaPos_);
  gammaSlider_.SetPageSize(15);
  gammaSlider_.SetTicFreq(15);
  for (CSliderCtrl* s : {&brightnessSlider_, &contrastSlider_}) {
    s->SetRange(-100, 100, FALSE);
    s->SetPageSize(10);
    s->SetTicFreq(10);
  }
  SetLabels();
  // The owner-draw style is what makes the control call BitmapView::DrawItem.
  preview_.ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
  SetPreviewFromMembers();

  for (int id : {kIdApply, kIdLoad, kIdSave, kIdDelete}) Enable(id, false);
  FillProfilesList();
  if (CWnd* edit = GetDlgItem(kIdProfileName)) edit->SendMessage(EM_LIMITTEXT, 127, 0);
  // Fills the controls again now that the ranges are set, so the contrast and brightness sliders
  // can take negative positions.
  UpdateData(FALSE);
  preview_.Refresh();
  return TRUE;
}

// Changes the label members only; the new texts appear with the next UpdateData(FALSE).
void CTonecurveDlg::SetLabels() {
  gammaLabel_ = GammaLabel(gammaPos_).c_str();
  char text[16];
  std::snprintf(text, sizeof text, "%d", contrast_);
  contrastLabel_ = text;
  std::snprintf(text, sizeof text, "%d", brightness_);
  brightnessLabel_ = text;
}

void CTonecurveDlg::SetPreviewFromMembers() {
  preview_.settings.gamma = static_cast<double>(GammaOfPosition(gammaPos_));
  preview_.settings.contrast = static_cast<SHORT>(contrast_);
  preview_.settings.brightness = static_cast<SHORT>(brightness_);
  preview_.settings.algorithm = algorithm_;
}

// Computes the table from the members, because the one in preview_ is renewed only when the
// preview is painted.
GammaTable CTonecurveDlg::CurrentTable() const {
  return CurveTable({static_cast<SHORT>(brightness_), static_cast<SHORT>(contrast_),
                     static_cast<double>(GammaOfPosition(gammaPos_)), algorithm_});
}

void CTonecurveDlg::Enable(int id, bool enable) {
  if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

int CTonecurveDlg::Message(UINT id, UINT type, const char* argument, DWORD code) {
  std::string text = loadString(id);
  // With an argument the resource text is a printf format taking the argument and then the code;
  // the 32 spare bytes leave room for the number. Without one the text is shown as it stands, so a
  // percent sign in it is not interpreted.
  if (argument != nullptr) {
    std::vector<char> formatted(text.size() + std::strlen(argument) + 32);
    std::snprintf(formatted.data(), formatted.size(), text.c_str(), argument,
                  static_cast<unsigned long>(code));
    text = formatted.data();
  }
  return MessageBox(text.c_str(), loadString(kStrCaption).c_str(), type);
}

std::string CTonecurveDlg::NameText() {
  CString text;
  GetDlgItemText(kIdProfileName, text);
  return static_cast<LPCSTR>(text);
}

void CTonecurveDlg::OnSysCommand(UINT id, LPARAM) {
  // The system uses the low four bits of the command for itself, so they are masked off before
  // comparing.
  if ((id & 0xFFF0) == kIdAbout) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  // Passes every other system command on; moving and closing the window depend on it.
  Default();
}

HCURSOR CTonecurveDlg::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(icon_);
}

// Serves all three sliders: the arguments are ignored and every position is read again.
void CTonecurveDlg::OnVScroll(UINT, UINT, CScrollBar*) {
  UpdateData(TRUE);
  Enable(kIdApply, true);
  const std::string name = NameText();
  // Moving a slider makes a stored custom profile worth saving again. OnNameChange, run by the
  // fill below, leaves Save alone for such a name, so the button stays enabled.
  if (!name.empty() && !IsBuiltInProfile(name.c_str())) Enable(kIdSave, true);
  SetLabels();
  SetPreviewFromMembers();
  UpdateData(FALSE);
  preview_.Refresh();
}

// Writes the members, not the controls, so the caller must have them up to date. On failure it
// shows the message itself and returns false.
bool CTonecurveDlg::ApplyToPrinter() {
  const DWORD gamma = GammaOfPosition(gammaPos_);
  std::string name = printerName_;
  PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, &full)) {
    Message(kStrNoFullAccess, MB_OK | MB_ICONEXCLAMATION, printerName_.c_str());
    return false;
  }
  const WriteResult written =
      WriteToneValues(printer, word_, gamma, CurrentTable(), brightness_, contrast_);
  // Closed before the result is examined, so the handle is not held while a message box waits.
  ClosePrinter(printer);
  if (written.code != 0) {
    Message(kStrWriteFailed, MB_OK | MB_ICONEXCLAMATION, written.failedValue.c_str(), written.code);
    return false;
  }
  return true;
}

void CTonecurveDlg::OnApply() {
  if (!ApplyToPrinter()) return;  // Apply stays enabled for another try
  // The focus moves on first, because disabling the button that has it would leave the keyboard
  // without a target.
  GotoDlgCtrl(GetDlgItem(kIdHelp));
  Enable(kIdApply, false);
}

void CTonecurveDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A failed write keeps the dialog open, so nothing set is lost.
  if (ApplyToPrinter()) EndDialog(IDOK);
}

// ---- Profiles ----

void CTonecurveDlg::FillProfilesList() {
  const std::vector<std::string> defaults = FillDefaultProfiles(store_, printerName_);
  for (const std::string& n : defaults) list_.AddString(n.c_str());
  defaultCount_ = static_cast<int>(defaults.size());
  // At most the first three defaults are bold: five defaults give 3, two give 2.
  list_.boldItems = std::min(defaultCount_, 3);
  customNames_.RemoveAll();
  const CSortStringArray custom = store_.Names(false);
  for (INT_PTR i = 0; i < custom.GetSize(); ++i) customNames_.Add(custom[i]);
  // The list is filled from customNames_ itself, so its entry k is list item defaultCount_ + k.
  // OnSave relies on this match.
  for (INT_PTR i = 0; i < customNames_.GetSize(); ++i) list_.AddString(customNames_[i]);
  UpdateExtent();
}

void CTonecurveDlg::UpdateExtent() {
  list_.SetHorizontalExtent(list_.WidestItem());
}

namespace {

// The list item whose text equals the name (case-insensitive, whole text), -1 when none.
int findItem(CListBox& list, const std::string& name) {
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text;
    list.GetText(i, text);
    if (CompareNames(text, name.c_str()) == 0) return i;
  }
  return -1;
}

}  // namespace

void CTonecurveDlg::OnSelectProfile() {
  const int selected = list_.GetCurSel();
  if (selected < 0) return;
  CString text;
  list_.GetText(selected, text);
  profileName_ = text;
  // Only reads the profile into working_; the sliders keep their values until OnLoad.
  store_.Read(text, working_);
  Enable(kIdLoad, true);
  if (IsBuiltInProfile(text)) {
    Enable(kIdDelete, false);
    Enable(kIdSave, false);
  } else {
    Enable(kIdDelete, true);
  }
  // Fills the name edit, which runs OnNameChange; that finds the same name in the list and
  // therefore leaves Load enabled.
  UpdateData(FALSE);
}

void CTonecurveDlg::OnNameChange() {
  const std::string name = NameText();
  profileName_ = name.c_str();
  const int found = findItem(list_, name);
  // An index of -1 clears the selection. Selecting from code sends no selection notice, so
  // OnSelectProfile does not run in turn.
  list_.SetCurSel(found);
  // A name not in the list can only be saved, and an empty one not even that, as there is nothing
  // to load or delete.
  if (found < 0) {
    Enable(kIdSave, !name.empty());
    Enable(kIdDelete, false);
    Enable(kIdLoad, false);
  } else if (!IsBuiltInProfile(name.c_str())) {
    Enable(kIdDelete, true);
  } else {
    Enable(kIdDelete, false);
    Enable(kIdSave, false);
  }
}

// Changes members only; the caller must still call UpdateData(FALSE) and refresh the preview.
void CTonecurveDlg::UpdateControlsFromValues() {
  gammaPos_ = GammaPosition(working_.gamma);
  contrast_ = clampFactor(working_.contrast);
  brightness_ = clampFactor(working_.brightness);
  SetLabels();
  SetPreviewFromMembers();
}

void CTonecurveDlg::OnLoad() {
  UpdateControlsFromValues();
  // Loaded values are not on the printer yet, so Apply has to be available.
  Enable(kIdApply, true);
  Enable(kIdLoad, false);
  UpdateData(FALSE);
  GotoDlgCtrl(GetDlgItem(IDOK));
  Invalidate(TRUE);
  preview_.Refresh();
}

// A built-in name is refused, a new name is added to the list and stored, and an existing custom
// one is overwritten only after a Yes.
void CTonecurveDlg::OnSave() {
  const std::string name = NameText();
  if (name.empty()) return;
  if (IsBuiltInProfile(name.c_str())) {
    Message(kStrReplaceBuiltIn, MB_OK | MB_ICONEXCLAMATION);
  } else if (const int found = findItem(list_, name); found < 0) {
    if (name.find('\\') != std::string::npos) {
      Message(kStrNoBackslash, MB_OK | MB_ICONEXCLAMATION);
    } else {
      // Below the default entries, however many there are.
      const INT_PTR k = customNames_.InsertionIndex(name.c_str());
      customNames_.InsertAt(k, name.c_str());
      // With five defaults and an insertion index of 2, the name becomes list item 7.
      const int at = list_.InsertString(defaultCount_ + static_cast<int>(k), name.c_str());
      UpdateExtent();
      list_.SetCurSel(at);
      store_.Save(name.c_str(), {GammaOfPosition(gammaPos_), contrast_, brightness_});
    }
  } else if (Message(kStrReplace, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    list_.SetCurSel(found);
    store_.Save(name.c_str(), {GammaOfPosition(gammaPos_), contrast_, brightness_});
  }
  // Save goes off whatever the outcome, even after a No; moving a slider or typing a new name
  // enables it again.
  Enable(kIdSave, false);
  GotoDlgCtrl(GetDlgItem(IDOK));
}

void CTonecurveDlg::OnDelete() {
  const int selected = list_.GetCurSel();
  if (selected >= 0) {
    CString text;
    list_.GetText(selected, text);
    const std::string name = static_cast<LPCSTR>(text);
    if (IsBuiltInProfile(name.c_str())) {
      Message(kStrDeleteBuiltIn, MB_OK | MB_ICONEXCLAMATION);
    } else {
      list_.DeleteString(static_cast<UINT>(selected));
      store_.Delete(name.c_str());
      // Removes the name here too, so that the positions in customNames_ and in the list stay
      // matched.
      for (INT_PTR i = 0; i < customNames_.GetSize(); ++i) {
        if (CompareNames(customNames_[i], name.c_str()) == 0) {
          customNames_.RemoveAt(i);
          break;
        }
      }
      // Emptying the edit runs OnNameChange, which finds no such item and so clears the selection
      // and disables Delete.
      SetDlgItemText(kIdProfileName, "");
      Enable(kIdLoad, false);
      Enable(kIdSave, false);
      UpdateExtent();
    }
  }
  GotoDlgCtrl(GetDlgItem(IDOK));
}

void CTonecurveDlg::OnFactoryDefault() {
  const std::string name = FactoryDefaultName(DescriptionFile(printerName_));
  // A factory profile that is not stored gives the values the driver takes without any.
  Profile factory;
  // An empty name is not looked up. After a failed read the profile is reset, so nothing half-read
  // is used.
  if (name.empty() || !store_.Read(name.c_str(), factory)) factory = Profile{};
  working_ = factory;
  UpdateControlsFromValues();
  Enable(kIdApply, true);
  UpdateData(FALSE);
  Invalidate(TRUE);
  preview_.Refresh();
}

}  // namespace pallux::gamma
