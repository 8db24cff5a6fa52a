// Runs a program as a child process and collects what it printed and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pallux::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the environment of this process (PALLUX_ROOT included).
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& args);

}  // namespace pallux::testing
