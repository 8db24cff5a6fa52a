// Engine palettes: indexed colour tables, bit-field masks, or plain RGB/BGR.
#include <memory>
#include <vector>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"

namespace {

// PAL_RGB and PAL_BGR palettes leave the vector empty, since their mode alone fixes the layout.
struct Palette {
  ULONG mode = 0;
  std::vector<ULONG> colors;  // the entries (indexed) or the three masks (bit fields)
};

pallux::base::HandleTable<Palette>& palettes() {
  static pallux::base::HandleTable<Palette> table(0x51000000u);
  return table;
}

}  // namespace

// Arguments are checked before anything enters the table, so a failed call leaves no handle
// behind. Indexed entries are copied, and the caller may free its array afterwards.
HPALETTE WINAPI EngCreatePalette(ULONG mode, ULONG cColors, ULONG* colors, FLONG flRed,
                                 FLONG flGreen, FLONG flBlue) {
  auto palette = std::make_shared<Palette>();
  palette->mode = mode;
  switch (mode) {
    case PAL_INDEXED:
      // 65536 entries is the most an index of 16 bits can reach.
      if (cColors == 0 || cColors > 65536 || colors == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      palette->colors.assign(colors, colors + cColors);
      break;
    case PAL_BITFIELDS:
      // The masks are kept in red, green, blue order; cColors and colors are ignored for this
      // mode.
      palette->colors = {flRed, flGreen, flBlue};
      break;
    case PAL_RGB:
    case PAL_BGR:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  return reinterpret_cast<HPALETTE>(static_cast<std::uintptr_t>(palettes().add(palette)));
}

BOOL WINAPI EngDeletePalette(HPALETTE handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  // The table is keyed by 32 bits: without the upper test a wider handle such as 0x151000001 would
  // be cut to 0x51000001 and could delete another palette.
  if (value == 0 || value > 0xFFFFFFFFu || !palettes().remove(static_cast<std::uint32_t>(value))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

namespace pallux::engine {

// Hands back copies, so the result outlives the palette. On false both outputs keep their old
// values.
bool paletteContents(HPALETTE handle, ULONG& mode, std::vector<ULONG>& colors) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  auto palette = palettes().get(static_cast<std::uint32_t>(value));
  if (!palette) return false;
  mode = palette->mode;
  colors = palette->colors;
  return true;
}

std::size_t livePalettes() {
  return palettes().size();
}

}  // namespace pallux::engine
