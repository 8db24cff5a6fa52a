/*
 * Draws one condition of the event configuration and reacts to clicks in it. Draw and OnMouseDown
 * are linked through settingsLeft_ and settingsRight_: each drawing records where the settings
 * button lies, and the hit test uses the range last recorded. Clicks act on the live agent, whose
 * state the next drawing reads again.
 */
#include "monitor/dialogs/condition_row.h"

#include <string>

#include "monitor/controls/px_utilities.h"
#include "platform/gdi/wingdi.h"
#include "platform/loader/module.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {
namespace {

constexpr int kCheckWidth = 17;
constexpr int kSettingsWidth = 30;
constexpr int kTitleLeft = 16;
constexpr COLORREF kGrayText = RGB(192, 192, 192);

}  // namespace

int SWG_CEventListBoxItem::GetHeight() {
  // Measured on the first call and shared by all rows: the check bitmap's height plus 2, or 16 + 2
  // = 18 when the bitmap cannot be loaded.
  static int height = [] {
    HBITMAP b = LoadBitmapA(GetModuleHandleA(nullptr), "CHECK_ON_U");
    BITMAP info{};
    int h = (b != nullptr && GetObjectA(b, sizeof info, &info) != 0) ? info.bmHeight : 16;
    if (b != nullptr) DeleteObject(b);
    return h + 2;
  }();
  return height;
}

void SWG_CEventListBoxItem::Draw(HDC dc, int left, int top, int right, int bottom, UINT state,
                                 bool focus) {
  PX_COwnerDrawListBoxItem::Draw(dc, left, top, right, bottom, state, focus);
  // The check and the settings button, in gray while the category does not notify.
  bool notifyAll = category_.enabled != 0;
  if (agent_.enabled) {
    DrawBitmapResource(dc, 1, top, notifyAll ? "CHECK_ON_U" : "CHECK_ON_GRAY_U");
    DrawBitmapResource(dc, right - kSettingsWidth, top,
                       notifyAll ? "SETTINGS_U" : "SETTINGS_GRAY_U");
  } else {
    DrawBitmapResource(dc, 1, top, "CHECK_OFF_U");
  }
  // With right at 200 the button is drawn from 170, and clicks count from 170 to 215.
  settingsLeft_ = right - kSettingsWidth;
  settingsRight_ = right + 15;
  COLORREF old = notifyAll ? GetTextColor(dc) : SetTextColor(dc, kGrayText);
  int mode = SetBkMode(dc, TRANSPARENT);
  std::string title(agent_.GetTitle());
  TextOutA(dc, kTitleLeft, top, title.c_str(), static_cast<int>(title.size()));
  SetBkMode(dc, mode);
  SetTextColor(dc, old);
}

bool SWG_CEventListBoxItem::OnMouseDown(UINT, int x, int) {
  if (x >= 0 && x <= kCheckWidth) {
    // category_.enabled is not tested here; the configuration dialog disables the whole list while
    // the category does not notify.
    agent_.SetEnabled(!agent_.enabled);
  } else if (x >= settingsLeft_ && x <= settingsRight_ && agent_.enabled) {
    SWG_CNotificationMathodDlg dialog(agent_, category_, pending_, dialog_);
    dialog.DoModal();
  }
  return true;
}

}  // namespace pallux::monitor
