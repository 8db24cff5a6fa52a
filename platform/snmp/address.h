// Agent addresses as text, as entities name them: "a.b.c.d" or "a.b.c.d:port".
#pragma once

#include <cstdint>
#include <string_view>

namespace pallux::snmp {

inline constexpr std::uint16_t kAgentPort = 161;

// The IPv4 address (network order) and the port (kAgentPort when none is given) of the text;
// false unless it is exactly that form: four decimal numbers of 0 to 255 without leading zeros,
// then optionally ":" and a port of 1 to 65535 in at most five digits.
bool parseAgentAddress(std::string_view text, std::uint32_t* address, std::uint16_t* port);

}  // namespace pallux::snmp
