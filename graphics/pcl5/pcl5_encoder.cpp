/*
 * Assembles a command in a fixed buffer and passes it to OutWrite. Appended data ends in Text or
 * Char, which check the room left, so the buffer is not overrun. Numbers are first converted in a
 * local array and then appended as text. Sending leaves the buffer as it is, and empty data
 * returns 1 without a write.
 */
#include "graphics/pcl5/pcl5_encoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "graphics/output/format.h"
#include "graphics/output/writer.h"

namespace pallux::render::pcl5 {

Command& Command::Text(std::string_view text) {
  const std::size_t n = std::min(text.size(), kCapacity - size_);
  std::memcpy(bytes_ + size_, text.data(), n);
  size_ += n;
  return *this;
}

Command& Command::Char(char c) {
  if (size_ < kCapacity) bytes_[size_++] = c;
  return *this;
}

Command& Command::Int(std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

Command& Command::Uint(std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return Text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

Command& Command::Float(float value) {
  // The driver's formatter owns this form: its "%F".
  char text[48];
  const int n = FmtStringN(text, sizeof text, "%F", &value);
  return Text({text, static_cast<std::size_t>(n > 0 ? n : 0)});
}

Command& Command::Thousandths(std::int64_t thousandths) {
  // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit in
  // int64_t.
  const std::uint64_t magnitude = thousandths < 0 ? 0ULL - static_cast<std::uint64_t>(thousandths)
                                                  : static_cast<std::uint64_t>(thousandths);
  // The sign is written on its own because the integer part can be 0: -85 has the parts 0 and 85,
  // and "-0" cannot come from Uint.
  if (thousandths < 0) Char('-');
  Uint(magnitude / 1000);
  const auto rest = static_cast<unsigned>(magnitude % 1000);
  return Char('.')
      .Char(static_cast<char>('0' + rest / 100))
      .Char(static_cast<char>('0' + rest / 10 % 10))
      .Char(static_cast<char>('0' + rest % 10));
}

Command& Command::Bytes(const void* data, std::size_t size) {
  return Text({static_cast<const char*>(data), size});
}

int Command::Send(OutputDevice& dev) const {
  return SendBytes(dev, bytes_, size_);
}

int SendBytes(OutputDevice& dev, const void* data, std::size_t size) {
  if (size == 0) return 1;
  return OutWrite(dev, kOutBytes, static_cast<int>(size), data);
}

}  // namespace pallux::render::pcl5
