// Our SNMP message codec (BER): SNMPv1 messages for requests, and v1 and v2c messages as they
// arrive from agents. The encoder measures every nested length first and writes into a bounded
// span; the decoder reads from a span, never past its end, and says why it gave up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::snmp {

using Oid = std::vector<std::uint32_t>;

inline constexpr std::size_t kMaxOidLength = 128;

// Tags (the syntax numbers of the interface are the same values).
enum Tag : std::uint8_t {
  kInteger = 0x02,
  kOctetString = 0x04,
  kNull = 0x05,
  kObjectId = 0x06,
  kSequence = 0x30,
  kIpAddress = 0x40,
  kCounter32 = 0x41,
  kGauge32 = 0x42,
  kTimeTicks = 0x43,
  kOpaque = 0x44,
  kCounter64 = 0x46,
  kUInteger32 = 0x47,
  kNoSuchObject = 0x80,
  kNoSuchInstance = 0x81,
  kEndOfMibView = 0x82,
  kGetRequest = 0xA0,
  kGetNextRequest = 0xA1,
  kGetResponse = 0xA2,
  kSetRequest = 0xA3,
  kTrapV1 = 0xA4,
  kGetBulkRequest = 0xA5,
  kInformRequest = 0xA6,
  kTrapV2 = 0xA7,
  kReport = 0xA8,
};

struct Value {
  std::uint8_t syntax = kNull;
  std::int32_t integer = 0;      // kInteger
  std::uint32_t unsigned32 = 0;  // Counter32, Gauge32, TimeTicks, UInteger32
  std::uint64_t counter64 = 0;
  std::vector<std::uint8_t> bytes;  // OCTET STRING, IpAddress (4 octets), Opaque
  Oid oid;

  static Value null() { return Value{}; }
  static Value fromInteger(std::int32_t v) {
    Value x;
    x.syntax = kInteger;
    x.integer = v;
    return x;
  }
  static Value fromUnsigned(std::uint8_t syntax, std::uint32_t v) {
    Value x;
    x.syntax = syntax;
    x.unsigned32 = v;
    return x;
  }
  static Value fromBytes(std::uint8_t syntax, std::vector<std::uint8_t> b) {
    Value x;
    x.syntax = syntax;
    x.bytes = std::move(b);
    return x;
  }
  static Value fromOid(Oid o) {
    Value x;
    x.syntax = kObjectId;
    x.oid = std::move(o);
    return x;
  }
  bool operator==(const Value&) const = default;
};

struct VarBind {
  Oid name;
  Value value;
  bool operator==(const VarBind&) const = default;
};

struct Pdu {
  std::uint8_t type = kGetRequest;
  std::int32_t requestId = 0;
  std::int32_t errorStatus = 0;
  std::int32_t errorIndex = 0;
  // v1 trap fields (type kTrapV1 only).
  Oid enterprise;
  std::array<std::uint8_t, 4> agentAddress{};
  std::int32_t genericTrap = 0;
  std::int32_t specificTrap = 0;
  std::uint32_t timeStamp = 0;
  std::vector<VarBind> varBinds;
  bool operator==(const Pdu&) const = default;
};

inline constexpr std::int32_t kVersion1 = 0;
inline constexpr std::int32_t kVersion2c = 1;

struct Message {
  std::int32_t version = kVersion1;
  std::vector<std::uint8_t> community;
  Pdu pdu;
  bool operator==(const Message&) const = default;
};

// Bytes the encoding of the message takes; 0 when it cannot be encoded (a value that does not
// fit its syntax, an OID the encoding cannot carry).
std::size_t encodedSize(const Message& message);
// Encodes into out; the number of bytes written, 0 when out is too small or the message cannot
// be encoded (out is then left partly written and must not be used).
std::size_t encode(const Message& message, std::span<std::uint8_t> out);
std::vector<std::uint8_t> encode(const Message& message);
// The same for a message given by its parts, which are not copied.
std::size_t encodedSize(std::int32_t version, std::span<const std::uint8_t> community,
                        const Pdu& pdu);
std::size_t encode(std::int32_t version, std::span<const std::uint8_t> community, const Pdu& pdu,
                   std::span<std::uint8_t> out);

// Decodes one datagram. On failure returns nothing and, when why is given, the reason.
std::optional<Message> decode(std::span<const std::uint8_t> data, std::string* why = nullptr);

// The v2 form of a v1 trap: variable 1 sysUpTime.0 (the trap's time stamp), variable 2
// snmpTrapOID.0 (enterprise.0.specific, or the standard trap OID for the generic traps), then
// the trap's own variables. Other PDUs are returned as they are.
Pdu toV2Form(const Pdu& pdu);

// Dotted text ("1.3.6.1", a leading dot allowed) to an OID and back.
std::optional<Oid> parseOid(std::string_view text);
// The same into out: the number of sub-identifiers, 0 when the text is not an OID.
std::size_t parseOid(std::string_view text, std::span<std::uint32_t, kMaxOidLength> out);
std::string oidToString(const Oid& oid);

}  // namespace pallux::snmp
