/*
 * Draws the sample picture and the gray ramp as the current curve settings would show them.
 * RenderPreview builds one ColorAdjuster from the settings, loads each bitmap from the program's
 * resources, sends its pixels through the adjuster and paints the result on the background. A
 * bitmap that cannot be loaded is left out and the rest is still drawn.
 */
#include "gamma/src/preview.h"

#include <QPainter>

#include "gamma/res/resource.h"
#include "platform/engine/color_adjust.h"
#include "platform/gdi/bitmap.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::gamma {

QImage LoadBitmapResource(int id) {
  const loader::ResourceBytes bytes =
      loader::findResourceBytes(PALLUX_THIS_MODULE(), MAKEINTRESOURCE(id), RT_BITMAP);
  if (!bytes) return {};
  std::optional<QImage> image = gdi::decodeDib({bytes.data, bytes.size}, false);
  return image ? *image : QImage();
}

namespace {

QImage adjusted(const QImage& source, const engine::ColorAdjuster& adjuster) {
  // RGB32 gives four bytes per pixel, which the cast of each row to QRgb below depends on.
  QImage out = source.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = row[x];
      // QRgb holds red in bits 16 to 23 and COLORREF holds it in the low byte, so the channels are
      // repacked both ways: 0xFF102030 goes in as 0x00302010.
      const COLORREF c =
          adjuster.adjust(static_cast<COLORREF>(qRed(p)) | static_cast<COLORREF>(qGreen(p)) << 8 |
                          static_cast<COLORREF>(qBlue(p)) << 16);
      row[x] = qRgb(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                    static_cast<int>(c >> 16 & 0xFF));
    }
  }
  return out;
}

}  // namespace

QImage RenderPreview(const CurveSettings& settings, int width, int height, QRgb background) {
  // An empty client area still gets a picture of one pixel, since QPainter cannot paint on a null
  // image.
  QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  out.fill(background);
  const engine::ColorAdjuster adjuster(PreviewAdjustment(settings));
  // Negative when the area is narrower than the picture: a width of 400 gives -56, which cuts both
  // sides equally.
  const int x = (width - kPreviewWidth) / 2;
  QPainter painter(&out);
  const QImage picture = LoadBitmapResource(IDB_SAMPLE);
  if (!picture.isNull()) painter.drawImage(x, 0, adjusted(picture, adjuster));
  const QImage ramp = LoadBitmapResource(IDB_RAMP);
  if (!ramp.isNull()) painter.drawImage(x, kRampTop, adjusted(ramp, adjuster));
  return out;
}

}  // namespace pallux::gamma
