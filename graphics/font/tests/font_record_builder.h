// Builds FontMetricRecord bytes for the tests (and for the test model library's resources).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/font/font_metric_record.h"

namespace pallux::render::testing {

// Turns a plain description of a font into the bytes of its metric record. A RecordSpec starts out
// as a complete Times font, so a test or one of the model functions changes the fields it cares
// about and hands the result to BuildRecord, which puts each field at its offset. BuildRecord
// doesn't compare the values with each other, so a contradictory record can be built on purpose.
struct RecordSpec {
  std::string face = "Times";
  std::uint8_t flags = 0x41;  // scalable, written by the PCL writer
  int pointSize = 12;
  int em = 1000;
  int ascent = 800;
  int descent = 200;
  int lineGapBase = 1100;
  int capHeight = 700;
  int xHeight = 450;
  int lowerAscent = 750;
  int lowerDescent = 210;
  std::uint8_t condensed = 0;
  int slant = 0;
  int weight = 400;
  int underlinePosition = -100;
  int underlineThickness = 50;
  std::uint8_t pitchAndFamily = 0x12;
  int averageWidth = 500;
  int maximumWidth = 1000;
  std::uint8_t firstChar = 32;
  std::uint8_t lastChar = 255;
  std::uint8_t defaultChar = 32;
  std::uint8_t breakChar = 32;
  int width = 500;  // every character's width
  std::uint8_t charSetClass = 1;
  std::string name = "Times-Roman";
  int version = 1;
};

inline std::vector<std::uint8_t> BuildRecord(const RecordSpec& s) {
  using namespace fmr;
  std::vector<std::uint8_t> r(kFontMetricRecordSize, 0);
  std::memcpy(r.data() + kTag, kFontMetricTag, sizeof kFontMetricTag);
  FmrPutInt16(r.data(), kVersion, s.version);
  // At most 31 bytes are copied, so a longer face is cut. No terminator is written: the text
  // relies on the zero fill for its closing 0, as does the name below with its limit of 63.
  std::memcpy(r.data() + kFace, s.face.data(), std::min<std::size_t>(s.face.size(), 31));
  r[kFlags] = s.flags;
  FmrPutInt16(r.data(), kPointSize, s.pointSize);
  FmrPutInt16(r.data(), kEm, s.em);
  FmrPutInt16(r.data(), kAscent, s.ascent);
  FmrPutInt16(r.data(), kDescent, s.descent);
  FmrPutInt16(r.data(), kLineGapBase, s.lineGapBase);
  FmrPutInt16(r.data(), kCapHeight, s.capHeight);
  FmrPutInt16(r.data(), kXHeight, s.xHeight);
  FmrPutInt16(r.data(), kLowerAscent, s.lowerAscent);
  FmrPutInt16(r.data(), kLowerDescent, s.lowerDescent);
  r[kCondensed] = s.condensed;
  FmrPutInt16(r.data(), kSlant, s.slant);
  FmrPutInt16(r.data(), kWeight, s.weight);
  FmrPutInt16(r.data(), kUnderlinePosition, s.underlinePosition);
  FmrPutInt16(r.data(), kUnderlineThickness, s.underlineThickness);
  r[kPitchAndFamily] = s.pitchAndFamily;
  FmrPutInt16(r.data(), kAverageWidth, s.averageWidth);
  FmrPutInt16(r.data(), kMaximumWidth, s.maximumWidth);
  r[kFirstChar] = s.firstChar;
  r[kLastChar] = s.lastChar;
  r[kDefaultChar] = s.defaultChar;
  r[kBreakChar] = s.breakChar;
  // The widths are indexed by character code, not from firstChar: 'A' (65) lies at kWidths + 130.
  // All 256 get a width, so narrowing firstChar to lastChar moves nothing.
  for (std::size_t i = 0; i < 256; ++i) FmrPutInt16(r.data(), kWidths + 2 * i, s.width);
  r[kCharSetClass] = s.charSetClass;
  std::memcpy(r.data() + kName, s.name.data(), std::min<std::size_t>(s.name.size(), 63));
  return r;
}

// The resident fonts of the test model library, by resource number.
inline RecordSpec ModelTimes() {
  return RecordSpec{};
}
inline RecordSpec ModelCourier() {
  RecordSpec s;
  s.face = "Courier";
  s.name = "Courier";
  s.flags = 0x43;  // scalable, fixed pitch
  s.pitchAndFamily = 0x31;
  // The average, the maximum and the width of every character must agree for a fixed pitch font,
  // so all three change together.
  s.averageWidth = 600;
  s.maximumWidth = 600;
  s.width = 600;
  return s;
}
inline RecordSpec ModelBookman() {
  RecordSpec s;
  s.face = "Bookman";
  s.name = "Bookman-Light";
  s.weight = 300;
  return s;
}
inline RecordSpec ModelHelvetica() {
  RecordSpec s;
  s.face = "Helvetica";
  s.name = "Helvetica";
  s.pitchAndFamily = 0x22;
  return s;
}

}  // namespace pallux::render::testing
