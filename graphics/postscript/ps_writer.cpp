/*
 * Turns drawing, text, image and page set-up requests into PostScript, largely in the short names
 * of PalluxDict, which must then be on the dictionary stack. Text is composed by the local
 * formatter or in a string and passes through PsWriteBytes to the output writer; hex and ASCII85
 * data go to the writer directly, which encodes them. Many functions write just one part of an
 * operation and leave operands, a save object or a saved graphics state in the printer for a later
 * call, so begin and end calls must be paired and given the same flags. PsPageDevice instead
 * collects its entries, because the size of the dictionary is written before them.
 */
#include "graphics/postscript/ps_writer.h"

#include <cstdarg>
#include <cstdio>

#include "graphics/output/format.h"
#include "graphics/output/writer.h"

namespace pallux::render {
namespace {

constexpr char kTrue[] = "true";
constexpr char kFalse[] = "false";

const char* word(bool value) {
  return value ? kTrue : kFalse;
}

// Through the driver's own formatter ("%F" takes a pointer to a float).
int formatted(OutputDevice* dev, const char* format, ...) {
  char buffer[kFmtBufferSize];
  va_list args;
  va_start(args, format);
  // A count of zero or less becomes an empty write.
  const int n = FmtStringV(buffer, format, args);
  va_end(args);
  return PsWriteBytes(dev, buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The four bold columns of the procedure set: none, printer's bold, outlines, bitmaps.
const char* boldPick(PsBold bold, const char* none, const char* device, const char* outline,
                     const char* bitmap) {
  switch (bold) {
    case PsBold::Device:
      return device;
    case PsBold::Outline:
      return outline;
    case PsBold::Bitmap:
      return bitmap;
    case PsBold::None:
      // None shares the return after the switch, which also catches a value outside the
      // enumeration.
      break;
  }
  return none;
}

int showOp(OutputDevice* dev, const char* op) {
  return formatted(dev, " %s", op);
}

void appendInts(std::string& out, std::span<const int> values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ' ';
    out += std::to_string(values[i]);
  }
  out += ']';
}

// The trays' list of the tray mask: " [ a b]", as the printer's mask procedure wants it.
std::string trayList(std::span<const int> trays) {
  std::string numbers;
  for (int t : trays) numbers += " " + std::to_string(t);
  return "0 [" + numbers + "]";
}

}  // namespace

// ---- Encoders.

void PsAppendStringByte(std::string& out, unsigned char b) {
  if (b == '(' || b == ')' || b == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(b));
  } else if (b < 32 || b >= 127) {
    char octal[5];
    FmtStringN(octal, sizeof octal, "\\%o", unsigned{b});
    out += octal;
  } else {
    out.push_back(static_cast<char>(b));
  }
}

// For values of the page device. Control bytes are dropped here, and bytes from 0x80 up stay as
// they are. The text must be non-null and end in a zero byte.
std::string PsStringBody(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}

int PsWriteBytes(OutputDevice* dev, const void* data, std::size_t length) {
  // An empty write counts as done and does not reach the writer.
  if (length == 0) return 1;
  return OutWrite(*dev, kOutBytes, static_cast<int>(length), data);
}

int PsWriteText(OutputDevice* dev, std::string_view text) {
  return PsWriteBytes(dev, text.data(), text.size());
}

// ---- Lines and comments.

int PsEndLine(OutputDevice* dev) {
  return PsWriteText(dev, "\n");
}

// Joined without the formatter, so both percent signs are written and one inside the text has no
// special meaning.
int PsDscComment(OutputDevice* dev, std::string_view text) {
  return PsWriteText(dev, "\n%%" + std::string(text) + "\n");
}

int PsPageComment(OutputDevice* dev, int page) {
  // The formatter writes "%%" as one "%".
  return formatted(dev, "\n%%Page %d\n", page);
}

int PsNote(OutputDevice* dev, std::string_view text) {
  return PsWriteText(dev, "\n%" + std::string(text) + "\n");
}

int PsLineNote(OutputDevice* dev, std::string_view text, bool indent) {
  return PsWriteText(dev, (indent ? " %%" : "%%") + std::string(text) + "\n");
}

int PsBlitRopNote(OutputDevice* dev, DWORD rop4) {
  return formatted(dev, "\n%%BB[%X]\n", rop4);
}

int PsBitmapNote(OutputDevice* dev, int format, LONG width, LONG height, const RECTL& source,
                 const RECTL& dest) {
  // The three percent signs give one in the output, followed by the format number. A 100 by 50
  // bitmap of format 4 starts its note with %4:100,50.
  return formatted(dev, "%%%d:%d,%d(%d,%d,%d,%d=%d,%d,%d,%d)\n", format, width, height, source.left,
                   source.top, source.right, source.bottom, dest.left, dest.top, dest.right,
                   dest.bottom);
}

// ---- Graphics state.

namespace {

// The three spellings of one bracket, in the order of PsPlace.
int placed(OutputDevice* dev, PsPlace place, const char* const (&forms)[3]) {
  return PsWriteText(dev, forms[static_cast<int>(place)]);
}

}  // namespace

int PsGsave(OutputDevice* dev, PsPlace place) {
  static constexpr const char* kForms[3] = {" gs", "gs\n", "\ngs\n"};
  return placed(dev, place, kForms);
}

int PsGrestore(OutputDevice* dev, PsPlace place) {
  static constexpr const char* kForms[3] = {" gr", "gr\n", "\ngr\n"};
  return placed(dev, place, kForms);
}

// Spelt with the full operator names, so it also works while PalluxDict is not on the stack.
int PsSaveGraphics(OutputDevice* dev, bool initMatrix) {
  return PsWriteText(dev, initMatrix ? "\ngsave\ninitmatrix\n" : "\ngsave\n");
}

int PsRestoreGraphics(OutputDevice* dev) {
  return PsWriteText(dev, "\ngrestore\n");
}

int PsInitMatrix(OutputDevice* dev) {
  return PsWriteText(dev, "\ninitmatrix\n");
}

// The form for use outside the dictionary has to push PalluxDict, both to find SS and to have
// pagesave stored there for the RS of PsPageRestore.
int PsPageSave(OutputDevice* dev, bool outsideDict) {
  return PsWriteText(dev, outsideDict ? "\nPalluxDict begin SS end\n" : "\nSS\n");
}

int PsPageRestore(OutputDevice* dev, bool outsideDict) {
  return PsWriteText(dev, outsideDict ? "\nPalluxDict begin RS end\n" : "\nRS\n");
}

// ---- Colour and pen.

int PsSetGray(OutputDevice* dev, BYTE gray) {
  // Black and white are whole numbers; the grays in between are divided by the printer.
  if (gray != 0 && gray != 255) return formatted(dev, " %d 255 div g", gray);
  // Only 0 and 255 get here, so the division gives exactly 0 or 1.
  return formatted(dev, " %d g", gray / 255);
}

// A single dash length of 1 is used in turn for mark and gap, so units alternate. Phase 0 starts
// with a mark, phase 1 with a gap.
int PsSetAlternateDash(OutputDevice* dev, LONG phase) {
  return formatted(dev, " [1] %d sd", phase);
}

int PsSetDash(OutputDevice* dev, std::span<const std::int64_t> lengths) {
  // An empty dash array is a solid line in PostScript.
  if (lengths.empty()) return PsWriteText(dev, " [] 0 sd");
  std::string text = " [";
  for (std::int64_t v : lengths) text += std::to_string(v) + " ";
  text += "] 0 sd";
  return PsWriteText(dev, text);
}

int PsSetLineStyle(OutputDevice* dev, int width, int cap, int join) {
  return formatted(dev, " %d lw %d lc %d lj\n", width, cap, join);
}

int PsSetLineWidth(OutputDevice* dev, int width) {
  return formatted(dev, " %d lw", width);
}

// Builds the pattern dictionary around the hex data and selects it. Rows are padded to whole
// bytes, as imagemask expects. The cell is scaled by four, so an 8 by 8 cell repeats every 32
// units of the space current at makepattern.
int PsSetTilePattern(OutputDevice* dev, LONG width, LONG height, int gray0, int gray1,
                     const BYTE* bits, DWORD size) {
  formatted(dev,
            "\n<</PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %d %d] /XStep %d /YStep %d "
            "/im matrix \n/sPattern <",
            width, height, width, height);
  OutWrite(*dev, kOutAsciiHex, static_cast<int>(size), bits);
  // The cell is first filled with gray1, then imagemask with false paints the 0 bits in gray0,
  // which leaves gray1 at the 1 bits. The begin makes im and sPattern of the pattern dictionary
  // visible, and bind replaces g and rf by their operators, so painting later does not depend on
  // PalluxDict.
  formatted(dev,
            ">\n /PaintProc {begin 0 0 %d %d %d 255 div g rf %d 255 div g %d %d false im sPattern "
            "imagemask end}bind >>\n[%d 0 0 %d 0 0] makepattern setpattern",
            width, height, gray1, gray0, width, height, 4, 4);
  return PsEndLine(dev);
}

// ---- Paths.

int PsMoveTo(OutputDevice* dev, LONG x, LONG y) {
  return formatted(dev, " %d %d m", x, y);
}

int PsLineRel(OutputDevice* dev, LONG dx, LONG dy) {
  return formatted(dev, " %d %d L", dx, dy);
}

// Starts from the first point, which must already be the current point, and writes the
// differences: (10,10), (15,10), (15,30) gives 5 0 L and 0 20 L. Fewer than two points write
// nothing and return 1. A line ends after 16 segments.
int PsPolylineRel(OutputDevice* dev, std::span<const POINTL> points) {
  constexpr std::size_t kPointsPerLine = 16;
  int ok = 1;
  for (std::size_t i = 1; i < points.size(); ++i) {
    ok = PsLineRel(dev, points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    if (i % kPointsPerLine == 0) ok = PsEndLine(dev);
  }
  return ok;
}

int PsCurveRel(OutputDevice* dev, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) {
  return formatted(dev, " %d %d %d %d %d %d C", x1, y1, x2, y2, x3, y3);
}

int PsClosePath(OutputDevice* dev) {
  return PsWriteText(dev, " cp\n");
}

// The path is used up by either operator; a path that must also be stroked goes through
// PsFillStrokeBegin and PsFillStrokeEnd.
int PsFill(OutputDevice* dev, bool evenOdd) {
  return PsWriteText(dev, evenOdd ? " ef" : " f");
}

int PsStroke(OutputDevice* dev) {
  return PsWriteText(dev, " S");
}

// Called once the path is complete. The saved state keeps the path and the pen colour, so the
// caller can set the fill colour before PsFillStrokeEnd.
int PsFillStrokeBegin(OutputDevice* dev) {
  return PsWriteText(dev, " gs ");
}

// The fill clears the path, and gr brings it back together with the earlier colour for the stroke.
int PsFillStrokeEnd(OutputDevice* dev, bool evenOdd) {
  return PsWriteText(dev, evenOdd ? " ef gr S" : " f gr S");
}

// ---- Rectangles and clips.

int PsClipRectPush(OutputDevice* dev, const RECTL& clip, bool pathForm) {
  const LONG w = clip.right - clip.left;
  const LONG h = clip.bottom - clip.top;
  if (pathForm) return formatted(dev, " gs %d %d %d %d rc", clip.left, clip.top, w, h);
  return formatted(dev, " gs %d %d %d %d CB", w, h, clip.left, clip.top);
}

// Leaves four numbers on the printer's operand stack for PsRectFill, PsRectStroke or
// PsRectAddToPath. The same pathForm must be passed along, since B wants the size first and rf and
// rs want the corner first.
int PsRectOperands(OutputDevice* dev, LONG x, LONG y, LONG width, LONG height, bool pathForm) {
  if (pathForm) return formatted(dev, " %d %d %d %d", width, height, x, y);
  return formatted(dev, " %d %d %d %d", x, y, width, height);
}

int PsRectAddToPath(OutputDevice* dev) {
  return PsWriteText(dev, " B");
}

// With keep the operands are copied, so that PsRectStroke can use them after the fill: 10 20 30 40
// 4 copy rf rs. If no stroke follows, keep must be false, or four numbers stay on the stack.
int PsRectFill(OutputDevice* dev, bool pathForm, bool keep) {
  if (pathForm) return PsWriteText(dev, keep ? " 4 copy B f" : " B f");
  return PsWriteText(dev, keep ? " 4 copy rf" : " rf");
}

int PsRectStroke(OutputDevice* dev, bool pathForm) {
  return PsWriteText(dev, pathForm ? " B S" : " rs");
}

int PsRectEnd(OutputDevice* dev, bool clipped) {
  return PsWriteText(dev, clipped ? " gr\n" : "\n");
}

// A clip can only shrink within a graphics state, so the state is saved here and PsClipPop
// restores it.
int PsClipPush(OutputDevice* dev, const RECTL& clip) {
  return formatted(dev, " gs %d %d %d %d rc\n", clip.left, clip.top, clip.right - clip.left,
                   clip.bottom - clip.top);
}

int PsClipPop(OutputDevice* dev) {
  return PsWriteText(dev, " gr\n");
}

// eoclip leaves the path in place, so np is needed to keep it out of the next drawing.
int PsEoClipNewPath(OutputDevice* dev) {
  return PsWriteText(dev, " eoclip np\n");
}

// Gathers the rectangles into one path and clips to it once, since clipping to them one after
// another would leave just their intersection. The even-odd rule drops areas covered twice, so the
// rectangles must not overlap. An empty list clips everything away. The current path has to be
// empty beforehand, because gs keeps it. A gr must follow later.
int PsRegionClipPush(OutputDevice* dev, std::span<const RECTL> rects) {
  constexpr int kRectsPerLine = 8;
  PsGsave(dev, PsPlace::LineStart);
  int onLine = 0;
  for (const RECTL& r : rects) {
    formatted(dev, " %d %d %d %d B", r.right - r.left, r.bottom - r.top, r.left, r.top);
    if (++onLine == kRectsPerLine) {
      PsEndLine(dev);
      onLine = 0;
    }
  }
  return PsEoClipNewPath(dev);
}

// ---- Page placement.

int PsSetTransfer(OutputDevice* dev, bool floor, bool negative) {
  return formatted(dev, "{%s%s}bind settransfer\n", floor ? " floor" : "",
                   negative ? " 1 exch sub" : "");
}

// Fills the area of the current clip and leaves white as the current colour.
int PsPaintPageWhite(OutputDevice* dev) {
  return PsWriteText(dev, "1 setgray clippath fill\n");
}

int PsTranslate(OutputDevice* dev, float x, float y) {
  return formatted(dev, "%F %F translate\n", &x, &y);
}

// Turns the page by 90 degrees about a point on its right edge, so x runs up the sheet and y to
// the left. For a 595 by 842 page the origin goes to (595, 421) for the upper half and to (595, 0)
// for the lower.
int PsBookletHalf(OutputDevice* dev, bool upperHalf) {
  PsWriteText(dev, "currentpagedevice /PageSize get aload pop ");
  PsWriteText(dev, upperHalf ? "2 div " : "pop 0 ");
  return PsWriteText(dev, "translate 90 rotate\n");
}

// The first scale makes one unit a dot, 0.12 points at 600 per inch, so x and y are read in dots.
// The order matters: the later rotation and scale turn about the translated origin.
int PsPlaceInDots(OutputDevice* dev, int quality, LONG x, LONG y, int rotation, float xScale,
                  float yScale) {
  return formatted(dev, "72 %d div dup scale %d %d translate %d rotate %F %F scale\n", quality, x,
                   y, rotation, &xScale, &yScale);
}

int PsPlaceInDotsFraction(OutputDevice* dev, int quality, LONG x, LONG yWhole, int yThousandths,
                          int rotation, float xScale, float yScale) {
  char fraction[8];
  // The thousandths need their leading zeros: 12 and 50 must read 12.050, not 12.50. The value has
  // to lie between 0 and 999, and a minus sign in the whole part covers the fraction too.
  std::snprintf(fraction, sizeof fraction, "%03d", yThousandths);
  return formatted(dev, "72 %d div dup scale %d %d.%s translate %d rotate %F %F scale\n", quality,
                   x, yWhole, fraction, rotation, &xScale, &yScale);
}

int PsPlaceInPoints(OutputDevice* dev, LONG x, LONG y, int rotation, float xScale, float yScale) {
  return formatted(dev, "%d %d translate %d rotate %F %F scale\n", x, y, rotation, &xScale,
                   &yScale);
}

int PsDotUnits(OutputDevice* dev, int quality) {
  return formatted(dev, "72 %d div dup scale\n", quality);
}

// The clip's bounding box gives left, bottom, right and top; the roll and the two pops leave left
// and top as the new origin. The negative y scale then makes y run down the page.
int PsDotsFromImageableCorner(OutputDevice* dev, int quality) {
  return formatted(
      dev,
      "\ninitmatrix newpath clippath pathbbox 3 1 roll pop pop translate 72 %d div dup "
      "neg scale\n",
      quality);
}

// The saved graphics state stays open, so the caller has to restore it after the page.
int PsClipToPage(OutputDevice* dev, LONG width, LONG height) {
  return formatted(dev, "gsave\n0 0 %d %d rc\n", width, height);
}

// ---- Page end, sheets and job settings.

int PsShowPage(OutputDevice* dev, bool systemShowpage, bool uncounted) {
  // The printer's uncounted page end lives in a procedure set of its own, which not every
  // printer has.
  static constexpr const char* kPageEnd[4] = {
      "\nshowpage\n",
      "\nsystemdict /showpage get exec\n",
      "\n/ovgProcs /ProcSet 2 copy resourcestatus{\n pop pop findresource /nocountshowpage 2 copy "
      "known\n {get exec}{pop pop showpage}ifelse\n}{pop pop showpage}ifelse\n",
      "\n/ovgProcs /ProcSet 2 copy resourcestatus{\n pop pop findresource /nocountshowpage 2 copy "
      "known\n {get exec}{pop pop systemdict /showpage get exec}ifelse\n}{pop pop systemdict "
      "/showpage get exec}ifelse\n",
  };
  // The index adds 2 for an uncounted page and 1 for the system operator. The system forms fetch
  // showpage from systemdict, so they end the page even after PsDisableShowpage. The uncounted
  // forms ask resourcestatus first and drop the copied names with pop pop when the set or its
  // procedure is absent.
  return PsWriteText(dev, kPageEnd[(uncounted ? 2 : 0) + (systemShowpage ? 1 : 0)]);
}

// The definition goes into the dictionary on top at that moment and hides the operator for as long
// as it is found there. Page ends then need the systemShowpage form of PsShowPage.
int PsDisableShowpage(OutputDevice* dev) {
  return PsWriteText(dev, "\n/showpage {} def\n");
}

// The pop takes the halftone dictionary off the stack as the real operator would, so the caller's
// stack stays in step.
int PsDisableSetHalftone(OutputDevice* dev) {
  return PsWriteText(dev, "\n/sethalftone {pop} def\n");
}

// The loop keeps the numbers of the trays the printer knows below a running count. With 2 and 3
// listed and only 2 known, the stack ends as 2 1 and becomes the array [2]. With none known, the
// count is 0 and the mask procedure is not run.
int PsSetTrayMask(OutputDevice* dev, std::span<const int> trays, bool blankLine) {
  PsWriteText(dev, trayList(trays));
  return PsWriteText(dev, blankLine
                              ? "\n{currentpagedevice /InputAttributes get\n1 index known {exch 1 "
                                "add} {pop} ifelse} forall\ndup 0 eq {pop} {array astore "
                                "statusdict /inputTrayMask get exec} ifelse\n\n"
                              : "\n{currentpagedevice /InputAttributes get\n1 index known {exch 1 "
                                "add} {pop} ifelse} forall\ndup 0 eq {pop} {array astore "
                                "statusdict /inputTrayMask get exec} ifelse\n");
}

int PsClearTrayMask(OutputDevice* dev) {
  return PsWriteText(dev, "[] statusdict /inputTrayMask get exec\n");
}

// stbrk switches the page device's Jog between 0 and 1, so successive calls shift the output to
// and fro. A printer that refuses the request is passed over without an error.
int PsStackerBreak(OutputDevice* dev) {
  return PsWriteText(dev, "\nstbrk\n");
}

// The spot function is 1 minus the root of x squared plus 5/8 of y squared, which gives a dot of
// elliptical shape. Its value is 1 at the centre and about -0.27 at a corner, inside the -1 to 1
// that setscreen requires.
int PsSetScreen(OutputDevice* dev, int frequency, int angle) {
  return formatted(dev,
                   "%d %d {dup 5 mul 8 div mul exch dup mul exch add sqrt 1 exch sub} setscreen\n",
                   frequency, angle);
}

// The dup gives the entry's put a reference to use up while the dictionary stays for the next
// entry, so a body must take exactly one reference. The entries argument is the number of keys the
// body may add, from which writeHead sizes the dictionary.
void PsPageDevice::entry(std::string_view body, int entries) {
  text_ += " dup\n";
  text_ += body;
  count_ += entries;
}

namespace {

// "/Key" padded to the column where the values start.
std::string keyField(std::string_view key) {
  constexpr std::size_t kValueColumn = 20;
  std::string field = "/" + std::string(key);
  if (field.size() < kValueColumn) field.append(kValueColumn - field.size(), ' ');
  return field;
}

}  // namespace

void PsPageDevice::Put(std::string_view key, int value) {
  entry(keyField(key) + std::to_string(value) + " put");
}

void PsPageDevice::PutBool(std::string_view key, bool value) {
  entry(keyField(key) + word(value) + " put");
}

void PsPageDevice::PutNull(std::string_view key) {
  entry(keyField(key) + "null put");
}

void PsPageDevice::PutString(std::string_view key, const char* text) {
  entry(keyField(key) + "(" + PsStringBody(text) + ") put");
}

void PsPageDevice::PutInts(std::string_view key, std::span<const int> values) {
  std::string body = keyField(key);
  appendInts(body, values);
  entry(body + " put");
}

void PsPageDevice::PutDict(std::string_view key, std::string_view innerKey, int value) {
  entry(keyField(key) + "<</" + std::string(innerKey) + " " + std::to_string(value) + ">> put");
}

void PsPageDevice::PutDict(std::string_view key, std::string_view innerKey,
                           std::span<const int> values) {
  std::string body = keyField(key) + "<</" + std::string(innerKey) + " ";
  appendInts(body, values);
  entry(body + ">> put");
}

// Leaves a gap for a value that is supplied when the text is written. split_ is the offset between
// the key and its put; it stays valid while text is only added at the end. Another call would move
// it, so a dictionary can have one such key.
void PsPageDevice::PutLater(std::string_view key) {
  entry(keyField(key));
  split_ = text_.size();
  text_ += " put";
}

// Printers that know PostRenderingEnhance get two keys, the others one; the count of 2 covers the
// larger case. The inner dup supplies the dictionary for the second put, so both branches leave
// the stack alike.
void PsPageDevice::PutEdgeToEdge(bool on) {
  const char* value = word(on);
  entry(FmtToString("currentpagedevice /PostRenderingEnhance known\n"
                    " {/PostRenderingEnhance true put dup /PostRenderingEnhanceDetails "
                    "<</EdgeToEdge %s>> put}\n {/EdgeToEdge %s put}ifelse",
                    value, value),
        2);
}

// Copies the tray's own attributes into the request, so that the printer's media matching leads to
// this tray, and Priority settles a tie. In the loop, put uses up one reference and dup makes the
// next, so one is left over for InputAttributes. If the tray is unknown, the two pops remove the
// attributes and the spare reference, and nothing is added. The 8 leaves room for six attributes
// beside the two fixed keys.
void PsPageDevice::PutTrayIfKnown(int tray) {
  entry(FmtToString("currentpagedevice /InputAttributes get dup %d known\n"
                    " {%d get {put dup}forall /InputAttributes <</Priority [%d]>> put dup\n"
                    "/TraySwitch         false put}{pop pop}ifelse",
                    tray, tray, tray),
        8);
}

// Written before the collected text, which is why the entries are counted first and sent later.
int PsPageDevice::writeHead(OutputDevice* dev) const {
  return formatted(dev, "\n%d dict", count_);
}

// ---- Fonts and text.

int PsSelectFont(OutputDevice* dev, std::string_view name, int size, bool reencode) {
  // A string_view need not end in a zero byte, which the formatter's %s requires.
  const std::string n(name);
  return formatted(dev, reencode ? "/%s %d SDF\n" : "/%s %d SF\n", n.c_str(), size);
}

// The base is written without a slash, so it is run as a name and must already be defined as a
// font, for example by PsDefineCjkFont. xF stores the scaled font under the instance name.
int PsDefineScaledFont(OutputDevice* dev, std::string_view instance, std::string_view base,
                       int size) {
  const std::string i(instance), b(base);
  return formatted(dev, "/%s %s %d xF\n", i.c_str(), b.c_str(), size);
}

int PsSetFont(OutputDevice* dev, std::string_view instance) {
  const std::string i(instance);
  return formatted(dev, " %s setfont\n", i.c_str());
}

int PsDefineCjkFont(OutputDevice* dev, std::string_view composite, std::string_view stored,
                    std::string_view base, bool shiftJis, bool vertical) {
  const std::string c(composite), s(stored), b(base);
  formatted(dev, "/%s 0 /%s /%s ", c.c_str(), s.c_str(), b.c_str());
  if (vertical)
    PsWriteText(dev, shiftJis ? "/90ms-RKSJ-V mF_V_FE\n" : "/83pv-RKSJ-H mF_V_FE\n");
  else
    PsWriteText(dev, shiftJis ? "/90ms-RKSJ-H mF_FE\n" : "/83pv-RKSJ-H mF_FE\n");
  formatted(dev, "/%sB %s mFB\n", c.c_str(), c.c_str());
  formatted(dev, "/%sI %s mFI\n", c.c_str(), c.c_str());
  return formatted(dev, "/%sX %sI mFB\n", c.c_str(), c.c_str());
}

int PsUndefineFont(OutputDevice* dev, std::string_view name) {
  return PsWriteText(dev, "/" + std::string(name) + " UDF\n");
}

// Asks for a collection of local memory where the printer offers it. PsUndefineFont has to come
// first, or the fonts are still in use and keep their space.
int PsReclaimMemory(OutputDevice* dev) {
  return PsWriteText(dev, "freeVM\n");
}

// CF scales by one over em, so glyph programs may use whole units. The family stands in a comment
// that ends at the line end, so it must not contain a line break itself.
int PsCreateFont(OutputDevice* dev, std::string_view name, int em, std::string_view family) {
  const std::string n(name), f(family);
  return PsWriteText(dev,
                     FmtToString("/%s %d CF\t%%%s = %s\n", n.c_str(), em, n.c_str(), f.c_str()));
}

// atan finds the quadrant from both signs: sine 1 and cosine 0 give 90 degrees. They must not both
// be zero. The rotation stays in force until the caller restores the graphics state.
int PsRotateAbout(OutputDevice* dev, LONG x, LONG y, float sine, float cosine) {
  return formatted(dev, " %d %d translate %F %F atan rotate\n", x, y, &sine, &cosine);
}

int PsGsaveScale(OutputDevice* dev, float xScale, float yScale) {
  return formatted(dev, " gs %F %F scale", &xScale, &yScale);
}

// Joins the pieces into one string and leaves it on the operand stack for the show functions
// below.
int PsTextString(OutputDevice* dev, std::span<const std::string> bytes, bool hex) {
  std::string text;
  if (hex) {
    text = " <";
    static const char kHex[] = "0123456789ABCDEF";
    for (const auto& b : bytes)
      for (char ch : b) {
        // Made unsigned first, because a negative char would index before the digit table.
        const auto u = static_cast<unsigned char>(ch);
        text.push_back(kHex[u >> 4]);
        text.push_back(kHex[u & 15]);
      }
    text += ">";
  } else {
    text = " (";
    for (const auto& b : bytes)
      for (char ch : b) PsAppendStringByte(text, static_cast<unsigned char>(ch));
    text += ")";
  }
  return PsWriteText(dev, text);
}

int PsShowOutlines(OutputDevice* dev) {
  return PsWriteText(dev, " false charpath stroke");
}

// Takes the string left by PsTextString. SB prints it at three small offsets and then at its own
// place, sbB once a unit to the right and then in place, and ssB strokes the outline before
// showing it. The print in place comes last, so the current point advances as with a plain show.
int PsShowGlyph(OutputDevice* dev, PsBold bold) {
  return showOp(dev, boldPick(bold, "show", "SB", "ssB", "sbB"));
}

int PsShowRun(OutputDevice* dev, PsBold bold) {
  return showOp(dev, boldPick(bold, "show", "FitB", "ssB", "sbB"));
}

// The array needs an entry for each character, and the zeros added here serve the last one, so the
// caller gives the moves between characters. Three characters with 12 and 14 become [12 14 0]XS;
// with both directions the moves come in pairs and two zeros are added.
int PsShowWithAdvances(OutputDevice* dev, std::span<const int> advances, bool alongOnly,
                       PsBold bold) {
  std::string moves = "[";
  for (int v : advances) moves += std::to_string(v) + " ";
  moves += alongOnly ? "0" : "0 0";
  PsWriteText(dev, moves);
  return PsWriteText(dev, alongOnly ? boldPick(bold, "]XS", "]XB", "]xsB", "]xbB")
                                    : boldPick(bold, "]XYS", "]XYB", "]xysB", "]xybB"));
}

// Fit spreads the difference between the wanted and the natural width evenly over the characters:
// width 110 for five characters that measure 100 adds 2 to each. The width is divided by the scale
// when the text is shown in a scaled space, as after PsGsaveScale; the scale must not be zero.
int PsShowFitted(OutputDevice* dev, int width, const float* scale, bool bold) {
  const char* op = bold ? "Fitb" : "Fit";
  if (scale != nullptr) {
    float s = *scale;
    return formatted(dev, " %d %F div %s", width, &s, op);
  }
  return formatted(dev, " %d %s", width, op);
}

// ---- Images.

int PsBeginIndexedImage(OutputDevice* dev, const PsImagePlace& at, std::span<const ULONG> palette,
                        int bitsPerPixel, bool invert) {
  // The highest index is also the end of the Decode range. With 16 colours and 4 bits it is [0 15]
  // and sample n picks colour n; inverted it is [15 0] and sample 0 picks colour 15. This needs a
  // palette of 2 to the power of bitsPerPixel entries.
  const int high = static_cast<int>(palette.size()) - 1;
  formatted(dev, "\nsave\n [/Indexed /DeviceRGB %d\n<", high);
  for (ULONG c : palette) formatted(dev, "%x%x%x ", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return formatted(dev,
                   ">\n] setcolorspace\n%s %s [%u 0 0 %u 0 0][%d %d] %d %u %u %d %d %d %d "
                   "ImIndex\n",
                   word(at.runLength), word(at.ascii85), at.width, at.height, invert ? high : 0,
                   invert ? 0 : high, bitsPerPixel, at.width, at.height, at.destWidth,
                   at.destHeight, at.x, at.y);
}

// The operator reads its data from the job itself, right after the single line end, so PsImageData
// must follow with nothing written between. The flag for run lengths comes before the one for
// ASCII85, because pd_Im tests the upper one first and undoes ASCII85 before run lengths.
int PsBeginGrayImage(OutputDevice* dev, const PsImagePlace& at, int bitsPerPixel, bool decodeDown) {
  return formatted(dev, "\nsave %s %s [%u 0 0 %u 0 0][%s] %d %u %u %d %d %d %d ImGray\n",
                   word(at.runLength), word(at.ascii85), at.width, at.height,
                   decodeDown ? "1 0" : "0 1", bitsPerPixel, at.width, at.height, at.destWidth,
                   at.destHeight, at.x, at.y);
}

// Passes no run-length flag, since ImRGB supplies false for it; the data must not be run-length
// coded, and PsEndImage needs runLength false.
int PsBeginRgbImage(OutputDevice* dev, const PsImagePlace& at, bool invert) {
  return formatted(dev, "\nsave %s [%u 0 0 %u 0 0][%s] 8 %u %u %d %d %d %d ImRGB\n",
                   word(at.ascii85), at.width, at.height, invert ? "1 0 1 0 1 0" : "0 1 0 1 0 1",
                   at.width, at.height, at.destWidth, at.destHeight, at.x, at.y);
}

int PsImageData(OutputDevice* dev, bool ascii85, const BYTE* data, int length) {
  if (length <= 0) return 1;
  return OutWrite(*dev, ascii85 ? kOutAscii85 : kOutBytes, length, data);
}

// A line end is skipped within ASCII85, but in binary data it would be taken as a sample.
int PsImageRowEnd(OutputDevice* dev, bool ascii85) {
  return ascii85 ? PsEndLine(dev) : 1;
}

// Ends the data from the inside out: the run-length mark, then the ASCII85 end, then restore,
// which takes the save object of the begin call and undoes its scaling and colour space. Both
// flags must match those of the begin call.
int PsEndImage(OutputDevice* dev, bool runLength, bool ascii85) {
  if (runLength) {
    // 128 is the end-of-data byte of the run-length filter. It goes through the same encoding as
    // the rows and so must precede the ASCII85 end.
    const BYTE endOfData = 128;
    PsImageData(dev, ascii85, &endOfData, 1);
  }
  if (ascii85) OutWrite(*dev, kOutAscii85End, 0, nullptr);
  return PsWriteText(dev, "\nrestore\n");
}

}  // namespace pallux::render
