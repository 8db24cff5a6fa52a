/*
 * Translates errno values into Windows error codes and gives the BOOL calls a one-line way to set
 * the last error and return FALSE. Callers should pass a saved errno if other calls come in
 * between.
 */
#include "platform/fs/errors.h"

#include <cerrno>
#include <system_error>

#include "platform/base/lasterror.h"

namespace pallux::fs {

DWORD errorFromErrno(int error, const std::filesystem::path& path) {
  switch (error) {
    case ENOENT: {
      std::error_code ec;
      auto parent = path.parent_path();
      // A bare name has an empty parent and gives 2. For "a/b" the answer is 2 when "a" is a
      // folder, and 3 when it is missing or is a file.
      return parent.empty() || std::filesystem::is_directory(parent, ec) ? ERROR_FILE_NOT_FOUND
                                                                         : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EIO:
      return ERROR_WRITE_FAULT;
    default:
      // Values without a Windows counterpart here, EXDEV for example, end up as access denied.
      return ERROR_ACCESS_DENIED;
  }
}

BOOL failWithErrno(int error, const std::filesystem::path& path) {
  SetLastError(errorFromErrno(error, path));
  return FALSE;
}

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace pallux::fs
