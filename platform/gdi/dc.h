// The device context's object model, shared by every kind of device context: the drawing state
// (selected objects, modes, colours, mapping and world transform, clip region, path, saved
// states) and the back end that draws a call once it is in device space. A printer device
// context's back end hands the calls to the engine; screen and memory device contexts bring a
// back end of their own.
#pragma once

#include <QPointF>
#include <QRegion>
#include <QTransform>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine_draw.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/wingdi.h"

namespace pallux::gdi {

// A path as GDI keeps it: device-space points with the path point types (PT_MOVETO, PT_LINETO,
// PT_BEZIERTO, or-ed with PT_CLOSEFIGURE on a figure's last point).
struct Path {
  std::vector<QPointF> points;
  std::vector<BYTE> types;

  bool empty() const { return points.empty(); }
  void reserve(std::size_t n) {
    points.reserve(n);
    types.reserve(n);
  }
  void moveTo(QPointF p) { add(p, PT_MOVETO); }
  void lineTo(QPointF p) { add(p, PT_LINETO); }
  void bezierTo(QPointF c1, QPointF c2, QPointF p) {
    add(c1, PT_BEZIERTO);
    add(c2, PT_BEZIERTO);
    add(p, PT_BEZIERTO);
  }
  void closeFigure() {
    if (!types.empty() && types.back() != PT_MOVETO) types.back() |= PT_CLOSEFIGURE;
  }
  void add(QPointF p, BYTE type) {
    points.push_back(p);
    types.push_back(type);
  }
  void append(const Path& other) {
    points.insert(points.end(), other.points.begin(), other.points.end());
    types.insert(types.end(), other.types.begin(), other.types.end());
  }
  void transform(const QTransform& t) {
    for (QPointF& p : points) p = t.map(p);
  }
};

// A string laid out along its baseline in device pixels.
struct TextLayout {
  std::vector<HGLYPH> glyphs;
  // UTF-16 units (or glyph indexes) of each glyph; empty when each is one (text without pairs
  // of surrogates, glyph indexes).
  std::vector<int> units;
  // Device pixels along the baseline for each unit (a pair's whole advance on its first unit);
  // empty when the font's own advances place the glyphs.
  std::vector<LONG> dx;
  double total = 0;  // the whole advance, device pixels (0 when not asked for)

  int unitsOf(std::size_t glyph) const { return units.empty() ? 1 : units[glyph]; }
  std::size_t unitCount() const {
    std::size_t count = units.empty() ? glyphs.size() : 0;
    for (int u : units) count += static_cast<std::size_t>(u);
    return count;
  }
};

class RealizedFont;

// The font a device context's text calls realized last, checked before the shared cache: text
// comes call after call in the same font. `key` is the room the next call's key is built in.
struct FontMemo {
  std::string key;
  std::string lastKey;
  std::shared_ptr<const RealizedFont> lastFont;
};

// What a device context keeps from one call for the next: the buffers its drawing and text calls
// reuse, and its last realized font; they go with the context. Only the context's own calls use
// them, one at a time under its lock, so no call finds them in use: the back end drawing a call
// cannot call into the same context (the lock is held), only into others, which have their own.
struct DcScratch {
  Path segment;                   // LineTo's segment
  engine::DevicePath devicePath;  // the 28.4 points of a figure drawn
  TextLayout layout;              // a text call's layout and the call handed to the back end
  engine::TextCall textCall;
  FontMemo font;
};

// The path bracket of a device context.
struct PathBracket {
  enum class Status { None, Open, Closed };
  Status status = Status::None;
  Path path;
  bool figureOpen = false;  // the last figure takes further lines (no MoveTo or close since)
};

struct DcState {
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  POINT viewportOrg{0, 0};
  SIZE viewportExt{1, 1};
  int graphicsMode = GM_COMPATIBLE;
  XFORM world{1, 0, 0, 1, 0, 0};
  int arcDirection = AD_COUNTERCLOCKWISE;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = RGB(0, 0, 0);
  POINT brushOrg{0, 0};  // device units
  POINT position{0, 0};  // logical units
  HGDIOBJ penHandle = nullptr;
  std::shared_ptr<const Pen> pen;
  HGDIOBJ brushHandle = nullptr;
  std::shared_ptr<const Brush> brush;
  std::optional<QRegion> clip;  // device units; none means the whole surface
  PathBracket path;
  // Memory device contexts: the selected bitmap (null elsewhere). Its bits are the surface.
  HGDIOBJ bitmapHandle = nullptr;
  std::shared_ptr<Bitmap> bitmap;
  HGDIOBJ paletteHandle = nullptr;  // the default palette until SelectPalette
  std::shared_ptr<const Palette> palette;
  int stretchBltMode = static_cast<int>(BLACKONWHITE);
  std::optional<COLORADJUSTMENT> colorAdjustment;  // none: the defaults (SetColorAdjustment)
  HGDIOBJ fontHandle = nullptr;
  std::shared_ptr<const Font> font;
  UINT textAlign = 0;  // TA_ flags
  int charExtra = 0;   // logical units added after every character
};

// What a device is, for the mapping modes and the "no clip" bounds.
struct DeviceInfo {
  LONG width = 1;  // device pixels
  LONG height = 1;
  LONG dpiX = 96;
  LONG dpiY = 96;
};

// A font the device has itself (a printer's resident fonts): its logical font and metrics in
// device units.
struct DeviceFontFace {
  LOGFONTW log{};
  TEXTMETRICW metrics{};
  ULONG face = 0;  // its index in the driver's list, from 1
};

// The back end of a device context: draws calls already in device space.
class PALLUX_API DcBackend {
 public:
  virtual ~DcBackend() = default;
  virtual DeviceInfo deviceInfo() const = 0;
  // FALSE with the last error when the call could not be drawn.
  virtual BOOL draw(const engine::DrawCall& call) = 0;
  virtual BOOL paint(const RECTL& rect, const std::optional<QRegion>& clip,
                     const engine::DeviceBrush& brush, POINTL brushOrigin, ULONG rop3) = 0;
  // A blit in device space (BitBlt, StretchBlt, MaskBlt, StretchDIBits, SetDIBitsToDevice).
  // Back ends that draw no pictures decline (ERROR_NOT_SUPPORTED).
  virtual BOOL blit(const engine::BlitCall& call);
  // SelectObject of a bitmap: memory device contexts take it (their surface from then on, read
  // from DcState::bitmap); the others refuse, and SelectObject fails.
  virtual BOOL selectBitmap(const std::shared_ptr<Bitmap>& bitmap);
  // Text already laid out in device space. A back end that cannot draw text declines (FALSE,
  // ERROR_NOT_SUPPORTED).
  virtual BOOL text(const engine::TextCall& call);
  // The device's own fonts, for the font enumeration (none by default).
  virtual std::vector<DeviceFontFace> deviceFonts() const { return {}; }
  // Text in the device's own fonts: a face's metrics as the driver gives them (null when the
  // device has no such face), its glyph set as (character, glyph handle) pairs and the advance
  // widths of its glyphs at a transform in 28.4 device pixels.
  virtual const IFIMETRICS* deviceFontMetrics(ULONG) const { return nullptr; }
  virtual bool deviceFontGlyphSet(ULONG, std::vector<std::pair<WCHAR, HGLYPH>>&) const {
    return false;
  }
  virtual bool deviceFontWidths(const engine::DeviceTextFont&, const std::vector<HGLYPH>&,
                                std::vector<LONG>&) const {
    return false;
  }
  // Tells the fonts of one device (a printer's enabled driver) from another's, for the fonts
  // realized on them: 0 for a device without fonts of its own; never the same for two devices.
  virtual std::uint64_t deviceFontsId() const { return 0; }
};

// A device context: its state, its saved states and its back end. Calls on one device context
// run one at a time under its mutex.
class PALLUX_API DeviceContext {
 public:
  explicit DeviceContext(DcBackend& backend);
  virtual ~DeviceContext() = default;
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // Called once by DeleteDC, with the mutex held.
  virtual void close() {}

  std::mutex mutex;
  bool deleted = false;  // set by DeleteDC, for calls that found the context just before
  DcState state;
  std::vector<DcState> saved;
  DcBackend& backend;
  DcScratch scratch;
};

// The device-context table: a handle per device context, each call locking the one it names.
PALLUX_API HDC addDc(std::shared_ptr<DeviceContext> dc);
PALLUX_API std::shared_ptr<DeviceContext> removeDc(HDC handle);

struct LockedDc {
  std::shared_ptr<DeviceContext> dc;
  std::unique_lock<std::mutex> lock;
  DeviceContext* operator->() const { return dc.get(); }
  explicit operator bool() const { return dc != nullptr; }
};
// Null (with ERROR_INVALID_HANDLE set) when the handle names no device context.
PALLUX_API LockedDc lockDc(HDC handle);

// Runs `fn` on a locked device context; `fail` when the handle names none.
template <typename R, typename F>
R withDc(HDC handle, R fail, F fn) {
  LockedDc dc = lockDc(handle);
  if (!dc) return fail;
  return fn(*dc.dc);
}

// Transforms of a state: world to device, and its inverse (false when not invertible).
QTransform worldToDevice(const DcState& state);
QTransform pageTransform(const DcState& state);
bool deviceToWorld(const DcState& state, QTransform& out);
// The extents of a fixed mapping mode in units per inch (0 for MM_TEXT and the free modes).
int unitsPerInch(int mapMode);
// Recomputes the viewport extent of MM_ISOTROPIC so one logical unit is as long on both axes.
void fixIsotropic(DcState& state, const DeviceInfo& device);

// A coordinate rounded to the nearest whole unit, halves upwards.
inline LONG roundToLong(double v) {
  return static_cast<LONG>(std::floor(v + 0.5));
}

// A rectangle as a region, with its corners put in order.
QRegion normalRect(LONG left, LONG top, LONG right, LONG bottom);
// A region in logical units mapped to device units (rectangles stay rectangles while the
// transform keeps the axes).
QRegion logicalToDevice(const DcState& state, const QRegion& region);

// Combines the clip of a device context with a region (device units) by a RGN_ mode, within the
// surface; the new clip's complexity.
int combineClip(DeviceContext& dc, const QRegion& region, int mode);

// Region complexity as the region calls report it.
int regionComplexity(const QRegion& region);

// The whole surface of a device, as a region.
QRegion surfaceRegion(const DeviceInfo& device);

}  // namespace pallux::gdi
