/*
 * Each function turns one drawing request into HP-GL/2 text and hands it to the device, keeping no
 * state between calls. Fixed instructions go straight through SendText, short parameter lists
 * through SendNumbers or SendPair, and longer or mixed ones are assembled in a local Command.
 * Where the caller decides the length (polylines, curves, raster cells, labels), the Command is
 * sent and replaced whenever its room runs short, so one instruction may reach the device in
 * several consecutive pieces. Nothing else may be written to the device between those pieces.
 */
#include "graphics/pcl5/hpgl2.h"

#include "graphics/output/encoders.h"
#include "graphics/pcl5/pcl5_codes.h"
#include "graphics/pcl5/pcl5_encoder.h"

namespace pallux::render {

using pcl5::Command;
using pcl5::SendText;

namespace {

// The mnemonic and whole numbers separated by commas.
int SendNumbers(OutputDevice* dev, std::string_view mnemonic, std::initializer_list<int> values) {
  Command c;
  c.Text(mnemonic);
  // Empty before the first value, so the number follows the mnemonic directly: "IW" with 0, 0,
  // 600, 300 gives "IW0,0,600,300".
  const char* separator = "";
  for (int v : values) {
    c.Text(separator).Int(v);
    separator = ",";
  }
  return c.Send(*dev);
}

// The fractional counterpart of SendNumbers, for exactly two values.
int SendPair(OutputDevice* dev, std::string_view mnemonic, float x, float y) {
  Command c;
  c.Text(mnemonic).Float(x).Char(',').Float(y);
  return c.Send(*dev);
}

}  // namespace

int HpglEnd(OutputDevice* dev) {
  return SendText(*dev, ";");
}

int HpglInputWindow(OutputDevice* dev, int x1, int y1, int x2, int y2) {
  return SendNumbers(dev, "IW", {x1, y1, x2, y2});
}

int HpglInputWindowReset(OutputDevice* dev) {
  return SendText(*dev, "IW");
}

int HpglMergeControl(OutputDevice* dev, int rop3) {
  return SendNumbers(dev, "MC", {1, rop3});
}

int HpglMergeControlOff(OutputDevice* dev) {
  return SendText(*dev, "MC0");
}

int HpglPixelPlacement(OutputDevice* dev, int placement) {
  return SendNumbers(dev, "PP", {placement});
}

// PA without parameters switches to absolute coordinates, and the point belongs to PU: x 100, y 50
// gives "PAPU100,50". The letters of the next mnemonic end the previous instruction, so no
// separator is needed.
int HpglMoveTo(OutputDevice* dev, int x, int y) {
  return SendNumbers(dev, "PAPU", {x, y});
}

int HpglMoveTo(OutputDevice* dev, float x, float y) {
  return SendPair(dev, "PAPU", x, y);
}

int HpglPlotAbsolute(OutputDevice* dev, int x, int y) {
  return SendNumbers(dev, "PA", {x, y});
}

int HpglPlotAbsolute(OutputDevice* dev, float x, float y) {
  return SendPair(dev, "PA", x, y);
}

int HpglPenUp(OutputDevice* dev) {
  return SendText(*dev, "PU");
}

int HpglAnchorCorner(OutputDevice* dev, int x, int y) {
  return SendNumbers(dev, "AC", {x, y});
}

int HpglAnchorCornerReset(OutputDevice* dev) {
  return SendText(*dev, "AC");
}

int HpglFillRectangle(OutputDevice* dev, int width, int height) {
  return SendNumbers(dev, "RR", {width, height});
}

int HpglEdgeRectangle(OutputDevice* dev, int width, int height) {
  return SendNumbers(dev, "ER", {width, height});
}

int HpglPolygonStart(OutputDevice* dev) {
  return SendText(*dev, "PM");
}

int HpglPolygonClose(OutputDevice* dev, bool last) {
  return SendText(*dev, last ? "PM2" : "PM1");
}

int HpglEdgePolygon(OutputDevice* dev) {
  return SendText(*dev, "EP");
}

int HpglFillPolygon(OutputDevice* dev, bool evenOdd) {
  return SendText(*dev, evenOdd ? "FP" : "FP1");
}

// The first point is never sent: the pen must already be there. Points (10,10), (13,10), (13,5)
// are encoded as the steps 3,0 and 0,-5.
int HpglEncodedPolyline(OutputDevice* dev, std::span<const POINTL> points) {
  SendText(*dev, "PE");
  // The encoded pairs, flushed when the command's room runs short (at most 14 bytes a pair).
  Command c;
  char number[8];
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Checked before a pair rather than before each number, so both steps of a point stay in one
    // piece.
    if (c.Size() + 14 > Command::kCapacity) {
      c.Send(*dev);
      c = Command();
    }
    int n = HpglEncodeNumber(points[i].x - points[i - 1].x, number);
    c.Bytes(number, static_cast<std::size_t>(n));
    n = HpglEncodeNumber(points[i].y - points[i - 1].y, number);
    c.Bytes(number, static_cast<std::size_t>(n));
  }
  c.Char(';');
  return c.Send(*dev);
}

// PD lowers the pen and BR takes the list, so a single curve gives "PDBR1,2,3,4,5,6" for the
// offsets (1,2), (3,4), (5,6).
int HpglBeziersRelative(OutputDevice* dev, std::span<const POINTL> offsets) {
  Command c;
  c.Text("PDBR");
  const char* separator = "";
  for (const POINTL& p : offsets) {
    // Two numbers of at most 11 characters and their commas.
    if (c.Size() + 24 > Command::kCapacity) {
      c.Send(*dev);
      c = Command();
    }
    c.Text(separator).Int(p.x).Char(',').Int(p.y);
    // Not reset by a flush: a later piece has to open with the comma that continues the same list.
    separator = ",";
  }
  return c.Send(*dev);
}

int HpglPenWidth(OutputDevice* dev, std::int64_t thousandths) {
  Command c;
  c.Text("PW").Thousandths(thousandths);
  return c.Send(*dev);
}

int HpglLineAttributes(OutputDevice* dev, int cap, int join) {
  Command c;
  // The "L" of the second LA ends the cap number, so cap 1 and join 2 become "LA1,1LA2,2;".
  c.Text("LA1,").Int(cap).Text("LA2,").Int(join).Char(';');
  return c.Send(*dev);
}

int HpglSolidLine(OutputDevice* dev) {
  return SendText(*dev, "LT");
}

int HpglDashedLine(OutputDevice* dev, std::span<const std::int64_t> shares,
                   std::int64_t lengthThousandths) {
  Command c;
  // UL defines line type 8 before LT selects it. The closing 1 makes LT read the pattern length as
  // millimetres instead of a percentage.
  c.Text("UL8");
  for (std::int64_t share : shares) c.Char(',').Thousandths(share);
  c.Text("LT8,").Thousandths(lengthThousandths).Text(",1");
  return c.Send(*dev);
}

int HpglPenWhite(OutputDevice* dev) {
  // White is expressed as shading at level 0, here for the pen and in HpglFillWhite through fill
  // type 10.
  return SendText(*dev, "SV1, 0;");
}

int HpglFillWhite(OutputDevice* dev) {
  return SendText(*dev, "FT10,0;");
}

int HpglPenSolid(OutputDevice* dev) {
  return SendText(*dev, "SV;");
}

int HpglFillSolid(OutputDevice* dev) {
  return SendText(*dev, "FT;");
}

// The index must be one given to HpglRasterFillDefinition; HpglFillRasterFill refers to the same
// definitions for fills.
int HpglPenRasterFill(OutputDevice* dev, int index) {
  Command c;
  c.Text("SV2,").Int(index).Text(",0;");
  return c.Send(*dev);
}

int HpglFillRasterFill(OutputDevice* dev, int index) {
  Command c;
  c.Text("FT11,").Int(index).Char(';');
  return c.Send(*dev);
}

int HpglRasterFillDefinition(OutputDevice* dev, int index, int width, int height,
                             const BYTE* cells) {
  SendNumbers(dev, "RF", {index, width, height});
  // ",0" or ",1" per cell, in pieces of whole cells.
  Command c;
  // Widened before multiplying so that the product is not computed in int. The caller's array must
  // hold this many bytes.
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (c.Size() + 2 > Command::kCapacity) {
      c.Send(*dev);
      c = Command();
    }
    // The comma comes first because the cells continue the "RF" list already sent: cells 0, 255,
    // 0, 1 add ",0,1,0,1".
    c.Char(',').Char(cells[i] != 0 ? '1' : '0');
  }
  c.Char(';');
  return c.Send(*dev);
}

int HpglLabelSetup(OutputDevice* dev, int fillMode) {
  Command c;
  c.Text("CF").Int(fillMode).Text(";LO21;");
  return c.Send(*dev);
}

int HpglDirectionDefault(OutputDevice* dev) {
  return SendText(*dev, "DI");
}

// Only the ratio and signs set the angle: run 1, rise 0 is horizontal, run 0, rise 1 points
// straight up.
int HpglDirection(OutputDevice* dev, float run, float rise) {
  return SendPair(dev, "DI", run, rise);
}

int HpglCharacterSize(OutputDevice* dev, float width, float height) {
  return SendPair(dev, "SI", width, height);
}

int HpglCharacterSizeDefault(OutputDevice* dev) {
  return SendText(*dev, "SI");
}

// The pieces are joined without separators into a single label.
int HpglLabel(OutputDevice* dev, std::span<const std::string> pieces) {
  // A label ends at ETX and obeys other control codes: those never go into one.
  Command c;
  c.Text("LB");
  for (const std::string& piece : pieces)
    for (char b : piece) {
      // The cast matters where char is signed: 0xE9 would otherwise compare as -23 and be dropped
      // as a control code.
      if (static_cast<unsigned char>(b) < 0x20) continue;
      // Asks for two bytes although one is added, which leaves room for the terminator after the
      // loop.
      if (c.Size() + 2 > Command::kCapacity) {
        c.Send(*dev);
        c = Command();
      }
      c.Char(b);
    }
  c.Char(pcl5::kLabelTerminator);
  return c.Send(*dev);
}

int HpglSelectFontById(OutputDevice* dev, int id) {
  Command c;
  c.Text("FI").Int(id).Text("SS");
  return c.Send(*dev);
}

int HpglSelectFixedFont(OutputDevice* dev, int symbolSet, float pitch, int style, int strokeWeight,
                        std::string_view typeface) {
  Command c;
  // SD takes pairs of attribute and value: 2,0 means fixed spacing, so the size is given as pitch
  // (attribute 3).
  c.Text("SD1,").Int(symbolSet).Text(",2,0,3,").Float(pitch).Text(",5,").Int(style);
  c.Text(",6,").Int(strokeWeight).Text(",7,").Text(typeface).Text(";SB0SS;");
  return c.Send(*dev);
}

int HpglSelectProportionalFont(OutputDevice* dev, int symbolSet, int height, int style,
                               int strokeWeight, std::string_view typeface) {
  Command c;
  // Proportional spacing (2,1) is sized by height (attribute 4) instead of pitch. Symbol set 277,
  // height 12, style 0, weight 0 and typeface "4101" give
  // "SD1,277,2,1,4,12,5,0,6,0,7,4101;SB0SS;". SS comes last because it selects the standard font
  // just defined.
  c.Text("SD1,").Int(symbolSet).Text(",2,1,4,").Int(height).Text(",5,").Int(style);
  c.Text(",6,").Int(strokeWeight).Text(",7,").Text(typeface).Text(";SB0SS;");
  return c.Send(*dev);
}

}  // namespace pallux::render
