// Texts from applications and users placed into PJL lines. A PJL value stands between double
// quotes on a line of its own, so a quote, a line end or an escape byte inside it would end the
// value or the line early and let the rest read as printer commands.
#pragma once

#include <cstddef>
#include <string>

namespace pallux::render {

// The longest text of one PJL value the driver writes.
constexpr std::size_t kPjlValueMax = 127;
// The longest free text appended to a PJL line.
constexpr std::size_t kPjlLineTextMax = 255;

// A text for inside a quoted PJL value: at most `room` bytes of the zero-terminated text (or of
// `limit` bytes when it has no terminator there), each control byte (below 0x20, and 0x7F)
// becoming a blank and each double quote a single quote.
std::string PjlCleanValue(const char* text, std::size_t limit, std::size_t room = kPjlValueMax);

// A text for the free part of a PJL line: the same, but quotes are kept (the text may carry
// attribute syntax of its own).
std::string PjlCleanLineText(const char* text, std::size_t limit,
                             std::size_t room = kPjlLineTextMax);

}  // namespace pallux::render
