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

}  // namespace pallux::installers::testing
