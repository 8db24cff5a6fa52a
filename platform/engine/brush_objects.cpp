// Brush objects: the colour a driver reads at once, and the realized brush it builds from the
// pattern surface, the colour translation and the hatch index through DrvRealizeBrush, once
// per object.
#include <cstring>
#include <new>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/live_objects.h"

namespace pallux::engine {
namespace {

// The hatch passed for a pattern brush (any index above the six hatches).
constexpr ULONG kHatchPattern = 6;

// 1 bits are the lines.
constexpr BYTE kHatchCells[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x80, 0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41},  // diagonal cross
};

// BRUSHOBJ is the base, so a driver holds only the public part while the engine casts back to
// reach the rest. Objects are recycled, so a field added here also needs resetting in createBrush.
struct EngineBrush : BRUSHOBJ {
  DeviceBrush source;
  // Borrowed, and read again when the brush is realized, so the surface has to outlive that first
  // BRUSHOBJ_pvGetRbrush call.
  SURFOBJ* target = nullptr;
  // Owned memory from BRUSHOBJ_pvAllocRbrush. It is kept apart from pvRbrush, which is set only
  // once the driver reports success.
  void* realized = nullptr;
  bool tried = false;
};

ObjectKind<BRUSHOBJ, EngineBrush>& brushes() {
  static ObjectKind<BRUSHOBJ, EngineBrush> kind;
  return kind;
}

// Looks the pointer up among the live brushes before the downcast, so a BRUSHOBJ that createBrush
// did not make, or one already deleted, gives null instead of being read as an EngineBrush.
EngineBrush* engineBrush(BRUSHOBJ* brush) {
  if (brush == nullptr) return nullptr;
  return brushes().live.has(brush) ? static_cast<EngineBrush*>(brush) : nullptr;
}

std::vector<ULONG> defaultPalette(ULONG bpp) {
  std::vector<ULONG> colors;
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4) {
    return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
            0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  }
  // Red runs fastest, so a cube colour sits at index r + 6g + 36b, in steps of 51. Index 5 is pure
  // red (0x0000FF) and index 215 is white.
  for (ULONG b = 0; b < 6; ++b)
    for (ULONG g = 0; g < 6; ++g)
      for (ULONG r = 0; r < 6; ++r) colors.push_back((b * 51) << 16 | (g * 51) << 8 | (r * 51));
  // The cube fills 216 entries and this gray ramp the other 40, from level 6 (255 / 41) to level
  // 248 (40 * 255 / 41). Black and white are left out because the cube has them.
  for (ULONG i = 0; colors.size() < 256; ++i) {
    const ULONG level = (i + 1) * 255 / 41;
    colors.push_back(level << 16 | level << 8 | level);
  }
  return colors;
}

// The source colours of a pattern's pixels, for its colour translation.
SurfaceColors patternColors(const DeviceBrush& brush) {
  SurfaceColors c;
  switch (brush.bitsPerPixel) {
    case 1:
      c.mode = PAL_INDEXED;
      // Without a two-entry palette, 0 bits take the brush's colour and 1 bits its background.
      // That is the reverse of a hatch, whose 1 bits are the lines.
      if (brush.palette.size() >= 2)
        c.colors = {brush.palette[0] & 0xFFFFFF, brush.palette[1] & 0xFFFFFF};
      else
        c.colors = {brush.color & 0xFFFFFF, brush.background & 0xFFFFFF};
      break;
    case 4:
    case 8:
      c.mode = PAL_INDEXED;
      c.colors.assign(brush.palette.begin(), brush.palette.end());
      // An empty palette becomes a single black entry, so the translation still has a source
      // colour.
      if (c.colors.empty()) c.colors = {0};
      break;
    case 16:
      c.mode = PAL_BITFIELDS;
      c.colors = {0xF800, 0x07E0, 0x001F};
      break;
    default:
      c.mode = PAL_BGR;
      break;
  }
  return c;
}

// The pattern surface handed to DrvRealizeBrush: a hatch's cell (1 bits the lines: the
// translation's first colour is the background, its second the hatch colour, as drivers take
// them) or the pattern's own rows.
HSURF patternSurface(const DeviceBrush& brush) {
  const bool hatch = brush.kind == DeviceBrush::Kind::Hatch;
  const LONG width = hatch ? 8 : brush.width;
  const LONG height = hatch ? 8 : brush.height;
  const ULONG bpp = hatch ? 1 : brush.bitsPerPixel;
  ULONG format = 0;
  // Zero stands for "no format", so a depth that matches none of the formats ends in the null
  // return below.
  for (ULONG f = BMF_1BPP; f <= BMF_32BPP; ++f)
    if (BitsPerPixelOfFormat(f) == bpp) format = f;
  if (format == 0 || width <= 0 || height <= 0) return nullptr;
  auto handle = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
  if (handle == nullptr) return nullptr;
  SURFOBJ* so = EngLockSurface(handle);
  auto* rows = static_cast<BYTE*>(so->pvScan0);
  // BMF_TOPDOWN makes lDelta positive, which this unsigned cast depends on.
  const std::size_t stride = static_cast<std::size_t>(so->lDelta);
  for (LONG y = 0; y < height; ++y) {
    BYTE* row = rows + stride * static_cast<std::size_t>(y);
    if (hatch) {
      // At one bit per pixel, a single byte holds all eight pixels of a hatch row.
      row[0] = hatchCell(brush.hatch)[y];
    } else {
      // The same stride is used for reading and writing, so the brush's rows must be padded as the
      // engine pads its bitmaps. Short data is copied as far as it goes: with a stride of 4 and 10
      // bytes, row 2 receives 2 bytes and later rows none.
      const std::size_t offset = stride * static_cast<std::size_t>(y);
      if (offset < brush.bits.size())
        std::memcpy(row, brush.bits.data() + offset, std::min(stride, brush.bits.size() - offset));
    }
  }
  EngUnlockSurface(so);
  return handle;
}

// Built from the same cell as the hatch's pattern surface, so mask and pattern agree pixel for
// pixel.
HSURF hatchMask(ULONG hatch) {
  auto handle =
      reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  if (handle == nullptr) return nullptr;
  SURFOBJ* so = EngLockSurface(handle);
  for (LONG y = 0; y < 8; ++y)
    static_cast<BYTE*>(so->pvScan0)[y * so->lDelta] = hatchCell(hatch)[y];
  EngUnlockSurface(so);
  return handle;
}

}  // namespace

// Points at eight bytes of static storage, one per row from the top. An index of 6 or more falls
// back to the forward diagonal, so the table is not read past its end.
const BYTE* hatchCell(ULONG hatch) {
  return kHatchCells[hatch < 6 ? hatch : 2];
}

SurfaceColors surfaceColors(const SURFOBJ* surface) {
  if (surface == nullptr) return {};
  return surfaceColors(surface, surfaceDriver(surface).get());
}

SurfaceColors surfaceColors(const SURFOBJ* surface, const DeviceDriver* driver) {
  SurfaceColors c;
  if (surface == nullptr) return c;
  if (driver != nullptr) {
    // The driver's own palette is tried before the bits are looked at, so it also serves surfaces
    // without bits. An indexed driver with no colours falls through to the surface's format.
    if (driver->paletteMode == PAL_INDEXED && !driver->paletteColors.empty()) {
      c.mode = PAL_INDEXED;
      c.colors = driver->paletteColors;
      return c;
    }
  }
  // A surface the device draws itself takes colours as they are.
  if (surface->pvScan0 == nullptr) return c;
  const ULONG bpp = BitsPerPixelOfFormat(surface->iBitmapFormat);
  if (bpp <= 8) {
    c.mode = PAL_INDEXED;
    c.colors = defaultPalette(bpp);
  } else if (bpp == 16) {
    c.mode = PAL_BITFIELDS;
    c.colors = {0xF800, 0x07E0, 0x001F};
  } else {
    c.mode = PAL_BGR;
  }
  return c;
}

BRUSHOBJ* createBrush(const DeviceBrush& brush, SURFOBJ* target) {
  const auto driver = target != nullptr ? surfaceDriver(target) : nullptr;
  return createBrush(brush, target, driver.get());
}

// The driver is used only for the colour lookup here and is not stored; BRUSHOBJ_pvGetRbrush finds
// it again from the target.
BRUSHOBJ* createBrush(const DeviceBrush& brush, SURFOBJ* target, const DeviceDriver* driver) {
  auto* object = brushes().spare.take();
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The object may have served an earlier brush, so every field is set again. A leftover tried
  // flag would stop the new brush from being realized, and a leftover pvRbrush would point to
  // freed memory.
  object->source = brush;
  object->target = target;
  object->realized = nullptr;
  object->tried = false;
  object->pvRbrush = nullptr;
  object->flColorType = 0;
  object->iSolidColor = kBrushNotSolid;
  if (brush.kind == DeviceBrush::Kind::Solid) {
    // The colour in the target's colours; an indexed device without it takes a pattern.
    const SurfaceColors colors = surfaceColors(target, driver);
    // Without an exact match iSolidColor stays kBrushNotSolid, as it does for the other kinds of
    // brush. The wanted colour can still be read through BRUSHOBJ_ulGetBrushColor.
    if (const auto pixel = exactColor(colors.palette(), brush.color)) object->iSolidColor = *pixel;
  }
  brushes().live.add(object);
  return object;
}

BRUSHOBJ* createSolidBrush(COLORREF color, SURFOBJ* target) {
  const auto driver = target != nullptr ? surfaceDriver(target) : nullptr;
  return createSolidBrush(color, target, driver.get());
}

BRUSHOBJ* createSolidBrush(COLORREF color, SURFOBJ* target, const DeviceDriver* driver) {
  DeviceBrush brush;
  brush.kind = DeviceBrush::Kind::Solid;
  brush.color = color;
  return createBrush(brush, target, driver);
}

void deleteBrush(BRUSHOBJ* brush) {
  // Removal from the live set decides who frees: a second delete of the same brush, or a foreign
  // pointer, finds nothing to remove and returns.
  if (brush == nullptr || !brushes().live.remove(brush)) return;
  auto* object = static_cast<EngineBrush*>(brush);
  EngFreeMem(object->realized);
  object->realized = nullptr;
  // Given back last, once its memory is released, because the pool may hand the object to the next
  // createBrush.
  brushes().spare.give(object);
}

const void* brushAllocation(BRUSHOBJ* brush) {
  EngineBrush* object = engineBrush(brush);
  return object != nullptr ? object->realized : nullptr;
}

const DeviceBrush* brushSource(BRUSHOBJ* brush) {
  EngineBrush* object = engineBrush(brush);
  return object != nullptr ? &object->source : nullptr;
}

}  // namespace pallux::engine

PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG cj) {
  auto* object = pallux::engine::engineBrush(brush);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The new block is obtained before the old one is freed, so a failed allocation leaves the
  // previous one in place.
  void* memory = EngAllocMem(FL_ZERO_MEMORY, cj, 0);
  if (memory == nullptr) return nullptr;
  // A driver that allocates twice keeps the last allocation.
  EngFreeMem(object->realized);
  object->realized = memory;
  // The old block may have been published here and is now gone. BRUSHOBJ_pvGetRbrush sets the
  // pointer again after DrvRealizeBrush succeeds.
  object->pvRbrush = nullptr;
  return memory;
}

PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
  if (brush == nullptr) return nullptr;
  if (brush->pvRbrush != nullptr) return brush->pvRbrush;
  auto* object = pallux::engine::engineBrush(brush);
  if (object == nullptr || object->tried) return nullptr;
  // Set before any work, so a failure is not retried on every use, and a driver that calls back in
  // from DrvRealizeBrush gets null instead of endless recursion.
  object->tried = true;
  using Kind = pallux::engine::DeviceBrush::Kind;
  const auto& source = object->source;
  if (source.kind != Kind::Hatch && source.kind != Kind::Pattern) return nullptr;
  auto driver = pallux::engine::surfaceDriver(object->target);
  auto realize = driver == nullptr
                     ? nullptr
                     : reinterpret_cast<PFN_DrvRealizeBrush>(
                           pallux::engine::driverFunction(*driver, INDEX_DrvRealizeBrush));
  if (realize == nullptr) return nullptr;

  const bool hatch = source.kind == Kind::Hatch;
  HSURF pattern = pallux::engine::patternSurface(source);
  if (pattern == nullptr) return nullptr;
  pallux::engine::SurfaceColors from;
  if (hatch) {
    from.mode = PAL_INDEXED;
    // The order follows the cell's bits: index 0 is the background and index 1 the line colour.
    from.colors = {source.background & 0xFFFFFF, source.color & 0xFFFFFF};
  } else {
    from = pallux::engine::patternColors(source);
  }
  const pallux::engine::SurfaceColors to = pallux::engine::surfaceColors(object->target);
  XLATEOBJ* xlate = pallux::engine::createXlate(from.palette(), to.palette());
  // A hatch's mask marks its lines (1) from its background (0), which a transparent
  // background leaves alone.
  HSURF mask = hatch ? pallux::engine::hatchMask(source.hatch) : nullptr;
  // Pattern, mask and translation exist only for the length of the call. A driver must copy what
  // it needs into the memory it gets from BRUSHOBJ_pvAllocRbrush.
  SURFOBJ* so = EngLockSurface(pattern);
  SURFOBJ* maskSo = mask != nullptr ? EngLockSurface(mask) : nullptr;
  const BOOL ok = realize(brush, object->target, so, maskSo, xlate,
                          hatch ? source.hatch : pallux::engine::kHatchPattern);
  EngUnlockSurface(so);
  EngDeleteSurface(pattern);
  if (mask != nullptr) {
    EngUnlockSurface(maskSo);
    EngDeleteSurface(mask);
  }
  pallux::engine::deleteXlate(xlate);
  // Both success and an allocation are needed. Memory from a driver that then failed is not
  // published, but stays with the brush until deleteBrush frees it.
  if (ok && object->realized != nullptr) brush->pvRbrush = object->realized;
  return brush->pvRbrush;
}

ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush) {
  if (brush == nullptr) return 0xFFFFFFFF;
  const auto* source = pallux::engine::brushSource(brush);
  // A BRUSHOBJ the engine does not know has no source record, so its own solid colour is the
  // answer.
  if (source == nullptr) return brush->iSolidColor;
  if (source->kind == pallux::engine::DeviceBrush::Kind::Null) return 0xFFFFFFFF;
  return source->color & 0xFFFFFF;
}
