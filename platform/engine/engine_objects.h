// The engine's own objects behind the records a driver sees (PATHOBJ, CLIPOBJ, BRUSHOBJ,
// XFORMOBJ, LINEATTRS), made for one drawing call and freed after it. The renderers and the
// call router build them here; tests use them to check the enumeration contracts.
#pragma once

#include <QPainterPath>
#include <QPen>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_image.h"
#include "platform/engine/driver_table.h"
#include "platform/engine/engine_draw.h"

namespace pallux::engine {

// ---- Devices: what the engine knows of the driver behind a device ----

struct DeviceDriver {
  std::shared_ptr<const DriverTable> functions;  // the driver module's table
  FLONG graphicsCaps = 0;                        // DEVINFO.flGraphicsCaps
  // The device's palette (DEVINFO.hpalDefault): PAL_RGB, or PAL_INDEXED with its colours.
  ULONG paletteMode = PAL_RGB;
  std::vector<ULONG> paletteColors;
  // Style units per pixel of cosmetic pens (GDIINFO.xStyleStep / denStyleStep).
  LONG styleStep = 1;
  LONG styleDenominator = 1;
  // The format the engine halftones to for the device (DEVINFO.iDitherFormat); 0 when unset.
  ULONG ditherFormat = 0;
};
// The driver of the device a surface is associated with; null when there is none.
PALLUX_API std::shared_ptr<const DeviceDriver> surfaceDriver(const SURFOBJ* surface);
PALLUX_API PFN driverFunction(const DeviceDriver& driver, ULONG index);

// The colours of a surface's pixels: the device's palette for a device's surface, else the
// format's own (1 bit black and white, 4 bits the 16 standard colours, 8 bits a 6x6x6 cube
// and grays, 16 bits 5-6-5, 24 and 32 bits blue, green, red bytes).
struct SurfaceColors {
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colors;  // PAL_INDEXED entries or PAL_BITFIELDS masks
  XlatePalette palette() const {
    return {mode, colors.empty() ? nullptr : colors.data(), static_cast<ULONG>(colors.size())};
  }
};
PALLUX_API SurfaceColors surfaceColors(const SURFOBJ* surface);
// The same for a caller that has looked the surface's driver up already.
SurfaceColors surfaceColors(const SURFOBJ* surface, const DeviceDriver* driver);

// ---- Paths ----

// A path made from a device path, its Bezier curves flattened to lines when flatten is set.
// Null with ERROR_INVALID_PARAMETER when the path is malformed (a figure not starting with a
// move, Bezier points not in threes, types and points of different lengths).
PALLUX_API PATHOBJ* createPath(const DevicePath& path, bool flatten = false);
// The points of a path made here (null for any other PATHOBJ).
PALLUX_API const DevicePath* pathPoints(PATHOBJ* path);
// A copy of the path moved by (dx, dy) device pixels.
PALLUX_API DevicePath offsetPath(const DevicePath& path, LONG dx, LONG dy);

// The Qt path of a device path (28.4 points to device pixels, Beziers as cubic curves).
PALLUX_API QPainterPath qtPath(const DevicePath& path);

// ---- Clips ----

// The clip of a call on a surface of `size`: the region cut to the surface (the whole surface
// when none is given). Trivial when it covers the whole surface, one rectangle, or complex.
PALLUX_API CLIPOBJ* createClip(const std::optional<QRegion>& region, SIZEL size);
PALLUX_API void deleteClip(CLIPOBJ* clip);
// The region of a clip: made here, its region; any other clip: its bounds.
PALLUX_API QRegion clipRegion(CLIPOBJ* clip);

// ---- Transforms and line attributes ----

PALLUX_API XFORMOBJ* createXform(const float m[4]);
PALLUX_API void deleteXform(XFORMOBJ* xform);

// LINEATTRS from a device pen, with the storage of its style array.
struct LineAttrs {
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
};
// Geometric widths and dashes are handed over in world units: the device values divided by the
// transform's first scale factor (penScale), which the driver multiplies them by again.
PALLUX_API void fillLineAttrs(const DevicePen& pen, const float xform[4], LineAttrs& out);
// |M11|, or |M21| when M11 is 0; 1 when both are 0.
PALLUX_API float penScale(const float xform[4]);

// The Qt pen of line attributes in device pixels (geometric widths and dashes times the
// transform's scale; cosmetic pens one pixel wide, their dashes in the device's style units).
PALLUX_API QPen painterPen(SURFOBJ* surface, XFORMOBJ* xform, const LINEATTRS& line);

// ---- Brushes ----

// The brush object of a call drawing on target: iSolidColor is the colour in the target's
// colours when the brush is one solid colour the device has, else kBrushNotSolid (the driver
// realizes it through DrvRealizeBrush on first use, once per object).
PALLUX_API BRUSHOBJ* createBrush(const DeviceBrush& brush, SURFOBJ* target);
PALLUX_API void deleteBrush(BRUSHOBJ* brush);
// A solid-colour brush object (pens stroke with their colour).
PALLUX_API BRUSHOBJ* createSolidBrush(COLORREF color, SURFOBJ* target);
// The same two for a caller that has looked the target's driver up already.
BRUSHOBJ* createBrush(const DeviceBrush& brush, SURFOBJ* target, const DeviceDriver* driver);
BRUSHOBJ* createSolidBrush(COLORREF color, SURFOBJ* target, const DeviceDriver* driver);
// The driver's last allocation for a brush object made here (BRUSHOBJ_pvAllocRbrush), null when
// none; for checking what a driver realized.
PALLUX_API const void* brushAllocation(BRUSHOBJ* brush);
// The device brush of a brush object made here, null for any other.
PALLUX_API const DeviceBrush* brushSource(BRUSHOBJ* brush);

// Standard hatch cells: 8 rows of 8 pixels, most significant bit leftmost, 1 bits are the
// hatch lines.
PALLUX_API const BYTE* hatchCell(ULONG hatch);

// The colour of pixel x of a pattern brush's row: through its palette, 16 bits as 5-6-5, 24
// and 32 bits as blue, green, red bytes; a 1-bit pattern without a palette takes the brush's
// colour for 0 bits and its background for 1 bits.
PALLUX_API COLORREF patternColor(const DeviceBrush& brush, const BYTE* row, LONG x);
// The binary mix (R2_BLACK 1 .. R2_WHITE 16) of a ROP3 that reads no source, else 0.
PALLUX_API ULONG patternMix(ULONG rop3);

// Owners for the objects above.
struct ObjectDeleter {
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
  void operator()(CLIPOBJ* p) const { deleteClip(p); }
  void operator()(XFORMOBJ* p) const { deleteXform(p); }
  void operator()(BRUSHOBJ* p) const { deleteBrush(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectDeleter>;

}  // namespace pallux::engine
