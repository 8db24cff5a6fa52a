// The resource compiler: reads a module's .rc-style text (string tables, version info, raw and
// custom resources from files, #define / #include of id headers) and produces the resource blob
// of platform/loader/resource_format.h, then the C++ source that puts it into the module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pallux::rc {

struct CompileResult {
  bool ok = false;
  std::vector<std::uint8_t> blob;
  // Every file read (the .rc, headers, data files), for the build's dependency list.
  std::vector<std::filesystem::path> dependencies;
  // "file:line: message" on failure.
  std::string error;
};

CompileResult compileFile(const std::filesystem::path& rcFile,
                          const std::vector<std::filesystem::path>& includeDirs);

// The generated C++ source: the blob as a constant in the module's resource section.
std::string generateSource(const std::vector<std::uint8_t>& blob, const std::string& origin);

}  // namespace pallux::rc
