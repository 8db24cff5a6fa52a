// The event configuration (IDD_EVENT_CONFIGURATION): per category, logging to a file, whether
// its conditions notify the user, and each condition on or off with its notification methods.
// It works on the live categories and agents; Cancel (and the close box) puts back what they
// held when it opened. The printer-status methods chosen meanwhile are written into this
// printer's section of STWMNSET.INI only on OK.
#pragma once

#include <array>

#include "monitor/controls/px_dialog_list.h"
#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/controls/px_utilities.h"
#include "monitor/dialogs/notification_methods_dialog.h"
#include "monitor/res/resource.h"
#include "monitor/src/engine.h"
#include "monitor/src/state_file.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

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
  void OnPaint();
  void OnCategoryChanged();
  void OnLogClicked();
  void OnNotifyAllClicked();
  void OnBrowse();
  void OnHelp();

 private:
  void applyCurrent();
  void loadCategory(SWG_CEventCategoryManager* category);
  void enableForChecks();
  void restore();

  PX_CWin95DialogFont font_;
  SWG_CEngine& engine_;
  std::array<SWG_StoredCategory, 3> saved_;
  SWG_CEventCategoryManager* current_ = nullptr;
  PX_CDialogListBox categories_;
  PX_COwnerDrawListBox conditions_;
  SWG_PendingEntries pending_;
  bool finished_ = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
