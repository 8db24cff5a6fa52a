// Running the fs helper program as a second process.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace pallux::fs::testing {

inline std::string helperPath() {
  return (pallux::testing::testBinDir() / "pallux_fs_helper").string();
}

// Runs the helper to the end; returns its exit code.
inline int runHelper(const std::vector<std::string>& args) {
  return pallux::testing::waitExitCode(pallux::testing::spawnProgram(helperPath(), args));
}

// A helper that keeps running until release(): its stdin is ours.
class HeldHelper {
 public:
  explicit HeldHelper(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = pallux::testing::spawnProgram(helperPath(), args, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~HeldHelper() { release(); }

  // Waits for the helper's "ready" line; false when it ended first.
  bool waitReady() {
    std::string line;
    char c;
    while (::read(fromChild_, &c, 1) == 1) {
      if (c == '\n') return line == "ready";
      line.push_back(c);
    }
    return false;
  }

  int release() {
    if (pid_ <= 0) return status_;
    ::close(toChild_);
    ::close(fromChild_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int status_ = -1;
};

}  // namespace pallux::fs::testing
