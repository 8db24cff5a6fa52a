// Text at the edges of the program: the terminal speaks UTF-8, the platform's A functions and
// cfgstore speak the ANSI code page; numbers and byte blobs as users type them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace pallux::tool {

// UTF-8 to the ANSI code page; nullopt when the text is not valid UTF-8 or holds a character
// the code page cannot represent (it would be stored as something else).
std::optional<std::string> toAnsi(std::string_view utf8);
// The ANSI code page to UTF-8 for the terminal.
std::string fromAnsi(std::string_view ansi);

// Decimal (0 to 4294967295, or -2147483648 to -1 as its 32-bit two's complement) or hex with
// "0x".
std::optional<DWORD> parseDword(std::string_view text);
// Pairs of hex digits, optionally "0x"-prefixed and separated by blanks or ':'.
std::optional<std::vector<BYTE>> parseHex(std::string_view text);
// Lower-case hex digits, two per byte, no separators.
std::string hexBytes(std::span<const BYTE> bytes);
// "1 (0x00000001)".
std::string dwordText(DWORD value);

}  // namespace pallux::tool
