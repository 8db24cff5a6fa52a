// The PostScript writers: one operation each, written with the short names of the procedure set
// (ps_procset.h) or the language's own operators, and handed to the output writer. They return
// the output writer's result of their last write (non-zero on success), cache nothing and do not
// check their arguments: the callers (page set-up and transforms, drawing, images, fonts and
// text) decide what to send.
//
// Page content runs inside PalluxDict, so most writers use its aliases ("gs", "m", "L" ...);
// those that bracket the dictionary itself spell the operators out ("gsave", "grestore").
// Where a writer's bytes stand on a line of their own or after a blank, its name says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/output/output_state.h"
#include "platform/base/windef.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

// ---- Encoders.

// One byte inside a string literal: "(", ")" and "\" take a backslash, bytes below 0x20 and from
// 0x7F up become a backslash and three octal digits.
void PsAppendStringByte(std::string& out, unsigned char b);
// A name or text inside a string literal: "(", ")" and "\" take a backslash, control bytes are
// dropped, so that the text cannot end the string.
std::string PsStringBody(const char* text);
// The bytes as they are (no terminator needed).
int PsWriteBytes(OutputDevice* dev, const void* data, std::size_t length);
int PsWriteText(OutputDevice* dev, std::string_view text);

// ---- Lines and comments.

// "\n": ends the line of operators written so far.
int PsEndLine(OutputDevice* dev);
// "\n%%text\n": a structure comment on a line of its own.
int PsDscComment(OutputDevice* dev, std::string_view text);
// "\n%Page n\n".
int PsPageComment(OutputDevice* dev, int page);
// "\n%text\n": a note on a line of its own.
int PsNote(OutputDevice* dev, std::string_view text);
// "%%text\n" (with a blank before it when `indent`): a note that ends the current line.
int PsLineNote(OutputDevice* dev, std::string_view text, bool indent = false);
// "\n%BB[rop4]\n": the ROP of a bit-block transfer, four hex digits at least.
int PsBlitRopNote(OutputDevice* dev, DWORD rop4);
// "%format:width,height(source=destination)\n": the bitmap a blit reads and where it goes.
int PsBitmapNote(OutputDevice* dev, int format, LONG width, LONG height, const RECTL& source,
                 const RECTL& dest);

// ---- Graphics state.

// Where a bracket stands: " gs" after the operators before it, "gs\n" opening a line, or
// "\ngs\n" on a line of its own.
enum class PsPlace { Inline, LineStart, OwnLine };
int PsGsave(OutputDevice* dev, PsPlace place);
int PsGrestore(OutputDevice* dev, PsPlace place);
// "\ngsave\n" and "\ngrestore\n", valid outside the procedure set; with `initMatrix` the save
// also goes back to the default matrix.
int PsSaveGraphics(OutputDevice* dev, bool initMatrix = false);
int PsRestoreGraphics(OutputDevice* dev);
// "\ninitmatrix\n".
int PsInitMatrix(OutputDevice* dev);
// The page-level save and restore of the procedure set, inside it or from outside.
int PsPageSave(OutputDevice* dev, bool outsideDict);
int PsPageRestore(OutputDevice* dev, bool outsideDict);

// ---- Colour and pen.

// The gray level (0 black to 255 white) as setgray.
int PsSetGray(OutputDevice* dev, BYTE gray);
// A dash of single dots for the alternate cosmetic style, from `phase`.
int PsSetAlternateDash(OutputDevice* dev, LONG phase);
// The dash lengths (none: solid).
int PsSetDash(OutputDevice* dev, std::span<const std::int64_t> lengths);
// Line width, cap and join, ending the line.
int PsSetLineStyle(OutputDevice* dev, int width, int cap, int join);
// " n lw".
int PsSetLineWidth(OutputDevice* dev, int width);
// A two-colour 1-bit tiling pattern of width x height as the current colour: `bits` (size
// bytes) painted gray1 where set and gray0 elsewhere, shown four times larger.
int PsSetTilePattern(OutputDevice* dev, LONG width, LONG height, int gray0, int gray1,
                     const BYTE* bits, DWORD size);

// ---- Paths.

// " x y m".
int PsMoveTo(OutputDevice* dev, LONG x, LONG y);
// " dx dy L": a line relative to the current point.
int PsLineRel(OutputDevice* dev, LONG dx, LONG dy);
// Lines through the points after the first, each relative to the one before, sixteen a line.
int PsPolylineRel(OutputDevice* dev, std::span<const POINTL> points);
// " x1 y1 x2 y2 x3 y3 C": a curve relative to the current point.
int PsCurveRel(OutputDevice* dev, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3);
// " cp\n".
int PsClosePath(OutputDevice* dev);
// " ef" or " f".
int PsFill(OutputDevice* dev, bool evenOdd);
// " S".
int PsStroke(OutputDevice* dev);
// Fill and stroke of one path: the fill's colour goes between the two.
int PsFillStrokeBegin(OutputDevice* dev);
int PsFillStrokeEnd(OutputDevice* dev, bool evenOdd);

// ---- Rectangles and clips.

// A rectangle is written as its operands and then what to do with them. The path form (the
// procedure B, which builds a path) takes width, height, left, top; the other form (the level 2
// rectangle operators) left, top, width, height.
int PsClipRectPush(OutputDevice* dev, const RECTL& clip, bool pathForm);
int PsRectOperands(OutputDevice* dev, LONG x, LONG y, LONG width, LONG height, bool pathForm);
// " B": the rectangle joins the path (a clip path being recorded).
int PsRectAddToPath(OutputDevice* dev);
// Fill the rectangle; with `keep` its operands stay for a stroke after it.
int PsRectFill(OutputDevice* dev, bool pathForm, bool keep);
int PsRectStroke(OutputDevice* dev, bool pathForm);
// Ends the rectangle's line, restoring the state its clip was pushed in.
int PsRectEnd(OutputDevice* dev, bool clipped);
// " gs x y w h rc\n" and " gr\n": a rectangular clip around other output.
int PsClipPush(OutputDevice* dev, const RECTL& clip);
int PsClipPop(OutputDevice* dev);
// Even-odd clip to the path just built, then a new path.
int PsEoClipNewPath(OutputDevice* dev);
// "gs\n", the rectangles as one even-odd clip (eight a line), then a new path.
int PsRegionClipPush(OutputDevice* dev, std::span<const RECTL> rects);

// ---- Page placement.

// The page's transfer function: "{ floor 1 exch sub}bind settransfer\n" with the parts asked.
int PsSetTransfer(OutputDevice* dev, bool floor, bool negative);
// "1 setgray clippath fill\n": the page painted white (a negative page starts black).
int PsPaintPageWhite(OutputDevice* dev);
// "x y translate\n" in points.
int PsTranslate(OutputDevice* dev, float x, float y);
// The sheet turned a quarter into one half of a booklet sheet.
int PsBookletHalf(OutputDevice* dev, bool upperHalf);
// One unit per dot at `quality` dots per inch, then the corner, rotation and scale. The corner's
// y in dots with a three-digit fraction (thousandths of a dot), or whole.
int PsPlaceInDots(OutputDevice* dev, int quality, LONG x, LONG y, int rotation, float xScale,
                  float yScale);
int PsPlaceInDotsFraction(OutputDevice* dev, int quality, LONG x, LONG yWhole, int yThousandths,
                          int rotation, float xScale, float yScale);
// The corner in points, rotation and scale.
int PsPlaceInPoints(OutputDevice* dev, LONG x, LONG y, int rotation, float xScale, float yScale);
// "72 q div dup scale\n": one unit per dot.
int PsDotUnits(OutputDevice* dev, int quality);
// Back to the default matrix, the origin at the top left corner of the printer's imageable
// area and one unit per dot (y down) at `quality` dots per inch.
int PsDotsFromImageableCorner(OutputDevice* dev, int quality);
// "gsave\n0 0 w h rc\n": the page in points as the clip.
int PsClipToPage(OutputDevice* dev, LONG width, LONG height);

// ---- Page end, sheets and job settings.

// The page end: showpage, the system's own showpage when the application's is turned off,
// and the printer's uncounted page end (with either as fallback).
int PsShowPage(OutputDevice* dev, bool systemShowpage, bool uncounted);
// Turns the application's showpage or sethalftone into nothing.
int PsDisableShowpage(OutputDevice* dev);
int PsDisableSetHalftone(OutputDevice* dev);
// The trays (numbers) left out of the printer's automatic selection; with `blankLine` a blank
// line follows.
int PsSetTrayMask(OutputDevice* dev, std::span<const int> trays, bool blankLine = false);
// Every tray back in the automatic selection.
int PsClearTrayMask(OutputDevice* dev);
// "\nstbrk\n": the stacker starts a new set.
int PsStackerBreak(OutputDevice* dev);
// The halftone screen at `frequency` lines per inch and `angle` degrees.
int PsSetScreen(OutputDevice* dev, int frequency, int angle);

// The page-device dictionary of one page set-up, built entry by entry and written once.
class PsPageDevice {
 public:
  // "/Key<padded> value put" with the value as a number, a boolean, null, a string (made
  // safe), an array of numbers, or a dictionary of one entry.
  void Put(std::string_view key, int value);
  void PutBool(std::string_view key, bool value);
  void PutNull(std::string_view key);
  void PutString(std::string_view key, const char* text);
  void PutInts(std::string_view key, std::span<const int> values);
  void PutDict(std::string_view key, std::string_view innerKey, int value);
  void PutDict(std::string_view key, std::string_view innerKey, std::span<const int> values);
  // The value left out: each recipient of a broadcast job has its own, put in at Write's mark.
  void PutLater(std::string_view key);
  // The edge-to-edge switch, through the printer's rendering enhancement where it has one.
  void PutEdgeToEdge(bool on);
  // The tray chosen by number, with its own attributes and without tray switching, when the
  // printer knows the tray.
  void PutTrayIfKnown(int tray);

  bool empty() const { return count_ == 0; }
  // "\nN dict", the entries, "\nsetpagedevice\n". `mark` runs where the value left out goes,
  // between the two writes around it. The result of the last write; nothing after a failure.
  template <class Mark>
  int Write(OutputDevice* dev, Mark&& mark) const {
    int ok = writeHead(dev);
    if (split_ != std::string::npos) {
      if (ok > 0) ok = PsWriteText(dev, std::string_view(text_).substr(0, split_));
      if (ok > 0) mark();
      if (ok > 0) ok = PsWriteText(dev, std::string_view(text_).substr(split_));
    } else if (ok > 0) {
      ok = PsWriteText(dev, text_);
    }
    if (ok > 0) ok = PsWriteText(dev, "\nsetpagedevice\n");
    return ok;
  }

 private:
  void entry(std::string_view body, int entries = 1);
  int writeHead(OutputDevice* dev) const;

  std::string text_;
  int count_ = 0;
  std::size_t split_ = std::string::npos;
};

// ---- Fonts and text.

// "/name size SF\n", or SDF re-encoding the font to the ANSI vector first.
int PsSelectFont(OutputDevice* dev, std::string_view name, int size, bool reencode);
// "/instance base size xF\n": a scaled instance of a composite font, and " instance setfont\n".
int PsDefineScaledFont(OutputDevice* dev, std::string_view instance, std::string_view base,
                       int size);
int PsSetFont(OutputDevice* dev, std::string_view instance);
// The composite East Asian font `composite` over the printer's CID font `stored` (base name
// `base`) with its bold, italic and bold-italic variants; `shiftJis` picks the 90ms CMaps over
// the 83pv ones, `vertical` the vertical writing.
int PsDefineCjkFont(OutputDevice* dev, std::string_view composite, std::string_view stored,
                    std::string_view base, bool shiftJis, bool vertical);
// "/name UDF\n" and "freeVM\n": a downloaded font forgotten, and the memory given back.
int PsUndefineFont(OutputDevice* dev, std::string_view name);
int PsReclaimMemory(OutputDevice* dev);
// "/name em CF\t%name = family\n": a new downloaded font of `em` units.
int PsCreateFont(OutputDevice* dev, std::string_view name, int em, std::string_view family);

// The rotation of a text run about its start: " x y translate s c atan rotate\n".
int PsRotateAbout(OutputDevice* dev, LONG x, LONG y, float sine, float cosine);
// " gs sx sy scale".
int PsGsaveScale(OutputDevice* dev, float xScale, float yScale);
// The characters as a string operand: hex for East Asian two-byte codes, else a literal.
int PsTextString(OutputDevice* dev, std::span<const std::string> bytes, bool hex);

// The simulated bold of a run: none, the printer's font, downloaded outlines or bitmaps.
enum class PsBold { None, Device, Outline, Bitmap };
// " false charpath stroke": the characters as outlines.
int PsShowOutlines(OutputDevice* dev);
// One character, or a run without its own advances.
int PsShowGlyph(OutputDevice* dev, PsBold bold);
int PsShowRun(OutputDevice* dev, PsBold bold);
// A run with an advance per character: along the baseline only (`alongOnly`, one value each) or
// x and y pairs; the last character's advance is 0.
int PsShowWithAdvances(OutputDevice* dev, std::span<const int> advances, bool alongOnly,
                       PsBold bold);
// A run fitted to `width` (divided by `scale` when there is one) with the printer's bold or not.
int PsShowFitted(OutputDevice* dev, int width, const float* scale, bool bold);

// ---- Images.

// The image procedures' operands: the data run-length coded and/or ASCII85, the source size,
// the destination (a negative width mirrors) and its corner.
struct PsImagePlace {
  bool runLength;
  bool ascii85;
  LONG width, height;
  LONG destWidth, destHeight;
  LONG x, y;
};
// An indexed image: the RGB palette (colour references) and bits per pixel (1, 4 or 8);
// `invert` reverses the decode range.
int PsBeginIndexedImage(OutputDevice* dev, const PsImagePlace& at, std::span<const ULONG> palette,
                        int bitsPerPixel, bool invert);
// A gray image of 1 or 8 bits; `decodeDown` maps 0 to white.
int PsBeginGrayImage(OutputDevice* dev, const PsImagePlace& at, int bitsPerPixel, bool decodeDown);
// An RGB image of 8 bits a component (never run-length coded).
int PsBeginRgbImage(OutputDevice* dev, const PsImagePlace& at, bool invert);
// Data bytes, ASCII85 coded or as they are.
int PsImageData(OutputDevice* dev, bool ascii85, const BYTE* data, int length);
// The end of one row's data.
int PsImageRowEnd(OutputDevice* dev, bool ascii85);
// The end of the data (run-length end byte, ASCII85 end) and the restore after the image.
int PsEndImage(OutputDevice* dev, bool runLength, bool ascii85);

}  // namespace pallux::render
