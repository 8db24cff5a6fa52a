/*
 * Starts the help viewer for a dialog. ShowMonitorHelp reads the help file's name from the
 * printer's settings, joins it to the program folder and picks the viewer by extension: WinHelp
 * with the numeric context, or the desktop's opener with the file alone. A failed lookup arrives
 * as an empty name, which the length check turns into a result of 0.
 */
#include "monitor/src/help.h"

#include <filesystem>

#include "monitor/controls/px_utilities.h"
#include "platform/base/strings.h"
#include "platform/fs/path.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellapi.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/core/winuser.h"

namespace pallux::monitor {
namespace {

constexpr std::size_t kHelpNameLength = 260;
// Room for one letter, a dot and a three-letter extension, as in "a.chm"; it also keeps the substr
// of the last three characters in range.
constexpr std::size_t kShortestHelpName = 5;

CString readHelpFileName(const SWG_SettingsLibrary& settings, const CString& printer) {
  std::string name(printer);
  HANDLE handle = nullptr;
  if (name.empty() || settings.GetString == nullptr || !OpenPrinterA(name.data(), &handle, nullptr))
    return CString();
  char text[kHelpNameLength] = {};
  DWORD size = sizeof text;
  // The buffer may hold part of a value after a failed read, so it is emptied.
  if (settings.GetString(handle, DB_STORE_PHD, "General", "StatwatchHelp", text, &size) != 0)
    text[0] = '\0';
  text[sizeof text - 1] = '\0';
  ClosePrinter(handle);
  return CString(text);
}

}  // namespace

SWG_HelpTopic HelpTopicFor(UINT topic) {
  switch (topic) {
    case kHelpMainDialog:
      return {1, "::/dir/idh_main_dialog.htm"};
    case kHelpEventConfiguration:
      return {38, "::/dir/idh_event_configuration.htm"};
    case kHelpNotificationMethods:
      return {40, "::/dir/idh_event_settings.htm"};
    case kHelpEventInformation:
      return {39, "::/dir/idh_event_information.htm"};
    case kHelpMonitorSettings:
      return {41, "::/dir/idh_monitor_settings.htm"};
    default:
      return {37, "::/dir/idh_main_dialog.htm"};
  }
}

int ShowMonitorHelp(const SWG_SettingsLibrary& settings, const CString& printer, UINT topic) {
  std::string name(readHelpFileName(settings, printer));
  // A name that leaves the program folder is no help file of the program.
  if (name.size() < kShortestHelpName || name.find_first_of("\\/:") != std::string::npos) return 0;
  SWG_HelpTopic entry = HelpTopicFor(topic);
  std::string path = GetProgramFolder() + name;
  if (!base::equalsNoCase(name.substr(name.size() - 3), "chm"))
    return WinHelpA(GetActiveWindow(), path.c_str(), HELP_CONTEXT, entry.context) ? 1 : 0;
  // The compiled help file is one argument, whatever the folder holds (spaces included); the
  // desktop's opener shows it (it opens at its first page: an opener takes no page).
  std::filesystem::path native = fs::toNative(path);
  std::error_code error;
  // The overload with an error code reports a missing or unreadable path as false instead of
  // throwing.
  if (!std::filesystem::is_regular_file(native, error)) return 0;
  shell::LaunchRequest request;
  request.program = shell::kOpenerProgram;
  request.args = {native.string()};
  request.opener = true;
  return shell::launcher().launch(request) == 0 ? 1 : 0;
}

// The separator stays with the folder, so the two parts join back to the path: "C:\Help\a.chm"
// gives "C:\Help\" and "a.chm", while a bare "a.chm" gives an empty folder.
void SplitPath(std::string* folder, std::string* file, const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  if (folder != nullptr) *folder = path.substr(0, start);
  if (file != nullptr) *file = path.substr(start);
}

}  // namespace pallux::monitor
