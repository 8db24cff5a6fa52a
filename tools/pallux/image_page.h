// A picture printed on a page: read from a file by Qt's image readers and drawn through
// StretchDIBits, as an application prints a photo.
#pragma once

#include <QImage>

#include <string>

#include "platform/gdi/wingdi.h"

namespace pallux::tool {

enum class ImageFit {
  Page,    // as large as the printable area allows, its proportions kept, centred
  Actual,  // at its own size (its resolution, 96 dots per inch when it names none), top left
};

// The picture of a BMP, PNG or JPEG file; a null image, with `error` saying why, for anything
// else.
QImage ReadPicture(const std::string& path, std::string& error);

// Draws the picture on `dc` through StretchDIBits (gray pictures as an 8-bit gray DIB, others as
// 24 bits), with the HALFTONE stretch mode. False (with the last error) when the call fails.
bool DrawPicture(HDC dc, const QImage& picture, ImageFit fit);

}  // namespace pallux::tool
