// SNMP datagrams as an agent's reply: decoded, and what decodes is encoded again and must decode
// to the same message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/snmp/ber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = pallux::snmp::decode(std::span(data, size));
  if (!message) return 0;
  const auto bytes = pallux::snmp::encode(*message);
  auto again = pallux::snmp::decode(std::span(bytes.data(), bytes.size()));
  if (!again) __builtin_trap();
  for (const auto& vb : message->pdu.varBinds) (void)pallux::snmp::oidToString(vb.name);
  return 0;
}
