// Helpers shared by the SNMP tests: a loopback UDP peer that speaks through our codec, a free
// port, a hidden window whose queue receives session notifications.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/snmp/ber.h"
#include "platform/snmp/winsnmp.h"
#include "platform/ui/core/winuser.h"

namespace pallux::snmp::testing {

// A UDP socket on 127.0.0.1 and an ephemeral port.
class UdpPeer {
 public:
  UdpPeer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpPeer() { ::close(fd_); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Blocks until a datagram arrives; its sender is remembered for reply().
  std::optional<Message> receive() {
    std::vector<std::uint8_t> buf(65536);
    socklen_t len = sizeof last_;
    ssize_t n =
        ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&last_), &len);
    if (n < 0) return std::nullopt;
    return decode(std::span(buf.data(), static_cast<std::size_t>(n)));
  }
  void reply(const Message& m) { sendBytes(encode(m), last_); }
  void replyBytes(const std::vector<std::uint8_t>& b) { sendBytes(b, last_); }
  void sendTo(const Message& m, std::uint16_t port) { sendBytes(encode(m), loopback(port)); }
  void sendBytes(const std::vector<std::uint8_t>& b, const sockaddr_in& to) {
    ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  sockaddr_in last_{};
};

// A port nobody listens on right now (taken and let go).
inline std::uint16_t freeUdpPort() {
  UdpPeer p;
  return p.port();
}

// A hidden window for session notifications.
inline HWND makeWindow() {
  return CreateWindowExA(0, "EDIT", "snmp test", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Waits for the next message of the window (a notification or a timer). A guard timer ends
// the wait after 10 s of real time, so a lost datagram fails a test instead of hanging it.
inline constexpr UINT_PTR kGuardTimer = 0x7FFF0001;
inline MSG nextMessage(HWND window) {
  SetTimer(window, kGuardTimer, 10000, nullptr);
  MSG m{};
  GetMessageA(&m, window, 0, 0);
  KillTimer(window, kGuardTimer);
  return m;
}

inline smiOID oid(const char* text) {
  smiOID o{};
  SnmpStrToOid(text, &o);
  return o;
}

}  // namespace pallux::snmp::testing
