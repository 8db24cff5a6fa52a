// Small text helpers shared by the platform layer.
#pragma once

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

}  // namespace pallux::base
