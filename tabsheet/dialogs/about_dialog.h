// divmaker's About box (template IDD_ABOUTBOX): the program's name, version and purpose.
#pragma once

#include "platform/framework/dialog.h"
#include "tabsheet/res/resource.h"

namespace pallux::tabsheet {

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
};

}  // namespace pallux::tabsheet
