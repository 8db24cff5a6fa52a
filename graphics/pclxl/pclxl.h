// The PCL XL stream writers: one operation each, building the operator with its attribute list
// and handing it to the output writer as raw bytes. They return the output writer's result of
// their last write (non-zero on success), cache nothing and do not check their arguments: the
// callers (page setup, transforms, drawing, images, patterns, fonts and text) decide what to send.
//
// Writers that only produce bytes take any output device; those that read the device context
// (page begin, page origin, the TrueType segment) take the PDEV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "graphics/font/truetype.h"
#include "graphics/output/output_state.h"

namespace pallux::render {

struct PDEV;

// The stream header that follows the switch into PCL XL: binding (little-endian) and the
// class and revision the stream uses.
int XlWriteStreamHeader(OutputDevice* dev);

// Session and data source.
int XlBeginSession(OutputDevice* dev, BYTE measure, WORD xUnits, WORD yUnits, BYTE errorReport);
int XlEndSession(OutputDevice* dev);
int XlOpenDataSource(OutputDevice* dev, BYTE dataOrg);
int XlCloseDataSource(OutputDevice* dev);

// Media and pages.
int XlSetMediaSize(OutputDevice* dev, BYTE orientation, BYTE mediaSize);
int XlSetCustomMedia(OutputDevice* dev, BYTE orientation, WORD firstSize, WORD secondSize,
                     BYTE units, DWORD leadingEdge);
// Names are sent without a terminator; null counts as empty.
int XlBeginPage(PDEV* dev, BOOL sourceFlag, BYTE source, DWORD duplex, BOOL mediaTypeFlag,
                const char* mediaTypeName, BOOL colorFlag, const char* colorName);
int XlEndPage(OutputDevice* dev);
int XlSetPageDefaultCtm(OutputDevice* dev);
int XlSetPageOrigin(OutputDevice* dev, LONG x, LONG y);
int XlSetPageRotation(OutputDevice* dev, WORD angle);
int XlSetPageScale(OutputDevice* dev, float scale);

// Graphics state.
int XlPushGs(OutputDevice* dev);
int XlPopGs(OutputDevice* dev);
int XlSetRop(OutputDevice* dev, BYTE rop3);
int XlSetColorSpace(OutputDevice* dev, BYTE colorSpace);
int XlSetPenGray(OutputDevice* dev, BYTE gray);
int XlSetBrushGray(OutputDevice* dev, BYTE gray);
int XlSetNullBrush(OutputDevice* dev);
int XlSetNullPen(OutputDevice* dev);
int XlSetBrushPattern(OutputDevice* dev, SHORT patternId, SHORT x, SHORT y);
int XlSetPenPattern(OutputDevice* dev, SHORT patternId, SHORT x, SHORT y);
int XlSetPaintTxMode(OutputDevice* dev, BYTE mode);
int XlSetSourceTxMode(OutputDevice* dev, BYTE mode);
// The pen's line: solid, or the dash lengths given; its width, cap and join.
int XlSetSolidLine(OutputDevice* dev);
int XlSetLineDash(OutputDevice* dev, std::span<const WORD> dashes);
int XlSetPenWidth(OutputDevice* dev, BYTE width);
int XlSetLineCap(OutputDevice* dev, BYTE cap);
int XlSetLineJoin(OutputDevice* dev, BYTE join);
int XlSetFillMode(OutputDevice* dev, BYTE mode);
int XlSetClipMode(OutputDevice* dev, BYTE mode);
int XlSetClipIntersect(OutputDevice* dev, BYTE region);
int XlSetClipRectangle(OutputDevice* dev, SHORT x1, SHORT y1, SHORT x2, SHORT y2);

// Paths.
int XlRectangle(OutputDevice* dev, SHORT x1, SHORT y1, SHORT x2, SHORT y2);
int XlNewPath(OutputDevice* dev);
int XlMoveTo(OutputDevice* dev, SHORT x, SHORT y);
int XlLineRelTo(OutputDevice* dev, SHORT dx, SHORT dy);
// Announce count points as embedded data; the caller writes them.
int XlLineRelPath(OutputDevice* dev, WORD count, BYTE pointType);
int XlBezierRelPath(OutputDevice* dev, WORD count, BYTE pointType);
int XlCloseSubPath(OutputDevice* dev);
// The embedded data an operator announced (points, image rows, glyph data), as it is.
int XlWriteData(OutputDevice* dev, const void* data, std::size_t length);
// Points of a LineRelPath or BezierRelPath as sint16 pairs, written a buffer at a time and
// the rest when it goes.
class XlRelPoints {
 public:
  explicit XlRelPoints(OutputDevice* dev) : dev_(dev) {}
  ~XlRelPoints() { flush(); }
  XlRelPoints(const XlRelPoints&) = delete;
  XlRelPoints& operator=(const XlRelPoints&) = delete;

  void Put(LONG dx, LONG dy);

 private:
  void flush();

  OutputDevice* dev_;
  BYTE bytes_[480];
  std::size_t size_ = 0;
};
int XlPaintPath(OutputDevice* dev);

// Text.
int XlSetCursor(OutputDevice* dev, SHORT x, SHORT y);
int XlSetFont(OutputDevice* dev, std::string_view fontName, WORD charSize, WORD symbolSet);
int XlSetCharAngle(OutputDevice* dev, float angle);
int XlSetCharScale(OutputDevice* dev, float xScale, float yScale);
// At most 255 characters per Text operator; the spacing arrays (null for none) hold one signed
// advance per character. Nothing is sent for a count of 0 or less (result 0).
constexpr int kXlTextChunk = 255;
int XlText(OutputDevice* dev, const BYTE* chars, const SHORT* xSpacing, const SHORT* ySpacing,
           int count);

// Images and raster patterns (1 bit, direct).
int XlBeginImage(OutputDevice* dev, WORD width, WORD height, WORD destWidth, WORD destHeight);
int XlReadImage(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                DWORD dataLength);
// ReadImage followed by its `dataLength` bytes of data, in one write when they are few.
int XlReadImageData(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                    const BYTE* data, DWORD dataLength);
// The ReadImage of XlReadImageData, without its data, written into `out`; its length
// (kXlReadImageHeadBytes). The start line is its bytes 1 and 2, low byte first.
constexpr int kXlReadImageHeadBytes = 20;
int XlEncodeReadImage(BYTE* out, WORD startLine, WORD blockHeight, BYTE compression,
                      DWORD dataLength);
int XlEndImage(OutputDevice* dev);
int XlBeginRastPattern(OutputDevice* dev, BYTE colorMapping, BYTE colorDepth, WORD width,
                       WORD height, WORD destWidth, WORD destHeight, SHORT patternId,
                       BYTE persistence);
int XlReadRastPattern(OutputDevice* dev, WORD startLine, WORD blockHeight, BYTE compression,
                      DWORD dataLength);
int XlEndRastPattern(OutputDevice* dev);

// Font download.
int XlBeginFontHeader(OutputDevice* dev, std::string_view fontName);
int XlReadFontHeader(OutputDevice* dev, WORD length);
int XlFontHeaderData(OutputDevice* dev, BYTE scalingTechnology);
int XlFontSegmentBR(OutputDevice* dev, WORD resolution);
// The font's TrueType data as one "GT" segment; 0 and nothing written when the font cannot be
// found in its file (or the model limits TrueType to class 0) or has none of the tables sent.
int XlBuildGtSegment(PDEV* dev, const TtFontObject& font);
// The same without a device context: `allowLookup` false stands for the class-0 limit.
int XlWriteGtSegment(OutputDevice* dev, const TtFontObject& font, bool allowLookup);
int XlFontSegmentNull(OutputDevice* dev);
int XlEndFontHeader(OutputDevice* dev);
int XlRemoveFont(OutputDevice* dev, std::string_view fontName);
int XlBeginChar(OutputDevice* dev, std::string_view fontName);
int XlReadChar(OutputDevice* dev, WORD charCode, WORD dataSize);
int XlCharTrueType(OutputDevice* dev, BYTE charClass, WORD charCode, WORD glyphId,
                   WORD glyphDataLength, SHORT leftSideBearing, WORD advanceWidth);
int XlCharBitmap(OutputDevice* dev, WORD charCode, SHORT leftOffset, SHORT topOffset, WORD width,
                 WORD height);
int XlEndChar(OutputDevice* dev);

// 1 when the TrueType font can go to a PCL XL printer as outlines: found in its file, with the
// tables "cmap", "head", "hhea", "hmtx", "maxp", "glyf" and "loca" and a (3, 1) format-4 cmap.
int TtCheckTablesForXl(const TtFontObject& font, int enable);

}  // namespace pallux::render
