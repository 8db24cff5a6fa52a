#include "platform/gdi/bitmap.h"

#include "platform/base/handle_table.h"

namespace pallux::gdi {
namespace {

// Bitmap handles from their own range so that another kind of handle never resolves here.
base::HandleTable<BitmapObject>& table() {
  static base::HandleTable<BitmapObject> bitmaps(0x50000000u);
  return bitmaps;
}

std::uint32_t valueOf(HBITMAP bitmap) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bitmap));
}

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (std::uint32_t{d[at + 1]} << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return le16(d, at) | (le16(d, at + 2) << 16);
}

// A channel taken out of a pixel by its mask, scaled to 8 bits.
int channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  std::uint32_t max = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255u / max);
}

}  // namespace

HBITMAP addBitmap(QImage image) {
  if (image.isNull()) return nullptr;
  auto object = std::make_shared<BitmapObject>();
  object->image = std::move(image);
  return reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(table().add(std::move(object))));
}

std::shared_ptr<BitmapObject> findBitmap(HBITMAP bitmap) {
  return table().get(valueOf(bitmap));
}

bool deleteBitmap(HBITMAP bitmap) {
  return table().remove(valueOf(bitmap)) != nullptr;
}

std::size_t bitmapCount() {
  return table().size();
}

std::optional<QImage> decodeDib(std::span<const std::uint8_t> dib, bool iconMask) {
  constexpr std::uint32_t kRgb = 0;
  constexpr std::uint32_t kBitFields = 3;
  if (dib.size() < 12) return std::nullopt;
  std::uint32_t headerSize = le32(dib, 0);
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours = 0;
  std::size_t at = headerSize;
  std::size_t entrySize = 4;
  if (headerSize == 12) {
    width = le16(dib, 4);
    height = static_cast<std::int16_t>(le16(dib, 6));
    bits = le16(dib, 10);
    entrySize = 3;
  } else if (headerSize >= 40 && dib.size() >= headerSize) {
    width = static_cast<std::int32_t>(le32(dib, 4));
    height = static_cast<std::int32_t>(le32(dib, 8));
    bits = le16(dib, 14);
    compression = le32(dib, 16);
    colours = le32(dib, 32);
  } else {
    return std::nullopt;
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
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
    for (int i = 0; i < 3; ++i) masks[i] = le32(dib, maskAt + 4 * static_cast<std::size_t>(i));
    if (headerSize >= 56) masks[3] = le32(dib, 52);
    if (headerSize < 52) at += 12;
  }

  std::vector<QRgb> palette;
  if (bits <= 8) {
    if (bits != 1 && bits != 4 && bits != 8) return std::nullopt;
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
  std::size_t stride = (w * bits + 31) / 32 * 4;
  std::size_t maskStride = (w + 31) / 32 * 4;
  std::size_t need = stride * h + (iconMask ? maskStride * h : 0);
  if (dib.size() < at || dib.size() - at < need) return std::nullopt;

  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
  bool anyAlpha = false;
  for (std::size_t row = 0; row < h; ++row) {
    std::size_t src = at + row * stride;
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
        std::uint32_t value = bits == 16 ? le16(dib, src + x * 2) : le32(dib, src + x * 4);
        int alpha = 255;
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
  if (!useAlpha) {
    for (std::size_t y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
      for (std::size_t x = 0; x < w; ++x) line[x] = line[x] | 0xFF000000u;
    }
  }
  if (iconMask && !useAlpha) {
    std::size_t maskAt = at + stride * h;
    for (std::size_t row = 0; row < h; ++row) {
      std::size_t src = maskAt + row * maskStride;
      std::size_t y = topDown ? row : h - 1 - row;
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
      for (std::size_t x = 0; x < w; ++x)
        if ((dib[src + x / 8] >> (7 - x % 8)) & 1u) line[x] = 0;  // transparent
    }
  }
  if (!useAlpha && !iconMask) image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

}  // namespace pallux::gdi
