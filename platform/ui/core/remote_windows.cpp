#include "platform/ui/core/remote_windows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/fs/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/fs/root.h"
#include "platform/ui/core/copydata.h"

namespace pallux::ui::detail {
namespace {

namespace sfs = std::filesystem;

// ---- wire format -------------------------------------------------------------------------
// Request and reply: u32 magic, u32 kind or status, u32 payload length, payload (little-endian).
constexpr std::uint32_t kMagic = 0x4D575850;  // "PXWM"
constexpr std::uint32_t kFind = 1;
constexpr std::uint32_t kCopyData = 2;
constexpr std::uint32_t kOk = 0;
constexpr std::uint32_t kNoWindow = 1;
constexpr std::uint32_t kBadRequest = 2;
constexpr std::uint32_t kMaxPayload = 64u << 20;
// How long a search waits for a process that does not answer.
constexpr int kFindTimeoutSeconds = 5;

void putText(std::string& out, const std::optional<std::string>& text) {
  out += static_cast<char>(text ? 1 : 0);
  base::appendLe32(out, text ? static_cast<std::uint32_t>(text->size()) : 0);
  if (text) out += *text;
}

struct Reader {
  std::string_view data;
  bool ok = true;
  std::uint8_t u8() {
    std::optional<std::uint8_t> value;
    if (!data.empty()) value = rest()[0];
    return take(value, 1);
  }
  std::uint32_t u32() { return take(base::readLe32(rest(), 0), 4); }
  std::uint64_t u64() { return take(base::readLe64(rest(), 0), 8); }
  std::string bytes(std::size_t n) {
    if (data.size() < n) {
      ok = false;
      return {};
    }
    std::string out(data.substr(0, n));
    data.remove_prefix(n);
    return out;
  }
  std::optional<std::string> text() {
    bool present = u8() != 0;
    auto n = static_cast<std::size_t>(u32());
    std::string t = bytes(n);
    if (!present) return std::nullopt;
    return t;
  }

 private:
  std::span<const std::uint8_t> rest() const {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
  }
  // The value read, consumed; 0 and the reader failed when too few bytes are left.
  template <class T>
  T take(std::optional<T> value, std::size_t size) {
    if (!value) {
      ok = false;
      return 0;
    }
    data.remove_prefix(size);
    return *value;
  }
};

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd, buffer + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool sendFrame(int fd, std::uint32_t code, const std::string& payload) {
  std::string frame;
  base::appendLe32(frame, kMagic);
  base::appendLe32(frame, code);
  base::appendLe32(frame, static_cast<std::uint32_t>(payload.size()));
  return writeAll(fd, frame + payload);
}

bool receiveFrame(int fd, std::uint32_t& code, std::string& payload) {
  char header[12];
  if (!readAll(fd, header, sizeof header)) return false;
  Reader r{std::string_view(header, sizeof header)};
  if (r.u32() != kMagic) return false;
  code = r.u32();
  auto length = r.u32();
  if (length > kMaxPayload) return false;
  payload.resize(length);
  return length == 0 || readAll(fd, payload.data(), length);
}

// The user of the process at the other end of a connected socket.
std::optional<uid_t> peerUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// ---- the run folder and the slots ---------------------------------------------------------

sfs::path socketPath(const sfs::path& folder, std::uint32_t slot) {
  return folder / (std::to_string(slot) + ".sock");
}
sfs::path lockPath(const sfs::path& folder, std::uint32_t slot) {
  return folder / (std::to_string(slot) + ".lock");
}

// The folder exists, is ours and only ours (mode 0700); a folder of another user, or one that
// others can enter, is not used.
bool prepareFolder(const sfs::path& folder) {
  std::error_code ec;
  sfs::create_directories(folder, ec);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// Takes the lock of one slot; the descriptor, or -1 when another live process holds it.
int lockSlot(const sfs::path& folder, std::uint32_t slot) {
  int fd = ::open(lockPath(folder, slot).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenOn(const sfs::path& path) {
  sockaddr_un a{};
  std::string p = path.string();
  if (p.size() >= sizeof a.sun_path) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  ::unlink(p.c_str());  // a socket left by a dead holder of the slot
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(p.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connectTo(const sfs::path& path, int& error) {
  sockaddr_un a{};
  std::string p = path.string();
  error = ENAMETOOLONG;
  if (p.size() >= sizeof a.sun_path) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket nobody listens on whose slot lock is free belongs to a process that died: it goes.
void removeIfDead(const sfs::path& folder, std::uint32_t slot) {
  int fd = lockSlot(folder, slot);
  if (fd < 0) return;
  ::unlink(socketPath(folder, slot).c_str());
  ::close(fd);
}

// ---- this process's publication ----------------------------------------------------------

struct Publication {
  sfs::path root;
  sfs::path folder;
  int lockFd = -1;
  int listenFd = -1;
};

std::mutex publicationMutex;
std::uint32_t processSlot = 0;
std::optional<Publication> current;  // guarded by publicationMutex

// The first top-level window of this process with the class (any case) and title (exact);
// null texts match anything. Texts are UTF-8 here.
std::uint32_t findLocal(const std::optional<std::string>& cls,
                        const std::optional<std::string>& title) {
  for (const auto& w : windowSnapshot()) {
    std::lock_guard lock(w->mutex);
    // Top-level windows only (owned ones too: their parent is their owner).
    if ((w->style & WS_CHILD) != 0 || w->destroying) continue;
    if (cls && !base::equalsNoCase(*cls, w->className)) continue;
    if (title && base::utf16ToUtf8(w->text) != *title) continue;
    return w->handle;
  }
  return 0;
}

void serveConnection(int fd) {
  Fd conn(fd);
  std::optional<uid_t> user = peerUser(fd);
  if (!user || *user != ::geteuid()) {
    OutputDebugStringA("windows: refused a connection from another user\n");
    return;
  }
  std::uint32_t kind = 0;
  std::string payload;
  if (!receiveFrame(fd, kind, payload)) return;
  Reader r{payload};
  if (kind == kFind) {
    auto cls = r.text();
    auto title = r.text();
    if (!r.ok) {
      sendFrame(fd, kBadRequest, {});
      return;
    }
    std::string answer;
    base::appendLe32(answer, findLocal(cls, title));
    sendFrame(fd, kOk, answer);
    return;
  }
  if (kind == kCopyData) {
    auto handle = r.u32();
    auto wParam = static_cast<WPARAM>(r.u64());
    auto dwData = static_cast<ULONG_PTR>(r.u64());
    auto size = static_cast<std::size_t>(r.u32());
    std::string data = r.bytes(size);
    if (!r.ok) {
      sendFrame(fd, kBadRequest, {});
      return;
    }
    HWND hwnd = toHwnd(handle);
    if (!findWindow(hwnd)) {
      sendFrame(fd, kNoWindow, {});
      return;
    }
    COPYDATASTRUCT cds{dwData, static_cast<DWORD>(data.size()),
                       data.empty() ? nullptr : data.data()};
    LRESULT result = SendMessageA(hwnd, WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&cds));
    std::string answer;
    base::appendLe64(answer, static_cast<std::uint64_t>(result));
    sendFrame(fd, kOk, answer);
    return;
  }
  sendFrame(fd, kBadRequest, {});
}

// Accepts until the listening socket is shut down (the root changed); then closes it.
void serve(int listenFd) {
  while (true) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // A window's thread may take its time over a copy-data message; searches by others must
    // not wait for it.
    std::thread(serveConnection, fd).detach();
  }
  ::close(listenFd);
}

void closePublication(Publication& p) {
  if (p.listenFd >= 0) {
    ::unlink(socketPath(p.folder, processSlot).c_str());
    ::shutdown(p.listenFd, SHUT_RDWR);  // the serving thread closes it
  }
  if (p.lockFd >= 0) ::close(p.lockFd);
}

std::uint32_t preferredSlot() {
  return static_cast<std::uint32_t>(::getpid()) % (kSlotCount - 1) + 1;
}

}  // namespace

sfs::path windowsRunFolder(const sfs::path& root) {
  return root / "run" / "windows";
}

std::uint32_t firstWindowHandle() {
  std::lock_guard lock(publicationMutex);
  // The first free slot on the current root from one that depends on the process id (so
  // processes that moved between roots rarely meet on the same number).
  sfs::path root = pallux::fs::root();
  sfs::path folder = windowsRunFolder(root);
  std::uint32_t start = preferredSlot();
  processSlot = start;
  if (prepareFolder(folder)) {
    for (std::uint32_t i = 0; i < kSlotCount - 1; ++i) {
      std::uint32_t slot = (start - 1 + i) % (kSlotCount - 1) + 1;
      int fd = lockSlot(folder, slot);
      if (fd >= 0) {
        processSlot = slot;
        current = Publication{root, folder, fd, -1};
        break;
      }
    }
  }
  return (processSlot << kSlotShift) | 0x10;
}

void publishWindows() {
  std::lock_guard lock(publicationMutex);
  sfs::path root = pallux::fs::root();
  if (current && current->root == root && current->listenFd >= 0) return;
  if (current && current->root != root) {
    closePublication(*current);
    current.reset();
  }
  if (!current) {
    sfs::path folder = windowsRunFolder(root);
    if (!prepareFolder(folder)) return;
    int fd = lockSlot(folder, processSlot);
    if (fd < 0) {
      OutputDebugStringA("windows: the process's slot is taken on this root\n");
      return;
    }
    current = Publication{root, folder, fd, -1};
  }
  current->listenFd = listenOn(socketPath(current->folder, processSlot));
  if (current->listenFd < 0) return;
  std::thread(serve, current->listenFd).detach();
}

namespace {

// One request to the process of a slot; the reply's status and payload, or nothing when the
// process is not there, belongs to another user or broke off.
std::optional<std::pair<std::uint32_t, std::string>> ask(std::uint32_t slot, std::uint32_t kind,
                                                         const std::string& payload,
                                                         bool waitForever) {
  sfs::path folder = windowsRunFolder(pallux::fs::root());
  int error = 0;
  Fd conn(connectTo(socketPath(folder, slot), error));
  if (conn.fd < 0) {
    if (error == ECONNREFUSED) removeIfDead(folder, slot);
    return std::nullopt;
  }
  std::optional<uid_t> user = peerUser(conn.fd);
  if (!user || *user != ::geteuid()) {
    OutputDebugStringA("windows: refused the socket of another user\n");
    return std::nullopt;
  }
  if (!waitForever) {
    timeval tv{kFindTimeoutSeconds, 0};
    ::setsockopt(conn.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  if (!sendFrame(conn.fd, kind, payload)) return std::nullopt;
  std::uint32_t status = 0;
  std::string reply;
  if (!receiveFrame(conn.fd, status, reply)) return std::nullopt;
  return std::make_pair(status, reply);
}

// The slots with a socket in the run folder, in order.
std::vector<std::uint32_t> publishedSlots() {
  std::vector<std::uint32_t> out;
  std::error_code ec;
  for (const auto& entry : sfs::directory_iterator(windowsRunFolder(pallux::fs::root()), ec)) {
    if (entry.path().extension() != ".sock") continue;
    std::string stem = entry.path().stem().string();
    if (stem.empty() || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    unsigned long slot = std::stoul(stem);
    if (slot > 0 && slot < kSlotCount) out.push_back(static_cast<std::uint32_t>(slot));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::uint32_t ownSlot() {
  windowSnapshot();  // makes the window table, which picks the slot
  std::lock_guard lock(publicationMutex);
  return processSlot;
}

HWND findAnywhere(const std::optional<std::string>& cls, const std::optional<std::string>& title) {
  std::uint32_t own = ownSlot();
  if (std::uint32_t local = findLocal(cls, title)) return toHwnd(local);
  std::string payload;
  putText(payload, cls);
  putText(payload, title);
  for (std::uint32_t slot : publishedSlots()) {
    if (slot == own) continue;
    auto reply = ask(slot, kFind, payload, false);
    if (!reply || reply->first != kOk) continue;
    Reader r{reply->second};
    auto handle = r.u32();
    // A process answers only with its own windows.
    if (r.ok && handle != 0 && (handle >> kSlotShift) == slot) return toHwnd(handle);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

}  // namespace

LRESULT sendToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::uint32_t handle = handleValue(hwnd);
  std::uint32_t slot = handle >> kSlotShift;
  if (msg != WM_COPYDATA || hwnd == nullptr || slot == 0 || slot >= kSlotCount ||
      slot == ownSlot()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  std::string payload;
  base::appendLe32(payload, handle);
  base::appendLe64(payload, static_cast<std::uint64_t>(wParam));
  base::appendLe64(payload, cds != nullptr ? static_cast<std::uint64_t>(cds->dwData) : 0);
  std::uint32_t size = cds != nullptr && cds->lpData != nullptr ? cds->cbData : 0;
  if (size > kMaxPayload - 64) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  base::appendLe32(payload, size);
  if (size > 0) payload.append(static_cast<const char*>(cds->lpData), size);
  // Synchronous, as within a process: the answer comes when the window's thread has run it.
  auto reply = ask(slot, kCopyData, payload, true);
  if (!reply || reply->first != kOk) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Reader r{reply->second};
  return static_cast<LRESULT>(r.u64());
}

}  // namespace pallux::ui::detail

using namespace pallux::ui::detail;

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
  auto utf8 = [](LPCSTR s) -> std::optional<std::string> {
    if (s == nullptr) return std::nullopt;
    return pallux::base::utf16ToUtf8(pallux::base::ansiToWide(s));
  };
  return findAnywhere(utf8(className), utf8(windowName));
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  auto utf8 = [](LPCWSTR s) -> std::optional<std::string> {
    if (s == nullptr) return std::nullopt;
    return pallux::base::utf16ToUtf8(std::u16string_view(s, pallux::base::wideLength(s)));
  };
  return findAnywhere(utf8(className), utf8(windowName));
}
