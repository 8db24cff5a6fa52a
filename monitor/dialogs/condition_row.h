// A row of the event configuration's condition list: the condition's on/off check (x 0 to 17),
// its title, and a button (the last 30 pixels) to its notification methods.
#pragma once

#include "monitor/controls/px_owner_draw_list.h"
#include "monitor/dialogs/notification_methods_dialog.h"
#include "monitor/src/event_agents.h"

namespace pallux::monitor {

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
