// The font mapper on the installed fonts, and glyphs through FreeType: indexes, metrics under a
// transform, bitmaps and outlines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/strings.h"
#include "platform/fonts/font_mapper.h"
#include "platform/fonts/glyph_source.h"
#include "platform/gdi/wingdi.h"

namespace pallux::fonts {
namespace {

// Checks MapFont and GlyphSource against the fonts installed on the machine, so the expected
// families and files hold only where the Liberation, DejaVu, IPA and WenQuanYi fonts are present.
// The mapper tests hand a FontRequest to MapFont and look at the family, file, style and name that
// come back; one of them passes the file and index on to GlyphSource::Open to see what the face
// holds. The glyph tests open a face at a fixed em height, turn characters into handles with
// GlyphIndex, and compare metrics, bitmaps and outlines with one another instead of with stored
// images. Each glyph test opens its own sources, so a simulation set in one does not reach
// another.
std::string Utf8(const std::u16string& s) {
  return base::utf16ToUtf8(s);
}

// Drops the directory, so the mapper tests that compare file names do not depend on where a font
// is installed.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

struct MapCase {
  // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Members left out of the braces keep their defaults: {u"Arial"} asks for weight 0, upright,
  // DEFAULT_CHARSET and no particular pitch.
  FontRequest request;
  const char16_t* ownFamily;  // the face found
  bool standsIn;              // and reported under the name asked for
};

// The table's cases run under the suite name Faces/MapFontTest, which leaves plain MapFontTest
// free for the TEST cases further down.
class MapFontTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapFontTest, FindsTheFaceAndKeepsTheNameOfAnAlias) {
  const auto face = MapFont(GetParam().request);
  ASSERT_TRUE(face.has_value());
  // Compared as UTF-8 so that a failure prints readable names, with the file added to show which
  // face was picked.
  EXPECT_EQ(Utf8(face->ownFamily), Utf8(GetParam().ownFamily)) << face->file;
  EXPECT_EQ(face->standsIn, GetParam().standsIn);
  EXPECT_EQ(Utf8(face->faceName),
            Utf8(GetParam().standsIn ? GetParam().request.faceName : face->ownFamily));
  EXPECT_TRUE(std::filesystem::exists(face->file)) << face->file;
}

// A face found under its own name, such as "DejaVu Serif", also counts as standing in; standsIn is
// false here only for the unknown names and the empty one. Both Gothic and Mincho names lead to
// IPAGothic, while the proportional one leads to IPAPGothic.
INSTANTIATE_TEST_SUITE_P(
    Faces, MapFontTest,
    ::testing::Values(
        MapCase{"Arial", {u"Arial"}, u"Liberation Sans", true},
        MapCase{"TimesNewRoman", {u"Times New Roman"}, u"Liberation Serif", true},
        MapCase{"CourierNew", {u"Courier New"}, u"Liberation Mono", true},
        MapCase{"ArialAnyCase", {u"arial"}, u"Liberation Sans", true},
        MapCase{"InstalledFaceByItsOwnName", {u"DejaVu Serif"}, u"DejaVu Serif", true},
        MapCase{"MsGothicJapanese", {u"ＭＳ ゴシック"}, u"IPAGothic", true},
        MapCase{"MsGothicVertical", {u"@ＭＳ ゴシック"}, u"IPAGothic", true},
        MapCase{"MsGothicLatin", {u"MS Gothic"}, u"IPAGothic", true},
        MapCase{"MsPGothic", {u"ＭＳ Ｐゴシック"}, u"IPAPGothic", true},
        MapCase{"MsMinchoFallsToGothic", {u"ＭＳ 明朝"}, u"IPAGothic", true},
        MapCase{"MsSansSerif", {u"MS Sans Serif"}, u"Liberation Sans", true},
        MapCase{"MsShellDlg", {u"MS Shell Dlg"}, u"Liberation Sans", true},
        MapCase{"SmallFonts", {u"Small Fonts"}, u"DejaVu Sans", true},
        MapCase{"CollectionFace", {u"WenQuanYi Zen Hei Mono"}, u"WenQuanYi Zen Hei Mono", true},
        // A face nobody ships is not reported under its name: the program sees what it got.
        MapCase{"UnknownFaceFallsBack", {u"No Such Face"}, u"DejaVu Sans", false},
        MapCase{"UnknownFixedPitchFace",
                {u"No Such Face", 0, false, ANSI_CHARSET, FIXED_PITCH},
                u"DejaVu Sans Mono",
                false},
        MapCase{"NoNameRoman",
                {u"", 0, false, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
                u"DejaVu Serif",
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MapFontTest, WeightAndItalicPickTheStyleOrAreSimulated) {
  const struct {
    FontRequest request;
    // Null where only the simulation flags and the weight are checked.
    const char* file;
    bool simulateBold, simulateItalic;
  } cases[] = {
      {{u"Arial", 400, false}, "LiberationSans-Regular.ttf", false, false},
      {{u"Arial", 700, false}, "LiberationSans-Bold.ttf", false, false},
      {{u"Arial", 0, true}, "LiberationSans-Italic.ttf", false, false},
      {{u"Arial", 700, true}, "LiberationSans-BoldItalic.ttf", false, false},
      {{u"Courier New", 700, false}, "LiberationMono-Bold.ttf", false, false},
      {{u"ＭＳ ゴシック", 700, true}, nullptr, true, true},  // IPAGothic has one style
  };
  for (const auto& c : cases) {
    const auto face = MapFont(c.request);
    ASSERT_TRUE(face.has_value());
    if (c.file != nullptr) {
      EXPECT_EQ(FileName(face->file), c.file);
    }
    EXPECT_EQ(face->simulateBold, c.simulateBold) << face->file;
    EXPECT_EQ(face->simulateItalic, c.simulateItalic) << face->file;
    // A real bold face must weigh 600 or more, a simulated one must not. Arial at 700 expects
    // true; ＭＳ ゴシック at 700 expects false, because the face stays regular and simulateBold makes up
    // the difference. Weight 0 counts as normal, so it expects false too.
    EXPECT_EQ(face->weight >= 600, c.request.weight >= 600 && !c.simulateBold) << face->file;
  }
}

// The requests in between share the name or the weight with the first one, so a result remembered
// by only part of the request would show up as a different file or weight.
TEST(MapFontTest, ARequestAskedAgainGetsTheSameFace) {
  const FontRequest bold{u"Arial", 700, false};
  const auto first = MapFont(bold);
  ASSERT_TRUE(first.has_value());
  // Requests in between, one of them the same name with another weight.
  ASSERT_TRUE(MapFont({u"Arial", 400, false}).has_value());
  ASSERT_TRUE(MapFont({u"Courier New", 700, true}).has_value());
  const auto again = MapFont(bold);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->file, first->file);
  EXPECT_EQ(again->faceName, first->faceName);
  EXPECT_EQ(again->weight, first->weight);
  // A face name ends at its first zero, whatever follows it.
  const auto cut = MapFont({std::u16string(u"Arial\0Courier New", 17), 700, false});
  // The 17 units are "Arial" (5), the zero (1) and "Courier New" (11). The explicit length carries
  // the zero into the string; built from the pointer alone, the string would already end there.
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->file, first->file);
  EXPECT_EQ(cut->faceName, u"Arial");
}

// The name matches nothing, which leaves the character set to decide the face.
TEST(MapFontTest, CharacterSetsPickFacesThatHoldTheirCharacters) {
  const struct {
    BYTE charSet;
    char32_t character;
  } cases[] = {{SHIFTJIS_CHARSET, U'あ'}, {GB2312_CHARSET, U'汉'}, {ANSI_CHARSET, U'é'}};
  for (const auto& c : cases) {
    const auto face = MapFont({u"No Such Face", 0, false, c.charSet, 0});
    ASSERT_TRUE(face.has_value());
    // The index has to go with the file, since a collection holds several faces. The em height
    // only has to be positive: glyph indexes do not depend on it.
    const auto glyphs = GlyphSource::Open(face->file, face->index, 50);
    ASSERT_NE(glyphs, nullptr) << face->file;
    // Glyph 0 means that the face lacks the character.
    EXPECT_NE(glyphs->GlyphIndex(c.character), 0u) << face->file;
  }
}

// Takes three ways to a face: a name with an alias, no name at all, and a name that matches
// nothing.
TEST(MapFontTest, FixedPitchRequestsGetFixedPitchFaces) {
  for (const char16_t* name : {u"Courier New", u"", u"No Such Face"}) {
    const auto face = MapFont({name, 0, false, ANSI_CHARSET, FIXED_PITCH | FF_MODERN});
    ASSERT_TRUE(face.has_value());
    EXPECT_TRUE(face->fixedPitch) << face->file;
  }
  const auto collection = MapFont({u"WenQuanYi Zen Hei Mono"});
  ASSERT_TRUE(collection.has_value());
  EXPECT_EQ(FileName(collection->file), "wqy-zenhei.ttc");
  // Faces are counted from 0, so this is the second one in the collection.
  EXPECT_EQ(collection->index, 1);
}

// ---- Glyphs ----

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(GlyphSourceTest, AdvancesScaleWithTheEmAndTurnWithTheTransform) {
  const auto upright = GlyphSource::Open(kDejaVuSans, 0, 100);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->Metrics().unitsPerEm, 2048);
  EXPECT_GT(upright->Metrics().ascender, 0);
  EXPECT_GT(upright->Metrics().descender, 0);
  const ULONG a = upright->GlyphIndex(U'A');
  ASSERT_NE(a, 0u);
  LONG design = 0;
  ASSERT_TRUE(upright->DesignAdvance(a, &design));
  GlyphMetrics m;
  ASSERT_TRUE(upright->Glyph(a, &m));
  // Design units become pixels (times 100 / 2048), then 28.4 (times 16). An advance of 1024 units
  // is half the em: 50 pixels, or 800.
  EXPECT_NEAR(m.advanceX, design * 100.0 * 16 / 2048, 1.0);
  EXPECT_EQ(m.advanceY, 0);
  // The capital stands on the baseline, within the em.
  EXPECT_LE(m.bottom, 1);
  // With y downwards the top of a capital is negative: here it lies between half an em and a whole
  // em above the baseline.
  EXPECT_GE(m.top, -100);
  EXPECT_LT(m.top, -50);

  // Rotated to run up the page (y downwards): the advance goes up, the glyph lies to the left.
  const auto up = GlyphSource::Open(kDejaVuSans, 0, 100, {0, -1, 1, 0});
  // With m12 = -1 and m21 = 1 a point maps to x' = y, y' = -x. An advance of (800, 0) becomes (0,
  // -800), and ink at y = -70 lands at x = -70. The handle a still serves, because the transform
  // does not change glyph indexes.
  ASSERT_NE(up, nullptr);
  GlyphMetrics r;
  ASSERT_TRUE(up->Glyph(a, &r));
  EXPECT_NEAR(r.advanceX, 0, 1);
  EXPECT_NEAR(r.advanceY, -m.advanceX, 1);
  EXPECT_LE(r.right, 1);
  EXPECT_LT(r.left, -50);

  // Twice as wide: twice the advance, the same height.
  const auto wide = GlyphSource::Open(kDejaVuSans, 0, 100, {2, 0, 0, 1});
  GlyphMetrics w;
  ASSERT_TRUE(wide->Glyph(a, &w));
  // Doubling m.advanceX doubles its rounding error as well, hence the wider tolerance.
  EXPECT_NEAR(w.advanceX, 2 * m.advanceX, 2);
  EXPECT_EQ(w.top, m.top);
}

// Metrics are kept per glyph once measured: a simulation set later must still show in them.
TEST(GlyphSourceTest, SimulationChangesMetricsAlreadyMeasured) {
  const auto source = GlyphSource::Open(kDejaVuSans, 0, 100);
  ASSERT_NE(source, nullptr);
  const ULONG a = source->GlyphIndex(U'H');
  ASSERT_EQ(source->GlyphIndex(U'H'), a);
  GlyphMetrics plain, again, bold, italic;
  ASSERT_TRUE(source->Glyph(a, &plain));
  // Answered from the metrics kept by the call before, without loading the glyph again.
  ASSERT_TRUE(source->Glyph(a, &again));
  EXPECT_EQ(again.advanceX, plain.advanceX);
  EXPECT_EQ(again.right, plain.right);
  // Has to empty the kept metrics, or the next call would return the plain ones. At 100 pixels the
  // outline and advance grow by 100 * 64 / 24 = 266 in 26.6, a little over 4 pixels.
  source->SetSimulation(true, false);
  ASSERT_TRUE(source->Glyph(a, &bold));
  EXPECT_GT(bold.advanceX, plain.advanceX);
  // Sets both flags, so bold is off again and the result compares with the plain glyph.
  source->SetSimulation(false, true);
  ASSERT_TRUE(source->Glyph(a, &italic));
  // The slant moves points sideways by their height above the baseline; the advance runs along the
  // baseline and keeps its length.
  EXPECT_EQ(italic.advanceX, plain.advanceX);
  EXPECT_GT(italic.right, plain.right);  // the slant leans the top to the right
}

TEST(GlyphSourceTest, MeasuringManyGlyphsAtOnceMatchesOneByOne) {
  const auto source = GlyphSource::Open(kDejaVuSans, 0, 100);
  ASSERT_NE(source, nullptr);
  // Characters looked up twice (the second time without the face) and one past the face's glyphs.
  const ULONG glyphs[] = {source->GlyphIndex(U'W'), source->GlyphIndex(U'i'),
                          source->GlyphIndex(U'W'), source->GlyphIndex(U'\u00E9'), 0xFFFFFF};
  EXPECT_EQ(source->GlyphIndex(U'W'), glyphs[0]);
  EXPECT_EQ(source->GlyphIndex(U'\u00E9'), glyphs[3]);
  GlyphMetrics many[std::size(glyphs)];
  // No expected advance is negative, so an entry that Glyphs failed to write would stand out.
  for (GlyphMetrics& m : many) m.advanceX = -1;
  // Runs before the single calls, so the glyphs are measured here and Glyph then reads back what
  // was kept. The second "W" is already known within this call.
  source->Glyphs(glyphs, std::size(glyphs), many);
  for (std::size_t i = 0; i + 1 < std::size(glyphs); ++i) {
    GlyphMetrics one;
    ASSERT_TRUE(source->Glyph(glyphs[i], &one));
    EXPECT_GT(one.advanceX, 0);
    EXPECT_EQ(many[i].advanceX, one.advanceX);
    EXPECT_EQ(many[i].left, one.left);
    EXPECT_EQ(many[i].right, one.right);
    EXPECT_EQ(many[i].top, one.top);
    EXPECT_EQ(many[i].bottom, one.bottom);
  }
  GlyphMetrics none;
  // 0xFFFFFF includes the kTurnedGlyph bit, so the handle takes the turned path; the rest,
  // 0xEFFFFF, is past the face's glyphs and is refused. Glyph reports that as false, Glyphs as all
  // zeros.
  EXPECT_FALSE(source->Glyph(glyphs[4], &none));
  EXPECT_EQ(many[4].advanceX, 0);
  EXPECT_EQ(many[4].right, 0);
}

TEST(GlyphSourceTest, BitmapsCoverTheGlyphsBox) {
  const auto source = GlyphSource::Open(kDejaVuSans, 0, 64);
  ASSERT_NE(source, nullptr);
  for (char32_t c : {U'l', U'.', U'g', U'W'}) {
    const ULONG glyph = source->GlyphIndex(c);
    GlyphMetrics m;
    GlyphBitmap b;
    ASSERT_TRUE(source->Glyph(glyph, &m));
    ASSERT_TRUE(source->Bitmap(glyph, &b));
    // Rows are padded to whole bytes: a width of 9 takes 2 bytes a row.
    EXPECT_EQ(b.bits.size(), (b.width + 7) / 8 * b.height);
    // Pixels whose centres the ink covers: inside the box, at most a pixel in from each side.
    EXPECT_GE(b.left, m.left) << char(c);
    EXPECT_GE(b.top, m.top) << char(c);
    // The width is unsigned; without the cast a negative left would wrap around in the sum.
    EXPECT_LE(b.left + LONG(b.width), m.right) << char(c);
    EXPECT_LE(b.top + LONG(b.height), m.bottom) << char(c);
    EXPECT_NEAR(LONG(b.width), m.right - m.left, 2) << char(c);
    EXPECT_NEAR(LONG(b.height), m.bottom - m.top, 2) << char(c);
    // Counts the set bits, because an image of the right size with nothing drawn would satisfy the
    // checks above.
    int ink = 0;
    for (BYTE byte : b.bits) ink += __builtin_popcount(byte);
    EXPECT_GT(ink, 0) << char(c);
  }
  // The descender reaches below the baseline, the full stop sits on it.
  GlyphBitmap g, dot;
  source->Bitmap(source->GlyphIndex(U'g'), &g);
  source->Bitmap(source->GlyphIndex(U'.'), &dot);
  // Positive is below the baseline, so the "g" must reach more than 5 pixels under it.
  EXPECT_GT(g.top + LONG(g.height), 5);
  EXPECT_LE(dot.top + LONG(dot.height), 1);
  // A space has an advance and no ink.
  const ULONG space = source->GlyphIndex(U' ');
  GlyphBitmap blank;
  GlyphMetrics sm;
  ASSERT_TRUE(source->Bitmap(space, &blank));
  ASSERT_TRUE(source->Glyph(space, &sm));
  // A glyph without outline points returns an empty bitmap and still succeeds.
  EXPECT_EQ(blank.bits.size(), 0u);
  EXPECT_GT(sm.advanceX, 0);
}

TEST(GlyphSourceTest, OutlinesAreClosedFiguresInsideTheBox) {
  const auto source = GlyphSource::Open(kDejaVuSans, 0, 100);
  ASSERT_NE(source, nullptr);
  // A figure is one closed contour: "O" has its outside and its hole, "B" its outside and two
  // holes, and a space succeeds with none.
  const struct {
    char32_t c;
    std::size_t figures;
    bool curves;
  } cases[] = {{U'I', 1, false}, {U'O', 2, true}, {U'B', 3, true}, {U' ', 0, false}};
  for (const auto& c : cases) {
    const ULONG glyph = source->GlyphIndex(c.c);
    std::vector<OutlineFigure> figures;
    GlyphMetrics m;
    ASSERT_TRUE(source->Outline(glyph, &figures));
    ASSERT_TRUE(source->Glyph(glyph, &m));
    EXPECT_EQ(figures.size(), c.figures) << char(c.c);
    bool curves = false;
    for (const auto& f : figures) {
      std::size_t expected = 0;
      for (auto kind : f.kinds) {
        // The values of Kind are the number of points each segment takes, so a line and a cubic
        // add up to 1 + 3 = 4.
        expected += kind;
        curves = curves || kind == OutlineFigure::kCubic;
      }
      EXPECT_EQ(f.points.size(), expected);
      // The points each segment ends on lie on the ink, inside its box.
      std::size_t at = 0;
      for (auto kind : f.kinds) {
        at += kind;
        // The last point of the segment, where it ends. The two control points of a cubic are
        // passed over, since they may lie outside the ink.
        const auto& p = f.points[at - 1];
        // The box is in whole pixels and the points are in 28.4, so a left edge of 5 becomes 80.
        EXPECT_GE(p.x, m.left * 16);
        EXPECT_LE(p.x, m.right * 16);
        EXPECT_GE(p.y, m.top * 16);
        EXPECT_LE(p.y, m.bottom * 16);
      }
    }
    // The face's quadratic curves arrive as cubics too, so kCubic stands for a curve of either
    // sort.
    EXPECT_EQ(curves, c.curves) << char(c.c);
  }
}

TEST(GlyphSourceTest, FacesInCollectionsAndFailures) {
  const auto zenHei = GlyphSource::Open("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 1, 40);
  ASSERT_NE(zenHei, nullptr);
  EXPECT_NE(zenHei->GlyphIndex(U'汉'), 0u);
  // The last Unicode code point is a noncharacter, so no glyph is expected for it.
  EXPECT_EQ(zenHei->GlyphIndex(0x10FFFF), 0u);
  const auto mono = GlyphSource::Open("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, 40);
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(mono->Metrics().fixedPitch);
  EXPECT_FALSE(GlyphSource::Open(kDejaVuSans, 0, 40)->Metrics().fixedPitch);

  EXPECT_EQ(GlyphSource::Open("/no/such/font.ttf", 0, 40), nullptr);
  // An em height of 0, like the negative index below, is turned down before FreeType is started.
  EXPECT_EQ(GlyphSource::Open(kDejaVuSans, 0, 0), nullptr);
  EXPECT_EQ(GlyphSource::Open(kDejaVuSans, 5, 40), nullptr);  // no sixth face
  EXPECT_EQ(GlyphSource::Open(kDejaVuSans, -1, 40), nullptr);
  EXPECT_EQ(GlyphSource::Open("/etc/passwd", 0, 40), nullptr);  // not a font

  const auto source = GlyphSource::Open(kDejaVuSans, 0, 40);
  // Glyph indexes run from 0 to glyphCount - 1, which makes the count itself the first one out of
  // range.
  const ULONG past = static_cast<ULONG>(source->Metrics().glyphCount);
  GlyphMetrics m;
  GlyphBitmap b;
  std::vector<OutlineFigure> figures;
  LONG advance = 0;
  EXPECT_FALSE(source->Glyph(past, &m));
  EXPECT_FALSE(source->Bitmap(past, &b));
  EXPECT_FALSE(source->Outline(past, &figures));
  EXPECT_FALSE(source->DesignAdvance(past, &advance));
}

}  // namespace
}  // namespace pallux::fonts
