// Small bitmaps and paths for the engine's drawing tests.
#pragma once

#include <string>

#include "platform/engine/engine_draw.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/winddi.h"

namespace pallux::engine::testing {

inline POINTFIX fx(LONG x, LONG y) {
  return {x * 16, y * 16};
}

// A closed polygon through whole-dot points.
inline DevicePath polygon(std::initializer_list<POINTL> points) {
  DevicePath path;
  for (const POINTL& p : points) {
    path.points.push_back(fx(p.x, p.y));
    path.types.push_back(path.types.empty() ? kPtMoveTo : kPtLineTo);
  }
  path.types.back() |= kPtCloseFigure;
  return path;
}

// The rectangle (left, top)-(right, bottom), clockwise.
inline DevicePath box(LONG l, LONG t, LONG r, LONG b) {
  return polygon({{l, t}, {r, t}, {r, b}, {l, b}});
}

// A top-down engine bitmap, locked for the test.
struct Bitmap {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;

  Bitmap(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN) {
    handle =
        reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{width, height}, 0, format, flags, nullptr));
    so = EngLockSurface(handle);
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  BYTE* row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + y * so->lDelta; }

  ULONG pixel(LONG x, LONG y) const {
    const BYTE* r = row(y);
    switch (BitsPerPixelOfFormat(so->iBitmapFormat)) {
      case 1:
        return (r[x / 8] >> (7 - x % 8)) & 1u;
      case 4:
        return x % 2 != 0 ? r[x / 2] & 0x0Fu : r[x / 2] >> 4;
      case 8:
        return r[x];
      case 16:
        return r[2 * x] | (ULONG{r[2 * x + 1]} << 8);
      case 24:
        return r[3 * x] | (ULONG{r[3 * x + 1]} << 8) | (ULONG{r[3 * x + 2]} << 16);
      default:
        return r[4 * x] | (ULONG{r[4 * x + 1]} << 8) | (ULONG{r[4 * x + 2]} << 16) |
               (ULONG{r[4 * x + 3]} << 24);
    }
  }

  int count(ULONG value) const {
    int n = 0;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) n += pixel(x, y) == value ? 1 : 0;
    return n;
  }

  // The picture: '.' for pixel value 0, '#' for anything else, a line a row.
  std::string rows() const {
    std::string out;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) out += pixel(x, y) == 0 ? '.' : '#';
      out += '\n';
    }
    return out;
  }
};

// A device with a driver table and one surface tied to it: a device surface without bits, or a
// bitmap of `format`; everything goes with it.
struct DeviceSurface {
  HDEV hdev = nullptr;
  HPALETTE palette = nullptr;
  HSURF surface = nullptr;
  SURFOBJ* so = nullptr;

  DeviceSurface(const DRVFN* table, ULONG count, FLONG hooks, ULONG format, SIZEL size) {
    hdev = createDevice();
    DEVINFO info{};
    palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    info.hpalDefault = palette;
    GDIINFO gdi{};
    setDeviceDriver(hdev, table, count, info, gdi);
    surface = format == 0
                  ? EngCreateDeviceSurface(nullptr, size, BMF_24BPP)
                  : reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, format, BMF_TOPDOWN, nullptr));
    if (EngAssociateSurface(surface, hdev, hooks)) so = EngLockSurface(surface);
  }
  ~DeviceSurface() {
    if (so != nullptr) EngUnlockSurface(so);
    if (surface != nullptr) EngDeleteSurface(surface);
    if (hdev != nullptr) deleteDevice(hdev);
    if (palette != nullptr) EngDeletePalette(palette);
  }
  DeviceSurface(const DeviceSurface&) = delete;
  DeviceSurface& operator=(const DeviceSurface&) = delete;
};

}  // namespace pallux::engine::testing
