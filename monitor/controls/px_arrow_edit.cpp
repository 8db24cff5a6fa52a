/*
 * Subclasses a dialog's edit box so that the up and down keys step the number of a spin button.
 */
#include "monitor/controls/px_arrow_edit.h"

#include "monitor/controls/px_spin_button.h"

namespace pallux::monitor {

BOOL CArrowEdit::Attach(int controlId, HWND dialog, int spinId) {
  dialog_ = dialog;
  spinId_ = spinId;
  HWND edit = ::GetDlgItem(dialog, controlId);
  return edit != nullptr && SubclassWindow(edit);
}

BEGIN_MESSAGE_MAP(CArrowEdit, CEdit)
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void CArrowEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_UP || key == VK_DOWN) {
    // Only a spin that is already attached is found here; without one the key gets the edit's
    // usual handling.
    auto* spin =
        dynamic_cast<PX_CSpinButton*>(CWnd::FromHandlePermanent(::GetDlgItem(dialog_, spinId_)));
    if (spin != nullptr) {
      spin->StepBuddy(key == VK_UP);
      ::SetFocus(m_hWnd);
      return;
    }
  }
  CEdit::OnKeyDown(key, repeat, flags);
}

}  // namespace pallux::monitor
