// The one seam through which the platform starts other programs (ShellExecute, WinExec, help).
// The real launcher spawns the program with posix_spawn (no shell) in its working folder, with
// PALLUX_ROOT set to this process's root so the child sees the same Windows drive and store,
// and the command line given as text handed over beside the arguments;
// tests install a recording launcher and script its answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::shell {

struct LaunchRequest {
  std::string program;                  // native path of the program (or "xdg-open")
  std::vector<std::string> args;        // arguments after the program, UTF-8
  std::filesystem::path workingFolder;  // empty: this process's current folder
  bool opener = false;                  // true when the desktop's opener opens a document
  // The command line the program reads (GetCommandLine), UTF-8, when the caller passed one as
  // text; the arguments above are split from it.
  std::optional<std::string> commandLine;
};

class PALLUX_API Launcher {
 public:
  virtual ~Launcher() = default;
  // 0 when the program was started, else an errno value (ENOENT, EACCES, ENOEXEC, ...).
  virtual int launch(const LaunchRequest& request) = 0;
};

// Records every request and answers with a set result (0 by default).
class PALLUX_API RecordingLauncher final : public Launcher {
 public:
  int launch(const LaunchRequest& request) override {
    requests.push_back(request);
    return result;
  }
  std::vector<LaunchRequest> requests;
  int result = 0;
};

// The launcher in use (the spawning one unless a test installed another; nullptr goes back).
PALLUX_API Launcher& launcher();
PALLUX_API void setLauncher(Launcher* launcher);

// The desktop's opener program.
inline constexpr const char* kOpenerProgram = "xdg-open";

// Opens a document, help file or address with the desktop's opener (in workingFolder when not
// empty). When the opener is not installed, a message box owned by `owner` names the file that
// could not be opened. 0 when the opener was started, else an errno value.
PALLUX_API int openWithDesktop(HWND owner, const std::string& target,
                               const std::filesystem::path& workingFolder = {});

}  // namespace pallux::shell
