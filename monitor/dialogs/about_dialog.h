// The About box (IDD_ABOUT): the program's version, the printer's model, name and address, and
// an animated printer. A left click anywhere in it closes it as OK does.
#pragma once

#include <string>

#include "monitor/controls/px_animated_icon.h"
#include "monitor/res/resource.h"
#include "platform/framework/cstring.h"
#include "platform/framework/dialog.h"

namespace pallux::monitor {

class SWG_CEngine;

class SWG_CAboutDlg : public CDialog {
 public:
  SWG_CAboutDlg(SWG_CEngine& engine, CWnd* parent = nullptr)
      : CDialog(IDD_ABOUT, parent), engine_(engine) {}
  BOOL OnInitDialog() override;

 protected:
  void OnLButtonDown(UINT flags, CPoint point);

 private:
  SWG_CEngine& engine_;
  PX_CAnimatedIcon animation_;

  DECLARE_MESSAGE_MAP()
};

// The ProductVersion of the module's version resource, in its first language and code page,
// at most maxLength characters; 1 when read, 0 when the module has no version resource.
int GetProductVersion(std::string* text, std::size_t maxLength, HMODULE module);

}  // namespace pallux::monitor
