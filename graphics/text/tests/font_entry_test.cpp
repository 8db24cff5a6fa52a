// The font entry points on the device fonts: metrics, glyph sets (the East Asian ones from the
// model library), glyph data and maximum extents at a transform, advance widths and the font
// escapes.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/core/driver_state.h"
#include "graphics/core/entry_points.h"
#include "graphics/escape/driver_escapes.h"
#include "graphics/output/format.h"
#include "graphics/text/download.h"
#include "graphics/text/tests/text_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

using testing::FontSpec;
using testing::RecordSpec;

// A Shift-JIS (class 5) fixed-pitch device font.
RecordSpec Mincho(const std::string& face = "Mincho") {
  RecordSpec s;
  s.face = face;
  s.name = "Ryumin-Light-83pv-RKSJ-H";
  s.charSetClass = 5;
  s.flags = 0x43;
  s.averageWidth = 500;
  s.maximumWidth = 1000;
  return s;
}

// A 12-point swiss bitmap font for 600 dpi: em 50 (doubled to 100 in the metrics).
RecordSpec SwissBitmap() {
  RecordSpec s = testing::ModelHelvetica();
  s.flags = 0x40;
  s.em = 50;
  s.ascent = 40;
  s.descent = 12;
  s.capHeight = 35;
  s.averageWidth = 25;
  s.maximumWidth = 50;
  s.width = 25;
  return s;
}

class FontEntryTest : public testing::TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ASSERT_TRUE(DriverStateEnable());
  }
  void TearDown() override {
    TextTest::TearDown();
    DriverStateDisable();
  }
  DHPDEV handle() const { return reinterpret_cast<DHPDEV>(pdev_); }
};

TEST_F(FontEntryTest, QueryFontAndTreeCheckTheFaceIndexAndMode) {
  openWithFonts(kPdlWordPs, {{testing::PsCourier()}, {testing::PsTimes()}});
  ULONG_PTR id = 7;
  EXPECT_EQ(DrvQueryFont(handle(), 0, 2, &id), metrics(2));
  EXPECT_EQ(id, 0u);
  struct Case {
    ULONG face;
    ULONG mode;
    bool error;
  };
  const Case cases[] = {
      {0, QFT_GLYPHSET, true},    // face indexes start at 1
      {3, QFT_GLYPHSET, true},    // one above the count
      {1, QFT_KERNPAIRS, false},  // no kerning pairs, no error
      {1, QFT_LIGATURES, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.face << " " << c.mode);
    SetLastError(0);
    EXPECT_EQ(DrvQueryFontTree(handle(), 0, c.face, c.mode, &id), nullptr);
    EXPECT_EQ(GetLastError(), c.error ? ERROR_INVALID_PARAMETER : 0u);
  }
  SetLastError(0);
  EXPECT_EQ(DrvQueryFont(handle(), 0, 3, &id), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A Western font has the default glyph set.
  EXPECT_EQ(DrvQueryFontTree(handle(), 0, 1, QFT_GLYPHSET, &id), DefaultGlyphSet());
}

TEST_F(FontEntryTest, EastAsianGlyphSetsComeFromTheModelLibraryPerCharacterSet) {
  std::filesystem::copy_file(PALLUX_FONT_MODEL_LIBRARY,
                             std::filesystem::path(driverFolder()) / "PX5200R.so");
  RecordSpec song = Mincho("SongTi");
  song.charSetClass = 8;
  openWithFonts(testing::kPcl5e, {{Mincho()}, {song}});
  ULONG_PTR id = 0;
  const auto* japanese =
      static_cast<const FD_GLYPHSET*>(DrvQueryFontTree(handle(), 0, 1, QFT_GLYPHSET, &id));
  ASSERT_NE(japanese, nullptr);
  ASSERT_EQ(japanese->cRuns, 2u);
  EXPECT_EQ(japanese->cGlyphsSupported, 4u);
  EXPECT_EQ(japanese->awcrun[0].wcLow, 0x3042);
  ASSERT_EQ(japanese->awcrun[0].cGlyphs, 3);
  EXPECT_EQ(japanese->awcrun[0].phg[2], 0x82A2u);
  EXPECT_EQ(japanese->awcrun[1].phg[0], 0x88EAu);
  // The Chinese font gets its own set, and the Japanese one stays as it was.
  const auto* chinese =
      static_cast<const FD_GLYPHSET*>(DrvQueryFontTree(handle(), 0, 2, QFT_GLYPHSET, &id));
  ASSERT_NE(chinese, nullptr);
  EXPECT_NE(chinese, japanese);
  ASSERT_EQ(chinese->cRuns, 1u);
  EXPECT_EQ(chinese->awcrun[0].phg[0], 0xD2BBu);
  EXPECT_EQ(DrvQueryFontTree(handle(), 0, 1, QFT_GLYPHSET, &id), japanese);
}

TEST_F(FontEntryTest, MalformedGlyphSetResourcesAreRefused) {
  // One run of two glyphs, well formed.
  std::vector<BYTE> good = {0,    0,    0, 0, 4, 0, 0, 0, 2,    0,    0, 0, 1,    0,    0, 0,
                            0x42, 0x30, 2, 0, 0, 0, 0, 0, 0xA0, 0x82, 0, 0, 0xA1, 0x82, 0, 0};
  FD_GLYPHSET* set = GlyphSetFromResource(good.data(), static_cast<DWORD>(good.size()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->awcrun[0].phg[1], 0x82A1u);
  EngFreeMem(set);
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_EQ(GlyphSetFromResource(good.data(), static_cast<DWORD>(cut)), nullptr) << cut;
  std::vector<BYTE> manyRuns = good;
  manyRuns[12] = 0xFF;  // more runs than the data holds
  EXPECT_EQ(GlyphSetFromResource(manyRuns.data(), static_cast<DWORD>(manyRuns.size())), nullptr);
  std::vector<BYTE> noRuns = good;
  noRuns[12] = 0;
  EXPECT_EQ(GlyphSetFromResource(noRuns.data(), static_cast<DWORD>(noRuns.size())), nullptr);
}

TEST_F(FontEntryTest, GlyphDataIsTheStoredAdvanceUnderTheTransform) {
  openWithFonts(kPdlWordPs, {{testing::PsTimes()}});
  FONTOBJ* times = deviceFont(1, 100);
  GLYPHDATA data{};
  EXPECT_EQ(DrvQueryFontData(handle(), times, QFD_GLYPHANDBITMAP, 'a', &data, nullptr, 0), 0);
  EXPECT_EQ(data.hg, HGLYPH{'a'});
  EXPECT_EQ(data.fxD, 50 * 16);  // 500 of 1000 units at 100 pixels
  EXPECT_EQ(data.fxAB, data.fxD);
  EXPECT_EQ(data.fxA, 0);
  EXPECT_EQ(data.ptqD.x, std::int64_t{50 * 16} << 32);
  EXPECT_EQ(data.ptqD.y, 0);
  EXPECT_GT(data.fxInkTop, 0);
  // Errors: an unknown mode, a font that is not one of the list's.
  SetLastError(0);
  EXPECT_EQ(DrvQueryFontData(handle(), times, 9, 'a', &data, nullptr, 0), FD_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DrvQueryFontData(handle(), nullptr, QFD_GLYPHANDBITMAP, 'a', &data, nullptr, 0),
            FD_ERROR);
}

TEST_F(FontEntryTest, MaxExtentsOfABitmapSwissFontCarryItsLeading) {
  openWithFonts(kPdlWordPs, {{SwissBitmap()}, {testing::PsTimes()}});
  FD_DEVICEMETRICS m{};
  FONTOBJ* swiss = deviceFont(1, 100);  // 12 points at 600 dpi
  EXPECT_EQ(DrvQueryFontData(handle(), swiss, QFD_MAXEXTENTS, 0, nullptr, nullptr, 0), 124);
  EXPECT_EQ(DrvQueryFontData(handle(), swiss, QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
  // 2 points of leading: 17 pixels less the internal leading.
  const IFIMETRICS* ifi = metrics(1);
  const LONG em = ifi->fwdUnitsPerEm;
  const LONG internal =
      std::max<LONG>(MulDiv(ifi->rclFontBox.top - em - ifi->rclFontBox.bottom, 100, em), 0);
  EXPECT_EQ(m.lNonLinearExtLeading, std::max<LONG>(17 - internal, 0) * 16);
  EXPECT_EQ(m.lNonLinearIntLeading, internal * 16);
  EXPECT_FLOAT_EQ(m.pteBase.x, 1);
  EXPECT_FLOAT_EQ(m.pteSide.y, -1);
  EXPECT_EQ(m.cxMax, 100u);
  // A scalable font has none; a buffer too small is refused.
  FONTOBJ* times = deviceFont(2, 100);
  EXPECT_EQ(DrvQueryFontData(handle(), times, QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m), 124);
  EXPECT_EQ(m.lNonLinearExtLeading, 0);
  EXPECT_EQ(m.lNonLinearIntLeading, 0);
  EXPECT_EQ(DrvQueryFontData(handle(), times, QFD_MAXEXTENTS, 0, nullptr, &m, sizeof m - 1),
            FD_ERROR);
}

TEST_F(FontEntryTest, AdvanceWidths) {
  openWithFonts(testing::kPcl5e, {{testing::PclTimes()}, {Mincho()}});
  FONTOBJ* times = deviceFont(1, 100);
  FONTOBJ* mincho = deviceFont(2, 100);
  HGLYPH glyphs[2] = {'a', 0x82A0};
  USHORT widths[2] = {};
  ASSERT_TRUE(DrvQueryAdvanceWidths(handle(), times, QAW_GETWIDTHS, glyphs, widths, 1));
  EXPECT_EQ(widths[0], 50 * 16);
  // A double-byte handle of a DBCS fixed-pitch font takes the widest advance.
  ASSERT_TRUE(DrvQueryAdvanceWidths(handle(), mincho, QAW_GETEASYWIDTHS, glyphs, widths, 2));
  EXPECT_EQ(widths[1],
            USHORT(MulDiv(metrics(2)->fwdMaxCharInc, 100, metrics(2)->fwdUnitsPerEm) * 16));
  EXPECT_TRUE(DrvQueryAdvanceWidths(handle(), times, QAW_GETWIDTHS, nullptr, nullptr, 0));
  SetLastError(0);
  EXPECT_FALSE(DrvQueryAdvanceWidths(handle(), times, 5, glyphs, widths, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DrvGetGlyphMode(handle(), times), FO_GLYPHBITS);
}

TEST_F(FontEntryTest, FontEscapes) {
  openWithFonts(testing::kPcl5e, {{testing::PclCourier()}},
                [](DevmodeFull& s) { s.priv.TrueTypeOption = 2; });
  struct Support {
    DWORD escape;
    ULONG answer;
  };
  for (const Support& c : {Support{8, 1}, Support{256, 1}, Support{513, 1}, Support{514, 1},
                           Support{9, 0}, Support{4115, 0}})
    EXPECT_EQ(DrvFontManagement(&surface_, nullptr, kEscQuerySupport, sizeof c.escape,
                                const_cast<DWORD*>(&c.escape), 0, nullptr),
              c.answer)
        << c.escape;
  DWORD eight = 8;
  EXPECT_EQ(DrvFontManagement(&surface_, nullptr, kEscQuerySupport, 2, &eight, 0, nullptr), 0u);

  // The face name: a device font's stored name, cut to the room given.
  FONTOBJ* courier = deviceFont(1, 100);
  char name[64] = {};
  EXPECT_EQ(DrvFontManagement(&surface_, courier, 513, 0, nullptr, sizeof name, name), 1u);
  EXPECT_STREQ(name, "4099,8U,Courier");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(DrvFontManagement(&surface_, courier, 513, 0, nullptr, sizeof small, small), 1u);
  EXPECT_STREQ(small, "4099");
  // A TrueType face no device font replaces: the name its download would have.
  FONTOBJ* tt = trueTypeFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100);
  EXPECT_EQ(DrvFontManagement(&surface_, tt, 513, 0, nullptr, sizeof name, name), 1u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "TT%x_%x_%d_%d_%d", unsigned{tt->iUniq},
                static_cast<unsigned>(tt->iTTUniq), 0, 12, 0);
  EXPECT_STREQ(name, expected);
  // A model font needs no download; a TrueType face is downloaded and joins the job's list.
  EXPECT_EQ(DrvFontManagement(&surface_, courier, 514, 0, nullptr, 0, nullptr), 1u);
  std::vector<DWORD> handles(257, 0xFFFF);
  handles[1 + 'I'] = 44;
  EXPECT_EQ(DrvFontManagement(&surface_, tt, 514, 4, handles.data(), 0, nullptr), 0u);
  EXPECT_EQ(DrvFontManagement(&surface_, tt, 514, static_cast<ULONG>(handles.size() * 4),
                              handles.data(), 0, nullptr),
            1u);
  DownloadFont* sent = DownloadFontFind(pdev_, tt, FontNeedsOutline(pdev_, tt));
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->map['I'], 44u);
  EXPECT_EQ(sent->map['J'], 0xFFFFu);
  EXPECT_EQ(DrvFontManagement(&surface_, courier, 77, 0, nullptr, 0, nullptr), 0u);
}

}  // namespace
}  // namespace pallux::render
