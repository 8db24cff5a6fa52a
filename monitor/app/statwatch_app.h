// statwatch's application object: start-up, the single monitor per printer (a second start
// hands its command line to the running monitor's main window and ends), the start command,
// and the end of the program.
#pragma once

#include <memory>
#include <string>

#include "monitor/dialogs/main_dialog.h"
#include "monitor/src/engine.h"
#include "monitor/src/settings_library.h"
#include "platform/framework/winapp.h"

namespace pallux::monitor {

// The running monitor of the command line's printer, or null (an empty name finds nothing).
HWND FindRunningMonitor(const SWG_CCommandLine& commandLine);

class SWG_CStatwatchApp : public CWinApp {
 public:
  SWG_CStatwatchApp() : CWinApp("statwatch") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

  SWG_CEngine* engine() const { return engine_.get(); }

 private:
  SWG_SettingsLibrary settings_;
  std::unique_ptr<SWG_CEngine> engine_;
};

}  // namespace pallux::monitor
