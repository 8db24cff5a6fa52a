// Byte order: each read and write against the bytes it must give, high bits and odd offsets
// included, and the span reads refusing any value that does not lie wholly inside the buffer.
#include "platform/base/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pallux::base {
namespace {

// Five bytes so that the values read at offset 1 are unaligned; the top bits are set so that a
// read widening through a signed int shows.
constexpr std::array<std::uint8_t, 5> kBytes = {0x00, 0xF1, 0x82, 0x93, 0xA4};

TEST(Bytes, LoadsInEachOrder) {
  struct Case {
    const char* name;
    std::uint32_t got;
    std::uint32_t want;
  };
  // At offset 1 the bytes are F1 82 93 A4. Big-endian puts the first byte on top, giving 0xF182
  // for 16 bits; little-endian puts it at the bottom, giving 0x82F1.
  const Case cases[] = {
      {"big-endian 16", loadBe16(kBytes.data() + 1), 0xF182},
      {"little-endian 16", loadLe16(kBytes.data() + 1), 0x82F1},
      {"big-endian 32", loadBe32(kBytes.data() + 1), 0xF18293A4},
      {"little-endian 32", loadLe32(kBytes.data() + 1), 0xA49382F1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  constexpr std::array<std::uint8_t, 9> kLong = {0x00, 0xF1, 0x82, 0x93, 0xA4,
                                                 0xB5, 0xC6, 0xD7, 0xE8};
  EXPECT_EQ(loadLe64(kLong.data() + 1), 0xE8D7C6B5A49382F1u) << "little-endian 64";
}

TEST(Bytes, StoresInEachOrder) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this one pointer type, so all four stores fit in one
    // table. The 16-bit ones cut 0xF18293A4 down to its low half, 0x93A4.
    void (*store)(std::uint8_t*, std::uint32_t);
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"big-endian 16",
       [](std::uint8_t* p, std::uint32_t v) { storeBe16(p, static_cast<std::uint16_t>(v)); },
       {0x00, 0x93, 0xA4, 0x00, 0x00, 0x00}},
      {"little-endian 16",
       [](std::uint8_t* p, std::uint32_t v) { storeLe16(p, static_cast<std::uint16_t>(v)); },
       {0x00, 0xA4, 0x93, 0x00, 0x00, 0x00}},
      {"big-endian 32",
       [](std::uint8_t* p, std::uint32_t v) { storeBe32(p, v); },
       {0x00, 0xF1, 0x82, 0x93, 0xA4, 0x00}},
      {"little-endian 32",
       [](std::uint8_t* p, std::uint32_t v) { storeLe32(p, v); },
       {0x00, 0xA4, 0x93, 0x82, 0xF1, 0x00}},
  };
  for (const Case& c : cases) {
    // A store at offset 1 fills at most bytes 1 to 4, so the zeros at 0 and 5 show a write that
    // strays to either side.
    std::vector<std::uint8_t> buffer(6, 0x00);
    c.store(buffer.data() + 1, 0xF18293A4);
    EXPECT_EQ(buffer, c.want) << c.name << ": nothing but the value's own bytes is written";
  }
}

TEST(Bytes, AppendsToStringsAndVectors) {
  // Text already in the string must stay, and its single character puts the values at odd offsets.
  std::string text = "x";
  appendBe16(text, 0xF182);
  appendLe16(text, 0xF182);
  EXPECT_EQ(text, std::string("x\xF1\x82\x82\xF1"));
  appendBe32(text, 0xF18293A4);
  appendLe32(text, 0xF18293A4);
  EXPECT_EQ(text, std::string("x\xF1\x82\x82\xF1\xF1\x82\x93\xA4\xA4\x93\x82\xF1"));
  std::vector<std::uint8_t> bytes;
  // -2 becomes 0xFFFE in 16 bits, so the bytes are FF FE.
  appendBe16(bytes, static_cast<std::uint16_t>(-2));
  appendLe32(bytes, 0x01020304);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0xFE, 0x04, 0x03, 0x02, 0x01}));
  std::string wide;
  appendLe64(wide, 0xE8D7C6B5A49382F1u);
  EXPECT_EQ(wide, std::string("\xF1\x82\x93\xA4\xB5\xC6\xD7\xE8"));
}

TEST(Bytes, SpanReadsOnlyInsideTheBuffer) {
  constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
  const std::span<const std::uint8_t> all(kBytes);
  struct Case {
    const char* name;
    std::size_t at;
    bool has16;
    bool has32;
  };
  // With five bytes, a 16-bit value fits up to offset 3 and a 32-bit value up to offset 1. In the
  // last row the offset plus 2 wraps to 0 and plus 4 wraps to 2; a bounds check that simply added
  // the size would take both for valid ends.
  const Case cases[] = {
      {"at the start", 0, true, true},
      {"ending on the last byte", 1, true, true},
      {"one byte short of a 32-bit value", 2, true, false},
      {"on the last byte", 4, false, false},
      {"at the end", 5, false, false},
      {"beyond the end", 6, false, false},
      {"so far that the end wraps round", kFar - 1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readBe16(all, c.at).has_value(), c.has16) << c.name;
    EXPECT_EQ(readLe16(all, c.at).has_value(), c.has16) << c.name;
    EXPECT_EQ(readBe32(all, c.at).has_value(), c.has32) << c.name;
    EXPECT_EQ(readLe32(all, c.at).has_value(), c.has32) << c.name;
  }
  EXPECT_EQ(readBe32(all, 1), 0xF18293A4u);
  // The highest offset that still holds 16 bits: bytes 93 A4, read with the second on top.
  EXPECT_EQ(readLe16(all, 3), 0xA493u);
  // An empty span has no room even at offset 0.
  EXPECT_FALSE(readBe16({}, 0).has_value());

  constexpr std::array<std::uint8_t, 9> kLong = {0x00, 0xF1, 0x82, 0x93, 0xA4,
                                                 0xB5, 0xC6, 0xD7, 0xE8};
  // Eight bytes from offset 1 end exactly on the ninth and last byte.
  EXPECT_EQ(readLe64(kLong, 1), 0xE8D7C6B5A49382F1u);
  EXPECT_FALSE(readLe64(kLong, 2).has_value()) << "one byte short of a 64-bit value";
  EXPECT_FALSE(readLe64(all, 0).has_value());
  // The offset plus 8 wraps round to 4, which would look as if it lay inside the nine bytes.
  EXPECT_FALSE(readLe64(kLong, kFar - 3).has_value());
}

}  // namespace
}  // namespace pallux::base
