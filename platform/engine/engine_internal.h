// What the printer device contexts (platform/gdi) need of the engine beyond the driver
// services: engine devices (HDEV) tied to the driver's PDEV, and a surface's state.
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::engine {

// A new engine device; its driver PDEV is set once DrvEnablePDEV returned it.
PALLUX_API HDEV createDevice();
PALLUX_API void setDevicePdev(HDEV hdev, DHPDEV pdev);
PALLUX_API void deleteDevice(HDEV hdev);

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
