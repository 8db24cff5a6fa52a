// Starting helper programs from tests. posix_spawn runs no code of ours between fork and exec,
// so a test with threads running (or a sanitizer's allocator lock held by one) cannot leave the
// child stuck before it starts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pallux::testing {

// Starts program with args (argv[0] is the program); stdinFd / stdoutFd, when not -1, become its
// standard input / output. Pipes handed over should be made with O_CLOEXEC so the child keeps
// only the ends it was given. Returns the pid, or -1.
pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                   int stdinFd = -1, int stdoutFd = -1);

// Waits for the process; its exit code, or -1 when it did not exit normally.
int waitExitCode(pid_t pid);

}  // namespace pallux::testing
