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
  void OnKeyDown(UINT key, UINT repeat, UINT flags);

 private:
  HWND dialog_ = nullptr;
  int spinId_ = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::monitor
