// A condition's notification methods (IDD_NOTIFICATION_METHODS): beep, pop-up, restoring the
// main window, a sound file, and how long its events stay in the event list. The
// printer-status conditions' choices are kept aside and written into this printer's section of
// STWMNSET.INI only when the event configuration ends with OK.
#pragma once

#include <map>
#include <string>

#include "monitor/controls/px_spin_button.h"
#include "monitor/controls/px_utilities.h"
#include "monitor/res/resource.h"
#include "monitor/src/event_agents.h"
#include "monitor/src/state_file.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

// The settings file's key of a printer-status condition, by the agent's title string; null for
// the conditions the engine does not read from the settings file.
const char* StatusConditionKey(unsigned titleId);
// The entry of a condition: the flags in decimal, ",", the sound file or "NONE".
std::string StatusConditionEntry(const SWG_CEventNotificationWIN311& notification);

// The printer-status entries chosen in the dialogs, written to the settings file on OK.
using SWG_PendingEntries = std::map<std::string, std::string>;

class SWG_CNotificationMathodDlg : public CDialog {
 public:
  SWG_CNotificationMathodDlg(SWG_CEventAgent& agent, SWG_CEventCategoryManager& category,
                             SWG_PendingEntries& pending, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void OnSoundClicked();
  void OnBrowse();
  void OnHelp();

 private:
  PX_CWin95DialogFont font_;
  SWG_CEventAgent& agent_;
  SWG_CEventCategoryManager& category_;
  SWG_PendingEntries& pending_;
  SWG_StoredAgent saved_;
  PX_CSpinButtonTimeManager repeat_;
  PX_CSpinButtonTimeManager keep_;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
