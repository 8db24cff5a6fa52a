/*
 * Turns requests for job setup, page layout, drawing, text, fonts and raster data into PCL5 escape
 * sequences for the output device. Fixed sequences go out through SendText; those with numbers are
 * assembled in a Command and sent in one write. Parameters that share one ESC prefix are chained:
 * a lower-case terminator keeps the sequence open and an upper-case one closes it, so letter case
 * matters. Bulk data follows its byte-counted command in a separate write, and nothing may come
 * between the two. The mode state, Pcl5State::hpgl2Mode, is read and set by the three Use
 * functions alone.
 */
#include "graphics/pcl5/pcl5.h"

#include <algorithm>
#include <cstring>

#include "graphics/pcl5/pcl5_codes.h"
#include "graphics/pcl5/pcl5_encoder.h"
#include "platform/base/bytes.h"

namespace pallux::render {

using pcl5::Command;
using pcl5::SendText;

namespace {

// ESC, the head, one value and the terminator: the form of most PCL5 commands.
int SendValue(OutputDevice* dev, std::string_view head, std::int64_t value, char terminator) {
  // The 64-bit value takes int, unsigned and DWORD arguments alike without a large unsigned one
  // turning negative.
  Command c;
  c.Esc(head).Int(value).Char(terminator);
  return c.Send(*dev);
}

}  // namespace

int Pcl5Reset(OutputDevice* dev) {
  return SendText(*dev, pcl5::kReset);
}

int Pcl5JobStart(OutputDevice* dev, int resolution) {
  SendText(*dev, pcl5::kRasterPresentationLogical);
  return Pcl5UnitOfMeasure(dev, resolution);
}

int Pcl5ResetAndLogicalRaster(OutputDevice* dev) {
  // The reset comes first because it restores the printer's defaults and would undo a raster
  // presentation set before it.
  Command c;
  c.Text(pcl5::kReset).Text(pcl5::kRasterPresentationLogical);
  return c.Send(*dev);
}

int Pcl5UnitOfMeasure(OutputDevice* dev, int resolution) {
  return SendValue(dev, "&u", resolution, 'D');
}

int Pcl5TrayMapOn(OutputDevice* dev) {
  return SendText(*dev, pcl5::kTrayMapOn);
}

int Pcl5PaperSize(OutputDevice* dev, int size) {
  return SendValue(dev, "&l", size, 'A');
}

int Pcl5PaperSource(OutputDevice* dev, int source) {
  return SendValue(dev, "&l", source, 'H');
}

int Pcl5Duplex(OutputDevice* dev, int binding) {
  return SendValue(dev, "&l", binding, 'S');
}

int Pcl5AlphanumericId(OutputDevice* dev, char operation, std::string_view text) {
  // Without a zero byte find returns npos, the largest size_t, so min keeps the whole text.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  Command c;
  // The count covers the operation byte as well as the text: operation 'e' with "Red" goes out as
  // ESC &n4WeRed.
  c.Esc("&n").Uint(text.size() + 1).Char('W').Char(operation).Text(text);
  return c.Send(*dev);
}

int Pcl5Orientation(OutputDevice* dev, int orientation) {
  return SendValue(dev, "&l", orientation, 'O');
}

int Pcl5LineSpacingAndTopMargin(OutputDevice* dev, float verticalMotion, int topLines) {
  Command c;
  // The 'c' parameter is the line advance in 1/48 inch, so 8 gives six lines an inch. It precedes
  // the top margin, which the printer measures in lines of the current spacing.
  c.Esc("&l").Float(verticalMotion).Char('c').Int(topLines).Char('E');
  return c.Send(*dev);
}

int Pcl5TextLength(OutputDevice* dev, int lines) {
  return SendValue(dev, "&l", lines, 'F');
}

int Pcl5RegistrationShift(OutputDevice* dev, int left, int top) {
  Command c;
  c.Esc("&l").Int(left).Char('U').Esc("&l").Int(top).Char('Z');
  return c.Send(*dev);
}

int Pcl5FormFeed(OutputDevice* dev, bool uncounted) {
  return SendText(*dev, uncounted ? pcl5::kUncountedFormFeed : pcl5::kFormFeed);
}

int Pcl5PictureFrame(OutputDevice* dev, int heightDecipoints, float unit) {
  Command c;
  // The cursor goes home first because "0T" anchors the frame at the cursor. IR puts P1 at the top
  // left, and the negative y factor makes y grow downwards from there: a unit of 1016/600 gives
  // "SC0,1.6933,0,-1.6933,2;". The sequence starts and ends in PCL, so a state with hpgl2Mode 0
  // stays right.
  c.Esc("*p0x0Y").Esc("*c").Int(heightDecipoints).Text("y0T").Text(pcl5::kEnterHpgl2);
  c.Text("IR0,100,100,0;");
  c.Text("SC0,").Float(unit).Text(",0,-").Float(unit).Text(",2;");
  c.Text("SP1TR0;").Text(pcl5::kLeaveHpgl2AtPen);
  return c.Send(*dev);
}

int Pcl5DrawingModesReset(OutputDevice* dev) {
  return SendText(*dev, pcl5::kDrawingModesReset);
}

int Pcl5MacroId(OutputDevice* dev, DWORD id) {
  return SendValue(dev, "&f", id, 'Y');
}

int Pcl5MacroControl(OutputDevice* dev, DWORD operation) {
  // The operation applies to the macro id last set, so Pcl5MacroId has to be sent before it where
  // the operation needs an id.
  return SendValue(dev, "&f", operation, 'X');
}

int Pcl5EnterHpgl2(OutputDevice* dev) {
  // This sends the switch without recording it; code that tracks the mode goes through the Use
  // functions, or hpgl2Mode no longer matches the stream.
  return SendText(*dev, pcl5::kEnterHpgl2);
}

int Pcl5LeaveHpgl2(OutputDevice* dev) {
  return SendText(*dev, pcl5::kLeaveHpgl2);
}

int Pcl5UseHpgl2(OutputDevice* dev, Pcl5State& state) {
  if (state.hpgl2Mode != 0) return 1;
  state.hpgl2Mode = 1;
  return Pcl5EnterHpgl2(dev);
}

int Pcl5UseHpgl2AtCursor(OutputDevice* dev, Pcl5State& state) {
  // Either HP-GL/2 entry counts as being in the mode, so a call made there sends nothing and does
  // not bring the pen to the PCL cursor. Pcl5UsePcl has to come first for that.
  if (state.hpgl2Mode != 0) return 1;
  state.hpgl2Mode = 1;
  return SendText(*dev, pcl5::kEnterHpgl2AtCursor);
}

int Pcl5UsePcl(OutputDevice* dev, Pcl5State& state) {
  if (state.hpgl2Mode == 0) return 1;
  state.hpgl2Mode = 0;
  return Pcl5LeaveHpgl2(dev);
}

int Pcl5Cursor(OutputDevice* dev, int x, int y) {
  Command c;
  // PCL reads an unsigned number as an absolute position and a signed one as a relative move. Int
  // writes no plus sign, so values from 0 up are absolute.
  c.Esc("*p").Int(x).Char('x').Int(y).Char('Y');
  return c.Send(*dev);
}

int Pcl5CursorX(OutputDevice* dev, int x) {
  return SendValue(dev, "*p", x, 'X');
}

int Pcl5CursorY(OutputDevice* dev, int y) {
  return SendValue(dev, "*p", y, 'Y');
}

int Pcl5PrintDirection(OutputDevice* dev, unsigned degrees) {
  return SendValue(dev, "&a", degrees, 'P');
}

int Pcl5Rop(OutputDevice* dev, int rop3) {
  return SendValue(dev, "*l", rop3, 'O');
}

int Pcl5SourceTransparency(OutputDevice* dev, bool transparent) {
  return SendText(*dev, transparent ? pcl5::kSourceTransparent : pcl5::kSourceOpaque);
}

int Pcl5PatternOpaque(OutputDevice* dev) {
  return SendText(*dev, pcl5::kPatternOpaque);
}

int Pcl5PixelPlacementGrid(OutputDevice* dev) {
  return SendText(*dev, pcl5::kPixelPlacementGrid);
}

int Pcl5RectangleFill(OutputDevice* dev, int width, int height, int fillType) {
  Command c;
  // One chained sequence sets the size and fills: 300, 3 and fill type 0 give ESC *c300a3b0P, a
  // black bar three dots high.
  c.Esc("*c").Int(width).Char('a').Int(height).Char('b').Int(fillType).Char('P');
  return c.Send(*dev);
}

int Pcl5SelectPattern(OutputDevice* dev, int pattern) {
  return SendValue(dev, "*v", pattern, 'T');
}

int Pcl5SelectPatternOpaque(OutputDevice* dev, int pattern) {
  Command c;
  c.Esc("*v1o").Int(pattern).Char('T');
  return c.Send(*dev);
}

int Pcl5DefinePattern(OutputDevice* dev, int id, WORD width, WORD height,
                      std::optional<WORD> resolution, const BYTE* rows, std::size_t rowsSize) {
  // Format (20 with the resolution, else 0), continuation, pixel encoding, reserved, height,
  // width, then the resolution across and down.
  BYTE header[12] = {static_cast<BYTE>(resolution ? 20 : 0), 0, 1, 0};
  base::storeBe16(header + 4, height);
  base::storeBe16(header + 6, width);
  std::size_t headerSize = 8;
  if (resolution) {
    base::storeBe16(header + 8, *resolution);
    base::storeBe16(header + 10, *resolution);
    headerSize = 12;
  }
  Command c;
  // The byte count takes in header and rows: two row bytes make 10 with the short header and 14
  // with the long one. The header goes in by length because it holds zero bytes.
  c.Esc("*c").Int(id).Char('g').Uint(headerSize + rowsSize).Char('W').Bytes(header, headerSize);
  c.Send(*dev);
  return pcl5::SendBytes(*dev, rows, rowsSize);
}

int Pcl5RasterBegin(OutputDevice* dev, int resolution, int width, int height, int x, int y) {
  Command c;
  // Resolution and size must be set before raster graphics start, and the cursor must be in place
  // by then, as the start command takes its position for the image's corner.
  c.Esc("*t").Int(resolution).Char('R');
  c.Esc("*r").Int(width).Char('s').Int(height).Char('T');
  c.Esc("*p").Int(x).Char('x').Int(y).Char('Y');
  c.Text(pcl5::kRasterStartAtCursor);
  return c.Send(*dev);
}

int Pcl5RasterRow(OutputDevice* dev, std::optional<int> method, const BYTE* data, int count) {
  Command c;
  c.Esc("*b");
  // The method is chained in front of the count, so method 2 with 10 bytes is ESC *b2m10W; without
  // one the printer keeps the method it has.
  if (method) c.Int(*method).Char('m');
  c.Int(count).Char('W');
  const int result = c.Send(*dev);
  // A count of 0 is a complete command with no data. The test also keeps a negative count from
  // becoming a huge size_t in the cast below.
  if (count <= 0) return result;
  return pcl5::SendBytes(*dev, data, static_cast<std::size_t>(count));
}

int Pcl5RasterEnd(OutputDevice* dev) {
  return SendText(*dev, pcl5::kRasterEnd);
}

int Pcl5TextParsingMethod(OutputDevice* dev, unsigned method) {
  return SendValue(dev, "&t", method, 'P');
}

int Pcl5FontId(OutputDevice* dev, unsigned id) {
  return SendValue(dev, "*c", id, 'D');
}

int Pcl5SelectFontById(OutputDevice* dev, unsigned id) {
  return SendValue(dev, "(", id, 'X');
}

int Pcl5TextPath(OutputDevice* dev, bool vertical) {
  return SendText(*dev, vertical ? pcl5::kTextPathVertical : pcl5::kTextPathHorizontal);
}

int Pcl5DropSoftFonts(OutputDevice* dev) {
  SendText(*dev, pcl5::kDefaultFont);
  return SendText(*dev, pcl5::kDeleteTemporaryFonts);
}

int Pcl5DeleteSoftFont(OutputDevice* dev, unsigned id) {
  Command c;
  // The 'd' parameter makes this the current font id before "2F" deletes that font, so a later
  // download must set its own id again.
  c.Esc("*c").Uint(id).Text("d2F");
  return c.Send(*dev);
}

int Pcl5SelectFont(OutputDevice* dev, const Pcl5FontSpec& font) {
  Command c;
  // The symbol set brings its own closing letter, as in "19U", while the typeface is only the
  // number, closed by the 'T' below. With height 12, no pitch and typeface "4101" the result is
  // ESC (19U ESC (s1p12v0s0b4101T.
  c.Esc("(").Text(font.symbolSet).Esc("(s").Int(font.spacing).Char('p');
  if (font.wholePitch) c.Int(*font.wholePitch).Char('h');
  if (font.pitch) c.Float(*font.pitch).Char('h');
  if (font.height) c.Float(*font.height).Char('v');
  c.Int(font.style).Char('s').Int(font.strokeWeight).Char('b').Text(font.typeface).Char('T');
  return c.Send(*dev);
}

int Pcl5FontHeader(OutputDevice* dev, std::string_view descriptor) {
  Command c;
  // The descriptor is written separately because a Command would cut it at its capacity.
  c.Esc(")s").Uint(descriptor.size()).Char('W');
  c.Send(*dev);
  return SendText(*dev, descriptor);
}

int Pcl5BitmapCharacter(OutputDevice* dev, unsigned code, int left, int top, int width, int height,
                        int advance, const BYTE* rows) {
  // The character goes into the font whose id was last set, so Pcl5FontId and the font's header
  // have to be sent earlier.
  int result = SendValue(dev, "*c", code, 'E');
  const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
  int row = 0;
  bool firstBlock = true;
  // The body runs at least once, so the descriptor goes out even for a height of 0.
  do {
    // Format 4, then the continuation flag; the first block carries the descriptor: its size
    // (14), class 1 (bitmap), orientation and a reserved byte, offsets, size and the advance
    // in quarter dots.
    BYTE head[16] = {4, 0, 14, 1, 0, 0};
    std::size_t headSize = 16;
    if (firstBlock) {
      // Negative offsets keep their two's complement bits: -2 is stored as FF FE.
      base::storeBe16(head + 6, static_cast<std::uint16_t>(left));
      base::storeBe16(head + 8, static_cast<std::uint16_t>(top));
      base::storeBe16(head + 10, static_cast<std::uint16_t>(width));
      base::storeBe16(head + 12, static_cast<std::uint16_t>(height));
      base::storeBe16(head + 14, static_cast<std::uint16_t>(advance * 4));
    } else {
      head[1] = 1;
      headSize = 2;
    }
    // Whole rows, as many as a block holds (a row of at most 2048 bytes always fits).
    const std::size_t take = std::min<std::size_t>((pcl5::kBlockLimit - headSize) / rowBytes,
                                                   static_cast<std::size_t>(height - row));
    Command c;
    c.Esc("(s").Uint(headSize + take * rowBytes).Char('W').Bytes(head, headSize);
    c.Send(*dev);
    // The rows go straight from the caller's buffer, starting at the first one not yet sent.
    result =
        pcl5::SendBytes(*dev, rows + static_cast<std::size_t>(row) * rowBytes, take * rowBytes);
    row += static_cast<int>(take);
    firstBlock = false;
  } while (row < height);
  return result;
}

int Pcl5Text(OutputDevice* dev, std::string_view bytes) {
  // Runs of printable bytes in one write each.
  int result = 1;
  // The first byte not yet written; the bytes from here up to i are printable and wait to go out
  // as one run.
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes
    // without this cast.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b != 0x7F) continue;
    // The waiting run has to leave before the control byte to keep the text in order: "a", CR, "b"
    // becomes a, ESC &p1X, CR, b.
    if (i > start) pcl5::SendBytes(*dev, bytes.data() + start, i - start);
    SendText(*dev, pcl5::kTransparentPrintOne);
    result = pcl5::SendBytes(*dev, bytes.data() + i, 1);
    start = i + 1;
  }
  if (bytes.size() > start)
    result = pcl5::SendBytes(*dev, bytes.data() + start, bytes.size() - start);
  return result;
}

}  // namespace pallux::render
