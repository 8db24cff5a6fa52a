// The vector emitters: pens, brush colours and patterns, rectangles, paths and rectangular clips
// in the job's language.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/engine/ddi_draw.h"
#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;

// A rectangular clip (device dots: left, top, right, bottom) around output other emitters
// produce (images, text); popped again by EmitClipPop. 1.
int EmitClipPush(PDEV* pdev, const RECTL& dots);
int EmitClipPop(PDEV* pdev);

// ---- Realized brushes ----

// Realized-brush kinds.
constexpr DWORD kBrushSolid = 0;
constexpr DWORD kBrushHatch = 2;
constexpr DWORD kBrushPattern = 3;

// The head of a realized brush; the one-bit rows follow it ((width + 7) / 8 bytes a row, most
// significant bit leftmost, the whole rounded up to an even count). A hatch has room for its
// 32 x 8 pattern (32 bytes), filled when the brush is sent. Colours are 0x00BBGGRR.
struct RealizedBrush {
  DWORD kind;
  DWORD firstColor;   // the colour of 0 bits; a solid brush's colour
  DWORD hatch;        // standard hatch index
  DWORD secondColor;  // the colour of 1 bits
  LONG width;
  LONG height;
};
static_assert(sizeof(RealizedBrush) == 24);

constexpr int kHatchBytes = 32;

inline BYTE* RealizedBrushBits(RealizedBrush* brush) {
  return reinterpret_cast<BYTE*>(brush + 1);
}
inline const BYTE* RealizedBrushBits(const RealizedBrush* brush) {
  return reinterpret_cast<const BYTE*>(brush + 1);
}
// The byte count of the rows: (width + 7) / 8 x height, rounded up to even.
DWORD RealizedBrushBitsSize(LONG width, LONG height);

// The 8 rows of 4 bytes of a standard hatch (any unknown index: the forward diagonal).
const BYTE* HatchRows(DWORD hatch);

// ---- Brush colour and patterns ----

// Mode words of the brush emitters (anything else is a PCL5 language word).
constexpr WORD kModeHpgl2 = 0x0040;
constexpr WORD kModePostScript = 0x0103;
constexpr WORD kModePclXl = 0x4000;

// Selects the fill colour, or with isPen the pen colour (0x00BBGGRR). With remember 0 the cache
// is left alone. 1, 0 without a device context.
int EmitBrushColor(PDEV* pdev, DWORD color, int remember, WORD mode, int isPen);
// Selects the brush: a solid colour, a hatch or a pattern. 1; 0 without a device context, for a
// missing brush outside PCL XL (PCL XL then selects the null brush) or an unknown brush kind.
int EmitBrushPattern(PDEV* pdev, BRUSHOBJ* brush, int remember, WORD mode, int isPen);

// The brush four times larger both ways into out (head and rows; room for
// RealizedBrushBitsSize(4 x width, 4 x height) bytes of rows). 1, 0 for a missing argument.
int PatternUpscale1bpp(PDEV* pdev, const RealizedBrush* brush, RealizedBrush* out);
// The two-colour brush as grays (first colour for 0 bits, second for 1 bits), dithered to one
// bit (1 a black dot) into out, which gets the brush's head. 1, 0 for a missing argument or
// memory.
int PatternDither8bpp(PDEV* pdev, const RealizedBrush* brush, RealizedBrush* out);

// Gray rows (8 bits a pixel, `grayStride` bytes apart, 255 white) dithered in place and copied
// into `out` as one-bit rows of (width + 7) / 8 bytes, 1 bits the light dots.
void DitherGrayRows(PDEV* pdev, BYTE* grays, LONG width, LONG height, LONG grayStride, BYTE* out);

// ---- Pens, rectangles and paths ----

// Path chunk flags.
constexpr WORD kChunkBegin = 0x00;
constexpr WORD kChunkMiddle = 0x01;
constexpr WORD kChunkWhole = 0x02;
constexpr WORD kChunkEnd = 0x03;
constexpr WORD kChunkFirst = 0x100;
constexpr WORD kChunkLast = 0x200;
constexpr WORD kChunkClosed = 0x400;

// Point types of a chunk (PDEV::pointType).
constexpr WORD kPointsLines = 1;
constexpr WORD kPointsBeziers = 2;

// Fill kinds of EmitPath.
constexpr int kFillWinding = 2;
constexpr int kFillEvenOdd = 3;

// A float truncated toward zero.
std::int64_t FloatToInt64(float value);

// The pen: dash pattern, colour (0x00BBGGRR), width, end cap and join. 1; 0 without a device
// context, or without line attributes outside PCL XL (PCL XL then selects the null pen).
int EmitPen(PDEV* pdev, const LINEATTRS* line, int remember, DWORD color);

// A rectangle in 28.4 fixed point, filled with the brush and/or outlined with the pen, with the
// ROP3 (its operation byte in bits 16 to 23) and an optional clip in dots. 1; 0 for an empty
// rectangle, a missing device context or a white fill the overlay must show through.
int EmitRectangle(PDEV* pdev, const RECTL& rect, const LINEATTRS* line, BRUSHOBJ* brush,
                  DWORD color, DWORD rop3, const RECTL* clip);

// One chunk of a path in 28.4 fixed point, stroked with the pen and/or filled with the brush
// (kFillWinding or kFillEvenOdd); flags are the chunk flags, the point type is
// PDEV::pointType. 1; 0 for fewer than 2 points or a missing device context.
int EmitPath(PDEV* pdev, int count, const POINTFIX* points, const LINEATTRS* line, BRUSHOBJ* brush,
             const RECTL* clip, int fillKind, WORD flags, DWORD color, DWORD rop3);

}  // namespace pallux::render
