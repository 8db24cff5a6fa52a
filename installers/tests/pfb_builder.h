// PFB files made by the tests from the distribution's Type 1 fonts (whose encrypted part is
// binary): the clear text, the encrypted part and the trailer as the three segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pallux::installers::testing {

using Bytes = std::vector<std::uint8_t>;

inline void segment(Bytes& pfb, int type, const std::string& data) {
  pfb.push_back(0x80);
  pfb.push_back(static_cast<std::uint8_t>(type));
  const std::uint32_t n = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) pfb.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  pfb.insert(pfb.end(), data.begin(), data.end());
}

// A PFB made from a Type 1 font file with a binary eexec part: clear text, the encrypted part,
// the trailer of zeros and cleartomark.
struct PfbParts {
  std::string clear, binary, trailer;
};

inline PfbParts splitType1(const std::string& font) {
  PfbParts p;
  std::size_t eexec = font.find("currentfile eexec");
  eexec += std::string("currentfile eexec").size();
  while (eexec < font.size() && (font[eexec] == '\r' || font[eexec] == '\n')) ++eexec;
  std::size_t end = font.rfind("cleartomark");
  while (end > eexec && (font[end - 1] == '0' || font[end - 1] == '\r' || font[end - 1] == '\n'))
    --end;
  p.clear = font.substr(0, eexec);
  p.binary = font.substr(eexec, end - eexec);
  p.trailer = font.substr(end);
  return p;
}

inline Bytes pfbOf(const PfbParts& p) {
  Bytes pfb;
  segment(pfb, 1, p.clear);
  segment(pfb, 2, p.binary);
  segment(pfb, 1, p.trailer);
  pfb.push_back(0x80);
  pfb.push_back(3);
  return pfb;
}

// The printer-disk download job's parts: the binary part as hex lines, and the program that
// writes the font following it into fonts/NAME.
inline std::string hexLines(const std::string& binary) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < binary.size(); ++i) {
    const auto b = static_cast<unsigned char>(binary[i]);
    out += kHex[b >> 4];
    out += kHex[b & 15];
    if (i > 0 && i % 50 == 0) out += '\n';
  }
  return out + "\n";
}

inline std::string writeProgram(const std::string& name) {
  return "/fd (fonts/" + name +
         ") (w) file def\n /buff 128 string def\n { %loop\ncurrentfile buff readstring { "
         "%ifelse\n fd exch writestring\n}{ %else\n dup length 0 gt { %ifelse\n fd exch "
         "writestring\n}{ %else\n pop\n} ifelse\n fd closefile\n exit\n} ifelse\n} bind loop\n";
}

}  // namespace pallux::installers::testing
