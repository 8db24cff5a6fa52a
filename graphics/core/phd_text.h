// Small readers for the value texts of the printer description file: numbers, groups and
// bounded text copies. Nothing here reads past the view it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pallux::render::phd {

// Decimal number: leading blanks, an optional sign and the leading digits; anything else ends
// the number and no digits give 0. A number beyond 32 bits is held at the nearest limit.
std::int32_t parseNumber(std::string_view text);

// Same, with `digits` set to whether any digit was read.
std::int32_t parseNumber(std::string_view text, bool& digits);

bool beginsWithDigit(std::string_view text);

// Copies text into a field of `room` bytes: at most room - 1 characters and a zero.
void copyText(char* field, std::size_t room, std::string_view text);
template <std::size_t N>
void copyText(char (&field)[N], std::string_view text) {
  copyText(field, N, text);
}

std::string_view trimRight(std::string_view text);

// The parts of a text split at any of the separator characters. Parts past the capacity are
// not kept (count() still says how many there were, bounded by the capacity + 1).
class Fields {
 public:
  static constexpr std::size_t kMax = 40;

  Fields(std::string_view text, std::string_view separators);
  std::size_t count() const { return count_; }
  bool has(std::size_t i) const { return i < count_ && i < kMax; }
  // Empty when the part is missing.
  std::string_view operator[](std::size_t i) const {
    return has(i) ? parts_[i] : std::string_view{};
  }
  // The number of part i (0 when it holds no digits), or the fallback when the part is missing
  // or blank.
  std::int32_t number(std::size_t i, std::int32_t fallback) const;

 private:
  std::array<std::string_view, kMax> parts_{};
  std::size_t count_ = 0;
};

}  // namespace pallux::render::phd
