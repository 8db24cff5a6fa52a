// Help for statwatch's dialogs. The printer description names the help file ([General]
// "StatwatchHelp", in the program folder): a classic help file opens at the dialog's context, a
// compiled HTML help file ("*.chm") opens at the dialog's page. The file name is only ever a
// file name: the viewer is started with an argument vector, never through a command line.
#pragma once

#include <string>

#include "monitor/res/resource.h"
#include "monitor/src/settings_library.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

// Topics: the template ids of the dialogs that ask for help.
constexpr UINT kHelpMainDialog = IDD_MAIN;
constexpr UINT kHelpEventConfiguration = IDD_EVENT_CONFIGURATION;
constexpr UINT kHelpNotificationMethods = IDD_NOTIFICATION_METHODS;
constexpr UINT kHelpEventInformation = IDD_PROBLEM_INFO;
constexpr UINT kHelpMonitorSettings = IDD_SETTINGS;

struct SWG_HelpTopic {
  UINT context;      // classic help context
  const char* page;  // page inside a compiled help file
};
SWG_HelpTopic HelpTopicFor(UINT topic);

// Shows help for the dialog's topic; nothing (silently) when the printer cannot be opened or its
// description names no help file of at least 5 characters. 1 when help was started, else 0.
int ShowMonitorHelp(const SWG_SettingsLibrary& settings, const CString& printer, UINT topic);

// Folder (up to and including the last backslash or colon) and file name; either may be null.
void SplitPath(std::string* folder, std::string* file, const std::string& path);

}  // namespace pallux::monitor
