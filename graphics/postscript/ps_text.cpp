/*
 * Makes outside text harmless to PostScript syntax, once for comment lines and once for string
 * literals. Both functions read at most limit bytes, stop at a terminator and give an empty string
 * for a null pointer.
 */
#include "graphics/postscript/ps_text.h"

#include <cstring>

namespace pallux::render {

// Control bytes are replaced, not dropped, so words on either side of a line end stay apart. Bytes
// from 0x80 up pass unchanged.
std::string PsCleanCommentText(const char* text, std::size_t limit, std::size_t room) {
  std::string out;
  if (text == nullptr) return out;
  const std::size_t length = strnlen(text, limit);
  for (std::size_t i = 0; i < length && out.size() < room; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : text[i]);
  }
  return out;
}

// The room counts source bytes, so the result can be four times as long: 255 bytes may become
// 1020.
std::string PsEscapeString(const char* text, std::size_t limit, std::size_t room) {
  std::string out;
  if (text == nullptr) return out;
  const std::size_t length = strnlen(text, limit);
  for (std::size_t i = 0; i < length && i < room; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '(' || byte == ')' || byte == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Three digits are written even for small values, so that a digit following in the text is
      // not read as part of the escape. Byte 0xE9 (233) gives 3, 5 and 1.
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      out.append(octal, sizeof octal);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

}  // namespace pallux::render
