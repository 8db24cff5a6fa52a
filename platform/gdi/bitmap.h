// Bitmaps of programs (HBITMAP): every bitmap, whether LoadBitmap / LoadImage read it or
// CreateBitmap, CreateDIBSection and the other calls made it, is a Bitmap of the GDI object
// table (gdi_objects.h) holding device-independent bits. Here: making them, reading and writing
// their pixels, their view as a picture for the screen's painter, and device-independent bitmaps
// (the resource and .bmp form) read into pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <QImage>

#include "platform/gdi/gdi_objects.h"

namespace pallux::gdi {

// A blank bitmap of `bitsPerPixel` (1, 4, 8, 16, 24, 32): zeroed bits, no colour table (16 bits
// are 5-5-5, 32 bits blue, green, red and a spare byte). Null when it is too large to be had.
PALLUX_API std::shared_ptr<Bitmap> makeBitmap(LONG width, LONG height, WORD bitsPerPixel,
                                              bool topDown = true);
// A handle of the object table for a bitmap.
PALLUX_API HBITMAP addBitmapObject(std::shared_ptr<Bitmap> bitmap);
// Adds a picture as a 32-bit bitmap (its transparency kept when it has any); a null image gives
// a null handle.
PALLUX_API HBITMAP addBitmap(const QImage& image);
// The bitmap behind a handle, or null.
PALLUX_API std::shared_ptr<Bitmap> findBitmap(HBITMAP bitmap);
// DeleteObject; false for a handle that names no bitmap.
PALLUX_API bool deleteBitmap(HBITMAP bitmap);

// How pixels of a row are read and written: up to 8 bits through a colour table (none: black
// and white), 16 and 32 bits through the red, green and blue masks (0: 5-5-5 for 16 bits, blue,
// green, red bytes for 32), 24 bits as blue, green, red bytes. `alpha`: 32-bit pixels written
// are opaque.
struct PixelFormat {
  WORD bitsPerPixel = 32;
  DWORD masks[3] = {0, 0, 0};
  const RGBQUAD* colors = nullptr;
  std::size_t colorCount = 0;
  bool alpha = false;
};
PALLUX_API PixelFormat formatOf(const Bitmap& bitmap);
PALLUX_API COLORREF readPixel(const PixelFormat& format, const BYTE* row, LONG x);
PALLUX_API void writePixel(const PixelFormat& format, BYTE* row, LONG x, COLORREF color);
// The masks a 16- or 32-bit format reads with (its own, or the defaults).
void effectiveMasks(const PixelFormat& format, DWORD out[3]);

// The colour of a pixel (x from the left, y from the top); a monochrome bitmap's 0 and 1 are
// black and white.
PALLUX_API COLORREF bitmapPixel(const Bitmap& bitmap, LONG x, LONG y);
// Sets a pixel to the colour, or to the nearest one of the colour table.
PALLUX_API void setBitmapPixel(Bitmap& bitmap, LONG x, LONG y, COLORREF color);

// The bitmap as a picture. `shared`: the picture wraps the bitmap's bits, so what is painted on
// it is in the bitmap (top-down bitmaps of 1, 8, 16, 24 and 32 bits); otherwise it is a 32-bit
// copy, which writeBack puts into the bitmap after painting.
struct BitmapView {
  QImage image;
  bool shared = false;
};
PALLUX_API BitmapView viewBitmap(Bitmap& bitmap);
// A copy of the bitmap's picture, for reading.
PALLUX_API QImage bitmapImage(const Bitmap& bitmap);
// A picture of the bitmap's size copied into its bits (colours to the nearest of the table).
PALLUX_API void writeBack(Bitmap& bitmap, const QImage& image);

// A device-independent bitmap: the info header (core 12 bytes, or 40 and larger), the colour
// table and the bits; 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit fields;
// bottom-up or top-down. iconMask: the bitmap is an icon image, twice as high as the picture
// with the transparency mask (1 bit per pixel) after the colours. Nothing for anything else or
// anything that runs past the end.
PALLUX_API std::optional<QImage> decodeDib(std::span<const std::uint8_t> dib, bool iconMask);

}  // namespace pallux::gdi
