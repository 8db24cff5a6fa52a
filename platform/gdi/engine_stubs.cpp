// TEMPORARY until the engine's drawing lands: weak stand-ins so the device contexts link.
#include "platform/engine/engine_draw.h"

namespace pallux::engine {
__attribute__((weak)) BOOL drawOnSurface(SURFOBJ*, const DrawCall&) {
  return TRUE;
}
__attribute__((weak)) BOOL paintOnSurface(SURFOBJ*, const RECTL&, const std::optional<QRegion>&,
                                          const DeviceBrush&, POINTL, ULONG) {
  return TRUE;
}
__attribute__((weak)) void beginPageRecord(SURFOBJ*) {}
__attribute__((weak)) BOOL replayPageRecord(SURFOBJ*, POINTL) {
  return TRUE;
}
__attribute__((weak)) void endPageRecord(SURFOBJ*) {}
}  // namespace pallux::engine
