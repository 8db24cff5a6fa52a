// Logical palettes: CreatePalette, SelectPalette, RealizePalette, GetPaletteEntries. The devices
// here all show any colour, so realizing a palette maps every entry as it is; the selected
// palette is what DIB_PAL_COLORS colour tables index.
#include <algorithm>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"

using namespace pallux::gdi;

namespace {

constexpr WORD kPaletteVersion = 0x300;
constexpr WORD kMaxEntries = 1024;

// Gives null with ERROR_INVALID_HANDLE both for an unknown handle and for a handle of another
// object type, so callers test only for null and leave the error as it is.
std::shared_ptr<GdiObject> paletteObject(HPALETTE handle) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_PAL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  // The null test must come first, since the others read through the pointer. One to 1024 entries
  // pass; 0 and 1025 fail.
  if (palette == nullptr || palette->palVersion != kPaletteVersion || palette->palNumEntries == 0 ||
      palette->palNumEntries > kMaxEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<Palette>();
  p->entries.resize(palette->palNumEntries);
  // The entries follow the header in the caller's memory, so the caller must supply palNumEntries
  // of them; the copy lets it free the structure afterwards.
  std::memcpy(p->entries.data(), palette->palPalEntry,
              sizeof(PALETTEENTRY) * palette->palNumEntries);
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_PAL;
  object->palette = std::move(p);
  return reinterpret_cast<HPALETTE>(addObject(std::move(object)));
}

// The last argument is ignored. The handle selected before is returned, so the caller can select
// it back.
HPALETTE WINAPI SelectPalette(HDC handle, HPALETTE palette, BOOL) {
  auto object = paletteObject(palette);
  if (!object) return nullptr;
  return withDc(handle, static_cast<HPALETTE>(nullptr), [&](DeviceContext& dc) {
    auto old = reinterpret_cast<HPALETTE>(dc.state.paletteHandle);
    dc.state.paletteHandle = reinterpret_cast<HGDIOBJ>(palette);
    dc.state.palette = object->palette;
    return old;
  });
}

UINT WINAPI RealizePalette(HDC handle) {
  return withDc(handle, GDI_ERROR, [](DeviceContext& dc) {
    return static_cast<UINT>(dc.state.palette->entries.size());
  });
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  auto object = paletteObject(palette);
  if (!object) return 0;
  const auto& all = object->palette->entries;
  if (entries == nullptr) return static_cast<UINT>(all.size());
  // This test also keeps the unsigned subtraction below from wrapping. With 256 entries, start 250
  // and count 10, n is 6.
  if (start >= all.size()) return 0;
  const UINT n = std::min<UINT>(count, static_cast<UINT>(all.size()) - start);
  std::copy_n(all.begin() + start, n, entries);
  return n;
}
