// The About box (template 100): the program's version, the printer's model, name and address,
// and an animated printer. A left click anywhere in it closes it as OK does.
#pragma once

#include <string>

#include "monitor/controls/px_animated_icon.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

class SWG_CEngine;

constexpr UINT kAboutTemplate = 100;
constexpr UINT kAboutCommand = 32778;

class SWG_CAboutDlg {
 public:
  explicit SWG_CAboutDlg(SWG_CEngine& engine) : engine_(engine) {}
  INT_PTR DoModal(HWND owner);

 private:
  static INT_PTR CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog(HWND hwnd);

  SWG_CEngine& engine_;
  PX_CAnimatedIcon animation_;
};

// The ProductVersion of the module's version resource, in its first language and code page,
// at most maxLength characters; 1 when read, 0 when the module has no version resource.
int GetProductVersion(std::string* text, std::size_t maxLength, HMODULE module);

}  // namespace pallux::monitor
