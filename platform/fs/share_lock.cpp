/*
 * Expresses share modes as OFD locks on six marker bytes, three for access and three for denial.
 * An open first asks conflicts() about the marks of others, then leaves its own with mark(). Both
 * steps belong under one Guard, or two opens could each check before the other has marked.
 */
#include "platform/fs/share_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/root.h"

namespace pallux::fs::share {
namespace {

// Bytes at 2^62: beyond any file we write, so the marks never touch data.
constexpr off_t kBase = static_cast<off_t>(1) << 62;
constexpr off_t kAccessByte[3] = {kBase + 1, kBase + 2, kBase + 3};
constexpr off_t kDenyByte[3] = {kBase + 4, kBase + 5, kBase + 6};

bool lockedByOther(int fd, off_t byte) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  // A write lock is probed because it clashes even with read locks; the kernel sets F_UNLCK when
  // nobody holds the byte.
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool shareLock(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  // Read locks coexist, so several opens can mark the same byte.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

Guard::Guard() {
  std::error_code ec;
  std::filesystem::create_directories(root(), ec);
  fd_ = ::open((root() / "share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0)
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

Guard::~Guard() {
  if (fd_ >= 0) ::close(fd_);
}

bool conflicts(int fd, unsigned access, unsigned deny) {
  for (int bit = 0; bit < 3; ++bit) {
    // Someone denies what I want, or someone has what I deny.
    if ((access & (1u << bit)) && lockedByOther(fd, kDenyByte[bit])) return true;
    if ((deny & (1u << bit)) && lockedByOther(fd, kAccessByte[bit])) return true;
  }
  return false;
}

bool mark(int fd, unsigned access, unsigned deny) {
  bool ok = true;
  for (int bit = 0; bit < 3; ++bit) {
    // The call stands before "&& ok" so that one failure does not skip the remaining marks.
    if (access & (1u << bit)) ok = shareLock(fd, kAccessByte[bit]) && ok;
    if (deny & (1u << bit)) ok = shareLock(fd, kDenyByte[bit]) && ok;
  }
  return ok;
}

}  // namespace pallux::fs::share
