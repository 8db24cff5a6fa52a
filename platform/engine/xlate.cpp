// Colour translation objects. The object a driver sees is the public record; the engine keeps
// both palettes behind it so that single colours and the source palette can be asked for.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi_image.h"

namespace {

// One palette of a translation: 0x00BBGGRR entries for PAL_INDEXED, the red, green and blue masks
// in that order for PAL_BITFIELDS, and no colors for the other modes.
struct Side {
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colors;
};

// Drivers hold a pointer to the XLATEOBJ base. pulXlate points into vector, so vector must not be
// resized once createXlate has published it.
struct EngineXlate : XLATEOBJ {
  Side source;
  Side destination;
  std::vector<ULONG> vector;
};

// Only objects made here carry the palettes; anything else is read through its public fields.
std::mutex& liveLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_set<const XLATEOBJ*>& live() {
  static std::unordered_set<const XLATEOBJ*> set;
  return set;
}

// The address is looked up before the cast, so null or a record made elsewhere gives null. The
// lock covers the lookup only; the object must outlive the use of the result.
EngineXlate* engineObject(XLATEOBJ* xlate) {
  std::lock_guard<std::mutex> guard(liveLock());
  return live().count(xlate) != 0 ? static_cast<EngineXlate*>(xlate) : nullptr;
}

// Position and width of a bit-field mask.
void maskShape(ULONG mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  // Without this return the loop below would never end, as no shift brings up a set bit. Callers
  // read bits == 0 as an absent field.
  if (mask == 0) return;
  while ((mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  // Counts the lowest run of ones: mask 0xF800 gives shift 11 and bits 5.
  while ((mask & 1u) != 0) {
    mask >>= 1;
    ++bits;
  }
}

// Scales a field to 0..255, rounding down: 0x8000 under mask 0xF800 is 16 of 31, and 16 * 255 / 31
// gives 131.
ULONG fieldTo8(ULONG value, ULONG mask) {
  int shift = 0;
  int bits = 0;
  maskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const ULONG v = (value & mask) >> shift;
  // Shifting a 32-bit one by 32 is undefined, so a full-width mask gets its maximum directly.
  const ULONG max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
  return static_cast<ULONG>(static_cast<std::uint64_t>(v) * 255 / max);
}

// Reverse of fieldTo8, but the added 127 rounds to nearest: level 131 with mask 0xF800 gives (131
// * 31 + 127) / 255 = 16, shifted to 0x8000.
ULONG fieldFrom8(ULONG level, ULONG mask) {
  int shift = 0;
  int bits = 0;
  maskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const ULONG max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
  return static_cast<ULONG>((static_cast<std::uint64_t>(level) * max + 127) / 255) << shift;
}

// Its own inverse for 24-bit colours, so both directions of PAL_BGR use it: 0x112233 becomes
// 0x332211. The top byte is dropped.
ULONG swapRedBlue(ULONG c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A colour of this side as 0x00BBGGRR.
ULONG toRgb(const Side& side, ULONG value) {
  switch (side.mode) {
    case PAL_INDEXED:
      // An index past the palette reads as black instead of running off the entries.
      return value < side.colors.size() ? side.colors[value] & 0xFFFFFF : 0;
    case PAL_BGR:
      return swapRedBlue(value & 0xFFFFFF);
    case PAL_BITFIELDS:
      if (side.colors.size() < 3) return 0;
      return fieldTo8(value, side.colors[0]) | (fieldTo8(value, side.colors[1]) << 8) |
             (fieldTo8(value, side.colors[2]) << 16);
    default:
      return value & 0xFFFFFF;
  }
}

// The value of this side closest to a colour 0x00BBGGRR.
ULONG fromRgb(const Side& side, ULONG rgb) {
  switch (side.mode) {
    case PAL_INDEXED: {
      // Stays 0 when the palette is empty.
      ULONG best = 0;
      std::uint64_t bestDistance = UINT64_MAX;
      for (ULONG i = 0; i < side.colors.size(); ++i) {
        const ULONG c = side.colors[i];
        const auto d = [](ULONG a, ULONG b, int shift) {
          const auto x = static_cast<std::int64_t>((a >> shift) & 0xFF) -
                         static_cast<std::int64_t>((b >> shift) & 0xFF);
          return static_cast<std::uint64_t>(x * x);
        };
        const std::uint64_t distance = d(c, rgb, 0) + d(c, rgb, 8) + d(c, rgb, 16);
        // The strict comparison keeps the first of equally near entries, so duplicates resolve to
        // the lowest index.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
          if (distance == 0) break;
        }
      }
      return best;
    }
    case PAL_BGR:
      return swapRedBlue(rgb);
    case PAL_BITFIELDS:
      if (side.colors.size() < 3) return 0;
      return fieldFrom8(rgb & 0xFF, side.colors[0]) |
             fieldFrom8((rgb >> 8) & 0xFF, side.colors[1]) |
             fieldFrom8((rgb >> 16) & 0xFF, side.colors[2]);
    default:
      return rgb & 0xFFFFFF;
  }
}

// Order counts: two palettes with the same colours at different indexes still need translating.
bool sameSides(const Side& a, const Side& b) {
  return a.mode == b.mode && a.colors == b.colors;
}

// Copies the entries, so the caller's array need not outlive the call.
Side makeSide(const pallux::engine::XlatePalette& palette) {
  Side side;
  side.mode = palette.mode;
  // Bit fields take exactly three masks, whatever count says.
  const ULONG count = palette.mode == PAL_BITFIELDS ? 3 : palette.count;
  if ((palette.mode == PAL_INDEXED || palette.mode == PAL_BITFIELDS) && palette.colors != nullptr)
    side.colors.assign(palette.colors, palette.colors + count);
  return side;
}

}  // namespace

// Tries the cheapest way first: unchanged, then the table, then a conversion through 0x00BBGGRR
// using the palettes kept behind the object.
ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* xlate, ULONG color) {
  if (xlate == nullptr) return color;
  if ((xlate->flXlate & XO_TRIVIAL) != 0) return color;
  if ((xlate->flXlate & XO_TABLE) != 0 && xlate->pulXlate != nullptr)
    return color < xlate->cEntries ? xlate->pulXlate[color] : 0;
  EngineXlate* object = engineObject(xlate);
  if (object == nullptr) return color;
  return fromRgb(object->destination, toRgb(object->source, color));
}

ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* xlate, ULONG iPal, ULONG cPal, ULONG* pPal) {
  EngineXlate* object = engineObject(xlate);
  if (object == nullptr || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Side& side = iPal == XO_SRCPALETTE ? object->source : object->destination;
  // A palette without entries reports 0 and leaves the last error alone, unlike a bad argument.
  if (side.mode != PAL_INDEXED) return 0;
  const auto count = static_cast<ULONG>(side.colors.size());
  // A null buffer asks for the size; otherwise at most cPal entries are copied.
  if (pPal == nullptr) return count;
  const ULONG n = std::min(cPal, count);
  std::copy(side.colors.begin(), side.colors.begin() + n, pPal);
  return n;
}

ULONG* WINAPI XLATEOBJ_piVector(XLATEOBJ* xlate) {
  if (xlate == nullptr || (xlate->flXlate & XO_TABLE) == 0) return nullptr;
  return xlate->pulXlate;
}

namespace pallux::engine {

XLATEOBJ* createXlate(const XlatePalette& source, const XlatePalette& destination) {
  if ((source.mode == PAL_INDEXED || source.mode == PAL_BITFIELDS) && source.colors == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((destination.mode == PAL_INDEXED || destination.mode == PAL_BITFIELDS) &&
      destination.colors == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The parentheses zero the public fields, so flXlate stays 0 for a translation that is neither
  // trivial nor tabled, and XLATEOBJ_iXlate then computes each colour.
  auto* object = new (std::nothrow) EngineXlate();
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->source = makeSide(source);
  object->destination = makeSide(destination);
  object->iSrcType = static_cast<USHORT>(object->source.mode);
  object->iDstType = static_cast<USHORT>(object->destination.mode);
  if (sameSides(object->source, object->destination)) {
    object->flXlate = XO_TRIVIAL;
  } else if (object->source.mode == PAL_INDEXED) {
    // An indexed source translates through a vector, one destination value per entry.
    for (ULONG c : object->source.colors)
      object->vector.push_back(fromRgb(object->destination, c & 0xFFFFFF));
    object->flXlate = XO_TABLE;
    object->cEntries = static_cast<ULONG>(object->vector.size());
    // Taken only after the last push_back, since growth moves the storage.
    object->pulXlate = object->vector.data();
  }
  if (destination.mode == PAL_INDEXED && destination.count == 2) object->flXlate |= XO_TO_MONO;
  static std::uint32_t uniq = 0;
  {
    std::lock_guard<std::mutex> guard(liveLock());
    // The counter is shared by all threads, so it advances under the same lock as the
    // registration.
    object->iUniq = ++uniq;
    live().insert(object);
  }
  return object;
}

// Gives the palette's value for a colour only if that value converts back to the same colour. With
// a five-bit red mask, level 131 survives, while 130 also becomes 16, returns as 131 and yields
// nullopt.
std::optional<ULONG> exactColor(const XlatePalette& palette, ULONG rgb) {
  rgb &= 0xFFFFFF;
  // A palette without its entries translates nothing, as createXlate makes no object for it.
  if ((palette.mode == PAL_INDEXED || palette.mode == PAL_BITFIELDS) && palette.colors == nullptr)
    return rgb;
  const Side side = makeSide(palette);
  const ULONG value = fromRgb(side, rgb);
  if (toRgb(side, value) != rgb) return std::nullopt;
  return value;
}

void deleteXlate(XLATEOBJ* xlate) {
  if (xlate == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(liveLock());
    // Erasing first settles who may delete: a pointer not registered by createXlate, or already
    // removed, is left untouched.
    if (live().erase(xlate) == 0) return;
  }
  // The cast back lets the destructor release both palettes and the vector.
  delete static_cast<EngineXlate*>(xlate);
}

}  // namespace pallux::engine
