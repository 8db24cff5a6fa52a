// The engine's renderers: paths stroked and filled on a surface with bits, with the brush, the
// clip and a binary raster operation. Qt's raster painter (antialiasing off) finds the pixels a
// shape covers, in strips of rows; each covered pixel is then combined with the surface's own
// pixel through the mix, so every format (1 to 32 bits a pixel) takes the same operations.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/surface_pixels.h"

namespace pallux::engine {
namespace {

// Each Eng entry point checks its arguments, wraps the surface in Pixels and a ColorMapper, and
// has brushPaint turn the brush into a Paint, a small tile of ready surface values. Paths are
// rasterized by Qt into a coverage mask, rectangles come from regions and glyphs from their
// bitmaps; all of these end in plotSpan, where pixels are written. A brush that paints nothing is
// no error, and neither is a surface without usable bits: the calls still return TRUE. A Paint
// must start out fresh before brushPaint fills it, and iUniq is raised after drawing so that the
// surface counts as changed.
constexpr int kStripRows = 256;
// Code 11 gives the truth table 1010, which reduces to the destination itself, so plotSpan can
// skip such pixels without reading or writing them.
constexpr ULONG kR2Nop = 11;

// Bayer order of an 8 x 8 cell, for grays on a surface of two colours.
constexpr BYTE kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// A binary raster operation (R2_BLACK 1 .. R2_WHITE 16) on a pen and a destination value: the
// code less one is the truth table, bit (pen << 1 | destination).
ULONG rop2(ULONG code, ULONG p, ULONG d) {
  // Code 13 gives t = 12 (1100), which leaves p, a plain copy; code 7 gives t = 6 (0110), which is
  // p XOR d. The complements set bits above the pixel's depth, so the caller has to mask the
  // result.
  const ULONG t = (code - 1) & 0x0F;
  ULONG r = 0;
  if (t & 8) r |= p & d;
  if (t & 4) r |= p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 1) r |= ~p & ~d;
  return r;
}

// ---- What a brush puts in each pixel ----

enum : BYTE { kForeground = 0, kBackground = 1, kTransparent = 2 };

// A brush as a repeating tile anchored at origin. Both vectors hold width * height entries in step
// with each other; a 1 x 1 tile is a solid colour, for which the origin makes no difference.
struct Paint {
  LONG width = 1;
  LONG height = 1;
  std::vector<ULONG> values;  // surface pixel values, row after row
  std::vector<BYTE> roles;    // kForeground, kBackground or kTransparent
  POINTL origin{0, 0};

  void at(LONG x, LONG y, ULONG& value, BYTE& role) const {
    LONG px = (x - origin.x) % width;
    LONG py = (y - origin.y) % height;
    if (px < 0) px += width;
    if (py < 0) py += height;
    const std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(px);
    value = values[i];
    role = roles[i];
  }
};

// Translates between RGB and the surface's own pixel values. It owns one translation object for
// each direction and frees both, so copying is barred: a copy would free them twice.
class ColorMapper {
 public:
  explicit ColorMapper(const SURFOBJ* so) : colors_(surfaceColors(so)) {
    const XlatePalette rgb{PAL_RGB, nullptr, 0};
    to_ = createXlate(rgb, colors_.palette());
    back_ = createXlate(colors_.palette(), rgb);
  }
  ~ColorMapper() {
    deleteXlate(to_);
    deleteXlate(back_);
  }
  ColorMapper(const ColorMapper&) = delete;
  ColorMapper& operator=(const ColorMapper&) = delete;

  ULONG pixel(COLORREF rgb) const { return XLATEOBJ_iXlate(to_, rgb & 0xFFFFFF); }
  // A colour is exact when it survives the trip to a surface value and back. The mask drops the
  // top byte of a COLORREF, which holds no colour and would spoil the comparison.
  bool exact(COLORREF rgb) const { return XLATEOBJ_iXlate(back_, pixel(rgb)) == (rgb & 0xFFFFFF); }
  // Two colours only (black and white): grays are dithered.
  bool twoColors() const { return colors_.mode == PAL_INDEXED && colors_.colors.size() == 2; }

 private:
  SurfaceColors colors_;
  XLATEOBJ* to_ = nullptr;
  XLATEOBJ* back_ = nullptr;
};

// COLORREF keeps red in the low byte. The weights add up to 100, so white stays 255 and the result
// always fits a byte; pure red gives 30 * 255 / 100 = 76.
BYTE grayOf(COLORREF c) {
  return static_cast<BYTE>((30 * (c & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * ((c >> 16) & 0xFF)) /
                           100);
}

// Gives a single value wherever the surface can show the colour or has more than two colours;
// there the nearest match is left to the translation. Only other colours on a black and white
// surface become an 8 x 8 dither.
Paint solidPaint(const ColorMapper& map, COLORREF color) {
  Paint p;
  if (!map.twoColors() || map.exact(color)) {
    p.values = {map.pixel(color)};
    p.roles = {kForeground};
    return p;
  }
  // An ordered dither of the gray: a cell dot is white where the gray passes its threshold.
  const ULONG black = map.pixel(0x000000);
  const ULONG white = map.pixel(0xFFFFFF);
  const int level = grayOf(color);
  p.width = p.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Scaling to 0 .. 64 against thresholds of 0 .. 63 keeps both ends pure: level 0 passes none
      // and 255 passes all 64. Level 128 scales to 32 and turns exactly half of the dots white.
      p.values.push_back(level * 64 / 255 > kBayer8[y][x] ? white : black);
      p.roles.push_back(kForeground);
    }
  return p;
}

}  // namespace

// The colour of a pattern's pixel: through its palette (bounded by it), 16 bits as 5-6-5,
// 24 and 32 bits as blue, green, red bytes.
COLORREF patternColor(const DeviceBrush& b, const BYTE* row, LONG x) {
  // An index past the end of the palette reads as black, so pattern bits can never reach outside
  // it.
  auto entry = [&b](ULONG index) -> COLORREF {
    return index < b.palette.size() ? b.palette[index] & 0xFFFFFF : 0;
  };
  switch (b.bitsPerPixel) {
    case 1: {
      const ULONG bit = (row[x >> 3] >> (7 - (x & 7))) & 1u;
      // With fewer than two palette entries the pattern is monochrome and takes the brush's
      // colours: set bits show the background, clear bits the foreground colour.
      if (b.palette.size() >= 2) return entry(bit);
      return bit != 0 ? b.background & 0xFFFFFF : b.color & 0xFFFFFF;
    }
    case 4:
      // The high nibble is the left pixel of the pair, so even x takes the upper four bits.
      return entry((x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4);
    case 8:
      return entry(row[x]);
    case 16: {
      const ULONG v = base::loadLe16(row + 2 * x);
      // Scaling by 255 / 31 and 255 / 63 maps each field's maximum to 255, so white stays white; a
      // five-bit 16 becomes 131.
      const ULONG r = ((v >> 11) & 0x1F) * 255 / 31;
      const ULONG g = ((v >> 5) & 0x3F) * 255 / 63;
      const ULONG bl = (v & 0x1F) * 255 / 31;
      return r | (g << 8) | (bl << 16);
    }
    default: {
      // Bytes per pixel are 3 or 4, and the fourth byte is ignored. The default case relies on
      // brushPaint having refused every other depth.
      const std::size_t at = static_cast<std::size_t>(x) * (b.bitsPerPixel / 8);
      return row[at + 2] | (ULONG{row[at + 1]} << 8) | (ULONG{row[at]} << 16);
    }
  }
}

namespace {

// Builds the tile for a brush, with colours already translated to surface values. False means
// there is nothing to paint. The hatch and pattern cases append to the vectors, so `out` must come
// in empty.
bool brushPaint(const ColorMapper& map, BRUSHOBJ* brush, POINTL* origin, Paint& out) {
  const DeviceBrush* b = brushSource(brush);
  if (b == nullptr) {
    // A brush made elsewhere: its solid colour is already a pixel value of the surface.
    if (brush == nullptr || brush->iSolidColor == kBrushNotSolid) return false;
    // This value must not go through the ColorMapper, which expects RGB. Returning before the
    // origin is stored does no harm, since the tile is a single pixel.
    out.values = {brush->iSolidColor};
    out.roles = {kForeground};
    return true;
  }
  switch (b->kind) {
    case DeviceBrush::Kind::Null:
      return false;
    case DeviceBrush::Kind::Solid:
      out = solidPaint(map, b->color);
      break;
    case DeviceBrush::Kind::Hatch: {
      const BYTE* cell = hatchCell(b->hatch);
      const ULONG fg = map.pixel(b->color);
      const ULONG bg = map.pixel(b->background);
      out.width = out.height = 8;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of a cell row is its leftmost dot.
          const bool line = ((cell[y] >> (7 - x)) & 1) != 0;
          out.values.push_back(line ? fg : bg);
          // The role picks the mix later: lines use the foreground mix, gaps the background mix,
          // and gaps of a brush that is not opaque are left out altogether.
          out.roles.push_back(line ? kForeground : b->opaque ? kBackground : kTransparent);
        }
      break;
    }
    case DeviceBrush::Kind::Pattern: {
      const ULONG bpp = b->bitsPerPixel;
      const bool known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
      if (b->width <= 0 || b->height <= 0 || !known) return false;
      // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
      // = 8 units, so 32 bytes.
      const std::size_t stride = (static_cast<std::size_t>(b->width) * bpp + 31) / 32 * 4;
      // Checked before any row is read, as the loops below trust the stride and height without
      // looking at the size again.
      if (b->bits.size() < stride * static_cast<std::size_t>(b->height)) return false;
      out.width = b->width;
      out.height = b->height;
      for (LONG y = 0; y < b->height; ++y) {
        const BYTE* row = b->bits.data() + stride * static_cast<std::size_t>(y);
        for (LONG x = 0; x < b->width; ++x) {
          // Translating the whole tile once here means plotSpan only has to copy or combine
          // values, however often the tile repeats.
          out.values.push_back(map.pixel(patternColor(*b, row, x)));
          out.roles.push_back(kForeground);
        }
      }
      break;
    }
  }
  // Without an origin the tile stays anchored at the surface's (0, 0).
  if (origin != nullptr) out.origin = *origin;
  return true;
}

// ---- Covering pixels ----

struct Mix {
  ULONG foreground;
  ULONG background;
};

// The low byte is the foreground code and the next byte the background code. A foreground outside
// 1 .. 16 becomes 13 (copy), and a bad background follows the foreground: 0x0007 gives 7 for both,
// 0 gives 13 for both.
Mix mixOf(MIX mix) {
  const ULONG fg = mix & 0xFF;
  const ULONG bg = (mix >> 8) & 0xFF;
  return {fg >= 1 && fg <= 16 ? fg : 13,
          bg >= 1 && bg <= 16 ? bg : (fg >= 1 && fg <= 16 ? fg : 13)};
}

// The remainder in C++ takes the sign of the value, so pixels left of or above the origin need the
// correction: -3 with a period of 8 gives 5. The period must be positive.
LONG wrap(LONG value, LONG period) {
  const LONG r = value % period;
  return r < 0 ? r + period : r;
}

// The pixels x0 to x1 (excluded) of one row.
void plotSpan(const Pixels& px, BYTE* row, int x0, int x1, int y, const Paint& paint, Mix mix) {
  // The fast path is open only to codes whose result does not depend on the destination (copy, all
  // zeros, all ones), because it overwrites whole bytes without reading them.
  const bool solid = paint.width == 1 && paint.height == 1;
  if (solid && paint.roles[0] == kForeground && px.bpp() == 1 &&
      (mix.foreground == 13 || mix.foreground == 1 || mix.foreground == 16)) {
    // One colour copied onto a one-bit row: whole bytes at a time.
    const ULONG bit = mix.foreground == 13 ? paint.values[0] & 1u : mix.foreground == 16 ? 1u : 0u;
    // A byte is written whole only if all of its eight pixels lie in the span. For 5 to 20, pixels
    // 5 to 7 are set singly, byte 1 covers 8 to 15, and 16 to 19 are set singly again.
    for (int x = x0; x < x1;) {
      if ((x & 7) == 0 && x + 8 <= x1) {
        row[x >> 3] = bit != 0 ? 0xFF : 0x00;
        x += 8;
      } else {
        px.set(row, x, bit);
        ++x;
      }
    }
    return;
  }
  // The tile row is fixed for the whole span, so it is worked out once; the column then steps
  // along and wraps at the tile's width, which saves a division for each pixel.
  const std::size_t base = static_cast<std::size_t>(wrap(y - paint.origin.y, paint.height)) *
                           static_cast<std::size_t>(paint.width);
  LONG column = wrap(x0 - paint.origin.x, paint.width);
  const ULONG mask = px.mask();
  for (int x = x0; x < x1; ++x) {
    const std::size_t i = base + static_cast<std::size_t>(column);
    if (++column == paint.width) column = 0;
    const BYTE role = paint.roles[i];
    if (role == kTransparent) continue;
    const ULONG code = role == kForeground ? mix.foreground : mix.background;
    if (code == kR2Nop) continue;
    // A copy does not need the surface's pixel, so only the other codes pay for reading it.
    const ULONG value = code == 13 ? paint.values[i] : rop2(code, paint.values[i], px.get(row, x));
    // The mask cuts off the high bits that rop2's complements leave set.
    px.set(row, x, value & mask);
  }
}

// Every pixel of the region.
void paintRegion(const Pixels& px, const QRegion& region, const Paint& paint, Mix mix) {
  // Cutting to the surface bounds keeps the row pointers valid. The rectangles of a QRegion do not
  // overlap, so a mix such as XOR meets each pixel once. QRect's right() is inclusive, hence the +
  // 1 for plotSpan.
  for (const QRect& r : region& px.bounds())
    for (int y = r.top(); y <= r.bottom(); ++y)
      plotSpan(px, px.row(y), r.left(), r.right() + 1, y, paint, mix);
}

// Every pixel the drawing covers within the clip, strip by strip.
template <typename Draw>
void paintShape(const Pixels& px, const QRegion& clip, const QRectF& shapeBounds,
                const Paint& paint, Mix mix, Draw draw) {
  // Only the part shared by clip, surface and shape is rasterized. The margin of two pixels leaves
  // room for edge pixels that the rasterizer rounds past the shape's exact bounds.
  const QRect area =
      clip.boundingRect() & px.bounds() & shapeBounds.toAlignedRect().adjusted(-2, -2, 2, 2);
  if (area.isEmpty()) return;
  // Limiting the mask's height bounds its memory on a tall page: an area of 600 rows goes through
  // the same image as strips of 256, 256 and 88 rows.
  QImage mask(area.width(), std::min(kStripRows, area.height()), QImage::Format_Alpha8);
  if (mask.isNull()) return;
  for (int top = area.top(); top <= area.bottom(); top += kStripRows) {
    const int rows = std::min(kStripRows, area.bottom() + 1 - top);
    // The image is used again for each strip, so the coverage of the last one has to go first.
    mask.fill(0);
    {
      // The painter lives in a block of its own so that it has finished with the image before the
      // rows are read.
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing, false);
      // Moves the strip's top left corner to (0, 0) of the mask. It comes before the clip, so that
      // both the clip and the drawing can be given in surface coordinates.
      p.translate(-area.left(), -top);
      p.setClipRegion(clip);
      draw(p);
    }
    for (int r = 0; r < rows; ++r) {
      const uchar* m = mask.constScanLine(r);
      BYTE* row = px.row(top + r);
      // Collects runs of covered pixels into spans. Since the mask holds coverage only, a shape
      // that crosses itself still combines each pixel once, and XOR does not undo itself at the
      // crossing.
      for (int c = 0; c < area.width();) {
        if (m[c] == 0) {
          ++c;
          continue;
        }
        int end = c + 1;
        while (end < area.width() && m[end] != 0) ++end;
        plotSpan(px, row, area.left() + c, area.left() + end, top + r, paint, mix);
        c = end;
      }
    }
  }
}

QPainterPath painterPath(PATHOBJ* path) {
  QPainterPath out;
  if (path == nullptr) return out;
  // Path coordinates are fixed point with four fraction bits, so 40 stands for 2.5 pixels.
  auto pt = [](const POINTFIX& p) { return QPointF(p.x / 16.0, p.y / 16.0); };
  PATHOBJ_vEnumStart(path);
  PATHDATA data;
  BOOL more;
  do {
    // The return value tells whether more records follow this one, so the last record arrives with
    // FALSE and must still be drawn; hence the do loop.
    more = PATHOBJ_bEnum(path, &data);
    ULONG i = 0;
    // The first point of a new subpath is its start. A record without the flag carries on from the
    // current point, so all of its points are drawn to.
    if ((data.flags & PD_BEGINSUBPATH) != 0 && data.count > 0) out.moveTo(pt(data.pptfx[i++]));
    if ((data.flags & PD_BEZIERS) != 0) {
      // Each curve takes three points, two controls and an end; the test keeps an incomplete group
      // from being read past the count.
      for (; i + 2 < data.count; i += 3)
        out.cubicTo(pt(data.pptfx[i]), pt(data.pptfx[i + 1]), pt(data.pptfx[i + 2]));
    } else {
      for (; i < data.count; ++i) out.lineTo(pt(data.pptfx[i]));
    }
    if ((data.flags & PD_CLOSEFIGURE) != 0) out.closeSubpath();
  } while (more);
  return out;
}

// Paints the interior only: without NoPen, Qt would add an outline to the coverage. The white
// brush merely marks the mask; the real colours come from the Paint.
void fill(const Pixels& px, const ColorMapper& map, const QPainterPath& shape, CLIPOBJ* clip,
          BRUSHOBJ* brush, POINTL* origin, MIX mix) {
  Paint paint;
  if (!brushPaint(map, brush, origin, paint)) return;
  paintShape(px, clipRegion(clip), shape.boundingRect(), paint, mixOf(mix), [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(shape);
  });
}

void stroke(SURFOBJ* so, const Pixels& px, const ColorMapper& map, const QPainterPath& shape,
            CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* origin, const LINEATTRS& line,
            MIX mix) {
  Paint paint;
  if (!brushPaint(map, brush, origin, paint)) return;
  const QPen pen = painterPen(so, xform, line);
  // The path's bounds leave out the pen's width and its miter tips, which would be cut off without
  // this. Width 3 with a limit of 10 grows each side by 33; a cosmetic pen has width 0 and relies
  // on paintShape's margin.
  const qreal grow = pen.widthF() + pen.miterLimit() * pen.widthF();
  paintShape(px, clipRegion(clip), shape.boundingRect().adjusted(-grow, -grow, grow, grow), paint,
             mixOf(mix), [&](QPainter& p) {
               p.setPen(pen);
               p.setBrush(Qt::NoBrush);
               p.drawPath(shape);
             });
}

}  // namespace

// The pen of the line attributes in device pixels.
QPen painterPen(SURFOBJ* so, XFORMOBJ* xform, const LINEATTRS& line) {
  QPen pen(Qt::white);
  if ((line.fl & LA_GEOMETRIC) != 0) {
    // Identity stands in when no transform is given. Only the four scaling and rotating elements
    // are used, as a translation does not change a pen's width.
    XFORML m{1, 0, 0, 1, 0, 0};
    if (xform != nullptr) XFORMOBJ_iGetXform(xform, &m);
    const float elements[4] = {m.eM11, m.eM12, m.eM21, m.eM22};
    const double scale = penScale(elements);
    // A geometric line never gets thinner than one pixel, however small the scale, which also
    // keeps the division for the dashes below away from zero.
    const double width = std::max(1.0, std::abs(line.elWidth.e * scale));
    pen.setWidthF(width);
    pen.setCapStyle(line.iEndCap == ENDCAP_SQUARE ? Qt::SquareCap
                    : line.iEndCap == ENDCAP_BUTT ? Qt::FlatCap
                                                  : Qt::RoundCap);
    pen.setJoinStyle(line.iJoin == JOIN_BEVEL   ? Qt::BevelJoin
                     : line.iJoin == JOIN_MITER ? Qt::MiterJoin
                                                : Qt::RoundJoin);
    // A limit of zero or less counts as not given and becomes 10.
    pen.setMiterLimit(line.eMiterLimit > 0 ? line.eMiterLimit : 10.0);
    if ((line.fl & LA_STYLED) != 0 && line.cstyle > 0 && line.pstyle != nullptr) {
      QList<qreal> dashes;
      // Qt measures dashes in pen widths, so device lengths are divided by the width: 12 pixels on
      // a pen 3 wide is 4. The floor keeps a zero entry from giving a dash of no length.
      for (ULONG i = 0; i < line.cstyle; ++i)
        dashes.push_back(std::max(0.01, std::abs(line.pstyle[i].e * scale) / width));
      // Qt needs dashes and gaps in pairs. An odd list is repeated once, so {3, 1, 2} becomes {3,
      // 1, 2, 3, 1, 2} and dashes and gaps swap places on the second round.
      if (dashes.size() % 2 != 0) dashes.append(QList<qreal>(dashes));
      pen.setDashPattern(dashes);
      if ((line.fl & LA_STARTGAP) != 0) pen.setDashOffset(dashes.front());
    }
    return pen;
  }
  // Cosmetic: one pixel; styles in style units.
  pen.setWidth(0);
  // Any other cap would lengthen each dash and eat into the gaps, which may be just one pixel
  // wide.
  pen.setCapStyle(Qt::FlatCap);
  if ((line.fl & LA_ALTERNATE) != 0) {
    pen.setDashPattern({1, 1});
  } else if ((line.fl & LA_STYLED) != 0 && line.cstyle > 0 && line.pstyle != nullptr) {
    // Pixels per style unit, taken from the driver's style ratio: a denominator of 3 with a step
    // of 1 makes an entry of 2 six pixels long. Without a driver one unit is one pixel.
    double perUnit = 1.0;
    if (auto driver = surfaceDriver(so))
      perUnit = static_cast<double>(driver->styleDenominator) / driver->styleStep;
    QList<qreal> dashes;
    // Cosmetic entries are read as integers (`l`), geometric ones as floats (`e`). Each is kept to
    // at least one pixel so that it stays visible.
    for (ULONG i = 0; i < line.cstyle; ++i)
      dashes.push_back(std::max(1.0, std::abs(line.pstyle[i].l) * perUnit));
    if (dashes.size() % 2 != 0) dashes.append(QList<qreal>(dashes));
    pen.setDashPattern(dashes);
    if ((line.fl & LA_STARTGAP) != 0) pen.setDashOffset(dashes.front());
  }
  return pen;
}

// Hands out the same tile the renderers paint with. The roles are not passed on, so the gaps of a
// hatch arrive as the background value whether or not the brush is opaque. On false `out` is
// untouched.
bool brushPixels(SURFOBJ* so, BRUSHOBJ* brush, POINTL* origin, BrushPixels& out) {
  if (so == nullptr) return false;
  ColorMapper map(so);
  Paint paint;
  if (!brushPaint(map, brush, origin, paint)) return false;
  out.width = paint.width;
  out.height = paint.height;
  out.values = std::move(paint.values);
  out.origin = paint.origin;
  return true;
}

}  // namespace pallux::engine

using pallux::engine::ColorMapper;
using pallux::engine::Pixels;

namespace pallux::engine {
namespace {

// Fills with the fill brush (when given), then strokes with the line attributes (when given).
BOOL renderPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* strokeBrush,
                LINEATTRS* line, BRUSHOBJ* fillBrush, POINTL* origin, MIX mix, FLONG options) {
  if (so == nullptr || path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels px(so);
  if (!px.usable()) return TRUE;  // a surface the driver draws itself has nothing here
  ColorMapper map(so);
  // The path is enumerated once and the result serves both the fill and the stroke.
  QPainterPath shape = painterPath(path);
  // The rule decides about nested outlines: with two squares drawn in the same direction, winding
  // fills the inner one and odd-even leaves a hole.
  shape.setFillRule((options & FP_WINDINGMODE) != 0 ? Qt::WindingFill : Qt::OddEvenFill);
  // The stroke comes second so that the outline lies over the edge of the fill.
  if (fillBrush != nullptr) fill(px, map, shape, clip, fillBrush, origin, mix);
  if (line != nullptr) stroke(so, px, map, shape, clip, xform, strokeBrush, origin, *line, mix);
  ++so->iUniq;
  return TRUE;
}

}  // namespace
}  // namespace pallux::engine

// A missing line must be refused here, because renderPath takes a null line to mean that no stroke
// is wanted and would report success.
BOOL WINAPI EngStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* brush, POINTL* origin, LINEATTRS* line, MIX mix) {
  if (line == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return pallux::engine::renderPath(so, path, clip, xform, brush, line, nullptr, origin, mix, 0);
}

// The same holds for the brush: renderPath reads null as no fill, so the check has to be made
// before the call.
BOOL WINAPI EngFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin,
                        MIX mix, FLONG options) {
  if (brush == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return pallux::engine::renderPath(so, path, clip, nullptr, nullptr, nullptr, brush, origin, mix,
                                    options);
}

// Either half may be left out by passing null for the fill brush or the line; the surface and path
// are checked in renderPath.
BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                 BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                                 POINTL* origin, MIX mix, FLONG options) {
  return pallux::engine::renderPath(so, path, clip, xform, strokeBrush, line, fillBrush, origin,
                                    mix, options);
}

BOOL WINAPI EngPaint(SURFOBJ* so, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix) {
  if (so == nullptr || clip == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels px(so);
  if (!px.usable()) return TRUE;
  ColorMapper map(so);
  pallux::engine::Paint paint;
  // Nothing has been drawn at this point, so iUniq is left as it was.
  if (!pallux::engine::brushPaint(map, brush, origin, paint)) return TRUE;
  pallux::engine::paintRegion(px, pallux::engine::clipRegion(clip), paint,
                              pallux::engine::mixOf(mix));
  ++so->iUniq;
  return TRUE;
}

BOOL WINAPI EngTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                       RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
                       POINTL* brushOrigin, MIX mix) {
  using namespace pallux::engine;
  if (so == nullptr || str == nullptr || font == nullptr || clip == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels px(so);
  if (!px.usable()) return TRUE;
  ColorMapper map(so);
  // Everything below is cut to this region, which keeps all row and column accesses within the
  // surface.
  const QRegion area = clipRegion(clip) & px.bounds();
  const Mix mixes = mixOf(mix);
  auto box = [](const RECTL& r) {
    return QRegion(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  };
  Paint paint;
  // The opaque rectangle goes down first, under the text, and is always copied, whatever mix the
  // text uses.
  if (opaque != nullptr && brushPaint(map, opaqueBrush, brushOrigin, paint))
    paintRegion(px, area & box(*opaque), paint, Mix{13, 13});
  // Leftovers of the opaque brush must go: with the 8 x 8 size of a hatch still set, a brush that
  // supplies only one value would be read past its end.
  paint = Paint{};
  if (!brushPaint(map, foreground, brushOrigin, paint)) {
    // The opaque rectangle may already have been painted, so the surface counts as changed even
    // without glyphs.
    ++so->iUniq;
    return TRUE;  // a null brush draws no glyphs
  }
  // The extra rectangles run up to the first empty one.
  for (const RECTL* r = extra; r != nullptr && (r->left | r->top | r->right | r->bottom) != 0; ++r)
    paintRegion(px, area & box(*r), paint, mixes);
  STROBJ_vEnumStart(str);
  BOOL more;
  do {
    ULONG count = 0;
    GLYPHPOS* positions = nullptr;
    more = STROBJ_bEnum(str, &count, &positions);
    for (ULONG i = 0; i < count && positions != nullptr; ++i) {
      HGLYPH glyph = positions[i].hg;
      PVOID data = nullptr;
      if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, &data) != 1) return FALSE;
      const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
      // Glyphs without a bitmap or with an empty one, such as a space, draw nothing and are no
      // error.
      if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
      // ptlOrigin leads from the glyph's position to the bitmap's top left corner: a position of y
      // = 100 with an origin of -12 puts the top row at 88.
      const LONG left = positions[i].ptl.x + bits->ptlOrigin.x;
      const LONG top = positions[i].ptl.y + bits->ptlOrigin.y;
      // Glyph rows are padded to whole bytes only, so 10 pixels take 2 bytes.
      const LONG rowBytes = (bits->sizlBitmap.cx + 7) / 8;
      const QRegion cover =
          area & QRegion(QRect(left, top, bits->sizlBitmap.cx, bits->sizlBitmap.cy));
      for (const QRect& r : cover) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
          // Rows count from the glyph's own top, not from the clipped rectangle, so a glyph cut
          // off above starts at the right row.
          const BYTE* row = bits->aj + static_cast<std::ptrdiff_t>(y - top) * rowBytes;
          BYTE* target = px.row(y);
          // Runs of set bits become spans.
          for (int x = r.left(); x <= r.right();) {
            // Columns likewise count from the unclipped left edge, high bit first: column 10 is
            // bit 5 of byte 1.
            auto set = [&](int at) {
              const int c = at - left;
              return ((row[c >> 3] >> (7 - (c & 7))) & 1) != 0;
            };
            if (!set(x)) {
              ++x;
              continue;
            }
            int end = x + 1;
            while (end <= r.right() && set(end)) ++end;
            plotSpan(px, target, x, end, y, paint, mixes);
            x = end;
          }
        }
      }
    }
  } while (more);
  ++so->iUniq;
  return TRUE;
}
