/*
 * Creates and removes folders on the native file system and turns errno into Windows error codes.
 * The narrow and wide calls check for null, convert the name and share one helper per operation.
 * Both helpers drop the attribute record of the path once the system call has succeeded.
 */
#include "platform/fs/directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/security.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/errors.h"
#include "platform/fs/path.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

BOOL createDirectory(const stdfs::path& native, LPSECURITY_ATTRIBUTES securityAttributes) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  const mode_t mode = base::grantsEveryoneReadWrite(securityAttributes) ? 0777 : 0755;
  if (::mkdir(native.c_str(), mode) != 0) {
    // These two cases bypass the general mapping, which would give ERROR_FILE_EXISTS for EEXIST
    // and might give error 2 for ENOENT. When mkdir reports ENOENT, it is a parent that is
    // missing.
    const int error = errno;
    if (error == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (error == ENOENT) return fail(ERROR_PATH_NOT_FOUND);
    return failWithErrno(error, native);
  }
  // mkdir applies the umask to its mode: with umask 022, 0777 would end up as 0755. The chmod
  // restores the full access that was asked for.
  if (mode == 0777) ::chmod(native.c_str(), mode);
  // A record left by an earlier file or folder of this name must not describe the new one.
  attributes::forget(native);
  return TRUE;
}

BOOL removeDirectory(const stdfs::path& native) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return failWithErrno(errno, native);
  // Checked before rmdir, whose ENOTDIR for a plain file would be mapped to ERROR_PATH_NOT_FOUND.
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (::rmdir(native.c_str()) != 0) {
    const int error = errno;
    // POSIX lets rmdir report a folder with entries as either ENOTEMPTY or EEXIST, so both give
    // the same code.
    return fail(error == ENOTEMPTY || error == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                      : errorFromErrno(error, native));
  }
  attributes::forget(native);
  return TRUE;
}

}  // namespace

bool createDirectories(std::string_view windowsPath) {
  stdfs::path native = toNative(windowsPath);
  if (native.empty()) return false;
  std::error_code ec;
  stdfs::create_directories(native, ec);
  // The answer comes from the final state, since create_directories also returns false when the
  // folder was already there.
  return stdfs::is_directory(native, ec);
}

}  // namespace pallux::fs

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  if (pathName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::createDirectory(pallux::fs::toNative(pathName), securityAttributes);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  if (pathName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::createDirectory(
      pallux::fs::toNativeW({pathName, pallux::base::wideLength(pathName)}), securityAttributes);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
  if (pathName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::removeDirectory(pallux::fs::toNative(pathName));
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName) {
  if (pathName == nullptr) return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  return pallux::fs::removeDirectory(
      pallux::fs::toNativeW({pathName, pallux::base::wideLength(pathName)}));
}
