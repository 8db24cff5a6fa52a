// Small bitmaps built in code for the image writer tests, and a bare device context whose output
// stays in its buffer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/pdev.h"
#include "graphics/gray/gray.h"
#include "graphics/image/image.h"
#include "graphics/pclxl/tests/xl_test_support.h"

namespace pallux::render::testing {

constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;
constexpr ULONG kRed = 0x0000FF;  // 0x00BBGGRR
constexpr ULONG kGreen = 0x00FF00;
constexpr ULONG kBlue = 0xFF0000;

// Rows given top to bottom; stored bottom-up (negative stride) when asked, as the engine's
// bottom-up surfaces are.
struct TestBitmap {
  TestBitmap(int bitsPerPixel, const std::vector<std::vector<BYTE>>& rows,
             std::vector<ULONG> palette = {}, bool bottomUp = false)
      : colors(std::move(palette)) {
    stride = 0;
    for (const auto& r : rows) stride = std::max<LONG>(stride, static_cast<LONG>(r.size()));
    stride = (stride + 3) & ~3;
    bits.assign(static_cast<std::size_t>(stride) * rows.size() + 4, 0xEE);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t at = bottomUp ? rows.size() - 1 - i : i;
      std::memcpy(bits.data() + at * static_cast<std::size_t>(stride), rows[i].data(),
                  rows[i].size());
    }
    desc.bitsPerPixel = bitsPerPixel;
    desc.height = static_cast<LONG>(rows.size());
    desc.stride = bottomUp ? -stride : stride;
    desc.scan0 =
        bottomUp ? bits.data() + (rows.size() - 1) * static_cast<std::size_t>(stride) : bits.data();
    desc.paletteCount = static_cast<ULONG>(colors.size());
    desc.palette = colors.empty() ? nullptr : colors.data();
  }

  // An engine-style surface over the same rows.
  SURFOBJ surface(ULONG format, LONG width) {
    SURFOBJ so{};
    so.sizlBitmap = {width, desc.height};
    so.pvScan0 = const_cast<BYTE*>(desc.scan0);
    so.lDelta = desc.stride;
    so.iBitmapFormat = format;
    so.iType = STYPE_BITMAP;
    return so;
  }

  std::vector<ULONG> colors;
  LONG stride = 0;
  std::vector<BYTE> bits;
  BitmapDesc desc;
};

// A device context of the test: 600 dots per inch, the identity tone curve.
class ImagePdev : public TestPdev {
 public:
  explicit ImagePdev(WORD pdl = kPdlWordPs) {
    PDEV* p = get();
    p->settings.priv.PdlWord = pdl;
    p->settings.pub.dmPrintQuality = 600;
    std::memcpy(p->gammaTable, GammaIdentityCurve(), 256);
  }
  std::string Text() {
    const Bytes b = Take();
    return std::string(b.begin(), b.end());
  }
};

inline std::string Esc(const std::string& rest) {
  return "\x1B" + rest;
}

inline std::string Raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace pallux::render::testing
