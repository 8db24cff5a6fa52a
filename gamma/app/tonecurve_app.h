// The gamma editor's application object: the printer's name is the whole command line; the
// program shows one modal dialog and ends when it closes.
#pragma once

#include <string>

#include "platform/framework/winapp.h"

namespace pallux::gamma {

class CTonecurveApp : public CWinApp {
 public:
  CTonecurveApp();
  BOOL InitInstance() override;
  // The help command of the dialog's Help button.
  void OnHelp();

  std::string printerName;
  std::string folder;  // where cfgstore.dll and the help file are

  DECLARE_MESSAGE_MAP()
};

}  // namespace pallux::gamma
