// The monitor settings (IDD_SETTINGS): automatic refresh and its rate in minutes.
#pragma once

#include "monitor/controls/px_arrow_edit.h"
#include "monitor/controls/px_spin_button.h"
#include "monitor/res/resource.h"
#include "monitor/src/engine.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

// These bounds match validRate in engine.cpp, which turns 0 and anything above 59 into 30. A rate
// outside them would not survive the next load, so change both places together.
constexpr int kLowestRate = 1;
constexpr int kHighestRate = 59;
constexpr int kDefaultRate = 30;

class SWG_CConfigureSWGSettings : public CDialog {
 public:
  SWG_CConfigureSWGSettings(SWG_CEngine& engine, CWnd* parent = nullptr)
      : CDialog(IDD_SETTINGS, parent), engine_(engine) {}
  BOOL OnInitDialog() override;
  void OnOK() override;

  int rate() const { return rate_; }

 protected:
  void OnAutomatic();
  void OnOnClick();
  void OnRateChanged();
  // The spin's report (kSpinReport): 1 up, 0 down.
  LRESULT OnSpinReport(WPARAM up, LPARAM);
  void OnHelp();

 private:
  void setAutomatic(bool on);
  int editNumber() const;

  // Held by reference, so the engine must outlive the dialog.
  SWG_CEngine& engine_;
  PX_CSpinButton spin_;
  CArrowEdit edit_;
  // rate() gives 30 until something stores another value here.
  int rate_ = kDefaultRate;
  bool automatic_ = false;
  bool settingText_ = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
