// The font entry points through which the engine learns about the device fonts: their metrics,
// glyph sets, glyph and maximum extents at a transform, advance widths, and the font escapes
// (the name the printer knows a face by, the download of a whole face).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/core/driver_state.h"
#include "graphics/core/entry_points.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/core/phd_load.h"
#include "graphics/font/font_geometry.h"
#include "graphics/font/font_metrics.h"
#include "graphics/text/download.h"
#include "graphics/text/text.h"
#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/muldiv.h"
#include "platform/loader/module.h"
#include "platform/loader/resource.h"

namespace pallux::render {
namespace {

constexpr WORD kGlyphSetResourceType = 260;
constexpr ULONG kEscapeFaceName = 513;
constexpr ULONG kEscapeDownloadFace = 514;
constexpr ULONG kEscapeQuerySupport = 8;
constexpr ULONG kEscape256 = 256;
constexpr std::size_t kStoredNameLength = 64;

// Faces count from 1, so face 1 is fonts[0] and face 0 is refused. The number must fit both the
// list's count and the count held in the PDEV. The pointer is borrowed from the list and lasts no
// longer than it.
const DeviceFont* deviceFontAt(const PDEV* pdev, ULONG face) {
  const DeviceFontList* list = pdev->deviceFontList;
  if (list == nullptr || face < 1 || face > list->count || face > pdev->fonts.deviceFontCount)
    return nullptr;
  return &list->fonts[face - 1];
}

// The device font a font object stands for, null for any other font.
const DeviceFont* deviceFontOf(const PDEV* pdev, FONTOBJ* font) {
  // iFace is used as an index only when the device flag is set; for other fonts it says nothing
  // about this list.
  if (font == nullptr || (font->flFontType & FO_TYPE_DEVICE) == 0) return nullptr;
  return deviceFontAt(pdev, font->iFace);
}

// Notional point to 28.4 through the font's transform.
bool toFix(XFORMOBJ* xform, LONG x, LONG y, POINTL* out) {
  POINTL in{x, y};
  return XFORMOBJ_bApplyXform(xform, XF_LTOFX, 1, &in, out) != FALSE;
}

// Rounds to a whole pixel by adding half a pixel (8) and clearing the four fraction bits: 23
// becomes 16, 24 becomes 32. Halves go upward for negative values too, so -24 becomes -16.
LONG roundFix(LONG v) {
  return (v + 8) & ~LONG{15};
}

// The rounded 28.4 length of a mapped notional vector.
LONG fixLength(XFORMOBJ* xform, LONG x, LONG y) {
  // The length has lost the vector's direction, so a caller that needs a sign puts it back itself.
  // A failed transform counts as length 0.
  POINTL p{};
  if (!toFix(xform, x, y, &p)) return 0;
  return roundFix(IntHypot(p.x, p.y));
}

// XF_LTOL yields whole device units, unlike toFix, so these results must not be shifted down by 4.
POINTL toPixels(XFORMOBJ* xform, LONG x, LONG y) {
  POINTL in{x, y}, out{};
  XFORMOBJ_bApplyXform(xform, XF_LTOL, 1, &in, &out);
  return out;
}

// Handles below 256 index the record's own width table. Larger handles share one width, the
// maximum for DBCS fixed-pitch fonts and the average for others. The result is in notional units
// and still has to go through the transform.
LONG glyphAdvance(const IFIMETRICS* m, HGLYPH glyph) {
  if (glyph < 256) return IfiPrivate(m)->widths[glyph];
  return (m->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0 ? m->fwdMaxCharInc : m->fwdAveCharWidth;
}

bool scalable(const IFIMETRICS* m) {
  return (IfiRecordFlags(m) & kFontMetricScalable) != 0;
}

int resolutionOf(const PDEV* pdev) {
  return pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 600;
}

void fillDeviceMetrics(const PDEV* pdev, const IFIMETRICS* m, XFORMOBJ* xo, FD_DEVICEMETRICS* d) {
  *d = FD_DEVICEMETRICS{};
  const LONG em = m->fwdUnitsPerEm;
  POINTL base{}, side{};
  toFix(xo, em, 0, &base);
  toFix(xo, 0, -em, &side);
  const FLOATL baseLength = FloatHypot(FLOATL(base.x), FLOATL(base.y));
  const FLOATL sideLength = FloatHypot(FLOATL(side.x), FLOATL(side.y));
  // Unit vectors along the baseline and the side. A zero length skips the division and leaves the
  // zeros set by the reset above.
  if (baseLength > 0) d->pteBase = POINTE{base.x / baseLength, base.y / baseLength};
  if (sideLength > 0) d->pteSide = POINTE{side.x / sideLength, side.y / sideLength};
  // The em height in whole pixels; the shift loses nothing because roundFix has already cleared
  // the fraction.
  const LONG h = roundFix(IntHypot(side.x, side.y)) >> 4;
  const int res = resolutionOf(pdev);
  // Pixels to points: 100 pixels at 600 dpi give 12 points.
  const LONG points = MulDiv(h, 72, res);
  LONG leading = 0;
  const BYTE family = m->jWinPitchAndFamily;
  // Leading is worked out in points. With the 0x20 bit alone it is 2 up to 12 points, 3 at 13 and
  // 4 from 14; with neither bit it grows with the size, so 10 points on an em of 1000 give about
  // 2.
  if ((family & 0x10) != 0)
    leading = 2;
  else if ((family & 0x20) != 0)
    leading = points <= 12 ? 2 : points < 14 ? 3 : 4;
  else
    leading = em > 0 ? MulDiv(points, 196, em) : 0;
  const LONG top = m->rclFontBox.top, bottom = m->rclFontBox.bottom;
  // The part of the font box that exceeds the em, in pixels and never negative. With top 900,
  // bottom -300, em 1000 and h 100 it is 20.
  const LONG internal = em > 0 ? std::max<LONG>(MulDiv(top - em - bottom, h, em), 0) : 0;
  const bool dbcsFixed = (m->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
  const bool scales = scalable(m);
  // Leading goes from points to pixels, loses the internal part, and the factor 16 makes it 28.4.
  // At 600 dpi, 2 points are 17 pixels; with 5 internal that leaves 12, stored as 192.
  LONG external = (MulDiv(leading, res, 72) - internal) * 16;
  if (external < 0 || scales || dbcsFixed) external = 0;
  d->lNonLinearExtLeading = external;
  d->lNonLinearIntLeading = scales && !dbcsFixed ? 0 : internal * 16;
  const LONG cx = fixLength(xo, m->fwdMaxCharInc, 0) >> 4;
  d->cxMax = static_cast<ULONG>(cx);
  // A nonzero lD tells the engine that all glyphs advance by the same amount, so it is set only
  // for constant-width fonts.
  d->lD = (m->flInfo & FM_INFO_CONSTANT_WIDTH) != 0 ? cx : 0;
  d->fxMaxAscender = fixLength(xo, 0, top);
  // For ordinary scalable fonts the descender is what the ascender leaves of the em: top 800 of
  // 1000 gives 200. Others use the size of the box bottom, whichever sign it is stored with.
  d->fxMaxDescender = scales && !dbcsFixed ? fixLength(xo, 0, std::max<LONG>(em - top, 0))
                                           : fixLength(xo, 0, bottom < 0 ? -bottom : bottom);
  d->cyMax = static_cast<ULONG>((d->fxMaxAscender + d->fxMaxDescender) >> 4);
  d->ptlUnderline1 = toPixels(xo, 0, m->fwdUnderscorePosition);
  d->ptlStrikeOut = toPixels(xo, 0, m->fwdStrikeoutPosition);
  d->ptlULThickness = toPixels(xo, 0, m->fwdUnderscoreSize);
  d->ptlSOThickness = d->ptlULThickness;
  XFORML x{};
  XFORMOBJ_iGetXform(xo, &x);
  // The transform is reported as requested, with no snapping to sizes.
  d->fdxQuantized = FD_XFORM{x.eM11, x.eM12, x.eM21, x.eM22};
}

}  // namespace

// Reads flags at byte 4, the run count at 12, 8-byte run records from 16 (first character, then
// glyph count) and after them one 4-byte handle per glyph. A first pass checks the sizes, a second
// fills the set. Header, runs and handles share a single allocation, which the caller owns and
// frees with one EngFreeMem; malformed data or a failed allocation gives null.
FD_GLYPHSET* GlyphSetFromResource(const BYTE* data, DWORD size) {
  auto word = [&](std::size_t at) { return base::loadLe32(data + at); };
  auto half = [&](std::size_t at) { return base::loadLe16(data + at); };
  if (data == nullptr || size < 16) return nullptr;
  const DWORD runs = word(12);
  // Dividing the room instead of multiplying the count avoids overflow on a huge count. A size of
  // 48 leaves room for 4 runs at most.
  if (runs == 0 || runs > (size - 16) / 8) return nullptr;
  std::size_t glyphs = 0;
  for (DWORD r = 0; r < runs; ++r) glyphs += half(16 + 8 * r + 2);
  const std::size_t arrays = 16 + std::size_t{runs} * 8;
  // Everything the fill loop reads is bounded here. Two runs of 3 and 5 glyphs start their handles
  // at byte 32 and need a size of at least 64.
  if (glyphs > (size - arrays) / 4) return nullptr;
  const std::size_t bytes =
      offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN) + glyphs * sizeof(HGLYPH);
  auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes), 0));
  if (set == nullptr) return nullptr;
  set->cjThis = static_cast<ULONG>(bytes);
  set->flAccel = word(4);
  set->cGlyphsSupported = static_cast<ULONG>(glyphs);
  set->cRuns = runs;
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) +
                                            offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN));
  std::size_t at = arrays;
  for (DWORD r = 0; r < runs; ++r) {
    WCRUN& run = set->awcrun[r];
    run.wcLow = half(16 + 8 * r);
    run.cGlyphs = half(16 + 8 * r + 2);
    // Points into the same block, so a bytewise copy of the set would still refer to the
    // original's handles.
    run.phg = handles;
    // Neither cursor restarts between runs, since the handles lie back to back in run order.
    for (USHORT g = 0; g < run.cGlyphs; ++g, at += 4) *handles++ = word(at);
  }
  return set;
}

// Faces outside the two CJK character sets get the default set. A CJK set belongs to its slot and
// is shared by later callers, so nobody else may free it. The lock is held from the slot test to
// the store, so two threads cannot both build the same set.
const FD_GLYPHSET* GlyphSetLoadCjk(PDEV* pdev, ULONG face) {
  const DeviceFont* font = deviceFontAt(pdev, face);
  if (font == nullptr) return nullptr;
  const BYTE set = font->metrics->jWinCharSet;
  if (set != SHIFTJIS_CHARSET && set != GB2312_CHARSET) return DefaultGlyphSet();
  DriverLocks* locks = Locks();
  if (locks == nullptr) return nullptr;
  // Slot 0 is Shift-JIS and slot 1 GB2312; their resource ids are one higher, 1 and 2.
  const int which = set == GB2312_CHARSET ? 1 : 0;
  std::lock_guard guard(locks->CjkGlyphSetLock);
  FD_GLYPHSET*& slot = CjkGlyphSetSlot(which);
  if (slot != nullptr) return slot;
  HMODULE library = ModelDllLoad(pdev->printer);
  if (library == nullptr) return nullptr;
  HRSRC found =
      FindResourceA(library, MAKEINTRESOURCEA(which + 1), MAKEINTRESOURCEA(kGlyphSetResourceType));
  if (found != nullptr) {
    HGLOBAL loaded = LoadResource(library, found);
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    // The set is a full copy of the resource, which is why the library can be released right
    // after. If loading fails the slot stays null and the next call tries again.
    slot = GlyphSetFromResource(data, SizeofResource(library, found));
  }
  FreeLibrary(library);
  return slot;
}

// Pointers handed out by GlyphSetLoadCjk dangle after this, so the engine must be done with them.
// Clearing the slots lets a later load build the sets anew.
void GlyphSetFreeCjk() {
  DriverLocks* locks = Locks();
  if (locks == nullptr) return;
  std::lock_guard guard(locks->CjkGlyphSetLock);
  for (int which = 0; which < 2; ++which) {
    FD_GLYPHSET*& slot = CjkGlyphSetSlot(which);
    if (slot != nullptr) EngFreeMem(slot);
    slot = nullptr;
  }
}

IFIMETRICS* DrvQueryFont(DHPDEV handle, ULONG_PTR, ULONG face, ULONG_PTR* id) {
  if (id != nullptr) *id = 0;
  PDEV* pdev = PdevFrom(handle);
  const DeviceFont* font = PdevIsValid(pdev) ? deviceFontAt(pdev, face) : nullptr;
  if (font == nullptr) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The font record keeps ownership; the caller only borrows the metrics.
  return font->metrics.get();
}

PVOID DrvQueryFontTree(DHPDEV handle, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id) {
  if (id != nullptr) *id = 0;
  PDEV* pdev = PdevFrom(handle);
  if (!PdevIsValid(pdev) || deviceFontAt(pdev, face) == nullptr ||
      (mode != QFT_GLYPHSET && mode != QFT_KERNPAIRS)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No kerning pairs are offered. This null sets no error, unlike the one for a bad argument.
  if (mode == QFT_KERNPAIRS) return nullptr;
  return const_cast<FD_GLYPHSET*>(GlyphSetLoadCjk(pdev, face));
}

LONG DrvQueryFontData(DHPDEV handle, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data,
                      PVOID buffer, ULONG size) {
  PDEV* pdev = PdevFrom(handle);
  const DeviceFont* device = PdevIsValid(pdev) ? deviceFontOf(pdev, font) : nullptr;
  if (device == nullptr || (mode != QFD_GLYPHANDBITMAP && mode != QFD_MAXEXTENTS)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FD_ERROR;
  }
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  if (xo == nullptr) return FD_ERROR;
  const IFIMETRICS* m = device->metrics.get();
  // The size is returned with or without a buffer, so a caller may ask first with a null one.
  if (mode == QFD_MAXEXTENTS) {
    if (buffer != nullptr) {
      if (size < sizeof(FD_DEVICEMETRICS)) {
        EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FD_ERROR;
      }
      fillDeviceMetrics(pdev, m, xo, static_cast<FD_DEVICEMETRICS*>(buffer));
    }
    return static_cast<LONG>(sizeof(FD_DEVICEMETRICS));
  }
  if (data != nullptr) {
    const LONG advance = glyphAdvance(m, glyph);
    *data = GLYPHDATA{};
    const LONG boxBottom = m->rclFontBox.bottom, boxTop = m->rclFontBox.top;
    const LONG inkBottom = fixLength(xo, 0, boxBottom);
    const LONG inkTop = fixLength(xo, 0, boxTop);
    // fixLength has dropped the sign, so a box edge below the baseline is negated again here.
    data->fxInkBottom = boxBottom < 0 ? -inkBottom : inkBottom;
    data->fxInkTop = boxTop < 0 ? -inkTop : inkTop;
    POINTL d{};
    toFix(xo, advance, 0, &d);
    // With fxA at 0 the glyph's ink is taken to fill its whole advance.
    data->fxD = data->fxAB = roundFix(IntHypot(d.x, d.y));
    data->fxA = 0;
    // The 28.4 advance goes into the upper 32 bits of a 64-bit value. Multiplying keeps the sign
    // of a leftward or downward advance.
    data->ptqD = POINTQF{std::int64_t{roundFix(d.x)} * (std::int64_t{1} << 32),
                         std::int64_t{roundFix(d.y)} * (std::int64_t{1} << 32)};
    data->hg = glyph;
    data->gdf.pgb = nullptr;
  }
  return 0;
}

BOOL DrvQueryAdvanceWidths(DHPDEV handle, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                           ULONG count) {
  PDEV* pdev = PdevFrom(handle);
  if (!PdevIsValid(pdev) || (mode != QAW_GETWIDTHS && mode != QAW_GETEASYWIDTHS)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An empty request succeeds before the font and the pointers are looked at.
  if (count == 0) return TRUE;
  const DeviceFont* device = deviceFontOf(pdev, font);
  XFORMOBJ* xo = font != nullptr ? FONTOBJ_pxoGetXform(font) : nullptr;
  if (device == nullptr || xo == nullptr || glyphs == nullptr || widths == nullptr) return FALSE;
  auto* out = static_cast<USHORT*>(widths);
  for (ULONG i = 0; i < count; ++i) {
    const LONG w = fixLength(xo, glyphAdvance(device->metrics.get(), glyphs[i]), 0);
    // Widths are 28.4 in 16 bits, so anything from 4096 pixels up is held at 0xFFFF.
    out[i] = static_cast<USHORT>(std::clamp<LONG>(w, 0, 0xFFFF));
  }
  return TRUE;
}

ULONG DrvGetGlyphMode(DHPDEV handle, FONTOBJ*) {
  if (!PdevIsValid(PdevFrom(handle))) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return FO_GLYPHBITS;
}

// Returns 1 for an escape that was carried out and 0 for one that was refused, failed or is
// unknown.
ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG cjIn, PVOID in,
                        ULONG cjOut, PVOID out) {
  PDEV* pdev = PdevOfSurface(surface);
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (mode) {
    case kEscapeQuerySupport: {
      if (in == nullptr || cjIn < sizeof(DWORD)) return 0;
      DWORD asked = 0;
      // Copied out because the caller's buffer need not be aligned for a DWORD.
      std::memcpy(&asked, in, sizeof asked);
      return asked == kEscapeQuerySupport || asked == kEscape256 || asked == kEscapeFaceName ||
                     asked == kEscapeDownloadFace
                 ? 1
                 : 0;
    }
    case kEscapeFaceName: {
      if (font == nullptr || out == nullptr || cjOut == 0) return 0;
      char name[256] = {};
      const DeviceFontList* list = pdev->deviceFontList;
      // An index from 0, unlike iFace: face 3 is index 2. It stays -1 when no device font stands
      // for the face.
      LONG chosen = -1;
      if ((font->flFontType & TRUETYPE_FONTTYPE) != 0)
        chosen = FontMatchDevice(pdev, font, nullptr);
      else if ((font->flFontType & DEVICE_FONTTYPE) != 0 && deviceFontOf(pdev, font) != nullptr)
        chosen = static_cast<LONG>(font->iFace - 1);
      if (chosen >= 0 && list != nullptr && static_cast<DWORD>(chosen) < list->count) {
        const DeviceFontPrivate* priv = IfiPrivate(list->fonts[chosen].metrics.get());
        // At most 64 bytes go into the zeroed 256-byte buffer, so the name ends in a zero even
        // when the stored one fills its field.
        std::memcpy(name, priv->name, std::min(sizeof priv->name, kStoredNameLength));
      } else {
        // A face without a device font is reported under its download name, which depends on
        // whether it goes out as outlines.
        DownloadFontMakeName(name, sizeof name, pdev, font, 0, FontNeedsOutline(pdev, font));
      }
      // Cut to the caller's room and always terminated.
      const std::size_t length = std::min<std::size_t>(strnlen(name, sizeof name), cjOut - 1);
      std::memcpy(out, name, length);
      static_cast<char*>(out)[length] = '\0';
      return 1;
    }
    case kEscapeDownloadFace: {
      if (font == nullptr) return 0;
      // A face the printer can already print counts as success with nothing sent.
      if (!DownloadFontNeeded(pdev, font)) return 1;
      // A face that is not a device font comes with the glyph handles of codes 0 to 255.
      if ((font->flFontType & DEVICE_FONTTYPE) == 0 &&
          (in == nullptr || cjIn < sizeof(DWORD) + 256 * sizeof(DWORD)))
        return 0;
      if ((font->flFontType & DEVICE_FONTTYPE) != 0) return 1;
      // The face's codes 32 to 255 join the job's downloads.
      const auto* handles = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(in) + 4);
      // The table starts after a leading DWORD, which is not read here; together they make the
      // 1028 bytes demanded above.
      return DownloadFontCodes(pdev, font, handles, FontNeedsOutline(pdev, font)) ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // namespace pallux::render
