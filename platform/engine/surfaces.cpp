// Engine surfaces: bitmaps the engine owns (or that use the caller's memory) and device
// surfaces the driver draws itself, tied to an engine device with the calls the driver hooks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/engine/engine_draw.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"

namespace {

// The record behind a surface handle. The SURFOBJ sits inside it, so a SURFOBJ pointer is good
// only while a shared_ptr keeps the whole record alive: the one in the handle table, or one held
// by a lock.
struct Surface {
  SURFOBJ so{};
  std::unique_ptr<BYTE[]> bits;  // engine-owned memory (none for device surfaces and user memory)
  HDEV hdev = nullptr;
  FLONG hooks = 0;
  bool banding = false;
  // What repeats in the picture, when the engine's halftoning made it.
  std::shared_ptr<const pallux::engine::HalftonePicture> picture;
  // The memory of the pictures the engine halftones onto the surface.
  pallux::engine::HalftoneScratch scratch;
};

// What an HDEV stands for. The driver stays null until setDeviceDriver runs, and is replaced as a
// whole, so a caller still holding the earlier one keeps a consistent set.
struct Device {
  DHPDEV pdev = nullptr;
  std::shared_ptr<const pallux::engine::DeviceDriver> driver;
};

// Handle ranges of their own, so a handle of the wrong kind does not resolve.
pallux::base::HandleTable<Surface>& surfaces() {
  static pallux::base::HandleTable<Surface> table(0x50000000u);
  return table;
}
pallux::base::HandleTable<Device>& devices() {
  static pallux::base::HandleTable<Device> table(0x52000000u);
  return table;
}

// Locked surfaces stay alive until unlocked, even when deleted meanwhile.
std::mutex& lockMutex() {
  static std::mutex m;
  return m;
}
// One entry per EngLockSurface call, not per surface: a surface locked twice has two entries and
// needs two unlocks.
std::unordered_multimap<SURFOBJ*, std::shared_ptr<Surface>>& locks() {
  static std::unordered_multimap<SURFOBJ*, std::shared_ptr<Surface>> map;
  return map;
}

// A handle too wide for 32 bits gives 0, which the lookups treat as no handle; cutting it short
// could make it match another object's entry.
template <typename H>
std::uint32_t handleValue(H handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}
template <typename H>
H toHandle(std::uint32_t value) {
  return reinterpret_cast<H>(static_cast<std::uintptr_t>(value));
}

std::shared_ptr<Surface> findSurface(HSURF handle) {
  std::uint32_t value = handleValue(handle);
  return value == 0 ? nullptr : surfaces().get(value);
}

std::shared_ptr<Device> findDevice(HDEV handle) {
  std::uint32_t value = handleValue(handle);
  return value == 0 ? nullptr : devices().get(value);
}

// Fills pixels left up to but not including right, lowest byte of the colour first: 0x204080 at 24
// bits is stored as 80 40 20. The caller must have clipped the range to the row.
void fillPixels(BYTE* row, LONG left, LONG right, ULONG bpp, ULONG color) {
  if (bpp >= 8) {
    std::size_t bytes = bpp / 8;
    for (LONG x = left; x < right; ++x)
      for (std::size_t b = 0; b < bytes; ++b)
        row[x * bytes + b] = static_cast<BYTE>(color >> (8 * b));
    return;
  }
  // 1 and 4 bits per pixel: the first pixel in the high bits of a byte.
  ULONG mask = (1u << bpp) - 1;
  ULONG value = color & mask;
  for (LONG x = left; x < right; ++x) {
    std::size_t bit = static_cast<std::size_t>(x) * bpp;
    // Counts from the high end of the byte. At 4 bits, pixel 3 starts at bit 12, so it lies in
    // byte 1 with shift 8 - 4 - 4 = 0, the low half; pixel 2 gets shift 4, the high half.
    unsigned shift = static_cast<unsigned>(8 - bpp - bit % 8);
    BYTE& byte = row[bit / 8];
    byte = static_cast<BYTE>((byte & ~(mask << shift)) | (value << shift));
  }
}

}  // namespace

HBITMAP WINAPI EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits) {
  ULONG bpp = BitsPerPixelOfFormat(format);
  if (bpp == 0 || size.cx <= 0 || size.cy <= 0 || width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Bytes that just hold a row, against the stride, which is padded to 4 bytes when the caller
  // gives no width. 37 pixels at 1 bit need 5 bytes and get a stride of 8.
  std::uint64_t minimum = (static_cast<std::uint64_t>(size.cx) * bpp + 7) / 8;
  std::uint64_t stride = width != 0 ? static_cast<std::uint64_t>(width)
                                    : (static_cast<std::uint64_t>(size.cx) * bpp + 31) / 32 * 4;
  // Worked out in 64 bits so the range check below sees the true product instead of a wrapped one.
  std::uint64_t total = stride * static_cast<std::uint64_t>(size.cy);
  // The scan line must hold a row, and the size must fit the record's 32-bit fields.
  if (stride < minimum || stride > 0x7FFFFFFF || total > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto surface = std::make_shared<Surface>();
  BYTE* memory = static_cast<BYTE*>(bits);
  // Memory passed in by the caller is used as it is: neither cleared nor freed with the surface,
  // so it must outlive it.
  if (memory == nullptr) {
    // A caller that writes every pixel itself is spared the zeroing.
    const auto n = static_cast<std::size_t>(total);
    surface->bits.reset((flags & BMF_NOZEROINIT) != 0 ? new (std::nothrow) BYTE[n]
                                                      : new (std::nothrow) BYTE[n]());
    if (surface->bits == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    memory = surface->bits.get();
  }
  SURFOBJ& so = surface->so;
  so.sizlBitmap = size;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = memory;
  bool topDown = (flags & BMF_TOPDOWN) != 0;
  // Without BMF_TOPDOWN the top row is the last one in memory and the step between rows is
  // negative. With a stride of 8 and 3 rows, pvScan0 is memory + 16, and row 2 lands on memory +
  // 0.
  so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  so.pvScan0 = topDown ? memory : memory + (size.cy - 1) * stride;
  so.iUniq = 1;
  so.iBitmapFormat = format;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(flags & BMF_TOPDOWN);
  // The handle exists only once the record is in the table, so hsurf is filled in afterwards. The
  // bitmap and surface handles are the same number.
  std::uint32_t value = surfaces().add(surface);
  so.hsurf = toHandle<HSURF>(value);
  return toHandle<HBITMAP>(value);
}

// Leaves pvScan0 and the other memory fields null or zero, since the driver does the drawing; code
// that touches pixels has to test for that.
HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat) {
  if (BitsPerPixelOfFormat(formatCompat) == 0 || size.cx <= 0 || size.cy <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto surface = std::make_shared<Surface>();
  SURFOBJ& so = surface->so;
  so.dhsurf = dhsurf;
  so.sizlBitmap = size;
  so.iUniq = 1;
  so.iBitmapFormat = formatCompat;
  so.iType = STYPE_DEVICE;
  HSURF handle = toHandle<HSURF>(surfaces().add(surface));
  so.hsurf = handle;
  return handle;
}

// Both handles are resolved before anything is written, so a failure leaves the surface as it was.
// The pdev is copied here: a later setDevicePdev does not reach surfaces already associated.
BOOL WINAPI EngAssociateSurface(HSURF handle, HDEV hdev, FLONG hooks) {
  auto surface = findSurface(handle);
  auto device = findDevice(hdev);
  if (!surface || !device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  surface->hdev = hdev;
  surface->hooks = hooks;
  surface->so.hdev = hdev;
  surface->so.dhpdev = device->pdev;
  return TRUE;
}

BOOL WINAPI EngMarkBandingSurface(HSURF handle) {
  auto surface = findSurface(handle);
  if (!surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  surface->banding = true;
  return TRUE;
}

// Drops only the table's reference. The handle stops resolving at once, but a locked surface keeps
// its memory until the last unlock.
BOOL WINAPI EngDeleteSurface(HSURF handle) {
  std::uint32_t value = handleValue(handle);
  if (value == 0 || !surfaces().remove(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

SURFOBJ* WINAPI EngLockSurface(HSURF handle) {
  auto surface = findSurface(handle);
  if (!surface) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(lockMutex());
  locks().emplace(&surface->so, surface);
  return &surface->so;
}

void WINAPI EngUnlockSurface(SURFOBJ* so) {
  if (so == nullptr) return;
  std::shared_ptr<Surface> last;  // released outside the lock
  // Declared after last, so it is destroyed first: the mutex is free again before the record, and
  // perhaps its pixels, are released.
  std::lock_guard lock(lockMutex());
  // Any entry for this pointer will do, as they all hold the same record. A pointer that was never
  // locked is ignored.
  auto it = locks().find(so);
  if (it == locks().end()) return;
  last = std::move(it->second);
  locks().erase(it);
}

BOOL WINAPI EngEraseSurface(SURFOBJ* so, RECTL* rect, ULONG color) {
  if (so == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Surfaces without pixels in memory report success with nothing drawn.
  if (so->iType != STYPE_BITMAP || so->pvScan0 == nullptr) return TRUE;
  ULONG bpp = BitsPerPixelOfFormat(so->iBitmapFormat);
  if (bpp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Clips to the bitmap, with right and bottom exclusive. A rectangle that ends up empty or
  // inverted fills no pixel.
  LONG left = std::max<LONG>(rect->left, 0);
  LONG top = std::max<LONG>(rect->top, 0);
  LONG right = std::min<LONG>(rect->right, so->sizlBitmap.cx);
  LONG bottom = std::min<LONG>(rect->bottom, so->sizlBitmap.cy);
  for (LONG y = top; y < bottom && left < right; ++y) {
    // lDelta may be negative, so the offset is signed and wide; bottom-up rows are reached by
    // stepping back through memory.
    BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta;
    fillPixels(row, left, right, bpp, color);
  }
  // A new iUniq marks the content as changed, so what was known of the old pixels, such as
  // halftone repeats, no longer applies. It rises even when nothing was filled.
  ++so->iUniq;
  return TRUE;
}

// A request for 0 bytes still gets one, so null always means failure. Release the block with
// EngFreeMem; the third argument is ignored.
PVOID WINAPI EngAllocMem(ULONG flags, ULONG cjMemSize, ULONG) {
  std::size_t size = cjMemSize == 0 ? 1 : cjMemSize;
  void* memory = (flags & FL_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

void WINAPI EngFreeMem(PVOID memory) {
  std::free(memory);
}

namespace pallux::engine {

HDEV createDevice() {
  return toHandle<HDEV>(devices().add(std::make_shared<Device>()));
}

void setDevicePdev(HDEV hdev, DHPDEV pdev) {
  if (auto device = findDevice(hdev)) device->pdev = pdev;
}

DHPDEV devicePdev(HDEV hdev) {
  auto device = findDevice(hdev);
  return device ? device->pdev : nullptr;
}

void setDeviceDriver(HDEV hdev, std::shared_ptr<const DriverTable> functions,
                     const DEVINFO& devinfo, const GDIINFO& gdi) {
  auto device = findDevice(hdev);
  if (!device) return;
  auto driver = std::make_shared<DeviceDriver>();
  driver->functions = std::move(functions);
  driver->graphicsCaps = devinfo.flGraphicsCaps;
  driver->ditherFormat = devinfo.iDitherFormat;
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colors;
  // Only an indexed palette is recorded; for any other the driver record keeps its default palette
  // fields.
  if (paletteContents(devinfo.hpalDefault, mode, colors) && mode == PAL_INDEXED) {
    driver->paletteMode = mode;
    driver->paletteColors = std::move(colors);
  }
  // Both values must be positive, otherwise the default pair stays; taking one without the other
  // would mix two ratios.
  if (gdi.xStyleStep > 0 && gdi.denStyleStep > 0) {
    driver->styleStep = gdi.xStyleStep;
    driver->styleDenominator = gdi.denStyleStep;
  }
  device->driver = std::move(driver);
}

// Looks the device up by handle each time, so a surface whose device has been deleted gets null
// rather than a stale driver.
std::shared_ptr<const DeviceDriver> surfaceDriver(const SURFOBJ* so) {
  if (so == nullptr) return nullptr;
  auto device = findDevice(so->hdev);
  return device ? device->driver : nullptr;
}

void setDeviceDriver(HDEV hdev, const DRVFN* functions, ULONG count, const DEVINFO& devinfo,
                     const GDIINFO& gdi) {
  setDeviceDriver(hdev, std::make_shared<const DriverTable>(functions, count), devinfo, gdi);
}

PFN driverFunction(const DeviceDriver& driver, ULONG index) {
  return driver.functions ? (*driver.functions)[index] : nullptr;
}

void deleteDevice(HDEV hdev) {
  // Fonts go first, while the handle still resolves to its device.
  releaseDeviceFonts(hdev);
  if (std::uint32_t value = handleValue(hdev); value != 0) devices().remove(value);
}

SurfaceState surfaceState(HSURF handle) {
  auto surface = findSurface(handle);
  if (!surface) return {};
  return {true, surface->hdev, surface->hooks, surface->banding};
}

// Replaces the earlier picture; passing null clears it. An unknown handle is ignored.
void setHalftonePicture(HSURF handle, std::shared_ptr<const HalftonePicture> picture) {
  if (auto surface = findSurface(handle)) surface->picture = std::move(picture);
}

std::shared_ptr<const HalftonePicture> halftonePicture(HSURF handle) {
  auto surface = findSurface(handle);
  return surface ? surface->picture : nullptr;
}

std::shared_ptr<HalftoneScratch> halftoneScratch(HSURF handle) {
  auto surface = findSurface(handle);
  // The pointer leads to the scratch but shares ownership of the whole surface, so the scratch
  // stays valid for its holder even if the surface is deleted meanwhile.
  return surface ? std::shared_ptr<HalftoneScratch>(surface, &surface->scratch) : nullptr;
}

// Counts the handle table only: a surface deleted while locked is still in memory but no longer
// counted.
std::size_t liveSurfaces() {
  return surfaces().size();
}

}  // namespace pallux::engine
