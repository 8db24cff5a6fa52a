/*
 * Turns pieces of description-file text into numbers, bounded fields and separated parts. Fields
 * cuts a value text into views, and its number() hands one part to parseNumber or returns the
 * caller's fallback. Fields copies no text, so the text it was given must outlive it.
 */
#include "graphics/core/phd_text.h"

#include <cstring>
#include <limits>

namespace pallux::render::phd {

std::int32_t parseNumber(std::string_view text, bool& digits) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  digits = false;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Digits stop being added once value reaches 2147483648, so a long run cannot overflow the 64
    // bits; that limit is one past the largest result so that -2147483648 comes out exact.
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t parseNumber(std::string_view text) {
  bool digits = false;
  return parseNumber(text, digits);
}

bool beginsWithDigit(std::string_view text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

void copyText(char* field, std::size_t room, std::string_view text) {
  if (room == 0) return;
  std::size_t n = text.size() < room - 1 ? text.size() : room - 1;
  // A zero inside the view ends the text, as it would for a C string.
  if (n > 0) {
    const void* nul = std::memchr(text.data(), 0, n);
    if (nul != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    std::memcpy(field, text.data(), n);
  }
  // Zeroes the whole rest of the field, so nothing of a longer earlier text stays behind the
  // terminator.
  std::memset(field + n, 0, room - n);
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Fields::Fields(std::string_view text, std::string_view separators) {
  std::size_t start = 0;
  // Adjacent separators give an empty part: "a;;b" split at ";" has three parts, and an empty text
  // has one.
  while (true) {
    std::size_t end = text.find_first_of(separators, start);
    std::string_view part =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (count_ < kMax) parts_[count_] = part;
    ++count_;
    if (end == std::string_view::npos || count_ > kMax) break;
    start = end + 1;
  }
  if (count_ > kMax) count_ = kMax;
}

std::int32_t Fields::number(std::size_t i, std::int32_t fallback) const {
  // A blank part gives the fallback, but "x" gives 0.
  if (!has(i) || trimRight(parts_[i]).find_first_not_of(" \t") == std::string_view::npos)
    return fallback;
  return parseNumber(parts_[i]);
}

}  // namespace pallux::render::phd
