/*
 * Keeps one root path for the whole process behind a mutex, works it out from the environment on
 * first use, and counts explicit changes so that callers can drop paths derived from an older
 * root.
 */
#include "platform/fs/root.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pallux::fs {
namespace {

std::mutex rootMutex;
std::filesystem::path rootPath;
bool rootSet = false;
std::atomic<std::uint64_t> version{1};

std::filesystem::path defaultRoot() {
  if (const char* env = std::getenv("PALLUX_ROOT"); env != nullptr && *env != '\0') return env;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local/share/pallux";
  return std::filesystem::temp_directory_path() / "pallux";
}

}  // namespace

std::filesystem::path root() {
  std::lock_guard lock(rootMutex);
  // A path given to setRoot earlier wins, and later changes to the environment go unnoticed.
  if (!rootSet) {
    rootPath = defaultRoot();
    rootSet = true;
  }
  return rootPath;
}

void setRoot(const std::filesystem::path& path) {
  std::lock_guard lock(rootMutex);
  rootPath = path;
  rootSet = true;
  ++version;
}

std::uint64_t rootVersion() {
  return version.load();
}

}  // namespace pallux::fs
