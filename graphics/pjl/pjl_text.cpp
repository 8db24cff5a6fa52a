/*
 * Copies a bounded text byte for byte, replacing what could break a PJL line; the two public
 * cleaners differ in whether double quotes are replaced and in their default room.
 */
#include "graphics/pjl/pjl_text.h"

#include <cstring>

namespace pallux::render {
namespace {

std::string clean(const char* text, std::size_t limit, std::size_t room, bool quotes) {
  std::string out;
  if (text == nullptr) return out;
  const std::size_t length = strnlen(text, limit);
  out.reserve(length < room ? length : room);
  for (std::size_t i = 0; i < length && out.size() < room; ++i) {
    char c = text[i];
    // As a signed char, a byte from 0x80 up would be negative and turn into a blank.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      c = ' ';
    else if (quotes && c == '"')
      c = '\'';
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string PjlCleanValue(const char* text, std::size_t limit, std::size_t room) {
  return clean(text, limit, room, true);
}

std::string PjlCleanLineText(const char* text, std::size_t limit, std::size_t room) {
  return clean(text, limit, room, false);
}

}  // namespace pallux::render
