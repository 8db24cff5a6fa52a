// The engine's own workings, shared by its files and its tests: engine devices (HDEV) tied to
// the driver's PDEV, a surface's state, the page records of banding and the fonts made for a
// device.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/driver_table.h"
#include "platform/engine/winddi.h"

namespace pallux::engine {

// A new engine device; its driver PDEV is set once DrvEnablePDEV returned it.
PALLUX_API HDEV createDevice();
PALLUX_API void setDevicePdev(HDEV hdev, DHPDEV pdev);
// The driver's PDEV of a device; null for none.
PALLUX_API DHPDEV devicePdev(HDEV hdev);
PALLUX_API void deleteDevice(HDEV hdev);
// The driver behind a device: its entry points (the driver module's table, for the drawing
// calls its surfaces hook), its graphics capabilities and palette (DEVINFO) and its style steps
// (GDIINFO). Set once the PDEV is enabled.
PALLUX_API void setDeviceDriver(HDEV hdev, std::shared_ptr<const DriverTable> functions,
                                const DEVINFO& devinfo, const GDIINFO& gdi);
// The same for a driver hosted without a module (a table of the caller's).
PALLUX_API void setDeviceDriver(HDEV hdev, const DRVFN* functions, ULONG count,
                                const DEVINFO& devinfo, const GDIINFO& gdi);
// The mode and colours of an engine palette; false for an unknown handle.
PALLUX_API bool paletteContents(HPALETTE palette, ULONG& mode, std::vector<ULONG>& colors);

struct SurfaceState {
  bool valid = false;
  HDEV hdev = nullptr;
  FLONG hooks = 0;
  bool banding = false;
};
PALLUX_API SurfaceState surfaceState(HSURF surface);

// Live engine objects, for leak checks in tests.
PALLUX_API std::size_t liveSurfaces();
PALLUX_API std::size_t livePalettes();

// The font objects the text calls on a device's surfaces made: the driver's DrvDestroyFont
// (when it has one) is called for each, then they are freed. Called before the driver's PDEV
// goes.
PALLUX_API void releaseDeviceFonts(HDEV device);

// Banding: the page's recorded calls are replayed on the band surface with the band's origin,
// around the printer device's band loop.
PALLUX_API void beginPageRecord(SURFOBJ* surface);
PALLUX_API BOOL replayPageRecord(SURFOBJ* surface, POINTL bandOrigin);
PALLUX_API void endPageRecord(SURFOBJ* surface);

}  // namespace pallux::engine
