#include "monitor/controls/px_arrow_edit.h"

#include "monitor/controls/px_spin_button.h"

namespace pallux::monitor {

BOOL CArrowEdit::Attach(int controlId, HWND dialog, int spinId) {
  dialog_ = dialog;
  spinId_ = spinId;
  HWND edit = ::GetDlgItem(dialog, controlId);
  return edit != nullptr && SubclassWindow(edit);
}

LRESULT CArrowEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    auto* spin =
        dynamic_cast<PX_CSpinButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog_, spinId_)));
    if (spin != nullptr) {
      spin->StepBuddy(wParam == VK_UP);
      ::SetFocus(m_hWnd);
      return 0;
    }
  }
  return CEdit::WindowProc(message, wParam, lParam);
}

}  // namespace pallux::monitor
