/*
 * Steps through byte strings one character of the ANSI code page at a time, so that a trail byte
 * is never taken for a letter. mbcsCharLength gives the width of each step, charAt packs those
 * bytes into one number, and lower or upper maps it. mapCase writes the result back in place,
 * while mbcsCompare orders two strings by it.
 */
#include "platform/base/mbstring.h"

#include <cstring>

#include "platform/base/codepage.h"

namespace pallux::base {
namespace {

// Code page 932's full-width Latin letters: capitals 0x8260-0x8279, small 0x8281-0x829A.
constexpr unsigned kWideCapitalA = 0x8260, kWideCapitalZ = 0x8279, kWideSmallA = 0x8281;

unsigned charAt(std::string_view text, std::size_t i, std::size_t len) {
  auto b = static_cast<unsigned char>(text[i]);
  return len == 2 ? (b << 8) | static_cast<unsigned char>(text[i + 1]) : b;
}

// Both full-width ranges run in step, 0x21 apart: 0x8260 becomes 0x8281 and 0x8279 becomes 0x829A.
// Other double-byte characters pass unchanged.
unsigned lower(unsigned c, bool doubleByte) {
  if (!doubleByte) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (GetACP() == 932 && c >= kWideCapitalA && c <= kWideCapitalZ)
    return c + (kWideSmallA - kWideCapitalA);
  return c;
}

unsigned upper(unsigned c, bool doubleByte) {
  if (!doubleByte) return c >= 'a' && c <= 'z' ? c - 32 : c;
  if (GetACP() == 932 && c >= kWideSmallA && c <= kWideSmallA + 25)
    return c - (kWideSmallA - kWideCapitalA);
  return c;
}

template <typename Map>
void mapCase(std::string& text, Map map) {
  // Neither map changes a character's width, so the text keeps its size and can be rewritten while
  // it is walked.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = mbcsCharLength(text, i);
    unsigned c = map(charAt(text, i, len), len == 2);
    if (len == 2) {
      text[i] = static_cast<char>(c >> 8);
      text[i + 1] = static_cast<char>(c & 0xFF);
    } else {
      text[i] = static_cast<char>(c);
    }
    i += len;
  }
}

}  // namespace

std::size_t mbcsCharLength(std::string_view text, std::size_t i) {
  // A lead byte at the end or before a zero counts as one byte, which keeps charAt's second read
  // inside the text.
  if (i + 1 < text.size() && IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] != '\0')
    return 2;
  return 1;
}

void mbcsUpper(std::string& text) {
  mapCase(text, upper);
}

void mbcsLower(std::string& text) {
  mapCase(text, lower);
}

int mbcsCompare(std::string_view a, std::string_view b, bool ignoreCase) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t la = mbcsCharLength(a, i), lb = mbcsCharLength(b, j);
    unsigned ca = charAt(a, i, la), cb = charAt(b, j, lb);
    if (ignoreCase) {
      ca = lower(ca, la == 2);
      cb = lower(cb, lb == 2);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    i += la;
    j += lb;
  }
  // All shared characters matched, so the text with bytes left over is the greater.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace pallux::base

int _mbscmp(const unsigned char* a, const unsigned char* b) {
  return pallux::base::mbcsCompare(reinterpret_cast<const char*>(a),
                                   reinterpret_cast<const char*>(b), false);
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) {
  return pallux::base::mbcsCompare(reinterpret_cast<const char*>(a),
                                   reinterpret_cast<const char*>(b), true);
}
