/*
 * Assembles PCL XL pieces in the encoder's fixed buffer and hands them to the output writer in one
 * call. A piece that doesn't fit sets a mark and Send then refuses the whole buffer, so callers
 * can chain calls and check once.
 */
#include "graphics/pclxl/xl_encoder.h"

#include <bit>
#include <climits>
#include <cstring>
#include <limits>

#include "graphics/output/writer.h"

namespace pallux::render::xl {

Encoder& Encoder::Sint16Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  Byte(kSint16Box);
  for (std::int16_t v : {x1, y1, x2, y2}) Le16(static_cast<std::uint16_t>(v));
  return *this;
}

Encoder& Encoder::UbyteArray(std::string_view bytes) {
  // The head takes 4 of the 128 bytes, which leaves an empty encoder room for 124 bytes of text.
  ArrayHead(kUbyteArray, static_cast<std::uint16_t>(bytes.size()));
  return Bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

Encoder& Encoder::Bytes(std::span<const std::uint8_t> bytes) {
  // size_ stays within kCapacity, so this subtraction can't wrap.
  if (bytes.size() > kCapacity - size_) {
    overflow_ = true;
    return *this;
  }
  if (!bytes.empty()) std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return *this;
}

std::uint32_t Encoder::FloatBits(float v) {
  static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
  return std::bit_cast<std::uint32_t>(v);
}

int Encoder::Send(OutputDevice& dev) {
  // The mark isn't cleared here: once overflowed, an encoder sends nothing more.
  if (overflow_) return 0;
  const int result = OutWrite(dev, kOutBytes, static_cast<int>(size_), bytes_);
  size_ = 0;
  return result;
}

int SendBytes(OutputDevice& dev, const void* data, std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) return 0;
  return OutWrite(dev, kOutBytes, static_cast<int>(length), data);
}

}  // namespace pallux::render::xl
