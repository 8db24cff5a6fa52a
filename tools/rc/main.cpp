// pallux-rc: compiles a module's .rc text into a C++ source holding its resources.
//   pallux-rc [-I folder]... [--depfile file] -o output.cpp input.rc
// Errors go to stderr as "file:line: message"; the exit status is 1 on any error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "tools/rc/rc_compiler.h"

namespace {

int usage() {
  std::cerr << "usage: pallux-rc [-I folder]... [--depfile file] -o output.cpp input.rc\n";
  return 2;
}

std::string escapeForMake(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Writes through a temporary file so that a failed run never leaves half a source behind.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> includes;
  std::filesystem::path output;
  std::filesystem::path depfile;
  std::filesystem::path input;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc) {
      includes.emplace_back(argv[++i]);
    } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
      includes.emplace_back(arg.substr(2));
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      return usage();
    }
  }
  if (input.empty() || output.empty()) return usage();

  pallux::rc::CompileResult result = pallux::rc::compileFile(input, includes);
  if (!result.ok) {
    std::cerr << result.error << '\n';
    return 1;
  }
  if (!writeFile(output, pallux::rc::generateSource(result.blob, input.filename().string()))) {
    std::cerr << output.string() << ": cannot write\n";
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = escapeForMake(output.string()) + ":";
    for (const auto& dep : result.dependencies) deps += " " + escapeForMake(dep.string());
    deps += "\n";
    if (!writeFile(depfile, deps)) {
      std::cerr << depfile.string() << ": cannot write\n";
      return 1;
    }
  }
  return 0;
}
