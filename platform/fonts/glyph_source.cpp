#include "platform/fonts/glyph_source.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/base/strings.h"

namespace pallux::fonts {

struct GlyphSource::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FaceMetrics metrics;
  std::mutex lock;  // FreeType's face keeps one glyph slot
  GlyphTransform transform;
  bool bold = false;
  // Metrics of the glyphs asked for so far: text measures and places the same glyphs again and
  // again, and loading one from the face is the costly part. Emptied when the simulation changes.
  std::unordered_map<ULONG, GlyphMetrics> metricsCache;
  // The same for the low glyph handles, in place: text is mostly made of them.
  static constexpr ULONG kFlatGlyphs = 1024;
  std::vector<GlyphMetrics> flatMetrics = std::vector<GlyphMetrics>(kFlatGlyphs);
  std::vector<unsigned char> flatKnown = std::vector<unsigned char>(kFlatGlyphs);
  std::unordered_map<char32_t, ULONG> indexCache;  // characters looked up so far
  // The glyphs of the first 256 characters, read without the lock: text is mostly made of them,
  // and a face's glyph of a character never changes. kUnknownGlyph until looked up.
  static constexpr ULONG kUnknownGlyph = ~ULONG{0};
  std::array<std::atomic<ULONG>, 256> latinIndex;
  bool italic = false;
  bool vertical = false;
  bool gridFitted = false;
  LONG emPixels = 0;

  Impl() {
    for (std::atomic<ULONG>& glyph : latinIndex)
      glyph.store(kUnknownGlyph, std::memory_order_relaxed);
  }
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  // Loads the glyph scaled and transformed into the slot (outlines only: embedded bitmaps
  // would not follow the transform); `fitted` fits it to the pixel grid.
  bool Load(ULONG handle, bool fitted = false) {
    if ((handle & kTurnedGlyph) != 0) return LoadTurned(handle & ~kTurnedGlyph);
    const FT_Int32 hinting = fitted ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_NO_HINTING;
    if (handle >= static_cast<ULONG>(face->num_glyphs) ||
        FT_Load_Glyph(face, handle, FT_LOAD_NO_BITMAP | hinting) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
      return false;
    if (bold) Embolden();
    return true;
  }
  bool LoadTurned(ULONG glyph);
  // A glyph's metrics, from the cache or loaded into it; the caller holds the lock.
  bool Measure(ULONG glyph, GlyphMetrics* metrics);
  // Widens the loaded outline; the advance grows by the same amount along its own direction.
  void Embolden() {
    FT_GlyphSlot slot = face->glyph;
    const FT_Pos strength = std::max<FT_Pos>(64, face->size->metrics.y_ppem * 64 / 24);
    if (slot->outline.n_points > 0) FT_Outline_Embolden(&slot->outline, strength);
    const double length = std::hypot(double(slot->advance.x), double(slot->advance.y));
    if (length > 0) {
      slot->advance.x += static_cast<FT_Pos>(std::lround(strength * slot->advance.x / length));
      slot->advance.y += static_cast<FT_Pos>(std::lround(strength * slot->advance.y / length));
    }
  }
  void ApplyTransform();
};

namespace {

FT_Fixed ToFixed16(double v) {
  return static_cast<FT_Fixed>(std::lround(v * 65536.0));
}

constexpr double kSlant = 0.2126;  // simulated italic: about 12 degrees

// Characters that take a whole em in East Asian text (East Asian width wide or full-width):
// those a vertical-writing face turns. Half-width forms and everything else stay along the line.
bool IsFullWidth(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF01, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const auto& [from, to] : kRanges)
    if (c >= from && c <= to) return true;
  return false;
}

// FreeType's 26.6 with y upwards to 28.4 with y downwards.
OutlineFigure::Point ToDevice(const FT_Vector* v) {
  return {static_cast<LONG>(std::lround(v->x / 4.0)), static_cast<LONG>(std::lround(-v->y / 4.0))};
}

struct Decomposer {
  std::vector<OutlineFigure>* figures;
  FT_Vector last{};
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->figures->push_back(OutlineFigure{ToDevice(to), {}, {}});
  d->last = *to;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->figures->empty()) return 1;
  d->figures->back().kinds.push_back(OutlineFigure::kLine);
  d->figures->back().points.push_back(ToDevice(to));
  d->last = *to;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->figures->empty()) return 1;
  auto& f = d->figures->back();
  f.kinds.push_back(OutlineFigure::kCubic);
  f.points.push_back(ToDevice(c1));
  f.points.push_back(ToDevice(c2));
  f.points.push_back(ToDevice(to));
  d->last = *to;
  return 0;
}

// A quadratic segment is the cubic whose controls lie two thirds of the way to its control.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  const FT_Vector p0 = d->last;
  const FT_Vector c1{p0.x + (2 * (control->x - p0.x)) / 3, p0.y + (2 * (control->y - p0.y)) / 3};
  const FT_Vector c2{to->x + (2 * (control->x - to->x)) / 3,
                     to->y + (2 * (control->y - to->y)) / 3};
  return CubicTo(&c1, &c2, to, user);
}

}  // namespace

GlyphSource::GlyphSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GlyphSource::~GlyphSource() = default;

std::unique_ptr<GlyphSource> GlyphSource::Open(const std::string& file, int index, LONG emPixels,
                                               const GlyphTransform& t) {
  if (emPixels <= 0 || index < 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  if (FT_New_Face(impl->library, file.c_str(), index, &impl->face) != 0) return nullptr;
  FT_Face face = impl->face;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // faces without one keep their own
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)) != 0) return nullptr;
  FaceMetrics& m = impl->metrics;
  m.unitsPerEm = face->units_per_EM;
  m.ascender = face->ascender;
  m.descender = -face->descender;
  m.lineGap = face->height - (face->ascender - face->descender);
  m.glyphCount = static_cast<int>(face->num_glyphs);
  m.fixedPitch = FT_IS_FIXED_WIDTH(face);
  m.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  m.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  m.maxAdvance = face->max_advance_width;
  m.underlinePosition = face->underline_position;
  m.underlineSize = face->underline_thickness;
  m.winAscent = m.ascender;
  m.winDescent = m.descender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFF) {
    m.weight = os2->usWeightClass;
    m.aveCharWidth = os2->xAvgCharWidth;
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.strikeoutSize = os2->yStrikeoutSize;
    if (os2->version >= 2) {
      m.capHeight = os2->sCapHeight;
      m.xHeight = os2->sxHeight;
    }
  }
  // Older OS/2 tables have no capital and x heights: the tops of "H" and "x" stand for them.
  auto topOf = [face](char32_t c) {
    const FT_UInt g = FT_Get_Char_Index(face, c);
    FT_BBox box{};
    if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        FT_Outline_Get_BBox(&face->glyph->outline, &box) != 0)
      return 0;
    return static_cast<int>(box.yMax);
  };
  if (m.capHeight == 0) m.capHeight = topOf(U'H');
  if (m.xHeight == 0) m.xHeight = topOf(U'x');
  if (face->family_name != nullptr) m.familyName = base::utf8ToUtf16(face->family_name);
  if (face->style_name != nullptr) m.styleName = base::utf8ToUtf16(face->style_name);
  impl->transform = t;
  impl->emPixels = emPixels;
  impl->ApplyTransform();
  return std::unique_ptr<GlyphSource>(new GlyphSource(std::move(impl)));
}

void GlyphSource::Impl::ApplyTransform() {
  // The slant of simulated italic comes first, in the upright em: x grows with height
  // (y downwards, so with -y).
  GlyphTransform t = transform;
  if (italic) {
    t.m21 -= kSlant * transform.m11;
    t.m22 -= kSlant * transform.m12;
  }
  // Our transform has y downwards, FreeType's upwards: flip y on both sides.
  FT_Matrix matrix{ToFixed16(t.m11), ToFixed16(-t.m21), ToFixed16(-t.m12), ToFixed16(t.m22)};
  FT_Set_Transform(face, &matrix, nullptr);
}

// A turned glyph: the upright glyph (slanted and widened as simulated) turned a quarter turn
// counter-clockwise, its top (the vertical origin) at the start of its advance and its horizontal
// middle on the middle of the line's cell, then put under the line's transform. Its advance along
// the line is its vertical advance.
bool GlyphSource::Impl::LoadTurned(ULONG glyph) {
  if (glyph >= static_cast<ULONG>(face->num_glyphs)) return false;
  FT_Matrix slant{0x10000, ToFixed16(kSlant), 0, 0x10000};
  FT_Set_Transform(face, italic ? &slant : nullptr, nullptr);
  const bool loaded = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
                      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  ApplyTransform();
  if (!loaded) return false;
  if (bold) Embolden();
  FT_GlyphSlot slot = face->glyph;
  const FT_Glyph_Metrics& gm = slot->metrics;
  // 26.6 pixels, y upwards.
  const FT_Pos top = gm.horiBearingY + gm.vertBearingY;
  const double unit = 64.0 * emPixels / std::max(1, metrics.unitsPerEm);
  const FT_Pos middle =
      static_cast<FT_Pos>(std::lround((metrics.winAscent - metrics.winDescent) * unit / 2));
  FT_Matrix turn{0, -0x10000, 0x10000, 0};  // (x, y) to (-y, x)
  FT_Outline_Transform(&slot->outline, &turn);
  FT_Outline_Translate(&slot->outline, top, middle - slot->advance.x / 2);
  FT_Matrix line{ToFixed16(transform.m11), ToFixed16(-transform.m21), ToFixed16(-transform.m12),
                 ToFixed16(transform.m22)};
  FT_Outline_Transform(&slot->outline, &line);
  FT_Vector advance{gm.vertAdvance, 0};
  FT_Vector_Transform(&advance, &line);
  slot->advance = advance;
  return true;
}

void GlyphSource::SetSimulation(bool bold, bool italic) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->bold = bold;
  impl_->italic = italic;
  impl_->ApplyTransform();
  impl_->metricsCache.clear();
  impl_->flatKnown.assign(Impl::kFlatGlyphs, 0);
}

void GlyphSource::SetVertical(bool vertical) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->vertical = vertical;
}

void GlyphSource::SetGridFitted(bool fitted) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->gridFitted = fitted;
}

const FaceMetrics& GlyphSource::Metrics() const {
  return impl_->metrics;
}

ULONG GlyphSource::GlyphIndex(char32_t character) const {
  // None of the first 256 characters is full width, so their glyphs are never turned.
  std::atomic<ULONG>* latin =
      character < impl_->latinIndex.size() ? &impl_->latinIndex[character] : nullptr;
  if (latin != nullptr) {
    const ULONG known = latin->load(std::memory_order_relaxed);
    if (known != Impl::kUnknownGlyph) return known;
  }
  std::lock_guard<std::mutex> guard(impl_->lock);
  auto [at, added] = impl_->indexCache.try_emplace(character, 0);
  if (added) at->second = FT_Get_Char_Index(impl_->face, character);
  const ULONG glyph = at->second;
  if (latin != nullptr) latin->store(glyph, std::memory_order_relaxed);
  return glyph != 0 && impl_->vertical && IsFullWidth(character) ? glyph | kTurnedGlyph : glyph;
}

bool GlyphSource::DesignAdvance(ULONG glyph, LONG* advance) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  FT_Fixed value = 0;
  const bool turned = (glyph & kTurnedGlyph) != 0;
  glyph &= ~kTurnedGlyph;
  if (glyph >= static_cast<ULONG>(impl_->face->num_glyphs) ||
      FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE | (turned ? FT_LOAD_VERTICAL_LAYOUT : 0),
                     &value) != 0)
    return false;
  *advance = static_cast<LONG>(value);
  return true;
}

bool GlyphSource::Impl::Measure(ULONG glyph, GlyphMetrics* metrics) {
  const bool flat = glyph < kFlatGlyphs;
  if (flat && flatKnown[glyph]) {
    *metrics = flatMetrics[glyph];
    return true;
  }
  if (!flat) {
    if (auto known = metricsCache.find(glyph); known != metricsCache.end()) {
      *metrics = known->second;
      return true;
    }
  }
  if (!Load(glyph)) return false;
  const FT_GlyphSlot slot = face->glyph;
  FT_BBox box;
  if (FT_Outline_Get_BBox(&slot->outline, &box) != 0) return false;
  GlyphMetrics m;
  m.advanceX = static_cast<LONG>(std::lround(slot->advance.x / 4.0));
  m.advanceY = static_cast<LONG>(std::lround(-slot->advance.y / 4.0));
  if (slot->outline.n_points > 0) {
    m.left = static_cast<LONG>(std::floor(box.xMin / 64.0));
    m.right = static_cast<LONG>(std::ceil(box.xMax / 64.0));
    m.top = -static_cast<LONG>(std::ceil(box.yMax / 64.0));
    m.bottom = -static_cast<LONG>(std::floor(box.yMin / 64.0));
  }
  if (flat) {
    flatMetrics[glyph] = m;
    flatKnown[glyph] = 1;
  } else {
    metricsCache.emplace(glyph, m);
  }
  *metrics = m;
  return true;
}

bool GlyphSource::Glyph(ULONG glyph, GlyphMetrics* metrics) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->Measure(glyph, metrics);
}

void GlyphSource::Glyphs(const ULONG* glyphs, std::size_t count, GlyphMetrics* metrics) const {
  Impl& impl = *impl_;
  std::lock_guard<std::mutex> guard(impl.lock);
  // Low glyphs already measured are read in place here; the rest go the long way.
  const unsigned char* known = impl.flatKnown.data();
  const GlyphMetrics* flat = impl.flatMetrics.data();
  for (std::size_t i = 0; i < count; ++i) {
    const ULONG glyph = glyphs[i];
    if (glyph < Impl::kFlatGlyphs && known[glyph] != 0)
      metrics[i] = flat[glyph];
    else if (!impl.Measure(glyph, &metrics[i]))
      metrics[i] = GlyphMetrics{};
  }
}

bool GlyphSource::Bitmap(ULONG glyph, GlyphBitmap* bitmap) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (!impl_->Load(glyph)) return false;
  const FT_GlyphSlot slot = impl_->face->glyph;
  if (slot->outline.n_points == 0) {  // a blank: no image
    *bitmap = GlyphBitmap{};
    return true;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& b = slot->bitmap;
  bitmap->left = slot->bitmap_left;
  bitmap->top = -slot->bitmap_top;
  bitmap->width = b.width;
  bitmap->height = b.rows;
  const std::size_t rowBytes = (b.width + 7) / 8;
  bitmap->bits.assign(rowBytes * b.rows, 0);
  for (unsigned row = 0; row < b.rows; ++row) {
    const unsigned char* from =
        b.pitch >= 0 ? b.buffer + row * b.pitch : b.buffer + (b.rows - 1 - row) * -b.pitch;
    std::memcpy(bitmap->bits.data() + row * rowBytes, from, rowBytes);
  }
  return true;
}

bool GlyphSource::Outline(ULONG glyph, std::vector<OutlineFigure>* figures) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  figures->clear();
  if (!impl_->Load(glyph, impl_->gridFitted)) return false;
  static const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  Decomposer d{figures, {}};
  if (FT_Outline_Decompose(&impl_->face->glyph->outline, &funcs, &d) != 0) {
    figures->clear();
    return false;
  }
  return true;
}

}  // namespace pallux::fonts
