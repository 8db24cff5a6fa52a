#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/fs/root.h"
#include "platform/ui/core/winuser.h"
#include "platform/ui/system/synch.h"

namespace {

// The state of one mutex name in this process, shared by all its handles.
struct MutexState {
  std::string name;
  int fd = -1;  // the lock file; -1 for an unnamed mutex
  std::mutex mutex;
  std::condition_variable cv;
  DWORD owner = 0;
  unsigned count = 0;

  ~MutexState() {
    if (fd >= 0) ::close(fd);  // also drops a lock still held
  }
};

struct MutexHandle final : pallux::base::KernelObject {
  std::shared_ptr<MutexState> state;
};

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<MutexState>>& registry() {
  static std::map<std::string, std::weak_ptr<MutexState>> map;
  return map;
}

// Object names may hold any character; the file name keeps the safe ones and escapes the rest.
std::string fileNameFor(const std::string& name) {
  std::string out = "mutex-";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out + ".lock";
}

int openLockFile(const std::string& name, bool create) {
  std::error_code ec;
  auto dir = pallux::fs::root() / "run";
  std::filesystem::create_directories(dir, ec);
  // Every user's monitors share these names, so the files are open to all.
  int fd =
      ::open((dir / fileNameFor(name)).c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd >= 0 && create) ::fchmod(fd, 0666);
  return fd;
}

// Returns the state for the name and whether this process already had it.
std::shared_ptr<MutexState> stateFor(LPCSTR name, bool create, bool* existed) {
  *existed = false;
  if (name == nullptr) {
    if (!create) return nullptr;
    return std::make_shared<MutexState>();
  }
  std::lock_guard lock(registryMutex);
  auto& slot = registry()[name];
  if (auto state = slot.lock()) {
    *existed = true;
    return state;
  }
  // Opening an existing name finds its lock file (a file left by an ended process counts).
  int fd = openLockFile(name, create);
  if (fd < 0) {
    registry().erase(name);
    return nullptr;
  }
  auto state = std::make_shared<MutexState>();
  state->name = name;
  state->fd = fd;
  slot = state;
  return state;
}

HANDLE handleFor(std::shared_ptr<MutexState> state) {
  auto object = std::make_shared<MutexHandle>();
  object->state = std::move(state);
  return pallux::base::addKernelObject(std::move(object));
}

// Takes the cross-process lock; true when taken. The previous owner's pid left in the file
// means it died holding the mutex.
bool lockFile(MutexState& s, DWORD milliseconds, bool* abandoned) {
  if (s.fd < 0) return true;
  if (milliseconds == INFINITE) {
    while (::flock(s.fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (::flock(s.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // flock cannot wait with a time limit: poll at a short period.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  char buf[32];
  ssize_t n = ::pread(s.fd, buf, sizeof buf, 0);
  *abandoned = n > 0;
  char pid[32];
  int len = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
  if (::ftruncate(s.fd, 0) != 0 || ::pwrite(s.fd, pid, static_cast<std::size_t>(len), 0) != len) {
    // The owner mark is only for telling abandonment; the lock itself is held.
  }
  return true;
}

void unlockFile(MutexState& s) {
  if (s.fd < 0) return;
  if (::ftruncate(s.fd, 0) != 0) {
    // A stale owner mark only makes the next taker see an abandoned mutex.
  }
  ::flock(s.fd, LOCK_UN);
}

DWORD acquire(MutexState& s, DWORD milliseconds) {
  DWORD self = GetCurrentThreadId();
  std::unique_lock lock(s.mutex);
  if (s.owner == self) {
    ++s.count;
    return WAIT_OBJECT_0;
  }
  auto free = [&] { return s.owner == 0; };
  if (milliseconds == INFINITE) {
    s.cv.wait(lock, free);
  } else if (!s.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
    return WAIT_TIMEOUT;
  }
  s.owner = self;  // other threads of this process now wait on the condition
  lock.unlock();
  bool abandoned = false;
  bool taken = lockFile(s, milliseconds, &abandoned);
  lock.lock();
  if (!taken) {
    s.owner = 0;
    lock.unlock();
    s.cv.notify_one();
    return WAIT_TIMEOUT;
  }
  s.count = 1;
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

}  // namespace

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  bool existed = false;
  auto state = stateFor(name, true, &existed);
  if (!state) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (initialOwner && !existed) acquire(*state, 0);
  HANDLE handle = handleFor(std::move(state));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  auto state = stateFor(name, false, &existed);
  if (!state) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return handleFor(std::move(state));
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto handle = pallux::base::kernelObject<MutexHandle>(mutex);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MutexState& s = *handle->state;
  std::unique_lock lock(s.mutex);
  if (s.owner != GetCurrentThreadId() || s.count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--s.count == 0) {
    unlockFile(s);
    s.owner = 0;
    lock.unlock();
    s.cv.notify_one();
  }
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto mutex = pallux::base::kernelObject<MutexHandle>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return acquire(*mutex->state, milliseconds);
}
