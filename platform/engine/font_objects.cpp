#include "platform/engine/font_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/strings.h"
#include "platform/engine/engine_draw.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/live_objects.h"

namespace pallux::engine {
namespace {

// A glyph fetched once per font object and mode; what the driver gets points into it.
struct GlyphEntry {
  GLYPHDATA data{};
  std::vector<std::uint64_t> bits;  // GLYPHBITS storage, aligned for the record
  Owned<PATHOBJ> path;
};

struct StringRoom;

struct EngineFont : FONTOBJ {
  FontRealization spec;
  std::unique_ptr<fonts::GlyphSource> glyphs;
  std::vector<std::uint64_t> ifiStorage;  // IFIMETRICS and its names
  Owned<XFORMOBJ> xform;
  std::mutex lock;  // the caches below
  std::map<HGLYPH, GlyphEntry> bitmaps, outlines;
  bool fileRead = false;
  std::vector<BYTE> file;
  std::shared_ptr<StringRoom> strings;  // for the strings made with it

  IFIMETRICS* ifi() { return reinterpret_cast<IFIMETRICS*>(ifiStorage.data()); }
};

struct EngineString : STROBJ {
  std::unique_ptr<GLYPHPOS[]> positions;  // null for none
  std::size_t room = 0;                   // the positions `positions` has room for
  std::u16string text;
  bool enumerated = false;
  DWORD codePage = 0;
  std::shared_ptr<StringRoom> home;  // of the font it was made with; null for none

  // Room for `count` positions, the buffer of an earlier string kept when it is large enough;
  // its contents are left to the caller to write.
  GLYPHPOS* positionsFor(std::size_t count) {
    if (count > room) {
      positions = std::make_unique_for_overwrite<GLYPHPOS[]>(count);
      room = count;
    }
    return positions.get();
  }
};

// Room for one string's glyphs while it is built, so that building a string allocates only what
// the string keeps.
struct StringScratch {
  std::vector<HGLYPH> glyphs;
  std::vector<BYTE> units;
  std::vector<fonts::GlyphMetrics> metrics;
};

// What a font keeps for the strings made with it: the string object last deleted, with its
// buffers, for the next string (a text call makes and deletes one string after another), and the
// room for building one. Its strings share it with the font, so that a string deleted after its
// font still has somewhere to go; it goes with the last of them.
struct StringRoom {
  Spare<EngineString> spare;
  std::mutex building;  // held while `scratch` is in use
  StringScratch scratch;
};

// A driver's device font: its metrics stay the driver's.
struct DeviceEngineFont : FONTOBJ {
  DeviceFontRealization spec;
  Owned<XFORMOBJ> xform;
  std::shared_ptr<StringRoom> strings;  // for the strings of its glyphs
};

LiveObjects<FONTOBJ>& fontObjects() {
  static LiveObjects<FONTOBJ> live;
  return live;
}
LiveObjects<STROBJ>& stringObjects() {
  static LiveObjects<STROBJ> live;
  return live;
}

LiveObjects<FONTOBJ>& deviceFontObjects() {
  static LiveObjects<FONTOBJ> live;
  return live;
}
DeviceEngineFont* deviceFont(FONTOBJ* font) {
  return font != nullptr && deviceFontObjects().has(font) ? static_cast<DeviceEngineFont*>(font)
                                                          : nullptr;
}

EngineFont* engineFont(FONTOBJ* font) {
  return font != nullptr && fontObjects().has(font) ? static_cast<EngineFont*>(font) : nullptr;
}
// The room for strings of a font object made here; null for any other font.
std::shared_ptr<StringRoom> stringsOf(FONTOBJ* font) {
  if (DeviceEngineFont* d = deviceFont(font)) return d->strings;
  if (EngineFont* f = engineFont(font)) return f->strings;
  return nullptr;
}

EngineString* engineString(STROBJ* str) {
  return str != nullptr && stringObjects().has(str) ? static_cast<EngineString*>(str) : nullptr;
}

// Realizations and font files get ids of their own.
ULONG nextUniq() {
  static std::atomic<ULONG> next{1};
  return next++;
}

ULONG_PTR fileId(const std::string& file, int index) {
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, ULONG_PTR> ids;
  std::lock_guard guard(lock);
  const auto [at, added] = ids.emplace(std::make_pair(file, index), ids.size() + 1);
  return at->second;
}

// A new engine object; null with ERROR_NOT_ENOUGH_MEMORY when memory runs out.
template <typename T>
T* newObject() {
  auto* object = new (std::nothrow) T();
  if (object == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return object;
}

// The record's fields every font object sets: a new realization id, the face, the font file's
// id (0 for none), the type with its simulations.
void setFontFields(FONTOBJ& font, FLONG type, ULONG face, ULONG cxMax, ULONG_PTR file,
                   LONG resolution, bool bold, bool italic) {
  font.iUniq = nextUniq();
  font.iFace = face;
  font.cxMax = cxMax;
  font.iTTUniq = file;
  font.iFile = file;
  font.flFontType = type | (bold ? FO_SIM_BOLD : 0) | (italic ? FO_SIM_ITALIC : 0);
  font.sizLogResPpi = SIZE{resolution, resolution};
  font.ulStyleSize = 0;
  font.pvConsumer = nullptr;
  font.pvProducer = nullptr;
}

FWORD word(int v) {
  return static_cast<FWORD>(std::clamp(v, -32768, 32767));
}

// The IFIMETRICS record of the face, its names after it (family, style, face, unique).
void buildIfi(EngineFont& font) {
  const fonts::FaceMetrics& m = font.glyphs->Metrics();
  // A face standing in for the one asked for keeps that name as its family too, so the printer's
  // substitutions see the name the program used.
  const std::u16string face = font.spec.faceName.empty() ? m.familyName : font.spec.faceName;
  const std::u16string unique = face + u" " + m.styleName;
  const std::u16string* names[] = {&face, &m.styleName, &face, &unique};
  std::size_t size = sizeof(IFIMETRICS);
  for (const auto* n : names) size += 2 * (n->size() + 1);
  font.ifiStorage.assign((size + 7) / 8, 0);
  IFIMETRICS* ifi = font.ifi();
  auto* bytes = reinterpret_cast<BYTE*>(ifi);
  std::size_t at = sizeof(IFIMETRICS);
  PTRDIFF offsets[4] = {};
  for (int i = 0; i < 4; ++i) {
    offsets[i] = static_cast<PTRDIFF>(at);
    std::memcpy(bytes + at, names[i]->data(), 2 * names[i]->size());
    at += 2 * (names[i]->size() + 1);
  }
  ifi->cjThis = static_cast<ULONG>(size);
  ifi->dpwszFamilyName = offsets[0];
  ifi->dpwszStyleName = offsets[1];
  ifi->dpwszFaceName = offsets[2];
  ifi->dpwszUniqueName = offsets[3];
  ifi->jWinCharSet = font.spec.charSet;
  ifi->jWinPitchAndFamily = m.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
  ifi->usWinWeight = static_cast<USHORT>(m.weight);
  ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP |
                FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED |
                (m.fixedPitch ? FM_INFO_CONSTANT_WIDTH : 0);
  ifi->fsSelection =
      static_cast<USHORT>((m.italic ? FM_SEL_ITALIC : 0) | (m.bold ? FM_SEL_BOLD : 0) |
                          (!m.italic && !m.bold ? FM_SEL_REGULAR : 0));
  ifi->fwdUnitsPerEm = word(m.unitsPerEm);
  ifi->fwdWinAscender = word(m.winAscent);
  ifi->fwdWinDescender = word(m.winDescent);
  ifi->fwdMacAscender = word(m.ascender);
  ifi->fwdMacDescender = word(-m.descender);
  ifi->fwdMacLineGap = word(m.lineGap);
  ifi->fwdTypoAscender = word(m.ascender);
  ifi->fwdTypoDescender = word(-m.descender);
  ifi->fwdTypoLineGap = word(m.lineGap);
  ifi->fwdAveCharWidth = word(m.aveCharWidth);
  ifi->fwdMaxCharInc = word(m.maxAdvance);
  ifi->fwdCapHeight = word(m.capHeight);
  ifi->fwdXHeight = word(m.xHeight);
  ifi->fwdUnderscoreSize = word(m.underlineSize);
  ifi->fwdUnderscorePosition = word(m.underlinePosition);
  ifi->fwdStrikeoutSize = word(m.strikeoutSize);
  ifi->fwdStrikeoutPosition = word(m.strikeoutPosition);
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{1, 1};
  ifi->ptlCaret = POINTL{0, 1};
}

// The glyph's advance and ink in the record's terms.
bool fillGlyphData(EngineFont& font, HGLYPH glyph, GLYPHDATA& data) {
  fonts::GlyphMetrics m;
  if (!font.glyphs->Glyph(glyph, &m)) return false;
  data.hg = glyph;
  data.fxD = static_cast<FIX>(std::lround(std::hypot(double(m.advanceX), double(m.advanceY))));
  data.fxA = m.left * 16;
  data.fxAB = m.right * 16;
  data.fxInkTop = -m.top * 16;
  data.fxInkBottom = -m.bottom * 16;
  data.rclInk = RECTL{m.left, m.top, m.right, m.bottom};
  // 28.4 to 32.32.
  data.ptqD = POINTQF{std::int64_t{m.advanceX} * (std::int64_t{1} << 28),
                      std::int64_t{m.advanceY} * (std::int64_t{1} << 28)};
  return true;
}

GlyphEntry* bitmapEntry(EngineFont& font, HGLYPH glyph) {
  if (auto it = font.bitmaps.find(glyph); it != font.bitmaps.end()) return &it->second;
  GlyphEntry entry;
  fonts::GlyphBitmap b;
  if (!fillGlyphData(font, glyph, entry.data) || !font.glyphs->Bitmap(glyph, &b)) return nullptr;
  entry.bits.assign((offsetof(GLYPHBITS, aj) + b.bits.size() + 1 + 7) / 8, 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(entry.bits.data());
  gb->ptlOrigin = POINTL{b.left, b.top};
  gb->sizlBitmap = SIZEL{static_cast<LONG>(b.width), static_cast<LONG>(b.height)};
  if (!b.bits.empty()) std::memcpy(gb->aj, b.bits.data(), b.bits.size());
  GlyphEntry& kept = font.bitmaps.emplace(glyph, std::move(entry)).first->second;
  kept.data.gdf.pgb = reinterpret_cast<GLYPHBITS*>(kept.bits.data());
  return &kept;
}

GlyphEntry* outlineEntry(EngineFont& font, HGLYPH glyph) {
  if (auto it = font.outlines.find(glyph); it != font.outlines.end()) return &it->second;
  GlyphEntry entry;
  std::vector<fonts::OutlineFigure> figures;
  if (!fillGlyphData(font, glyph, entry.data) || !font.glyphs->Outline(glyph, &figures))
    return nullptr;
  DevicePath path;
  for (const auto& f : figures) {
    if (f.kinds.empty()) continue;
    path.points.push_back(POINTFIX{f.start.x, f.start.y});
    path.types.push_back(kPtMoveTo);
    std::size_t at = 0;
    for (auto kind : f.kinds) {
      for (int k = 0; k < kind; ++k) {
        path.points.push_back(POINTFIX{f.points[at].x, f.points[at].y});
        path.types.push_back(kind == fonts::OutlineFigure::kCubic ? kPtBezierTo : kPtLineTo);
        ++at;
      }
    }
    path.types.back() |= kPtCloseFigure;
  }
  entry.path.reset(createPath(path));
  if (!entry.path) return nullptr;
  GlyphEntry& kept = font.outlines.emplace(glyph, std::move(entry)).first->second;
  kept.data.gdf.ppo = kept.path.get();
  return &kept;
}

// The bytes of a file in one read; none when it cannot be opened or read whole.
std::vector<BYTE> wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<BYTE> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size) || in.gcount() != size) return {};
  return bytes;
}

}  // namespace

FONTOBJ* createFontObject(const FontRealization& spec) {
  auto glyphs = fonts::GlyphSource::Open(spec.file, spec.index, spec.emPixels, spec.transform);
  if (!glyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* font = newObject<EngineFont>();
  if (font == nullptr) return nullptr;
  font->spec = spec;
  font->strings = std::make_shared<StringRoom>();
  font->glyphs = std::move(glyphs);
  font->glyphs->SetSimulation(spec.simulateBold, spec.simulateItalic);
  font->glyphs->SetVertical(spec.vertical);
  font->glyphs->SetGridFitted(spec.gridFitted);
  const fonts::FaceMetrics& m = font->glyphs->Metrics();
  buildIfi(*font);
  // Notional units to device pixels: the em scale, then the em's transform.
  const double scale = double(spec.emPixels) / m.unitsPerEm;
  const float matrix[4] = {float(spec.transform.m11 * scale), float(spec.transform.m12 * scale),
                           float(spec.transform.m21 * scale), float(spec.transform.m22 * scale)};
  font->xform.reset(createXform(matrix));
  setFontFields(*font, FO_TYPE_TRUETYPE, static_cast<ULONG>(spec.index + 1),
                static_cast<ULONG>(std::ceil(m.maxAdvance * scale *
                                             std::hypot(spec.transform.m11, spec.transform.m12))),
                fileId(spec.file, spec.index), spec.resolution, spec.simulateBold,
                spec.simulateItalic);
  fontObjects().add(font);
  return font;
}

FONTOBJ* createDeviceFontObject(const DeviceFontRealization& spec) {
  if (spec.metrics == nullptr || spec.face == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* font = newObject<DeviceEngineFont>();
  if (font == nullptr) return nullptr;
  font->spec = spec;
  font->strings = std::make_shared<StringRoom>();
  font->xform.reset(createXform(spec.matrix));
  if (!font->xform) {
    delete font;
    return nullptr;
  }
  const double advance = std::abs(spec.metrics->fwdMaxCharInc);
  setFontFields(*font, FO_TYPE_DEVICE, spec.face,
                static_cast<ULONG>(std::ceil(
                    advance * std::hypot(double(spec.matrix[0]), double(spec.matrix[1])))),
                0, spec.resolution, spec.simulateBold, spec.simulateItalic);
  deviceFontObjects().add(font);
  return font;
}

void deleteFontObject(FONTOBJ* font) {
  if (font != nullptr && deviceFontObjects().remove(font)) {
    delete static_cast<DeviceEngineFont*>(font);
    return;
  }
  if (font == nullptr || !fontObjects().remove(font)) return;
  delete static_cast<EngineFont*>(font);
}

namespace {

// A new string object, the one its font kept when there is one (its fields set afresh); `home`
// is its font's room, null for none. Null with ERROR_NOT_ENOUGH_MEMORY when memory runs out.
EngineString* newString(std::shared_ptr<StringRoom> home) {
  EngineString* str = home != nullptr ? home->spare.take() : new (std::nothrow) EngineString();
  if (str == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  static_cast<STROBJ&>(*str) = STROBJ{};
  str->enumerated = false;
  str->codePage = 0;
  str->home = std::move(home);
  return str;
}

// The font's room for building a string; room of the call's own while another thread builds a
// string of the same font in the font's.
class BuildingRoom {
 public:
  explicit BuildingRoom(StringRoom& home)
      : busy_(home.building, std::try_to_lock), scratch_(busy_ ? home.scratch : own_) {}
  StringScratch& operator*() { return scratch_; }
  StringScratch* operator->() { return &scratch_; }

 private:
  std::unique_lock<std::mutex> busy_;
  StringScratch own_;
  StringScratch& scratch_;
};

template <typename T>
T* room(std::vector<T>& v, std::size_t count) {
  if (v.size() < count) v.resize(count);
  return v.data();
}

// The ink box of the glyphs, grown from empty over each glyph with ink.
struct InkBox {
  LONG left = std::numeric_limits<LONG>::max(), top = std::numeric_limits<LONG>::max();
  LONG right = std::numeric_limits<LONG>::min(), bottom = std::numeric_limits<LONG>::min();

  void add(POINTL at, const fonts::GlyphMetrics& m) {
    if (m.right > m.left && m.bottom > m.top) {
      left = std::min(left, at.x + m.left);
      top = std::min(top, at.y + m.top);
      right = std::max(right, at.x + m.right);
      bottom = std::max(bottom, at.y + m.bottom);
    }
  }
  // The box; the empty box at 0 when no glyph had ink.
  RECTL rect() const { return left > right ? RECTL{0, 0, 0, 0} : RECTL{left, top, right, bottom}; }
};

// A pen position in 28.4 (advances do not lose their fractions) as a whole-pixel point.
POINTL penPoint(std::int64_t penX, std::int64_t penY) {
  return POINTL{static_cast<LONG>((penX + 8) >> 4), static_cast<LONG>((penY + 8) >> 4)};
}

// The glyphs placed by the face's own advances from `origin`; the ink box of them.
RECTL placeByAdvances(const HGLYPH* glyphs, const fonts::GlyphMetrics* metrics, std::size_t count,
                      POINTL origin, GLYPHPOS* positions) {
  std::int64_t penX = std::int64_t{origin.x} * 16, penY = std::int64_t{origin.y} * 16;
  InkBox box;
  for (std::size_t i = 0; i < count; ++i) {
    const POINTL at = penPoint(penX, penY);
    const HGLYPH glyph = glyphs[i];
    positions[i] = GLYPHPOS{glyph, nullptr, at};
    const fonts::GlyphMetrics& m = metrics[i];
    box.add(at, m);
    penX += m.advanceX;
    penY += m.advanceY;
  }
  return box.rect();
}

// The glyphs placed by the caller's advances `dx` (one per UTF-16 unit: `units` says how many
// each glyph stands for, null when one each) along the baseline from `origin`; the ink box.
RECTL placeBySpacing(const HGLYPH* glyphs, const BYTE* units, const fonts::GlyphMetrics* metrics,
                     std::size_t count, POINTL origin, const LONG* dx,
                     const fonts::GlyphTransform& t, GLYPHPOS* positions) {
  const bool horizontal = t.m12 == 0 && t.m11 > 0;
  const double length = std::hypot(t.m11, t.m12);
  const double ux = length > 0 ? t.m11 / length : 1, uy = length > 0 ? t.m12 / length : 0;
  std::int64_t penX = std::int64_t{origin.x} * 16, penY = std::int64_t{origin.y} * 16;
  InkBox box;
  std::size_t unit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const POINTL at = penPoint(penX, penY);
    positions[i] = GLYPHPOS{glyphs[i], nullptr, at};
    box.add(at, metrics[i]);
    LONG advance = dx[unit++];
    if (units != nullptr && units[i] == 2) advance += dx[unit++];
    if (horizontal) {  // along x exactly
      penX += std::int64_t{advance} * 16;
    } else {
      penX += std::llround(advance * ux * 16);
      penY += std::llround(advance * uy * 16);
    }
  }
  return box.rect();
}

// The string of `count` glyphs; `units` says how many UTF-16 units of the text each stands for
// (2 for a pair of surrogates), null when every glyph stands for one. `scratch` is the room it
// is built in.
STROBJ* buildString(EngineFont& font, StringScratch& scratch, const HGLYPH* glyphs,
                    const BYTE* units, std::size_t count, std::u16string_view text, POINTL origin,
                    const LONG* dx) {
  EngineString* str = newString(font.strings);
  if (str == nullptr) return nullptr;
  str->text.assign(text);
  GLYPHPOS* positions = count != 0 ? str->positionsFor(count) : nullptr;
  const fonts::GlyphTransform& t = font.spec.transform;
  const bool horizontal = t.m12 == 0 && t.m11 > 0;
  // The metrics of the whole string in one visit to the face.
  fonts::GlyphMetrics* metrics = room(scratch.metrics, count);
  font.glyphs->Glyphs(glyphs, count, metrics);
  str->rclBkGround = dx == nullptr
                         ? placeByAdvances(glyphs, metrics, count, origin, positions)
                         : placeBySpacing(glyphs, units, metrics, count, origin, dx, t, positions);
  str->cGlyphs = static_cast<ULONG>(count);
  str->flAccel = (dx == nullptr ? SO_FLAG_DEFAULT_PLACEMENT : 0) | (horizontal ? SO_HORIZONTAL : 0);
  str->ulCharInc = 0;
  str->pgp = positions;
  str->pwszOrg = str->text.data();
  stringObjects().add(str);
  return str;
}

}  // namespace

STROBJ* createStringObject(FONTOBJ* fontObject, std::u16string_view text, POINTL origin,
                           const LONG* dx, const std::vector<HGLYPH>* known) {
  EngineFont* font = engineFont(fontObject);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The characters, each one unit of the text but for pairs of surrogates.
  std::size_t characters = text.size();
  BuildingRoom scratch(*font->strings);
  BYTE* units = nullptr;
  if (base::anyHighSurrogate(text)) {
    units = room(scratch->units, text.size());
    characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
      int n = 1;
      base::nextCharacter(text, at, n);
      units[characters] = static_cast<BYTE>(n);
    }
    if (characters == text.size()) units = nullptr;  // no pair after all
  }
  // Glyphs given of another count are not the text's: then all are looked up.
  const HGLYPH* glyphs = nullptr;
  if (known != nullptr && known->size() == characters) {
    glyphs = known->data();
  } else {
    HGLYPH* looked = room(scratch->glyphs, characters);
    std::size_t i = 0;
    for (std::size_t at = 0; at < text.size(); ++i) {
      int n = 1;
      looked[i] = font->glyphs->GlyphIndex(base::nextCharacter(text, at, n));
    }
    glyphs = looked;
  }
  return buildString(*font, *scratch, glyphs, units, characters, text, origin, dx);
}

STROBJ* createGlyphStringObject(FONTOBJ* fontObject, const std::vector<HGLYPH>& glyphs,
                                POINTL origin, const LONG* dx) {
  EngineFont* font = engineFont(fontObject);
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BuildingRoom scratch(*font->strings);
  STROBJ* str = buildString(*font, *scratch, glyphs.data(), nullptr, glyphs.size(), {}, origin, dx);
  if (str != nullptr) {
    str->flAccel |= SO_GLYPHINDEX_TEXTOUT;
    str->pwszOrg = nullptr;
  }
  return str;
}

STROBJ* createGlyphString(const GLYPHPOS* positions, ULONG count, const char16_t* text, FLONG accel,
                          ULONG charInc, DWORD codePage) {
  return createGlyphString(nullptr, positions, count, text, accel, charInc, codePage);
}

STROBJ* createGlyphString(FONTOBJ* font, const GLYPHPOS* positions, ULONG count,
                          const char16_t* text, FLONG accel, ULONG charInc, DWORD codePage) {
  if ((positions == nullptr && count != 0) ||
      (text != nullptr && std::char_traits<char16_t>::length(text) != count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngineString* str = newString(stringsOf(font));
  if (str == nullptr) return nullptr;
  GLYPHPOS* copied = count != 0 ? str->positionsFor(count) : nullptr;
  if (count != 0) std::copy_n(positions, count, copied);
  if (text != nullptr)
    str->text.assign(text, count);
  else
    str->text.clear();
  RECTL box{0, 0, 0, 0};
  for (ULONG i = 0; i < count; ++i) {
    const POINTL p = positions[i].ptl;
    box = i == 0 ? RECTL{p.x, p.y, p.x + 1, p.y + 1}
                 : RECTL{std::min(box.left, p.x), std::min(box.top, p.y),
                         std::max(box.right, p.x + 1), std::max(box.bottom, p.y + 1)};
  }
  str->cGlyphs = count;
  str->flAccel = accel;
  str->ulCharInc = charInc;
  str->rclBkGround = box;
  str->pgp = copied;
  str->pwszOrg = text != nullptr ? str->text.data() : nullptr;
  str->codePage = codePage;
  stringObjects().add(str);
  return str;
}

void deleteStringObject(STROBJ* str) {
  if (str == nullptr || !stringObjects().remove(str)) return;
  auto* s = static_cast<EngineString*>(str);
  // Kept by its font for the next string, in place of the one kept before; the room goes here
  // when the font went before its last string.
  if (const std::shared_ptr<StringRoom> home = std::move(s->home))
    home->spare.give(s);
  else
    delete s;
}

}  // namespace pallux::engine

using pallux::engine::EngineFont;

XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* font) {
  if (auto* d = pallux::engine::deviceFont(font)) return d->xform.get();
  auto* f = pallux::engine::engineFont(font);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f->xform.get();
}

IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* font) {
  if (auto* d = pallux::engine::deviceFont(font)) return d->spec.metrics;
  auto* f = pallux::engine::engineFont(font);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f->ifi();
}

ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* glyphs,
                                PVOID* glyphData) {
  auto* f = pallux::engine::engineFont(font);
  if (f == nullptr || count != 1 || glyphs == nullptr || glyphData == nullptr ||
      (mode != FO_GLYPHBITS && mode != FO_PATHOBJ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard guard(f->lock);
  auto* entry = mode == FO_GLYPHBITS ? pallux::engine::bitmapEntry(*f, glyphs[0])
                                     : pallux::engine::outlineEntry(*f, glyphs[0]);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *glyphData = &entry->data;
  return 1;
}

PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size) {
  auto* f = pallux::engine::engineFont(font);
  if (size != nullptr) *size = 0;
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard guard(f->lock);
  if (!f->fileRead) {
    f->file = pallux::engine::wholeFile(f->spec.file);
    f->fileRead = true;
  }
  if (f->file.empty() || f->file.size() > 0xFFFFFFFFu) return nullptr;
  if (size != nullptr) *size = static_cast<ULONG>(f->file.size());
  return f->file.data();
}

void WINAPI STROBJ_vEnumStart(STROBJ* str) {
  if (auto* s = pallux::engine::engineString(str)) s->enumerated = false;
}

BOOL WINAPI STROBJ_bEnum(STROBJ* str, ULONG* count, GLYPHPOS** positions) {
  auto* s = pallux::engine::engineString(str);
  if (s == nullptr || count == nullptr || positions == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One batch of every position; a second call without a new start gives none.
  *count = s->enumerated ? 0 : s->cGlyphs;
  *positions = s->enumerated ? nullptr : s->pgp;
  s->enumerated = true;
  return FALSE;
}

DWORD WINAPI STROBJ_dwGetCodePage(STROBJ* str) {
  auto* s = pallux::engine::engineString(str);
  return s != nullptr ? s->codePage : 0;
}
