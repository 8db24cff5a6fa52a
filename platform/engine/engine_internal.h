// The engine's own workings, shared by its files and its tests: engine devices (HDEV) tied to
// the driver's PDEV, a surface's state, the page records of banding and the fonts made for a
// device.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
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

// What the engine's halftoning knows of a picture it made: where its pixels are, which rows are
// copies of the row above and which runs of pixels copies of their first pixel. Kept with the
// picture's surface and freed with it.
struct HalftonePicture {
  BYTE* scan0 = nullptr;
  LONG delta = 0;
  LONG rows = 0;
  LONG width = 0;
  ULONG uniq = 0;  // the surface's iUniq once the picture was made
  std::vector<char> rowsLikeAbove;  // nonzero where a row is a copy of the row above
  std::vector<int> starts;  // where each run of like pixels begins, then the width; none dithered
};
PALLUX_API void setHalftonePicture(HSURF surface, std::shared_ptr<const HalftonePicture> picture);
// Null for a surface that is not a halftoned picture.
PALLUX_API std::shared_ptr<const HalftonePicture> halftonePicture(HSURF surface);

// Memory a surface keeps for the pictures the engine halftones onto it: a fresh block for each
// picture costs a page fault per page of it. One picture holds it at a time; one halftoned while
// it is held (a driver halftoning inside its copy), or larger than is worth keeping, gets none.
class HalftoneScratch {
 public:
  static constexpr std::size_t kKeepBytes = std::size_t{32} << 20;
  // The kept memory, grown to `size` bytes, until given back; null when there is none to give.
  BYTE* take(std::size_t size) {
    std::lock_guard lock(mutex_);
    if (taken_ || size == 0 || size > kKeepBytes) return nullptr;
    if (size_ < size) {
      memory_.reset();
      memory_.reset(new (std::nothrow) BYTE[size]);
      size_ = memory_ != nullptr ? size : 0;
      if (memory_ == nullptr) return nullptr;
    }
    taken_ = true;
    return memory_.get();
  }
  void giveBack() {
    std::lock_guard lock(mutex_);
    taken_ = false;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<BYTE[]> memory_;
  std::size_t size_ = 0;
  bool taken_ = false;
};
// The memory `surface` keeps for its halftones, alive while either is; null for no surface.
PALLUX_API std::shared_ptr<HalftoneScratch> halftoneScratch(HSURF surface);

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
