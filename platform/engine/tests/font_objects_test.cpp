// The engine's font and string objects on the installed fonts: the transform and metrics a
// driver reads, glyph images and outlines, the font file, and the glyph positions of a string.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/font_objects.h"

namespace pallux::engine {
namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kZenHei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

struct FontDeleter {
  void operator()(FONTOBJ* f) const { deleteFontObject(f); }
  void operator()(STROBJ* s) const { deleteStringObject(s); }
};
using Font = std::unique_ptr<FONTOBJ, FontDeleter>;
using String = std::unique_ptr<STROBJ, FontDeleter>;

Font MakeFont(const char* file, int index, LONG em, fonts::GlyphTransform t = {},
              std::u16string face = u"") {
  FontRealization spec;
  spec.file = file;
  spec.index = index;
  spec.emPixels = em;
  spec.transform = t;
  spec.faceName = std::move(face);
  spec.resolution = 600;
  return Font(createFontObject(spec));
}

// A device font of the metrics given (kept by the caller), face 1.
Font MakeDeviceFont(IFIMETRICS& metrics) {
  DeviceFontRealization spec;
  spec.metrics = &metrics;
  spec.face = 1;
  spec.resolution = 600;
  return Font(createDeviceFontObject(spec));
}

std::u16string IfiName(const IFIMETRICS* ifi, PTRDIFF offset) {
  return std::u16string(
      reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

HGLYPH GlyphOf(FONTOBJ* font, char16_t c) {
  const String s(createStringObject(font, std::u16string(1, c), POINTL{0, 0}));
  return s->pgp[0].hg;
}

TEST(FontObjectTest, TransformAndMetricsOfTheRealization) {
  const Font font = MakeFont(kDejaVuSans, 0, 100, {}, u"Arial");
  ASSERT_NE(font, nullptr);
  XFORML m{};
  ASSERT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font.get()), &m), GX_SCALE);
  EXPECT_FLOAT_EQ(m.eM11, 100.0f / 2048);
  EXPECT_FLOAT_EQ(m.eM22, 100.0f / 2048);
  const IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_GT(ifi->fwdAveCharWidth, 0);
  EXPECT_GT(ifi->fwdCapHeight, 0);
  EXPECT_GT(ifi->fwdWinAscender, 0);
  EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
  EXPECT_EQ(ifi->usWinWeight, 400);
  EXPECT_EQ(IfiName(ifi, ifi->dpwszFaceName), u"Arial");  // the name asked for
  // The family too, so that the printer's substitution tables see the name the program used.
  EXPECT_EQ(IfiName(ifi, ifi->dpwszFamilyName), u"Arial");
  EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
  EXPECT_EQ(font->iFace, 1u);  // never 0
  EXPECT_TRUE(font->flFontType & FO_TYPE_TRUETYPE);
  EXPECT_GT(font->cxMax, 50u);

  // Realizations of one face share the file's id, not the realization's.
  const Font again = MakeFont(kDejaVuSans, 0, 50);
  EXPECT_EQ(again->iTTUniq, font->iTTUniq);
  EXPECT_NE(again->iUniq, font->iUniq);
  const Font second = MakeFont(kZenHei, 1, 50);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->iFace, 2u);
  EXPECT_NE(second->iTTUniq, font->iTTUniq);
}

TEST(FontObjectTest, GlyphImagesAndOutlines) {
  const Font font = MakeFont(kDejaVuSans, 0, 100);
  HGLYPH o = GlyphOf(font.get(), u'O');
  ASSERT_NE(o, 0u);

  PVOID data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &o, &data), 1u);
  const auto* bitmap = static_cast<GLYPHDATA*>(data);
  EXPECT_EQ(bitmap->hg, o);
  const GLYPHBITS* gb = bitmap->gdf.pgb;
  ASSERT_NE(gb, nullptr);
  EXPECT_GE(gb->ptlOrigin.x, bitmap->rclInk.left);
  EXPECT_GE(gb->ptlOrigin.y, bitmap->rclInk.top);
  EXPECT_LE(gb->ptlOrigin.x + gb->sizlBitmap.cx, bitmap->rclInk.right);
  EXPECT_LE(gb->ptlOrigin.y + gb->sizlBitmap.cy, bitmap->rclInk.bottom);
  EXPECT_GT(gb->sizlBitmap.cy, 60);
  EXPECT_GT(bitmap->fxD, 16 * 50);
  EXPECT_EQ(bitmap->ptqD.x >> 28, bitmap->fxD);
  EXPECT_GT(bitmap->fxInkTop, 0);  // above the baseline
  // The middle row of an "O" is ink at both sides and paper between.
  const LONG row = gb->sizlBitmap.cy / 2, rowBytes = (gb->sizlBitmap.cx + 7) / 8;
  auto pixel = [&](LONG x) { return (gb->aj[row * rowBytes + x / 8] >> (7 - x % 8)) & 1; };
  EXPECT_EQ(pixel(0), 1);
  EXPECT_EQ(pixel(gb->sizlBitmap.cx / 2), 0);
  EXPECT_EQ(pixel(gb->sizlBitmap.cx - 1), 1);
  // Asked again: the same record.
  PVOID again = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &o, &again), 1u);
  EXPECT_EQ(again, data);

  ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &o, &data), 1u);
  PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
  ASSERT_NE(path, nullptr);
  PATHOBJ_vEnumStart(path);
  PATHDATA pd{};
  int figures = 0, curves = 0;
  const RECTL ink = static_cast<GLYPHDATA*>(data)->rclInk;
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.flags & PD_BEGINSUBPATH) ++figures;
    if (pd.flags & PD_BEZIERS) ++curves;
    if (pd.flags & PD_ENDSUBPATH) {
      EXPECT_TRUE(pd.flags & PD_CLOSEFIGURE);
    }
    // Points the ink passes through lie inside its box (controls may stand off it).
    if (!(pd.flags & PD_BEZIERS)) {
      for (ULONG i = 0; i < pd.count; ++i) {
        EXPECT_GE(pd.pptfx[i].x, ink.left * 16);
        EXPECT_LE(pd.pptfx[i].x, ink.right * 16);
      }
    }
  }
  EXPECT_EQ(figures, 2);
  EXPECT_GT(curves, 0);
}

TEST(FontObjectTest, RefusesWhatItCannotServe) {
  EXPECT_EQ(MakeFont("/no/such/font.ttf", 0, 10), nullptr);
  EXPECT_EQ(MakeFont(kDejaVuSans, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const Font font = MakeFont(kDejaVuSans, 0, 40);
  HGLYPH glyphs[2] = {GlyphOf(font.get(), u'A'), GlyphOf(font.get(), u'B')};
  HGLYPH past = 0xFFFFFF;
  PVOID data = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 2, glyphs, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_HGLYPHS, 1, glyphs, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &past, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &past, &data), 0u);

  FONTOBJ stranger{};
  ULONG size = 7;
  EXPECT_EQ(FONTOBJ_pxoGetXform(&stranger), nullptr);
  EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(&stranger, FO_GLYPHBITS, 1, glyphs, &data), 0u);
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(&stranger, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(createStringObject(&stranger, u"A", POINTL{0, 0}), nullptr);
  STROBJ strangerString{};
  ULONG count = 0;
  GLYPHPOS* positions = nullptr;
  EXPECT_FALSE(STROBJ_bEnum(&strangerString, &count, &positions));
  EXPECT_EQ(count, 0u);
}

TEST(FontObjectTest, TheFontFileAsTheEngineHoldsIt) {
  const struct {
    const char* file;
    int index;
    BYTE first[4];
  } cases[] = {{kDejaVuSans, 0, {0, 1, 0, 0}}, {kZenHei, 2, {'t', 't', 'c', 'f'}}};
  for (const auto& c : cases) {
    const Font font = MakeFont(c.file, c.index, 20);
    ULONG size = 0;
    const auto* data = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(font.get(), &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, std::filesystem::file_size(c.file));
    EXPECT_EQ(std::vector<BYTE>(data, data + 4), std::vector<BYTE>(c.first, c.first + 4));
    std::ifstream in(c.file, std::ios::binary);
    const std::vector<BYTE> whole{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), data, data + size));
    EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(font.get(), nullptr), data);
  }
}

TEST(StringObjectTest, GlyphsTheCallerLookedUpAreTakenWhenOnePerCharacter) {
  const Font font = MakeFont(kDejaVuSans, 0, 100);
  const HGLYPH a = GlyphOf(font.get(), u'A'), v = GlyphOf(font.get(), u'V');
  const std::u16string text = u"A\U0001F600V";  // three characters in four units
  const auto glyphsOf = [](STROBJ* str) {
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    STROBJ_vEnumStart(str);
    STROBJ_bEnum(str, &count, &pos);
    std::vector<HGLYPH> out;
    for (ULONG i = 0; i < count; ++i) out.push_back(pos[i].hg);
    return out;
  };
  const String looked(createStringObject(font.get(), text, POINTL{0, 0}));
  ASSERT_NE(looked, nullptr);
  const std::vector<HGLYPH> own = glyphsOf(looked.get());
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0], a);
  EXPECT_EQ(own[2], v);
  // The same glyphs given: the same string.
  const String given(createStringObject(font.get(), text, POINTL{0, 0}, nullptr, &own));
  EXPECT_EQ(glyphsOf(given.get()), own);
  // Given ones are taken as they are...
  const std::vector<HGLYPH> swapped = {v, own[1], a};
  const String taken(createStringObject(font.get(), text, POINTL{0, 0}, nullptr, &swapped));
  EXPECT_EQ(glyphsOf(taken.get()), swapped);
  // ...unless there is one per UTF-16 unit rather than per character: then all are looked up.
  const std::vector<HGLYPH> perUnit = {v, v, v, v};
  const String fresh(createStringObject(font.get(), text, POINTL{0, 0}, nullptr, &perUnit));
  EXPECT_EQ(glyphsOf(fresh.get()), own);
}

TEST(StringObjectTest, GlyphsAreLaidOutFromTheOrigin) {
  const Font font = MakeFont(kDejaVuSans, 0, 100);
  PVOID data = nullptr;
  HGLYPH a = GlyphOf(font.get(), u'A');
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &a, &data), 1u);
  const LONG advanceA = (static_cast<GLYPHDATA*>(data)->fxD + 8) / 16;

  const std::u16string text = u"AV\U0001F600A";  // a character outside the BMP counts once
  const String str(createStringObject(font.get(), text, POINTL{100, 200}));
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->cGlyphs, 4u);
  EXPECT_EQ(std::u16string(str->pwszOrg), text);
  EXPECT_TRUE(str->flAccel & SO_FLAG_DEFAULT_PLACEMENT);
  EXPECT_TRUE(str->flAccel & SO_HORIZONTAL);
  ULONG count = 0;
  GLYPHPOS* pos = nullptr;
  EXPECT_FALSE(STROBJ_bEnum(str.get(), &count, &pos));
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(pos[0].hg, a);
  EXPECT_EQ(pos[0].ptl.x, 100);
  EXPECT_EQ(pos[0].ptl.y, 200);
  EXPECT_NEAR(pos[1].ptl.x, 100 + advanceA, 1);
  EXPECT_EQ(pos[1].ptl.y, 200);
  EXPECT_EQ(pos[3].hg, a);
  // The background covers the ink: above the baseline, from the first glyph on.
  EXPECT_LE(str->rclBkGround.left, 101);
  EXPECT_LT(str->rclBkGround.top, 200 - 50);
  EXPECT_GE(str->rclBkGround.bottom, 200);
  // Enumerated once per start.
  EXPECT_FALSE(STROBJ_bEnum(str.get(), &count, &pos));
  EXPECT_EQ(count, 0u);
  STROBJ_vEnumStart(str.get());
  STROBJ_bEnum(str.get(), &count, &pos);
  EXPECT_EQ(count, 4u);

  // Spacing from the program, one value per UTF-16 unit, along the baseline.
  const LONG dx[] = {50, 60, 7, 8, 9};
  const String spaced(createStringObject(font.get(), text, POINTL{100, 200}, dx));
  EXPECT_FALSE(spaced->flAccel & SO_FLAG_DEFAULT_PLACEMENT);
  EXPECT_EQ(spaced->pgp[1].ptl.x, 150);
  EXPECT_EQ(spaced->pgp[2].ptl.x, 210);
  EXPECT_EQ(spaced->pgp[3].ptl.x, 225);  // the pair's two values

  // Running up the page: positions climb.
  const Font up = MakeFont(kDejaVuSans, 0, 100, {0, -1, 1, 0});
  const String climbing(createStringObject(up.get(), u"AA", POINTL{100, 200}, dx));
  EXPECT_EQ(climbing->pgp[1].ptl.x, 100);
  EXPECT_EQ(climbing->pgp[1].ptl.y, 150);
  EXPECT_FALSE(climbing->flAccel & SO_HORIZONTAL);
}

// String objects follow one another on a thread: each is only what it was made of, whatever
// the one before held.
TEST(StringObjectTest, EachStringHoldsOnlyItsOwnGlyphsAndText) {
  const Font font = MakeFont(kDejaVuSans, 0, 100);
  const HGLYPH a = GlyphOf(font.get(), u'A');
  {
    const LONG dx[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const String longer(createStringObject(font.get(), u"VVVVVVVV", POINTL{5, 5}, dx));
    ASSERT_NE(longer, nullptr);
    STROBJ* str = longer.get();
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    STROBJ_bEnum(str, &count, &pos);  // enumerated, then gone
  }
  const String shorter(createStringObject(font.get(), u"A", POINTL{100, 200}));
  ASSERT_NE(shorter, nullptr);
  EXPECT_EQ(shorter->cGlyphs, 1u);
  EXPECT_EQ(std::u16string(shorter->pwszOrg), u"A");
  EXPECT_TRUE(shorter->flAccel & SO_FLAG_DEFAULT_PLACEMENT);
  ULONG count = 0;
  GLYPHPOS* pos = nullptr;
  STROBJ_bEnum(shorter.get(), &count, &pos);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(pos[0].hg, a);
  EXPECT_EQ(pos[0].ptl.x, 100);
  EXPECT_EQ(pos[0].ptl.y, 200);

  // A placed string with a code page, then one without text or code page: of no font, of a
  // device font, and of a font the engine did not make.
  IFIMETRICS metrics{};
  const Font device = MakeDeviceFont(metrics);
  ASSERT_NE(device, nullptr);
  FONTOBJ foreign{};
  for (FONTOBJ* of : {static_cast<FONTOBJ*>(nullptr), device.get(), &foreign}) {
    const GLYPHPOS placed[] = {{7, nullptr, {1, 2}}, {8, nullptr, {30, 2}}};
    {
      const String withText(createGlyphString(of, placed, 2, u"ab", 0, 0, 932));
      ASSERT_NE(withText, nullptr);
      EXPECT_EQ(STROBJ_dwGetCodePage(withText.get()), 932u);
    }
    const String bare(createGlyphString(of, placed, 1, nullptr, SO_GLYPHINDEX_TEXTOUT));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->cGlyphs, 1u);
    EXPECT_EQ(bare->pwszOrg, nullptr);
    EXPECT_EQ(STROBJ_dwGetCodePage(bare.get()), 0u);
    EXPECT_EQ(bare->pgp[0].hg, 7u);
    EXPECT_EQ(bare->rclBkGround.right, 2);
  }
}

// A string deleted after the font it was made with (a caller freeing its fonts first) is still
// whole until then.
TEST(StringObjectTest, AStringMayOutliveItsFont) {
  IFIMETRICS metrics{};
  const GLYPHPOS placed[] = {{7, nullptr, {1, 2}}};
  for (bool trueType : {true, false}) {
    Font font = trueType ? MakeFont(kDejaVuSans, 0, 40) : MakeDeviceFont(metrics);
    ASSERT_NE(font, nullptr);
    {  // one string kept by the font from before, one alive
      const String before(trueType ? createStringObject(font.get(), u"kept", POINTL{0, 0})
                                   : createGlyphString(font.get(), placed, 1, nullptr, 0));
    }
    const String str(trueType ? createStringObject(font.get(), u"A", POINTL{3, 4})
                              : createGlyphString(font.get(), placed, 1, u"A", 0));
    ASSERT_NE(str, nullptr);
    font.reset();
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    STROBJ_vEnumStart(str.get());
    STROBJ_bEnum(str.get(), &count, &pos);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(pos[0].ptl.x, trueType ? 3 : 1);
    EXPECT_EQ(std::u16string(str->pwszOrg), u"A");
  }
}

// Threads making strings of one font at once (the font's room for building one is then taken by
// one of them): each string is what one thread alone would make.
TEST(StringObjectTest, ThreadsMakingStringsOfOneFontGetTheirOwn) {
  const Font font = MakeFont(kDejaVuSans, 0, 30);
  const std::u16string texts[] = {u"Hello", u"a longer line of body text", u"\U0001F600x",
                                  u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"};
  std::vector<std::vector<GLYPHPOS>> expected;
  for (const std::u16string& text : texts) {
    const String str(createStringObject(font.get(), text, POINTL{10, 20}));
    expected.emplace_back(str->pgp, str->pgp + str->cGlyphs);
  }
  constexpr int kThreads = 4;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 1000; ++round) {
        const std::size_t which = static_cast<std::size_t>(t + round) % std::size(texts);
        const String str(createStringObject(font.get(), texts[which], POINTL{10, 20}));
        const std::vector<GLYPHPOS>& want = expected[which];
        const bool same =
            str != nullptr && str->cGlyphs == want.size() &&
            std::equal(want.begin(), want.end(), str->pgp,
                       [](const GLYPHPOS& a, const GLYPHPOS& b) {
                         return a.hg == b.hg && a.ptl.x == b.ptl.x && a.ptl.y == b.ptl.y;
                       });
        if (!same) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

// Glyphs of high handles (a face with many) are placed by their own advances too, the second
// string as the first.
TEST(StringObjectTest, HighGlyphsArePlacedByTheirAdvances) {
  const Font font = MakeFont(kZenHei, 0, 100);
  ASSERT_NE(font, nullptr);
  for (int round = 0; round < 2; ++round) {
    const String str(createStringObject(font.get(), u"\u6C49\u5B57a", POINTL{10, 20}));
    ASSERT_NE(str, nullptr);
    ASSERT_EQ(str->cGlyphs, 3u);
    EXPECT_GE(str->pgp[0].hg, 1024u);
    for (ULONG i = 0; i + 1 < str->cGlyphs; ++i) {
      HGLYPH glyph = str->pgp[i].hg;
      PVOID data = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &glyph, &data), 1u);
      const LONG advance = (static_cast<GLYPHDATA*>(data)->fxD + 8) / 16;
      EXPECT_NEAR(str->pgp[i + 1].ptl.x - str->pgp[i].ptl.x, advance, 1) << round << " " << i;
      EXPECT_EQ(str->pgp[i + 1].ptl.y, 20);
    }
    EXPECT_LT(str->rclBkGround.top, 20);
    EXPECT_GT(str->rclBkGround.right, str->pgp[2].ptl.x);
  }
}

}  // namespace
}  // namespace pallux::engine
