/*
 * Starts a child process with optional redirected standard streams and collects its exit code,
 * pairing one spawnProgram with one waitExitCode on the pid it returned.
 */
#include "tests/support/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pallux::testing {

pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args, int stdinFd,
                   int stdoutFd) {
  std::vector<std::string> copy;
  copy.reserve(args.size() + 1);
  copy.push_back(program);
  copy.insert(copy.end(), args.begin(), args.end());
  // The pointers lead into the strings of copy, so copy must be complete before they are taken and
  // must outlive the spawn call.
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

int waitExitCode(pid_t pid) {
  // waitpid would take 0 or a negative pid as a whole group of children, so the -1 of a failed
  // start stops here.
  if (pid <= 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pallux::testing
