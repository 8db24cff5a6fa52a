// The gamma editor's dialog (template IDD_TONECURVE): three sliders for gamma, contrast and
// brightness, the preview of the curve, the profile list, and Apply / OK / Cancel / Help.
#pragma once

#include <string>

#include "gamma/controls/bitmap_view.h"
#include "gamma/controls/profile_list.h"
#include "gamma/src/profiles.h"
#include "gamma/src/tone_curve.h"
#include "platform/framework/dialog.h"

namespace pallux::gamma {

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
