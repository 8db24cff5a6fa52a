/*
 * Implements Win32 file handles on top of POSIX descriptors. An open checks its arguments and the
 * recorded read-only attribute, opens the descriptor, settles the share mode and only then
 * truncates, before wrapping the descriptor in a kernel object. The other calls look that object
 * up from the handle, check the access granted at open, and work on its descriptor. Calls that use
 * or move the file pointer hold the object's mutex, since the pointer belongs to the descriptor
 * and is common to its users.
 */
#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/security.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/errors.h"
#include "platform/fs/path.h"
#include "platform/fs/share_lock.h"

namespace stdfs = std::filesystem;

namespace pallux::fs {
namespace {

constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
// The creation flags carry attributes and FILE_FLAG_ bits in one value; this mask picks out the
// attributes worth storing. NORMAL is left out because it only says that no other is set.
constexpr DWORD kRecordedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_TEMPORARY;

// Owns the descriptor of one open file and closes it when the last reference goes. The access
// flags are fixed at open and checked by the calls, since the descriptor itself may allow more: a
// write-only open normally holds an O_RDWR descriptor.
class FileObject : public base::KernelObject {
 public:
  FileObject(int fd, stdfs::path native, bool canRead, bool canWrite, bool deleteOnClose)
      : fd(fd),
        native(std::move(native)),
        canRead(canRead),
        canWrite(canWrite),
        deleteOnClose(deleteOnClose) {}
  ~FileObject() override {
    // With delete-on-close the name and its attribute record go first, while the descriptor is
    // still open; the data itself lives until the last descriptor on it is closed.
    if (deleteOnClose) {
      ::unlink(native.c_str());
      attributes::forget(native);
    }
    ::close(fd);
  }

  const int fd;
  const stdfs::path native;
  const bool canRead;
  const bool canWrite;
  const bool deleteOnClose;
  std::mutex mutex;  // the file pointer is shared by the handle's users
};

// The shared pointer keeps the object, and so its descriptor, alive for the whole call even if
// another thread closes the handle meanwhile.
std::shared_ptr<FileObject> fileFor(HANDLE handle) {
  auto file = base::kernelObject<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// Reduces generic and specific access bits to the three kinds the share check knows. GENERIC_ALL
// yields all three; a request with none of these bits yields 0, and createFile then skips the
// share check.
unsigned shareAccess(DWORD desired) {
  unsigned access = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | kFileReadData)) access |= share::kRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData))
    access |= share::kWrite;
  if (desired & (DELETE | GENERIC_ALL)) access |= share::kDelete;
  return access;
}

HANDLE failHandle(DWORD code) {
  SetLastError(code);
  return INVALID_HANDLE_VALUE;
}

HANDLE createFile(const stdfs::path& native, DWORD desiredAccess, DWORD shareMode,
                  LPSECURITY_ATTRIBUTES securityAttributes, DWORD disposition, DWORD flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return failHandle(ERROR_INVALID_PARAMETER);
  const unsigned access = shareAccess(desiredAccess);
  const bool wantRead = (access & share::kRead) != 0;
  const bool wantWrite = (access & share::kWrite) != 0;
  // Truncating needs write access; the request is refused before anything is opened.
  if (disposition == TRUNCATE_EXISTING && !wantWrite) return failHandle(ERROR_INVALID_PARAMETER);
  if (native.empty()) return failHandle(ERROR_PATH_NOT_FOUND);

  struct stat st;
  const bool existed = ::stat(native.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return failHandle(ERROR_ACCESS_DENIED);
  // The read-only attribute exists only in the store, so open() would not enforce it.
  // CREATE_ALWAYS counts as a write here whatever access was asked for, because it replaces the
  // contents.
  if (existed && (wantWrite || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
      attributes::isReadOnlyFile(native))
    return failHandle(ERROR_ACCESS_DENIED);

  const mode_t mode = base::grantsEveryoneReadWrite(securityAttributes) ? 0666 : 0644;
  // Write-only opens still read-open the descriptor: the share marks are read locks.
  int openFlags = O_CLOEXEC | (wantWrite ? O_RDWR : O_RDONLY);
  int fd = -1;
  bool created = false;
  switch (disposition) {
    case CREATE_NEW:
      fd = ::open(native.c_str(), openFlags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      fd = ::open(native.c_str(), openFlags);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Opening first and creating with O_EXCL second tells exactly whether this call made the
      // file, which plain O_CREAT would not. If another process creates it in between, EEXIST
      // leads to another try; if it vanishes again, the next round creates it. Eight rounds bound
      // the loop.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = ::open(native.c_str(), openFlags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = ::open(native.c_str(), openFlags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) break;
      }
      break;
  }
  if (fd < 0 && wantWrite && !wantRead && errno == EACCES) {
    // A file we may write but not read: open it write-only, without share marks.
    openFlags = O_CLOEXEC | O_WRONLY;
    fd = ::open(native.c_str(), openFlags | (disposition == CREATE_NEW ? O_CREAT | O_EXCL : 0),
                mode);
  }
  if (fd < 0) {
    const int error = errno;
    return failHandle(error == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(error, native));
  }
  if (access != 0) {
    share::Guard guard;
    // What the caller does not share, it denies: FILE_SHARE_READ alone denies write and delete,
    // and share mode 0 denies all three. The check and the mark sit under one guard, so that two
    // conflicting opens cannot both pass the check before either is marked.
    const unsigned deny = ~shareMode & (share::kRead | share::kWrite | share::kDelete);
    if (share::conflicts(fd, access, deny)) {
      ::close(fd);
      return failHandle(ERROR_SHARING_VIOLATION);
    }
    share::mark(fd, access, deny);
  }
  // The umask may have removed bits from the mode given to open(); fchmod puts 0666 back. A file
  // that already existed keeps its permissions.
  if (created && mode == 0666) ::fchmod(fd, mode);
  // Truncation waits until the share check has passed. With O_TRUNC in the open flags, an open
  // refused for a sharing violation would already have emptied a file someone else is using.
  if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    if (::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      return failHandle(errorFromErrno(error, native));
    }
  }
  if (created || disposition == CREATE_ALWAYS) {
    const DWORD requested = flags & kRecordedAttributes;
    // A new file without special attributes needs no record, since ARCHIVE is what an unrecorded
    // file reports. HIDDEN (0x2) is stored as 0x22. An existing file under CREATE_ALWAYS is
    // recorded even with nothing requested, to overwrite its old attributes.
    if (requested != 0 || !created) attributes::record(native, requested | FILE_ATTRIBUTE_ARCHIVE);
  }
  // From here the object owns the descriptor; the failure paths above had to close it themselves.
  auto object = std::make_shared<FileObject>(fd, native, wantRead, wantWrite,
                                             (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0);
  HANDLE handle = base::addKernelObject(std::move(object));
  // Windows reports an existing file found by the two "always" dispositions.
  SetLastError(!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
}

}  // namespace

// The descriptor is lent, not duplicated: the caller must not close it, and it is good only while
// the file object lives. Unlike fileFor, a failed lookup here sets no last error of its own.
int nativeDescriptor(HANDLE file) {
  auto object = base::kernelObject<FileObject>(file);
  return object ? object->fd : -1;
}

}  // namespace pallux::fs

using pallux::fs::fileFor;
using pallux::fs::FileObject;

// templateFile has no effect on the result.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
  if (fileName == nullptr) return pallux::fs::failHandle(ERROR_INVALID_PARAMETER);
  return pallux::fs::createFile(pallux::fs::toNative(fileName), desiredAccess, shareMode,
                                securityAttributes, creationDisposition, flagsAndAttributes);
}

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
  if (fileName == nullptr) return pallux::fs::failHandle(ERROR_INVALID_PARAMETER);
  return pallux::fs::createFile(
      pallux::fs::toNativeW({fileName, pallux::base::wideLength(fileName)}), desiredAccess,
      shareMode, securityAttributes, creationDisposition, flagsAndAttributes);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead,
                     LPDWORD numberOfBytesRead, LPOVERLAPPED overlapped) {
  // Cleared before any check, so a call that fails early reports 0 bytes rather than whatever the
  // caller's variable held.
  if (numberOfBytesRead != nullptr) *numberOfBytesRead = 0;
  auto object = fileFor(file);
  if (!object) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && numberOfBytesToRead != 0))
    return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  if (!object->canRead) return pallux::fs::fail(ERROR_ACCESS_DENIED);
  std::lock_guard lock(object->mutex);
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  // read() may return less than asked, so it is repeated until the request is filled or the file
  // ends. End of file is a success: asking for 100 bytes with 40 left gives TRUE and 40, and the
  // next call gives TRUE and 0.
  while (total < numberOfBytesToRead) {
    ssize_t n = ::read(object->fd, out + total, numberOfBytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still reported, because the file pointer has already moved
      // past them.
      if (numberOfBytesRead != nullptr) *numberOfBytesRead = total;
      return pallux::fs::fail(ERROR_READ_FAULT);
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (numberOfBytesRead != nullptr) *numberOfBytesRead = total;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
                      LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped) {
  if (numberOfBytesWritten != nullptr) *numberOfBytesWritten = 0;
  auto object = fileFor(file);
  if (!object) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && numberOfBytesToWrite != 0))
    return pallux::fs::fail(ERROR_INVALID_PARAMETER);
  if (!object->canWrite) return pallux::fs::fail(ERROR_ACCESS_DENIED);
  // Held across the whole loop, so a write split into several system calls is not interleaved with
  // another thread's use of the same handle.
  std::lock_guard lock(object->mutex);
  DWORD total = 0;
  const auto* in = static_cast<const char*>(buffer);
  while (total < numberOfBytesToWrite) {
    ssize_t n = ::write(object->fd, in + total, numberOfBytesToWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (numberOfBytesWritten != nullptr) *numberOfBytesWritten = total;
      return pallux::fs::fail(error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL
                                                                 : ERROR_WRITE_FAULT);
    }
    total += static_cast<DWORD>(n);
  }
  if (numberOfBytesWritten != nullptr) *numberOfBytesWritten = total;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh,
                            DWORD moveMethod) {
  auto object = fileFor(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value, so -1 steps back one byte. With
  // one, the low part is taken as unsigned: high 0 and low -1 mean 4294967295 forward, while high
  // -1 and low -1 mean one byte back.
  std::int64_t distance = distanceToMove;
  if (distanceToMoveHigh != nullptr)
    distance = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceToMoveHigh)) << 32) |
        static_cast<std::uint32_t>(distanceToMove));
  int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
               : moveMethod == FILE_CURRENT ? SEEK_CUR
               : moveMethod == FILE_END     ? SEEK_END
                                            : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  std::lock_guard lock(object->mutex);
  off_t current = ::lseek(object->fd, 0, SEEK_CUR);
  // The start is worked out here rather than left to lseek, so a target before the file's
  // beginning gets its own error and leaves the pointer where it was. For example, position 10
  // with distance -11 gives -1 and ERROR_NEGATIVE_SEEK.
  off_t base = whence == SEEK_SET ? 0 : current;
  if (whence == SEEK_END) {
    struct stat st;
    base = ::fstat(object->fd, &st) == 0 ? st.st_size : 0;
  }
  if (base + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // A position past the end is allowed and does not grow the file; only a later write or
  // SetEndOfFile does.
  off_t position = ::lseek(object->fd, base + distance, SEEK_SET);
  if (position < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceToMoveHigh != nullptr)
    *distanceToMoveHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER, so callers tell the two
  // apart by the last error, which must therefore be cleared.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position & 0xFFFFFFFF);
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  auto object = fileFor(file);
  if (!object) return INVALID_FILE_SIZE;
  struct stat st;
  // fstat leaves the file pointer alone, so the mutex is not needed.
  if (::fstat(object->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // Split into two halves: 5368709120 bytes (5 GiB) gives high 1 and low 1073741824. A caller that
  // passes no high pointer gets the low half alone.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  // Cleared for the same reason as in SetFilePointer: a low half of 0xFFFFFFFF is also
  // INVALID_FILE_SIZE.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  auto object = fileFor(file);
  if (!object) return FALSE;
  if (!object->canWrite) return pallux::fs::fail(ERROR_ACCESS_DENIED);
  std::lock_guard lock(object->mutex);
  // The current pointer becomes the file's length, so this cuts or extends; an extended part reads
  // as zeros. The lock keeps the pointer from moving between the query and the truncation.
  off_t position = ::lseek(object->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(object->fd, position) != 0)
    return pallux::fs::failWithErrno(errno, object->native);
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  auto object = fileFor(file);
  if (!object) return FALSE;
  if (!object->canWrite) return pallux::fs::fail(ERROR_ACCESS_DENIED);
  // Waits until the system has passed the file's data to the device; WriteFile alone does not.
  if (::fsync(object->fd) != 0) return pallux::fs::fail(ERROR_WRITE_FAULT);
  return TRUE;
}
