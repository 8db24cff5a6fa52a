/*
 * Turns a dialog's static control into a small icon animation driven by a window timer that is set
 * again on each tick. Attach must come first: it supplies both the module the icons load from and
 * the window the timer belongs to.
 */
#include "monitor/controls/px_animated_icon.h"

#include "platform/loader/module.h"
#include "platform/ui/resources/winimage.h"

namespace pallux::monitor {

constexpr UINT_PTR kAnimationTimer = 1;

BOOL PX_CAnimatedIcon::Attach(int controlId, HWND dialog, HINSTANCE module) {
  // Null: the program's own icons.
  module_ = module != nullptr ? module : GetModuleHandleA(nullptr);
  HWND icon = ::GetDlgItem(dialog, controlId);
  return icon != nullptr && SubclassWindow(icon);
}

void PX_CAnimatedIcon::Start(UINT periodMs) {
  period_ = periodMs;
  timer_ = ::SetTimer(m_hWnd, kAnimationTimer, periodMs, nullptr);
}

void PX_CAnimatedIcon::SetIcon(UINT id) {
  CStatic::SetIcon(LoadIconA(module_, MAKEINTRESOURCEA(id)));
}

BEGIN_MESSAGE_MAP(PX_CAnimatedIcon, CStatic)
ON_WM_TIMER()
END_MESSAGE_MAP()

void PX_CAnimatedIcon::OnTimer(UINT_PTR id) {
  if (id != kAnimationTimer) {
    CStatic::OnTimer(id);
    return;
  }
  ::KillTimer(m_hWnd, kAnimationTimer);
  if (!icons_.empty()) {
    SetIcon(icons_[next_]);
    // With three icons the index runs 0, 1, 2, 0; the empty check above keeps this from dividing
    // by zero.
    next_ = (next_ + 1) % icons_.size();
  }
  timer_ = ::SetTimer(m_hWnd, kAnimationTimer, period_, nullptr);
}

}  // namespace pallux::monitor
