// The BER codec against encodings made by net-snmp's own tools (captured with their -d dump),
// round trips through our reader, and a mutation run over the decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/snmp/ber.h"

namespace pallux::snmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows hold 16 bytes and start with their offset in hex, so the 17th byte opens a row marked 0010.
// An empty vector gives an empty string.
std::string hexDump(const Bytes& b) {
  std::string out;
  char buf[32];
  for (std::size_t i = 0; i < b.size(); ++i) {
    // The line break goes before each row but the first, which leaves no trailing one for the
    // caller to strip.
    if (i % 16 == 0) {
      std::snprintf(buf, sizeof buf, "%s%04zx:", i == 0 ? "" : "\n", i);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " %02X", b[i]);
    out += buf;
  }
  return out;
}

// On mismatch: the first differing offset and both dumps.
::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // The scan stops at the end of the shorter vector, so when one is a prefix of the other the
  // offset reported is the shorter length.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure() << "first difference at offset " << i << "\nexpected:\n"
                                       << hexDump(expected) << "\nactual:\n"
                                       << hexDump(actual);
}

// Takes the characters without the closing NUL, since an SNMP string carries its own length:
// "zorbit" gives the 6 octets that follow 0x04 0x06 in the dumps.
Bytes text(const char* s) {
  return Bytes(s, s + std::strlen(s));
}

// snmpget -v1 -c zorbit ... 1.3.6.1.2.1.1.1.0 (sysDescr.0)
const Bytes kGetSysDescr = {
    0x30, 0x29, 0x02, 0x01, 0x00,                                // message, version 1
    0x04, 0x06, 'z',  'o',  'r',  'b',  'i',  't',               // community
    0xA0, 0x1C, 0x02, 0x04, 0x6F, 0xCE, 0xB6, 0x26,              // GetRequest, request id
    0x02, 0x01, 0x00, 0x02, 0x01, 0x00,                          // error status, index
    0x30, 0x0E, 0x30, 0x0C,                                      // bindings, binding
    0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00,  // sysDescr.0
    0x05, 0x00};                                                 // NULL

// snmpgetnext -v1 -c zorbit ... 1.3.6.1.2.1.43.18.1.1.8 (prtAlertDescription column)
const Bytes kGetNextAlertDescription = {
    0x30, 0x2B, 0x02, 0x01, 0x00, 0x04, 0x06, 'z',  'o',  'r',  'b',  'i',  't',  0xA1, 0x1E,
    0x02, 0x04, 0x0C, 0x1B, 0x95, 0x70, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x10, 0x30,
    0x0E, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x2B, 0x12, 0x01, 0x01, 0x08, 0x05, 0x00};

// snmpset -v1 -c plovtas ... 1.3.6.1.4.1.1205.6.17.1.2.5 a 192.168.1.20 (trap table row 5)
const Bytes
    kSetTrapRow = {0x30, 0x32, 0x02, 0x01, 0x00, 0x04, 0x07, 'p',  'l',  'o',  'v',  't',
                   'a',  's',  0xA3, 0x24, 0x02, 0x04, 0x18, 0xBD, 0xAC, 0x11, 0x02, 0x01,
                   0x00, 0x02, 0x01, 0x00, 0x30, 0x16, 0x30, 0x14, 0x06, 0x0C, 0x2B, 0x06,
                   0x01, 0x04, 0x01, 0x89, 0x35, 0x06, 0x11, 0x01, 0x02, 0x05,  // 1205 is 0x89 0x35
                   0x40, 0x04, 0xC0, 0xA8, 0x01, 0x14};                         // IpAddress

// snmptrap -v 1 -c zorbit ... 1.3.6.1.4.1.1205.7 10.1.2.3 6 505 12345
//   1.3.6.1.2.1.1.5.0 s job  1.3.6.1.2.1.1.7.0 i -7
const Bytes kGoldenTrapV1 = {0x30, 0x4A, 0x02, 0x01, 0x00, 0x04, 0x06, 'z',  'o',  'r',  'b',  'i',
                             't',  0xA4, 0x3D, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x89, 0x35,
                             0x07,                                      // enterprise
                             0x40, 0x04, 0x0A, 0x01, 0x02, 0x03,        // agent address
                             0x02, 0x01, 0x06, 0x02, 0x02, 0x01, 0xF9,  // generic, specific
                             0x43, 0x02, 0x30, 0x39,                    // time stamp
                             0x30, 0x20, 0x30, 0x0F, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01,
                             0x05, 0x00, 0x04, 0x03, 'j',  'o',  'b',  0x30, 0x0D, 0x06, 0x08, 0x2B,
                             0x06, 0x01, 0x02, 0x01, 0x01, 0x07, 0x00, 0x02, 0x01, 0xF9};

// snmptrap -v 2c -c zorbit ... 12345 1.3.6.1.4.1.1205.7.0.505 1.3.6.1.2.1.1.5.0 s job
const Bytes kGoldenTrapV2 = {
    0x30, 0x57, 0x02, 0x01, 0x01, 0x04, 0x06, 'z',  'o',  'r',  'b',  'i',  't',  0xA7, 0x4A,
    0x02, 0x04, 0x08, 0x4F, 0x65, 0x6D, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x3C, 0x30,
    0x0E, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x43, 0x02, 0x30, 0x39,
    0x30, 0x19, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x06, 0x03, 0x01, 0x01, 0x04, 0x01, 0x00, 0x06,
    0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x89, 0x35, 0x07, 0x00, 0x83, 0x79, 0x30, 0x0F, 0x06,
    0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x04, 0x03, 'j',  'o',  'b'};

// Builds a message with a single binding and leaves version, error status and error index at their
// defaults. The captured v1 requests hold 0 in all three places, so the golden comparisons rest on
// those defaults.
Message request(std::uint8_t type, const char* community, std::int32_t id, Oid name,
                Value value = Value::null()) {
  Message m;
  m.community = text(community);
  m.pdu.type = type;
  m.pdu.requestId = id;
  m.pdu.varBinds.push_back(VarBind{std::move(name), std::move(value)});
  return m;
}

// The request ids are copied from the captures, as the bytes could not match otherwise: 0x6FCEB626
// appears there as 6F CE B6 26.
TEST(BerEncode, MatchesNetSnmpRequests) {
  struct Case {
    const char* name;
    Message message;
    // A reference is enough here, because the golden vectors are namespace constants that outlive
    // the table.
    const Bytes& golden;
  } cases[] = {
      {"get sysDescr.0", request(kGetRequest, "zorbit", 0x6FCEB626, {1, 3, 6, 1, 2, 1, 1, 1, 0}),
       kGetSysDescr},
      {"getnext alert description",
       request(kGetNextRequest, "zorbit", 0x0C1B9570, {1, 3, 6, 1, 2, 1, 43, 18, 1, 1, 8}),
       kGetNextAlertDescription},
      {"set trap row to an address",
       request(kSetRequest, "plovtas", 0x18BDAC11, {1, 3, 6, 1, 4, 1, 1205, 6, 17, 1, 2, 5},
               Value::fromBytes(kIpAddress, {192, 168, 1, 20})),
       kSetTrapRow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The size must count the outer header too: the sysDescr request declares 0x29, or 41, octets
    // of content and is 43 long.
    EXPECT_EQ(encodedSize(c.message), c.golden.size());
    EXPECT_TRUE(sameBytes(c.golden, encode(c.message)));
  }
}

// A v1 trap has its own PDU layout, with enterprise, agent address, trap numbers and time stamp
// where the other PDUs hold request id and error fields.
TEST(BerEncode, V1TrapMatchesNetSnmp) {
  Message m;
  m.community = text("zorbit");
  m.pdu.type = kTrapV1;
  m.pdu.enterprise = {1, 3, 6, 1, 4, 1, 1205, 7};
  m.pdu.agentAddress = {10, 1, 2, 3};
  m.pdu.genericTrap = 6;
  // 505 is 0x01F9 and needs two octets, while the -7 bound below is the single octet F9. Together
  // they check that integers take their shortest signed form.
  m.pdu.specificTrap = 505;
  m.pdu.timeStamp = 12345;
  m.pdu.varBinds = {{{1, 3, 6, 1, 2, 1, 1, 5, 0}, Value::fromBytes(kOctetString, text("job"))},
                    {{1, 3, 6, 1, 2, 1, 1, 7, 0}, Value::fromInteger(-7)}};
  EXPECT_TRUE(sameBytes(kGoldenTrapV1, encode(m)));
}

// Refusal is reported as a size of 0, both by encodedSize and by encode into a caller's buffer, so
// callers must test for 0 before using the result.
TEST(BerEncode, RefusesWhatDoesNotFit) {
  Message m = request(kGetRequest, "zorbit", 6, {1, 3, 6, 1, 2, 1, 1, 1, 0});
  Bytes out(encodedSize(m) - 1, 0xEE);
  EXPECT_EQ(encode(m, out), 0u) << "one byte short";
  EXPECT_EQ(encodedSize(request(kGetRequest, "x", 1, {})), 0u) << "empty OID";
  // BER packs the first two arcs into one number, 40 * first + second. 3.1 would become 121, which
  // reads back as 2.41.
  EXPECT_EQ(encodedSize(request(kGetRequest, "x", 1, {3, 1})), 0u) << "first arc above 2";
  // 1.40 would become 80, the same number as 2.0, so under a first arc of 0 or 1 the second has to
  // stay below 40.
  EXPECT_EQ(encodedSize(request(kGetRequest, "x", 1, {1, 40})), 0u) << "second arc above 39";
  EXPECT_EQ(
      encodedSize(request(kSetRequest, "x", 1, {1, 3}, Value::fromBytes(kIpAddress, {1, 2, 3}))),
      0u)
      << "IpAddress of 3 octets";
}

TEST(BerDecode, ReadsNetSnmpTraps) {
  std::string why;
  auto v1 = decode(kGoldenTrapV1, &why);
  ASSERT_TRUE(v1) << why;
  EXPECT_EQ(v1->version, kVersion1);
  EXPECT_EQ(v1->pdu.type, kTrapV1);
  EXPECT_EQ(v1->pdu.enterprise, (Oid{1, 3, 6, 1, 4, 1, 1205, 7}));
  EXPECT_EQ(v1->pdu.specificTrap, 505);
  EXPECT_EQ(v1->pdu.timeStamp, 12345u);
  ASSERT_EQ(v1->pdu.varBinds.size(), 2u);
  // The single content octet F9 has to be sign-extended; read as unsigned it would be 249.
  EXPECT_EQ(v1->pdu.varBinds[1].value, Value::fromInteger(-7));

  auto v2 = decode(kGoldenTrapV2, &why);
  ASSERT_TRUE(v2) << why;
  EXPECT_EQ(v2->version, kVersion2c);
  EXPECT_EQ(v2->pdu.type, kTrapV2);

  // The v2 form of the v1 trap begins as the v2c trap sent with the same meaning.
  Pdu converted = toV2Form(v1->pdu);
  EXPECT_EQ(converted.type, kTrapV2);
  // Four bindings: up time and trap OID made from the v1 header, then the trap's own two. The trap
  // OID is enterprise, 0, specific number, here 1.3.6.1.4.1.1205.7.0.505.
  ASSERT_EQ(converted.varBinds.size(), 4u);
  // The comparison stops after three, because the captured v2c trap carries just the "job" string
  // after the two leading bindings and has no counterpart for the -7.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(converted.varBinds[i], v2->pdu.varBinds[i]) << i;
}

// For a generic trap the OID comes from the standard snmpTraps branch and not from the enterprise.
// Its last arc is the generic number plus one, so coldStart, 0, ends in 1.
TEST(BerDecode, GenericV1TrapsGetTheStandardTrapOid) {
  Pdu trap;
  trap.type = kTrapV1;
  trap.enterprise = {1, 3, 6, 1, 4, 1, 1205};
  trap.genericTrap = 0;  // coldStart
  Pdu v2 = toV2Form(trap);
  // The trap has no variables of its own, which leaves just the up time and the trap OID.
  ASSERT_EQ(v2.varBinds.size(), 2u);
  EXPECT_EQ(v2.varBinds[1].value.oid, (Oid{1, 3, 6, 1, 6, 3, 1, 1, 5, 1}));
}

// Puts the boundary values of each syntax in one message and compares the decoded message as a
// whole, so a field lost on either side fails the test. The last arc of the first name,
// 4294967295, is the largest that fits and takes five base-128 octets.
TEST(BerRoundTrip, EverySyntaxAndLengthForm) {
  Message m = request(kGetResponse, "a community", -1, {1, 3, 6, 1, 4, 1, 1205, 4294967295u});
  // Counter64 and noSuchInstance, both added below, belong to SNMPv2 and not to version 1.
  m.version = kVersion2c;
  m.pdu.errorStatus = 2;
  m.pdu.errorIndex = 1;
  // Under a first arc of 2 the second may exceed 39. 2.999 packs to 1079, written 0x88 0x37, so
  // the decoder must join two octets before it splits the arcs.
  auto add = [&](Value v) { m.pdu.varBinds.push_back({{2, 999, 1}, std::move(v)}); };
  // The values sit on both sides of a change in length: 127 is 7F but 128 is 00 80, and -128 is 80
  // but -129 is FF 7F.
  for (std::int32_t v : {0, 127, 128, -128, -129, 255, 256, 65535, INT32_MAX, INT32_MIN})
    add(Value::fromInteger(v));
  // BER integers are signed, so an unsigned value with its top bit set needs a leading zero octet:
  // 0x80000000 takes five octets, 0x7FFFFFFF four.
  for (std::uint32_t v : {0u, 127u, 128u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
    add(Value::fromUnsigned(kTimeTicks, v));
  add(Value::fromUnsigned(kCounter32, 1));
  add(Value::fromUnsigned(kGauge32, 0xFFFFFFFFu));
  add(Value::fromUnsigned(kUInteger32, 42));
  Value big;
  big.syntax = kCounter64;
  // With the leading zero octet this takes nine octets of content, one more than the value itself
  // has.
  big.counter64 = 0xFFFFFFFFFFFFFFFFull;
  add(big);
  // A length above 127 leaves the one-octet form. In the shortest form 200 is 0x81 0xC8 and 70000
  // is 0x83 0x01 0x11 0x70.
  add(Value::fromBytes(kOctetString, Bytes(200, 'x')));    // two-byte length
  add(Value::fromBytes(kOctetString, Bytes(70000, 'y')));  // three-byte length
  add(Value::fromBytes(kOctetString, {}));
  add(Value::fromBytes(kIpAddress, {127, 0, 0, 1}));
  add(Value::fromOid({1, 3, 6, 1, 6, 3, 1, 1, 5, 1}));
  // An exception value carries its meaning in the tag alone, so it has to survive with no content
  // at all.
  Value none;
  none.syntax = kNoSuchInstance;
  add(none);
  Bytes bytes = encode(m);
  // encode reports failure as an empty vector. Checked here, a refusal by the encoder is not
  // mistaken for a decoder fault.
  ASSERT_FALSE(bytes.empty());
  std::string why;
  auto back = decode(bytes, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, m);
}

// Each case must be refused and must also give a reason. The five-byte length spells 0x0100000000,
// which would shrink to 0 if it were gathered in 32 bits; the length past the end promises 16
// octets where 3 follow.
TEST(BerDecode, RejectsMalformedMessages) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"not a sequence", {0x04, 0x00}},
      {"truncated header", {0x30}},
      {"length past the end", {0x30, 0x10, 0x02, 0x01, 0x00}},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
      {"five-byte length", {0x30, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"version 3", {0x30, 0x0B, 0x02, 0x01, 0x03, 0x04, 0x00, 0xA0, 0x04, 0x02, 0x01, 0x00, 0x30}},
      {"trap v1 in a v2c message", {0x30, 0x07, 0x02, 0x01, 0x01, 0x04, 0x00, 0xA4, 0x00}},
      {"unknown PDU", {0x30, 0x07, 0x02, 0x01, 0x00, 0x04, 0x00, 0xBF, 0x00}},
      {"trailing bytes",
       [] {
         // The outer length still says 41 octets, so the message itself stays sound. Just a check
         // of its end against the end of the datagram can notice the extra byte.
         Bytes b = kGetSysDescr;
         b.push_back(0);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that it starts empty for each case; a reason left from the case
    // before would hide a missing one.
    std::string why;
    EXPECT_FALSE(decode(c.data, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(BerDecode, RejectsBadValues) {
  // A GetResponse for sysDescr.0 whose value is the given bytes, lengths written by hand so
  // that the value alone is wrong.
  auto tlv = [](std::uint8_t tag, const Bytes& content) {
    Bytes b{tag};
    // 127 is the largest length the one-octet form can hold, as the top bit marks the long form.
    if (content.size() < 0x80) {
      b.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
      // The long form here has two length octets even where one would do: 139 becomes 82 00 8B.
      // The decoder has to accept such padded lengths for the long OID below to pass.
      b.insert(b.end(), {0x82, static_cast<std::uint8_t>(content.size() >> 8),
                         static_cast<std::uint8_t>(content.size())});
    }
    b.insert(b.end(), content.begin(), content.end());
    return b;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  // Wraps from the inside out, so each enclosing length is computed from finished content and
  // stays right whatever the size of the value.
  auto withValue = [&](Bytes value) {
    Bytes name = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00};
    Bytes vbl = tlv(0x30, tlv(0x30, cat({name, value})));
    // The fixed part is request id 6, error status 0 and error index 0, each a one-octet integer.
    Bytes pdu = tlv(0xA2, cat({{0x02, 0x01, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}, vbl}));
    return tlv(0x30, cat({{0x02, 0x01, 0x00}, tlv(0x04, text("zorbit")), pdu}));
  };
  // Without this check a mistake in the frame would make the cases below pass for the wrong
  // reason.
  ASSERT_TRUE(decode(withValue({0x05, 0x00}))) << "the frame itself is sound";
  // The nine-octet integer is too long in itself, while 01 00 00 00 00 is 2^32, one past the
  // largest unsigned 32-bit value. The over-large sub-identifier is 16 * 128^5, or 2^39, which
  // would wrap to 0 in a 32-bit accumulator.
  struct Case {
    const char* name;
    Bytes value;
  } cases[] = {
      {"integer of 9 octets", {0x02, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"integer out of 32 bits", {0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"empty integer", {0x02, 0x00}},
      {"TimeTicks above 32 bits", {0x43, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {"IpAddress of 5 octets", {0x40, 0x05, 1, 2, 3, 4, 5}},
      {"NULL with content", {0x05, 0x01, 0x00}},
      {"OID ending mid sub-identifier", {0x06, 0x02, 0x2B, 0x86}},
      {"OID sub-identifier above 32 bits", {0x06, 0x07, 0x2B, 0x90, 0x80, 0x80, 0x80, 0x80, 0x00}},
      {"unknown syntax", {0x49, 0x00}},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode(withValue(c.value))) << c.name;

  // The first octet stands for two arcs, so 1 + 126 octets make 128 sub-identifiers, the largest
  // count accepted.
  Bytes arcs = {0x2B};  // 1.3
  for (int i = 0; i < 126; ++i) arcs.push_back(1);
  EXPECT_TRUE(decode(withValue(tlv(0x06, arcs)))) << "OID of 128 sub-identifiers";
  // The content now reaches 128 octets, which also moves the value into the long length form; the
  // 200-octet string of the round trip shows that long lengths alone are no ground for refusal.
  arcs.push_back(1);
  EXPECT_FALSE(decode(withValue(tlv(0x06, arcs)))) << "OID of 129 sub-identifiers";
}

// Thousands of damaged datagrams: the decoder must neither crash nor read past the end (the
// sanitizer build checks the latter; every input is a vector of exactly its own size).
TEST(BerDecode, SurvivesMutatedAndTruncatedDatagrams) {
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing round comes
  // back on the next run of the same build.
  std::mt19937 rng(20240611);
  const Bytes* seeds[] = {&kGetSysDescr, &kGetNextAlertDescription, &kSetTrapRow, &kGoldenTrapV1,
                          &kGoldenTrapV2};
  std::size_t decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    // Works on a copy, with the seeds taken in turn: 20000 rounds give each of the five 4000
    // mutations.
    Bytes b = *seeds[round % 5];
    switch (rng() % 5) {
      case 0:  // truncate
        // The new size is below the old one, so at least one byte goes, and an empty datagram is
        // possible.
        b.resize(rng() % b.size());
        break;
      case 1:  // flip bytes
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) b[rng() % b.size()] ^= rng();
        break;
      case 2:  // over-long length somewhere
        // Writes 0x81 to 0x84, the long-form markers that announce one to four length octets.
        b[rng() % b.size()] = static_cast<std::uint8_t>(0x81 + rng() % 4);
        break;
      case 3:  // insert garbage
        // Puts one to eight copies of a single random byte before an existing byte, never after
        // the last.
        b.insert(b.begin() + static_cast<long>(rng() % b.size()), 1 + rng() % 8,
                 static_cast<std::uint8_t>(rng()));
        break;
      default:  // nest the whole thing again under a random tag
        // The largest seed has 89 bytes, so the new length fits the one-octet form; a seed of 128
        // bytes or more would need a longer header here.
        b.insert(b.begin(),
                 {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(b.size())});
        break;
    }
    // Truncation leaves spare capacity in b. The fresh copy ends where its data ends, so that a
    // read past the end leaves the allocation and the sanitizer can see it.
    Bytes exact(b.begin(), b.end());
    exact.shrink_to_fit();
    if (auto m = decode(exact)) {
      ++decoded;
      // What we accept we can also write back out.
      if (m->pdu.type != kTrapV1 || m->pdu.enterprise.size() >= 2) {
        Bytes again = encode(*m);
        // The encoder may still refuse a decoded message, which is tolerated. What it does write
        // must decode to the same message; bytes are not compared, because a damaged input may
        // spell its lengths differently.
        if (!again.empty()) {
          EXPECT_EQ(decode(again), m);
        }
      }
    }
  }
  // Keeps the run from passing emptily: a decoder that refused everything would never reach the
  // checks inside the loop.
  EXPECT_GT(decoded, 0u);
}

// Parsing checks the form and the 32-bit range of each arc, not whether BER can hold the result:
// 4294967295 alone parses, though the encoder refuses a first arc above 2.
TEST(Oid, ParsesAndPrints) {
  struct Case {
    const char* text;
    std::optional<Oid> oid;
  } cases[] = {
      {"1.3.6.1.2.1.1.3.0", Oid{1, 3, 6, 1, 2, 1, 1, 3, 0}},
      {".1.3.6", Oid{1, 3, 6}},
      {"4294967295", Oid{4294967295u}},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"1..3", std::nullopt},
      {"1.3.", std::nullopt},
      {"1.a", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseOid(c.text), c.oid) << c.text;
    // A leading dot is accepted but not kept in the parsed value, so such a text cannot come back
    // the same.
    if (c.oid && c.text[0] != '.') {
      EXPECT_EQ(oidToString(*c.oid), c.text);
    }
  }
  // One arc to begin with and 127 added by the loop make 128, the same limit the decoder keeps.
  std::string longest = "1";
  for (int i = 1; i < 128; ++i) longest += ".1";
  EXPECT_TRUE(parseOid(longest));
  EXPECT_FALSE(parseOid(longest + ".1")) << "129 sub-identifiers";
}

}  // namespace
}  // namespace pallux::snmp
