// Device-space calls drawn with QPainter: paths stroked and filled, rectangles painted with a
// pattern ROP, each inside the call's clip.
#include "platform/gdi/painter_backend.h"

#include <QPainterPath>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/font_objects.h"

namespace pallux::gdi {

namespace {

QColor colorOf(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The cell of a hatch or pattern brush as an image, one pixel a brush pixel.
QImage cellImage(const engine::DeviceBrush& brush) {
  using Kind = engine::DeviceBrush::Kind;
  if (brush.kind == Kind::Hatch) {
    QImage cell(8, 8, QImage::Format_ARGB32);
    const BYTE* rows = engine::hatchCell(brush.hatch);
    const QRgb line = colorOf(brush.color).rgb();
    const QRgb back = brush.opaque ? colorOf(brush.background).rgb() : qRgba(0, 0, 0, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) cell.setPixel(x, y, (rows[y] >> (7 - x)) & 1 ? line : back);
    return cell;
  }
  if (brush.width <= 0 || brush.height <= 0) return {};
  const std::size_t stride =
      ((static_cast<std::size_t>(brush.width) * brush.bitsPerPixel + 31) / 32) * 4;
  if (brush.bits.size() < stride * static_cast<std::size_t>(brush.height)) return {};
  QImage cell(brush.width, brush.height, QImage::Format_RGB32);
  for (LONG y = 0; y < brush.height; ++y) {
    const BYTE* row = brush.bits.data() + stride * static_cast<std::size_t>(y);
    for (LONG x = 0; x < brush.width; ++x)
      cell.setPixel(x, y, colorOf(engine::patternColor(brush, row, x)).rgb());
  }
  return cell;
}

// The pattern's colour at a device pixel.
struct PatternSampler {
  explicit PatternSampler(const std::optional<engine::DeviceBrush>& brush, POINTL origin)
      : origin_(origin) {
    if (!brush) return;
    color_ = colorOf(brush->color).rgb() & 0xFFFFFFu;
    if (brush->kind == engine::DeviceBrush::Kind::Hatch ||
        brush->kind == engine::DeviceBrush::Kind::Pattern) {
      engine::DeviceBrush opaque = *brush;
      opaque.opaque = true;
      cell_ = cellImage(opaque);
    }
  }
  QRgb at(int x, int y) const {
    if (cell_.isNull()) return color_;
    const int w = cell_.width(), h = cell_.height();
    return cell_.pixel(((x - origin_.x) % w + w) % w, ((y - origin_.y) % h + h) % h) & 0xFFFFFFu;
  }

 private:
  POINTL origin_;
  QRgb color_ = 0;
  QImage cell_;
};

// Whether a ROP3 reads the destination.
constexpr bool ropReadsDestination(ULONG rop3) {
  return ((rop3 >> 1) & 0x55) != (rop3 & 0x55);
}

}  // namespace

QImage blitImage(const engine::BlitBits& b) {
  const ULONG bpp = BitsPerPixelOfFormat(b.format);
  if (b.width <= 0 || b.height <= 0 || b.bits == nullptr || bpp == 0) return {};
  QImage out(b.width, b.height, QImage::Format_RGB32);
  auto entry = [&b](ULONG i) -> QRgb {
    return i < b.palette.size() ? colorOf(b.palette[i]).rgb() : qRgb(0, 0, 0);
  };
  const LONG stride = b.stride();
  for (LONG y = 0; y < b.height; ++y) {
    const BYTE* row =
        b.bits + static_cast<std::ptrdiff_t>(stride) * (b.topDown ? y : b.height - 1 - y);
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (LONG x = 0; x < b.width; ++x) {
      switch (bpp) {
        case 1:
          line[x] = entry((row[x >> 3] >> (7 - (x & 7))) & 1u);
          break;
        case 4:
          line[x] = entry((x & 1) != 0 ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4);
          break;
        case 8:
          line[x] = entry(row[x]);
          break;
        case 16: {
          const unsigned v = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
          line[x] = qRgb(((v >> 10) & 0x1F) * 255 / 31, ((v >> 5) & 0x1F) * 255 / 31,
                         (v & 0x1F) * 255 / 31);
          break;
        }
        default: {
          const BYTE* p = row + static_cast<std::size_t>(x) * (bpp / 8);
          line[x] = qRgb(p[2], p[1], p[0]);
          break;
        }
      }
    }
  }
  return out;
}

bool compositionOfMix(ULONG mix, QPainter::CompositionMode& mode) {
  using M = QPainter::CompositionMode;
  static constexpr M kModes[16] = {
      M::RasterOp_ClearDestination,            // R2_BLACK
      M::RasterOp_NotSourceAndNotDestination,  // R2_NOTMERGEPEN
      M::RasterOp_NotSourceAndDestination,     // R2_MASKNOTPEN
      M::RasterOp_NotSource,                   // R2_NOTCOPYPEN
      M::RasterOp_SourceAndNotDestination,     // R2_MASKPENNOT
      M::RasterOp_NotDestination,              // R2_NOT
      M::RasterOp_SourceXorDestination,        // R2_XORPEN
      M::RasterOp_NotSourceOrNotDestination,   // R2_NOTMASKPEN
      M::RasterOp_SourceAndDestination,        // R2_MASKPEN
      M::RasterOp_NotSourceXorDestination,     // R2_NOTXORPEN
      M::CompositionMode_Destination,          // R2_NOP
      M::RasterOp_NotSourceOrDestination,      // R2_MERGENOTPEN
      M::CompositionMode_SourceOver,           // R2_COPYPEN
      M::RasterOp_SourceOrNotDestination,      // R2_MERGEPENNOT
      M::RasterOp_SourceOrDestination,         // R2_MERGEPEN
      M::RasterOp_SetDestination,              // R2_WHITE
  };
  if (mix < R2_BLACK || mix > R2_WHITE || mix == R2_NOP) return false;
  mode = kModes[mix - 1];
  return true;
}

QBrush qtBrush(const engine::DeviceBrush& brush) {
  using Kind = engine::DeviceBrush::Kind;
  if (brush.kind == Kind::Null) return Qt::NoBrush;
  if (brush.kind == Kind::Solid) return QBrush(colorOf(brush.color));
  QImage cell = cellImage(brush);
  if (cell.isNull()) return QBrush(colorOf(brush.color));
  return QBrush(cell);
}

QPen qtPen(const engine::DevicePen& pen, const float xform[4], double styleUnit) {
  if (pen.null) return Qt::NoPen;
  engine::LineAttrs line;
  engine::fillLineAttrs(pen, xform, line);
  engine::Owned<XFORMOBJ> x(engine::createXform(xform));
  QPen out = engine::painterPen(nullptr, x.get(), line.la);
  if (!pen.geometric && !out.dashPattern().isEmpty() && styleUnit != 1.0) {
    QList<qreal> dashes = out.dashPattern();
    for (qreal& d : dashes) d *= styleUnit;
    const qreal offset = out.dashOffset() * styleUnit;
    out.setDashPattern(dashes);
    out.setDashOffset(offset);
  }
  out.setColor(colorOf(pen.color));
  return out;
}

void PainterBackend::setPainter(QPainter* painter, const DeviceInfo& device) {
  painter_ = painter;
  image_ = nullptr;
  device_ = device;
}

void PainterBackend::setImage(QImage* image, const DeviceInfo& device) {
  painter_ = nullptr;
  image_ = image;
  device_ = device;
}

void PainterBackend::setNowhere(const DeviceInfo& device) {
  painter_ = nullptr;
  image_ = nullptr;
  device_ = device;
}

bool PainterBackend::withPainter(const std::optional<QRegion>& clip,
                                 const std::function<void(QPainter&)>& fn) {
  auto run = [&](QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The caller's own clip (a paint's invalid area) stays; the call's clip narrows it.
    if (clip) p.setClipRegion(*clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    fn(p);
    p.restore();
  };
  if (painter_ != nullptr && painter_->isActive()) {
    run(*painter_);
    return true;
  }
  QImage* image = beginImage();
  if (image == nullptr || image->isNull()) return false;
  {
    QPainter p(image);
    run(p);
  }
  endImage();
  return true;
}

BOOL PainterBackend::draw(const engine::DrawCall& call) {
  const bool stroke = call.op != engine::DrawOp::Fill && !call.pen.null;
  const bool fill =
      call.op != engine::DrawOp::Stroke && call.brush.kind != engine::DeviceBrush::Kind::Null;
  // A malformed path fails here as it would on a printer.
  engine::Owned<PATHOBJ> check(engine::createPath(call.path));
  if (!check) return FALSE;
  QPainter::CompositionMode mode{};
  if ((!stroke && !fill) || !compositionOfMix(call.mix, mode)) return TRUE;
  QPainterPath shape = engine::qtPath(call.path);
  shape.setFillRule(call.winding ? Qt::WindingFill : Qt::OddEvenFill);
  withPainter(call.clip, [&](QPainter& p) {
    p.setCompositionMode(mode);
    p.setBrushOrigin(call.brushOrigin.x, call.brushOrigin.y);
    if (fill) p.fillPath(shape, qtBrush(call.brush));
    if (stroke) p.strokePath(shape, qtPen(call.pen, call.xform, kScreenStyleUnit));
  });
  return TRUE;
}

BOOL PainterBackend::paint(const RECTL& rect, const std::optional<QRegion>& clip,
                           const engine::DeviceBrush& brush, POINTL brushOrigin, ULONG rop3) {
  const ULONG mix = engine::patternMix(rop3);
  if (mix == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QPainter::CompositionMode mode{};
  if (!compositionOfMix(mix, mode)) return TRUE;
  const QRect area(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
  if (area.isEmpty()) return TRUE;
  // Operations that ignore the pattern draw even with a null brush.
  QBrush b = qtBrush(brush);
  if (b.style() == Qt::NoBrush) b = QBrush(Qt::black);
  withPainter(clip, [&](QPainter& p) {
    p.setCompositionMode(mode);
    p.setBrushOrigin(brushOrigin.x, brushOrigin.y);
    p.fillRect(area, b);
  });
  return TRUE;
}

BOOL PainterBackend::blit(const engine::BlitCall& call) {
  const RECTL& d = call.destination;
  const QRect target = QRect(QPoint(std::min(d.left, d.right), std::min(d.top, d.bottom)),
                             QSize(std::abs(d.right - d.left), std::abs(d.bottom - d.top)));
  if (target.isEmpty()) return TRUE;
  const ULONG fore = call.rop4 & 0xFF;
  const ULONG back = (call.rop4 >> 8) & 0xFF;
  // The source cut to its rectangle, stretched to the destination and mirrored as asked.
  QImage source;
  if (call.source) {
    const RECTL& r = call.sourceRect;
    const QImage whole = blitImage(*call.source);
    if (whole.isNull()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const QRect from(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                     QSize(std::abs(r.right - r.left), std::abs(r.bottom - r.top)));
    source = whole.copy(from).scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const bool flipX = (d.right < d.left) != (r.right < r.left);
    const bool flipY = (d.bottom < d.top) != (r.bottom < r.top);
    if (flipX || flipY) source = source.mirrored(flipX, flipY);
  }
  QImage mask;
  if (call.mask) mask = blitImage(*call.mask);
  const PatternSampler pattern(call.brush, call.brushOrigin);
  const bool readsDestination =
      ropReadsDestination(fore) || (call.mask && ropReadsDestination(back));

  // Without a mask, a copy of the source is a picture drawn as it is.
  if (!call.mask && !source.isNull() && fore == 0xCC) {
    withPainter(call.clip, [&](QPainter& p) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(target.topLeft(), source);
    });
    return TRUE;
  }
  // Anything else is worked out pixel by pixel: on an image over what is there; on a painter,
  // which cannot read back what it shows, as two pictures that its raster operations lay over
  // what is there (see below).
  // Only the part of the destination that can show is worked out.
  QRect area = target & QRect(0, 0, device_.width, device_.height);
  if (call.clip) area &= call.clip->boundingRect();
  if (area.isEmpty()) return TRUE;
  QImage* image = painter_ == nullptr ? beginImage() : nullptr;
  if (image == nullptr && painter_ == nullptr) return TRUE;  // drawing nowhere
  const bool onPainter = image == nullptr;
  QImage destination;
  if (!onPainter) destination = image->copy(area).convertToFormat(QImage::Format_RGB32);
  // On an image, `result` is what the ROP leaves. On a painter, `result` is what it leaves over
  // black and `kept` the bits it takes from what is there: (result over black) xor (result over
  // white). Each bit of what the ROP leaves over D is then result ^ (kept & D).
  QImage result(area.size(), QImage::Format_RGB32);
  QImage kept;
  if (onPainter && readsDestination) kept = QImage(area.size(), QImage::Format_RGB32);
  // (x, y) in the worked-out area; (tx, ty) the same pixel in the destination rectangle.
  const int dx = area.x() - target.x(), dy = area.y() - target.y();
  for (int y = 0; y < area.height(); ++y) {
    const int ty = y + dy;
    const auto* src =
        source.isNull() ? nullptr : reinterpret_cast<const QRgb*>(source.constScanLine(ty));
    const auto* dst =
        onPainter ? nullptr : reinterpret_cast<const QRgb*>(destination.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    auto* keep = kept.isNull() ? nullptr : reinterpret_cast<QRgb*>(kept.scanLine(y));
    for (int x = 0; x < area.width(); ++x) {
      const int tx = x + dx;
      ULONG rop = fore;
      if (!mask.isNull()) {
        const int mx = call.maskPoint.x + tx, my = call.maskPoint.y + ty;
        const bool set = mx >= 0 && my >= 0 && mx < mask.width() && my < mask.height() &&
                         (mask.pixel(mx, my) & 0xFFFFFFu) != 0;
        rop = set ? fore : back;
      }
      const QRgb s = src == nullptr ? 0 : src[tx] & 0xFFFFFFu;
      const QRgb pat = pattern.at(area.x() + x, area.y() + y);
      if (!onPainter) {
        out[x] = 0xFF000000u | rop3Pixel(rop, pat, s, dst[x] & 0xFFFFFFu);
        continue;
      }
      const QRgb overBlack = rop3Pixel(rop, pat, s, 0);
      out[x] = 0xFF000000u | overBlack;
      if (keep != nullptr) keep[x] = 0xFF000000u | (overBlack ^ rop3Pixel(rop, pat, s, 0xFFFFFFu));
    }
  }
  if (image != nullptr) endImage();
  withPainter(call.clip, [&](QPainter& p) {
    if (kept.isNull()) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
      // D & kept, then xor the result over black: the ROP's own bits wherever it reads D.
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      p.drawImage(area.topLeft(), kept);
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    p.drawImage(area.topLeft(), result);
  });
  return TRUE;
}

BOOL PainterBackend::text(const engine::TextCall& call) {
  QPainter::CompositionMode mode{};
  const bool drawsGlyphs = compositionOfMix(call.mix, mode);
  // Text written on a window over what is there is drawn from the glyphs' outlines with smoothed
  // edges, as a screen shows small text: thin strokes (the bar of a "t") and the gaps between
  // close stems (an "M") stay visible where whole-pixel glyph images lose them. The outlines are
  // fitted to the pixel grid and each glyph starts on a whole pixel: unfitted, the stems of a
  // small "M" fall across pixels and smooth into one gray block. Bitmaps keep the glyph images
  // the printer's road draws, and so do the raster operations, which work on whole pixels.
  const bool smooth =
      painter_ != nullptr && drawsGlyphs && mode == QPainter::CompositionMode_SourceOver;
  engine::FontRealization realization = call.font;
  // Below ten pixels an em the fitting widens letters by whole pixels and eats the blanks
  // between words: such tiny text keeps the design's outlines.
  realization.gridFitted = smooth && call.font.emPixels >= 10;
  std::unique_ptr<FONTOBJ, void (*)(FONTOBJ*)> font(engine::createFontObject(realization),
                                                    engine::deleteFontObject);
  if (!font) return FALSE;
  const LONG* dx = call.dx.empty() ? nullptr : call.dx.data();
  std::unique_ptr<STROBJ, void (*)(STROBJ*)> str(
      call.glyphs.empty()
          ? engine::createStringObject(font.get(), call.text, call.origin, dx)
          : engine::createGlyphStringObject(font.get(), call.glyphs, call.origin, dx),
      engine::deleteStringObject);
  if (!str) return FALSE;
  // The glyphs' images, coloured, at their places.
  struct Placed {
    QPoint at;
    QImage image;
  };
  std::vector<Placed> glyphs;
  const QRgb ink = colorOf(call.foreground).rgb();
  QPainterPath outlines;
  outlines.setFillRule(Qt::WindingFill);
  // Placed by the font's own advances, the pen keeps the advances' fractions: each glyph sits on
  // the whole pixel nearest the pen, not where the rounded advances before it would put it, so
  // the gaps between letters and words stay even.
  const bool byAdvances = call.dx.empty();
  bool started = false;
  QPointF pen;
  STROBJ_vEnumStart(str.get());
  BOOL more;
  do {
    ULONG count = 0;
    GLYPHPOS* positions = nullptr;
    more = STROBJ_bEnum(str.get(), &count, &positions);
    for (ULONG i = 0; i < count && positions != nullptr; ++i) {
      HGLYPH glyph = positions[i].hg;
      PVOID data = nullptr;
      if (smooth) {
        if (FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &glyph, &data) != 1) return FALSE;
        const auto* glyphData = static_cast<GLYPHDATA*>(data);
        const QPointF at =
            byAdvances && started ? pen : QPointF(positions[i].ptl.x, positions[i].ptl.y);
        started = true;
        pen = at + QPointF(glyphData->ptqD.x / 4294967296.0, glyphData->ptqD.y / 4294967296.0);
        const engine::DevicePath* path = engine::pathPoints(glyphData->gdf.ppo);
        if (path != nullptr && !path->points.empty())
          outlines.addPath(engine::qtPath(*path).translated(QPointF(at.toPoint())));
        continue;
      }
      if (FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &glyph, &data) != 1) return FALSE;
      const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
      if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
      QImage image(bits->sizlBitmap.cx, bits->sizlBitmap.cy, QImage::Format_Mono);
      image.setColorTable({qRgba(0, 0, 0, 0), ink});
      const std::size_t rowBytes = static_cast<std::size_t>(bits->sizlBitmap.cx + 7) / 8;
      for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bits->aj + rowBytes * static_cast<std::size_t>(y), rowBytes);
      glyphs.push_back(
          {QPoint(positions[i].ptl.x + bits->ptlOrigin.x, positions[i].ptl.y + bits->ptlOrigin.y),
           image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    }
  } while (more);
  auto rect = [](const RECTL& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
  };
  withPainter(call.clip, [&](QPainter& p) {
    if (call.opaque) p.fillRect(rect(*call.opaque), colorOf(call.background));
    if (!drawsGlyphs) return;
    p.setCompositionMode(mode);
    for (const Placed& g : glyphs) p.drawImage(g.at, g.image);
    if (!outlines.isEmpty()) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(outlines, QColor::fromRgb(ink));
      p.setRenderHint(QPainter::Antialiasing, false);
    }
    for (const RECTL& bar : call.extra) p.fillRect(rect(bar), colorOf(call.foreground));
  });
  return TRUE;
}

BOOL PainterBackend::drawImage(const QRect& target, const QImage& image,
                               const std::optional<QRegion>& clip) {
  if (target.isEmpty() || image.isNull()) return TRUE;
  withPainter(clip, [&](QPainter& p) { p.drawImage(target, image); });
  return TRUE;
}

}  // namespace pallux::gdi
