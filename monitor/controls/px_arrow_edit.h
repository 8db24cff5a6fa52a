// CArrowEdit: an edit box whose up and down arrow keys step the number of the spin button named
// by its id (the plain steps), keeping the focus in the edit.
#pragma once

#include "platform/framework/controls.h"

namespace pallux::monitor {

class CArrowEdit : public CEdit {
 public:
  // Takes over the dialog's edit with that id; spinId names the spin button it drives.
  BOOL Attach(int controlId, HWND dialog, int spinId);

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND dialog_ = nullptr;
  int spinId_ = 0;
};

}  // namespace pallux::monitor
