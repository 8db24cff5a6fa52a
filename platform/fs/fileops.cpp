/*
 * Deletes, copies and moves files by path. POSIX would let a file be unlinked or replaced while it
 * is open or recorded as read-only, so the helpers check those Windows rules themselves before the
 * system call. Attribute records are dropped, copied or moved only after the file operation has
 * succeeded. A move across devices falls back on the same copy routine as the copy calls.
 */
#include "platform/fs/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/errors.h"
#include "platform/fs/path.h"
#include "platform/fs/share_lock.h"
#include "platform/fs/temp_names.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

bool isDirectory(const stdfs::path& native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as present and
// can be deleted.
bool present(const stdfs::path& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// True when an open of the file denies deleting (or renaming) it.
bool deleteDenied(const stdfs::path& native) {
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened cannot be asked about; the answer is then "not denied", and the
  // delete or rename that follows reports its own error.
  if (fd < 0) return false;
  bool denied;
  {
    share::Guard guard;
    // Only tests and leaves no mark: it asks for delete access and, with 0, denies nothing to
    // others.
    denied = share::conflicts(fd, share::kDelete, 0);
  }
  ::close(fd);
  return denied;
}

BOOL deleteFile(const stdfs::path& native) {
  if (native.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (!present(native)) return failWithErrno(ENOENT, native);
  // Folders are refused here; they go through RemoveDirectory.
  if (isDirectory(native)) return fail(ERROR_ACCESS_DENIED);
  if (attributes::isReadOnlyFile(native)) return fail(ERROR_ACCESS_DENIED);
  if (deleteDenied(native)) return fail(ERROR_SHARING_VIOLATION);
  if (::unlink(native.c_str()) != 0) return failWithErrno(errno, native);
  attributes::forget(native);
  return TRUE;
}

BOOL copyData(const stdfs::path& from, const stdfs::path& to, bool failIfExists) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failWithErrno(errno, from);
  struct stat st;
  // Asks the open descriptor rather than the path, so the type and mode belong to the very file
  // being copied.
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return fail(ERROR_ACCESS_DENIED);
  }
  // Written under a temporary name and renamed, so the target is never seen half copied.
  stdfs::path tmp = temporaryBeside(to);
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return failWithErrno(error, to);
  }
  char buffer[65536];
  bool ok = true;
  int error = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) ok = false, error = errno;
      break;
    }
    // write() may take only part of the block, so the rest is offered again from where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        error = errno;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // Some file systems report a failed write only at close, so a failure here also spoils the copy.
  // An earlier error is kept, as it is the real cause.
  if (::close(out) != 0 && ok) ok = false, error = errno;
  if (ok) {
    // copyFile has already looked for the target, but one may have appeared during the copy;
    // link() catches that, while rename() would replace it. After link() the data has two names,
    // so the temporary one is removed whether or not the link succeeded.
    if (failIfExists) {
      // link() refuses an existing target atomically.
      if (::link(tmp.c_str(), to.c_str()) != 0) {
        error = errno;
        ok = false;
      }
      ::unlink(tmp.c_str());
    } else if (::rename(tmp.c_str(), to.c_str()) != 0) {
      error = errno;
      ok = false;
    }
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    if (error == EEXIST) return fail(ERROR_FILE_EXISTS);
    return fail(error == ENOSPC ? ERROR_DISK_FULL : errorFromErrno(error, to));
  }
  // The copy carries the source's attributes, as on Windows.
  if (auto recorded = attributes::recorded(from))
    attributes::record(to, *recorded);
  else
    attributes::forget(to);
  return TRUE;
}

BOOL copyFile(const stdfs::path& from, const stdfs::path& to, bool failIfExists) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (!present(from)) return failWithErrno(ENOENT, from);
  // These early answers spare a useless copy and protect a read-only target, which rename() would
  // replace without asking.
  if (present(to)) {
    if (failIfExists) return fail(ERROR_FILE_EXISTS);
    if (isDirectory(to) || attributes::isReadOnlyFile(to)) return fail(ERROR_ACCESS_DENIED);
  }
  return copyData(from, to, failIfExists);
}

BOOL moveFile(const stdfs::path& from, const stdfs::path& to, DWORD flags) {
  if (from.empty() || to.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (!present(from)) return failWithErrno(ENOENT, from);
  // Compares the spelling only, after removing "." and "..": "a/./b" and "a/b" are the same, and
  // such a move needs no MOVEFILE_REPLACE_EXISTING.
  const bool sameFile = from.lexically_normal() == to.lexically_normal();
  if (present(to) && !sameFile) {
    // A case-only rename finds the source itself as the target.
    struct stat a, b;
    const bool alias = ::stat(from.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 &&
                       a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    if (!alias) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
      if (isDirectory(to) || attributes::isReadOnlyFile(to)) return fail(ERROR_ACCESS_DENIED);
      // Replacing the target takes its name away just as a delete would, so an open that denies
      // deleting blocks it.
      if (deleteDenied(to)) return fail(ERROR_SHARING_VIOLATION);
    }
  }
  if (deleteDenied(from)) return fail(ERROR_SHARING_VIOLATION);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // rename() cannot cross file systems, so a file is copied and the source removed only after
    // the copy succeeded. A folder is not copied; its EXDEV goes through the general mapping and
    // gives ERROR_ACCESS_DENIED.
    if (error == EXDEV && !isDirectory(from)) {
      if (!(flags & MOVEFILE_COPY_ALLOWED)) return fail(ERROR_NOT_SAME_DEVICE);
      if (!copyData(from, to, false)) return FALSE;
      ::unlink(from.c_str());
      attributes::forget(from);
      return TRUE;
    }
    // The source was seen a moment ago, so ENOENT is taken to mean the target's folder, and the
    // choice between error 2 and 3 is made from that path.
    return failWithErrno(error, error == ENOENT ? to : from);
  }
  attributes::move(from, to);
  return TRUE;
}

stdfs::path nativeW(LPCWSTR name) {
  return toNativeW({name, base::wideLength(name)});
}

}  // namespace
}  // namespace pallux::fs

using namespace pallux::fs;

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return deleteFile(toNative(fileName));
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName) {
  if (fileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return deleteFile(nativeW(fileName));
}

BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
  // Null names are caught in MoveFileExA. Without the replace flag, an existing other file makes
  // the move fail.
  return MoveFileExA(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  if (existingFileName == nullptr || newFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return moveFile(nativeW(existingFileName), nativeW(newFileName), MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  if (existingFileName == nullptr || newFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return moveFile(toNative(existingFileName), toNative(newFileName), flags);
}

BOOL WINAPI CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
  if (existingFileName == nullptr || newFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // BOOL is an integer, so any nonzero value counts as true.
  return copyFile(toNative(existingFileName), toNative(newFileName), failIfExists != FALSE);
}

BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  if (existingFileName == nullptr || newFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  return copyFile(nativeW(existingFileName), nativeW(newFileName), failIfExists != FALSE);
}
