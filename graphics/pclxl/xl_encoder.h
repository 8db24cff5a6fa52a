// The tiny encoders of the PCL XL stream: each appends one tagged value, array head, attribute,
// operator or embedded-data head to a small stack buffer. Stream values are little-endian (the
// data source is opened low byte first); font data (headers, segments, characters) is read by
// the printer as big-endian, hence the Be* encoders. The writers (pclxl.h) only call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "graphics/output/output_state.h"
#include "graphics/pclxl/xl_codes.h"
#include "platform/base/bytes.h"

namespace pallux::render::xl {

class Encoder {
 public:
  static constexpr std::size_t kCapacity = 128;

  // Tagged values.
  Encoder& Ubyte(std::uint8_t v) { return Byte(kUbyte).Byte(v); }
  Encoder& Uint16(std::uint16_t v) { return Byte(kUint16).Le16(v); }
  Encoder& Sint16(std::int16_t v) { return Byte(kSint16).Le16(static_cast<std::uint16_t>(v)); }
  Encoder& Real32(float v) { return Byte(kReal32).Le32(FloatBits(v)); }
  Encoder& Uint16Xy(std::uint16_t x, std::uint16_t y) { return Byte(kUint16Xy).Le16(x).Le16(y); }
  Encoder& Sint16Xy(std::int16_t x, std::int16_t y) {
    return Byte(kSint16Xy).Le16(static_cast<std::uint16_t>(x)).Le16(static_cast<std::uint16_t>(y));
  }
  Encoder& Real32Xy(float x, float y) {
    return Byte(kReal32Xy).Le32(FloatBits(x)).Le32(FloatBits(y));
  }
  Encoder& Sint16Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
  // Array head: the element tag, then 0xC1 and the element count.
  Encoder& ArrayHead(Tag arrayTag, std::uint16_t count) {
    return Byte(arrayTag).Byte(kUint16).Le16(count);
  }
  // A whole ubyte array (head and bytes), for short texts such as media names.
  Encoder& UbyteArray(std::string_view bytes);

  Encoder& Attribute(Attr id) { return Byte(kAttrUbyte).Byte(id); }
  Encoder& Operator(Op op) { return Byte(op); }
  Encoder& EmbeddedHead(std::uint32_t length) { return Byte(kEmbeddedData).Le32(length); }

  // Raw pieces: font data is big-endian.
  Encoder& Byte(std::uint8_t v) {
    if (size_ >= kCapacity) {
      overflow_ = true;
      return *this;
    }
    bytes_[size_++] = v;
    return *this;
  }
  Encoder& Bytes(std::span<const std::uint8_t> bytes);
  Encoder& Le16(std::uint16_t v) { return Fixed<std::uint16_t, base::storeLe16>(v); }
  Encoder& Le32(std::uint32_t v) { return Fixed<std::uint32_t, base::storeLe32>(v); }
  Encoder& Be16(std::uint16_t v) { return Fixed<std::uint16_t, base::storeBe16>(v); }
  Encoder& Be32(std::uint32_t v) { return Fixed<std::uint32_t, base::storeBe32>(v); }

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return bytes_; }
  bool overflowed() const { return overflow_; }

  // Hands the bytes to the output writer as one raw write and empties the buffer: the writer's
  // result, 0 when the buffer overflowed (nothing is written then).
  int Send(OutputDevice& dev);

 private:
  static std::uint32_t FloatBits(float v);

  // One value in the given byte order: all of it or, like Bytes, nothing and the overflow mark.
  template <class T, void (*store)(std::uint8_t*, T)>
  Encoder& Fixed(T v) {
    if (sizeof(T) > kCapacity - size_) {
      overflow_ = true;
      return *this;
    }
    store(bytes_ + size_, v);
    size_ += sizeof(T);
    return *this;
  }

  std::uint8_t bytes_[kCapacity];
  std::size_t size_ = 0;
  bool overflow_ = false;
};

// Variable bytes (names, text, glyph data) as one raw write: the writer's result.
int SendBytes(OutputDevice& dev, const void* data, std::size_t length);

}  // namespace pallux::render::xl
