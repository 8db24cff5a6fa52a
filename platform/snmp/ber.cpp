/*
 * Turns SNMP messages into BER bytes and back, and converts object identifiers between text and
 * numbers. BER puts each length before its content, so encoding works in two passes: the measuring
 * functions compute the nested lengths from the inside out, then Writer emits the bytes in the
 * same field order. Both passes must agree on every field; encode compares the totals at the end.
 * Decoding walks nested Readers over slices of the input, copies values out, and stops at the
 * first error with a reason. A version 1 trap can also be rewritten in the version 2 form.
 */
#include "platform/snmp/ber.h"

#include <algorithm>
#include <limits>

namespace pallux::snmp {
namespace {

// Marks content that cannot be encoded. tlv and add pass it on unchanged, so one bad value deep
// inside makes the whole message's size kBad, and callers need to check only the final sum.
constexpr std::size_t kBad = std::numeric_limits<std::size_t>::max();

// ---- measuring -------------------------------------------------------------------------------

std::size_t lengthOfLength(std::size_t n) {
  // Lengths below 128 take a single octet. Longer ones take a count octet and then the length
  // itself: 200 needs 2 octets (81 C8), 300 needs 3 (82 01 2C).
  if (n < 0x80) return 1;
  std::size_t bytes = 0;
  for (std::size_t v = n; v != 0; v >>= 8) ++bytes;
  return 1 + bytes;
}

// Full size of an element with this much content: one tag octet, the length octets and the
// content. Only single-octet tags are used.
std::size_t tlv(std::size_t content) {
  if (content == kBad) return kBad;
  return 1 + lengthOfLength(content) + content;
}

std::size_t add(std::size_t a, std::size_t b) {
  return a == kBad || b == kBad ? kBad : a + b;
}

// Smallest number of octets whose two's complement range holds v. 127 fits in 1; 128 needs 2,
// because a lone 80 would read as -128.
std::size_t signedLength(std::int64_t v) {
  std::size_t n = 1;
  while (n < 8) {
    std::int64_t lo = -(std::int64_t{1} << (8 * n - 1));
    std::int64_t hi = (std::int64_t{1} << (8 * n - 1)) - 1;
    if (v >= lo && v <= hi) break;
    ++n;
  }
  return n;
}

// The content is read as a signed number, so a value whose top bit would be set gets a zero octet
// in front: 200 takes 2 octets (00 C8). A 64-bit value with its top bit set therefore takes 9.
std::size_t unsignedLength(std::uint64_t v) {
  std::size_t n = 1;
  while (n < 9 && (n == 9 || (v >> (8 * n - 1)) != 0)) ++n;
  return n;
}

// Seven bits go into each octet: 127 takes 1 and 128 takes 2.
std::size_t subIdLength(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// The first two arcs share one sub-identifier; an OID of one arc is written as arc.0.
bool firstArcs(const Oid& oid, std::uint64_t* first) {
  // Only 0, 1 and 2 are possible as the first arc, and below 2 the second must stay under 40.
  // Otherwise the sum could not be split again: 1.3 becomes 43, while 0.43 would give the same
  // number.
  if (oid.empty() || oid.size() > kMaxOidLength || oid[0] > 2) return false;
  std::uint64_t second = oid.size() > 1 ? oid[1] : 0;
  if (oid[0] < 2 && second >= 40) return false;
  *first = std::uint64_t{oid[0]} * 40 + second;
  return true;
}

std::size_t oidContent(const Oid& oid) {
  std::uint64_t first = 0;
  if (!firstArcs(oid, &first)) return kBad;
  std::size_t n = subIdLength(first);
  // Starts at 2 because the first sub-identifier already covers arcs 0 and 1.
  for (std::size_t i = 2; i < oid.size(); ++i) n += subIdLength(oid[i]);
  return n;
}

// The syntax tag decides which member of Value counts; the others are ignored. Writer::value must
// choose the same member for each tag, or the lengths written would not match the content.
std::size_t valueContent(const Value& v) {
  switch (v.syntax) {
    case kInteger:
      return signedLength(v.integer);
    case kOctetString:
    case kOpaque:
      return v.bytes.size();
    case kIpAddress:
      return v.bytes.size() == 4 ? 4 : kBad;
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      return 0;
    case kObjectId:
      return oidContent(v.oid);
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kUInteger32:
      return unsignedLength(v.unsigned32);
    case kCounter64:
      return unsignedLength(v.counter64);
    // An unknown syntax is stopped here, so Writer::value does not meet one when called from
    // encode.
    default:
      return kBad;
  }
}

std::size_t varBindListContent(const std::vector<VarBind>& vbs) {
  std::size_t n = 0;
  for (const auto& vb : vbs)
    n = add(n, tlv(add(tlv(oidContent(vb.name)), tlv(valueContent(vb.value)))));
  return n;
}

// vblContent is the content of the PDU's variable-binding list.
std::size_t pduContent(const Pdu& p, std::size_t vblContent) {
  std::size_t vbl = tlv(vblContent);
  if (p.type == kTrapV1) {
    std::size_t n = tlv(oidContent(p.enterprise));
    // The agent address, an IpAddress of exactly 4 octets.
    n = add(n, tlv(4));
    n = add(n, tlv(signedLength(p.genericTrap)));
    n = add(n, tlv(signedLength(p.specificTrap)));
    n = add(n, tlv(unsignedLength(p.timeStamp)));
    return add(n, vbl);
  }
  std::size_t n = tlv(signedLength(p.requestId));
  n = add(n, tlv(signedLength(p.errorStatus)));
  n = add(n, tlv(signedLength(p.errorIndex)));
  return add(n, vbl);
}

// Version, community and PDU, without the outer sequence header; callers add that with tlv.
std::size_t messageContent(std::int32_t version, std::span<const std::uint8_t> community,
                           std::size_t pduContent) {
  std::size_t n = tlv(signedLength(version));
  n = add(n, tlv(community.size()));
  return add(n, tlv(pduContent));
}

// ---- writing ---------------------------------------------------------------------------------

class Writer {
 public:
  // Keeps only a view of the buffer, which must outlive the Writer. Running out of room clears
  // ok_, and nothing sets it again, so callers may write everything and check once.
  explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

  bool ok() const { return ok_; }
  std::size_t written() const { return pos_; }

  void byte(std::uint8_t b) {
    if (pos_ >= out_.size()) {
      ok_ = false;
      return;
    }
    out_[pos_++] = b;
  }

  void header(std::uint8_t tag, std::size_t length) {
    byte(tag);
    if (length < 0x80) {
      byte(static_cast<std::uint8_t>(length));
      return;
    }
    // The long form: the first octet holds the count of length octets with the high bit set, then
    // the length follows, highest octet first.
    std::size_t bytes = lengthOfLength(length) - 1;
    byte(static_cast<std::uint8_t>(0x80 | bytes));
    for (std::size_t i = bytes; i-- > 0;) byte(static_cast<std::uint8_t>(length >> (8 * i)));
  }

  void signedInt(std::uint8_t tag, std::int64_t v) {
    std::size_t n = signedLength(v);
    header(tag, n);
    // i runs from n - 1 down to 0, so the highest octet goes first. The shift is done on the
    // unsigned form, which keeps the two's complement bits of a negative value.
    for (std::size_t i = n; i-- > 0;)
      byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
  }

  void unsignedInt(std::uint8_t tag, std::uint64_t v) {
    std::size_t n = unsignedLength(v);
    header(tag, n);
    // Index 8 is the zero octet in front of a full 64-bit value; shifting by 64 bits would be
    // undefined, so it is written directly.
    for (std::size_t i = n; i-- > 0;) byte(i >= 8 ? 0 : static_cast<std::uint8_t>(v >> (8 * i)));
  }

  void octets(std::uint8_t tag, std::span<const std::uint8_t> b) {
    header(tag, b.size());
    // pos_ does not pass the buffer's size, so the subtraction cannot wrap. The test comes before
    // the copy, so a block that does not fit is not written in part.
    if (b.size() > out_.size() - pos_) {
      ok_ = false;
      return;
    }
    std::copy(b.begin(), b.end(), out_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ += b.size();
  }

  // Groups of 7 bits, highest first, with the high bit set on all but the last. 311 has the groups
  // 2 and 55 and is written as 82 37.
  void subId(std::uint64_t v) {
    std::size_t n = subIdLength(v);
    for (std::size_t i = n; i-- > 0;) {
      auto b = static_cast<std::uint8_t>((v >> (7 * i)) & 0x7F);
      byte(i != 0 ? static_cast<std::uint8_t>(b | 0x80) : b);
    }
  }

  // content is oidContent(o), measured already.
  void oid(const Oid& o, std::size_t content) {
    std::uint64_t first = 0;
    if (content == kBad || !firstArcs(o, &first)) {
      ok_ = false;
      return;
    }
    header(kObjectId, content);
    subId(first);
    for (std::size_t i = 2; i < o.size(); ++i) subId(o[i]);
  }
  void oid(const Oid& o) { oid(o, oidContent(o)); }

  void value(const Value& v) {
    switch (v.syntax) {
      case kInteger:
        signedInt(kInteger, v.integer);
        break;
      case kOctetString:
      case kOpaque:
      case kIpAddress:
        octets(v.syntax, v.bytes);
        break;
      case kObjectId:
        oid(v.oid);
        break;
      case kCounter32:
      case kGauge32:
      case kTimeTicks:
      case kUInteger32:
        unsignedInt(v.syntax, v.unsigned32);
        break;
      case kCounter64:
        unsignedInt(kCounter64, v.counter64);
        break;
      // Null and the exception values such as kNoSuchObject consist of their tag and a zero
      // length.
      default:
        header(v.syntax, 0);
        break;
    }
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// ---- reading ---------------------------------------------------------------------------------

struct Fail {
  std::string* why;
  bool operator()(const char* reason) const {
    if (why != nullptr) *why = reason;
    return false;
  }
};

// Walks the elements of one level; the content of a nested element gets a Reader of its own. The
// spans it hands out point into the caller's data, so they are valid only as long as that is.
// After a failure the position may lie inside an element, so reading is not to be resumed.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

  bool atEnd() const { return pos_ == data_.size(); }

  // One tag-length-value; content is the value's bytes (inside data, checked against its end).
  bool next(std::uint8_t* tag, std::span<const std::uint8_t>* content, const char** why) {
    if (pos_ >= data_.size()) return *why = "truncated: tag expected", false;
    *tag = data_[pos_++];
    // All five low bits set announce a tag number that continues in further octets.
    if ((*tag & 0x1F) == 0x1F) return *why = "multi-byte tags are not used by SNMP", false;
    if (pos_ >= data_.size()) return *why = "truncated: length expected", false;
    std::size_t length = data_[pos_++];
    if (length & 0x80) {
      std::size_t bytes = length & 0x7F;
      // 80 alone would mean a content closed by an end marker instead of a known length.
      if (bytes == 0) return *why = "indefinite length", false;
      // Four octets are enough for any message here and keep the shifts below within 32 bits.
      if (bytes > 4) return *why = "length too long", false;
      if (data_.size() - pos_ < bytes) return *why = "truncated length", false;
      length = 0;
      for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | data_[pos_++];
    }
    // Compared with what is left instead of adding to pos_, so a huge length cannot wrap past the
    // check.
    if (length > data_.size() - pos_) return *why = "length beyond the end of the data", false;
    *content = data_.subspan(pos_, length);
    pos_ += length;
    return true;
  }

  // The element is consumed even when its tag is the wrong one.
  bool expect(std::uint8_t want, std::span<const std::uint8_t>* content, const char** why) {
    std::uint8_t tag = 0;
    if (!next(&tag, content, why)) return false;
    if (tag != want) return *why = "unexpected tag", false;
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

bool readSigned(std::span<const std::uint8_t> c, std::int32_t* out, const char** why) {
  if (c.empty() || c.size() > 8) return *why = "bad integer length", false;
  // Starting from -1 extends the sign: FF 7F gives -1, then -1, then -256 + 127 = -129. Padded
  // forms of up to 8 octets are accepted as long as the value fits 32 bits.
  std::int64_t v = (c[0] & 0x80) ? -1 : 0;
  for (auto b : c) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(v) << 8) | b);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return *why = "integer out of range", false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

bool readUnsigned(std::span<const std::uint8_t> c, std::uint64_t max, std::uint64_t* out,
                  const char** why) {
  // Nine octets allow for the zero in front of a full 64-bit value.
  if (c.empty() || c.size() > 9) return *why = "bad unsigned length", false;
  std::size_t start = 0;
  while (start + 1 < c.size() && c[start] == 0) ++start;  // leading zero octets
  if (c.size() - start > 8) return *why = "unsigned out of range", false;
  std::uint64_t v = 0;
  // The high bit is not taken as a sign here: a single C8 reads as 200, the same as 00 C8.
  for (std::size_t i = start; i < c.size(); ++i) v = (v << 8) | c[i];
  if (v > max) return *why = "unsigned out of range", false;
  *out = v;
  return true;
}

bool readOid(std::span<const std::uint8_t> c, Oid* out, const char** why) {
  if (c.empty()) return *why = "empty object identifier", false;
  out->clear();
  // One sub-identifier ends at each octet without the high bit; the first holds two arcs.
  out->reserve(std::min<std::size_t>(
      kMaxOidLength + 1, 1 + static_cast<std::size_t>(std::count_if(
                                 c.begin(), c.end(), [](std::uint8_t b) { return b < 0x80; }))));
  std::uint64_t v = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    // A first octet of 80 adds only zero bits, so the same number could be written in several
    // lengths; only the shortest form is accepted.
    if (bytes == 0 && c[i] == 0x80) return *why = "sub-identifier with a leading zero", false;
    v = (v << 7) | (c[i] & 0x7F);
    // Five octets carry 35 bits, enough for 32-bit arcs. The extra 80 is for the first
    // sub-identifier, which can be 2 * 40 plus a full 32-bit second arc; the later arcs are held
    // to 32 bits further down.
    if (++bytes > 5 || v > 0xFFFFFFFFull + 80) return *why = "sub-identifier too large", false;
    if (c[i] & 0x80) continue;
    if (out->empty()) {
      // Undoes firstArcs: 43 gives 1 and 3. From 80 up the first arc is 2, however large the rest:
      // 1079 gives 2 and 999.
      std::uint32_t first = v < 40 ? 0 : v < 80 ? 1 : 2;
      std::uint64_t second = v - std::uint64_t{first} * 40;
      if (second > 0xFFFFFFFFull) return *why = "sub-identifier too large", false;
      out->push_back(first);
      out->push_back(static_cast<std::uint32_t>(second));
    } else {
      if (v > 0xFFFFFFFFull) return *why = "sub-identifier too large", false;
      out->push_back(static_cast<std::uint32_t>(v));
    }
    if (out->size() > kMaxOidLength) return *why = "object identifier too long", false;
    v = 0;
    bytes = 0;
  }
  // The last octet still had its continuation bit set.
  if (bytes != 0) return *why = "object identifier ends inside a sub-identifier", false;
  return true;
}

// Fills only the member that belongs to the tag, so out should be a fresh Value; readVarBinds
// makes a new one for each binding.
bool readValue(std::uint8_t tag, std::span<const std::uint8_t> c, Value* out, const char** why) {
  out->syntax = tag;
  std::uint64_t u = 0;
  switch (tag) {
    case kInteger:
      return readSigned(c, &out->integer, why);
    case kOctetString:
    case kOpaque:
      out->bytes.assign(c.begin(), c.end());
      return true;
    case kIpAddress:
      if (c.size() != 4) return *why = "IpAddress is not 4 octets", false;
      out->bytes.assign(c.begin(), c.end());
      return true;
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView:
      if (!c.empty()) return *why = "null value with content", false;
      return true;
    case kObjectId:
      return readOid(c, &out->oid, why);
    case kCounter32:
    case kGauge32:
    case kTimeTicks:
    case kUInteger32:
      if (!readUnsigned(c, 0xFFFFFFFFull, &u, why)) return false;
      out->unsigned32 = static_cast<std::uint32_t>(u);
      return true;
    case kCounter64:
      if (!readUnsigned(c, std::numeric_limits<std::uint64_t>::max(), &u, why)) return false;
      out->counter64 = u;
      return true;
    default:
      return *why = "unknown value syntax", false;
  }
}

// Empty content is a valid list without bindings. On an error, the bindings read so far stay in
// out; decode then drops the whole message.
bool readVarBinds(std::span<const std::uint8_t> c, std::vector<VarBind>* out, const char** why) {
  Reader list(c);
  while (!list.atEnd()) {
    std::span<const std::uint8_t> vb;
    if (!list.expect(kSequence, &vb, why)) return false;
    Reader r(vb);
    std::span<const std::uint8_t> name;
    if (!r.expect(kObjectId, &name, why)) return false;
    VarBind binding;
    if (!readOid(name, &binding.name, why)) return false;
    std::uint8_t tag = 0;
    std::span<const std::uint8_t> value;
    // The value's tag is not known beforehand, so next takes whatever comes and readValue judges
    // it.
    if (!r.next(&tag, &value, why) || !readValue(tag, value, &binding.value, why)) return false;
    if (!r.atEnd()) return *why = "extra data in a variable binding", false;
    out->push_back(std::move(binding));
  }
  return true;
}

// Trap version 1 has a field layout of its own; the other types share three integers before the
// bindings. The caller has already checked the tag.
bool readPdu(std::uint8_t tag, std::span<const std::uint8_t> c, Pdu* pdu, const char** why) {
  pdu->type = tag;
  Reader r(c);
  std::span<const std::uint8_t> f;
  if (tag == kTrapV1) {
    if (!r.expect(kObjectId, &f, why) || !readOid(f, &pdu->enterprise, why)) return false;
    if (!r.expect(kIpAddress, &f, why)) return false;
    if (f.size() != 4) return *why = "agent address is not 4 octets", false;
    std::copy(f.begin(), f.end(), pdu->agentAddress.begin());
    if (!r.expect(kInteger, &f, why) || !readSigned(f, &pdu->genericTrap, why)) return false;
    if (!r.expect(kInteger, &f, why) || !readSigned(f, &pdu->specificTrap, why)) return false;
    std::uint64_t ticks = 0;
    if (!r.expect(kTimeTicks, &f, why) || !readUnsigned(f, 0xFFFFFFFFull, &ticks, why))
      return false;
    pdu->timeStamp = static_cast<std::uint32_t>(ticks);
  } else {
    if (!r.expect(kInteger, &f, why) || !readSigned(f, &pdu->requestId, why)) return false;
    if (!r.expect(kInteger, &f, why) || !readSigned(f, &pdu->errorStatus, why)) return false;
    if (!r.expect(kInteger, &f, why) || !readSigned(f, &pdu->errorIndex, why)) return false;
  }
  if (!r.expect(kSequence, &f, why) || !readVarBinds(f, &pdu->varBinds, why)) return false;
  if (!r.atEnd()) return *why = "extra data after the variable bindings", false;
  return true;
}

}  // namespace

// A result of 0 means the message cannot be encoded, for example because of an invalid OID or an
// unknown syntax; a valid message has at least its header.
std::size_t encodedSize(std::int32_t version, std::span<const std::uint8_t> community,
                        const Pdu& pdu) {
  std::size_t n =
      tlv(messageContent(version, community, pduContent(pdu, varBindListContent(pdu.varBinds))));
  return n == kBad ? 0 : n;
}

std::size_t encodedSize(const Message& message) {
  return encodedSize(message.version, message.community, message.pdu);
}

std::size_t encode(std::int32_t version, std::span<const std::uint8_t> community, const Pdu& p,
                   std::span<std::uint8_t> out) {
  // Every length is measured once, before anything is written.
  const std::size_t vblContent = varBindListContent(p.varBinds);
  const std::size_t pduLength = pduContent(p, vblContent);
  const std::size_t messageLength = messageContent(version, community, pduLength);
  const std::size_t total = tlv(messageLength);
  // Checked before the first byte is written, so an unencodable message or too small a buffer
  // leaves out untouched.
  if (total == kBad || total > out.size()) return 0;
  Writer w(out);
  w.header(kSequence, messageLength);
  w.signedInt(kInteger, version);
  w.octets(kOctetString, community);
  w.header(p.type, pduLength);
  if (p.type == kTrapV1) {
    w.oid(p.enterprise);
    w.header(kIpAddress, 4);
    for (auto b : p.agentAddress) w.byte(b);
    w.signedInt(kInteger, p.genericTrap);
    w.signedInt(kInteger, p.specificTrap);
    w.unsignedInt(kTimeTicks, p.timeStamp);
  } else {
    w.signedInt(kInteger, p.requestId);
    w.signedInt(kInteger, p.errorStatus);
    w.signedInt(kInteger, p.errorIndex);
  }
  w.header(kSequence, vblContent);
  for (const auto& vb : p.varBinds) {
    const std::size_t name = oidContent(vb.name);
    // Measured again for this binding only. None of these can be kBad, since that would have made
    // total kBad above.
    w.header(kSequence, add(tlv(name), tlv(valueContent(vb.value))));
    w.oid(vb.name, name);
    w.value(vb.value);
  }
  // The two passes are compared here: a field measured but not written, or the other way round,
  // gives 0 instead of a message with wrong lengths.
  return w.ok() && w.written() == total ? total : 0;
}

std::size_t encode(const Message& m, std::span<std::uint8_t> out) {
  return encode(m.version, m.community, m.pdu, out);
}

// Allocates exactly the measured size. An empty vector means failure.
std::vector<std::uint8_t> encode(const Message& message) {
  std::vector<std::uint8_t> out(encodedSize(message));
  if (out.empty() || encode(message, out) != out.size()) return {};
  return out;
}

std::optional<Message> decode(std::span<const std::uint8_t> data, std::string* why) {
  const char* reason = nullptr;
  // Takes reason by reference, so it reports what the failing call has just stored there.
  auto fail = [&]() -> std::optional<Message> {
    if (why != nullptr) *why = reason != nullptr ? reason : "malformed";
    return std::nullopt;
  };
  Reader outer(data);
  std::span<const std::uint8_t> body;
  if (!outer.expect(kSequence, &body, &reason)) return fail();
  // The input must be exactly one message; trailing bytes are an error, not the start of the next
  // one.
  if (!outer.atEnd()) {
    reason = "extra data after the message";
    return fail();
  }
  Reader r(body);
  Message m;
  std::span<const std::uint8_t> f;
  if (!r.expect(kInteger, &f, &reason) || !readSigned(f, &m.version, &reason)) return fail();
  if (m.version != kVersion1 && m.version != kVersion2c) {
    reason = "unsupported version";
    return fail();
  }
  if (!r.expect(kOctetString, &f, &reason)) return fail();
  m.community.assign(f.begin(), f.end());
  std::uint8_t tag = 0;
  if (!r.next(&tag, &f, &reason)) return fail();
  // kTrapV1 counts as known only in a version 1 message. Checking the tag here keeps readPdu from
  // reading an unknown type with the common layout.
  bool known = tag == kGetRequest || tag == kGetNextRequest || tag == kGetResponse ||
               tag == kSetRequest || tag == kTrapV2 || tag == kInformRequest || tag == kReport ||
               tag == kGetBulkRequest || (tag == kTrapV1 && m.version == kVersion1);
  if (!known) {
    reason = "unknown PDU type";
    return fail();
  }
  if (!readPdu(tag, f, &m.pdu, &reason)) return fail();
  if (!r.atEnd()) {
    reason = "extra data after the PDU";
    return fail();
  }
  return m;
}

// A PDU of any other type comes back as an unchanged copy.
Pdu toV2Form(const Pdu& pdu) {
  if (pdu.type != kTrapV1) return pdu;
  Pdu v2;
  v2.type = kTrapV2;
  // The version 2 form carries the time stamp and the trap's identity as its first two bindings,
  // in this order; the original bindings must come after them.
  v2.varBinds.push_back(
      VarBind{{1, 3, 6, 1, 2, 1, 1, 3, 0}, Value::fromUnsigned(kTimeTicks, pdu.timeStamp)});
  Oid trapOid;
  // Standard traps are numbered from 0 in version 1 and from 1 in the OIDs, so linkDown, 2,
  // becomes 1.3.6.1.6.3.1.1.5.3.
  if (pdu.genericTrap >= 0 && pdu.genericTrap < 6) {
    // coldStart .. egpNeighborLoss have standard trap OIDs.
    trapOid = {1, 3, 6, 1, 6, 3, 1, 1, 5, static_cast<std::uint32_t>(pdu.genericTrap + 1)};
  } else {
    // Other traps are identified by the enterprise, a zero and the specific number: enterprise E
    // with specific trap 7 becomes E.0.7.
    trapOid = pdu.enterprise;
    trapOid.push_back(0);
    trapOid.push_back(static_cast<std::uint32_t>(pdu.specificTrap));
  }
  v2.varBinds.push_back(VarBind{{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}, Value::fromOid(trapOid)});
  for (const auto& vb : pdu.varBinds) v2.varBinds.push_back(vb);
  return v2;
}

// Gives the number of arcs, or 0 for invalid text; out may then be partly filled. One leading dot
// is allowed, but empty arcs are not, so "1..3" and "1.3." fail. Whether the first two arcs can be
// encoded is left to firstArcs.
std::size_t parseOid(std::string_view text, std::span<std::uint32_t, kMaxOidLength> out) {
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::size_t n = 0;
  std::uint64_t v = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '.') {
      if (!digits || n >= kMaxOidLength) return 0;
      out[n++] = static_cast<std::uint32_t>(v);
      v = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so v cannot outgrow its 64 bits however long the number is.
      if (v > 0xFFFFFFFFull) return 0;
      digits = true;
    } else {
      return 0;
    }
  }
  // The last arc has no dot after it, so it is checked and stored here.
  if (!digits || n >= kMaxOidLength) return 0;
  out[n++] = static_cast<std::uint32_t>(v);
  return n;
}

std::optional<Oid> parseOid(std::string_view text) {
  // Left uninitialized, since only the first n entries, which the parser has written, are read.
  std::array<std::uint32_t, kMaxOidLength> arcs;
  std::size_t n = parseOid(text, arcs);
  if (n == 0) return std::nullopt;
  return Oid(arcs.begin(), arcs.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writes no leading dot. An empty OID gives an empty string, which parseOid does not accept back.
std::string oidToString(const Oid& oid) {
  std::string out;
  for (std::size_t i = 0; i < oid.size(); ++i) {
    if (i != 0) out += '.';
    out += std::to_string(oid[i]);
  }
  return out;
}

}  // namespace pallux::snmp
