// Multibyte text in the ANSI code page, as the C library's multibyte functions see it: a lead
// byte of a double-byte code page (932: Shift-JIS) and its trail byte form one character, which
// searches, case changes and comparisons never split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

// Character-wise comparisons: a double-byte character weighs lead * 256 + trail. The
// case-insensitive one folds ASCII letters (and the full-width Latin letters of code page 932)
// to small letters first. Negative, zero or positive.
PALLUX_EXPORT int _mbscmp(const unsigned char* a, const unsigned char* b);
PALLUX_EXPORT int _mbsicmp(const unsigned char* a, const unsigned char* b);

namespace pallux::base {

// Bytes of the character that starts at text[i] (1, or 2 for a complete double-byte one).
PALLUX_API std::size_t mbcsCharLength(std::string_view text, std::size_t i);
// Changes the case of single-byte ASCII letters and of the code page's double-byte letters.
PALLUX_API void mbcsUpper(std::string& text);
PALLUX_API void mbcsLower(std::string& text);
PALLUX_API int mbcsCompare(std::string_view a, std::string_view b, bool ignoreCase);

}  // namespace pallux::base
