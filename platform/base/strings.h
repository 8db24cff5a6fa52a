// Small text helpers shared by the platform layer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace pallux::base {

// ASCII-only case folding, as the INI and path code compare names.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
PALLUX_API bool equalsNoCase(std::string_view a, std::string_view b);

// UTF-16 case folding for file names: ASCII and Latin-1 letters.
PALLUX_API char16_t foldCase(char16_t c);
PALLUX_API bool equalsNoCase(std::u16string_view a, std::u16string_view b);

// UTF-8 <-> UTF-16 (native file names are UTF-8); invalid input becomes U+FFFD.
PALLUX_API std::u16string utf8ToUtf16(std::string_view text);
PALLUX_API std::string utf16ToUtf8(std::u16string_view text);

// The character of UTF-16 text at `at`, a pair of surrogates as one; `at` moves past it and
// `units` gets how many units it took (1 or 2).
inline char32_t nextCharacter(std::u16string_view text, std::size_t& at, int& units) {
  const char32_t c = text[at++];
  if (c >= 0xD800 && c < 0xDC00 && at < text.size() && text[at] >= 0xDC00 && text[at] < 0xE000) {
    units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[at++] - 0xDC00);
  }
  units = 1;
  return c;
}

// Whether UTF-16 text holds a high surrogate: only then may a character take two units. Four
// units at a time: a unit is one when its top six bits are 110110.
inline bool anyHighSurrogate(std::u16string_view text) {
  constexpr std::uint64_t kTop = 0xFC00FC00FC00FC00u, kHigh = 0xD800D800D800D800u;
  constexpr std::uint64_t kOnes = 0x0001000100010001u, kSigns = 0x8000800080008000u;
  const char16_t* at = text.data();
  std::size_t left = text.size();
  for (; left >= 4; left -= 4, at += 4) {
    std::uint64_t four;
    std::memcpy(&four, at, sizeof four);
    // A unit of `y` is zero where the unit is a high surrogate; such a zero sets its sign bit.
    const std::uint64_t y = (four & kTop) ^ kHigh;
    if (((y - kOnes) & ~y & kSigns) != 0) return true;
  }
  for (; left > 0; --left, ++at)
    if ((*at & 0xFC00) == 0xD800) return true;
  return false;
}

}  // namespace pallux::base
