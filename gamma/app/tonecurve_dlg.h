// The gamma editor's dialog (template 102): three sliders for gamma, contrast and brightness,
// the preview of the curve, the profile list, and Apply / OK / Cancel / Help.
#pragma once

#include <string>

#include "gamma/src/profiles.h"
#include "gamma/src/tone_curve.h"
#include "platform/framework/dialog.h"

namespace pallux::gamma {

// Control ids of template 102.
enum : int {
  kIdApply = 1000,
  kIdPreview = 1001,
  kIdGamma = 1002,
  kIdGammaLabel = 1003,
  kIdBrightness = 1004,
  kIdContrast = 1005,
  kIdBrightnessLabel = 1007,
  kIdContrastLabel = 1008,
  kIdFactoryDefault = 1016,
  kIdSave = 1065,
  kIdProfiles = 1440,
  kIdProfileName = 1442,
  kIdLoad = 1449,
  kIdDelete = 1644,
  kIdHelp = 57670,
};
inline constexpr UINT kIdAbout = 16;  // system-menu command
inline constexpr UINT kStrAboutItem = 101;
inline constexpr UINT kStrDeleteBuiltIn = 108;
inline constexpr UINT kStrCaption = 109;
inline constexpr UINT kStrReplace = 110;
inline constexpr UINT kStrNoBackslash = 111;
inline constexpr UINT kStrReplaceBuiltIn = 112;
inline constexpr UINT kStrNoFullAccess = 113;
inline constexpr UINT kStrWriteFailed = 114;
inline constexpr UINT kStrCannotOpenPrinter = 115;

// `BitmapView`: the preview, drawn over the static frame 1001. Every painting recomputes the
// table and draws the picture and the ramp through the colour adjustment.
class BitmapView : public CStatic {
 public:
  CurveSettings settings;
  GammaTable table{};
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // Repaints at once.
  void Refresh();
};

// `MyListBox`: the profile list, owner-drawn; its first entries (the defaults) are bold.
class MyListBox : public CListBox {
 public:
  int boldItems = 3;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  // The widest item text plus 2 pixels.
  int WidestItem();
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(100u) {}
};

class CTonecurveDlg : public CDialog {
 public:
  // folder: where cfgstore.dll is loaded from (the program's folder).
  CTonecurveDlg(std::string printerName, std::string folder, CWnd* parent = nullptr);
  ~CTonecurveDlg() override;

  // What the dialog shows and writes (read by the tests).
  const std::string& word() const { return word_; }
  int gammaPosition() const { return gammaPos_; }
  int contrast() const { return contrast_; }
  int brightness() const { return brightness_; }
  const BitmapView& preview() const { return preview_; }
  const Profile& working() const { return working_; }

  // `ApplyToPrinter`: the four values from the sliders; false (the user told why) when the
  // printer cannot be opened with full access or a value cannot be written.
  bool ApplyToPrinter();
  // The table the sliders give.
  GammaTable CurrentTable() const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  void OnSysCommand(UINT id, LPARAM lParam);
  HCURSOR OnQueryDragIcon();
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnApply();
  void OnSelectProfile();
  void OnNameChange();
  void OnLoad();
  void OnSave();
  void OnDelete();
  void OnFactoryDefault();

  DECLARE_MESSAGE_MAP()

 private:
  void FillProfilesList();
  void UpdateExtent();
  void UpdateControlsFromValues();
  void SetPreviewFromMembers();
  void SetLabels();
  void Enable(int id, bool enable);
  int Message(UINT id, UINT type, const char* argument = nullptr, DWORD code = 0);
  std::string NameText();

  std::string printerName_;
  std::string folder_;
  std::string word_;
  HICON icon_ = nullptr;

  MyListBox list_;
  CSliderCtrl gammaSlider_;
  CSliderCtrl contrastSlider_;
  CSliderCtrl brightnessSlider_;
  BitmapView preview_;

  int gammaPos_ = 0;
  int contrast_ = 0;
  int brightness_ = 0;
  CString gammaLabel_;
  CString contrastLabel_;
  CString brightnessLabel_;
  CString profileName_;
  DWORD algorithm_ = 0;

  Profile working_;
  CSortStringArray customNames_;
  int defaultCount_ = 0;
  ProfileStore store_{""};
};

}  // namespace pallux::gamma
