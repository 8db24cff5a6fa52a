// winsnmph: the WinSNMP trap helper. It owns the trap port (one per machine), takes every trap
// datagram that arrives there and hands it to every process connected on the channel in the
// root's run folder; the processes sort the traps out to their registered sessions. Started by
// the library when a session registers for traps and none runs; it ends when the last process
// leaves (or, started and never joined, after a short wait) unless told to stay.
//
//   winsnmph [--port=N] [--address=A.B.C.D] [--root=DIR] [--ready-fd=N] [--stay]
//
// The port comes from --port, else PALLUX_SNMP_TRAP_PORT, else 162.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/root.h"
#include "platform/snmp/ber.h"
#include "platform/snmp/trap_channel.h"

namespace {

using namespace pallux::snmp;

constexpr int kFirstClientWaitMs = 10000;

struct Options {
  long port = -1;
  std::string address = "0.0.0.0";
  std::string root;
  int readyFd = -1;
  bool stay = false;
};

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (startsWith(a, "--port=")) {
      o->port = std::strtol(a.c_str() + 7, nullptr, 10);
    } else if (startsWith(a, "--address=")) {
      o->address = a.substr(10);
    } else if (startsWith(a, "--root=")) {
      o->root = a.substr(7);
    } else if (startsWith(a, "--ready-fd=")) {
      o->readyFd = static_cast<int>(std::strtol(a.c_str() + 11, nullptr, 10));
    } else if (a == "--stay") {
      o->stay = true;
    } else {
      std::fprintf(stderr, "winsnmph: unknown option %s\n", a.c_str());
      return false;
    }
  }
  if (o->port < 0) {
    const char* env = std::getenv("PALLUX_SNMP_TRAP_PORT");
    o->port = env != nullptr && *env != '\0' ? std::strtol(env, nullptr, 10) : kDefaultTrapPort;
  }
  if (o->port <= 0 || o->port > 65535) {
    std::fprintf(stderr, "winsnmph: bad trap port %ld\n", o->port);
    return false;
  }
  return true;
}

void tellReady(Options& o, char what) {
  if (o.readyFd < 0) return;
  if (::write(o.readyFd, &what, 1) != 1) {
    // The starter went away; nothing to tell.
  }
  ::close(o.readyFd);
  o.readyFd = -1;
}

int bindTrapPort(const Options& o) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(o.port));
  if (::inet_pton(AF_INET, o.address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenChannel(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string p = path.string();
  if (p.size() >= sizeof a.sun_path) {
    ::close(fd);
    return -1;
  }
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  ::unlink(p.c_str());  // left by an instance that died; we hold the lock, so it is not in use
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  ::chmod(p.c_str(), 0666);  // every user's monitors take traps from the one helper
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Options o;
  if (!parseArgs(argc, argv, &o)) return 2;
  std::filesystem::path root = o.root.empty() ? pallux::fs::root() : std::filesystem::path(o.root);
  std::error_code ec;
  std::filesystem::create_directories(root / "run", ec);

  // One helper per root: the lock says who owns the channel and the port.
  int lockFd = ::open(trapLockPath(root).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    tellReady(o, kReadyBusy);
    return 0;
  }
  // The owner's pid in the lock file, for whoever needs to find the helper.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lockFd, 0) != 0 || ::write(lockFd, pid.data(), pid.size()) < 0) {
    // Only informative.
  }
  int trapFd = bindTrapPort(o);
  if (trapFd < 0) {
    std::fprintf(stderr, "winsnmph: cannot take the trap port %s:%ld: %s\n", o.address.c_str(),
                 o.port, std::strerror(errno));
    tellReady(o, kReadyPortFailed);
    return 1;
  }
  std::filesystem::path socketPath = trapSocketPath(root);
  int listenFd = listenChannel(socketPath);
  if (listenFd < 0) {
    std::fprintf(stderr, "winsnmph: cannot listen on %s\n", socketPath.c_str());
    tellReady(o, kReadyBusy);
    return 1;
  }
  tellReady(o, kReadyListening);

  std::vector<int> clients;
  bool hadClient = false;
  std::vector<std::uint8_t> frame(kTrapFrameHeader + kMaxDatagram);
  for (;;) {
    std::vector<pollfd> fds{{trapFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
    for (int c : clients) fds.push_back(pollfd{c, POLLIN, 0});
    int timeout = (!hadClient && !o.stay) ? kFirstClientWaitMs : -1;
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready == 0) break;  // nobody came
    if (ready < 0) continue;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        clients.push_back(c);
        hadClient = true;
      }
    }
    // Clients send nothing; readable means they left.
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char b;
      if (::recv(fds[i].fd, &b, 1, MSG_DONTWAIT) <= 0) {
        ::close(fds[i].fd);
        std::erase(clients, fds[i].fd);
      }
    }
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      ssize_t n = ::recvfrom(trapFd, frame.data() + kTrapFrameHeader, kMaxDatagram, 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLen);
      // Only traps are passed on; anything else on the port is dropped here.
      auto message =
          n > 0 ? decode(std::span(frame.data() + kTrapFrameHeader, static_cast<std::size_t>(n)))
                : std::nullopt;
      if (message && (message->pdu.type == kTrapV1 || message->pdu.type == kTrapV2)) {
        frame[0] = static_cast<std::uint8_t>(kTrapFrameKind);
        std::memcpy(&frame[1], &from.sin_addr.s_addr, 4);
        std::uint16_t port = ntohs(from.sin_port);
        frame[5] = static_cast<std::uint8_t>(port >> 8);
        frame[6] = static_cast<std::uint8_t>(port);
        std::size_t len = kTrapFrameHeader + static_cast<std::size_t>(n);
        for (int c : clients) ::send(c, frame.data(), len, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
    }
    if (hadClient && clients.empty() && !o.stay) break;
  }
  ::unlink(socketPath.c_str());
  return 0;
}
