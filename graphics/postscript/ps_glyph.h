// Characters of the fonts the driver builds and downloads (Type 3, made by the procedure set's
// CF): each is a procedure /Ccode, its metrics and the AC that adds both to the font. The
// programs are built as text, so that the caller can count them against the printer's memory.
#pragma once

#include <string>

#include "platform/base/windef.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

// An outline in font units, each segment relative to the current point: " m", " L", " C" and
// "cp" of the procedure set.
class PsGlyphPath {
 public:
  void MoveTo(LONG x, LONG y);
  void LineRel(LONG dx, LONG dy);
  void CurveRel(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3);
  void Close();

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The outline character `code` of font `name`: the path, filled unless it is made of strokes,
// its advance and bounding box.
std::string PsOutlineGlyphProgram(UINT code, const char* name, const PsGlyphPath& path, bool fill,
                                  POINTL advance, const RECTL& box);

// The bitmap character `code` of font `name`: `rows` of (width + 7) / 8 bytes, top row first,
// drawn as an imagemask (ASCII85) with its origin (the bitmap's offset from the character's
// origin, y down) and advance.
std::string PsBitmapGlyphProgram(UINT code, const char* name, const BYTE* rows, LONG width,
                                 LONG height, POINTL origin, POINTL advance);

}  // namespace pallux::render
