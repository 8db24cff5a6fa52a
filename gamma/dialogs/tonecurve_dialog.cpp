/*
 * Runs the gamma editor: reads the tone values stored for the printer, lets the user change them
 * with sliders or named profiles, and writes them back on Apply or OK. The slider members are the
 * shared state; UpdateData moves them to and from the controls, and the labels, the preview and
 * the written table are derived from them. Handlers that change a value therefore update the
 * members first, then the labels and preview settings, then call UpdateData(FALSE) and Refresh.
 * Profiles go through store_, which is tied to word_, so OnInitDialog settles the word before it
 * fills the list.
 */
#include "gamma/dialogs/tonecurve_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gamma/dialogs/about_dialog.h"
#include "gamma/res/resource.h"
#include "gamma/src/lookups.h"
#include "platform/loader/resource.h"
#include "platform/spooler/winspool.h"

namespace pallux::gamma {

namespace {

std::string loadString(UINT id) {
  char text[512] = {};
  LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}

int clampFactor(LONG value) {
  return static_cast<int>(std::clamp<LONG>(value, -100, 100));
}

}  // namespace

BEGIN_MESSAGE_MAP(CTonecurveDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_QUERYDRAGICON()
ON_WM_VSCROLL()
ON_BN_CLICKED(IDC_APPLY, OnApply)
ON_LBN_SELCHANGE(IDC_PROFILES, OnSelectProfile)
ON_EN_CHANGE(IDC_PROFILE_NAME, OnNameChange)
ON_BN_CLICKED(IDC_LOAD, OnLoad)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_DELETE, OnDelete)
ON_BN_CLICKED(IDC_FACTORY_DEFAULT, OnFactoryDefault)
END_MESSAGE_MAP()

CTonecurveDlg::CTonecurveDlg(std::string printerName, std::string folder, CWnd* parent)
    : CDialog(IDD_TONECURVE, parent),
      printerName_(std::move(printerName)),
      folder_(std::move(folder)) {
  icon_ = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_TONECURVE));
}

CTonecurveDlg::~CTonecurveDlg() = default;

void CTonecurveDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PROFILES, list_);
  DDX_Control(dx, IDC_GAMMA, gammaSlider_);
  DDX_Control(dx, IDC_CONTRAST, contrastSlider_);
  DDX_Control(dx, IDC_BRIGHTNESS, brightnessSlider_);
  DDX_Control(dx, IDC_PREVIEW, preview_);
  DDX_Slider(dx, IDC_GAMMA, gammaPos_);
  // The contrast and brightness sliders have +100 at their top end.
  int contrast = -contrast_, brightness = -brightness_;
  DDX_Slider(dx, IDC_CONTRAST, contrast);
  DDX_Slider(dx, IDC_BRIGHTNESS, brightness);
  // The members change just when saving: slider position -30 is stored as contrast 30, and a
  // contrast of 30 is shown at -30 again.
  if (dx->m_bSaveAndValidate) {
    contrast_ = -contrast;
    brightness_ = -brightness;
  }
  DDX_Text(dx, IDC_GAMMA_LABEL, gammaLabel_);
  DDX_Text(dx, IDC_CONTRAST_LABEL, contrastLabel_);
  DDX_Text(dx, IDC_BRIGHTNESS_LABEL, brightnessLabel_);
  // Last: filling the edit runs the name-change handler, which reads the other controls.
  DDX_Text(dx, IDC_PROFILE_NAME, profileName_);
}

BOOL CTonecurveDlg::OnInitDialog() {
  // Attaches list_, the sliders and preview_ to their windows through DoDataExchange; they cannot
  // be used before this call.
  CDialog::OnInitDialog();
  const std::string about = loadString(IDS_ABOUT_ITEM);
  if (!about.empty()) {
    if (CMenu* system = GetSystemMenu(FALSE)) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
  }
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);

  std::string name = printerName_;
  PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterA(name.data(), &printer, &full)) {
    DWORD mask = 0;
    const bool maskRead = ReadPdlMask(folder_, printer, &mask);
    word_ = PdlSuffix(maskRead ? std::optional<DWORD>(mask) : std::nullopt,
                      OfferedLanguages(DescriptionFile(printerName_)));
    const StoredValues stored = ReadStoredValues(printer, word_);
    gammaPos_ = GammaPosition(stored.gamma);
    contrast_ = clampFactor(stored.contrast);
    brightness_ = clampFactor(stored.brightness);
    algorithm_ = ReadGammaAlgorithm(folder_, printer);
    ClosePrinter(printer);
  } else {
    // Without full access the dialog still opens, on default values; ApplyToPrinter opens the
    // printer again and reports a failure then.
    gammaPos_ = GammaPosition(kDefaultGamma);
    contrast_ = brightness_ = 0;
    algorithm_ = 0;
    word_.clear();
  }
  store_ = ProfileStore(word_);

  SetWindowText((printerName_ + " (" + word_ + ")" + " - " + loadString(IDS_APP_TITLE)).c_str());

  gammaSlider_.SetRange(0, kGammaPositions, FALSE);
  gammaSlider_.SetPos(gammaPos_);
  gammaSlider_.SetPageSize(15);
  gammaSlider_.SetTicFreq(15);
  // The ranges have to be in place before UpdateData(FALSE) sets these two sliders: a trackbar
  // clamps its position, and in its initial range of 0 to 100 a contrast of 30, placed at -30,
  // would end up at 0.
  for (CSliderCtrl* s : {&brightnessSlider_, &contrastSlider_}) {
    s->SetRange(-100, 100, FALSE);
    s->SetPageSize(10);
    s->SetTicFreq(10);
  }
  SetLabels();
  // Replaces the static's type bits with SS_OWNERDRAW; without it the control would not be asked
  // to draw itself through DrawItem.
  preview_.ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
  SetPreviewFromMembers();

  for (int id : {IDC_APPLY, IDC_LOAD, IDC_SAVE, IDC_DELETE}) Enable(id, false);
  FillProfilesList();
  if (CWnd* edit = GetDlgItem(IDC_PROFILE_NAME)) edit->SendMessage(EM_LIMITTEXT, 127, 0);
  UpdateData(FALSE);
  preview_.Refresh();
  return TRUE;
}

// Sets the strings alone; they reach the screen with the next UpdateData(FALSE). The longest
// factor, -100, takes 5 of the 16 bytes.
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

// Computed from the members, not taken from preview_.table, which is as old as the last painting.
// Brightness is passed before contrast here, the reverse of the profile values in OnSave.
GammaTable CTonecurveDlg::CurrentTable() const {
  return CurveTable({static_cast<SHORT>(brightness_), static_cast<SHORT>(contrast_),
                     static_cast<double>(GammaOfPosition(gammaPos_)), algorithm_});
}

void CTonecurveDlg::Enable(int id, bool enable) {
  if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

int CTonecurveDlg::Message(UINT id, UINT type, const char* argument, DWORD code) {
  std::string text = loadString(id);
  // With an argument the resource string is a printf format that gets the argument first and the
  // code second, so its conversions must match that order and those types. Without one the text is
  // shown as it stands.
  if (argument != nullptr) {
    std::vector<char> formatted(text.size() + std::strlen(argument) + 32);
    std::snprintf(formatted.data(), formatted.size(), text.c_str(), argument,
                  static_cast<unsigned long>(code));
    text = formatted.data();
  }
  return MessageBox(text.c_str(), loadString(IDS_APP_TITLE).c_str(), type);
}

std::string CTonecurveDlg::NameText() {
  CString text;
  GetDlgItemText(IDC_PROFILE_NAME, text);
  return static_cast<LPCSTR>(text);
}

void CTonecurveDlg::OnSysCommand(UINT id, LPARAM) {
  // Windows uses the low four bits of a system command itself, so they are masked out: 0x13
  // becomes 0x10, which is 16, the About id.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  Default();
}

HCURSOR CTonecurveDlg::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(icon_);
}

void CTonecurveDlg::OnVScroll(UINT, UINT, CScrollBar*) {
  UpdateData(TRUE);
  Enable(IDC_APPLY, true);
  const std::string name = NameText();
  // OnNameChange does not enable Save for a custom name already in the list, so moving a slider is
  // what allows overwriting it.
  if (!name.empty() && !IsBuiltInProfile(name.c_str())) Enable(IDC_SAVE, true);
  SetLabels();
  SetPreviewFromMembers();
  UpdateData(FALSE);
  preview_.Refresh();
}

// Works from the members alone: OnOK refreshes them with UpdateData(TRUE) beforehand, while
// OnApply relies on OnVScroll and the handlers that load values having kept them current.
bool CTonecurveDlg::ApplyToPrinter() {
  const DWORD gamma = GammaOfPosition(gammaPos_);
  std::string name = printerName_;
  PRINTER_DEFAULTSA full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, &full)) {
    Message(IDS_NO_FULL_ACCESS, MB_OK | MB_ICONEXCLAMATION, printerName_.c_str());
    return false;
  }
  const WriteResult written =
      WriteToneValues(printer, word_, gamma, CurrentTable(), brightness_, contrast_);
  // Closed before the result is examined, so the failure path neither leaks the handle nor holds
  // it while the message is up.
  ClosePrinter(printer);
  if (written.code != 0) {
    Message(IDS_WRITE_FAILED, MB_OK | MB_ICONEXCLAMATION, written.failedValue.c_str(),
            written.code);
    return false;
  }
  return true;
}

void CTonecurveDlg::OnApply() {
  if (!ApplyToPrinter()) return;  // Apply stays enabled for another try
  GotoDlgCtrl(GetDlgItem(ID_HELP));
  Enable(IDC_APPLY, false);
}

void CTonecurveDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A failed write keeps the dialog open, so nothing set is lost.
  if (ApplyToPrinter()) EndDialog(IDOK);
}

// ---- Profiles ----

void CTonecurveDlg::FillProfilesList() {
  // Appends without clearing, so a second call would double the rows.
  const std::vector<std::string> defaults = FillDefaultProfiles(store_, printerName_);
  for (const std::string& n : defaults) list_.AddString(n.c_str());
  defaultCount_ = static_cast<int>(defaults.size());
  list_.boldItems = std::min(defaultCount_, 3);
  customNames_.RemoveAll();
  const CSortStringArray custom = store_.Names(false);
  for (INT_PTR i = 0; i < custom.GetSize(); ++i) customNames_.Add(custom[i]);
  // Row defaultCount_ + k shows customNames_[k]; OnSave and OnDelete have to keep the list and the
  // array in step.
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
  // The profile just goes into working_; the sliders keep their values until OnLoad copies it
  // over.
  store_.Read(text, working_);
  Enable(IDC_LOAD, true);
  if (IsBuiltInProfile(text)) {
    Enable(IDC_DELETE, false);
    Enable(IDC_SAVE, false);
  } else {
    Enable(IDC_DELETE, true);
  }
  UpdateData(FALSE);
}

void CTonecurveDlg::OnNameChange() {
  const std::string name = NameText();
  profileName_ = name.c_str();
  const int found = findItem(list_, name);
  // With no match, found is -1, which clears the selection. SetCurSel sends no selection notice,
  // so this does not run OnSelectProfile, whose own filling of the edit can lead here.
  list_.SetCurSel(found);
  if (found < 0) {
    Enable(IDC_SAVE, !name.empty());
    Enable(IDC_DELETE, false);
    Enable(IDC_LOAD, false);
  } else if (!IsBuiltInProfile(name.c_str())) {
    Enable(IDC_DELETE, true);
  } else {
    Enable(IDC_DELETE, false);
    Enable(IDC_SAVE, false);
  }
}

// Changes the members, label strings and preview settings, not the controls: callers follow with
// UpdateData(FALSE) and Refresh. A stored contrast of 250 becomes 100.
void CTonecurveDlg::UpdateControlsFromValues() {
  gammaPos_ = GammaPosition(working_.gamma);
  contrast_ = clampFactor(working_.contrast);
  brightness_ = clampFactor(working_.brightness);
  SetLabels();
  SetPreviewFromMembers();
}

void CTonecurveDlg::OnLoad() {
  UpdateControlsFromValues();
  Enable(IDC_APPLY, true);
  Enable(IDC_LOAD, false);
  UpdateData(FALSE);
  GotoDlgCtrl(GetDlgItem(IDOK));
  Invalidate(TRUE);
  preview_.Refresh();
}

void CTonecurveDlg::OnSave() {
  const std::string name = NameText();
  if (name.empty()) return;
  if (IsBuiltInProfile(name.c_str())) {
    Message(IDS_REPLACE_BUILT_IN, MB_OK | MB_ICONEXCLAMATION);
  } else if (const int found = findItem(list_, name); found < 0) {
    if (name.find('\\') != std::string::npos) {
      Message(IDS_NO_BACKSLASH, MB_OK | MB_ICONEXCLAMATION);
    } else {
      // Below the default entries, however many there are.
      const INT_PTR k = customNames_.InsertionIndex(name.c_str());
      customNames_.InsertAt(k, name.c_str());
      // With 3 defaults and the custom names Alpha and Gamma, Beta gets k = 1 and goes in at row 3
      // + 1 = 4, between the two.
      const int at = list_.InsertString(defaultCount_ + static_cast<int>(k), name.c_str());
      UpdateExtent();
      list_.SetCurSel(at);
      store_.Save(name.c_str(), {GammaOfPosition(gammaPos_), contrast_, brightness_});
    }
  } else if (Message(IDS_REPLACE, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    list_.SetCurSel(found);
    store_.Save(name.c_str(), {GammaOfPosition(gammaPos_), contrast_, brightness_});
  }
  // Reached after a refused name or a No as well, so Save stays off until the name or a slider
  // changes.
  Enable(IDC_SAVE, false);
  GotoDlgCtrl(GetDlgItem(IDOK));
}

void CTonecurveDlg::OnDelete() {
  const int selected = list_.GetCurSel();
  if (selected >= 0) {
    CString text;
    list_.GetText(selected, text);
    const std::string name = static_cast<LPCSTR>(text);
    if (IsBuiltInProfile(name.c_str())) {
      Message(IDS_DELETE_BUILT_IN, MB_OK | MB_ICONEXCLAMATION);
    } else {
      list_.DeleteString(static_cast<UINT>(selected));
      store_.Delete(name.c_str());
      for (INT_PTR i = 0; i < customNames_.GetSize(); ++i) {
        if (CompareNames(customNames_[i], name.c_str()) == 0) {
          customNames_.RemoveAt(i);
          break;
        }
      }
      // Clearing the edit runs OnNameChange, which finds no match, drops the selection and turns
      // Delete off.
      SetDlgItemText(IDC_PROFILE_NAME, "");
      Enable(IDC_LOAD, false);
      Enable(IDC_SAVE, false);
      UpdateExtent();
    }
  }
  GotoDlgCtrl(GetDlgItem(IDOK));
}

void CTonecurveDlg::OnFactoryDefault() {
  const std::string name = FactoryDefaultName(DescriptionFile(printerName_));
  // A factory profile that is not stored gives the values the driver takes without any.
  Profile factory;
  // Read fills a local, and a failed read resets it, so working_ is not left with partly read
  // values.
  if (name.empty() || !store_.Read(name.c_str(), factory)) factory = Profile{};
  working_ = factory;
  UpdateControlsFromValues();
  Enable(IDC_APPLY, true);
  UpdateData(FALSE);
  Invalidate(TRUE);
  preview_.Refresh();
}

}  // namespace pallux::gamma
