// The print dialog of tab printing (template IDD_PRINT from the program's own resources): the
// printer it was opened for cannot be changed there, and printing to a file is not offered.
#pragma once

#include "platform/framework/common_dialogs.h"

namespace pallux::tabsheet {

class CDivmakerPrintDialog : public CPrintDialog {
 public:
  // flags: the print dialog's flags; the template's and the no-selection flag are added.
  CDivmakerPrintDialog(DWORD flags, CWnd* parent);

  void OnPaint();

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::tabsheet
