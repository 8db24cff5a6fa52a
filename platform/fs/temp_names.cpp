/*
 * Builds and recognises temporary names by one shared prefix, so that listings can filter them.
 */
#include "platform/fs/temp_names.h"

#include <unistd.h>

#include <atomic>

namespace pallux::fs {
namespace {
constexpr std::string_view kPrefix = ".~pallux-";
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  std::string name(kPrefix);
  // The process id keeps processes apart, the counter calls within one process.
  name += std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
          target.filename().string();
  return target.parent_path() / name;
}

bool isTemporaryName(std::string_view fileName) {
  return fileName.starts_with(kPrefix);
}

}  // namespace pallux::fs
