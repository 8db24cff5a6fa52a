// tonecurve's About box (template IDD_ABOUTBOX): the program's name and version.
#pragma once

#include "gamma/res/resource.h"
#include "platform/framework/dialog.h"

namespace pallux::gamma {

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

}  // namespace pallux::gamma
