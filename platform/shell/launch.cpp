#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/command_line.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/path.h"
#include "platform/fs/root.h"
#include "platform/shell/launcher.h"
#include "platform/shell/shellapi.h"
#include "platform/ui/common_dialogs/msgbox.h"

extern char** environ;

namespace pallux::shell {
namespace {

class SpawningLauncher final : public Launcher {
 public:
  int launch(const LaunchRequest& request) override {
    std::vector<std::string> argv;
    argv.push_back(request.program);
    argv.insert(argv.end(), request.args.begin(), request.args.end());
    std::vector<char*> argvPtrs;
    for (auto& a : argv) argvPtrs.push_back(a.data());
    argvPtrs.push_back(nullptr);

    // The child works on the same root as this process, and reads the command line it was
    // given, never one this process was given.
    const std::string commandLineVariable = std::string(base::kCommandLineVariable) + "=";
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
      if (std::strncmp(*e, "PALLUX_ROOT=", 12) != 0 &&
          std::strncmp(*e, commandLineVariable.c_str(), commandLineVariable.size()) != 0)
        env.emplace_back(*e);
    env.push_back("PALLUX_ROOT=" + pallux::fs::root().string());
    if (request.commandLine) env.push_back(commandLineVariable + *request.commandLine);
    std::vector<char*> envPtrs;
    for (auto& e : env) envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workingFolder.empty())
      posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    pid_t pid = -1;
    int rc = request.opener ? ::posix_spawnp(&pid, request.program.c_str(), &actions, nullptr,
                                             argvPtrs.data(), envPtrs.data())
                            : ::posix_spawn(&pid, request.program.c_str(), &actions, nullptr,
                                            argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return rc;
    // The started program runs on its own; its exit status is collected so it leaves no
    // zombie behind.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
};

SpawningLauncher spawningLauncher;
std::atomic<Launcher*> current{&spawningLauncher};

namespace sfs = std::filesystem;

bool isRegular(const sfs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isExecutable(const sfs::path& p) {
  return isRegular(p) && ::access(p.c_str(), X_OK) == 0;
}

// A program as Windows tells one: by its name (our programs have no extension, or the caller
// named an ".exe"), and it must be executable. A document that happens to carry the execute
// right is opened, never run.
bool isProgram(const sfs::path& p) {
  std::string ext = p.extension().string();
  return (ext.empty() || base::equalsNoCase(ext, ".exe")) && isExecutable(p);
}

bool pathExists(const sfs::path& p) {
  std::error_code ec;
  return sfs::exists(p, ec);
}

bool endsWithExe(std::string_view name) {
  return name.size() > 4 && base::equalsNoCase(name.substr(name.size() - 4), ".exe");
}

// A file in a folder: the name itself, or for "name.exe" the program "name" (our programs
// carry no extension). The folder lookup ignores case, as Windows does.
sfs::path findIn(const sfs::path& folder, const std::string& name) {
  if (folder.empty()) return {};
  sfs::path exact = folder / name;
  if (pathExists(exact)) return exact;
  std::string stem = endsWithExe(name) ? name.substr(0, name.size() - 4) : std::string();
  std::error_code ec;
  for (const auto& entry : sfs::directory_iterator(folder, ec)) {
    std::string entryName = entry.path().filename().string();
    if (base::equalsNoCase(entryName, name) ||
        (!stem.empty() && base::equalsNoCase(entryName, stem)))
      return entry.path();
  }
  return {};
}

sfs::path driverFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ShellExecuteA), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code ec;
  sfs::path library = sfs::canonical(info.dli_fname, ec);
  return ec ? sfs::path(info.dli_fname).parent_path() : library.parent_path();
}

sfs::path programFolder() {
  std::error_code ec;
  sfs::path self = sfs::read_symlink("/proc/self/exe", ec);
  return ec ? sfs::path() : self.parent_path();
}

std::vector<sfs::path> pathFolders() {
  std::vector<sfs::path> out;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return out;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view piece = rest.substr(0, colon);
    if (!piece.empty()) out.emplace_back(std::string(piece));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

bool hasFolder(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

// A program or document named by the caller: a path (Windows or native) as given, a bare name
// in the folders in order.
sfs::path resolve(const std::string& name, const std::vector<sfs::path>& folders) {
  if (hasFolder(name)) {
    sfs::path p = pallux::fs::toNative(name);
    if (pathExists(p)) return p;
    if (endsWithExe(name)) {
      sfs::path stem = pallux::fs::toNative(name.substr(0, name.size() - 4));
      if (isExecutable(stem)) return stem;
    }
    return {};
  }
  for (const auto& folder : folders) {
    sfs::path p = findIn(folder, name);
    if (!p.empty()) return p;
  }
  return {};
}

bool isAddress(std::string_view text) {
  for (std::string_view scheme : {"http://", "https://", "mailto:", "ftp://", "file://"})
    if (text.size() > scheme.size() && base::equalsNoCase(text.substr(0, scheme.size()), scheme))
      return true;
  return false;
}

// UTF-8 text of an ANSI argument (native names and arguments are UTF-8).
std::string utf8(std::string_view ansi) {
  return base::utf16ToUtf8(base::ansiToWide(ansi));
}

// Without the desktop's opener a document, help file or address would open nowhere without a
// word: the user is told which file could not be opened, as the shell tells of a file it has no
// program for.
void tellNoOpener(HWND owner, const std::string& target) {
  const std::string name = sfs::path(target).filename().string();
  const std::string text = "Cannot open \"" + target + "\": the desktop's opener (" +
                           kOpenerProgram +
                           ") is not installed. Install it (Debian: xdg-utils) or open the file "
                           "with a program of your choice.";
  const std::u16string wideText = base::utf8ToUtf16(text);
  const std::u16string caption = base::utf8ToUtf16(name.empty() ? target : name);
  MessageBoxW(owner, wideText.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// A program started with a command line given as text (UTF-8): its arguments are split from
// the text, and the program reads the text itself as its command line.
int launchProgram(const sfs::path& program, const std::string& commandLine,
                  const sfs::path& workingFolder) {
  LaunchRequest request;
  request.program = program.string();
  std::vector<std::string> args = base::splitCommandLine(commandLine);
  request.args.assign(args.begin() + 1, args.end());
  request.commandLine = commandLine;
  request.workingFolder = workingFolder;
  return launcher().launch(request);
}

// errno of a failed start -> the ShellExecute/WinExec error.
int startError(int error) {
  switch (error) {
    case ENOENT:
      return SE_ERR_FNF;
    case ENOTDIR:
      return SE_ERR_PNF;
    case EACCES:
    case EPERM:
      return SE_ERR_ACCESSDENIED;
    case ENOEXEC:
    case ELIBBAD:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return SE_ERR_OOM;
    default:
      return SE_ERR_ACCESSDENIED;
  }
}

// A successful start's result (any value above 32, as the documents promise nothing more).
constexpr int kStarted = 42;

HINSTANCE result(int value) {
  if (value <= 32) SetLastError(static_cast<DWORD>(value));
  return reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(value));
}

int shellExecute(HWND owner, const std::string* verb, const std::string& file,
                 const std::string& parameters, const std::string* directory) {
  if (verb != nullptr && !verb->empty() && !base::equalsNoCase(*verb, "open"))
    return SE_ERR_NOASSOC;
  if (file.empty()) return SE_ERR_FNF;
  if (isAddress(file)) {
    int rc = openWithDesktop(owner, utf8(file));
    return rc == 0 ? kStarted : startError(rc);
  }
  sfs::path workingFolder;
  if (directory != nullptr && !directory->empty()) {
    workingFolder = pallux::fs::toNative(*directory);
    std::error_code ec;
    if (!sfs::is_directory(workingFolder, ec)) return SE_ERR_PNF;
  }
  std::vector<sfs::path> folders;
  folders.push_back(workingFolder.empty() ? sfs::current_path() : workingFolder);
  folders.push_back(driverFolder());
  for (auto& f : pathFolders()) folders.push_back(f);
  sfs::path target = resolve(file, folders);
  if (target.empty()) return SE_ERR_FNF;
  int rc;
  if (isProgram(target)) {
    // As the shell does: the program's path, then the parameters exactly as given.
    std::string commandLine = base::joinCommandLine({target.string()});
    if (!parameters.empty()) commandLine += " " + utf8(parameters);
    rc = launchProgram(target, commandLine, workingFolder);
  } else {
    rc = openWithDesktop(owner, target.string());
  }
  return rc == 0 ? kStarted : startError(rc);
}

// The compiled-help viewer's command line: the help file (the text after the program up to
// "::", blanks kept, so a folder with blanks needs no quotes) opens through the opener.
int openCompiledHelp(std::string_view commandLine) {
  std::string text(base::argumentsOfCommandLine(commandLine));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  auto topic = text.find("::");
  std::string file = text.substr(0, topic);
  while (!file.empty() && (file.back() == ' ' || file.back() == '"')) file.pop_back();
  sfs::path native = pallux::fs::toNative(file);
  if (file.empty() || !isRegular(native)) return ERROR_FILE_NOT_FOUND;
  int rc = openWithDesktop(nullptr, native.string());
  return rc == 0 ? kStarted : startError(rc);
}

}  // namespace

Launcher& launcher() {
  return *current.load();
}

int openWithDesktop(HWND owner, const std::string& target, const std::filesystem::path& folder) {
  LaunchRequest request;
  request.program = kOpenerProgram;
  request.args = {target};
  request.workingFolder = folder;
  request.opener = true;
  const int rc = launcher().launch(request);
  if (rc == ENOENT) tellNoOpener(owner, target);
  return rc;
}

void setLauncher(Launcher* launcher) {
  current.store(launcher != nullptr ? launcher : &spawningLauncher);
}

}  // namespace pallux::shell

using namespace pallux::shell;

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, int) {
  if (file == nullptr) return result(SE_ERR_FNF);
  std::string verbText = verb != nullptr ? verb : "";
  std::string directoryText = directory != nullptr ? directory : "";
  return result(shellExecute(owner, verb != nullptr ? &verbText : nullptr, file,
                             parameters != nullptr ? parameters : "",
                             directory != nullptr ? &directoryText : nullptr));
}

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                               LPCWSTR directory, int show) {
  auto ansi = [](LPCWSTR w) {
    return w != nullptr
               ? pallux::base::wideToAnsi(std::u16string_view(w, pallux::base::wideLength(w)))
               : std::string();
  };
  std::string v = ansi(verb), f = ansi(file), p = ansi(parameters), d = ansi(directory);
  return ShellExecuteA(hwnd, verb != nullptr ? v.c_str() : nullptr,
                       file != nullptr ? f.c_str() : nullptr,
                       parameters != nullptr ? p.c_str() : nullptr,
                       directory != nullptr ? d.c_str() : nullptr, show);
}

UINT WINAPI WinExec(LPCSTR commandLine, UINT) {
  if (commandLine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> parts = pallux::base::splitCommandLine(utf8(commandLine));
  if (parts.empty() || parts[0].empty()) return ERROR_FILE_NOT_FOUND;
  std::string program = parts[0];
  std::string leaf = program.substr(
      program.find_last_of("\\/") == std::string::npos ? 0 : program.find_last_of("\\/") + 1);
  int rc;
  if (pallux::base::equalsNoCase(leaf, "hh.exe") || pallux::base::equalsNoCase(leaf, "hh")) {
    rc = openCompiledHelp(commandLine);
  } else {
    std::vector<sfs::path> folders = {programFolder(), sfs::current_path(), driverFolder()};
    for (auto& f : pathFolders()) folders.push_back(f);
    sfs::path target = resolve(program, folders);
    if (target.empty()) {
      rc = ERROR_FILE_NOT_FOUND;
    } else if (!isProgram(target)) {
      rc = ERROR_BAD_FORMAT;
    } else {
      int spawn = launchProgram(target, utf8(commandLine), {});
      rc = spawn == 0 ? kStarted : startError(spawn);
    }
  }
  if (rc <= 31) SetLastError(static_cast<DWORD>(rc));
  return static_cast<UINT>(rc);
}

BOOL WINAPI WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR) {
  if (command == HELP_QUIT) return TRUE;
  if (helpFile == nullptr || *helpFile == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A help file name may carry a window name after ">".
  std::string name = helpFile;
  name = name.substr(0, name.find('>'));
  sfs::path native = pallux::fs::toNative(name);
  if (!isRegular(native)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  int rc = openWithDesktop(owner, native.string());
  if (rc != 0) {
    SetLastError(static_cast<DWORD>(startError(rc)));
    return FALSE;
  }
  return TRUE;
}
