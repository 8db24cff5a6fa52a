// Windows PFM metric files written by the tests from a Type 1 font's AFM file (no distribution
// ships PFM files): the header, the extended text metrics, the width table and the PostScript
// name, at the offsets the PFM format gives.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pallux::installers::testing {

// Turns a font's AFM text into the bytes of a PFM file. readAfm collects the keys it knows into an
// Afm, and pfmFromAfm lays them out through a PfmWriter. Header fields go to fixed offsets, while
// the strings, the extended metrics and the width table are appended and their positions written
// back into the header. The order of the appends therefore decides the layout, and the total size
// can only be stored after the last one.
struct Afm {
  std::string fontName, familyName, weight;
  double italicAngle = 0;
  bool fixedPitch = false;
  int ascender = 0, descender = 0, capHeight = 0, xHeight = 0;
  int underlinePosition = 0, underlineThickness = 0;
  std::map<int, int> widths;  // code -> WX
};

// A path that cannot be opened gives an Afm with its defaults, because the loop body does not run.
// Lines with other keys are skipped.
inline Afm readAfm(const std::string& path) {
  Afm afm;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "FontName")
      words >> afm.fontName;
    else if (key == "FamilyName")
      std::getline(words >> std::ws, afm.familyName);
    else if (key == "Weight")
      words >> afm.weight;
    else if (key == "ItalicAngle")
      words >> afm.italicAngle;
    else if (key == "IsFixedPitch") {
      std::string v;
      words >> v;
      afm.fixedPitch = v == "true";
    } else if (key == "Ascender")
      words >> afm.ascender;
    else if (key == "Descender")
      words >> afm.descender;
    else if (key == "CapHeight")
      words >> afm.capHeight;
    else if (key == "XHeight")
      words >> afm.xHeight;
    else if (key == "UnderlinePosition")
      words >> afm.underlinePosition;
    else if (key == "UnderlineThickness")
      words >> afm.underlineThickness;
    else if (key == "C") {
      int code = -1;
      std::string semi, wx;
      int width = 0;
      // "C 65 ; WX 667 ; N A ;" gives code 65 and width 667. Characters outside the encoding have
      // code -1 and are left out.
      words >> code >> semi >> wx >> width;
      if (code >= 0 && wx == "WX") afm.widths[code] = width;
    }
  }
  return afm;
}

class PfmWriter {
 public:
  std::vector<std::uint8_t> bytes;
  void u8(std::size_t at, int v) {
    grow(at + 1);
    bytes[at] = static_cast<std::uint8_t>(v);
  }
  // Low byte first. A negative value ends up in two's complement: -212 is stored as 2C FF.
  void u16(std::size_t at, int v) {
    u8(at, v & 0xFF);
    u8(at + 1, (v >> 8) & 0xFF);
  }
  void u32(std::size_t at, std::uint32_t v) {
    u16(at, v & 0xFFFF);
    u16(at + 2, v >> 16);
  }
  // Appends the string with its closing zero and returns the offset where it starts, ready for a
  // header pointer.
  std::size_t text(const std::string& s) {
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return at;
  }
  void grow(std::size_t n) {
    if (bytes.size() < n) bytes.resize(n, 0);
  }
};

// The PFM of an AFM: first character 32, last 255, widths from the AFM (missing codes 0).
inline std::vector<std::uint8_t> pfmFromAfm(const Afm& afm, int weight = 400) {
  PfmWriter w;
  // The whole header is reserved first, so that the strings appended later start at 147 and no
  // header field overwrites them.
  w.grow(147);
  w.u16(0, 0x100);
  w.u16(66, 0x81);  // vector font
  w.u16(68, 10);
  w.u16(70, 300);
  w.u16(72, 300);
  w.u16(74, afm.ascender);
  w.u16(76, afm.ascender - afm.descender - 1000);
  w.u8(80, afm.italicAngle != 0 ? 1 : 0);
  w.u16(83, weight);
  w.u8(85, 0);
  w.u16(88, 1000);
  w.u8(90, afm.fixedPitch ? 0x30 : 0x11);
  int max = 0, sum = 0, count = 0;
  for (const auto& [code, width] : afm.widths) {
    if (code < 32) continue;
    max = std::max(max, width);
    sum += width;
    ++count;
  }
  w.u16(91, count > 0 ? sum / count : 0);
  w.u16(93, max);
  w.u8(95, 32);
  w.u8(96, 255);
  // Stored relative to the first character 32, so 149 becomes 117.
  w.u8(97, 149 - 32);
  w.u8(98, 0);
  w.u16(117, 30);
  w.u32(101, static_cast<std::uint32_t>(w.text("PostScript")));
  w.u32(105, static_cast<std::uint32_t>(w.text(afm.familyName)));
  const std::size_t ext = w.bytes.size();
  w.grow(ext + 52);
  w.u16(ext, 52);
  w.u16(ext + 2, 240);
  w.u16(ext + 14, afm.capHeight);
  w.u16(ext + 16, afm.xHeight);
  w.u16(ext + 18, afm.ascender);
  w.u16(ext + 20, -afm.descender);
  // In tenths of a degree: -12 becomes -120.
  w.u16(ext + 22, static_cast<int>(afm.italicAngle * 10));
  w.u16(ext + 32, -afm.underlinePosition);
  w.u16(ext + 34, afm.underlineThickness);
  w.u32(119, static_cast<std::uint32_t>(ext));
  const std::size_t extent = w.bytes.size();
  // 224 entries of two bytes, 448 bytes in all.
  for (int code = 32; code <= 255; ++code) {
    auto it = afm.widths.find(code);
    w.u16(extent + 2 * static_cast<std::size_t>(code - 32),
          it != afm.widths.end() ? it->second : 0);
  }
  w.u32(123, static_cast<std::uint32_t>(extent));
  w.u32(139, static_cast<std::uint32_t>(w.text(afm.fontName)));
  w.u32(2, static_cast<std::uint32_t>(w.bytes.size()));
  return w.bytes;
}

}  // namespace pallux::installers::testing
