// PCL XL protocol class 1.1 as the driver speaks it: data-type tags, attribute ids and operator
// codes, laid out like the language reference. The writers name these; only the encoders
// (xl_encoder.h) turn them into bytes.
#pragma once

#include <cstdint>

namespace pallux::render::xl {

// Data-type tags.
enum Tag : std::uint8_t {
  // The low three bits give the element type; adding 0x08 makes an array, 0x10 a pair and 0x20 a
  // box. For the signed 16-bit type, 0xC3 becomes 0xCB, 0xD3 and 0xE3.
  kUbyte = 0xC0,
  kUint16 = 0xC1,
  kSint16 = 0xC3,
  kReal32 = 0xC5,
  // An array's tag is followed by its element count, a uint16 with its own tag, and then the
  // elements.
  kUbyteArray = 0xC8,
  kUint16Array = 0xC9,
  kSint16Array = 0xCB,
  kUint16Xy = 0xD1,
  kSint16Xy = 0xD3,
  kReal32Xy = 0xD5,
  kSint16Box = 0xE3,
  // Comes after the value, not before it: C0 01 F8 28 gives the byte value 1 to attribute 0x28.
  kAttrUbyte = 0xF8,
  // Followed by a four-byte length, low byte first, and then the data for the operator just before
  // it.
  kEmbeddedData = 0xFA,
};

// Attribute ids.
enum Attr : std::uint8_t {
  // Ids share numbers with operators, as 0xA8 is both kFontName and kText; the kAttrUbyte byte in
  // front marks an id.
  kColorSpace = 0x03,
  kNullBrush = 0x04,
  kNullPen = 0x05,
  kPatternSelectId = 0x08,
  kGrayLevel = 0x09,
  kPatternOrigin = 0x0C,
  kMediaSize = 0x25,
  kMediaSource = 0x26,
  kMediaType = 0x27,
  kOrientation = 0x28,
  kPageAngle = 0x29,
  kPageOrigin = 0x2A,
  kPageScale = 0x2B,
  kRop3 = 0x2C,
  kTxMode = 0x2D,
  kCustomMediaSize = 0x2F,
  kCustomMediaSizeUnits = 0x30,
  kSimplexPageMode = 0x34,
  kDuplexPageMode = 0x35,
  kMediaColor = 0x37,
  kBoundingBox = 0x42,
  kEndPoint = 0x45,
  kFillMode = 0x46,
  kLineCapStyle = 0x47,
  kLineJoinStyle = 0x48,
  kLineDashStyle = 0x4A,
  kPenWidth = 0x4B,
  kPoint = 0x4C,
  kNumberOfPoints = 0x4D,
  kSolidLine = 0x4E,
  kPointType = 0x50,
  kClipRegion = 0x53,
  kClipMode = 0x54,
  kColorDepth = 0x62,
  kBlockHeight = 0x63,
  kColorMapping = 0x64,
  kCompressMode = 0x65,
  kDestinationSize = 0x67,
  kPatternPersistence = 0x68,
  kPatternDefineId = 0x69,
  kSourceHeight = 0x6B,
  kSourceWidth = 0x6C,
  kStartLine = 0x6D,
  kDataOrg = 0x82,
  kMeasure = 0x86,
  kSourceType = 0x88,
  kUnitsPerMeasure = 0x89,
  kErrorReport = 0x8F,
  kCharAngle = 0xA1,
  kCharCode = 0xA2,
  // Must equal the length of the embedded data that follows kReadChar.
  kCharDataSize = 0xA3,
  kCharScale = 0xA4,
  kCharSize = 0xA6,
  kFontHeaderLength = 0xA7,
  kFontName = 0xA8,
  kFontFormat = 0xA9,
  kSymbolSet = 0xAA,
  kTextData = 0xAB,
  kXSpacingData = 0xAF,
  kYSpacingData = 0xB0,
};

// Operators.
enum Op : std::uint8_t {
  kBeginSession = 0x41,
  kEndSession = 0x42,
  kBeginPage = 0x43,
  kEndPage = 0x44,
  kOpenDataSource = 0x48,
  kCloseDataSource = 0x49,
  kBeginFontHeader = 0x4F,
  kReadFontHeader = 0x50,
  kEndFontHeader = 0x51,
  kBeginChar = 0x52,
  // Belongs between kBeginChar and kEndChar, with kCharCode, kCharDataSize and embedded data.
  kReadChar = 0x53,
  kEndChar = 0x54,
  kRemoveFont = 0x55,
  kPopGs = 0x60,
  kPushGs = 0x61,
  kSetBrushSource = 0x63,
  kSetCharAngle = 0x64,
  kSetCharScale = 0x65,
  kSetClipIntersect = 0x67,
  kSetClipRectangle = 0x68,
  kSetColorSpace = 0x6A,
  kSetCursor = 0x6B,
  kSetFillMode = 0x6E,
  kSetFont = 0x6F,
  kSetLineDash = 0x70,
  kSetLineCap = 0x71,
  kSetLineJoin = 0x72,
  kSetPageDefaultCtm = 0x74,
  kSetPageOrigin = 0x75,
  kSetPageRotation = 0x76,
  kSetPageScale = 0x77,
  kSetPaintTxMode = 0x78,
  kSetPenSource = 0x79,
  kSetPenWidth = 0x7A,
  kSetRop = 0x7B,
  kSetSourceTxMode = 0x7C,
  kSetClipMode = 0x7F,
  kCloseSubPath = 0x84,
  kNewPath = 0x85,
  kPaintPath = 0x86,
  kBezierRelPath = 0x95,
  kLineRelPath = 0x9D,
  kRectangle = 0xA0,
  kText = 0xA8,
  kBeginImage = 0xB0,
  kReadImage = 0xB1,
  kEndImage = 0xB2,
  kBeginRastPattern = 0xB3,
  kReadRastPattern = 0xB4,
  // The highest operator stays below the lowest tag, 0xC0, so one byte tells a reader whether a
  // value or an operator comes next.
  kEndRastPattern = 0xB5,
};

// Fixed values the writers send.
constexpr std::uint8_t kDataOrgBinaryLowFirst = 1;
// This and the constants below are all zero, so mixing them up changes neither type nor value and
// no compiler would notice.
constexpr std::uint8_t kSourceTypeDefault = 0;
constexpr std::uint8_t kClipRegionInterior = 0;
constexpr std::uint8_t kFontFormat0 = 0;
constexpr std::uint8_t kColorMappingDirect = 0;
constexpr std::uint8_t kColorDepth1Bit = 0;

}  // namespace pallux::render::xl
