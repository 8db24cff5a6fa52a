// The back end of screen and memory device contexts: the calls, already in device space, drawn
// with a QPainter on any paint device (a window's widget during its paint, a recording of a
// window's drawing, a memory device context's bitmap). Pens, brushes, fill rules, the binary
// raster operations and clips take the same meaning as on the engine's surfaces.
#pragma once

#include <QImage>
#include <QPainter>

#include <functional>

#include "platform/gdi/dc.h"

namespace pallux::gdi {

class PALLUX_API PainterBackend : public DcBackend {
 public:
  // Runs a drawing with a painter on the device; false when there is none to draw on.
  using PainterAccess = std::function<bool(const std::function<void(QPainter&)>&)>;

  PainterBackend() = default;
  // Draws with a painter the caller keeps open (BeginPaint, owner-draw): each call saves and
  // restores its state, so the caller's clip stays in force.
  void setPainter(QPainter* painter, const DeviceInfo& device);
  // Draws on an image, opening a painter for each call.
  void setImage(QImage* image, const DeviceInfo& device);
  // Draws nowhere (a device context of the whole screen, or a window without a widget): every
  // call succeeds and leaves nothing.
  void setNowhere(const DeviceInfo& device);

  QPainter* painter() const { return painter_; }
  QImage* image() const { return image_; }

  DeviceInfo deviceInfo() const override { return device_; }
  BOOL draw(const engine::DrawCall& call) override;
  BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
             const engine::DeviceBrush& brush, POINTL brushOrigin, ULONG rop3) override;

  // A blit: the source stretched (nearest pixel) onto the destination, mirrored when its edges
  // are reversed, combined with the pattern and what is there by the ROP3 (two ROP3s with a
  // mask). A window's painter cannot read back what it shows: there, a ROP that reads the
  // destination is drawn as two pictures worked out pixel by pixel with the same ROP (what it
  // leaves over black, and which bits it takes from what is there), laid over the window by the
  // painter's raster operations; the result is the same, pixel for pixel, as on an image, and a
  // window's recorded GetDC drawing works it out over what the window shows when it is replayed.
  BOOL blit(const engine::BlitCall& call) override;

  // Text: the opaque rectangle in the background colour, the glyphs' one-bit images in the text
  // colour through the mix (the same glyph images as the engine's raster), then the underline and
  // strike-out bars.
  BOOL text(const engine::TextCall& call) override;

  // Draws a picture, its transparency kept, scaled to the device rectangle, inside the clip.
  BOOL drawImage(const QRect& target, const QImage& image, const std::optional<QRegion>& clip);

  // Runs `fn` with a painter on the device, the clip of a call set (nullopt: the whole device).
  // False when the device context draws nowhere.
  bool withPainter(const std::optional<QRegion>& clip, const std::function<void(QPainter&)>& fn);

 protected:
  // The image the calls of a back end without a painter draw on (null: nowhere), and what is
  // done once a call has drawn on it.
  virtual QImage* beginImage() { return image_; }
  virtual void endImage() {}
  void setDeviceInfo(const DeviceInfo& device) { device_ = device; }

 private:
  QPainter* painter_ = nullptr;
  QImage* image_ = nullptr;
  DeviceInfo device_;
};

// The composition mode of a binary raster operation (R2_BLACK 1 .. R2_WHITE 16); false for
// R2_NOP, which leaves the destination as it is.
PALLUX_API bool compositionOfMix(ULONG mix, QPainter::CompositionMode& mode);

// A brush for QPainter: a colour, or a texture of a hatch or pattern cell anchored at the device
// origin (the painter's brush origin is set to the brush origin). A hatch drawn transparently
// leaves its background pixels transparent. Qt::NoBrush for a null brush.
PALLUX_API QBrush qtBrush(const engine::DeviceBrush& brush);

// The Qt pen of a device pen: geometric widths, caps, joins and dashes in device pixels; cosmetic
// pens one pixel wide with `styleUnit` pixels per style unit.
PALLUX_API QPen qtPen(const engine::DevicePen& pen, const float xform[4], double styleUnit);

// A ROP3 applied to one pixel of pattern, source and destination (0x00RRGGBB each).
constexpr QRgb rop3Pixel(ULONG rop3, QRgb p, QRgb s, QRgb d) {
  QRgb out = 0;
  for (int i = 0; i < 8; ++i)
    if ((rop3 >> i) & 1u) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return out & 0xFFFFFFu;
}

// The bits of a blit's source or mask as a 32-bit picture, top row first.
PALLUX_API QImage blitImage(const engine::BlitBits& bits);

// Pixels per style unit of a cosmetic pen on screen (a dash is 18 pixels, a dot 3).
constexpr double kScreenStyleUnit = 3.0;

}  // namespace pallux::gdi
