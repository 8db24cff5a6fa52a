/*
 * Glyph access works in two steps: findTables resolves the font's tables into a GlyphTables, and
 * the other functions read through those pointers. They use the required ones without a null
 * check, so a successful findTables has to come first. glyphBytes turns an index into a byte range
 * by way of "loca", and both the component check and the turned glyph start from it.
 */
#include "graphics/font/truetype_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pallux::render::tt {
namespace {

using base::appendBe16;
using base::loadBe16;
using base::loadBe32;

// The outermost glyph counts too: with eight indices on the path a ninth is refused.
constexpr int kCompositeDepthLimit = 8;

}  // namespace

// On false `t` may be partly filled. A missing optional table only leaves its pointer null, which
// turnedGlyph tests for.
bool findTables(const TtFontObject& file, GlyphTables& t) {
  const auto font = tt::FindFont(file, true);
  if (!font) return false;
  t.start = file.data;
  t.end = file.data + file.size;
  const auto at = [&](const char(&tag)[5], std::uint32_t* length) -> const BYTE* {
    const auto r = tt::FindTable(file, *font, tt::Tag(tag));
    if (!r) return nullptr;
    if (length != nullptr) *length = r->length;
    return file.data + r->offset;
  };
  std::uint32_t headLength = 0, maxpLength = 0;
  t.cmap = at("cmap", nullptr);
  t.head = at("head", &headLength);
  t.hhea = at("hhea", nullptr);
  t.hmtx = at("hmtx", nullptr);
  t.maxp = at("maxp", &maxpLength);
  t.loca = at("loca", &t.locaLength);
  t.glyf = at("glyf", &t.glyfLength);
  t.os2 = at("OS/2", &t.os2Length);
  t.vhea = at("vhea", &t.vheaLength);
  t.vmtx = at("vmtx", &t.vmtxLength);
  if (!t.cmap || !t.head || !t.hhea || !t.hmtx || !t.maxp || !t.loca || !t.glyf) return false;
  if (headLength < 54 || maxpLength < 6) return false;
  t.longOffsets = loadBe16(t.head + 50) != 0;
  t.glyphCount = loadBe16(t.maxp + 4);
  return true;
}

bool glyphBytes(const GlyphTables& t, std::uint32_t index, const BYTE** data,
                std::uint32_t* length) {
  if (index >= t.glyphCount) return false;
  std::uint32_t from, to;
  if (t.longOffsets) {
    // The entry and the one after it must both lie in "loca": index 3 reads bytes 12 to 19, so (3
    // + 2) * 4 = 20 bytes are needed. The 64-bit product cannot wrap.
    if ((std::uint64_t(index) + 2) * 4 > t.locaLength) return false;
    from = loadBe32(t.loca + index * 4);
    to = loadBe32(t.loca + index * 4 + 4);
  } else {
    if ((std::uint64_t(index) + 2) * 2 > t.locaLength) return false;
    // Short entries hold half the offset.
    from = loadBe16(t.loca + index * 2) * 2;
    to = loadBe16(t.loca + index * 2 + 2) * 2;
  }
  // Equal offsets pass: such a glyph has no outline and length 0.
  if (to < from || to > t.glyfLength) return false;
  *data = t.glyf + from;
  *length = to - from;
  return true;
}

bool glyphSound(const GlyphTables& t, std::uint32_t index, std::vector<std::uint32_t>& path) {
  const BYTE* data = nullptr;
  std::uint32_t length = 0;
  if (!glyphBytes(t, index, &data, &length) || length > 0xFFF0) return false;
  // The path holds only the glyphs above this one, so a component used twice side by side passes,
  // while one that leads back to itself fails.
  if (std::find(path.begin(), path.end(), index) != path.end()) return false;
  if (path.size() >= kCompositeDepthLimit) return false;
  path.push_back(index);
  const bool ok =
      forEachComponent(data, length, [&](std::uint32_t c) { return glyphSound(t, c, path); });
  // Removed on failure as well, so the caller's path comes back as it was.
  path.pop_back();
  return ok;
}

bool hMetrics(const GlyphTables& t, std::uint32_t index, WORD* advance, SHORT* lsb) {
  return TtGetHMetrics(t.hhea, t.hmtx, t.end, t.glyphCount, index, advance, lsb) == 1;
}

bool turnedGlyph(const GlyphTables& t, std::uint32_t index, std::vector<BYTE>& out, WORD* advance,
                 SHORT* lsb) {
  const BYTE* data = nullptr;
  std::uint32_t length = 0;
  WORD width = 0;
  SHORT unusedLsb = 0;
  if (!glyphBytes(t, index, &data, &length) || !hMetrics(t, index, &width, &unusedLsb))
    return false;
  const auto s16 = [](const BYTE* p) { return static_cast<std::int16_t>(loadBe16(p)); };
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  if (length >= 10) {
    xMin = s16(data + 2);
    yMin = s16(data + 4);
    xMax = s16(data + 6);
    yMax = s16(data + 8);
  }
  // Without vertical metrics the advance is the ascender less the descender and the glyph sits
  // in the middle of it.
  const bool hasOs2 = t.os2 != nullptr && t.os2Length >= 78;
  int height = hasOs2 ? s16(t.os2 + 68) - s16(t.os2 + 70) : s16(t.hhea + 4) - s16(t.hhea + 6);
  // With height 1000 and a box from 0 to 700, the spare 300 is halved and top becomes 850.
  int top = yMax + (height - (yMax - yMin)) / 2;
  if (t.vhea != nullptr && t.vmtx != nullptr && t.vheaLength >= 36) {
    const std::uint32_t longCount = loadBe16(t.vhea + 34);
    if (longCount > 0) {
      // Glyphs past the last full metric share its advance and take a bearing from the 2-byte
      // array behind. With longCount 3, index 5 reads its advance at 8 and its bearing at 3 * 4 +
      // 2 * 2 = 16.
      const std::uint32_t at = std::min(index, longCount - 1) * 4;
      const std::uint32_t tsbAt =
          index < longCount ? at + 2 : longCount * 4 + (index - longCount) * 2;
      if (at + 4 <= t.vmtxLength && tsbAt + 2 <= t.vmtxLength) {
        height = loadBe16(t.vmtx + at);
        top = yMax + s16(t.vmtx + tsbAt);
      }
    }
  }
  // The OS/2 descent is a positive distance below the baseline, the "hhea" one a negative
  // coordinate, hence the sign change.
  const int winAscent = hasOs2 ? loadBe16(t.os2 + 74) : s16(t.hhea + 4);
  const int winDescent = hasOs2 ? loadBe16(t.os2 + 76) : -s16(t.hhea + 6);
  const int middle = static_cast<int>(std::lround((winAscent - winDescent) / 2.0 - width / 2.0));
  out.clear();
  appendBe16(out, -1);  // a composite
  if (length >= 10) {
    // The box after x' = top - y, y' = middle + x: the largest y gives the smallest x'.
    appendBe16(out, top - yMax);
    appendBe16(out, xMin + middle);
    appendBe16(out, top - yMin);
    appendBe16(out, xMax + middle);
  } else {
    for (int i = 0; i < 4; ++i) appendBe16(out, 0);
  }
  // Word arguments, x and y offsets, a two-by-two matrix.
  appendBe16(out, 0x0001 | 0x0002 | 0x0080);
  appendBe16(out, static_cast<int>(index));
  appendBe16(out, top);
  appendBe16(out, middle);
  for (int v : {0, 0x4000, 0xC000, 0}) appendBe16(out, v);  // x' = -y, y' = x
  *advance = static_cast<WORD>(std::abs(height));
  *lsb = static_cast<SHORT>(length >= 10 ? top - yMax : 0);
  return true;
}

}  // namespace pallux::render::tt
