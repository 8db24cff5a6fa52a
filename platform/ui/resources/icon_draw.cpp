// Icons drawn through a device context: the picture goes to the GDI layer, which draws it with
// the context's mapping and clip.
#include <QPainter>

#include "platform/base/lasterror.h"
#include "platform/ui/resources/winimage.h"

// Picks the whole picture, its mask or its colours by flags, and leaves scaling to cx by cy to
// drawImageOnDc().
BOOL WINAPI DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  pallux::ui::IconPicture picture;
  if (!pallux::ui::iconPicture(icon, &picture)) {
    SetLastError(ERROR_INVALID_ICON_HANDLE);
    return FALSE;
  }
  const QImage& icon32 = picture.image;
  // Zero asks for a default: a 48 pixel icon is drawn at kSystemIconSize with DI_DEFAULTSIZE and
  // at 48 without it.
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : icon32.width();
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? kSystemIconSize : icon32.height();
  QImage out;
  switch (flags & DI_NORMAL) {
    // Pixels with any opacity at all become black and fully transparent ones white.
    case DI_MASK:
      out = QImage(icon32.size(), QImage::Format_RGB32);
      for (int yy = 0; yy < icon32.height(); ++yy)
        for (int xx = 0; xx < icon32.width(); ++xx)
          out.setPixel(xx, yy, qAlpha(icon32.pixel(xx, yy)) > 0 ? 0xFF000000u : 0xFFFFFFFFu);
      break;
    case DI_IMAGE: {
      out = QImage(icon32.size(), QImage::Format_RGB32);
      out.fill(Qt::black);
      // The painter is destroyed at the closing brace, so it has finished with the image before
      // the image is drawn.
      QPainter p(&out);
      p.drawImage(0, 0, icon32);
      break;
    }
    default:
      out = icon32;
      break;
  }
  return pallux::ui::drawImageOnDc(dc, x, y, cx, cy, out) ? TRUE : FALSE;
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
