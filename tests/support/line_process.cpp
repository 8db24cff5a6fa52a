/*
 * Forks a helper with pipes as its standard input and output, and keeps the parent's ends as stdio
 * streams for say and line. Either wait or kill reaps the child and sets pid_ to -1, which tells
 * the destructor that no child is left to wait for.
 */
#include "tests/support/line_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/temp_root.h"

namespace pallux::testing {

LineProcess::LineProcess(const std::string& program, const std::vector<std::string>& args,
                         std::optional<uid_t> runAs) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
  std::string path = (testBinDir() / program).string();
  std::vector<std::string> copy = {path};
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of copy, which must not change before execv.
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    if (runAs) {
      gid_t gid = static_cast<gid_t>(*runAs);
      // Groups go first, since after setuid the child may no longer change them; the group id is
      // the user's number.
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*runAs) != 0) ::_exit(126);
    }
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_ = ::fdopen(in[1], "w");
  from_ = ::fdopen(out[0], "r");
}

LineProcess::~LineProcess() {
  // Closing the input first lets a child that reads to end of file exit, so waitpid can return.
  if (to_ != nullptr) std::fclose(to_);
  std::fclose(from_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::string LineProcess::line() {
  char buf[512] = {};
  // A line over 511 characters comes back in pieces, one per call.
  if (std::fgets(buf, sizeof buf, from_) == nullptr) return "<eof>";
  std::string s = buf;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void LineProcess::say(const std::string& text) {
  std::fprintf(to_, "%s\n", text.c_str());
  // A pipe stream is fully buffered, so without the flush the child might never see the line.
  std::fflush(to_);
}

void LineProcess::kill() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int LineProcess::wait() {
  if (to_ != nullptr) {
    std::fclose(to_);
    to_ = nullptr;
  }
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pallux::testing
