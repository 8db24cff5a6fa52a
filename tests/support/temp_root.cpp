/*
 * Gives a test its own root folder, both in this process and through the environment for its
 * children, and finds the build folders from the path of the running executable.
 */
#include "tests/support/temp_root.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/fs/root.h"

namespace pallux::testing {

TempRoot::TempRoot() {
  // mkdtemp overwrites the X's in place, so it needs a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pallux-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = tmpl;
  previous_ = pallux::fs::root();
  pallux::fs::setRoot(path_);
  // Child processes started by a test find the same root.
  ::setenv("PALLUX_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  pallux::fs::setRoot(previous_);
  std::error_code ec;
  // Removing entries needs write permission on their folder, which a test may have taken away from
  // the root.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path driverDir() {
  if (const char* dir = std::getenv("PALLUX_DRIVER_DIR")) return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "driver";
}

std::filesystem::path testBinDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace pallux::testing
