/*
 * Builds the PostScript text of single downloaded characters and returns it as strings, without
 * sending anything to the printer. An outline is first collected segment by segment in a
 * PsGlyphPath, whose text PsOutlineGlyphProgram then wraps into a character procedure, while
 * PsBitmapGlyphProgram encodes pixel rows straight into one. Both end in the same operands for AC,
 * which finds the font by name, so the text that creates the font with CF has to reach the printer
 * first.
 */
#include "graphics/postscript/ps_glyph.h"

#include <algorithm>
#include <vector>

#include "graphics/output/encoders.h"
#include "graphics/output/format.h"

namespace pallux::render {

// Takes absolute coordinates, because m is moveto; the segments that follow are offsets. The blank
// after the operator parts it from whatever is appended next.
void PsGlyphPath::MoveTo(LONG x, LONG y) {
  text_ += FmtToString("%d %d m ", x, y);
}

void PsGlyphPath::LineRel(LONG dx, LONG dy) {
  text_ += FmtToString("%d %d L ", dx, dy);
}

// C is rcurveto, so the three points are offsets from the point where the curve starts, not from
// one another.
void PsGlyphPath::CurveRel(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) {
  text_ += FmtToString("%d %d %d %d %d %d C ", x1, y1, x2, y2, x3, y3);
}

void PsGlyphPath::Close() {
  text_ += "cp\n";
}

// AC takes the name, the procedure, the six metrics, the code and the font from the stack in this
// order. The procedure is stored without bind, so m, L, C and cp are looked up when the character
// is drawn, which works because the font's BuildGlyph puts PalluxDict on the dictionary stack
// first.
std::string PsOutlineGlyphProgram(UINT code, const char* name, const PsGlyphPath& path, bool fill,
                                  POINTL advance, const RECTL& box) {
  std::string out = FmtToString("/C%u {\n", code) + path.text();
  if (fill) out += " fill ";
  out += FmtToString("} [%d %d %d %d %d %d]%u /%s findfont AC\n", advance.x, advance.y, box.left,
                     box.top, box.right, box.bottom, code, name);
  return out;
}

std::string PsBitmapGlyphProgram(UINT code, const char* name, const BYTE* rows, LONG width,
                                 LONG height, POINTL origin, POINTL advance) {
  const LONG w = width, h = height, ox = origin.x, oy = origin.y;
  std::string out = FmtToString("/C%u {\n", code);
  // The matrix leads from character space (y up) to bitmap space (y down). With origin (2, -10) it
  // is [1 0 0 -1 -2 10], so the point (2, 10) becomes column 0, row 0. The operand true makes the
  // 1 bits the painted ones.
  out += FmtToString("%d %d true [1 0 0 -1 %d %d]\n<~", w, h, -ox, -oy);
  // Rows are padded to whole bytes: 9 pixels take 2 bytes. The buffer must hold height times this
  // many bytes.
  const int rowBytes = static_cast<int>((w + 7) / 8);
  // ASCII85 of the rows, with a line break whenever twice the row bytes since the last break
  // pass 100.
  int sinceBreak = 0;
  std::size_t at = 0;
  // Holds the bytes that do not yet fill a group of four. Groups run on across row ends, because a
  // short group may stand only at the end of ASCII85 data. With 3-byte rows the first row encodes
  // nothing, the second encodes 4 bytes and leaves 2.
  std::vector<BYTE> carry;
  for (LONG r = 0; r < h; ++r) {
    carry.insert(carry.end(), rows + at, rows + at + rowBytes);
    at += rowBytes;
    const std::size_t whole = carry.size() / 4 * 4;
    char encoded[1024];
    for (std::size_t k = 0; k < whole; k += 4) {
      const int n = EncAscii85Group(carry.data() + k, 4, encoded);
      out.append(encoded, static_cast<std::size_t>(n));
    }
    carry.erase(carry.begin(), carry.begin() + static_cast<long>(whole));
    sinceBreak += rowBytes;
    // With 3-byte rows the break comes after 17 rows, at 51 bytes. The decoder skips the line end.
    if (2 * sinceBreak > 100) {
      out += "\n";
      sinceBreak = 0;
    }
  }
  // The last one to three bytes form the short closing group, which has to come before the ~>
  // mark.
  if (!carry.empty()) {
    char encoded[8];
    const int n = EncAscii85Group(carry.data(), static_cast<int>(carry.size()), encoded);
    out.append(encoded, static_cast<std::size_t>(n));
  }
  out += "~>\nimagemask\n";
  // The box goes from y = -origin.y down to -(origin.y + height), so its first y is the larger
  // one. The procedure set's pd_CDev sorts both pairs before setcachedevice, which is why the
  // corners may be given in this order.
  out += FmtToString("}bind [%d %d %d %d %d %d]%u /%s findfont AC\n", advance.x, advance.y, ox, -oy,
                     ox + w, -(oy + h), code, name);
  return out;
}

}  // namespace pallux::render
