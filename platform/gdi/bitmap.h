// Bitmaps of programs (HBITMAP): pictures kept in one process-wide table, so a memory device
// context can select what LoadBitmap / LoadImage made, and device-independent bitmaps (the
// resource and .bmp form) read into pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <QImage>

#include "platform/base/wintypes.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

namespace pallux::gdi {

struct BitmapObject {
  QImage image;
};

// Adds a picture to the table; a null image gives a null handle.
PALLUX_API HBITMAP addBitmap(QImage image);
// The bitmap behind a handle, or null.
PALLUX_API std::shared_ptr<BitmapObject> findBitmap(HBITMAP bitmap);
// Removes it from the table; false for a handle that names no bitmap.
PALLUX_API bool deleteBitmap(HBITMAP bitmap);
PALLUX_API std::size_t bitmapCount();

// A device-independent bitmap: the info header (core 12 bytes, or 40 and larger), the colour
// table and the bits; 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit fields;
// bottom-up or top-down. iconMask: the bitmap is an icon image, twice as high as the picture
// with the transparency mask (1 bit per pixel) after the colours. Nothing for anything else or
// anything that runs past the end.
PALLUX_API std::optional<QImage> decodeDib(std::span<const std::uint8_t> dib, bool iconMask);

}  // namespace pallux::gdi
