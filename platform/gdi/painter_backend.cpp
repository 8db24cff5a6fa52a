// Device-space calls drawn with QPainter: paths stroked and filled, rectangles painted with a
// pattern ROP, each inside the call's clip.
#include "platform/gdi/painter_backend.h"

#include <QPainterPath>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"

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

}  // namespace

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
  if (image_ != nullptr && !image_->isNull()) {
    QPainter p(image_);
    run(p);
    return true;
  }
  return false;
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

BOOL PainterBackend::drawImage(const QRect& target, const QImage& image,
                               const std::optional<QRegion>& clip) {
  if (target.isEmpty() || image.isNull()) return TRUE;
  withPainter(clip, [&](QPainter& p) { p.drawImage(target, image); });
  return TRUE;
}

}  // namespace pallux::gdi
