#include "platform/spooler/job_delivery.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/strings.h"
#include "platform/fs/errors.h"
#include "platform/fs/path.h"
#include "platform/spooler/spooler_internal.h"
#include "platform/spooler/winspool.h"

namespace pallux::spooler::detail {
namespace {

namespace stdfs = std::filesystem;

// A peer that stops reading must not hold a job forever.
constexpr int kSendTimeoutSeconds = 30;
constexpr int kDrainTimeoutSeconds = 10;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports whether the close succeeded (a deferred write error shows here).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

DeliveryResult failure(DWORD error, std::string message) {
  DeliveryResult result;
  result.error = error;
  result.message = std::move(message);
  return result;
}

std::string errnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Copies the job file to a file within the kernel, the bytes never passing through here;
// `taken` is false, nothing copied, when the kernel cannot (another file system, a device).
bool copyInKernel(int in, int out, int* error, bool* taken) {
  *taken = false;
  for (;;) {
    const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      if (!*taken && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP || errno == EBADF))
        return false;
      *error = errno;
      *taken = true;
      return false;
    }
    if (put == 0) {
      *taken = true;
      return true;
    }
    *taken = true;
  }
}

// Copies the job file to a descriptor; errno of the failing call in *error.
bool copyFile(int in, int out, bool socket, int* error) {
  if (!socket) {
    bool done = false;
    const bool ok = copyInKernel(in, out, error, &done);
    if (done) return ok;
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      return false;
    }
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = socket ? ::send(out, buffer + done, got - done, MSG_NOSIGNAL)
                           : ::write(out, buffer + done, got - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *error = put < 0 ? errno : EIO;
        return false;
      }
      done += put;
    }
  }
}

DeliveryResult writeToFile(const std::string& jobFile, const std::string& target) {
  stdfs::path path = target.front() == '/' ? stdfs::path(target) : pallux::fs::toNative(target);
  Fd in(::open(jobFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return failure(ERROR_FILE_NOT_FOUND, "job file: " + errnoText(errno));
  // The port's file is replaced by each job.
  Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) {
    int error = errno;
    return failure(pallux::fs::errorFromErrno(error, path),
                   path.string() + ": " + errnoText(error));
  }
  int error = 0;
  if (!copyFile(in.get(), out.get(), false, &error) || !out.close()) {
    if (error == 0) error = errno;
    return failure(error == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT,
                   path.string() + ": " + errnoText(error));
  }
  DeliveryResult result;
  result.printed = true;
  return result;
}

// "host:port", "[v6 address]:port".
bool splitHostPort(const std::string& target, std::string& host, std::string& port) {
  std::size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == target.size()) return false;
  host = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return false;
  long number = std::stol(port);
  return !host.empty() && number > 0 && number <= 65535;
}

DeliveryResult keepIn(const std::string& jobFile, const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  stdfs::path kept = folder / stdfs::path(jobFile).filename();
  // The job file name holds the job id, unique in this spooler: never overwrite another job.
  if (::link(jobFile.c_str(), kept.c_str()) != 0) {
    int error = errno;
    return failure(pallux::fs::errorFromErrno(error, kept),
                   kept.string() + ": " + errnoText(error));
  }
  ::unlink(jobFile.c_str());
  DeliveryResult result;
  result.keptFile = kept.string();
  return result;
}

}  // namespace

DeliveryResult sendToTcp(const std::string& jobFile, const std::string& target) {
  std::string host, port;
  if (!splitHostPort(target, host, port))
    return failure(ERROR_BAD_NETPATH, "not a host:port target: " + target);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses); rc != 0)
    return failure(ERROR_BAD_NETPATH, target + ": " + ::gai_strerror(rc));
  Fd socket;
  int error = ECONNREFUSED;
  for (addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
    Fd s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (s.get() < 0) {
      error = errno;
      continue;
    }
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) {
      socket.reset(s.release());
      break;
    }
    error = errno;
  }
  ::freeaddrinfo(addresses);
  if (socket.get() < 0)
    return failure(error == ETIMEDOUT || error == EINPROGRESS ? ERROR_TIMEOUT : ERROR_BAD_NETPATH,
                   target + ": " + errnoText(error));
  Fd in(::open(jobFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return failure(ERROR_FILE_NOT_FOUND, "job file: " + errnoText(errno));
  error = 0;
  if (!copyFile(in.get(), socket.get(), true, &error) || ::shutdown(socket.get(), SHUT_WR) != 0) {
    if (error == 0) error = errno;
    return failure(error == EAGAIN || error == EWOULDBLOCK ? ERROR_TIMEOUT : ERROR_WRITE_FAULT,
                   target + ": " + errnoText(error));
  }
  // Read until the peer closes: closing with its replies unread would reset the connection
  // and could cut off the end of the job on the peer's side.
  timeval drainTimeout{kDrainTimeoutSeconds, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &drainTimeout, sizeof drainTimeout);
  char reply[4096];
  while (::recv(socket.get(), reply, sizeof reply, 0) > 0) {
  }
  DeliveryResult result;
  result.printed = true;
  return result;
}

DeliveryResult deliverJob(const std::string& jobFile, const std::string& portName,
                          const std::string& outputFile) {
  DeliveryResult result;
  if (!outputFile.empty()) {
    result = writeToFile(jobFile, outputFile);
  } else {
    PortRecord port;
    if (findPort(toAnsi(portName), port) != ERROR_SUCCESS)
      return failure(ERROR_UNKNOWN_PORT, "unknown port: " + portName);
    if (pallux::base::equalsNoCase(port.monitor, kLocalPortMonitor)) {
      // A local port without a file to write keeps the job file for whoever collects it.
      if (port.target.empty()) {
        result.keptFile = jobFile;
        return result;
      }
      result = writeToFile(jobFile, fromAnsi(port.target.c_str()));
    } else if (pallux::base::equalsNoCase(port.monitor, kTcpPortMonitor)) {
      result = sendToTcp(jobFile, fromAnsi(port.target.c_str()));
    } else if (pallux::base::equalsNoCase(port.monitor, kBroadcastPortMonitor)) {
      // The broadcast monitor lives outside this system; it collects the jobs left here.
      return keepIn(jobFile, stdfs::path(pallux::spooler::spoolFolder()) / "broadcast");
    } else {
      return failure(ERROR_UNKNOWN_PORT, "no monitor for port " + portName + ": " + port.monitor);
    }
  }
  if (result.error == ERROR_SUCCESS) ::unlink(jobFile.c_str());
  return result;
}

}  // namespace pallux::spooler::detail
