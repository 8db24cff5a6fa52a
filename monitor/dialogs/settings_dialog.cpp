/*
 * Lets the user choose between automatic refresh at a rate in minutes and refresh on a click.
 * While the dialog is open, automatic_ and rate_ hold the choice, fed by the radio buttons, typing
 * and the spin button, and OnOK passes both to the engine. The flag settingText_ marks text set by
 * the code, so that the change handler does not take it for typing.
 */
#include "monitor/dialogs/settings_dialog.h"

#include <cstdlib>
#include <string>

#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/dialog_support.h"
#include "monitor/src/help.h"
#include "platform/ui/common_dialogs/msgbox.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {

BEGIN_MESSAGE_MAP(SWG_CConfigureSWGSettings, CDialog)
ON_BN_CLICKED(IDC_AUTOMATIC, OnAutomatic)
ON_BN_CLICKED(IDC_ON_CLICK, OnOnClick)
ON_EN_CHANGE(IDC_RATE, OnRateChanged)
ON_MESSAGE(kSpinReport, OnSpinReport)
ON_BN_CLICKED(IDM_HELP, OnHelp)
END_MESSAGE_MAP()

BOOL SWG_CConfigureSWGSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  ApplyDialogFont(m_hWnd);
  UINT minutes = 0;
  automatic_ = engine_.GetAutoRefresh(&minutes) != FALSE;
  rate_ = static_cast<int>(minutes);
  spin_.Attach(IDC_RATE_SPIN, m_hWnd);
  edit_.Attach(IDC_RATE, m_hWnd, IDC_RATE_SPIN);
  settingText_ = true;
  // A rate of 0 is shown as 1.
  spin_.SetBuddy(IDC_RATE, FormatDecimal(rate_ == 0 ? 1 : rate_), true);
  settingText_ = false;
  CheckRadioButton(IDC_AUTOMATIC, IDC_ON_CLICK, automatic_ ? IDC_AUTOMATIC : IDC_ON_CLICK);
  setAutomatic(automatic_);
  return TRUE;
}

// The rate's spin, edit and "minutes" are enabled only for automatic refresh.
void SWG_CConfigureSWGSettings::setAutomatic(bool on) {
  automatic_ = on;
  for (int id : {IDC_RATE_SPIN, IDC_RATE, IDC_MINUTES_LABEL}) EnableItem(m_hWnd, id, on);
}

void SWG_CConfigureSWGSettings::OnAutomatic() {
  setAutomatic(true);
}

void SWG_CConfigureSWGSettings::OnOnClick() {
  setAutomatic(false);
}

int SWG_CConfigureSWGSettings::editNumber() const {
  std::string text = DialogItemText(m_hWnd, IDC_RATE);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // Empty text or trailing characters, as in "12x", give -1, which is below the valid range.
  if (text.empty() || end == nullptr || *end != '\0') return -1;
  // Capped before the narrowing to int; 2000000 becomes 1000000, still far too high to be
  // accepted.
  return n > 1000000 ? 1000000 : static_cast<int>(n);
}

// A typed rate from 1 to 59 is taken; anything else puts the last valid rate back.
void SWG_CConfigureSWGSettings::OnRateChanged() {
  if (settingText_ || !automatic_) return;
  // The engine may have supplied a rate outside the range, and then the default is put back
  // instead.
  int fallBack = rate_ >= kLowestRate && rate_ <= kHighestRate ? rate_ : kDefaultRate;
  int n = editNumber();
  if (n >= kLowestRate && n <= kHighestRate) {
    rate_ = n;
    return;
  }
  settingText_ = true;
  SetDlgItemText(IDC_RATE, FormatDecimal(fallBack));
  settingText_ = false;
}

LRESULT SWG_CConfigureSWGSettings::OnSpinReport(WPARAM up, LPARAM) {
  // With a range of 1 to 59, a step up from 59 gives 60, which beeps and returns to 59; a step
  // down from 1 gives 0, which beeps and returns to 1.
  int n = editNumber() + (up == 1 ? 1 : -1);
  if (n > kHighestRate || n < 0) {
    MessageBeep(static_cast<UINT>(-1));
    n = kHighestRate;
  } else if (n == 0) {
    MessageBeep(static_cast<UINT>(-1));
    n = kLowestRate;
  }
  // settingText_ stays off here, so the change reaches OnRateChanged and updates rate_.
  SetDlgItemText(IDC_RATE, FormatDecimal(n));
  return 0;
}

void SWG_CConfigureSWGSettings::OnOK() {
  int n = editNumber();
  // If the text is not valid, the rate held so far is used.
  if (n >= kLowestRate && n <= kHighestRate) rate_ = n;
  engine_.SetAutoRefresh(automatic_, static_cast<UINT>(rate_));
  const SWG_SettingsLibrary* db = engine_.printerFacts().settings();
  DWORD close = 1;
  // A missing library, a missing function or a failed read all count as closing after the last
  // job. The value is set again because a failed read may have altered it.
  if (db == nullptr || db->GetDword == nullptr ||
      db->GetDword(nullptr, DB_STORE_USER, engine_.printerName(), "CloseAfterLastJob", &close) != 0)
    close = 1;
  engine_.setCloseAfterLastJob(close != 0);
  EndDialog(IDOK);
}

void SWG_CConfigureSWGSettings::OnHelp() {
  ShowDialogHelp(engine_.printerFacts(), kHelpMonitorSettings);
}

}  // namespace pallux::monitor
