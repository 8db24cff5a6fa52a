// The device-context table and the drawing state every device context keeps: selected objects,
// modes and colours, saved states, mapping modes and world transforms.
#include "platform/gdi/dc.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/base/handle_table.h"
#include "platform/base/lasterror.h"

namespace pallux::gdi {

namespace {

// The table is created on first use, so it is ready even for a call made while other static
// objects are still being set up.
pallux::base::HandleTable<DeviceContext>& dcs() {
  static pallux::base::HandleTable<DeviceContext> table(0x53000000u);
  return table;
}

// Table handles are 32-bit values. A wider pointer becomes 0, which callers treat as no handle;
// cutting it down could make it match a device context that exists.
std::uint32_t handleValue(HDC handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

// Both types map a point as x' = m11 * x + m21 * y + dx, so the fields carry over in the same
// order without transposing.
QTransform toQt(const XFORM& x) {
  return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

XFORM toXform(const QTransform& t) {
  return XFORM{static_cast<FLOAT>(t.m11()), static_cast<FLOAT>(t.m12()),
               static_cast<FLOAT>(t.m21()), static_cast<FLOAT>(t.m22()),
               static_cast<FLOAT>(t.dx()),  static_cast<FLOAT>(t.dy())};
}

template <typename R>
R invalid(R value) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return value;
}

bool freeMapMode(int mode) {
  return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

}  // namespace

// A new device context starts with stock objects. Each selection is kept twice, as the handle that
// programs get back and as the object drawing uses, and the two must change together. The stock
// objects have to be in the object table already, as the lookups are not tested for null. No
// bitmap is selected here.
DeviceContext::DeviceContext(DcBackend& b) : backend(b) {
  state.penHandle = stockObject(BLACK_PEN);
  state.pen = findObject(state.penHandle)->pen;
  state.brushHandle = stockObject(WHITE_BRUSH);
  state.brush = findObject(state.brushHandle)->brush;
  state.paletteHandle = stockObject(DEFAULT_PALETTE);
  state.palette = findObject(state.paletteHandle)->palette;
  state.fontHandle = stockObject(SYSTEM_FONT);
  state.font = findObject(state.fontHandle)->font;
}

// The default for back ends that do not override it: the call is refused with a last error, so
// callers need not ask first what a back end can do.
BOOL DcBackend::blit(const engine::BlitCall&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

// A back end that takes no bitmaps keeps this refusal, and SelectObject then leaves the state as
// it was.
BOOL DcBackend::selectBitmap(const std::shared_ptr<Bitmap>&) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL DcBackend::text(const engine::TextCall&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

HDC addDc(std::shared_ptr<DeviceContext> dc) {
  return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(dcs().add(std::move(dc))));
}

// Takes the entry out of the table and hands the object over. Calls that already hold a shared
// pointer keep it alive until they finish.
std::shared_ptr<DeviceContext> removeDc(HDC handle) {
  std::uint32_t value = handleValue(handle);
  return value == 0 ? nullptr : dcs().remove(value);
}

LockedDc lockDc(HDC handle) {
  std::uint32_t value = handleValue(handle);
  auto dc = value == 0 ? nullptr : dcs().get(value);
  if (dc) {
    std::unique_lock lock(dc->mutex);
    // The flag is read under the lock because another thread may have deleted the device context
    // while this one waited for the mutex. The table lookup alone cannot tell.
    if (!dc->deleted) return {std::move(dc), std::move(lock)};
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return {};
}

QTransform pageTransform(const DcState& s) {
  // The window origin lands on the viewport origin and distances scale by viewport extent over
  // window extent. With extents 254 and 96, 254 logical units become 96 pixels. The window extents
  // are divisors and must not be 0, which changeExtent ensures; the cast keeps the division from
  // being an integer one.
  const double sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
  const double sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
  return QTransform(sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx,
                    s.viewportOrg.y - s.windowOrg.y * sy);
}

QTransform worldToDevice(const DcState& s) {
  // Without a world transform, as most calls are drawn, the page transform is the whole of it.
  const XFORM& w = s.world;
  if (w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0)
    return pageTransform(s);
  // Qt applies the left factor first: a point goes through the world transform and then through
  // the page transform.
  return toQt(s.world) * pageTransform(s);
}

bool deviceToWorld(const DcState& s, QTransform& out) {
  bool invertible = false;
  // Qt gives the identity for a matrix without an inverse, so `out` may be used only when the
  // result is true.
  out = worldToDevice(s).inverted(&invertible);
  return invertible;
}

// An inch is 254 tenths of a millimetre, 2540 hundredths, 100 or 1000 parts of an inch, or 1440
// twips. 0 marks the modes without a fixed scale: MM_TEXT and the two free ones.
int unitsPerInch(int mapMode) {
  switch (mapMode) {
    case MM_LOMETRIC:
      return 254;
    case MM_HIMETRIC:
      return 2540;
    case MM_LOENGLISH:
      return 100;
    case MM_HIENGLISH:
      return 1000;
    case MM_TWIPS:
      return 1440;
    default:
      return 0;
  }
}

void fixIsotropic(DcState& s, const DeviceInfo& device) {
  // Inches per logical unit along each axis; the longer one is shortened to the other.
  const double xdim =
      std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx / device.dpiX);
  const double ydim =
      std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy / device.dpiY);
  // Equal scales need no change, and a zero one would give a ratio of 0 or a division by zero.
  if (xdim == ydim || xdim == 0 || ydim == 0) return;
  // The ratio is positive, so an extent keeps its sign and the axis its direction. A result
  // rounded to 0 becomes 1 or -1, as a zero extent would flatten the picture and leave the
  // transform without an inverse.
  auto shrink = [](LONG& extent, double ratio) {
    LONG v = roundToLong(extent * ratio);
    if (v == 0) v = extent < 0 ? -1 : 1;
    extent = v;
  };
  // Only the viewport extents change. At equal resolutions, window 100 by 100 with viewport 200 by
  // -100 has an x scale twice the y scale, so cx is multiplied by 0.5 and the viewport becomes 100
  // by -100.
  if (xdim > ydim)
    shrink(s.viewportExt.cx, ydim / xdim);
  else
    shrink(s.viewportExt.cy, xdim / ydim);
}

int regionComplexity(const QRegion& region) {
  if (region.isEmpty()) return NULLREGION;
  return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRegion surfaceRegion(const DeviceInfo& device) {
  return QRegion(0, 0, device.width, device.height);
}

}  // namespace pallux::gdi

using namespace pallux::gdi;

// ---- Saved states ----

int WINAPI SaveDC(HDC handle) {
  return withDc(handle, 0, [](DeviceContext& dc) {
    // The state is copied whole, and the new depth serves as the level: the first save answers 1,
    // which leaves 0 for failure.
    dc.saved.push_back(dc.state);
    return static_cast<int>(dc.saved.size());
  });
}

BOOL WINAPI RestoreDC(HDC handle, int level) {
  return withDc(handle, FALSE, [level](DeviceContext& dc) -> BOOL {
    const int depth = static_cast<int>(dc.saved.size());
    // A positive level names a SaveDC result, a negative one counts back from the last.
    const int target = level > 0 ? level : depth + level + 1;
    if (level == 0 || target < 1 || target > depth) return invalid(FALSE);
    dc.state = dc.saved[static_cast<std::size_t>(target - 1)];
    // The restored state is dropped together with those saved after it, so a level can be restored
    // only once. It must be copied out first, as the line above does.
    dc.saved.resize(static_cast<std::size_t>(target - 1));
    return TRUE;
  });
}

// ---- Objects ----

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
  auto found = findObject(object);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A region becomes the clip and is not kept as a selected object. The result is therefore the
  // region's complexity dressed as a handle, and not a previous handle that could be selected
  // back.
  if (found->type == OBJ_REGION) {
    int result = ExtSelectClipRgn(handle, reinterpret_cast<HRGN>(object), RGN_COPY);
    return result == ERROR ? HGDI_ERROR
                           : reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(result));
  }
  return withDc(handle, static_cast<HGDIOBJ>(nullptr), [&](DeviceContext& dc) -> HGDIOBJ {
    HGDIOBJ old = nullptr;
    switch (found->type) {
      case OBJ_PEN:
      case OBJ_EXTPEN:
        old = dc.state.penHandle;
        dc.state.penHandle = object;
        dc.state.pen = found->pen;
        return old;
      case OBJ_BRUSH:
        old = dc.state.brushHandle;
        dc.state.brushHandle = object;
        dc.state.brush = found->brush;
        return old;
      case OBJ_FONT:
        old = dc.state.fontHandle;
        dc.state.fontHandle = object;
        dc.state.font = found->font;
        return old;
      case OBJ_BITMAP:
        // Bitmaps are selected into memory device contexts only.
        if (!dc.backend.selectBitmap(found->bitmap)) return nullptr;
        old = dc.state.bitmapHandle;
        dc.state.bitmapHandle = object;
        dc.state.bitmap = found->bitmap;
        return old;
      default:
        // Palettes go through SelectPalette.
        return invalid<HGDIOBJ>(nullptr);
    }
  });
}

HGDIOBJ WINAPI GetCurrentObject(HDC handle, UINT type) {
  return withDc(handle, static_cast<HGDIOBJ>(nullptr), [type](DeviceContext& dc) -> HGDIOBJ {
    // Both kinds of pen share one slot, so either type gives the selected pen whichever kind it
    // is.
    if (type == OBJ_PEN || type == OBJ_EXTPEN) return dc.state.penHandle;
    if (type == OBJ_BRUSH) return dc.state.brushHandle;
    if (type == OBJ_BITMAP) return dc.state.bitmapHandle;
    if (type == OBJ_PAL) return dc.state.paletteHandle;
    if (type == OBJ_FONT) return dc.state.fontHandle;
    return invalid<HGDIOBJ>(nullptr);
  });
}

// ---- Modes and colours ----

namespace {

// Sets an int mode that takes the values low..high; the old value, or 0.
int setMode(HDC handle, int value, int low, int high, int DcState::*field) {
  return withDc(handle, 0, [&](DeviceContext& dc) {
    if (value < low || value > high) return invalid(0);
    int old = dc.state.*field;
    dc.state.*field = value;
    return old;
  });
}

int getMode(HDC handle, int DcState::*field) {
  return withDc(handle, 0, [&](DeviceContext& dc) { return dc.state.*field; });
}

// The colour is stored as given, without a range check; CLR_INVALID reports a bad handle.
COLORREF setColor(HDC handle, COLORREF color, COLORREF DcState::*field) {
  return withDc(handle, CLR_INVALID, [&](DeviceContext& dc) {
    COLORREF old = dc.state.*field;
    dc.state.*field = color;
    return old;
  });
}

}  // namespace

int WINAPI SetROP2(HDC dc, int rop2) {
  return setMode(dc, rop2, R2_BLACK, R2_WHITE, &DcState::rop2);
}
int WINAPI GetROP2(HDC dc) {
  return getMode(dc, &DcState::rop2);
}
int WINAPI SetPolyFillMode(HDC dc, int mode) {
  return setMode(dc, mode, ALTERNATE, WINDING, &DcState::polyFillMode);
}
int WINAPI GetPolyFillMode(HDC dc) {
  return getMode(dc, &DcState::polyFillMode);
}
int WINAPI SetBkMode(HDC dc, int mode) {
  return setMode(dc, mode, TRANSPARENT, OPAQUE, &DcState::bkMode);
}
int WINAPI GetBkMode(HDC dc) {
  return getMode(dc, &DcState::bkMode);
}
int WINAPI SetArcDirection(HDC dc, int direction) {
  return setMode(dc, direction, AD_COUNTERCLOCKWISE, AD_CLOCKWISE, &DcState::arcDirection);
}
int WINAPI GetArcDirection(HDC dc) {
  return getMode(dc, &DcState::arcDirection);
}
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  return setColor(dc, color, &DcState::bkColor);
}
COLORREF WINAPI GetBkColor(HDC dc) {
  return withDc(dc, CLR_INVALID, [](DeviceContext& d) { return d.state.bkColor; });
}
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
  return setColor(dc, color, &DcState::textColor);
}
COLORREF WINAPI GetTextColor(HDC dc) {
  return withDc(dc, CLR_INVALID, [](DeviceContext& d) { return d.state.textColor; });
}

namespace {

// Sets a point of the state, handing back the old one; `after` runs on the changed state.
template <typename T, typename F>
BOOL setPair(HDC handle, T* old, T DcState::*field, F change) {
  return withDc(handle, FALSE, [&](DeviceContext& dc) -> BOOL {
    T before = dc.state.*field;
    if (!change(dc, dc.state.*field)) return invalid(FALSE);
    if (old != nullptr) *old = before;
    return TRUE;
  });
}

// The null test comes first, so a missing result pointer is reported even when the handle is bad
// too.
template <typename T>
BOOL getPair(HDC handle, T* out, T DcState::*field) {
  if (out == nullptr) return invalid(FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) -> BOOL {
    *out = dc.state.*field;
    return TRUE;
  });
}

}  // namespace

namespace {

// Sets an origin, or moves it by (x, y).
BOOL setOrigin(HDC dc, int x, int y, POINT* old, POINT DcState::*field, bool offset) {
  // An offset of (5, -5) on an origin of (10, 20) gives (15, 15); without `offset` the origin
  // would be (5, -5).
  return setPair(dc, old, field, [&](DeviceContext&, POINT& p) {
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return true;
  });
}

}  // namespace

// The origin is kept in device units: submitBlit hands it on without a transform.
BOOL WINAPI SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  return setOrigin(dc, x, y, old, &DcState::brushOrg, false);
}
BOOL WINAPI GetBrushOrgEx(HDC dc, POINT* origin) {
  return getPair(dc, origin, &DcState::brushOrg);
}

// ---- Mapping modes ----

int WINAPI SetMapMode(HDC handle, int mode) {
  return withDc(handle, 0, [mode](DeviceContext& dc) {
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return invalid(0);
    DcState& s = dc.state;
    const int old = s.mapMode;
    // Choosing the current mode again must not reset the extents a program has set in a free mode.
    if (mode == old) return old;
    const DeviceInfo device = dc.backend.deviceInfo();
    // MM_ISOTROPIC starts from the extents of MM_LOMETRIC; MM_ANISOTROPIC keeps the current ones.
    const int fixed = mode == MM_ISOTROPIC ? unitsPerInch(MM_LOMETRIC) : unitsPerInch(mode);
    if (mode == MM_TEXT) {
      s.windowExt = SIZE{1, 1};
      s.viewportExt = SIZE{1, 1};
    } else if (fixed != 0) {
      // One inch of logical units is set against one inch of device pixels, with y turned to point
      // up. MM_LOENGLISH at 96 dpi has window 100 by 100 and viewport 96 by -96, so y = 100 lies
      // 96 pixels above the origin. The origins are not touched.
      s.windowExt = SIZE{fixed, fixed};
      s.viewportExt = SIZE{device.dpiX, -device.dpiY};
    }
    s.mapMode = mode;
    return old;
  });
}

int WINAPI GetMapMode(HDC dc) {
  return getMode(dc, &DcState::mapMode);
}

BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  return setOrigin(dc, x, y, old, &DcState::windowOrg, false);
}
BOOL WINAPI GetWindowOrgEx(HDC dc, POINT* origin) {
  return getPair(dc, origin, &DcState::windowOrg);
}
BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return setOrigin(dc, x, y, old, &DcState::viewportOrg, false);
}
BOOL WINAPI GetViewportOrgEx(HDC dc, POINT* origin) {
  return getPair(dc, origin, &DcState::viewportOrg);
}
// pageTransform subtracts the scaled window origin, so in MM_TEXT a positive offset moves the
// drawing left and up. A viewport offset is added in device pixels and moves it right and down.
BOOL WINAPI OffsetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  return setOrigin(dc, x, y, old, &DcState::windowOrg, true);
}
BOOL WINAPI OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return setOrigin(dc, x, y, old, &DcState::viewportOrg, true);
}

namespace {

// Changes an extent; only the free mapping modes take a new one (the others keep theirs and
// succeed). A zero extent is refused.
BOOL changeExtent(HDC handle, SIZE* old, SIZE DcState::*field,
                  const std::function<bool(SIZE&)>& change) {
  return setPair(handle, old, field, [&](DeviceContext& dc, SIZE& extent) {
    // In a fixed mode this is a success without effect, and `old` still receives the current
    // extent.
    if (!freeMapMode(dc.state.mapMode)) return true;
    // The change is tried on a copy, so a refused one leaves the field as it was, as setPair
    // requires.
    SIZE next = extent;
    if (!change(next) || next.cx == 0 || next.cy == 0) return false;
    extent = next;
    // Needed after a new window extent as well as a new viewport one, since either upsets the
    // equal scales. The viewport may thus end up smaller than the program asked for.
    if (dc.state.mapMode == MM_ISOTROPIC) fixIsotropic(dc.state, dc.backend.deviceInfo());
    return true;
  });
}

// The product is taken in 64 bits, so a large extent times a large numerator does not overflow
// before the division. The quotient is cut toward zero: an extent of 1 scaled by 1/2 becomes 0,
// which changeExtent then refuses.
bool scale(SIZE& extent, int xNum, int xDenom, int yNum, int yDenom) {
  if (xDenom == 0 || yDenom == 0) return false;
  extent.cx = static_cast<LONG>(static_cast<std::int64_t>(extent.cx) * xNum / xDenom);
  extent.cy = static_cast<LONG>(static_cast<std::int64_t>(extent.cy) * yNum / yDenom);
  return true;
}

}  // namespace

BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  return changeExtent(dc, old, &DcState::windowExt, [&](SIZE& e) {
    e = SIZE{x, y};
    return true;
  });
}
BOOL WINAPI GetWindowExtEx(HDC dc, SIZE* extent) {
  return getPair(dc, extent, &DcState::windowExt);
}
BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  return changeExtent(dc, old, &DcState::viewportExt, [&](SIZE& e) {
    e = SIZE{x, y};
    return true;
  });
}
BOOL WINAPI GetViewportExtEx(HDC dc, SIZE* extent) {
  return getPair(dc, extent, &DcState::viewportExt);
}
BOOL WINAPI ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
  return changeExtent(dc, old, &DcState::windowExt,
                      [&](SIZE& e) { return scale(e, xNum, xDenom, yNum, yDenom); });
}
BOOL WINAPI ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
  return changeExtent(dc, old, &DcState::viewportExt,
                      [&](SIZE& e) { return scale(e, xNum, xDenom, yNum, yDenom); });
}

// ---- World transforms ----

int WINAPI SetGraphicsMode(HDC handle, int mode) {
  return withDc(handle, 0, [mode](DeviceContext& dc) {
    if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return invalid(0);
    DcState& s = dc.state;
    // Back to the compatible mode only once the world transform is the identity again.
    if (mode == GM_COMPATIBLE && !toQt(s.world).isIdentity()) return invalid(0);
    const int old = s.graphicsMode;
    s.graphicsMode = mode;
    return old;
  });
}

int WINAPI GetGraphicsMode(HDC dc) {
  return getMode(dc, &DcState::graphicsMode);
}

namespace {

// The finite tests also reject NaN, which would pass the comparison with 0, and overflowing
// values. Checking before storing keeps matrices that DPtoLP could not invert out of the state.
bool invertible(const QTransform& t) {
  const double det = t.m11() * t.m22() - t.m12() * t.m21();
  return det != 0 && std::isfinite(det) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

}  // namespace

BOOL WINAPI SetWorldTransform(HDC handle, const XFORM* xform) {
  return withDc(handle, FALSE, [xform](DeviceContext& dc) -> BOOL {
    if (xform == nullptr || dc.state.graphicsMode != GM_ADVANCED || !invertible(toQt(*xform)))
      return invalid(FALSE);
    dc.state.world = *xform;
    return TRUE;
  });
}

BOOL WINAPI ModifyWorldTransform(HDC handle, const XFORM* xform, DWORD mode) {
  return withDc(handle, FALSE, [xform, mode](DeviceContext& dc) -> BOOL {
    if (dc.state.graphicsMode != GM_ADVANCED) return invalid(FALSE);
    QTransform next;
    // This mode ignores `xform`, so it is handled before the null test and a null pointer is fine
    // here.
    if (mode == MWT_IDENTITY) {
      next = QTransform();
    } else if (xform == nullptr) {
      return invalid(FALSE);
    } else if (mode == MWT_LEFTMULTIPLY) {
      next = toQt(*xform) * toQt(dc.state.world);  // the new transform applies first
    } else if (mode == MWT_RIGHTMULTIPLY) {
      // Here the new transform applies last. With a world that doubles and an `xform` that moves
      // by 10, x becomes 2x + 10; multiplied from the left it would be 2(x + 10) = 2x + 20.
      next = toQt(dc.state.world) * toQt(*xform);
    } else {
      return invalid(FALSE);
    }
    // Two invertible transforms can still give a product that is not, when their values overflow
    // or shrink to 0, so the result is tested again.
    if (!invertible(next)) return invalid(FALSE);
    dc.state.world = toXform(next);
    return TRUE;
  });
}

BOOL WINAPI GetWorldTransform(HDC handle, XFORM* xform) {
  return getPair(handle, xform, &DcState::world);
}

namespace {

BOOL mapPoints(HDC handle, POINT* points, int count, bool toDevice) {
  // A count of 0 is allowed with a null pointer, but the handle is still checked.
  if (count < 0 || (count > 0 && points == nullptr)) return invalid(FALSE);
  return withDc(handle, FALSE, [&](DeviceContext& dc) -> BOOL {
    QTransform t = worldToDevice(dc.state);
    // For the way back, `t` is replaced by its inverse. A failure here comes before the loop, so
    // the points are left unchanged.
    if (!toDevice && !deviceToWorld(dc.state, t)) return invalid(FALSE);
    for (int i = 0; i < count; ++i) {
      QPointF p = t.map(QPointF(points[i].x, points[i].y));
      // Points are converted in place and rounded to whole units, so under a scale, mapping to the
      // device and back may not return the exact start.
      points[i] = POINT{roundToLong(p.x()), roundToLong(p.y())};
    }
    return TRUE;
  });
}

}  // namespace

// With viewport origin (10, 20) in MM_TEXT, (5, 5) becomes (15, 25), and DPtoLP turns it back.
BOOL WINAPI LPtoDP(HDC dc, POINT* points, int count) {
  return mapPoints(dc, points, count, true);
}

BOOL WINAPI DPtoLP(HDC dc, POINT* points, int count) {
  return mapPoints(dc, points, count, false);
}
