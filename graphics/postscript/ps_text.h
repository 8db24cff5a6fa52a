// Texts from applications and users placed into PostScript. A comment ends at the line end, a
// string literal at an unbalanced ")", so both are made safe before they are written.
#pragma once

#include <cstddef>
#include <string>

namespace pallux::render {

// A text for a DSC comment line: at most `room` bytes of the zero-terminated text (or of
// `limit` bytes without a terminator there), each control byte becoming a blank.
std::string PsCleanCommentText(const char* text, std::size_t limit, std::size_t room = 127);

// The body of a PostScript string literal (without the parentheses): "(", ")" and "\" take a
// backslash, bytes below 0x20 and from 0x7F up are written as a backslash and three octal
// digits; at most `room` source bytes are taken.
std::string PsEscapeString(const char* text, std::size_t limit, std::size_t room = 255);

}  // namespace pallux::render
