// Byte order: 16-, 32- and (little-endian) 64-bit values read from and written to byte buffers,
// big- or little-endian, whatever the host's own order and whatever the buffer's alignment. The
// pointer forms trust the caller to have checked the room; the span reads check it themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pallux::base {

constexpr std::uint16_t loadBe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t loadBe32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
constexpr std::uint16_t loadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t loadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
constexpr std::uint64_t loadLe64(const std::uint8_t* p) {
  return std::uint64_t{loadLe32(p)} | (std::uint64_t{loadLe32(p + 4)} << 32);
}

constexpr void storeBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
constexpr void storeBe32(std::uint8_t* p, std::uint32_t v) {
  storeBe16(p, static_cast<std::uint16_t>(v >> 16));
  storeBe16(p + 2, static_cast<std::uint16_t>(v));
}
constexpr void storeLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void storeLe32(std::uint8_t* p, std::uint32_t v) {
  storeLe16(p, static_cast<std::uint16_t>(v));
  storeLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Appended to a growing byte string (std::string, std::vector of bytes).
template <class Bytes>
void appendBe16(Bytes& out, std::uint16_t v) {
  using Byte = typename Bytes::value_type;
  out.push_back(static_cast<Byte>(v >> 8));
  out.push_back(static_cast<Byte>(v & 0xFF));
}
template <class Bytes>
void appendLe16(Bytes& out, std::uint16_t v) {
  using Byte = typename Bytes::value_type;
  out.push_back(static_cast<Byte>(v & 0xFF));
  out.push_back(static_cast<Byte>(v >> 8));
}
template <class Bytes>
void appendBe32(Bytes& out, std::uint32_t v) {
  appendBe16(out, static_cast<std::uint16_t>(v >> 16));
  appendBe16(out, static_cast<std::uint16_t>(v));
}
template <class Bytes>
void appendLe32(Bytes& out, std::uint32_t v) {
  appendLe16(out, static_cast<std::uint16_t>(v));
  appendLe16(out, static_cast<std::uint16_t>(v >> 16));
}
template <class Bytes>
void appendLe64(Bytes& out, std::uint64_t v) {
  appendLe32(out, static_cast<std::uint32_t>(v));
  appendLe32(out, static_cast<std::uint32_t>(v >> 32));
}

// The value at `at` when it lies wholly inside `bytes`; nothing otherwise, whatever `at` is.
namespace bytes_detail {
template <class T, T (*load)(const std::uint8_t*)>
constexpr std::optional<T> read(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at > bytes.size() || sizeof(T) > bytes.size() - at) return std::nullopt;
  return load(bytes.data() + at);
}
}  // namespace bytes_detail

inline constexpr auto readBe16 = bytes_detail::read<std::uint16_t, loadBe16>;
inline constexpr auto readBe32 = bytes_detail::read<std::uint32_t, loadBe32>;
inline constexpr auto readLe16 = bytes_detail::read<std::uint16_t, loadLe16>;
inline constexpr auto readLe32 = bytes_detail::read<std::uint32_t, loadLe32>;
inline constexpr auto readLe64 = bytes_detail::read<std::uint64_t, loadLe64>;

}  // namespace pallux::base
