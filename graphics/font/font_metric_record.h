// FontMetricRecord: the 689-byte metric record the font installers store behind each installed
// font and the model resource library holds for each resident font. Little-endian, no padding;
// read through the byte helpers below, never by casting the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/base/bytes.h"

namespace pallux::render {

// Two static_asserts below tie this size to the offsets: the name starts at 625 and takes 64
// bytes, so 625 + 64 = 689. A change to the layout has to keep both of them true.
constexpr std::size_t kFontMetricRecordSize = 689;
// The closing zero belongs to the tag. The loader compares all eight bytes, so seven matching
// letters with another eighth byte are rejected.
constexpr char kFontMetricTag[8] = {'P', 'a', 'l', 'x', 'P', 'F', 'M', '\0'};
constexpr std::int16_t kFontMetricVersion = 1;

// Field offsets.
namespace fmr {
// Because the single flags byte sits at 74, the 16-bit fields from kPointSize (75) to
// kLowerDescent (91) lie at odd offsets. That is why they have to be assembled from bytes instead
// of being read through a struct or an int16 pointer.
constexpr std::size_t kTag = 0;
constexpr std::size_t kVersion = 8;
constexpr std::size_t kFace = 10;   // char[32]
constexpr std::size_t kStyle = 42;  // char[32]
constexpr std::size_t kFlags = 74;
constexpr std::size_t kPointSize = 75;
constexpr std::size_t kEm = 77;
constexpr std::size_t kAscent = 79;
constexpr std::size_t kDescent = 81;
constexpr std::size_t kLineGapBase = 83;
constexpr std::size_t kCapHeight = 85;
constexpr std::size_t kXHeight = 87;
constexpr std::size_t kLowerAscent = 89;
constexpr std::size_t kLowerDescent = 91;
constexpr std::size_t kCondensed = 93;
constexpr std::size_t kSlant = 94;
constexpr std::size_t kWeight = 96;
constexpr std::size_t kUnderlinePosition = 98;
constexpr std::size_t kUnderlineThickness = 100;
constexpr std::size_t kPitchAndFamily = 102;
constexpr std::size_t kAverageWidth = 103;
constexpr std::size_t kMaximumWidth = 105;
constexpr std::size_t kFirstChar = 107;
constexpr std::size_t kLastChar = 108;
constexpr std::size_t kDefaultChar = 109;
constexpr std::size_t kBreakChar = 110;
// The entry for code c is at kWidths + 2 * c, so code 65 is at 111 + 130 = 241. The last entry,
// for code 255, starts at 621 and ends just before kCharSetClass.
constexpr std::size_t kWidths = 111;  // int16[256]
constexpr std::size_t kCharSetClass = 623;
constexpr std::size_t kReserved = 624;
constexpr std::size_t kName = 625;  // char[64]
}  // namespace fmr
static_assert(fmr::kWidths + 512 == fmr::kCharSetClass);
static_assert(fmr::kName + 64 == kFontMetricRecordSize);

// Flags byte.
constexpr std::uint8_t kFontMetricScalable = 0x01;
constexpr std::uint8_t kFontMetricFixedPitch = 0x02;

// Character-set classes with a meaning of their own in the driver.
constexpr std::uint8_t kCharSetClassSymbol = 2;
// First and last are both inclusive: classes 5, 6 and 7 all map to SHIFTJIS_CHARSET in
// CharSetOfClass.
constexpr std::uint8_t kCharSetClassShiftJisFirst = 5;
constexpr std::uint8_t kCharSetClassShiftJisLast = 7;
constexpr std::uint8_t kCharSetClassGb2312 = 8;

// The record's 16-bit fields, little-endian.
inline std::int16_t FmrInt16(const std::uint8_t* record, std::size_t offset) {
  // The cast restores the sign, so the stored bytes F4 FF come back as -12 and not as 65524.
  return static_cast<std::int16_t>(base::loadLe16(record + offset));
}
// The decoder uses this for the weight alone. A stored FFFF therefore becomes 65535, which the
// range test in BuildIfiMetrics replaces by 400, and not a negative weight.
inline std::uint16_t FmrUint16(const std::uint8_t* record, std::size_t offset) {
  return base::loadLe16(record + offset);
}
// Keeps only the low 16 bits without a range check: -12 is stored as F4 FF, while 65536 would be
// stored as 0. Callers must pass a value that fits.
inline void FmrPutInt16(std::uint8_t* record, std::size_t offset, int value) {
  base::storeLe16(record + offset, static_cast<std::uint16_t>(value));
}

// The record's fields, decoded.
struct FontMetricFields {
  // One byte longer than the stored field. FmrDecode copies 32 bytes and the zero-initialized 33rd
  // ends the text even when the face fills its field.
  char face[33] = {};  // the field's text, always terminated
  std::uint8_t flags = 0;
  std::int16_t pointSize = 0;
  std::int16_t em = 0;
  std::int16_t ascent = 0;
  std::int16_t descent = 0;
  std::int16_t lineGapBase = 0;
  std::int16_t capHeight = 0;
  std::int16_t xHeight = 0;
  std::int16_t lowerAscent = 0;
  std::int16_t lowerDescent = 0;
  std::uint8_t condensed = 0;
  std::int16_t slant = 0;
  std::uint16_t weight = 0;
  std::int16_t underlinePosition = 0;
  std::int16_t underlineThickness = 0;
  std::uint8_t pitchAndFamily = 0;
  std::int16_t averageWidth = 0;
  std::int16_t maximumWidth = 0;
  std::uint8_t firstChar = 0;
  std::uint8_t lastChar = 0;
  std::uint8_t defaultChar = 0;
  std::uint8_t breakChar = 0;
  std::int16_t widths[256] = {};
  std::uint8_t charSetClass = 0;
  std::uint8_t reserved = 0;
  char name[65] = {};  // always terminated

  // A clear bit means a bitmap font, whose lengths BuildIfiMetrics doubles.
  bool scalable() const { return (flags & kFontMetricScalable) != 0; }
  bool fixedPitch() const { return (flags & kFontMetricFixedPitch) != 0; }
};

// Decodes kFontMetricRecordSize bytes.
inline FontMetricFields FmrDecode(const std::uint8_t* r) {
  using namespace fmr;
  // Decoding checks neither tag nor version; DeviceFontMetricsLoad does that beforehand. The style
  // text at offset 42 is not carried over into the decoded fields.
  FontMetricFields f;
  std::memcpy(f.face, r + kFace, 32);
  f.flags = r[kFlags];
  f.pointSize = FmrInt16(r, kPointSize);
  f.em = FmrInt16(r, kEm);
  f.ascent = FmrInt16(r, kAscent);
  f.descent = FmrInt16(r, kDescent);
  f.lineGapBase = FmrInt16(r, kLineGapBase);
  f.capHeight = FmrInt16(r, kCapHeight);
  f.xHeight = FmrInt16(r, kXHeight);
  f.lowerAscent = FmrInt16(r, kLowerAscent);
  f.lowerDescent = FmrInt16(r, kLowerDescent);
  f.condensed = r[kCondensed];
  f.slant = FmrInt16(r, kSlant);
  f.weight = FmrUint16(r, kWeight);
  f.underlinePosition = FmrInt16(r, kUnderlinePosition);
  f.underlineThickness = FmrInt16(r, kUnderlineThickness);
  f.pitchAndFamily = r[kPitchAndFamily];
  f.averageWidth = FmrInt16(r, kAverageWidth);
  f.maximumWidth = FmrInt16(r, kMaximumWidth);
  f.firstChar = r[kFirstChar];
  f.lastChar = r[kLastChar];
  f.defaultChar = r[kDefaultChar];
  f.breakChar = r[kBreakChar];
  for (std::size_t i = 0; i < 256; ++i) f.widths[i] = FmrInt16(r, kWidths + 2 * i);
  f.charSetClass = r[kCharSetClass];
  f.reserved = r[kReserved];
  std::memcpy(f.name, r + kName, 64);
  return f;
}

}  // namespace pallux::render
