// Fonts as GDI objects and what a device context reports of its selected font: creation, the
// realization for a device context (face, em height, escapement, metrics), the text state, the
// metrics calls and the font enumeration.
#include "platform/gdi/text_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/engine/ddi_font.h"
#include "platform/gdi/gdi_objects.h"

namespace pallux::gdi {

namespace {

// Views the face name in place, so the LOGFONTW must outlive the result. The length is found by
// scanning for the terminator, so the name must have one; newFont and the copy helpers see to that
// for the records they write.
std::u16string_view faceOf(const LOGFONTW& log) {
  const auto* name = reinterpret_cast<const char16_t*>(log.lfFaceName);
  return std::u16string_view(name, std::char_traits<char16_t>::length(name));
}

// The head of the two logical fonts (everything before the face name) is the same record.
constexpr std::size_t kHead = offsetof(LOGFONTW, lfFaceName);
// ansiLogFont and wideLogFont copy this head with memcpy, which is only right while both records
// put the face name at the same offset.
static_assert(offsetof(LOGFONTA, lfFaceName) == kHead);

// Lets a failing path set the thread's last error and return its failure value in a single
// expression.
template <typename T>
T fail(DWORD code, T value) {
  SetLastError(code);
  return value;
}

// The ANSI form of a wide name cut to `size` bytes with its terminator; a double-byte character
// is never cut in half.
void copyAnsi(std::u16string_view text, char* out, std::size_t size) {
  // The cut is measured on the converted bytes, because one wide character may become one or two
  // of them. With size 4 and two double-byte characters, the first takes n to 2, the second would
  // need 4 > 3, and so 2 bytes and the terminator are written. `size` counts the terminator and
  // must be at least 1.
  const std::string ansi = base::wideToAnsi(text);
  std::size_t n = 0;
  while (n < ansi.size()) {
    // Steps by whole characters from the start. A trail byte can have the same value as a lead
    // byte, so looking only at the byte next to the cut could not tell them apart.
    const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[n])) ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(out, ansi.data(), n);
  out[n] = 0;
}

// `size` counts the terminator and must be at least 1, since size - 1 would wrap at 0. An empty
// text writes just the terminator.
void copyWide(std::u16string_view text, WCHAR* out, std::size_t size) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
LONG rounded(double v) {
  return static_cast<LONG>(std::lround(v));
}

// A function-local static is built on first use, and the language makes that safe between threads.
// Hold this lock for each access to cache().
std::mutex& cacheLock() {
  static std::mutex m;
  return m;
}
// Maps the byte key built in realize() to a finished font. The entries are shared and const, so a
// font stays alive for whoever holds it after the map has been cleared.
std::map<std::string, std::shared_ptr<const RealizedFont>>& cache() {
  static std::map<std::string, std::shared_ptr<const RealizedFont>> map;
  return map;
}
// Realizations kept before the cache starts afresh.
constexpr std::size_t kCacheSize = 64;

}  // namespace

// The face name of `font` must be terminated, as faceOf scans for its end. A name too long in its
// ANSI form is cut at a character boundary.
LOGFONTA ansiLogFont(const LOGFONTW& font) {
  LOGFONTA out{};
  std::memcpy(&out, &font, kHead);
  copyAnsi(faceOf(font), out.lfFaceName, LF_FACESIZE);
  return out;
}

LOGFONTW wideLogFont(const LOGFONTA& font) {
  LOGFONTW out{};
  std::memcpy(&out, &font, kHead);
  // The field may be filled to its last byte without a terminator, so the scan stops at the
  // field's size.
  const std::size_t n = strnlen(font.lfFaceName, LF_FACESIZE);
  copyWide(base::ansiToWide(std::string_view(font.lfFaceName, n)), out.lfFaceName, LF_FACESIZE);
  return out;
}

// Stores a private copy of the record, so the caller may reuse its own at once. The Font is kept
// const: realize() builds its cache key from these bytes, and a later change to them would not be
// seen by fonts already realized.
HFONT newFont(const LOGFONTW& log) {
  Font font{log};
  // The face name is cut at its field's end and terminated.
  const auto* name = reinterpret_cast<const char16_t*>(log.lfFaceName);
  // The scan stops at LF_FACESIZE - 1, so an unterminated name is never read past its field. With
  // a field of 32, at most 31 characters remain and index 31 takes the terminator.
  std::size_t n = 0;
  while (n < LF_FACESIZE - 1 && name[n] != 0) ++n;
  font.log.lfFaceName[n] = 0;
  auto object = std::make_shared<GdiObject>();
  object->type = OBJ_FONT;
  object->font = std::make_shared<const Font>(font);
  return reinterpret_cast<HFONT>(addObject(std::move(object)));
}

// `out` is written only on success. A handle to another kind of object fails just as an unknown
// one does, with ERROR_INVALID_HANDLE.
bool logFontOf(HFONT handle, LOGFONTW& out) {
  auto object = findObject(reinterpret_cast<HGDIOBJ>(handle));
  if (!object || object->type != OBJ_FONT) return fail(ERROR_INVALID_HANDLE, false);
  out = object->font->log;
  return true;
}

// Finds a character's glyph, through a flat table for low codes. Threads may race to fill an
// entry, but they work out the same value from data fixed at realization, so relaxed atomics are
// enough and no lock is taken.
HGLYPH RealizedFont::glyph(char32_t c) const {
  std::atomic<HGLYPH>* low = c < lowGlyphs_.size() ? &lowGlyphs_[c] : nullptr;
  if (low != nullptr) {
    const HGLYPH known = low->load(std::memory_order_relaxed);
    if (known != kUnknownGlyph) return known;
  }
  HGLYPH found;
  if (device) {
    // The device's table was filled before the font was shared, so it is read without a lock. A
    // character missing from it gets deviceDefault.
    auto it = deviceGlyphs.find(c);
    found = it != deviceGlyphs.end() ? it->second : deviceDefault;
  } else {
    found = glyphs->GlyphIndex(c);
  }
  // kUnknownGlyph marks an empty slot, so it is not stored; such a character is simply looked up
  // again next time.
  if (low != nullptr && found != kUnknownGlyph) low->store(found, std::memory_order_relaxed);
  return found;
}

// Writes one glyph for each UTF-16 unit, so `out` needs room for text.size() entries. The two
// halves of a surrogate pair are looked up separately here.
void RealizedFont::textGlyphs(std::u16string_view text, HGLYPH* out) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const HGLYPH known =
        c < lowGlyphs_.size() ? lowGlyphs_[c].load(std::memory_order_relaxed) : kUnknownGlyph;
    // The table is read inline to spare a call for each known character; glyph() does the slow
    // lookup and fills the slot for next time.
    out[i] = known != kUnknownGlyph ? known : glyph(c);
  }
}

// Gives the advance in sixteenths of a device pixel, which is why charWidths divides by 16. The
// flat table answers without a lock; the map behind it holds glyphs of any number and is guarded
// by lock_.
LONG RealizedFont::advance(HGLYPH g) const {
  std::atomic<LONG>* flat = g < flatAdvances_.size() ? &flatAdvances_[g] : nullptr;
  if (flat != nullptr) {
    const LONG known = flat->load(std::memory_order_relaxed);
    if (known != kUnknownAdvance) return known;
  }
  // The lock also covers the call into the glyph source below, so only one thread at a time
  // measures through this path.
  std::lock_guard guard(lock_);
  if (auto it = advances_.find(g); it != advances_.end()) return it->second;
  // A device font has no glyph source to ask. Its advances are all put in by realizeDeviceFont, so
  // what is not found by now has no width.
  if (device) return 0;  // not a glyph of the device font's set
  fonts::GlyphMetrics m;
  // The advance is a vector because the glyph transform may turn the text; its length is the
  // distance along the baseline. An advance of (0, -160) gives 160, or 10 pixels. A glyph that
  // cannot be loaded counts as 0, and that 0 is remembered too.
  const LONG value =
      glyphs->Glyph(g, &m) ? rounded(std::hypot(double(m.advanceX), double(m.advanceY))) : 0;
  advances_.emplace(g, value);
  if (flat != nullptr) flat->store(value, std::memory_order_relaxed);
  return value;
}

namespace {

// The em height in device pixels a logical font's height asks for, given the face's em and cell
// (ascent and descent) in its own units.
LONG emPixels(const LOGFONTW& log, double scaleY, int unitsPerEm, int cell, LONG dpiY) {
  // A negative height asks for the em itself: -16 at scale 1.5 gives 24 pixels.
  if (log.lfHeight < 0) return rounded(-double(log.lfHeight) * scaleY);
  // A positive height asks for the cell, ascent plus descent, so it is reduced by the ratio of em
  // to cell. For a height of 24, 2000 units per em and a cell of 2400, the em is 24 * 2000 / 2400
  // = 20 pixels. A cell of 0 or less is taken as 1 to avoid dividing by zero.
  if (log.lfHeight > 0)
    return rounded(double(log.lfHeight) * scaleY * unitsPerEm / std::max(1, cell));
  // The dpi already leads to device pixels, so the mapping scale is left out: 96 dpi gives 16.
  return rounded(dpiY * 12.0 / 72.0);  // no height: 12 points
}

// Places the em on the device: the baseline's and descent's directions and the em's transform
// (escapement, a width asked for, and in the advanced mode the world transform). `natural` is
// the face's average character width at the em, used when the font asks for a width. False
// when the world transform flattens the text.
bool placeEm(RealizedFont& font, const DcState& state, double natural) {
  // The caller must have set log, scaleX and scaleY on the font before this point. The transform
  // written to spec is what both realize functions then hand on, to the glyph source or to the
  // driver.
  const LOGFONTW& log = font.log;
  const QTransform m = worldToDevice(state);
  const double sx = font.scaleX, sy = font.scaleY;
  // Width: an asked average character width stretches the em; otherwise an unequal mapping does.
  font.stretch = sx / sy;
  // With an asked width of 10, scale 1 and a natural width of 8, the stretch is 1.25. The sign of
  // lfWidth is ignored, and a face without a natural width keeps the mapping's ratio.
  if (log.lfWidth != 0 && natural > 0) font.stretch = std::abs(double(log.lfWidth)) * sx / natural;
  // Escapement is in tenths of a degree, counterclockwise, while device y grows downwards; hence
  // the minus on the sine. An escapement of 900 gives c = 0 and s = 1: the baseline runs along (0,
  // -1), up the device, and descents point to (1, 0), the right.
  const double angle = (log.lfEscapement % 3600) * std::numbers::pi / 1800.0;
  const double c = std::cos(angle), s = std::sin(angle);
  font.along = QPointF(c, -s);
  font.down = QPointF(s, c);
  font.upright = log.lfEscapement % 3600 == 0;
  // Only the baseline axis carries the stretch; the em's height is already in device pixels.
  font.spec.transform = fonts::GlyphTransform{c * font.stretch, -s * font.stretch, s, c};
  if (state.graphicsMode != GM_ADVANCED) return true;
  // The world transform turns, shears and mirrors the glyphs as it does everything else: the
  // font's axes (turned by the escapement, stretched by an asked width) are mapped by it, the em
  // height being taken along its y axis.
  const double widthStretch = font.stretch * sy / sx;
  const QPointF axisX(c * widthStretch, -s * widthStretch), axisY(s, c);
  // Only the linear part is used, since a translation does not change a glyph's shape. Dividing by
  // sy undoes the vertical scale that emPixels has already put into the em height.
  const auto linear = [&](QPointF p) {
    return QPointF(m.m11() * p.x() + m.m21() * p.y(), m.m12() * p.x() + m.m22() * p.y()) / sy;
  };
  const QPointF x = linear(axisX), y = linear(axisY);
  const double length = std::hypot(x.x(), x.y());
  // Written as a negated test so that a NaN length is refused along with zero, before the division
  // below.
  if (!(length > 0)) return false;
  // The baseline direction is made a unit vector, because advances already hold their device
  // length. `down` keeps its length and slant, so offsets laid along it follow the shear and scale
  // of the world transform.
  font.along = x / length;
  font.down = y;
  // Upright here means neither turned, sheared nor mirrored; the comparison with zero is exact, so
  // the slightest turn clears it.
  font.upright = x.y() == 0 && y.x() == 0 && x.x() > 0 && y.y() > 0;
  font.spec.transform = fonts::GlyphTransform{x.x(), x.y(), y.x(), y.y()};
  return true;
}

// The face name of a logical font.
std::u16string faceNameOf(const LOGFONTW& log) {
  return std::u16string(faceOf(log));
}

// The device font a logical font names, as the font mapper picks between a printer's own fonts
// and the installed faces: one of the device's fonts whose family name is the face name
// (ignoring case), of the character set asked for unless any will do; of those the one whose
// slant is the one asked for and whose weight is nearest (the first of equals). Face 0 when none.
ULONG matchDeviceFont(const LOGFONTW& log, const DcBackend& backend) {
  const std::u16string_view face = faceOf(log);
  // Without a face name no device font is chosen, and realize() goes on to the installed faces.
  if (face.empty()) return 0;
  // Weight 0 means no preference and is compared as normal weight.
  const LONG weight = log.lfWeight != 0 ? log.lfWeight : FW_NORMAL;
  ULONG best = 0;
  LONG bestCost = 0;
  for (const DeviceFontFace& device : backend.deviceFonts()) {
    if (!base::equalsNoCase(face, faceOf(device.log))) continue;
    if (log.lfCharSet != DEFAULT_CHARSET && log.lfCharSet != device.log.lfCharSet) continue;
    // The slant's 10000 outweighs a difference between weights in the usual range up to 1000. If
    // italic 400 is asked for, an upright 400 costs 10000 and an italic 700 costs 300, so the
    // italic one wins.
    const LONG cost = ((log.lfItalic != 0) != (device.log.lfItalic != 0) ? 10000 : 0) +
                      std::abs(device.log.lfWeight - weight);
    // The strict comparison keeps the first of equal candidates. A best of 0 also means nothing
    // has been chosen yet, so the device's face numbers must not be 0.
    if (best == 0 || cost < bestCost) {
      best = device.face;
      bestCost = cost;
    }
  }
  return best;
}

// A device font realized: metrics from the driver's IFIMETRICS scaled to the em, glyphs from
// its glyph set, advances from the driver at the font's transform. Null when the driver gives
// none of these.
std::shared_ptr<RealizedFont> realizeDeviceFont(const DcState& state, const DcBackend& backend,
                                                ULONG face, double sx, double sy) {
  const IFIMETRICS* ifi = backend.deviceFontMetrics(face);
  // The em is divided by below, so metrics without a positive units-per-em are refused.
  if (ifi == nullptr || ifi->fwdUnitsPerEm <= 0) return nullptr;
  const LOGFONTW log = state.font ? state.font->log : LOGFONTW{};
  const DeviceInfo info = backend.deviceInfo();
  auto font = std::make_shared<RealizedFont>();
  font->log = log;
  font->scaleX = sx;
  font->scaleY = sy;
  const double upem = ifi->fwdUnitsPerEm;
  // At least one pixel: a height of -1 at scale 0.2 would round to 0, and a zero em would make
  // every scaled metric vanish.
  const LONG em = std::max<LONG>(
      1,
      emPixels(log, sy, ifi->fwdUnitsPerEm, ifi->fwdWinAscender + ifi->fwdWinDescender, info.dpiY));
  // Pixels per design unit; the record's metrics are multiplied by it from here on.
  const double unit = em / upem;
  if (!placeEm(*font, state, ifi->fwdAveCharWidth * unit)) return nullptr;

  const bool italic = (ifi->fsSelection & FM_SEL_ITALIC) != 0;
  font->face.faceName = faceNameOf(log);
  font->face.ownFamily = font->face.faceName;
  font->face.weight = ifi->usWinWeight != 0 ? ifi->usWinWeight : FW_NORMAL;
  font->face.italic = italic;
  font->face.fixedPitch = (ifi->jWinPitchAndFamily & 0x03) == FIXED_PITCH;
  // Bold and italic are imitated only when asked for and not already in the face: 700 asked of a
  // 400 face is imitated, 700 asked of a 700 face is not.
  font->face.simulateBold = log.lfWeight >= FW_SEMIBOLD && font->face.weight < FW_SEMIBOLD;
  font->face.simulateItalic = log.lfItalic != 0 && !italic;
  font->faceName = font->face.faceName;
  font->deviceFamily = ifi->jWinPitchAndFamily;
  font->deviceScalable = (ifi->flInfo & FM_INFO_TECH_BITMAP) == 0;

  engine::DeviceTextFont device;
  device.face = face;
  const fonts::GlyphTransform& t = font->spec.transform;
  // The em transform works on an em measured in pixels; multiplying by `unit` makes the matrix
  // take design units to device pixels. This must come after placeEm, which fills in the
  // transform.
  device.matrix[0] = static_cast<FLOATL>(t.m11 * unit);
  device.matrix[1] = static_cast<FLOATL>(t.m12 * unit);
  device.matrix[2] = static_cast<FLOATL>(t.m21 * unit);
  device.matrix[3] = static_cast<FLOATL>(t.m22 * unit);
  device.simulateBold = font->face.simulateBold;
  device.simulateItalic = font->face.simulateItalic;
  device.resolution = info.dpiY;
  // From here on glyph() and advance() answer from the device's tables, since this font gets no
  // glyph source.
  font->device = device;
  font->spec.emPixels = em;
  font->spec.faceName = font->faceName;
  font->spec.resolution = info.dpiY;
  font->spec.charSet = ifi->jWinCharSet;

  std::vector<std::pair<WCHAR, HGLYPH>> set;
  if (!backend.deviceFontGlyphSet(face, set) || set.empty()) return nullptr;
  std::vector<HGLYPH> handles;
  for (const auto& [character, handle] : set) {
    // If the set lists a character twice, the first handle stays, because emplace does not replace
    // an entry.
    font->deviceGlyphs.emplace(character, handle);
    handles.push_back(handle);
  }
  // A character the set lacks prints as the font's default character.
  const char32_t fallbacks[] = {ifi->wcDefaultChar, u'?', u' '};
  for (char32_t c : fallbacks) {
    if (auto it = font->deviceGlyphs.find(c); c != 0 && it != font->deviceGlyphs.end()) {
      font->deviceDefault = it->second;
      break;
    }
  }
  // The widths are asked for with the full matrix, so they match the glyphs as they will be
  // placed. They come back in the order of `handles`, which is how each is paired with its glyph.
  std::vector<LONG> widths;
  if (!backend.deviceFontWidths(device, handles, widths)) return nullptr;
  for (std::size_t i = 0; i < handles.size(); ++i) font->keepAdvance(handles[i], widths[i]);

  font->ascent = rounded(ifi->fwdWinAscender * unit);
  font->descent = rounded(ifi->fwdWinDescender * unit);
  // What the cell has beyond the em: ascent 15, descent 4 and em 16 leave 3. A cell smaller than
  // the em reports 0.
  font->internalLeading = std::max<LONG>(0, font->ascent + font->descent - em);
  font->externalLeading = std::max<LONG>(0, rounded(ifi->fwdMacLineGap * unit));
  // Widths take the stretch as well as the unit; the vertical metrics above take only the unit.
  font->aveCharWidth = rounded(ifi->fwdAveCharWidth * unit * font->stretch);
  font->maxCharWidth = rounded(ifi->fwdMaxCharInc * unit * font->stretch);
  // Below and above the baseline whichever way the record's signs run.
  font->underlineOffset = rounded(std::abs(ifi->fwdUnderscorePosition) * unit);
  font->underlineSize = std::max<LONG>(1, rounded(ifi->fwdUnderscoreSize * unit));
  // Without a position of its own, the strikeout sits at half the height of the lower-case x.
  font->strikeOffset = ifi->fwdStrikeoutPosition != 0
                           ? rounded(std::abs(ifi->fwdStrikeoutPosition) * unit)
                           : rounded(ifi->fwdXHeight * unit / 2);
  font->strikeSize = std::max<LONG>(1, rounded(ifi->fwdStrikeoutSize * unit));
  return font;
}

// An installed face realized: the font mapper's face at the em the height asks for.
std::shared_ptr<RealizedFont> realizeInstalledFont(const DcState& state, const DeviceInfo& device,
                                                   const LOGFONTW& log, double sx, double sy) {
  fonts::FontRequest request;
  request.faceName = faceNameOf(log);
  request.weight = log.lfWeight;
  request.italic = log.lfItalic != 0;
  request.charSet = log.lfCharSet;
  request.pitchAndFamily = log.lfPitchAndFamily;
  auto face = fonts::MapFont(request);
  // Only here can the mapper leave us without a face; no other face is tried after it.
  if (!face) return fail(ERROR_INVALID_PARAMETER, nullptr);
  // The face's own metrics first (any size reads them), then the em the height asks for.
  auto probe = fonts::GlyphSource::Open(face->file, face->index, 100);
  if (!probe) return fail(ERROR_INVALID_PARAMETER, nullptr);
  const fonts::FaceMetrics metrics = probe->Metrics();
  const double upem = std::max(1, metrics.unitsPerEm);
  const LONG em = std::max<LONG>(1, emPixels(log, sy, metrics.unitsPerEm,
                                             metrics.winAscent + metrics.winDescent, device.dpiY));
  // A face that gives no average width is taken to average half its widest advance, so that an
  // asked lfWidth can still be honoured.
  double natural = metrics.aveCharWidth > 0 ? metrics.aveCharWidth : metrics.maxAdvance / 2.0;
  natural = natural * em / upem;

  auto font = std::make_shared<RealizedFont>();
  font->log = log;
  font->face = *face;
  font->scaleX = sx;
  font->scaleY = sy;
  // Must come before the second opening, which needs the transform that placeEm writes.
  if (!placeEm(*font, state, natural)) return fail(ERROR_INVALID_PARAMETER, nullptr);
  font->spec.file = face->file;
  font->spec.index = face->index;
  font->spec.emPixels = em;
  font->spec.simulateBold = face->simulateBold;
  font->spec.simulateItalic = face->simulateItalic;
  font->spec.faceName = face->faceName;
  font->spec.vertical = face->vertical;
  font->spec.resolution = device.dpiY;
  // The character set asked for is the one realized (the driver picks its fonts by it).
  if (log.lfCharSet != DEFAULT_CHARSET) font->spec.charSet = log.lfCharSet;
  font->faceName = face->faceName;
  font->glyphs = fonts::GlyphSource::Open(face->file, face->index, em, font->spec.transform);
  if (!font->glyphs) return fail(ERROR_INVALID_PARAMETER, nullptr);
  // Simulation and vertical writing are set before any glyph is measured. glyph() and advance()
  // remember their answers, so a change made after the first use would not reach the values
  // already kept.
  font->glyphs->SetSimulation(face->simulateBold, face->simulateItalic);
  font->glyphs->SetVertical(face->vertical);

  const double unit = em / upem;
  const double stretch = font->stretch;
  font->ascent = rounded(metrics.winAscent * unit);
  font->descent = rounded(metrics.winDescent * unit);
  font->internalLeading = std::max<LONG>(0, font->ascent + font->descent - em);
  // The line spacing of the face less the cell already counted. With ascender 1500, descender 500,
  // gap 100, and a cell of 1600 + 400, 100 units remain; at 2000 units per em and an em of 40 that
  // is 2 pixels. A negative remainder becomes 0.
  font->externalLeading =
      std::max<LONG>(0, rounded((metrics.ascender + metrics.descender + metrics.lineGap -
                                 metrics.winAscent - metrics.winDescent) *
                                unit));
  font->aveCharWidth = rounded(metrics.aveCharWidth * unit * stretch);
  // The width of "x" stands in for a missing average. Its advance is in sixteenths, and adding 8
  // rounds to the nearest pixel: 120 gives 8. It already includes the stretch through the glyph
  // transform, so that is not multiplied in again.
  if (font->aveCharWidth == 0) font->aveCharWidth = (font->advance(font->glyph(U'x')) + 8) / 16;
  font->maxCharWidth = rounded(metrics.maxAdvance * unit * stretch);
  // The face's position is negative below the baseline, while the offset kept here is positive
  // downwards. A position of -200 at 1/64 pixel per unit gives 3.
  font->underlineOffset = rounded(-metrics.underlinePosition * unit);
  font->underlineSize = std::max<LONG>(1, rounded(metrics.underlineSize * unit));
  font->strikeOffset = metrics.strikeoutPosition > 0 ? rounded(metrics.strikeoutPosition * unit)
                                                     : rounded(metrics.xHeight * unit / 2);
  font->strikeSize = metrics.strikeoutSize > 0
                         ? std::max<LONG>(1, rounded(metrics.strikeoutSize * unit))
                         : font->underlineSize;
  return font;
}

// `m` is the state's world-to-device transform; `memo` the last font realized for the caller,
// checked first, and the room the key is built in.
std::shared_ptr<const RealizedFont> realize(const DcState& state, const DeviceInfo& device,
                                            const DcBackend* backend, const QTransform& m,
                                            FontMemo& memo) {
  // A state without a font is realized from an all-zero record: no face name, no asked weight, and
  // a height of 12 points.
  const LOGFONTW log = state.font ? state.font->log : LOGFONTW{};
  const double sx = std::hypot(m.m11(), m.m12());
  const double sy = std::hypot(m.m21(), m.m22());
  // A mapping that squeezes either axis to nothing is refused before the scales are used as
  // divisors. The negated form also catches NaN.
  if (!(sx > 0) || !(sy > 0)) return fail(ERROR_INVALID_PARAMETER, nullptr);

  std::string& key = memo.key;
  // The key is the raw bytes of all that the result depends on, compared without interpretation.
  // Anything new that influences a realization must be added to it, or one caller will be given
  // another's font. Records that differ in a single byte merely get separate entries.
  key.assign(reinterpret_cast<const char*>(&log), sizeof log);
  const bool advanced = state.graphicsMode == GM_ADVANCED;
  const std::uint64_t fontsId = backend != nullptr ? backend->deviceFontsId() : 0;
  const double numbers[] = {sx,
                            sy,
                            double(device.dpiY),
                            double(advanced),
                            advanced ? m.m11() : 0,
                            advanced ? m.m12() : 0,
                            advanced ? m.m21() : 0,
                            advanced ? m.m22() : 0};
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  // Keeps fonts of different device font sets apart; 0 stands for none.
  key.append(reinterpret_cast<const char*>(&fontsId), sizeof fontsId);
  // Repeated calls for the same font end here, without the cache's lock. The memo itself is not
  // locked, so it must not be used by two threads at once.
  if (memo.lastFont && key == memo.lastKey) return memo.lastFont;
  {
    std::lock_guard guard(cacheLock());
    if (auto it = cache().find(key); it != cache().end()) {
      memo.lastKey = key;
      memo.lastFont = it->second;
      return it->second;
    }
  }

  std::shared_ptr<RealizedFont> font;
  if (fontsId != 0) {
    if (const ULONG face = matchDeviceFont(log, *backend); face != 0) {
      font = realizeDeviceFont(state, *backend, face, sx, sy);
      // Once a device font has been chosen by name, its failure is the caller's failure; the
      // installed faces are not tried instead.
      if (!font) return fail(ERROR_INVALID_PARAMETER, nullptr);
    }
  }
  if (!font) {
    font = realizeInstalledFont(state, device, log, sx, sy);
    if (!font) return nullptr;
  }

  // Failures return before this point, so they are not remembered and the next call tries again.
  memo.lastKey = key;
  memo.lastFont = font;
  // The lock was released during the slow realization, so another thread may have added the same
  // key meanwhile. emplace then keeps the earlier entry, and this caller uses its own equal font.
  std::lock_guard guard(cacheLock());
  // The whole map is dropped when it holds 64 fonts. Fonts in use survive through their shared
  // pointers.
  if (cache().size() >= kCacheSize) cache().clear();
  cache().emplace(key, font);
  return font;
}

}  // namespace

// With no backend given, a device's own fonts are never considered here, only installed faces.
std::shared_ptr<const RealizedFont> realizeFont(const DcState& state, const DeviceInfo& device) {
  FontMemo none;  // outside a device context: nothing to remember the font for
  return realize(state, device, nullptr, worldToDevice(state), none);
}

std::shared_ptr<const RealizedFont> realizeFont(DeviceContext& dc, const DcState& state) {
  return realizeFont(dc, state, worldToDevice(state));
}

// `toDevice` must be the transform that worldToDevice(state) gives: it feeds the scales and the
// key, while placeEm works the transform out from the state again. Uses the context's scratch
// memo, so call it with the context locked.
std::shared_ptr<const RealizedFont> realizeFont(DeviceContext& dc, const DcState& state,
                                                const QTransform& toDevice) {
  return realize(state, dc.backend.deviceInfo(), &dc.backend, toDevice, dc.scratch.font);
}

// Splits text into characters, each with the number of UTF-16 units it took. nextCharacter moves
// `at` forward, which is what ends the loop; the reserve is enough because a character takes at
// least one unit.
std::vector<TextUnit> textUnits(std::u16string_view text) {
  std::vector<TextUnit> out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    int units = 1;
    const char32_t c = base::nextCharacter(text, at, units);
    out.push_back({c, units});
  }
  return out;
}

namespace {

// The realized font of a locked device context.
std::shared_ptr<const RealizedFont> realizedOf(DeviceContext& dc) {
  return realizeFont(dc, dc.state);
}

TEXTMETRICW textMetrics(const RealizedFont& f) {
  TEXTMETRICW tm{};
  // The realized metrics are in device pixels; dividing by the scales brings them back to logical
  // units.
  auto h = [&](LONG v) { return rounded(v / f.scaleY); };
  auto w = [&](LONG v) { return rounded(v / f.scaleX); };
  tm.tmAscent = h(f.ascent);
  tm.tmDescent = h(f.descent);
  // Summed from the rounded parts, so that height equals ascent plus descent exactly for the
  // caller.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = h(f.internalLeading);
  tm.tmExternalLeading = h(f.externalLeading);
  tm.tmAveCharWidth = w(f.aveCharWidth);
  tm.tmMaxCharWidth = w(f.maxCharWidth);
  // The asked weight is reported, even when simulated: 700 on a 400 face reads 700. Without one,
  // the face's own weight is given.
  tm.tmWeight = f.log.lfWeight != 0 ? f.log.lfWeight : f.face.weight;
  if (f.face.simulateBold || f.log.lfWeight == 0)
    tm.tmWeight = std::max(tm.tmWeight, f.face.weight);
  tm.tmDigitizedAspectX = static_cast<LONG>(f.spec.resolution);
  tm.tmDigitizedAspectY = static_cast<LONG>(f.spec.resolution);
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = f.log.lfItalic != 0 || f.face.italic ? 1 : 0;
  tm.tmUnderlined = f.log.lfUnderline != 0 ? 1 : 0;
  tm.tmStruckOut = f.log.lfStrikeOut != 0 ? 1 : 0;
  // The low bit set means variable pitch (the opposite of its name).
  tm.tmPitchAndFamily =
      static_cast<BYTE>((f.log.lfPitchAndFamily & 0xF0) |
                        (f.face.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
  tm.tmCharSet = f.log.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : f.log.lfCharSet;
  if (f.device) {
    // The printer's font: its own family and character set.
    tm.tmPitchAndFamily = static_cast<BYTE>((f.deviceFamily & 0xF0) | TMPF_DEVICE |
                                            (f.face.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                                            (f.deviceScalable ? TMPF_VECTOR : 0));
    tm.tmCharSet = f.spec.charSet;
  }
  return tm;
}

// The fields before tmFirstChar are laid out alike in both records and are copied as a block. From
// there on the character fields are bytes instead of wide characters, so each is set by itself;
// the last character becomes 0xFF to fit.
TEXTMETRICA ansiMetrics(const TEXTMETRICW& w) {
  TEXTMETRICA a{};
  std::memcpy(&a, &w, offsetof(TEXTMETRICW, tmFirstChar));
  a.tmFirstChar = 0x20;
  a.tmLastChar = 0xFF;
  a.tmDefaultChar = 0x1F;
  a.tmBreakChar = 0x20;
  a.tmItalic = w.tmItalic;
  a.tmUnderlined = w.tmUnderlined;
  a.tmStruckOut = w.tmStruckOut;
  a.tmPitchAndFamily = w.tmPitchAndFamily;
  a.tmCharSet = w.tmCharSet;
  return a;
}

// Runs fn on the realized font of a device context; `failed` when there is none.
template <typename R, typename F>
R withFont(HDC handle, R failed, F fn) {
  // `fn` runs while the context is locked, so the font and the state it reads belong together.
  return withDc(handle, failed, [&](DeviceContext& dc) -> R {
    auto font = realizedOf(dc);
    if (!font) return failed;
    return fn(dc, *font);
  });
}

}  // namespace

}  // namespace pallux::gdi

using namespace pallux::gdi;
namespace base = pallux::base;

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) return fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
  return newFont(*font);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  if (font == nullptr) return fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
  return newFont(wideLogFont(*font));
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW log{};
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfWeight = weight;
  // The flags and selectors are single bytes in the record; only the low 8 bits of each argument
  // are kept.
  log.lfItalic = static_cast<BYTE>(italic);
  log.lfUnderline = static_cast<BYTE>(underline);
  log.lfStrikeOut = static_cast<BYTE>(strikeOut);
  log.lfCharSet = static_cast<BYTE>(charSet);
  log.lfOutPrecision = static_cast<BYTE>(outPrecision);
  log.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  log.lfQuality = static_cast<BYTE>(quality);
  log.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // A null face leaves the name empty, which lets the mapper choose by the other fields.
  if (face != nullptr) copyWide(std::u16string_view(face), log.lfFaceName, LF_FACESIZE);
  return newFont(log);
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR face) {
  // `wide` lives until the call below returns, and CreateFontW copies the name before then. A null
  // face is passed on as null.
  const std::u16string wide = face != nullptr ? base::ansiToWide(face) : std::u16string();
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                     charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                     face != nullptr ? wide.c_str() : nullptr);
}

UINT WINAPI SetTextAlign(HDC handle, UINT align) {
  return withDc(handle, GDI_ERROR, [&](DeviceContext& dc) {
    const UINT old = dc.state.textAlign;
    // Bits outside TA_MASK are dropped, so a later read may differ from what was passed.
    dc.state.textAlign = align & TA_MASK;
    return old;
  });
}

UINT WINAPI GetTextAlign(HDC handle) {
  return withDc(handle, GDI_ERROR, [](DeviceContext& dc) { return dc.state.textAlign; });
}

int WINAPI SetTextCharacterExtra(HDC handle, int extra) {
  // The failure value is 0x80000000, because 0 is an ordinary spacing and could be the old value.
  return withDc(handle, static_cast<int>(0x80000000), [&](DeviceContext& dc) {
    const int old = dc.state.charExtra;
    dc.state.charExtra = extra;
    return old;
  });
}

int WINAPI GetTextCharacterExtra(HDC handle) {
  return withDc(handle, static_cast<int>(0x80000000),
                [](DeviceContext& dc) { return dc.state.charExtra; });
}

BOOL WINAPI GetTextMetricsW(HDC handle, TEXTMETRICW* metrics) {
  if (metrics == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
  return withFont(handle, FALSE, [&](DeviceContext&, const RealizedFont& font) {
    *metrics = textMetrics(font);
    return TRUE;
  });
}

BOOL WINAPI GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
  TEXTMETRICW wide;
  if (metrics == nullptr) return fail(ERROR_INVALID_PARAMETER, FALSE);
  // Read into a local first, so the caller's record stays untouched when the call fails.
  if (!GetTextMetricsW(handle, &wide)) return FALSE;
  *metrics = ansiMetrics(wide);
  return TRUE;
}

int WINAPI GetTextFaceW(HDC handle, int count, LPWSTR face) {
  // A null buffer asks for the needed size and may come with a count of 0; a real buffer needs
  // room for at least the terminator.
  if (count < 0 || (face != nullptr && count == 0)) return fail(ERROR_INVALID_PARAMETER, 0);
  return withFont(handle, 0, [&](DeviceContext&, const RealizedFont& font) {
    const int length = static_cast<int>(font.faceName.size());
    if (face == nullptr) return length + 1;
    copyWide(font.faceName, face, static_cast<std::size_t>(count));
    // Counts the terminator. For a five-letter name and a count of 4, three letters are copied and
    // 4 is returned; a null buffer would have returned 6.
    return std::min(length, count - 1) + 1;
  });
}

int WINAPI GetTextFaceA(HDC handle, int count, LPSTR face) {
  if (count < 0 || (face != nullptr && count == 0)) return fail(ERROR_INVALID_PARAMETER, 0);
  return withFont(handle, 0, [&](DeviceContext&, const RealizedFont& font) {
    const std::string ansi = base::wideToAnsi(font.faceName);
    if (face == nullptr) return static_cast<int>(ansi.size()) + 1;
    copyAnsi(font.faceName, face, static_cast<std::size_t>(count));
    // Measured from the buffer, because copyAnsi may stop one byte short rather than split a
    // double-byte character.
    return static_cast<int>(std::strlen(face)) + 1;
  });
}

namespace {

// Character widths in logical units, each character from the codes of `characters`.
BOOL charWidths(HDC handle, const std::vector<char32_t>& characters, LPINT widths) {
  return withFont(handle, FALSE, [&](DeviceContext& dc, const RealizedFont& font) {
    // The extra spacing is already in logical units, so it is added after the division by the
    // scale, and the sum is rounded once. An advance of 240 is 15 pixels; at scale 2 with an extra
    // of 1 that is 8.5, giving 9. `widths` needs room for one entry per character.
    const double extra = dc.state.charExtra;
    for (std::size_t i = 0; i < characters.size(); ++i)
      widths[i] = static_cast<INT>(
          std::lround(font.advance(font.glyph(characters[i])) / 16.0 / font.scaleX + extra));
    return TRUE;
  });
}

}  // namespace

BOOL WINAPI GetCharWidth32W(HDC handle, UINT first, UINT last, LPINT widths) {
  // The order is tested before the difference is taken, so the unsigned subtraction cannot wrap.
  if (widths == nullptr || last < first || last - first > 0x10FFFF)
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  std::vector<char32_t> characters;
  for (UINT c = first; c <= last; ++c) characters.push_back(c);
  return charWidths(handle, characters, widths);
}

BOOL WINAPI GetCharWidth32A(HDC handle, UINT first, UINT last, LPINT widths) {
  if (widths == nullptr || last < first || last > 0xFFFF)
    return fail(ERROR_INVALID_PARAMETER, FALSE);
  // Codes above 255 are double-byte characters, lead byte high.
  std::vector<char32_t> characters;
  for (UINT c = first; c <= last; ++c) {
    // Code 0x82A0 becomes the bytes 82 A0 and is converted as a pair; 0x41 uses only the second
    // byte. A code that converts to nothing is measured as character 0.
    char bytes[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    const std::u16string wide = c > 0xFF ? base::ansiToWide(std::string_view(bytes, 2))
                                         : base::ansiToWide(std::string_view(bytes + 1, 1));
    characters.push_back(wide.empty() ? 0 : wide[0]);
  }
  return charWidths(handle, characters, widths);
}

namespace {

// One family or device font as the enumeration hands it over.
struct Enumerated {
  // Held in the wide form for both interfaces; the ANSI one converts each entry just before its
  // callback.
  ENUMLOGFONTEXW font{};
  NEWTEXTMETRICEXW metrics{};
  DWORD type = 0;
};

constexpr const char16_t* scriptName(BYTE charSet) {
  switch (charSet) {
    case SHIFTJIS_CHARSET:
      return u"Japanese";
    case GB2312_CHARSET:
      return u"CHINESE_GB2312";
    case CHINESEBIG5_CHARSET:
      return u"CHINESE_BIG5";
    case HANGEUL_CHARSET:
      return u"Hangul";
    default:
      return u"Western";
  }
}

// Builds the whole list at once so that the callbacks can run later, after the context is
// released. An empty face name in `wanted` lists all families, and DEFAULT_CHARSET all character
// sets.
std::vector<Enumerated> enumerate(DeviceContext& dc, const LOGFONTW& wanted) {
  std::vector<Enumerated> out;
  const std::u16string_view face = faceOf(wanted);
  const BYTE charSet = wanted.lfCharSet;
  auto add = [&](std::u16string_view name, BYTE set, bool fixed, DWORD type,
                 const TEXTMETRICW* metrics) {
    // The comparison includes the "@" of a vertical form, so asking for a plain name does not
    // return its vertical twin.
    if (!face.empty() && !base::equalsNoCase(face, name)) return;
    if (charSet != DEFAULT_CHARSET && charSet != set) return;
    Enumerated e;
    LOGFONTW& log = e.font.elfLogFont;
    log.lfCharSet = set;
    log.lfWeight = FW_NORMAL;
    log.lfPitchAndFamily = fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_DONTCARE;
    copyWide(name, log.lfFaceName, LF_FACESIZE);
    copyWide(name, e.font.elfFullName, LF_FULLFACESIZE);
    copyWide(u"Regular", e.font.elfStyle, LF_FACESIZE);
    copyWide(scriptName(set), e.font.elfScript, LF_FACESIZE);
    TEXTMETRICW& tm = e.metrics.ntmTm.tm;
    if (metrics != nullptr) {
      tm = *metrics;
      // A device font carries its own metrics, and its height and weight are taken from them.
      log.lfHeight = metrics->tmHeight;
      log.lfWeight = metrics->tmWeight;
    } else {
      tm.tmWeight = FW_NORMAL;
      tm.tmPitchAndFamily =
          static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE);
    }
    tm.tmCharSet = set;
    e.type = type;
    out.push_back(e);
  };
  for (const pallux::fonts::FontFamily& f : pallux::fonts::ListFamilies()) {
    // A family gives one entry per script it covers. One with Latin and Japanese gives three: its
    // name as Western, its name as Japanese, and the "@" name as Japanese.
    const std::pair<bool, BYTE> scripts[] = {{f.latin, ANSI_CHARSET},
                                             {f.japanese, SHIFTJIS_CHARSET},
                                             {f.simplifiedChinese, GB2312_CHARSET},
                                             {f.traditionalChinese, CHINESEBIG5_CHARSET},
                                             {f.korean, HANGEUL_CHARSET}};
    const bool eastAsian = f.japanese || f.simplifiedChinese || f.traditionalChinese || f.korean;
    for (const auto& [has, set] : scripts) {
      if (!has) continue;
      add(f.name, set, f.fixedPitch, TRUETYPE_FONTTYPE, nullptr);
      // East Asian faces come in a vertical-writing form too.
      if (eastAsian && set != ANSI_CHARSET)
        add(u"@" + f.name, set, f.fixedPitch, TRUETYPE_FONTTYPE, nullptr);
    }
  }
  for (const DeviceFontFace& device : dc.backend.deviceFonts()) {
    add(faceOf(device.log), device.log.lfCharSet,
        (device.log.lfPitchAndFamily & 0x03) == FIXED_PITCH, DEVICE_FONTTYPE, &device.metrics);
  }
  return out;
}

template <typename Call>
int enumerateFor(HDC handle, const LOGFONTW& wanted, Call call) {
  std::vector<Enumerated> found;
  if (!withDc(handle, false, [&](DeviceContext& dc) {
        found = enumerate(dc, wanted);
        return true;
      }))
    return 0;
  // The callback runs without the device context's lock: it may draw on it.
  int result = 1;
  for (const Enumerated& e : found) {
    result = call(e);
    if (result == 0) break;
  }
  return result;
}

}  // namespace

int WINAPI EnumFontFamiliesExW(HDC handle, const LOGFONTW* font, FONTENUMPROCW proc, LPARAM param,
                               DWORD) {
  if (font == nullptr || proc == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  return enumerateFor(handle, *font, [&](const Enumerated& e) {
    // The callback gets pointers to the first member of the larger records, from which it can
    // reach the full name, style and script. They point into the list and are gone once the
    // enumeration returns.
    return proc(&e.font.elfLogFont, &e.metrics.ntmTm.tm, e.type, param);
  });
}

int WINAPI EnumFontFamiliesExA(HDC handle, const LOGFONTA* font, FONTENUMPROCA proc, LPARAM param,
                               DWORD) {
  if (font == nullptr || proc == nullptr) return fail(ERROR_INVALID_PARAMETER, 0);
  return enumerateFor(handle, wideLogFont(*font), [&](const Enumerated& e) {
    // Rebuilt on the stack for each entry, so a callback must copy what it wants to keep beyond
    // its own call.
    ENUMLOGFONTEXA a{};
    a.elfLogFont = ansiLogFont(e.font.elfLogFont);
    copyAnsi(reinterpret_cast<const char16_t*>(e.font.elfFullName),
             reinterpret_cast<char*>(a.elfFullName), LF_FULLFACESIZE);
    copyAnsi(reinterpret_cast<const char16_t*>(e.font.elfStyle),
             reinterpret_cast<char*>(a.elfStyle), LF_FACESIZE);
    copyAnsi(reinterpret_cast<const char16_t*>(e.font.elfScript),
             reinterpret_cast<char*>(a.elfScript), LF_FACESIZE);
    NEWTEXTMETRICEXA metrics{};
    metrics.ntmTm.tm = ansiMetrics(e.metrics.ntmTm.tm);
    return proc(&a.elfLogFont, &metrics.ntmTm.tm, e.type, param);
  });
}
