// The driver's own formatter. Its directives are not the C library's: the job streams depend on
// the differences (minimum hex widths, 24.8 fixed point, booleans as words).
//
//   %d %l  signed decimal (a 32-bit int)       %u  unsigned decimal
//   %x     upper-case hex, at least 2 digits   %X  upper-case hex, at least 4 digits
//   %o     octal, at least 3 digits            %c  one character
//   %s     zero-terminated text (null: none)   %b  "true" / "false"
//   %f     24.8 fixed point (int): "-1.5", up to three decimals, trailing zeros cut
//   %F     pointer to a 32-bit float: the integer part and up to four decimals, truncated
//   %<other> that character ("%%" is "%"); a "%" ending the format writes nothing.
// There are no widths, precisions or flags.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"

namespace pallux::render {

// The size of the device context's formatting buffer, and the room FmtString assumes.
constexpr int kFmtBufferSize = 1024;

// Formats into a buffer of kFmtBufferSize bytes: gives the length written, the buffer always
// terminated (output beyond the buffer is cut).
int FmtString(char* buffer, const char* format, ...);
int FmtStringV(char* buffer, const char* format, va_list args);

// The same into a buffer of the given room (at least 1).
int FmtStringN(char* buffer, std::size_t room, const char* format, ...);
int FmtStringNV(char* buffer, std::size_t room, const char* format, va_list args);

// The same as a string (cut at kFmtBufferSize - 1 bytes).
std::string FmtToString(const char* format, ...);
std::string FmtToStringV(const char* format, va_list args);

}  // namespace pallux::render
