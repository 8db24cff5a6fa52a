/*
 * Turns drawing, page and font requests into PCL XL operators and passes them to the output writer
 * as raw bytes. Values go first, each followed by its attribute id, and the operator closes the
 * list. An operator with embedded data announces the length, and exactly that many bytes must
 * follow before the next operator. Session, data source and page are opened in that order and
 * closed in reverse. XlBeginPage also resets what the PDEV remembers about the printer, and
 * XlRelPoints holds points back until its buffer fills or it is destroyed.
 */
#include "graphics/pclxl/pclxl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "graphics/core/pdev.h"
#include "graphics/output/writer.h"
#include "graphics/pclxl/xl_encoder.h"
#include "platform/base/bytes.h"

namespace pallux::render {
namespace {

using xl::Encoder;

// One operator without attributes.
int SendOp(OutputDevice* dev, xl::Op op) {
  Encoder e;
  e.Operator(op);
  return e.Send(*dev);
}

// Keeps the low 16 bits, the width of an array head's count. Lengths must stay within 65535, or
// the count would no longer match the bytes that follow.
std::uint16_t Word(std::size_t n) {
  return static_cast<std::uint16_t>(n);
}

// Head C8 C1 count, the name's bytes, then the tail from `tail`: three raw writes.
int SendNamed(OutputDevice* dev, std::string_view name, Encoder& tail) {
  // The tail has to begin with the attribute id that the array belongs to, since the array is only
  // a value until an id follows it. A failed write stops the sequence. An empty name leaves out
  // the middle write but still sends a head with count 0.
  Encoder head;
  head.ArrayHead(xl::kUbyteArray, Word(name.size()));
  int result = head.Send(*dev);
  if (result <= 0) return result;
  if (!name.empty()) {
    result = xl::SendBytes(*dev, name.data(), name.size());
    if (result <= 0) return result;
  }
  return tail.Send(*dev);
}

// LineRelPath and BezierRelPath: the points follow as embedded data.
int SendRelPath(OutputDevice* dev, WORD count, BYTE pointType, xl::Op op) {
  // Point types 0 and 1 take one byte per coordinate, the others two. Ten points of type 2 are
  // therefore announced as 40 bytes, and the caller must write just that many.
  const std::uint32_t pointSize = pointType <= 1 ? 2 : 4;
  Encoder e;
  e.Uint16(count).Attribute(xl::kNumberOfPoints);
  e.Ubyte(pointType).Attribute(xl::kPointType);
  e.Operator(op).EmbeddedHead(count * pointSize);
  return e.Send(*dev);
}

// ReadImage and ReadRastPattern share their attribute list: the list, the operator and the head
// of its embedded data, written straight into `out` (kReadRasterBytes), as rows of an image come
// many.
constexpr std::size_t kReadRasterBytes = 20;

// Needs room for 20 bytes at `out`: two 16-bit values with their attributes (5 bytes each), two
// bytes of compression value and two of its attribute, the operator, and 5 bytes for the embedded
// data head. The offsets are fixed, so a change to one field moves those after it.
void EncodeReadRaster(BYTE* out, WORD startLine, WORD blockHeight, BYTE compression,
                      DWORD dataLength, xl::Op op) {
  out[0] = xl::kUint16;
  base::storeLe16(out + 1, startLine);
  out[3] = xl::kAttrUbyte;
  out[4] = xl::kStartLine;
  out[5] = xl::kUint16;
  base::storeLe16(out + 6, blockHeight);
  out[8] = xl::kAttrUbyte;
  out[9] = xl::kBlockHeight;
  out[10] = xl::kUbyte;
  out[11] = compression;
  out[12] = xl::kAttrUbyte;
  out[13] = xl::kCompressMode;
  out[14] = op;
  out[15] = xl::kEmbeddedData;
  // The length is stored in four bytes because this embedded data tag is the one with a 32-bit
  // length.
  base::storeLe32(out + 16, dataLength);
}

int SendReadRaster(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                   DWORD dataLength, xl::Op op) {
  BYTE head[kReadRasterBytes];
  EncodeReadRaster(head, startLine, blockHeight, compression, dataLength, op);
  return xl::SendBytes(*dev, head, sizeof head);
}

// PatternSelectID and PatternOrigin for the brush or pen source.
int SendPatternSource(OutputDevice* dev, SHORT id, SHORT x, SHORT y, xl::Op op) {
  // The id has to be one already given to XlBeginRastPattern. The operator passed in decides
  // whether brush or pen receives the pattern.
  Encoder e;
  e.Sint16(id).Attribute(xl::kPatternSelectId);
  e.Sint16Xy(x, y).Attribute(xl::kPatternOrigin);
  e.Operator(op);
  return e.Send(*dev);
}

int SendUbyteOp(OutputDevice* dev, BYTE value, xl::Attr attr, xl::Op op) {
  Encoder e;
  e.Ubyte(value).Attribute(attr).Operator(op);
  return e.Send(*dev);
}

// The encoder may already hold attributes, as the clip region does in XlSetClipRectangle; the box
// is added behind them and the operator ends the list.
int SendBox(OutputDevice* dev, Encoder& e, SHORT x1, SHORT y1, SHORT x2, SHORT y2, xl::Op op) {
  e.Sint16Box(x1, y1, x2, y2).Attribute(xl::kBoundingBox).Operator(op);
  return e.Send(*dev);
}

// A string_view must not be built from a null pointer, so null becomes an empty view.
std::string_view Text(const char* s) {
  return s != nullptr ? std::string_view(s) : std::string_view();
}

// An encoder's bytes appended at `at`; past them.
BYTE* Put(BYTE* at, const Encoder& e) {
  // Does not check the room left; the caller's buffer has to be sized for everything appended to
  // it.
  std::memcpy(at, e.data(), e.size());
  return at + e.size();
}

// The signed advances of one chunk as one array with its attribute at `at`, the values
// little-endian; past them.
BYTE* PutSpacing(BYTE* at, const SHORT* spacing, int n, xl::Attr attr) {
  Encoder head;
  at = Put(at, head.ArrayHead(xl::kSint16Array, Word(n)));
  // The stream is low byte first, so on a little-endian machine the array is already in stream
  // order and can be copied whole. Elsewhere each value is stored byte by byte.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, spacing, 2 * static_cast<std::size_t>(n));
  } else {
    for (int i = 0; i < n; ++i) base::storeLe16(at + 2 * i, static_cast<std::uint16_t>(spacing[i]));
  }
  at += 2 * static_cast<std::size_t>(n);
  Encoder tail;
  return Put(at, tail.Attribute(attr));
}

// One chunk of text (at most kXlTextChunk codes) as one write: the codes, the spacing arrays
// given, the Text operator.
int SendTextChunk(OutputDevice* dev, const BYTE* chars, const SHORT* xSpacing,
                  const SHORT* ySpacing, int n) {
  // Array head 4, attribute 2 and the operator 1; a byte per code, two per advance.
  constexpr std::size_t kMost = (4 + kXlTextChunk + 2) + 2 * (4 + 2 * kXlTextChunk + 2) + 1;
  // The size for 255 codes with both spacing arrays is 261 + 2 * 516 + 1 = 1294 bytes. It holds
  // only while n stays within kXlTextChunk, which XlText sees to.
  BYTE bytes[kMost];
  Encoder head;
  BYTE* at = Put(bytes, head.ArrayHead(xl::kUbyteArray, Word(n)));
  if (n > 0) std::memcpy(at, chars, static_cast<std::size_t>(n));
  at += n;
  Encoder tail;
  at = Put(at, tail.Attribute(xl::kTextData));
  // Each spacing array has the same count as the codes, one advance per character. A null array is
  // left out with its attribute.
  if (xSpacing != nullptr) at = PutSpacing(at, xSpacing, n, xl::kXSpacingData);
  if (ySpacing != nullptr) at = PutSpacing(at, ySpacing, n, xl::kYSpacingData);
  *at++ = xl::kText;
  return xl::SendBytes(*dev, bytes, static_cast<std::size_t>(at - bytes));
}

}  // namespace

// ---- Session and data source.

int XlWriteStreamHeader(OutputDevice* dev) {
  static constexpr char kHeader[] = ") HP-PCL XL;1;1;Comment\n";
  // The minus 1 leaves out the terminating zero, which would otherwise be a stray byte in front of
  // the first operator.
  return xl::SendBytes(*dev, kHeader, sizeof kHeader - 1);
}

// Opens the data source too, so that operators can follow at once. If the session itself cannot be
// written, the data source is not attempted.
int XlBeginSession(OutputDevice* dev, BYTE measure, WORD xUnits, WORD yUnits, BYTE errorReport) {
  Encoder e;
  e.Uint16Xy(xUnits, yUnits).Attribute(xl::kUnitsPerMeasure);
  e.Ubyte(measure).Attribute(xl::kMeasure);
  e.Ubyte(errorReport).Attribute(xl::kErrorReport);
  e.Operator(xl::kBeginSession);
  const int result = e.Send(*dev);
  if (result <= 0) return result;
  // Low byte first is the order in which the multi-byte values here are stored, such as array
  // elements and raster line numbers.
  return XlOpenDataSource(dev, xl::kDataOrgBinaryLowFirst);
}

// The data source was opened inside the session and so is closed before it.
int XlEndSession(OutputDevice* dev) {
  const int result = XlCloseDataSource(dev);
  if (result <= 0) return result;
  return SendOp(dev, xl::kEndSession);
}

int XlOpenDataSource(OutputDevice* dev, BYTE dataOrg) {
  Encoder e;
  e.Ubyte(xl::kSourceTypeDefault).Attribute(xl::kSourceType);
  e.Ubyte(dataOrg).Attribute(xl::kDataOrg);
  e.Operator(xl::kOpenDataSource);
  return e.Send(*dev);
}

int XlCloseDataSource(OutputDevice* dev) {
  return SendOp(dev, xl::kCloseDataSource);
}

// ---- Media and pages.

int XlSetMediaSize(OutputDevice* dev, BYTE orientation, BYTE mediaSize) {
  // Sends attributes without an operator. They stay pending in the stream and become part of the
  // list that XlBeginPage finishes, so no other operator may come between.
  Encoder e;
  e.Ubyte(orientation).Attribute(xl::kOrientation);
  e.Ubyte(mediaSize).Attribute(xl::kMediaSize);
  return e.Send(*dev);
}

int XlSetCustomMedia(OutputDevice* dev, BYTE orientation, WORD firstSize, WORD secondSize,
                     BYTE units, DWORD leadingEdge) {
  // Leading edges 0 and 2 feed the paper the other way round.
  const bool swap = leadingEdge == 0 || leadingEdge == 2;
  Encoder e;
  e.Ubyte(orientation).Attribute(xl::kOrientation);
  // With leading edge 0, sizes 210 and 297 go out as 297 and 210; with leading edge 1 they keep
  // their order. Like XlSetMediaSize, this leaves the list open for XlBeginPage.
  e.Uint16Xy(swap ? secondSize : firstSize, swap ? firstSize : secondSize)
      .Attribute(xl::kCustomMediaSize);
  e.Ubyte(units).Attribute(xl::kCustomMediaSizeUnits);
  return e.Send(*dev);
}

// Completes the attribute list that XlSetMediaSize or XlSetCustomMedia began, so one of them is
// called just before when the page is to carry a media size.
int XlBeginPage(PDEV* dev, BOOL sourceFlag, BYTE source, DWORD duplex, BOOL mediaTypeFlag,
                const char* mediaTypeName, BOOL colorFlag, const char* colorName) {
  constexpr std::size_t kColorNameMax = 14;
  constexpr std::size_t kMediaTypeNameMax = 16;
  constexpr std::size_t kMediaTypeNameMin = 4;

  Encoder e;
  if (sourceFlag) e.Ubyte(source).Attribute(xl::kMediaSource);
  // A duplex value of 0 means simplex. Other values are one above the stream's duplex page mode: 1
  // is sent as 0 and 2 as 1.
  if (duplex == 0)
    e.Ubyte(0).Attribute(xl::kSimplexPageMode);
  else
    e.Ubyte(static_cast<BYTE>(duplex - 1)).Attribute(xl::kDuplexPageMode);

  const ModelDesc* model = dev->model.get();
  // The colour is sent only when the caller asks for it and the model lists media colours; a
  // missing model counts as having none. The name is cut to 14 characters.
  if (colorFlag && model != nullptr && model->mediaColors.count > 0) {
    const std::string_view name = Text(colorName);
    e.UbyteArray(name.substr(0, kColorNameMax)).Attribute(xl::kMediaColor);
  }
  if (mediaTypeFlag && model != nullptr && model->mediaTypes.count > 0) {
    std::string_view name = Text(mediaTypeName);
    // A null, empty or very short name, up to three characters, is replaced, so the attribute
    // carries a usable media type. Longer names are cut to 16 characters.
    if (name.size() < kMediaTypeNameMin) name = "Plain";
    e.UbyteArray(name.substr(0, kMediaTypeNameMax)).Attribute(xl::kMediaType);
  }
  e.Operator(xl::kBeginPage);
  // The result is kept rather than tested here, so the remembered state below is reset even when
  // the write fails.
  const int result = e.Send(*dev);

  // The new page starts from the printer's defaults: send everything again.
  dev->xl.drawn.ForgetColors();
  dev->xl.drawn.patternTransparency = 0;
  dev->xl.patternsDefined = 0;
  dev->xl.fontSelected = 0;
  dev->xl.ropResend = 1;
  return result;
}

int XlEndPage(OutputDevice* dev) {
  return SendOp(dev, xl::kEndPage);
}

int XlSetPageDefaultCtm(OutputDevice* dev) {
  return SendOp(dev, xl::kSetPageDefaultCtm);
}

// The coordinates are narrowed to 16 bits without a check. Callers must keep them within -32768 to
// 32767, or the origin wraps round.
int XlSetPageOrigin(OutputDevice* dev, LONG x, LONG y) {
  Encoder e;
  e.Sint16Xy(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))
      .Attribute(xl::kPageOrigin)
      .Operator(xl::kSetPageOrigin);
  return e.Send(*dev);
}

int XlSetPageRotation(OutputDevice* dev, WORD angle) {
  Encoder e;
  e.Uint16(angle).Attribute(xl::kPageAngle).Operator(xl::kSetPageRotation);
  return e.Send(*dev);
}

// One factor serves both axes, so the page keeps its proportions.
int XlSetPageScale(OutputDevice* dev, float scale) {
  Encoder e;
  e.Real32Xy(scale, scale).Attribute(xl::kPageScale).Operator(xl::kSetPageScale);
  return e.Send(*dev);
}

// ---- Graphics state.

int XlPushGs(OutputDevice* dev) {
  // Pushes and pops have to balance. Neither touches the state remembered in the PDEV, so a caller
  // that relies on it must allow for the printer's settings going back at the pop.
  return SendOp(dev, xl::kPushGs);
}

int XlPopGs(OutputDevice* dev) {
  return SendOp(dev, xl::kPopGs);
}

int XlSetRop(OutputDevice* dev, BYTE rop3) {
  return SendUbyteOp(dev, rop3, xl::kRop3, xl::kSetRop);
}

int XlSetColorSpace(OutputDevice* dev, BYTE colorSpace) {
  return SendUbyteOp(dev, colorSpace, xl::kColorSpace, xl::kSetColorSpace);
}

int XlSetPenGray(OutputDevice* dev, BYTE gray) {
  return SendUbyteOp(dev, gray, xl::kGrayLevel, xl::kSetPenSource);
}

// Gray, pattern and null brush share one operator and differ only in the attribute, so each call
// replaces the brush source set before. The pen works the same way.
int XlSetBrushGray(OutputDevice* dev, BYTE gray) {
  return SendUbyteOp(dev, gray, xl::kGrayLevel, xl::kSetBrushSource);
}

// The attribute id is what selects no brush; the 0 is there because an attribute needs a value in
// front of it.
int XlSetNullBrush(OutputDevice* dev) {
  return SendUbyteOp(dev, 0, xl::kNullBrush, xl::kSetBrushSource);
}

int XlSetNullPen(OutputDevice* dev) {
  return SendUbyteOp(dev, 0, xl::kNullPen, xl::kSetPenSource);
}

int XlSetBrushPattern(OutputDevice* dev, SHORT patternId, SHORT x, SHORT y) {
  return SendPatternSource(dev, patternId, x, y, xl::kSetBrushSource);
}

int XlSetPenPattern(OutputDevice* dev, SHORT patternId, SHORT x, SHORT y) {
  return SendPatternSource(dev, patternId, x, y, xl::kSetPenSource);
}

int XlSetPaintTxMode(OutputDevice* dev, BYTE mode) {
  return SendUbyteOp(dev, mode, xl::kTxMode, xl::kSetPaintTxMode);
}

int XlSetSourceTxMode(OutputDevice* dev, BYTE mode) {
  return SendUbyteOp(dev, mode, xl::kTxMode, xl::kSetSourceTxMode);
}

// Uses the same operator as XlSetLineDash, so it takes the place of a dash pattern set earlier.
int XlSetSolidLine(OutputDevice* dev) {
  return SendUbyteOp(dev, 0, xl::kSolidLine, xl::kSetLineDash);
}

// The bytes are gathered in a vector since the number of dashes has no fixed limit here, and they
// go out as one write. Each length is stored low byte first: 300 (0x012C) becomes 2C 01.
int XlSetLineDash(OutputDevice* dev, std::span<const WORD> dashes) {
  Encoder head;
  head.ArrayHead(xl::kUint16Array, Word(dashes.size()));
  std::vector<BYTE> bytes(head.data(), head.data() + head.size());
  for (WORD v : dashes) {
    bytes.push_back(static_cast<BYTE>(v));
    bytes.push_back(static_cast<BYTE>(v >> 8));
  }
  Encoder tail;
  tail.Attribute(xl::kLineDashStyle).Operator(xl::kSetLineDash);
  bytes.insert(bytes.end(), tail.data(), tail.data() + tail.size());
  return xl::SendBytes(*dev, bytes.data(), bytes.size());
}

int XlSetPenWidth(OutputDevice* dev, BYTE width) {
  return SendUbyteOp(dev, width, xl::kPenWidth, xl::kSetPenWidth);
}

int XlSetLineCap(OutputDevice* dev, BYTE cap) {
  return SendUbyteOp(dev, cap, xl::kLineCapStyle, xl::kSetLineCap);
}

int XlSetLineJoin(OutputDevice* dev, BYTE join) {
  return SendUbyteOp(dev, join, xl::kLineJoinStyle, xl::kSetLineJoin);
}

int XlSetFillMode(OutputDevice* dev, BYTE mode) {
  return SendUbyteOp(dev, mode, xl::kFillMode, xl::kSetFillMode);
}

int XlSetClipMode(OutputDevice* dev, BYTE mode) {
  return SendUbyteOp(dev, mode, xl::kClipMode, xl::kSetClipMode);
}

int XlSetClipIntersect(OutputDevice* dev, BYTE region) {
  return SendUbyteOp(dev, region, xl::kClipRegion, xl::kSetClipIntersect);
}

// The interior region makes the clip the inside of the box rather than what lies around it.
int XlSetClipRectangle(OutputDevice* dev, SHORT x1, SHORT y1, SHORT x2, SHORT y2) {
  Encoder e;
  e.Ubyte(xl::kClipRegionInterior).Attribute(xl::kClipRegion);
  return SendBox(dev, e, x1, y1, x2, y2, xl::kSetClipRectangle);
}

// ---- Paths.

int XlRectangle(OutputDevice* dev, SHORT x1, SHORT y1, SHORT x2, SHORT y2) {
  Encoder e;
  return SendBox(dev, e, x1, y1, x2, y2, xl::kRectangle);
}

int XlNewPath(OutputDevice* dev) {
  return SendOp(dev, xl::kNewPath);
}

// Paths and text share one cursor in PCL XL, so moving the path's start also moves the text
// position.
int XlMoveTo(OutputDevice* dev, SHORT x, SHORT y) {
  return XlSetCursor(dev, x, y);
}

// The single-point form carries its end point as an attribute. No embedded data follows, unlike
// with XlLineRelPath.
int XlLineRelTo(OutputDevice* dev, SHORT dx, SHORT dy) {
  Encoder e;
  e.Sint16Xy(dx, dy).Attribute(xl::kEndPoint).Operator(xl::kLineRelPath);
  return e.Send(*dev);
}

int XlLineRelPath(OutputDevice* dev, WORD count, BYTE pointType) {
  return SendRelPath(dev, count, pointType, xl::kLineRelPath);
}

int XlBezierRelPath(OutputDevice* dev, WORD count, BYTE pointType) {
  return SendRelPath(dev, count, pointType, xl::kBezierRelPath);
}

int XlCloseSubPath(OutputDevice* dev) {
  return SendOp(dev, xl::kCloseSubPath);
}

int XlWriteData(OutputDevice* dev, const void* data, std::size_t length) {
  // Reports success for empty data, so callers that stop on a result of 0 or less carry on.
  if (length == 0) return 1;
  return xl::SendBytes(*dev, data, length);
}

// Each point takes four bytes, so the 480-byte buffer holds 120 and the 121st call writes them out
// first. Deltas keep only their low 16 bits and must fit a signed 16-bit value. The pairs suit the
// four-byte point types of SendRelPath.
void XlRelPoints::Put(LONG dx, LONG dy) {
  if (size_ + 4 > sizeof bytes_) flush();
  base::storeLe16(bytes_ + size_, static_cast<std::uint16_t>(static_cast<SHORT>(dx)));
  base::storeLe16(bytes_ + size_ + 2, static_cast<std::uint16_t>(static_cast<SHORT>(dy)));
  size_ += 4;
}

// The destructor calls this as well. The object therefore has to go out of scope before the next
// operator, such as XlPaintPath, is sent; otherwise the last points would land behind that
// operator.
void XlRelPoints::flush() {
  if (size_ > 0) XlWriteData(dev_, bytes_, size_);
  size_ = 0;
}

int XlPaintPath(OutputDevice* dev) {
  return SendOp(dev, xl::kPaintPath);
}

// ---- Text.

int XlSetCursor(OutputDevice* dev, SHORT x, SHORT y) {
  Encoder e;
  e.Sint16Xy(x, y).Attribute(xl::kPoint).Operator(xl::kSetCursor);
  return e.Send(*dev);
}

// The tail opens with the font name attribute because SendNamed has just written the name as the
// value for it.
int XlSetFont(OutputDevice* dev, std::string_view fontName, WORD charSize, WORD symbolSet) {
  Encoder tail;
  tail.Attribute(xl::kFontName);
  tail.Uint16(charSize).Attribute(xl::kCharSize);
  tail.Uint16(symbolSet).Attribute(xl::kSymbolSet);
  tail.Operator(xl::kSetFont);
  return SendNamed(dev, fontName, tail);
}

int XlSetCharAngle(OutputDevice* dev, float angle) {
  Encoder e;
  e.Real32(angle).Attribute(xl::kCharAngle).Operator(xl::kSetCharAngle);
  return e.Send(*dev);
}

int XlSetCharScale(OutputDevice* dev, float xScale, float yScale) {
  Encoder e;
  e.Real32Xy(xScale, yScale).Attribute(xl::kCharScale).Operator(xl::kSetCharScale);
  return e.Send(*dev);
}

// A count of 600 is sent as chunks of 255, 255 and 90. No cursor move goes between them: the Text
// operator leaves the cursor after its last advance, where the next chunk starts.
int XlText(OutputDevice* dev, const BYTE* chars, const SHORT* xSpacing, const SHORT* ySpacing,
           int count) {
  if (count <= 0) return 0;
  int result = 0;
  for (int done = 0; done < count; done += kXlTextChunk) {
    const int n = std::min(kXlTextChunk, count - done);
    // Null spacing is passed on as null for every chunk; adding the offset to it would make a
    // later chunk look as if it had advances.
    result = SendTextChunk(dev, chars + done, xSpacing != nullptr ? xSpacing + done : nullptr,
                           ySpacing != nullptr ? ySpacing + done : nullptr, n);
    if (result <= 0) return result;
  }
  return result;
}

// ---- Images and raster patterns.

int XlBeginImage(OutputDevice* dev, WORD width, WORD height, WORD destWidth, WORD destHeight) {
  // The source size is in pixels and the destination size in the page's units; the printer scales
  // from one to the other. Rows follow through XlReadImage or XlReadImageData, then XlEndImage.
  Encoder e;
  e.Ubyte(xl::kColorMappingDirect).Attribute(xl::kColorMapping);
  e.Ubyte(xl::kColorDepth1Bit).Attribute(xl::kColorDepth);
  e.Uint16(width).Attribute(xl::kSourceWidth);
  e.Uint16(height).Attribute(xl::kSourceHeight);
  e.Uint16Xy(destWidth, destHeight).Attribute(xl::kDestinationSize);
  e.Operator(xl::kBeginImage);
  return e.Send(*dev);
}

int XlReadImage(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                DWORD dataLength) {
  return SendReadRaster(dev, startLine, blockHeight, compression, dataLength, xl::kReadImage);
}

int XlReadImageData(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                    const BYTE* data, DWORD dataLength) {
  // A row of an image is short: the operator and the row go as one write.
  BYTE both[512];
  // The buffer leaves 512 - 20 = 492 bytes for data. A row of 492 bytes still goes as one write,
  // while one of 493 is sent as the operator and then the data.
  if (dataLength > sizeof both - kReadRasterBytes) {
    const int result =
        SendReadRaster(dev, startLine, blockHeight, compression, dataLength, xl::kReadImage);
    if (result <= 0) return result;
    return dataLength != 0 ? xl::SendBytes(*dev, data, dataLength) : result;
  }
  EncodeReadRaster(both, startLine, blockHeight, compression, dataLength, xl::kReadImage);
  // The test keeps memcpy away from `data` when there is nothing to copy, as the pointer may then
  // be null.
  if (dataLength != 0) std::memcpy(both + kReadRasterBytes, data, dataLength);
  return OutWrite(*dev, kOutBytes, static_cast<int>(kReadRasterBytes + dataLength), both);
}

int XlEncodeReadImage(BYTE* out, WORD startLine, WORD blockHeight, BYTE compression,
                      DWORD dataLength) {
  // Ties the public size, by which callers reserve room, to the layout EncodeReadRaster writes.
  static_assert(kXlReadImageHeadBytes == kReadRasterBytes);
  EncodeReadRaster(out, startLine, blockHeight, compression, dataLength, xl::kReadImage);
  return kXlReadImageHeadBytes;
}

int XlEndImage(OutputDevice* dev) {
  return SendOp(dev, xl::kEndImage);
}

// The id given here is the one XlSetBrushPattern and XlSetPenPattern later select. The rows follow
// through XlReadRastPattern and XlWriteData, and XlEndRastPattern completes the definition.
int XlBeginRastPattern(OutputDevice* dev, BYTE colorMapping, BYTE colorDepth, WORD width,
                       WORD height, WORD destWidth, WORD destHeight, SHORT patternId,
                       BYTE persistence) {
  Encoder e;
  e.Ubyte(colorMapping).Attribute(xl::kColorMapping);
  e.Ubyte(colorDepth).Attribute(xl::kColorDepth);
  e.Uint16(width).Attribute(xl::kSourceWidth);
  e.Uint16(height).Attribute(xl::kSourceHeight);
  e.Uint16Xy(destWidth, destHeight).Attribute(xl::kDestinationSize);
  e.Sint16(patternId).Attribute(xl::kPatternDefineId);
  e.Ubyte(persistence).Attribute(xl::kPatternPersistence);
  e.Operator(xl::kBeginRastPattern);
  return e.Send(*dev);
}

int XlReadRastPattern(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                      DWORD dataLength) {
  return SendReadRaster(dev, startLine, blockHeight, compression, dataLength, xl::kReadRastPattern);
}

int XlEndRastPattern(OutputDevice* dev) {
  return SendOp(dev, xl::kEndRastPattern);
}

// ---- Font download.

int XlBeginFontHeader(OutputDevice* dev, std::string_view fontName) {
  // Opens the download; the header and its segments follow in XlReadFontHeader pieces, up to
  // XlEndFontHeader.
  Encoder tail;
  tail.Attribute(xl::kFontName);
  tail.Ubyte(xl::kFontFormat0).Attribute(xl::kFontFormat);
  tail.Operator(xl::kBeginFontHeader);
  return SendNamed(dev, fontName, tail);
}

// The length appears twice, as an attribute and as the embedded data head, and the caller must
// write exactly that many bytes next. It is a 16-bit value, so larger data has to be split over
// several calls.
int XlReadFontHeader(OutputDevice* dev, WORD length) {
  Encoder e;
  e.Uint16(length).Attribute(xl::kFontHeaderLength);
  e.Operator(xl::kReadFontHeader).EmbeddedHead(length);
  return e.Send(*dev);
}

int XlFontHeaderData(OutputDevice* dev, BYTE scalingTechnology) {
  constexpr std::uint16_t kSymbolSet629 = 629;  // the driver's downloaded-font symbol set
  constexpr std::uint16_t kCharacterCount = 256;
  const int result = XlReadFontHeader(dev, 8);
  if (result <= 0) return result;
  Encoder e;
  // These are the 8 bytes announced above. Font data is high byte first, unlike the operators
  // around it: 629 goes out as 02 75.
  e.Byte(0).Byte(0).Be16(kSymbolSet629).Byte(scalingTechnology).Byte(0).Be16(kCharacterCount);
  return e.Send(*dev);
}

int XlFontSegmentBR(OutputDevice* dev, WORD resolution) {
  const int result = XlReadFontHeader(dev, 10);
  if (result <= 0) return result;
  Encoder e;
  // The segment's size field counts only the two resolutions, 4 bytes. With two letters and the
  // 4-byte size itself, that makes the 10 announced.
  e.Byte('B').Byte('R').Be32(4).Be16(resolution).Be16(resolution);
  return e.Send(*dev);
}

// Ends the list of segments, so it comes after the others and before XlEndFontHeader. Its size is
// 0, which leaves just the 6 bytes of type and size.
int XlFontSegmentNull(OutputDevice* dev) {
  const int result = XlReadFontHeader(dev, 6);
  if (result <= 0) return result;
  Encoder e;
  e.Be16(0xFFFF).Be32(0);
  return e.Send(*dev);
}

int XlEndFontHeader(OutputDevice* dev) {
  return SendOp(dev, xl::kEndFontHeader);
}

int XlRemoveFont(OutputDevice* dev, std::string_view fontName) {
  Encoder tail;
  tail.Attribute(xl::kFontName).Operator(xl::kRemoveFont);
  return SendNamed(dev, fontName, tail);
}

// The name has to match the one the font header was downloaded under, as it is what links the
// character to its font.
int XlBeginChar(OutputDevice* dev, std::string_view fontName) {
  Encoder tail;
  tail.Attribute(xl::kFontName).Operator(xl::kBeginChar);
  return SendNamed(dev, fontName, tail);
}

int XlReadChar(OutputDevice* dev, WORD charCode, WORD dataSize) {
  Encoder e;
  e.Uint16(charCode).Attribute(xl::kCharCode);
  e.Uint16(dataSize).Attribute(xl::kCharDataSize);
  e.Operator(xl::kReadChar).EmbeddedHead(dataSize);
  return e.Send(*dev);
}

// Writes the 10-byte character header only; the caller sends the glyph data next, through
// XlWriteData. The announced length covers both.
int XlCharTrueType(OutputDevice* dev, BYTE charClass, WORD charCode, WORD glyphId,
                   WORD glyphDataLength, SHORT leftSideBearing, WORD advanceWidth) {
  constexpr BYTE kFormatTrueType = 1;
  const int result = XlReadChar(dev, charCode, static_cast<WORD>(glyphDataLength + 10));
  if (result <= 0) return result;
  Encoder e;
  // The size field counts itself and what follows, but not the format and class bytes. For 100
  // bytes of glyph data it is 108, while 110 bytes are announced.
  e.Byte(kFormatTrueType).Byte(charClass).Be16(static_cast<std::uint16_t>(glyphDataLength + 8));
  e.Be16(static_cast<std::uint16_t>(leftSideBearing)).Be16(advanceWidth).Be16(glyphId);
  return e.Send(*dev);
}

int XlCharBitmap(OutputDevice* dev, WORD charCode, SHORT leftOffset, SHORT topOffset, WORD width,
                 WORD height) {
  // Rows are padded to whole bytes: a 12 by 20 bitmap takes 2 bytes a row, 40 in all, and 50 are
  // announced with the header. The total must fit 16 bits, so the bitmap may have at most 65525
  // bytes.
  const std::uint32_t rows = std::uint32_t(height) * ((std::uint32_t(width) + 7) / 8);
  const int result = XlReadChar(dev, charCode, static_cast<WORD>(rows + 10));
  if (result <= 0) return result;
  Encoder e;
  e.Byte(0).Byte(0);  // format 0, class 0
  // The offsets are signed; the cast keeps their bit pattern, so -1 is sent as FF FF.
  e.Be16(static_cast<std::uint16_t>(leftOffset)).Be16(static_cast<std::uint16_t>(topOffset));
  e.Be16(width).Be16(height);
  return e.Send(*dev);
}

// Comes after the last glyph byte; sent earlier, it would be read as part of the character's
// embedded data.
int XlEndChar(OutputDevice* dev) {
  return SendOp(dev, xl::kEndChar);
}

}  // namespace pallux::render
