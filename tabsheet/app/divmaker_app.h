// divmaker's application object: the printer's name is the whole command line; the program runs
// the tab-sheet editor as its one modal dialog and ends when it closes. Its texts are Shift-JIS,
// so the process runs on the Japanese ANSI code page.
#pragma once

#include "platform/framework/winapp.h"

namespace pallux::tabsheet {

class CDivmakerApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};

}  // namespace pallux::tabsheet
