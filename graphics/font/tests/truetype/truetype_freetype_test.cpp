// The TrueType reads against FreeType on the installed fonts: every glyph's advance, the glyph
// of every BMP character, and the right font picked from a collection by its full name.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/font/truetype.h"

namespace pallux::render {
namespace {

using tt::Tag;

// A file that can't be opened gives an empty vector, which callers assert against before they use
// the bytes.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// Nothing is bounds-checked here, so the caller must know that at + 3 lies inside b. The bytes 00
// 00 00 20 give 32. Widening before the shift keeps a high first byte out of int's sign bit.
std::uint32_t Be32At(const std::vector<BYTE>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

struct InstalledFace {
  const char* path;
  // Passed to the lookup as the wanted face and also turned into the test's name, so it must stay
  // distinct between entries.
  std::u16string fullName;
  int faceIndex;  // FreeType's index of the face in the file
};

const InstalledFace kFaces[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", u"DejaVu Sans", 0},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", u"DejaVu Sans Mono", 0},
    {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", u"IPAGothic", 0},
    // A collection whose first font's full name is a prefix of the others'.
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", u"WenQuanYi Zen Hei", 0},
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", u"WenQuanYi Zen Hei Mono", 1},
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", u"WenQuanYi Zen Hei Sharp", 2},
};

class InstalledFontTest : public ::testing::TestWithParam<InstalledFace> {
 protected:
  // A fatal failure here skips the test body but not TearDown, which is why the handles start out
  // null and are tested there.
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    file_ = ReadFile(GetParam().path);
    ASSERT_FALSE(file_.empty()) << GetParam().path << " is not installed (scripts/install-deps)";
    ASSERT_EQ(FT_New_Face(library_, GetParam().path, GetParam().faceIndex, &face_), 0);
    start_ = file_.data();
    end_ = file_.data() + file_.size();
    font_ = TtFindFontByName(GetParam().fullName, true, start_, end_);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    // The face goes first: FT_Done_FreeType destroys the library's remaining faces, so face_ would
    // dangle afterwards.
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<BYTE> file_;
  const BYTE* start_ = nullptr;
  const BYTE* end_ = nullptr;
  // Points into file_'s buffer, as start_ and end_ do, so file_ must not be changed or resized
  // after SetUp.
  const BYTE* font_ = nullptr;
};

TEST_P(InstalledFontTest, FindsTheFontFreeTypeOpensAtTheFaceIndex) {
  const bool collection = TtGetCollectionHeader(start_, end_) != nullptr;
  // A collection holds a 32-bit file offset per font from byte 12 on, so face index 2 is read at
  // byte 20. A single font starts at 0.
  const std::size_t expected = collection ? Be32At(file_, 12 + 4 * GetParam().faceIndex) : 0;
  EXPECT_EQ(static_cast<std::size_t>(font_ - start_), expected);
  EXPECT_EQ(TtGetSfntHeader(font_, end_), font_);
  // Under the class-0 limit no font is looked up at all.
  EXPECT_EQ(TtFindFontByName(GetParam().fullName, false, start_, end_), nullptr);
}

TEST_P(InstalledFontTest, EveryBmpCharacterMapsToFreeTypesGlyph) {
  const BYTE* cmap = TtFindTable(font_, Tag("cmap"), start_, end_);
  ASSERT_NE(cmap, nullptr);
  EXPECT_TRUE(TtHasUnicodeCmap(cmap, end_));
  // FT_Get_Char_Index reads codes through the selected charmap, so without this the expected
  // glyphs might not be for Unicode codes.
  ASSERT_EQ(FT_Select_Charmap(face_, FT_ENCODING_UNICODE), 0);
  int mapped = 0;
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    // A nonzero start value shows that a miss really writes 0 to the output instead of leaving it
    // alone.
    std::uint32_t glyph = 12345;
    const int found = TtCmapLookup(cmap, code, &glyph, end_);
    const FT_UInt expected = FT_Get_Char_Index(face_, code);
    ASSERT_EQ(glyph, expected) << "U+" << std::hex << code;
    ASSERT_EQ(found, expected != 0 ? 1 : 0) << "U+" << std::hex << code;
    mapped += found;
  }
  // Without a floor, two readers that both found nothing would agree and pass.
  EXPECT_GT(mapped, 1000);
}

TEST_P(InstalledFontTest, EveryGlyphsAdvanceIsFreeTypes) {
  const BYTE* hhea = TtFindTable(font_, Tag("hhea"), start_, end_);
  const BYTE* hmtx = TtFindTable(font_, Tag("hmtx"), start_, end_);
  ASSERT_NE(hhea, nullptr);
  ASSERT_NE(hmtx, nullptr);
  const auto count = static_cast<std::uint32_t>(face_->num_glyphs);
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    std::uint16_t advance = 0;
    std::int16_t bearing = 0;
    ASSERT_EQ(TtGetHMetrics(hhea, hmtx, end_, count, glyph, &advance, &bearing), 1);
    FT_Fixed expected = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units, the unit hmtx stores, so the two compare
    // without conversion.
    ASSERT_EQ(FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &expected), 0);
    ASSERT_EQ(advance, expected) << "glyph " << glyph;
  }
  // A glyph past the last is read as the last one.
  std::uint16_t last = 0, beyond = 1;
  // The outputs start out unequal, so the comparisons below fail if neither call writes them.
  std::int16_t lastBearing = 0, beyondBearing = 1;
  TtGetHMetrics(hhea, hmtx, end_, count, count - 1, &last, &lastBearing);
  EXPECT_EQ(TtGetHMetrics(hhea, hmtx, end_, count, count + 100, &beyond, &beyondBearing), 1);
  EXPECT_EQ(beyond, last);
  EXPECT_EQ(beyondBearing, lastBearing);
}

TEST_P(InstalledFontTest, LeftSideBearingsAreFreeTypesForGlyphsThatStartAtTheirBearing) {
  const BYTE* hhea = TtFindTable(font_, Tag("hhea"), start_, end_);
  const BYTE* hmtx = TtFindTable(font_, Tag("hmtx"), start_, end_);
  const auto count = static_cast<std::uint32_t>(face_->num_glyphs);
  for (const char32_t c : {U'A', U'g', U'W', U'0', U'あ', U'漢'}) {
    const FT_UInt glyph = FT_Get_Char_Index(face_, c);
    // Glyph 0 means that the face lacks the character, so there is no bearing to compare.
    if (glyph == 0) continue;
    // Loading fills face_->glyph, whose metrics are read below, in font units because scaling is
    // off.
    ASSERT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP), 0);
    std::uint16_t advance = 0;
    std::int16_t bearing = 0;
    ASSERT_EQ(TtGetHMetrics(hhea, hmtx, end_, count, glyph, &advance, &bearing), 1);
    EXPECT_EQ(bearing, face_->glyph->metrics.horiBearingX) << "U+" << std::hex << unsigned(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, InstalledFontTest, ::testing::ValuesIn(kFaces),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // spaces are dropped: "DejaVu Sans Mono" becomes "DejaVuSansMono".
                           std::string name;
                           for (char16_t c : info.param.fullName)
                             if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
                               name += static_cast<char>(c);
                           return name;
                         });

TEST(InstalledFontRefusal, CffOpenTypeIsNotAFont) {
  const auto file = ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  // Shorter data, or a file that wasn't found, would be refused for its size, and the test would
  // pass without reaching the CFF check.
  ASSERT_GT(file.size(), 28u);
  EXPECT_EQ(TtGetSfntHeader(file.data(), file.data() + file.size()), nullptr);
  // The name plays no part in this refusal: outside a collection the header is judged and no name
  // is compared.
  EXPECT_EQ(TtFindFontByName(u"Nimbus Sans Regular", true, file.data(), file.data() + file.size()),
            nullptr);
}

}  // namespace
}  // namespace pallux::render
