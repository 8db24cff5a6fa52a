// The problem information (IDD_PROBLEM_INFO) a double-click on an event opens: the event's
// icon, title and description. An event that shows its information itself ends it at once.
#pragma once

#include <functional>

#include "monitor/res/resource.h"
#include "monitor/src/event.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

// An event that shows its information itself answers this description.
inline constexpr const char* kHandledByEvent = "_HANDLED BY EVENT_";

class SWG_CProblemInfoDlg : public CDialog {
 public:
  SWG_CProblemInfoDlg(SWG_CEvent* event, CWnd* parent, std::function<void()> help = {})
      : CDialog(IDD_PROBLEM_INFO, parent), event_(event), help_(std::move(help)) {}
  BOOL OnInitDialog() override;

 protected:
  void OnHelp();

 private:
  SWG_CEvent* event_;
  std::function<void()> help_;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
