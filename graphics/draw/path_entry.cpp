// The path entry points: stroke, fill and stroke-and-fill arrive as paths with a clip, brushes
// and a mix. In raster mode the engine renders them in the graphics pass; in vector mode each
// chunk of the path goes to the rectangle or path emitter in the job's language. Brushes are
// realized here as solid colours, hatches or one-bit patterns.
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "graphics/core/entry_points.h"
#include "graphics/draw/draw.h"
#include "graphics/draw/draw_internal.h"
#include "graphics/draw/path_entry.h"
#include "graphics/gray/gray.h"
#include "platform/base/bytes.h"
#include "platform/engine/ddi_image.h"

namespace pallux::render {
namespace {

constexpr BYTE kMixToRop[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
constexpr DWORD kRopPatCopy = 0xF00021;
constexpr DWORD kRop4Nop = 0xAAAA;
constexpr ULONG kHatchLast = 5;
// The same bit as kPdlBitPcl5si, so a PCL5SI job never gets the frame adjustment in PathDispatch.
constexpr WORD kPdlNoFrameAdjust = 0x80;
constexpr FLONG kFillOptionsComplexOk = 15;

enum class PathOp { Stroke, Fill, StrokeAndFill };

bool samePoint(const POINTFIX& a, const POINTFIX& b) {
  return a.x == b.x && a.y == b.y;
}

bool rasterMode(const PDEV* pdev) {
  return pdev->settings.priv.RasterMode == 1;
}

// The pen's width in device units: a geometric width times the transform's first scale factor.
void scalePen(XFORMOBJ* xform, LINEATTRS& line, bool pureScaleDirect) {
  // Cosmetic pens keep their width as an integer in the same union, so they must not be scaled as
  // floats.
  if ((line.fl & LA_GEOMETRIC) == 0 || xform == nullptr) return;
  XFORML m{};
  const ULONG kind = XFORMOBJ_iGetXform(xform, &m);
  if (kind == kXformError) return;
  // A quarter turn leaves eM11 at 0 and carries the scale in eM21. The sign is dropped below:
  // width 2 under a factor of -3 becomes 6.
  float factor = m.eM11 != 0.0f ? m.eM11 : m.eM21;
  if (pureScaleDirect && kind == GX_SCALE) factor = m.eM11;
  line.elWidth.e = std::fabs(line.elWidth.e * factor);
}

// Turns the engine's record flags into chunk flags. A closed triangle delivered in one record
// gives 0x02 + 0x100 + 0x200 + 0x400 = 0x702.
WORD chunkFlags(const PATHDATA& data, bool first, bool last) {
  const bool begins = (data.flags & PD_BEGINSUBPATH) != 0;
  const bool ends = (data.flags & PD_ENDSUBPATH) != 0;
  WORD flags = begins && ends ? kChunkWhole
               : begins       ? kChunkBegin
               : ends         ? kChunkEnd
                              : kChunkMiddle;
  if (first) flags |= kChunkFirst;
  if (last) flags |= kChunkLast;
  if ((data.flags & PD_CLOSEFIGURE) != 0) flags |= kChunkClosed;
  return flags;
}

// Common body of the three path entries. It settles colour, mix, pen and clip once, then walks the
// path and hands each record to PathDispatch as one chunk. FALSE passes the call back to the
// engine, TRUE reports it as done, also where nothing had to be drawn.
BOOL pathEntry(PathOp op, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
               BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* origin, MIX mix,
               FLONG options) {
  PDEV* pdev = PdevOfSurface(surface);
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->psIgnore != 0) return TRUE;
  if (rasterMode(pdev)) {
    // Outside the graphics pass the call is reported as done without drawing, so the path is
    // rendered in that pass alone.
    if (pdev->bandState != kBandGraphics) return TRUE;
    switch (op) {
      case PathOp::Stroke:
        return EngStrokePath(surface, path, clip, xform, strokeBrush, origin, line, mix);
      case PathOp::Fill:
        return EngFillPath(surface, path, clip, fillBrush, origin, mix, options);
      case PathOp::StrokeAndFill:
        return EngStrokeAndFillPath(surface, path, clip, xform, strokeBrush, line, fillBrush,
                                    origin, mix, options);
    }
  }
  const bool complexClip = clip != nullptr && clip->iDComplexity == DC_COMPLEX;
  // A complex clip is the engine's to break down: a stroke or a fill drawn with the clip's
  // bounds would paint outside the region.
  if (complexClip && op != PathOp::Fill) return FALSE;

  RECTL bounds;
  // A missing or trivial clip yields an empty rectangle, which becomes a null clipOut further
  // down.
  ClipGetBounds(clip, &bounds);
  DWORD color = 0;
  // One colour serves the whole path: the fill brush's for a fill, otherwise the stroke brush's,
  // which colours the pen.
  BrushGetColor(op == PathOp::Fill ? fillBrush : strokeBrush, &color);
  const DWORD rop4 = MixToRop4(mix);
  const DWORD rop =
      RopToGdiRop(rop4, draw::JobLanguage(pdev) == draw::Lang::PostScript, kRopPatCopy);
  // A fill that leaves the destination as it is needs no output, unless a clip path is being
  // recorded: then the outline itself matters.
  if (op != PathOp::Stroke && rop4 == kRop4Nop && pdev->clipPathDepth == 0) return TRUE;
  // Only fills get this far with a complex clip; one that would change nothing has already been
  // answered with TRUE.
  if (complexClip) return FALSE;
  (void)kFillOptionsComplexOk;

  LINEATTRS pen{};
  const LINEATTRS* penOut = nullptr;
  if (op != PathOp::Fill && line != nullptr) {
    // The engine owns the line attributes, so the width is scaled in a copy. The copy must live
    // until the last chunk is sent.
    pen = *line;
    scalePen(xform, pen, op == PathOp::StrokeAndFill);
    penOut = &pen;
  }
  BRUSHOBJ* brushOut = op == PathOp::Stroke ? nullptr : fillBrush;
  const int mode =
      op == PathOp::Stroke || (options & FP_WINDINGMODE) != 0 ? kPathModeWinding : kPathModeEvenOdd;
  const RECTL* clipOut =
      bounds.right > bounds.left && bounds.bottom > bounds.top ? &bounds : nullptr;

  // No path means nothing to draw, which is success.
  if (path == nullptr) return TRUE;
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  POINTFIX last{};
  bool haveLast = false;
  bool first = true;
  BOOL more;
  // Records of a few dozen points, as the engine hands them out, are copied on the stack; a
  // longer one takes memory of its own.
  POINTFIX local[128];
  do {
    more = PATHOBJ_bEnum(path, &data);
    // A record that goes on with a sub-path does not repeat the point where the last one stopped.
    // The emitters write offsets from a chunk's first point, so that point is put in front: 3 new
    // points become a chunk of 4, which for Beziers is one full curve.
    const bool continues = (data.flags & PD_BEGINSUBPATH) == 0 && haveLast;
    const ULONG count = data.count + (continues ? 1 : 0);
    if (count == 0) {
      first = false;
      // In a do-while loop this jumps to the test of more, so an empty record does not end the
      // walk.
      continue;
    }
    const bool fits = count <= std::size(local);
    auto* points =
        fits ? local : static_cast<POINTFIX*>(EngAllocMem(0, count * sizeof(POINTFIX), 0));
    if (points == nullptr) return FALSE;
    if (continues) points[0] = last;
    if (data.count > 0)
      std::memcpy(points + (continues ? 1 : 0), data.pptfx, data.count * sizeof(POINTFIX));
    // Saved before the buffer is freed, for the next record's sake.
    last = points[count - 1];
    haveLast = true;
    // EmitPath takes the point type from the device, not from an argument, so it must be set
    // before each dispatch. It goes back to lines after the loop.
    pdev->pointType = (data.flags & PD_BEZIERS) != 0 ? kPointsBeziers : kPointsLines;
    PathDispatch(pdev, mode, static_cast<int>(count), points, penOut, brushOut, clipOut,
                 chunkFlags(data, first, more == FALSE), color, rop);
    // The points are lent to the emitter for the length of the call only; the emitter must not
    // keep the pointer.
    if (!fits) EngFreeMem(points);
    first = false;
  } while (more);
  pdev->pointType = kPointsLines;
  return TRUE;
}

}  // namespace

// Accepts four corners, or five points with the last equal to the first, walked in either
// direction from whichever corner. In 28.4 units (0,0), (160,0), (160,80), (0,80) gives the
// rectangle 0, 0, 160, 80, that is 10 by 5 dots. On a refusal out holds zeros.
int PathIsAxisRect(const POINTFIX* points, int count, RECTL* out) {
  if (out != nullptr) *out = RECTL{0, 0, 0, 0};
  if (points == nullptr || (count != 4 && count != 5)) return FALSE;
  if (count == 5 && !samePoint(points[4], points[0])) return FALSE;
  const POINTFIX& a = points[0];
  const POINTFIX& b = points[1];
  const POINTFIX& c = points[2];
  const POINTFIX& d = points[3];
  const bool horizontalFirst = a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x;
  const bool verticalFirst = a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y;
  if (!horizontalFirst && !verticalFirst) return FALSE;
  const RECTL r{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  // A shape without width or height is refused and stays an ordinary path, so a line drawn as a
  // thin rectangle is not lost.
  if (r.right == r.left || r.bottom == r.top) return FALSE;
  if (out != nullptr) *out = r;
  return TRUE;
}

// An empty rectangle stands for no clip, so callers must test for emptiness before they clip to
// it.
void ClipGetBounds(const CLIPOBJ* clip, RECTL* out) {
  if (out == nullptr) return;
  *out = clip != nullptr && clip->iDComplexity != DC_TRIVIAL ? clip->rclBounds : RECTL{0, 0, 0, 0};
}

// The brush is only tested for null and nothing is copied from it. If either argument is missing,
// out is left untouched.
void PenInitDefaults(LINEATTRS* out, const BRUSHOBJ* brush) {
  if (out == nullptr || brush == nullptr) return;
  *out = LINEATTRS{};
  out->fl = LA_GEOMETRIC | LA_STYLED | LA_STARTGAP;
  out->iEndCap = ENDCAP_ROUND;
}

// A missing brush counts as white. A brush that is not solid is asked for its realization, which
// can make the engine call DrvRealizeBrush, and gives the colour of its 1 bits.
DWORD BrushGetColor(BRUSHOBJ* brush, DWORD* out) {
  DWORD color = draw::kWhite;
  if (brush != nullptr) {
    if (brush->iSolidColor != kBrushNotSolid) {
      color = brush->iSolidColor;
    } else {
      // A brush that could not be realized draws in black.
      const auto* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
      color = realized != nullptr ? realized->secondColor : draw::kBlack;
    }
  }
  color &= 0xFFFFFF;
  if (out != nullptr) *out = color;
  return color;
}

// The low byte of the result comes from the foreground mix, the high byte from the background mix.
// Mix 0x0D0D picks entry 13 twice and gives 0xF0F0; 0x0B0B gives 0xAAAA, the fill that changes
// nothing. Code 16 wraps to entry 0.
DWORD MixToRop4(MIX mix) {
  return kMixToRop[mix & 0x0F] | (DWORD{kMixToRop[(mix >> 8) & 0x0F]} << 8);
}

// Produces a ROP3 whose operation byte sits in bits 16 to 23, where EmitPath reads it. A half of
// 0xAA leaves the destination alone, so pairs such as 0xF0AA and 0xAAF0 count as their other half.
DWORD RopToGdiRop(DWORD rop4, int isPostScript, DWORD fallback) {
  switch (rop4) {
    case 0x0000:
    case 0x00AA:
      return 0x000042;
    case 0x3333:
    case 0x33AA:
      return 0x330008;
    case 0x5A5A:
    case 0x5AAA:
      return 0x5A0049;
    case 0xAAAA:
      return 0xAA0029;
    case 0xAAF0:
    case 0xF0AA:
    case 0xF0F0:
      return 0xF00021;
    case 0xCCAA:
    case 0xCCCC:
      return 0xCC0020;
    case 0xFFAA:
    case 0xFFFF:
      return 0xFF0062;
    default:
      break;
  }
  if (isPostScript) return rop4 == 0xA0A0 ? 0x5A0049 : fallback;
  // The shift moves the high half into the operation byte: 0xA0A0 becomes 0xA0A000. If that half
  // is 0xAA it would draw nothing, so the fallback is used.
  return ((rop4 >> 8) & 0xFF) != 0xAA ? rop4 << 8 : fallback;
}

void SurfaceGetRect(const SURFOBJ* surface, RECTL* out) {
  if (out == nullptr) return;
  *out = surface != nullptr ? RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy}
                            : RECTL{0, 0, 0, 0};
}

// Last stop before the emitters: a PostScript path that is a plain rectangle goes to
// EmitRectangle, everything else to EmitPath. An unknown mode returns 0 with nothing sent.
int PathDispatch(PDEV* pdev, int mode, int count, const POINTFIX* points, const LINEATTRS* line,
                 BRUSHOBJ* brush, const RECTL* clip, WORD flags, DWORD color, DWORD rop3) {
  if (pdev == nullptr || points == nullptr) return 0;
  if (mode != kPathModeWinding && mode != kPathModeEvenOdd) return 0;
  // Only a path that fits in one chunk can be judged a rectangle; otherwise the points may be part
  // of a larger figure.
  const bool wholePath = (flags & kChunkFirst) != 0 && (flags & kChunkLast) != 0;
  RECTL rect;
  // A stroke without a brush must also be closed: four open points draw three sides, and a
  // rectangle would add the fourth.
  if (draw::JobLanguage(pdev) == draw::Lang::PostScript && wholePath &&
      (brush != nullptr || (flags & kChunkClosed) != 0) && PathIsAxisRect(points, count, &rect))
    return EmitRectangle(pdev, rect, line, brush, color, rop3, clip);
  // Declared outside the branch because points may refer to it until EmitPath returns.
  std::vector<POINTFIX> adjusted;
  if (((rop3 >> 16) & 0xFF) == 0x5A && count == 5 && samePoint(points[4], points[0]) &&
      (draw::PdlWord(pdev) & kPdlNoFrameAdjust) == 0) {
    // An inverted frame: its bottom edge one unit up, so the edges do not invert twice.
    adjusted.assign(points, points + count);
    // One unit is a sixteenth of a dot, but dotOf rounds down: 160 (dot 10) becomes 159 and lands
    // on dot 9.
    adjusted[2].y -= 1;
    adjusted[3].y -= 1;
    points = adjusted.data();
  }
  return EmitPath(pdev, count, points, line, brush, clip,
                  mode == kPathModeWinding ? kFillWinding : kFillEvenOdd, flags, color, rop3);
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* origin, LINEATTRS* line, MIX mix) {
  return pathEntry(PathOp::Stroke, surface, path, clip, xform, brush, line, nullptr, origin, mix,
                   0);
}

// There is no pen here, so transform, stroke brush and line attributes are passed as null.
BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin,
                 MIX mix, FLONG options) {
  return pathEntry(PathOp::Fill, surface, path, clip, nullptr, nullptr, nullptr, brush, origin, mix,
                   options);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin,
                          MIX mix, FLONG options) {
  return pathEntry(PathOp::StrokeAndFill, surface, path, clip, xform, stroke, line, fill, origin,
                   mix, options);
}

// ---- Brush realization ----

namespace {

// The colour of a pattern pixel through the brush's colour translation.
DWORD patternPixelColor(const BYTE* row, LONG x, ULONG bpp, XLATEOBJ* xlate, const ULONG* vector,
                        ULONG entries) {
  switch (bpp) {
    case 4:
    case 8: {
      // At 4 bits a byte holds two pixels, the even one in the high half: x = 3 reads the low half
      // of byte 1.
      const ULONG index = bpp == 8 ? row[x] : (x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
      // An index beyond the colour table counts as black instead of reading past its end.
      return index < entries ? vector[index] & 0xFFFFFF : 0;
    }
    case 16: {
      const ULONG v = base::loadLe16(row + 2 * x);
      // A trivial translation changes nothing, so the pixel is then unpacked here as 5-6-5 bits.
      // Each part is stretched to 0 to 255: red 31 gives 255, red 16 gives 131.
      if (xlate != nullptr && (xlate->flXlate & XO_TRIVIAL) == 0)
        return XLATEOBJ_iXlate(xlate, v) & 0xFFFFFF;
      const ULONG r = ((v >> 11) & 0x1F) * 255 / 31;
      const ULONG g = ((v >> 5) & 0x3F) * 255 / 63;
      const ULONG b = (v & 0x1F) * 255 / 31;
      return r | (g << 8) | (b << 16);
    }
    default: {
      // Blue, green, red bytes (24 and 32 bits alike).
      const BYTE* p = row + static_cast<std::size_t>(x) * (bpp / 8);
      // Packed as 0x00RRGGBB for the translation; the return without one swaps the order to
      // 0x00BBGGRR.
      const ULONG packed = p[2] << 16 | p[1] << 8 | p[0];
      if (xlate != nullptr && (xlate->flXlate & XO_TRIVIAL) == 0)
        return XLATEOBJ_iXlate(xlate, packed) & 0xFFFFFF;
      return p[2] | (ULONG{p[1]} << 8) | (ULONG{p[0]} << 16);
    }
  }
}

// The stride is negative for a bottom-up bitmap, so the offset is calculated with a sign.
const BYTE* surfaceRow(const SURFOBJ* s, LONG y) {
  return static_cast<const BYTE*>(s->pvScan0) + static_cast<std::ptrdiff_t>(y) * s->lDelta;
}

}  // namespace

// Builds a RealizedBrush in three steps: find the kind and size, allocate head and rows in one
// block, fill them in. Solid colour wins over hatch, hatch over pattern. The target surface only
// serves to find the device.
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlate,
                     ULONG hatch) {
  PDEV* pdev = PdevOfSurface(target);
  if (!PdevIsValid(pdev) || brush == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool solid = brush->iSolidColor != kBrushNotSolid;
  const bool isHatch = !solid && hatch <= kHatchLast;
  const ULONG* vector = xlate != nullptr ? XLATEOBJ_piVector(xlate) : nullptr;
  // Without a colour vector the count is 0, so the checks on entries below also guard against a
  // null vector.
  const ULONG entries = vector != nullptr ? xlate->cEntries : 0;
  LONG width = 0;
  LONG height = 0;
  ULONG bpp = 0;
  DWORD bits = 0;
  if (isHatch) {
    width = 32;
    height = 8;
    bits = kHatchBytes;
  } else if (!solid) {
    if (pattern == nullptr || pattern->pvScan0 == nullptr ||
        (bpp = BitsPerPixelOfFormat(pattern->iBitmapFormat)) == 0) {
      EngSetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Indexed patterns need the translation's colours.
    if ((bpp == 4 || bpp == 8) && vector == nullptr) return FALSE;
    width = pattern->sizlBitmap.cx;
    height = pattern->sizlBitmap.cy;
    // 10 by 3 pixels take 2 bytes a row, 6 in all; 8 by 3 take 3 bytes, rounded up to 4.
    bits = RealizedBrushBitsSize(width, height);
  }
  // The engine owns this block and frees it with the brush, so the failure return further down
  // must not free it.
  auto* realized = static_cast<RealizedBrush*>(
      BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(sizeof(RealizedBrush) + bits)));
  if (realized == nullptr) return FALSE;
  // Clears the rows too, including a hatch's still unfilled ones and the byte that rounds the size
  // up to even.
  std::memset(realized, 0, sizeof(RealizedBrush) + bits);

  if (solid) {
    realized->kind = kBrushSolid;
    realized->firstColor = brush->iSolidColor & 0xFFFFFF;
    realized->secondColor = draw::kWhite;
    return TRUE;
  }
  realized->width = width;
  realized->height = height;
  if (isHatch) {
    realized->kind = kBrushHatch;
    realized->hatch = hatch;
    const bool table = entries >= 2;
    // A hatch takes its colours in the opposite order to a one-bit pattern: table entry 0 colours
    // the 1 bits here, but the 0 bits there.
    realized->secondColor = table ? vector[0] & 0xFFFFFF : draw::kWhite;
    realized->firstColor = table ? vector[1] & 0xFFFFFF : draw::kBlack;
    return TRUE;
  }
  realized->kind = kBrushPattern;
  BYTE* out = RealizedBrushBits(realized);
  const LONG rowBytes = (width + 7) / 8;
  if (bpp == 1) {
    // Rows are copied one by one because the bitmap's are padded to its own stride, while the
    // brush's lie close together.
    for (LONG y = 0; y < height; ++y)
      std::memcpy(out + y * rowBytes, surfaceRow(pattern, y), static_cast<std::size_t>(rowBytes));
    const bool table = entries >= 2;
    realized->firstColor = table ? vector[0] & 0xFFFFFF : draw::kBlack;
    realized->secondColor = table ? vector[1] & 0xFFFFFF : draw::kWhite;
    return TRUE;
  }
  // Deeper patterns: gray levels, dithered to one bit.
  const LONG grayStride = (width + 3) / 4 * 4;
  // The stride is rounded up to a multiple of 4, so 10 pixels take 12 bytes. Without memory the
  // function returns FALSE instead of throwing.
  std::unique_ptr<BYTE[]> gray(new (
      std::nothrow) BYTE[static_cast<std::size_t>(grayStride) * static_cast<std::size_t>(height)]);
  if (!gray) return FALSE;
  for (LONG y = 0; y < height; ++y) {
    const BYTE* row = surfaceRow(pattern, y);
    BYTE* g = gray.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(grayStride);
    for (LONG x = 0; x < width; ++x) {
      const DWORD c = patternPixelColor(row, x, bpp, xlate, vector, entries);
      // Light pixels become 1 bits, the brush's white foreground.
      g[x] = RgbToGray(pdev, static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                       static_cast<BYTE>(c >> 16));
    }
  }
  DitherGrayRows(pdev, gray.get(), width, height, grayStride, out);
  // Only lightness survives the dithering, so a coloured pattern is always drawn in black and
  // white.
  realized->firstColor = draw::kBlack;
  realized->secondColor = draw::kWhite;
  return TRUE;
}

}  // namespace pallux::render
