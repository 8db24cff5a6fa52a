// Pictures on a page through StretchDIBits.
#include "tools/pallux/image_page.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/lasterror.h"

namespace pallux::tool {

QImage ReadPicture(const std::string& path, std::string& error) {
  QImageReader reader(QString::fromStdString(path));
  // The format is checked before the pixels are decoded, so an unwanted kind of file is turned
  // away early. canRead then separates a picture of another kind from a file that is no readable
  // picture.
  const QByteArray format = reader.format();
  if (format != "bmp" && format != "png" && format != "jpeg") {
    error = reader.canRead()
                ? "'" + path + "' is not a BMP, PNG or JPEG picture"
                : "cannot read picture '" + path + "': " + reader.errorString().toStdString();
    return {};
  }
  QImage picture = reader.read();
  // A recognized format does not ensure a good file: damaged pixel data shows up here.
  if (picture.isNull()) {
    error = "cannot read picture '" + path + "': " + reader.errorString().toStdString();
    return {};
  }
  return picture;
}

bool DrawPicture(HDC dc, const QImage& picture, ImageFit fit) {
  if (picture.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Rows of a picture are 32-bit aligned, as a DIB's are: a top-down DIB over its bits.
  const bool gray = picture.allGray();
  // BGR888 has the byte order of a 24-bit DIB, so the bits can be passed on without swapping
  // colours.
  const QImage bits =
      picture.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
  // BITMAPINFO declares a single colour entry; this layout gives room for the 256 an 8-bit DIB
  // needs. For 24 bits the table is unused.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info{};
  // The negative height marks the DIB as top-down, matching QImage's first row at the top; a
  // positive one would print the picture upside down.
  info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                            bits.width(),
                            -bits.height(),
                            1,
                            static_cast<WORD>(gray ? 8 : 24),
                            BI_RGB,
                            0,
                            0,
                            0,
                            0,
                            0};
  if (gray)
    for (int i = 0; i < 256; ++i)
      info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};

  const int pageWidth = GetDeviceCaps(dc, HORZRES);
  const int pageHeight = GetDeviceCaps(dc, VERTRES);
  int x = 0, y = 0, width = 0, height = 0;
  if (fit == ImageFit::Page) {
    // The smaller ratio makes both sides fit. A 3000 x 2000 picture on a 4800 x 6400 page has
    // ratios 1.6 and 3.2, so it becomes 4800 x 3200 and starts at y = 1600.
    const double scale = std::min(static_cast<double>(pageWidth) / bits.width(),
                                  static_cast<double>(pageHeight) / bits.height());
    // At least one dot, so that a very thin picture does not round away to nothing.
    width = std::max(1, static_cast<int>(std::lround(bits.width() * scale)));
    height = std::max(1, static_cast<int>(std::lround(bits.height() * scale)));
    x = (pageWidth - width) / 2;
    y = (pageHeight - height) / 2;
  } else {
    // Dots per meter to the device's dots per inch; 96 per inch when the file names none.
    const double dpmX = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = picture.dotsPerMeterY() > 0 ? picture.dotsPerMeterY() : 96 / 0.0254;
    // Pixels to inches to device dots: 960 pixels at 96 per inch are 10 inches, or 6000 dots at
    // 600 per inch. The size is not limited to the page.
    width = std::max(1, static_cast<int>(std::lround(bits.width() / (dpmX * 0.0254) *
                                                     GetDeviceCaps(dc, LOGPIXELSX))));
    height = std::max(1, static_cast<int>(std::lround(bits.height() / (dpmY * 0.0254) *
                                                      GetDeviceCaps(dc, LOGPIXELSY))));
  }
  const int oldMode = SetStretchBltMode(dc, HALFTONE);
  const int lines =
      StretchDIBits(dc, x, y, width, height, 0, 0, bits.width(), bits.height(), bits.constBits(),
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  if (oldMode != 0) SetStretchBltMode(dc, oldMode);
  return lines > 0;
}

}  // namespace pallux::tool
