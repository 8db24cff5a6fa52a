// What the printer device contexts (platform/gdi) need of the engine beyond the driver
// services: engine devices (HDEV) tied to the driver's PDEV, and a surface's state.
#pragma once

#include <vector>

#include "platform/engine/winddi.h"

namespace pallux::engine {

// A new engine device; its driver PDEV is set once DrvEnablePDEV returned it.
PALLUX_API HDEV createDevice();
PALLUX_API void setDevicePdev(HDEV hdev, DHPDEV pdev);
// The driver's PDEV of a device; null for none.
PALLUX_API DHPDEV devicePdev(HDEV hdev);
PALLUX_API void deleteDevice(HDEV hdev);
// The driver behind a device: its entry points (for the drawing calls its surfaces hook), its
// graphics capabilities and palette (DEVINFO) and its style steps (GDIINFO). Set once the PDEV
// is enabled.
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

}  // namespace pallux::engine
