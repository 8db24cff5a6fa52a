/*
 * Reads an agent address in one pass from left to right, without allocating, and writes the
 * results only once the whole text has been accepted.
 */
#include "platform/snmp/address.h"

#include <arpa/inet.h>

namespace pallux::snmp {

bool parseAgentAddress(std::string_view text, std::uint32_t* address, std::uint16_t* port) {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto digit = [&](const char* at) { return at < end && *at >= '0' && *at <= '9'; };
  std::uint32_t ip = 0;
  for (int part = 0; part < 4; ++part) {
    if (part != 0 && (p == end || *p++ != '.')) return false;
    if (!digit(p)) return false;
    unsigned value = static_cast<unsigned>(*p++ - '0');
    if (value != 0) {  // "0" stands alone: no leading zeros
      for (int more = 0; more < 2 && digit(p); ++more)
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
    }
    // A digit still waiting here means a leading zero ("01") or a fourth digit ("1234").
    if (value > 255 || digit(p)) return false;
    ip = (ip << 8) | value;
  }
  std::uint32_t portValue = kAgentPort;
  if (p != end) {
    // At most five digits are left after the colon, so portValue stays below 100000 and cannot
    // overflow before the range check.
    if (*p++ != ':' || p == end || end - p > 5) return false;
    portValue = 0;
    for (; p != end; ++p) {
      if (*p < '0' || *p > '9') return false;
      portValue = portValue * 10 + static_cast<std::uint32_t>(*p - '0');
    }
    if (portValue == 0 || portValue > 65535) return false;
  }
  *address = htonl(ip);
  *port = static_cast<std::uint16_t>(portValue);
  return true;
}

}  // namespace pallux::snmp
