// What trap registration, the trap-destination table and the trap decoder share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "snmp/snmpstat.h"
#include "snmp/src/engine.h"

namespace pallux::snmp {

// An IPX address: the 4-octet network number, then the 6-octet node address.
using IpxOctets = std::array<std::uint8_t, 10>;

// "NNNNNNNN?HHHHHHHHHHHH": 8 hexadecimal digits, one separator of any kind, 12 hexadecimal
// digits (either case). Anything else is no address.
PALLUX_API std::optional<IpxOctets> parseIpxAddress(const std::string& text);

// The community the trap-destination table is read and written with: the machine setting
// "SNMP" "WriteCommunity" (kWriteCommunitySection / kWriteCommunityKey), "plovtas" when unset.
inline constexpr const char* kWriteCommunitySection = "SNMP";
inline constexpr const char* kWriteCommunityKey = "WriteCommunity";
inline constexpr const char* kDefaultWriteCommunity = "plovtas";
std::string writeCommunity();

}  // namespace pallux::snmp
