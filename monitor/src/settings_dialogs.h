// The dialogs the main window opens to change how the monitor works: the monitor settings
// (automatic refresh and its rate), the event configuration (per category: logging, whether its
// conditions notify, each condition on or off) and a condition's notification methods. The
// event configuration works on the live categories and agents; Cancel (and the close box) puts
// back what they held when it opened. The printer-status methods chosen meanwhile are kept
// aside and written into this printer's section of STWMNSET.INI only on OK.
#pragma once

#include <array>
#include <map>
#include <string>

#include "monitor/controls/px_arrow_edit.h"
#include "monitor/controls/px_dialog_list.h"
#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/controls/px_spin_button.h"
#include "monitor/controls/px_utilities.h"
#include "monitor/src/engine.h"
#include "monitor/src/state_file.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

constexpr UINT kSettingsTemplate = 165;
constexpr UINT kEventConfigurationTemplate = 145;
constexpr UINT kNotificationTemplate = 155;
constexpr int kLowestRate = 1;
constexpr int kHighestRate = 59;
constexpr int kDefaultRate = 30;

class SWG_CConfigureSWGSettings : public CDialog {
 public:
  SWG_CConfigureSWGSettings(SWG_CEngine& engine, CWnd* parent = nullptr)
      : CDialog(kSettingsTemplate, parent), engine_(engine) {}
  BOOL OnInitDialog() override;
  void OnOK() override;

  int rate() const { return rate_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void enableRate(bool on);
  int editNumber() const;
  void onEditChanged();
  void onSpin(bool up);

  SWG_CEngine& engine_;
  PX_CSpinButton spin_;
  CArrowEdit edit_;
  int rate_ = kDefaultRate;
  bool automatic_ = false;
  bool settingText_ = false;
};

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
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  PX_CWin95DialogFont font_;
  SWG_CEventAgent& agent_;
  SWG_CEventCategoryManager& category_;
  SWG_PendingEntries& pending_;
  SWG_StoredAgent saved_;
  PX_CSpinButtonTimeManager repeat_;
  PX_CSpinButtonTimeManager keep_;
};

class SWG_CEventConfigurationDlg : public CDialog {
 public:
  SWG_CEventConfigurationDlg(SWG_CEngine& engine, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  SWG_CEventCategoryManager* current() const { return current_; }
  const SWG_PendingEntries& pending() const { return pending_; }
  PX_COwnerDrawListBox& conditions() { return conditions_; }
  PX_CDialogListBox& categoryList() { return categories_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void applyCurrent();
  void loadCategory(SWG_CEventCategoryManager* category);
  void enableForChecks();
  void browseLog();
  void restore();
  void paint();

  PX_CWin95DialogFont font_;
  SWG_CEngine& engine_;
  std::array<SWG_StoredCategory, 3> saved_;
  SWG_CEventCategoryManager* current_ = nullptr;
  PX_CDialogListBox categories_;
  PX_COwnerDrawListBox conditions_;
  SWG_PendingEntries pending_;
  bool finished_ = false;
};

// A condition row: its on/off check (x 0 to 17) and its settings button (the last 30 pixels).
class SWG_CEventListBoxItem : public PX_COwnerDrawListBoxItem {
 public:
  SWG_CEventListBoxItem(SWG_CEventAgent& agent, SWG_CEventCategoryManager& category,
                        SWG_PendingEntries& pending, CWnd* dialog)
      : agent_(agent), category_(category), pending_(pending), dialog_(dialog) {}
  void Draw(HDC dc, int left, int top, int right, int bottom, UINT state, bool focus) override;
  int GetHeight() override;
  bool OnMouseDown(UINT buttons, int x, int y) override;
  SWG_CEventAgent& agent() const { return agent_; }

 private:
  SWG_CEventAgent& agent_;
  SWG_CEventCategoryManager& category_;
  SWG_PendingEntries& pending_;
  CWnd* dialog_;
  int settingsLeft_ = -1, settingsRight_ = -1;
};

}  // namespace pallux::monitor
