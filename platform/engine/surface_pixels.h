// Reading and writing the pixels of a surface with bits, one pixel at a time, in every format
// (1, 4, 8, 16, 24 and 32 bits a pixel; 1 and 4 bits with the first pixel in the high bits).
// The renderers and the blits share it.
#pragma once

#include <QRect>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/engine/winddi.h"

namespace pallux::engine {

class Pixels {
 public:
  explicit Pixels(SURFOBJ* so)
      : scan0_(static_cast<BYTE*>(so->pvScan0)),
        delta_(so->lDelta),
        bpp_(BitsPerPixelOfFormat(so->iBitmapFormat)),
        width_(so->sizlBitmap.cx),
        height_(so->sizlBitmap.cy) {}

  bool usable() const { return scan0_ != nullptr && bpp_ != 0; }
  ULONG bpp() const { return bpp_; }
  ULONG mask() const { return bpp_ >= 32 ? 0xFFFFFFFFu : (1u << bpp_) - 1; }
  QRect bounds() const { return QRect(0, 0, width_, height_); }

  BYTE* row(int y) const { return scan0_ + static_cast<std::ptrdiff_t>(y) * delta_; }

  ULONG get(const BYTE* r, int x) const {
    switch (bpp_) {
      case 1:
        return (r[x >> 3] >> (7 - (x & 7))) & 1u;
      case 4:
        return (x & 1) != 0 ? r[x >> 1] & 0x0Fu : r[x >> 1] >> 4;
      case 8:
        return r[x];
      case 16:
        return base::loadLe16(r + 2 * x);
      case 24:
        return r[3 * x] | (ULONG{r[3 * x + 1]} << 8) | (ULONG{r[3 * x + 2]} << 16);
      default: {
        ULONG v;
        std::memcpy(&v, r + 4 * x, 4);
        return v;
      }
    }
  }

  void set(BYTE* r, int x, ULONG v) const {
    switch (bpp_) {
      case 1: {
        const BYTE bit = static_cast<BYTE>(0x80u >> (x & 7));
        r[x >> 3] = static_cast<BYTE>((v & 1u) != 0 ? r[x >> 3] | bit : r[x >> 3] & ~bit);
        break;
      }
      case 4:
        r[x >> 1] = (x & 1) != 0 ? static_cast<BYTE>((r[x >> 1] & 0xF0) | (v & 0x0F))
                                 : static_cast<BYTE>((r[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
      case 8:
        r[x] = static_cast<BYTE>(v);
        break;
      case 16:
        base::storeLe16(r + 2 * x, static_cast<std::uint16_t>(v));
        break;
      case 24:
        r[3 * x] = static_cast<BYTE>(v);
        r[3 * x + 1] = static_cast<BYTE>(v >> 8);
        r[3 * x + 2] = static_cast<BYTE>(v >> 16);
        break;
      default:
        std::memcpy(r + 4 * x, &v, 4);
        break;
    }
  }

 private:
  BYTE* scan0_;
  LONG delta_;
  ULONG bpp_;
  LONG width_;
  LONG height_;
};

// The pixel values a brush puts at each point of a surface (what the blits take as their
// pattern): the brush's colours in the surface's colours, a gray on a two-colour surface as an
// ordered dither. False for a null brush or one the engine cannot read.
struct BrushPixels {
  LONG width = 1;
  LONG height = 1;
  std::vector<ULONG> values;  // row after row
  POINTL origin{0, 0};
  ULONG at(LONG x, LONG y) const {
    LONG px = (x - origin.x) % width;
    LONG py = (y - origin.y) % height;
    if (px < 0) px += width;
    if (py < 0) py += height;
    return values[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(px)];
  }
};
bool brushPixels(SURFOBJ* surface, BRUSHOBJ* brush, POINTL* origin, BrushPixels& out);

}  // namespace pallux::engine
