/*
 * Stores device bitmaps as raw pixel rows and moves pixels between them, Qt images and packed DIB
 * data. makeBitmap allocates the rows, and the handle functions wrap them in shared GDI objects.
 * Pixel access goes through a PixelFormat, which says how to read one row by depth, masks and
 * colour table. Where Qt has a matching format, viewBitmap exposes the rows themselves; otherwise
 * it returns a converted copy, and writeBack carries a picture into the rows. decodeDib is
 * separate: it checks and decodes DIB bytes into an image, which addBitmap can turn into a bitmap.
 */
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"
#include "platform/base/handle_table.h"

namespace pallux::gdi {
namespace {

// A channel taken out of a pixel by its mask, scaled to 8 bits.
int channel(std::uint32_t pixel, std::uint32_t mask) {
  // A zero mask has no set bit for the loop below to stop at, so it must be dealt with first.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  std::uint32_t max = mask >> shift;
  // Scales so that a full channel gives 255 and rounds down: in a 5-bit channel 31 becomes 255,
  // and 16 becomes 16 * 255 / 31 = 131.
  return static_cast<int>(((pixel & mask) >> shift) * 255u / max);
}

// An 8-bit channel put into a pixel by its mask.
std::uint32_t toMask(int value, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint32_t max = mask >> shift;
  // Adding 127 rounds to the nearest step, which makes up for the rounding down in channel: 131
  // goes back to (131 * 31 + 127) / 255 = 16 in 5 bits.
  return ((static_cast<std::uint32_t>(value) * max + 127) / 255) << shift;
}

// Stands in for the colour table when a bitmap has none: index 0 is black and 1 is white.
const RGBQUAD kMonochrome[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Picks the entry with the smallest squared distance over red, green and blue. On a tie the lower
// index wins, because only a strictly smaller distance replaces the best; an empty table gives 0.
std::size_t nearestIndex(const RGBQUAD* table, std::size_t count, COLORREF color) {
  std::size_t best = 0;
  int bestDistance = 0x7FFFFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    const int dr = table[i].rgbRed - GetRValue(color);
    const int dg = table[i].rgbGreen - GetGValue(color);
    const int db = table[i].rgbBlue - GetBValue(color);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

}  // namespace

// Returns zeroed pixels, or null for a size that is not positive, a total above 0x7FFFFFFF bytes
// or a failed allocation. Masks, colour table and transparency are not set here; a caller that
// needs them fills them in afterwards, as addBitmap does with alpha.
std::shared_ptr<Bitmap> makeBitmap(LONG width, LONG height, WORD bitsPerPixel, bool topDown) {
  if (width <= 0 || height <= 0) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bitsPerPixel = bitsPerPixel;
  b->topDown = topDown;
  // Rounds a row up to whole 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 = 4 bytes.
  // The product is taken in 64 bits so that a wide row does not overflow it.
  b->widthBytes =
      static_cast<LONG>((static_cast<std::int64_t>(width) * bitsPerPixel + 15) / 16 * 2);
  const std::uint64_t total =
      static_cast<std::uint64_t>(b->stride()) * static_cast<std::uint64_t>(height);
  if (total > 0x7FFFFFFFu) return nullptr;
  try {
    b->bits.assign(static_cast<std::size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return b;
}

// Hands the pixels to a new GDI object and returns its handle. A null bitmap is not checked for
// here, so callers test the result of makeBitmap first.
HBITMAP addBitmapObject(std::shared_ptr<Bitmap> bitmap) {
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_BITMAP;
  object->bitmap = std::move(bitmap);
  return reinterpret_cast<HBITMAP>(addObject(std::move(object)));
}

HBITMAP addBitmap(const QImage& image) {
  if (image.isNull()) return nullptr;
  const bool alpha = image.hasAlphaChannel();
  auto b = makeBitmap(image.width(), image.height(), 32);
  if (!b) return nullptr;
  // Must be set before writeBack, which looks at it to decide whether the fourth byte of each
  // pixel is kept as transparency.
  b->alpha = alpha;
  writeBack(*b, image);
  return addBitmapObject(std::move(b));
}

HBITMAP defaultBitmap() {
  // The object is built on the first call, and later calls return the same handle. The
  // initialisation of a local static runs once even when threads arrive together.
  static const HBITMAP stock = [] {
    auto object = std::make_shared<GdiObject>();
    object->type = OBJ_BITMAP;
    object->stock = true;
    object->bitmap = makeBitmap(1, 1, 1);
    return reinterpret_cast<HBITMAP>(addObject(std::move(object)));
  }();
  return stock;
}

// Returns null for an unknown handle and for an object of another type. The shared pointer keeps
// the pixels alive for its holder even if the object is deleted meanwhile.
std::shared_ptr<Bitmap> findBitmap(HBITMAP bitmap) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(bitmap));
  if (!object || object->type != OBJ_BITMAP) return nullptr;
  return object->bitmap;
}

// Looking the bitmap up first keeps a handle of another kind from reaching DeleteObject; such a
// handle gives false.
bool deleteBitmap(HBITMAP bitmap) {
  return findBitmap(bitmap) != nullptr && DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}

void effectiveMasks(const PixelFormat& f, DWORD out[3]) {
  // One mask other than zero is enough for all three to be taken as given. Without masks, 16-bit
  // pixels are read as 5-5-5, so a 5-6-5 bitmap has to carry its masks.
  if (f.masks[0] != 0 || f.masks[1] != 0 || f.masks[2] != 0) {
    for (int i = 0; i < 3; ++i) out[i] = f.masks[i];
  } else if (f.bitsPerPixel == 16) {
    out[0] = 0x7C00;
    out[1] = 0x03E0;
    out[2] = 0x001F;
  } else {
    out[0] = 0xFF0000;
    out[1] = 0xFF00;
    out[2] = 0xFF;
  }
}

PixelFormat formatOf(const Bitmap& b) {
  PixelFormat f;
  f.bitsPerPixel = b.bitsPerPixel;
  std::copy(b.masks, b.masks + 3, f.masks);
  // Points into the bitmap's own table, so the format must not be used after the bitmap is gone or
  // its colours have changed. Null makes readers fall back to black and white.
  f.colors = b.colors.empty() ? nullptr : b.colors.data();
  f.colorCount = b.colors.size();
  f.alpha = b.alpha;
  return f;
}

// Takes a row pointer and does not check x against the width, so the caller must keep it in range.
// Depths other than 1 to 8, 16 and 24 are read as four bytes.
COLORREF readPixel(const PixelFormat& f, const BYTE* r, LONG x) {
  if (f.bitsPerPixel <= 8) {
    const std::size_t bit = static_cast<std::size_t>(x) * f.bitsPerPixel;
    // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 starts at bit 12:
    // byte 1, shifted by 8 - 4 - 4 = 0, which is the low half.
    const unsigned index =
        (r[bit / 8] >> (8 - f.bitsPerPixel - bit % 8)) & ((1u << f.bitsPerPixel) - 1);
    const RGBQUAD* table = f.colors != nullptr ? f.colors : kMonochrome;
    const std::size_t count = f.colors != nullptr ? f.colorCount : 2;
    if (index >= count) return 0;
    return RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue);
  }
  if (f.bitsPerPixel == 24) {
    const BYTE* p = r + 3 * static_cast<std::size_t>(x);
    return RGB(p[2], p[1], p[0]);
  }
  DWORD masks[3];
  effectiveMasks(f, masks);
  std::uint32_t v = 0;
  if (f.bitsPerPixel == 16)
    v = base::loadLe16(r + 2 * x);
  else
    v = base::loadLe32(r + 4 * static_cast<std::size_t>(x));
  return RGB(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
}

void writePixel(const PixelFormat& f, BYTE* r, LONG x, COLORREF color) {
  if (f.bitsPerPixel <= 8) {
    const RGBQUAD* table = f.colors != nullptr ? f.colors : kMonochrome;
    const std::size_t count = f.colors != nullptr ? f.colorCount : 2;
    // An indexed bitmap cannot store the colour itself, so the nearest entry is used. Without a
    // table, mid grey 128 becomes white, since 127 away is nearer than 128.
    const auto index = static_cast<unsigned>(nearestIndex(table, count, color));
    const std::size_t bit = static_cast<std::size_t>(x) * f.bitsPerPixel;
    const unsigned shift = 8 - f.bitsPerPixel - bit % 8;
    const unsigned mask = ((1u << f.bitsPerPixel) - 1) << shift;
    // Clears and sets only this pixel's bits, because the byte also holds its neighbours.
    r[bit / 8] = static_cast<BYTE>((r[bit / 8] & ~mask) | ((index << shift) & mask));
    return;
  }
  if (f.bitsPerPixel == 24) {
    BYTE* p = r + 3 * static_cast<std::size_t>(x);
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
    return;
  }
  DWORD masks[3];
  effectiveMasks(f, masks);
  const std::uint32_t v = toMask(GetRValue(color), masks[0]) | toMask(GetGValue(color), masks[1]) |
                          toMask(GetBValue(color), masks[2]);
  if (f.bitsPerPixel == 16) {
    base::storeLe16(r + 2 * x, static_cast<std::uint16_t>(v));
  } else {
    // An opaque pixel where the fourth byte is transparency, else the spare byte stays.
    BYTE* p = r + 4 * static_cast<std::size_t>(x);
    const std::uint32_t rest =
        f.alpha ? 0xFF000000u : base::loadLe32(p) & ~(masks[0] | masks[1] | masks[2]);
    base::storeLe32(p, v | rest);
  }
}

COLORREF bitmapPixel(const Bitmap& b, LONG x, LONG y) {
  return readPixel(formatOf(b), b.row(y), x);
}

void setBitmapPixel(Bitmap& b, LONG x, LONG y, COLORREF color) {
  writePixel(formatOf(b), b.row(y), x, color);
}

namespace {

QVector<QRgb> colorTable(const Bitmap& b) {
  QVector<QRgb> table;
  const RGBQUAD* entries = b.colors.empty() ? kMonochrome : b.colors.data();
  const std::size_t count = b.colors.empty() ? 2 : b.colors.size();
  for (std::size_t i = 0; i < count; ++i)
    table.push_back(qRgb(entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue));
  // Indexes past the table read as black rather than out of the table.
  while (table.size() < (1 << std::min<int>(b.bitsPerPixel, 8))) table.push_back(qRgb(0, 0, 0));
  return table;
}

// The picture format that reads the bits as they are, if any.
std::optional<QImage::Format> wrappingFormat(const Bitmap& b) {
  // Qt reads rows downwards from the start of the data, so rows stored bottom-up cannot be wrapped
  // and have to be copied.
  if (!b.topDown) return std::nullopt;
  DWORD masks[3];
  const PixelFormat f = formatOf(b);
  switch (b.bitsPerPixel) {
    case 1:
      return QImage::Format_Mono;
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      effectiveMasks(f, masks);
      if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
        return QImage::Format_RGB555;
      if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
        return QImage::Format_RGB16;
      // Other 16-bit layouts have no case here and go through the copy, as do 4-bit bitmaps, which
      // reach the default branch.
      return std::nullopt;
    case 24:
      // The bytes are stored blue, green, red, as readPixel takes them, hence BGR and not RGB.
      return QImage::Format_BGR888;
    case 32:
      effectiveMasks(f, masks);
      if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) return std::nullopt;
      return b.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    default:
      return std::nullopt;
  }
}

QImage copyOf(const Bitmap& b) {
  QImage image(b.width, b.height, b.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (LONG y = 0; y < b.height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    // alpha is taken to mean 32-bit pixels in the usual channel order, so the row can be copied
    // whole. Going through bitmapPixel would lose the transparency, which a COLORREF does not
    // carry.
    if (b.alpha) {
      std::memcpy(out, b.row(y), 4 * static_cast<std::size_t>(b.width));
      continue;
    }
    for (LONG x = 0; x < b.width; ++x) {
      const COLORREF c = bitmapPixel(b, x, y);
      out[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return image;
}

}  // namespace

// With true, the image uses the bitmap's own memory: drawing on it changes the bitmap, and it must
// not outlive the bits or their reallocation. With false, it is a copy, and changes reach the
// bitmap only through writeBack.
BitmapView viewBitmap(Bitmap& b) {
  if (auto format = wrappingFormat(b)) {
    QImage image(b.bits.data(), b.width, b.height, static_cast<qsizetype>(b.stride()), *format);
    if (b.bitsPerPixel <= 8) image.setColorTable(colorTable(b));
    return {image, true};
  }
  return {copyOf(b), false};
}

QImage bitmapImage(const Bitmap& b) {
  if (auto format = wrappingFormat(b)) {
    QImage image(b.bits.data(), b.width, b.height, static_cast<qsizetype>(b.stride()), *format);
    if (b.bitsPerPixel <= 8) image.setColorTable(colorTable(b));
    // The deep copy cuts the tie to the bitmap's memory, so unlike a view the result can be kept
    // after the bitmap changes or goes away.
    return image.copy();
  }
  return copyOf(b);
}

void writeBack(Bitmap& b, const QImage& picture) {
  // A picture of another size is ignored without a report, because the loops below use the
  // bitmap's width and height for both sides.
  if (picture.width() != b.width || picture.height() != b.height) return;
  if (b.bitsPerPixel == 32 && wrappingFormat(b)) {
    // Here the bitmap's layout equals Qt's 32-bit format, so whole rows can be copied. The other
    // layouts go pixel by pixel through writePixel, which applies the masks or finds the nearest
    // table colour.
    const QImage rgb =
        picture.convertToFormat(b.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (LONG y = 0; y < b.height; ++y)
      std::memcpy(b.row(y), rgb.constScanLine(y), 4 * static_cast<std::size_t>(b.width));
    return;
  }
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const PixelFormat f = formatOf(b);
  for (LONG y = 0; y < b.height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    BYTE* out = b.row(y);
    for (LONG x = 0; x < b.width; ++x)
      writePixel(f, out, x, RGB(qRed(in[x]), qGreen(in[x]), qBlue(in[x])));
  }
}

// Expects the data to begin at the header, with no file header before it. Sizes are checked
// against the span before the parts are read, and malformed or unsupported data gives no value.
// With iconMask, a 1-bit mask follows the colour rows.
std::optional<QImage> decodeDib(std::span<const std::uint8_t> dib, bool iconMask) {
  constexpr std::uint32_t kRgb = 0;
  constexpr std::uint32_t kBitFields = 3;
  if (dib.size() < 12) return std::nullopt;
  std::uint32_t headerSize = base::loadLe32(dib.data());
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours = 0;
  std::size_t at = headerSize;
  std::size_t entrySize = 4;
  // The short header has 16-bit sizes and three-byte palette entries without a spare byte; the
  // longer ones use 32-bit sizes and four-byte entries.
  if (headerSize == 12) {
    width = base::loadLe16(dib.data() + 4);
    height = static_cast<std::int16_t>(base::loadLe16(dib.data() + 6));
    bits = base::loadLe16(dib.data() + 10);
    entrySize = 3;
  } else if (headerSize >= 40 && dib.size() >= headerSize) {
    width = static_cast<std::int32_t>(base::loadLe32(dib.data() + 4));
    height = static_cast<std::int32_t>(base::loadLe32(dib.data() + 8));
    bits = base::loadLe16(dib.data() + 14);
    compression = base::loadLe32(dib.data() + 16);
    colours = base::loadLe32(dib.data() + 32);
  } else {
    return std::nullopt;
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  // An icon's stored height counts the colour rows and the mask rows together, so a 32 by 32 icon
  // says 64.
  if (iconMask) height /= 2;
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return std::nullopt;
  if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
    return std::nullopt;

  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
  }
  if (compression == kBitFields) {
    // The masks sit in the header from version 4 on, else right after it.
    std::size_t maskAt = headerSize >= 52 ? 40 : headerSize;
    if (dib.size() < maskAt + 12) return std::nullopt;
    for (int i = 0; i < 3; ++i)
      masks[i] = base::loadLe32(dib.data() + maskAt + 4 * static_cast<std::size_t>(i));
    if (headerSize >= 56) masks[3] = base::loadLe32(dib.data() + 52);
    // Masks placed after a shorter header push the pixels back by 12 bytes: with a 40-byte header
    // they start at 52.
    if (headerSize < 52) at += 12;
  }

  std::vector<QRgb> palette;
  if (bits <= 8) {
    if (bits != 1 && bits != 4 && bits != 8) return std::nullopt;
    // A count of 0 means a full table, so 4 bits give 16 entries, or 64 bytes at four each. The
    // limit of 256 is tested before the multiplication.
    std::size_t count = colours != 0 ? colours : (std::size_t{1} << bits);
    if (count > 256 || dib.size() < at + count * entrySize) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t e = at + i * entrySize;
      palette.push_back(qRgb(dib[e + 2], dib[e + 1], dib[e]));
    }
    at += count * entrySize;
  } else if (bits != 16 && bits != 24 && bits != 32) {
    return std::nullopt;
  }

  auto w = static_cast<std::size_t>(width);
  auto h = static_cast<std::size_t>(height);
  // Rows are padded to four bytes: 17 pixels at 24 bits take 51 bytes and are stored as 52. The
  // mask below follows the same rule at 1 bit, so 17 pixels take 4 bytes.
  std::size_t stride = (w * bits + 31) / 32 * 4;
  std::size_t maskStride = (w + 31) / 32 * 4;
  std::size_t need = stride * h + (iconMask ? maskStride * h : 0);
  // Testing at first keeps the subtraction from wrapping below zero. After this check, the loops
  // can read the colour and mask rows without further tests.
  if (dib.size() < at || dib.size() - at < need) return std::nullopt;

  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
  bool anyAlpha = false;
  for (std::size_t row = 0; row < h; ++row) {
    std::size_t src = at + row * stride;
    // Rows normally start at the bottom of the picture, so row 0 lands on line h - 1; a negative
    // height in the header means they start at the top.
    std::size_t y = topDown ? row : h - 1 - row;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (std::size_t x = 0; x < w; ++x) {
      QRgb pixel = 0;
      if (bits <= 8) {
        std::size_t bit = x * bits;
        std::uint32_t index = (dib[src + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        pixel = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
      } else if (bits == 24) {
        std::size_t p = src + x * 3;
        pixel = qRgb(dib[p + 2], dib[p + 1], dib[p]);
      } else {
        std::uint32_t value = bits == 16 ? base::loadLe16(dib.data() + src + x * 2)
                                         : base::loadLe32(dib.data() + src + x * 4);
        int alpha = 255;
        // Without masks, the fourth byte may be transparency or padding, which shows only once a
        // pixel has a value other than zero there. An alpha mask settles it at once, even if every
        // pixel is fully transparent.
        if (bits == 32 && compression == kRgb) {
          alpha = static_cast<int>(value >> 24);
          anyAlpha = anyAlpha || alpha != 0;
        } else if (masks[3] != 0) {
          alpha = channel(value, masks[3]);
          anyAlpha = true;
        }
        pixel = qRgba(channel(value, masks[0]), channel(value, masks[1]), channel(value, masks[2]),
                      alpha);
      }
      out[x] = pixel;
    }
  }
  // A 32-bit bitmap whose fourth bytes are all zero has no transparency: they are padding.
  bool useAlpha = anyAlpha && bits == 32;
  // The pixels may have been stored with alpha 0, which would make the picture invisible, so they
  // are all made opaque before the icon mask is applied.
  if (!useAlpha) {
    for (std::size_t y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
      for (std::size_t x = 0; x < w; ++x) line[x] = line[x] | 0xFF000000u;
    }
  }
  // The mask counts only when the pixels bring no transparency of their own. Its rows follow the
  // colour rows and run in the same direction.
  if (iconMask && !useAlpha) {
    std::size_t maskAt = at + stride * h;
    for (std::size_t row = 0; row < h; ++row) {
      std::size_t src = maskAt + row * maskStride;
      std::size_t y = topDown ? row : h - 1 - row;
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
      // A set bit clears the pixel, highest bit first: x = 10 is tested in byte 1 at bit 5.
      for (std::size_t x = 0; x < w; ++x)
        if ((dib[src + x / 8] >> (7 - x % 8)) & 1u) line[x] = 0;  // transparent
    }
  }
  // An opaque bitmap leaves without an alpha channel, so addBitmap does not mark it as
  // transparent. Icons keep the channel even when no pixel is masked out.
  if (!useAlpha && !iconMask) image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

}  // namespace pallux::gdi
