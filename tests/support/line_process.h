// A helper process that the test talks to line by line over its standard input and output.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pallux::testing {

class LineProcess {
 public:
  // Starts program (a file in the test programs' folder) with args. With runAs, the child
  // takes that user and group before it starts (the test must run as root).
  LineProcess(const std::string& program, const std::vector<std::string>& args,
              std::optional<uid_t> runAs = std::nullopt);
  ~LineProcess();
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  // The next line without its line feed, "<eof>" at the end of the output.
  std::string line();
  void say(const std::string& text);
  // Ends the process at once (SIGKILL) and waits for it.
  void kill();
  // Closes its input and waits for its exit code (-1 when it did not exit normally).
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace pallux::testing
