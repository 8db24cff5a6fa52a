// Resource scripts (.rc text) of any content, compiled as the build compiles a module's.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/rc/rc_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-fuzz-rc-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()) != nullptr ? tmpl : "/tmp");
  }();
  // Includes of devices and kernel files would read without end: not what is fuzzed here.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find("/dev") != std::string::npos || text.find("/proc") != std::string::npos ||
      text.find("/sys") != std::string::npos)
    return 0;
  const std::filesystem::path script = folder / "fuzz.rc";
  std::ofstream(script, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto result = pallux::rc::compileFile(script, {folder});
  if (result.ok) (void)pallux::rc::generateSource(result.blob, "fuzz.rc");
  return 0;
}
