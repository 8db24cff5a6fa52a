// The channel between winsnmph and the processes whose sessions registered for traps: a
// SOCK_SEQPACKET Unix socket in the root's run folder. winsnmph sends every trap datagram it
// takes on the trap port to every connected process as one packet: the kind byte 'T', the
// sender's IPv4 address (4 octets, network order), its UDP port (2 octets, big-endian), then the
// datagram as received. A process stays connected while it wants traps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pallux::snmp {

inline constexpr char kTrapFrameKind = 'T';
inline constexpr std::size_t kTrapFrameHeader = 7;
inline constexpr std::size_t kMaxDatagram = 65507;

// Readiness bytes winsnmph writes on its --ready-fd: listening, another instance already owns
// the channel, or the trap port could not be taken.
inline constexpr char kReadyListening = 'R';
inline constexpr char kReadyBusy = 'B';
inline constexpr char kReadyPortFailed = 'E';

inline constexpr std::uint16_t kDefaultTrapPort = 162;

std::filesystem::path trapSocketPath(const std::filesystem::path& root);
std::filesystem::path trapLockPath(const std::filesystem::path& root);

}  // namespace pallux::snmp
