// This host's address: the first IPv4 address that is not a loopback address (a loopback
// address written into a printer's trap table would be useless). The lookup is one seam.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/fs/debug.h"
#include "snmp/snmpstat.h"
#include "snmp/src/module_state.h"

namespace pallux::snmp {
namespace {

// Reports this machine's name and first non-loopback IPv4 address, in binary and as text. PxcGetIP
// takes a HostInfo from lookUpHost, which runs the installed lookup or, when none is set,
// systemLookup: the host's own name is resolved first, and the network interfaces are scanned only
// when that gives nothing. PxcGetTextIP reduces PxcGetIP's result to one string. The installed
// lookup is the shared state, guarded by gLookupMutex.
constexpr const char* kVersionTag = "Ovra 2.2.2";
constexpr int kSocketsNotReady = 127;
constexpr int kNoAddress = 11004;  // the socket library's "valid name, no address"
constexpr WORD kSocketFailure = 0xFFFF;

std::mutex gLookupMutex;
HostLookup gLookup;

// ntohl brings the first octet to the top byte, so the whole 127 block counts: 0x7F000001 >> 24 is
// 127.
bool isLoopback(std::uint32_t networkOrder) {
  return (ntohl(networkOrder) >> 24) == 127;
}

std::optional<std::uint32_t> firstAddressOfName(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type keeps getaddrinfo from listing an address once per type; AF_INET above makes
  // the sockaddr_in cast valid.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::optional<std::uint32_t> found;
  for (addrinfo* a = list; a != nullptr && !found; a = a->ai_next) {
    auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
    if (!isLoopback(in->sin_addr.s_addr)) found = in->sin_addr.s_addr;
  }
  ::freeaddrinfo(list);
  return found;
}

// Host names often resolve to loopback only; the interfaces then tell the address.
std::optional<std::uint32_t> firstInterfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::uint32_t> found;
  for (ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    if (!isLoopback(in->sin_addr.s_addr)) found = in->sin_addr.s_addr;
  }
  ::freeifaddrs(list);
  return found;
}

HostInfo systemLookup() {
  HostInfo info;
  // gethostname need not terminate a name it cuts; the last byte, kept out of the length passed,
  // stays zero.
  char name[64] = {};
  if (::gethostname(name, sizeof name - 1) != 0) {
    info.haveName = false;
    info.error = errno;
    return info;
  }
  info.name = name;
  info.address = firstAddressOfName(info.name);
  if (!info.address) info.address = firstInterfaceAddress();
  if (!info.address) info.error = kNoAddress;
  return info;
}

// Needs a room of at least 1. Longer text is cut to room - 1 and the rest is zeroed, so no old
// bytes remain after the terminator.
void copyText(char* to, std::size_t room, const std::string& text) {
  std::size_t n = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), n);
  std::memset(to + n, 0, room - n);
}

}  // namespace

void setHostLookup(HostLookup lookup) {
  std::lock_guard lock(gLookupMutex);
  gLookup = std::move(lookup);
}

HostInfo lookUpHost() {
  // The copy lets the lookup run outside the lock, so a slow name query does not hold up
  // setHostLookup.
  HostLookup lookup;
  {
    std::lock_guard lock(gLookupMutex);
    lookup = gLookup;
  }
  return lookup ? lookup() : systemLookup();
}

}  // namespace pallux::snmp

using pallux::snmp::kSocketFailure;

// A result of 0 means the name was read, not that an address exists: without one, addressOrError
// is 0 and address stays empty.
WORD WINAPI PxcGetIP(PxcHostAddress* record) {
  if (record == nullptr) return kSocketFailure;
  try {
    record->versionTag = pallux::snmp::kVersionTag;
    record->hostName[0] = '\0';
    record->address[0] = '\0';
    pallux::snmp::HostInfo info = pallux::snmp::lookUpHost();
    if (!info.started) {
      record->addressOrError = pallux::snmp::kSocketsNotReady;
      return kSocketFailure;
    }
    if (!info.haveName) {
      record->addressOrError = static_cast<std::uint32_t>(info.error);
      return kSocketFailure;
    }
    pallux::snmp::copyText(record->hostName, sizeof record->hostName, info.name);
    if (!info.address) {
      record->addressOrError = 0;
      OutputDebugStringA("GetHostByName failed and returned NULL\n");
      char text[32];
      std::snprintf(text, sizeof text, "error = %d\n", info.error);
      OutputDebugStringA(text);
      return 0;
    }
    record->addressOrError = *info.address;
    in_addr a{};
    a.s_addr = *info.address;
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    pallux::snmp::copyText(record->address, sizeof record->address, dotted);
    return 0;
  } catch (...) {
    record->hostName[0] = '\0';
    record->address[0] = '\0';
    return kSocketFailure;
  }
}

LPSTR WINAPI PxcGetTextIP(LPSTR out) {
  if (out == nullptr) return out;
  PxcHostAddress host{};
  // The result can be ignored: each failure leaves address empty, which becomes "none".
  PxcGetIP(&host);
  if (host.address[0] == '\0')
    std::strcpy(out, "none");
  else
    std::memcpy(out, host.address, std::strlen(host.address) + 1);  // at most 32 bytes
  return out;
}

DWORD WINAPI PxCGetIPX(LPSTR) {
  return 1;
}
