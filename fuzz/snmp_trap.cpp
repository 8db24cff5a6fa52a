// Trap packets as the trap helper hands them on: the kind byte, the sender's address and port,
// then the datagram; a trap of either version is brought to the second version's form and its
// trap OID read, as a session's trap registration does.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/snmp/ber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 7;  // 'T', IPv4 address, port
  if (size < kHeader || data[0] != 'T') return 0;
  auto message = pallux::snmp::decode(std::span(data + kHeader, size - kHeader));
  if (!message) return 0;
  if (message->pdu.type != pallux::snmp::kTrapV1 && message->pdu.type != pallux::snmp::kTrapV2)
    return 0;
  const auto pdu = pallux::snmp::toV2Form(message->pdu);
  if (pdu.varBinds.size() >= 2) (void)pallux::snmp::oidToString(pdu.varBinds[1].value.oid);
  (void)pallux::snmp::encode(*message);
  return 0;
}
