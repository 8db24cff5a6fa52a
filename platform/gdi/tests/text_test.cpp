// Text through the device-context object model: fonts as GDI objects, the metrics and extents of
// the selected font, and the text calls a back end is handed (placement by the alignment,
// background, clipping, spacing, underline, escapement, DrawText's layout and measuring).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fonts/glyph_source.h"
#include "platform/gdi/tests/recording_dc.h"
#include "platform/gdi/text_fonts.h"
#include "platform/gdi/wingdi.h"

namespace {

using pallux::testing::RecordingHandle;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

LOGFONTW logFont(LONG height, const char16_t* face, LONG weight = FW_NORMAL) {
  LOGFONTW log{};
  log.lfHeight = height;
  log.lfWeight = weight;
  log.lfCharSet = DEFAULT_CHARSET;
  std::u16string_view(face).copy(log.lfFaceName, LF_FACESIZE - 1);
  return log;
}

// A recording device context with a font selected; the font goes with it.
class TextDc : public ::testing::Test {
 protected:
  void use(const LOGFONTW& log) {
    font_ = CreateFontIndirectW(&log);
    ASSERT_NE(font_, nullptr);
    old_ = SelectObject(dc_, font_);
    ASSERT_NE(old_, nullptr);
  }
  void TearDown() override {
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (font_ != nullptr) DeleteObject(font_);
  }
  TEXTMETRICW metrics() {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    return tm;
  }
  SIZE extent(std::u16string_view text) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size));
    return size;
  }

  RecordingHandle dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST(FontObjectTest, LogicalFontsRoundTripThroughBothForms) {
  // A face name longer than its field is cut and terminated.
  LOGFONTW wide = logFont(-20, u"An Extraordinarily Long Face Name Indeed", FW_BOLD);
  wide.lfItalic = 1;
  wide.lfEscapement = 900;
  HFONT font = CreateFontIndirectW(&wide);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectType(font), OBJ_FONT);
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -20);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_EQ(back.lfEscapement, 900);
  EXPECT_EQ(std::u16string(back.lfFaceName), u"An Extraordinarily Long Face Na");
  LOGFONTA ansi{};
  ASSERT_EQ(GetObjectA(font, sizeof ansi, &ansi), static_cast<int>(sizeof ansi));
  EXPECT_STREQ(ansi.lfFaceName, "An Extraordinarily Long Face Na");
  EXPECT_EQ(ansi.lfItalic, 1);
  // Too small a buffer is refused.
  SetLastError(0);
  EXPECT_EQ(GetObjectW(font, sizeof back - 1, &back), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(GetObjectType(font), 0u);

  HFONT fromA = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 1, 0, SHIFTJIS_CHARSET, 0, 0, 0, FIXED_PITCH,
                            "Courier New");
  ASSERT_EQ(GetObjectW(fromA, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(std::u16string(back.lfFaceName), u"Courier New");
  EXPECT_EQ(back.lfUnderline, 1);
  EXPECT_EQ(back.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_TRUE(DeleteObject(fromA));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST(FontObjectTest, StockFontsAreFontsThatOutliveDeletion) {
  for (int index : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT,
                    DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
    HGDIOBJ font = GetStockObject(index);
    ASSERT_NE(font, nullptr) << index;
    EXPECT_EQ(GetObjectType(font), OBJ_FONT) << index;
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GetObjectType(font), OBJ_FONT) << index;
  }
}

TEST_F(TextDc, SelectingAFontHandsBackTheOneBeforeAndSaveDcKeepsIt) {
  // A new device context starts with the system font.
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  use(logFont(-40, u"DejaVu Sans"));
  EXPECT_EQ(old_, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), font_);
  const int saved = SaveDC(dc_);
  SelectObject(dc_, GetStockObject(ANSI_VAR_FONT));
  EXPECT_EQ(SetTextAlign(dc_, TA_BASELINE | TA_CENTER), TA_TOP | TA_LEFT);
  EXPECT_EQ(SetTextCharacterExtra(dc_, 3), 0);
  ASSERT_TRUE(RestoreDC(dc_, saved));
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), font_);
  EXPECT_EQ(GetTextAlign(dc_), TA_TOP | TA_LEFT);
  EXPECT_EQ(GetTextCharacterExtra(dc_), 0);
  // A deleted font stays usable by the device context that selected it.
  EXPECT_TRUE(DeleteObject(font_));
  font_ = nullptr;
  EXPECT_GT(metrics().tmHeight, 0);
}

TEST_F(TextDc, HeightsAskForTheEmOrTheCell) {
  struct Case {
    LONG height;
    int mapMode;
    LONG em, cell;  // expected (logical), 0 when not checked
  } cases[] = {
      {-100, MM_TEXT, 100, 0},
      {100, MM_TEXT, 0, 100},
      {-100, MM_LOMETRIC, 100, 0},  // 10 mm em
      {120, MM_LOMETRIC, 0, 120},
  };
  for (const Case& c : cases) {
    SetMapMode(dc_, c.mapMode);
    LOGFONTW log = logFont(c.height, u"DejaVu Sans");
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc_, font);
    const TEXTMETRICW tm = metrics();
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (c.em != 0) {
      EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, c.em, 1) << c.height;
    }
    if (c.cell != 0) {
      EXPECT_NEAR(tm.tmHeight, c.cell, 1) << c.height;
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, TMPF_TRUETYPE);
    SelectObject(dc_, old);
    DeleteObject(font);
  }
  SetMapMode(dc_, MM_TEXT);
}

TEST_F(TextDc, MetricsFollowTheFaceFreeTypeReads) {
  // DejaVu Sans: 2048 units to the em, Windows ascent 1901 and descent 483.
  use(logFont(-2048, u"DejaVu Sans"));
  const TEXTMETRICW tm = metrics();
  EXPECT_EQ(tm.tmAscent, 1901);
  EXPECT_EQ(tm.tmDescent, 483);
  EXPECT_EQ(tm.tmInternalLeading, 1901 + 483 - 2048);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // variable pitch
  // At one font unit a pixel the widths are the face's design advances.
  auto face = pallux::fonts::GlyphSource::Open(kDejaVuSans, 0, 2048);
  ASSERT_NE(face, nullptr);
  for (char16_t c : std::u16string(u"Hi W.")) {
    LONG design = 0;
    ASSERT_TRUE(face->DesignAdvance(face->GlyphIndex(c), &design));
    INT width = 0;
    ASSERT_TRUE(GetCharWidth32W(dc_, c, c, &width));
    EXPECT_EQ(width, design) << static_cast<char>(c);
  }
}

TEST_F(TextDc, ExtentsAddTheWidthsAndTheCharacterExtra) {
  use(logFont(-60, u"DejaVu Sans"));
  const std::u16string text = u"Hello, world";
  INT widths[128] = {};
  ASSERT_TRUE(GetCharWidth32W(dc_, 0, 127, widths));
  LONG sum = 0;
  for (char16_t c : text) sum += widths[c];
  const SIZE plain = extent(text);
  EXPECT_NEAR(plain.cx, sum, static_cast<LONG>(text.size()) / 2 + 1);
  EXPECT_EQ(plain.cy, metrics().tmHeight);

  SetTextCharacterExtra(dc_, 5);
  EXPECT_NEAR(extent(text).cx, plain.cx + 5 * static_cast<LONG>(text.size()), 1);
  SetTextCharacterExtra(dc_, 0);

  // The ANSI form measures the same text the same.
  SIZE ansi{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc_, "Hello, world", 12, &ansi));
  EXPECT_EQ(ansi.cx, plain.cx);

  // How much fits, and where each prefix ends.
  INT fit = 0;
  INT dx[12] = {};
  SIZE size{};
  ASSERT_TRUE(GetTextExtentExPointW(dc_, text.c_str(), 12, plain.cx / 2, &fit, dx, &size));
  EXPECT_GT(fit, 0);
  EXPECT_LT(fit, 12);
  EXPECT_LE(dx[fit - 1], plain.cx / 2);
  ASSERT_TRUE(GetTextExtentExPointW(dc_, text.c_str(), 12, 0, nullptr, dx, &size));
  EXPECT_EQ(dx[11], plain.cx);
  for (int i = 1; i < 12; ++i) EXPECT_GE(dx[i], dx[i - 1]);

  EXPECT_TRUE(GetTextExtentPoint32W(dc_, u"", 0, &size));
  EXPECT_EQ(size.cx, 0);
  SetLastError(0);
  EXPECT_FALSE(GetTextExtentPoint32W(dc_, text.c_str(), -1, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(TextDc, TheFaceKeepsTheNameAskedForWhenItStandsIn) {
  use(logFont(-20, u"Arial"));
  WCHAR face[LF_FACESIZE] = {};
  EXPECT_EQ(GetTextFaceW(dc_, LF_FACESIZE, face), 6);
  EXPECT_EQ(std::u16string(face), u"Arial");
  // A short buffer takes what fits, terminated.
  WCHAR shortFace[4] = {};
  EXPECT_EQ(GetTextFaceW(dc_, 4, shortFace), 4);
  EXPECT_EQ(std::u16string(shortFace), u"Ari");
  char ansi[LF_FACESIZE] = {};
  EXPECT_EQ(GetTextFaceA(dc_, LF_FACESIZE, ansi), 6);
  EXPECT_STREQ(ansi, "Arial");
  EXPECT_EQ(GetTextFaceW(dc_, 0, nullptr), 6);
}

TEST_F(TextDc, TheAlignmentPlacesTheBaselineOrigin) {
  use(logFont(-50, u"DejaVu Sans"));
  const TEXTMETRICW tm = metrics();
  const LONG width = extent(u"Text").cx;
  struct Case {
    UINT align;
    LONG x, y;  // expected origin of the baseline
  } cases[] = {
      {TA_LEFT | TA_TOP, 100, 200 + tm.tmAscent},      {TA_LEFT | TA_BASELINE, 100, 200},
      {TA_LEFT | TA_BOTTOM, 100, 200 - tm.tmDescent},  {TA_RIGHT | TA_BASELINE, 100 - width, 200},
      {TA_CENTER | TA_BASELINE, 100 - width / 2, 200},
  };
  for (const Case& c : cases) {
    SetTextAlign(dc_, c.align);
    dc_->texts.clear();
    ASSERT_TRUE(TextOutW(dc_, 100, 200, u"Text", 4));
    ASSERT_EQ(dc_->texts.size(), 1u);
    EXPECT_NEAR(dc_->texts[0].origin.x, c.x, 1) << c.align;
    EXPECT_NEAR(dc_->texts[0].origin.y, c.y, 1) << c.align;
    EXPECT_EQ(dc_->texts[0].text, u"Text");
    EXPECT_TRUE(dc_->texts[0].dx.empty());  // the font's own advances
  }
  // With the current position the text starts there and the position moves past it.
  SetTextAlign(dc_, TA_UPDATECP | TA_BASELINE);
  MoveToEx(dc_, 10, 300, nullptr);
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"Text", 4));
  EXPECT_EQ(dc_->texts.back().origin.x, 10);
  POINT now{};
  GetCurrentPositionEx(dc_, &now);
  EXPECT_NEAR(now.x, 10 + width, 1);
  EXPECT_EQ(now.y, 300);
  SetTextAlign(dc_, TA_TOP);
}

TEST_F(TextDc, BackgroundClippingSpacingAndBars) {
  LOGFONTW log = logFont(-40, u"DejaVu Sans");
  log.lfUnderline = 1;
  use(log);
  const TEXTMETRICW tm = metrics();
  SetTextColor(dc_, RGB(200, 0, 0));
  SetBkColor(dc_, RGB(0, 0, 200));

  // Opaque background mode: the characters' cells.
  ASSERT_TRUE(TextOutW(dc_, 10, 20, u"ab", 2));
  const auto& opaqueMode = dc_->texts.back();
  ASSERT_TRUE(opaqueMode.opaque.has_value());
  EXPECT_EQ(opaqueMode.opaque->left, 10);
  EXPECT_EQ(opaqueMode.opaque->top, 20);
  EXPECT_EQ(opaqueMode.opaque->bottom, 20 + tm.tmHeight);
  EXPECT_EQ(opaqueMode.foreground, RGB(200, 0, 0));
  EXPECT_EQ(opaqueMode.background, RGB(0, 0, 200));
  // The underline: a bar below the baseline, across the text.
  ASSERT_EQ(opaqueMode.extra.size(), 1u);
  EXPECT_GT(opaqueMode.extra[0].top, 20 + tm.tmAscent);
  EXPECT_LE(opaqueMode.extra[0].bottom, 20 + tm.tmHeight + 1);
  EXPECT_EQ(opaqueMode.extra[0].left, 10);

  // Transparent: no background; ETO_OPAQUE fills its rectangle anyway; ETO_CLIPPED clips.
  SetBkMode(dc_, TRANSPARENT);
  ASSERT_TRUE(TextOutW(dc_, 10, 20, u"ab", 2));
  EXPECT_FALSE(dc_->texts.back().opaque.has_value());
  EXPECT_FALSE(dc_->texts.back().clip.has_value());
  const RECT r{0, 0, 30, 15};
  ASSERT_TRUE(ExtTextOutW(dc_, 10, 20, ETO_OPAQUE | ETO_CLIPPED, &r, u"ab", 2, nullptr));
  const auto& clipped = dc_->texts.back();
  ASSERT_TRUE(clipped.opaque.has_value());
  EXPECT_EQ(clipped.opaque->right, 30);
  EXPECT_EQ(clipped.opaque->bottom, 15);
  ASSERT_TRUE(clipped.clip.has_value());
  EXPECT_EQ(clipped.clip->boundingRect(), QRect(0, 0, 30, 15));
  // An opaque rectangle without text still fills.
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
  EXPECT_TRUE(dc_->texts.back().text.empty());
  EXPECT_TRUE(dc_->texts.back().opaque.has_value());

  // The caller's spacing, in device pixels at twice the scale.
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 1, 1, nullptr);
  SetViewportExtEx(dc_, 2, 2, nullptr);
  const INT dx[] = {7, 9, 11};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, 0, nullptr, u"abc", 3, dx));
  EXPECT_EQ(dc_->texts.back().dx, (std::vector<LONG>{14, 18, 22}));
  // Glyph indexes go as such, without text.
  const WCHAR glyphs[] = {36, 37};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, ETO_GLYPH_INDEX, nullptr, glyphs, 2, nullptr));
  EXPECT_EQ(dc_->texts.back().glyphs, (std::vector<HGLYPH>{36, 37}));
  EXPECT_TRUE(dc_->texts.back().text.empty());
  SetMapMode(dc_, MM_TEXT);
}

TEST_F(TextDc, AnsiTextAndSpacingBecomeUnicode) {
  use(logFont(-40, u"DejaVu Sans"));
  ASSERT_TRUE(TextOutA(dc_, 0, 0, "caf\xe9", 4));
  EXPECT_EQ(dc_->texts.back().text, u"caf\u00e9");
  const INT dx[] = {10, 11, 12, 13};
  ASSERT_TRUE(ExtTextOutA(dc_, 0, 0, 0, nullptr, "abcd", 4, dx));
  EXPECT_EQ(dc_->texts.back().dx, (std::vector<LONG>{10, 11, 12, 13}));
  EXPECT_TRUE(TextOutA(dc_, 0, 0, "", 0));
  SetLastError(0);
  EXPECT_FALSE(TextOutA(dc_, 0, 0, "x", -1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TextOutW(reinterpret_cast<HDC>(0x1234), 0, 0, u"x", 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(TextDc, EscapementTurnsTheBaselineAndTheFont) {
  LOGFONTW log = logFont(-40, u"DejaVu Sans");
  log.lfEscapement = 900;
  use(log);
  const TEXTMETRICW tm = metrics();
  ASSERT_TRUE(TextOutW(dc_, 100, 200, u"Up", 2));
  const auto& call = dc_->texts.back();
  // Reading upwards: the baseline runs to -y and the top of the cell faces -x, so the origin of
  // a top-aligned text lies the ascent to the right of the reference point.
  EXPECT_NEAR(call.font.transform.m11, 0, 1e-9);
  EXPECT_NEAR(call.font.transform.m12, -1, 1e-9);
  EXPECT_NEAR(call.font.transform.m21, 1, 1e-9);
  EXPECT_EQ(call.origin.x, 100 + tm.tmAscent);
  EXPECT_EQ(call.origin.y, 200);
  // The background of turned text is drawn as a figure, not the call's rectangle.
  EXPECT_FALSE(call.opaque.has_value());
  ASSERT_FALSE(dc_->draws.empty());
  EXPECT_EQ(dc_->draws.back().brush.color, GetBkColor(dc_));
}

TEST_F(TextDc, DrawTextMeasuresAndPlacesLines) {
  use(logFont(-30, u"DejaVu Sans"));
  const TEXTMETRICW tm = metrics();
  const LONG width = extent(u"Tab").cx;

  // The measuring pass: the rectangle grows to the text from its top left corner.
  RECT calc{10, 20, 10, 20};
  EXPECT_EQ(DrawTextW(dc_, u"Tab", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(calc.right, 10 + width);
  EXPECT_EQ(calc.bottom, 20 + tm.tmHeight);
  EXPECT_TRUE(dc_->texts.empty());

  // Centred on one line.
  RECT box{0, 0, 200, 100};
  ASSERT_GT(DrawTextW(dc_, u"Tab", 3, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  ASSERT_EQ(dc_->texts.size(), 1u);
  EXPECT_NEAR(dc_->texts[0].origin.x, (200 - width) / 2, 1);
  EXPECT_NEAR(dc_->texts[0].origin.y, (100 - tm.tmHeight) / 2 + tm.tmAscent, 1);
  ASSERT_TRUE(dc_->texts[0].clip.has_value());  // clipped to the rectangle
  EXPECT_EQ(dc_->texts[0].clip->boundingRect(), QRect(0, 0, 200, 100));

  // Word breaks and line ends make lines; prefixes go.
  dc_->texts.clear();
  RECT narrow{0, 0, width * 2, 0};
  const int height = DrawTextW(dc_, u"Tab Tab Tab\nT&ab", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(height, 4 * tm.tmHeight);
  EXPECT_EQ(narrow.bottom, 4 * tm.tmHeight);
  RECT drawn{0, 0, width * 2, 1000};
  DrawTextW(dc_, u"Tab Tab Tab\nT&ab", -1, &drawn, DT_WORDBREAK | DT_NOCLIP);
  ASSERT_EQ(dc_->texts.size(), 4u);
  EXPECT_EQ(dc_->texts[3].text, u"Tab");
  EXPECT_FALSE(dc_->texts[3].clip.has_value());
  EXPECT_EQ(dc_->texts[2].origin.y - dc_->texts[1].origin.y, tm.tmHeight);

  // A mapping with y upwards stacks the measured rectangle downwards on the page.
  SetMapMode(dc_, MM_LOMETRIC);
  RECT up{0, 0, 0, 0};
  const int upHeight = DrawTextW(dc_, u"Tab", -1, &up, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(upHeight, 0);
  EXPECT_EQ(up.bottom, -upHeight);
  EXPECT_GT(up.right, 0);
  SetMapMode(dc_, MM_TEXT);

  EXPECT_EQ(DrawTextW(dc_, u"x", 1, nullptr, 0), 0);
}

TEST_F(TextDc, EllipsisCutsTheLineToTheWidth) {
  use(logFont(-30, u"DejaVu Sans"));
  const LONG width = extent(u"Wide").cx;
  RECT box{0, 0, width + extent(u"...").cx, 100};
  DrawTextW(dc_, u"Wide text that does not fit", -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS);
  ASSERT_EQ(dc_->texts.size(), 1u);
  EXPECT_EQ(dc_->texts[0].text, u"Wide...");
}

TEST_F(TextDc, AdvancedModeTurnsAndShearsTheGlyphsWithTheWorld) {
  use(logFont(-40, u"DejaVu Sans"));
  ASSERT_TRUE(SetGraphicsMode(dc_, GM_ADVANCED));
  const struct {
    XFORM world;
    double m11, m12, m21, m22;  // the glyphs' transform
    bool upright;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, 1, 0, 0, 1, true},
      // A quarter turn: the baseline runs up the page, as with an escapement of 900.
      {{0, -1, 1, 0, 0, 0}, 0, -1, 1, 0, false},
      // A shear leans the glyphs; the baseline stays level.
      {{1, 0, 0.5, 1, 0, 0}, 1, 0, 0.5, 1, false},
      // Twice as wide: the em keeps its height, the glyphs widen.
      {{2, 0, 0, 1, 0, 0}, 2, 0, 0, 1, true},
  };
  double plainEm = 0;  // the first case's
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m11 << " " << c.m12 << " " << c.m21 << " " << c.m22);
    ASSERT_TRUE(SetWorldTransform(dc_, &c.world));
    dc_->texts.clear();
    ASSERT_TRUE(TextOutW(dc_, 0, 0, u"Ab", 2));
    ASSERT_EQ(dc_->texts.size(), 1u);
    // The em's device shape: its height in pixels through the glyphs' transform (the em may be
    // taken larger and the transform smaller).
    const auto& font = dc_->texts[0].font;
    const double em = static_cast<double>(font.emPixels);
    if (plainEm == 0) plainEm = em;
    EXPECT_NEAR(font.transform.m11 * em, c.m11 * plainEm, 0.5);
    EXPECT_NEAR(font.transform.m12 * em, c.m12 * plainEm, 0.5);
    EXPECT_NEAR(font.transform.m21 * em, c.m21 * plainEm, 0.5);
    EXPECT_NEAR(font.transform.m22 * em, c.m22 * plainEm, 0.5);
    // Upright text keeps the call's background rectangle; other text has its own figure.
    EXPECT_EQ(dc_->texts[0].opaque.has_value(), c.upright);
  }
  // Back in the compatible mode the same world only places the text, never turns it.
  const XFORM identity{1, 0, 0, 1, 0, 0};
  ASSERT_TRUE(SetWorldTransform(dc_, &identity));
  ASSERT_TRUE(SetGraphicsMode(dc_, GM_COMPATIBLE));
  dc_->texts.clear();
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"Ab", 2));
  EXPECT_NEAR(dc_->texts[0].font.transform.m12, 0, 1e-9);
}

TEST_F(TextDc, EllipsesCutEachInItsOwnWay) {
  use(logFont(-30, u"DejaVu Sans"));
  const struct {
    UINT format;
    const char16_t* text;
    const char16_t* fits;  // the box is as wide as this text
    const char16_t* shown;
  } cases[] = {
      {DT_END_ELLIPSIS, u"Wide text that does not fit", u"Wide text t...", u"Wide text t..."},
      // Cut after the last whole word that fits.
      {DT_WORD_ELLIPSIS, u"Wide text that does not fit", u"Wide text t...", u"Wide text..."},
      // The file name is kept; the folders are cut in the middle.
      {DT_PATH_ELLIPSIS, u"C:\\Folder\\Deeper\\File.txt", u"C:\\Fo...\\File.txt",
       u"C:\\Fo...\\File.txt"},
      // A path whose file name alone is too wide: its end is cut as well.
      {DT_PATH_ELLIPSIS, u"C:\\Folder\\AVeryLongFileName.txt", u"...\\AVery...", u"...\\AVery..."},
      // Text that fits is left alone.
      {DT_PATH_ELLIPSIS, u"C:\\A\\B.txt", u"C:\\A\\B.txt", u"C:\\A\\B.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    dc_->texts.clear();
    RECT box{0, 0, extent(c.fits).cx, 100};
    DrawTextW(dc_, c.text, -1, &box, DT_SINGLELINE | c.format);
    ASSERT_EQ(dc_->texts.size(), 1u);
    EXPECT_EQ(dc_->texts[0].text, c.shown);
  }
}

TEST_F(TextDc, ModifyStringWritesTheShownTextBack) {
  use(logFont(-30, u"DejaVu Sans"));
  RECT box{0, 0, extent(u"C:\\Fo...\\File.txt").cx, 100};
  // The buffer has room for four more characters, as the caller must give.
  char16_t wide[40] = u"C:\\Folder\\Deeper\\F&ile.txt";
  DrawTextW(dc_, wide, -1, &box, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_EQ(std::u16string(wide), u"C:\\Fo...\\F&ile.txt");  // the mnemonic kept
  char ansi[40] = "Wide text that does not fit";
  box.right = extent(u"Wide text t...").cx;
  DrawTextA(dc_, ansi, -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
  EXPECT_STREQ(ansi, "Wide text t...");
  // Without an ellipsis the string stays as it was.
  char16_t kept[20] = u"Short";
  DrawTextW(dc_, kept, -1, &box, DT_SINGLELINE | DT_MODIFYSTRING);
  EXPECT_EQ(std::u16string(kept), u"Short");
}

// Several lines: the string written back is the last line an ellipsis cut, as it is shown; when
// no line is cut the string stays as it was. Both forms of the call.
TEST_F(TextDc, ModifyStringOnSeveralLinesWritesBackTheLastCutLine) {
  use(logFont(-30, u"DejaVu Sans"));
  const struct {
    const char* name;
    std::u16string text;
    std::u16string fit;  // the box is this wide
    UINT format;
    std::u16string written;
  } cases[] = {
      {"end ellipsis, second line cut", u"Short\r\nWide text that does not fit", u"Wide text t...",
       DT_END_ELLIPSIS, u"Wide text t..."},
      {"path ellipsis, first line cut", u"C:\\Folder\\Deeper\\File.txt\nshort",
       u"C:\\Fo...\\File.txt", DT_PATH_ELLIPSIS, u"C:\\Fo...\\File.txt"},
      {"word break, a word too wide", u"Ab Abcdefghijkl Ab", u"Abcdef",
       DT_WORDBREAK | DT_END_ELLIPSIS, u""},
      {"nothing cut", u"One\nTwo", u"Three", DT_END_ELLIPSIS, u"One\nTwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RECT box{0, 0, extent(c.fit).cx, 400};
    const UINT format = c.format | DT_MODIFYSTRING | DT_NOPREFIX;
    dc_->texts.clear();
    std::u16string wide = c.text + u"\0\0\0\0";
    ASSERT_GT(DrawTextW(dc_, wide.data(), -1, &box, format), 0);
    // The expected text is the one the cut line shows.
    std::u16string expected = c.written;
    if (expected.empty())
      for (const auto& t : dc_->texts)
        if (t.text.find(u"...") != std::u16string::npos) expected = t.text;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(std::u16string(wide.c_str()), expected);
    bool drawn = false;
    for (const auto& t : dc_->texts) drawn = drawn || expected.find(t.text) == 0;
    EXPECT_TRUE(drawn);

    std::string ansi = pallux::base::wideToAnsi(c.text) + std::string(4, '\0');
    ASSERT_GT(DrawTextA(dc_, ansi.data(), -1, &box, format), 0);
    EXPECT_EQ(std::string(ansi.c_str()), pallux::base::wideToAnsi(expected));
  }
}

TEST_F(TextDc, MnemonicIsUnderlined) {
  use(logFont(-30, u"DejaVu Sans"));
  const struct {
    const char16_t* text;
    UINT format;
    const char16_t* shown;
    const char16_t* before;  // the text before the underlined character; null: no underline
    const char16_t* marked;
  } cases[] = {
      {u"&File", 0, u"File", u"", u"F"},
      {u"Fi&le", 0, u"File", u"Fi", u"l"},
      {u"Save && E&xit", 0, u"Save & Exit", u"Save & E", u"x"},
      {u"&File", DT_HIDEPREFIX, u"File", nullptr, nullptr},
      {u"&File", DT_NOPREFIX, u"&File", nullptr, nullptr},
      {u"A&&B", 0, u"A&B", nullptr, nullptr},
  };
  const TEXTMETRICW tm = metrics();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.text)));
    dc_->texts.clear();
    RECT box{10, 0, 400, 100};
    DrawTextW(dc_, c.text, -1, &box, DT_SINGLELINE | DT_NOCLIP | c.format);
    ASSERT_EQ(dc_->texts.size(), 1u);
    const auto& call = dc_->texts[0];
    EXPECT_EQ(call.text, c.shown);
    if (c.before == nullptr) {
      EXPECT_TRUE(call.extra.empty());
      continue;
    }
    ASSERT_EQ(call.extra.size(), 1u);
    const RECTL bar = call.extra[0];
    const LONG from = 10 + extent(c.before).cx;
    EXPECT_NEAR(bar.left, from, 1);
    EXPECT_NEAR(bar.right, from + extent(c.marked).cx, 1);
    // Below the baseline, within the descent.
    EXPECT_GT(bar.top, call.origin.y + tm.tmAscent - tm.tmHeight);
    EXPECT_GE(bar.top, tm.tmAscent);
    EXPECT_LE(bar.bottom, tm.tmHeight + 1);
  }
}

TEST_F(TextDc, TabsMoveToTheirStops) {
  use(logFont(-30, u"DejaVu Sans"));
  const LONG ave = metrics().tmAveCharWidth;
  const struct {
    UINT format;
    LONG stop;
  } cases[] = {
      {DT_EXPANDTABS, 8 * ave},
      {DT_EXPANDTABS | DT_TABSTOP | (3 << 8), 3 * ave},
      // The tab length is the format's second byte: DT_CALCRECT (0x400) there is a length of 4.
      {DT_EXPANDTABS | DT_TABSTOP | DT_CALCRECT, 4 * ave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    dc_->texts.clear();
    RECT box{0, 0, 2000, 100};
    DrawTextW(dc_, u"ab\tc\td", -1, &box, DT_SINGLELINE | c.format);
    ASSERT_EQ(dc_->texts.size(), 3u);
    EXPECT_EQ(dc_->texts[0].text, u"ab");
    EXPECT_EQ(dc_->texts[1].text, u"c");
    EXPECT_NEAR(dc_->texts[1].origin.x, c.stop, 1);
    EXPECT_NEAR(dc_->texts[2].origin.x, 2 * c.stop, 1);
  }
  // Measuring counts the stops.
  RECT calc{0, 0, 0, 0};
  DrawTextW(dc_, u"ab\tc", -1, &calc, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
  EXPECT_NEAR(calc.right, 8 * ave + extent(u"c").cx, 1);
}

TEST_F(TextDc, InternalMeasuresWithTheSystemFont) {
  RECT system{0, 0, 0, 0};
  const int systemHeight = DrawTextW(dc_, u"Text", -1, &system, DT_SINGLELINE | DT_CALCRECT);
  use(logFont(-60, u"DejaVu Sans"));
  RECT own{0, 0, 0, 0};
  EXPECT_EQ(DrawTextW(dc_, u"Text", -1, &own, DT_SINGLELINE | DT_CALCRECT), metrics().tmHeight);
  RECT internal{0, 0, 0, 0};
  EXPECT_EQ(DrawTextW(dc_, u"Text", -1, &internal, DT_SINGLELINE | DT_CALCRECT | DT_INTERNAL),
            systemHeight);
  EXPECT_EQ(internal.right, system.right);
}

TEST_F(TextDc, EditControlBreaksLongWordsAndHidesACutLastLine) {
  use(logFont(-30, u"DejaVu Sans"));
  const LONG line = metrics().tmHeight;
  const LONG width = extent(u"Abcd").cx;
  // A word wider than the box: whole on its line, or broken between characters.
  RECT plain{0, 0, width, 0};
  EXPECT_EQ(DrawTextW(dc_, u"Abcdefgh ij", -1, &plain, DT_WORDBREAK | DT_CALCRECT), 2 * line);
  RECT edit{0, 0, width, 0};
  EXPECT_EQ(DrawTextW(dc_, u"Abcdefgh ij", -1, &edit, DT_WORDBREAK | DT_EDITCONTROL | DT_CALCRECT),
            3 * line);
  dc_->texts.clear();
  RECT box{0, 0, width, line * 3 / 2};
  DrawTextW(dc_, u"Abcdefgh ij", -1, &box, DT_WORDBREAK | DT_EDITCONTROL);
  // The second line would be cut by the bottom: it is not drawn.
  ASSERT_EQ(dc_->texts.size(), 1u);
  EXPECT_EQ(dc_->texts[0].text, u"Abcd");
  dc_->texts.clear();
  DrawTextW(dc_, u"Abcdefgh ij", -1, &box, DT_WORDBREAK);
  EXPECT_EQ(dc_->texts.size(), 2u);
}

TEST_F(TextDc, RightToLeftRunsReadBackwards) {
  use(logFont(-30, u"DejaVu Sans"));
  const struct {
    const char16_t* text;
    UINT format;
    const char16_t* shown;  // left to right
  } cases[] = {
      {u"ab \u05D0\u05D1", 0, u"ab \u05D1\u05D0"},
      {u"ab \u05D0\u05D1", DT_RTLREADING, u"\u05D1\u05D0 ab"},
      {u"(\u05D0)", DT_RTLREADING, u"(\u05D0)"},  // brackets mirrored
      {u"ab cd", DT_RTLREADING, u"ab cd"},        // one left-to-right run keeps its order
      {u"plain", 0, u"plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.text)));
    dc_->texts.clear();
    RECT box{0, 0, 400, 100};
    DrawTextW(dc_, c.text, -1, &box, DT_SINGLELINE | DT_NOCLIP | c.format);
    ASSERT_EQ(dc_->texts.size(), 1u);
    EXPECT_EQ(dc_->texts[0].text, c.shown);
  }
}

TEST_F(TextDc, EnumerationListsInstalledAliasAndDeviceFamilies) {
  struct Seen {
    std::vector<std::u16string> names;
    std::vector<BYTE> charSets;
    std::vector<DWORD> types;
    int stopAfter = -1;
  };
  auto proc = [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) -> int {
    auto* seen = reinterpret_cast<Seen*>(param);
    seen->names.emplace_back(font->lfFaceName);
    seen->charSets.push_back(font->lfCharSet);
    seen->types.push_back(type);
    return seen->stopAfter < 0 || static_cast<int>(seen->names.size()) < seen->stopAfter ? 1 : 0;
  };
  pallux::gdi::DeviceFontFace device;
  std::u16string_view(u"Courier").copy(device.log.lfFaceName, LF_FACESIZE - 1);
  device.log.lfCharSet = ANSI_CHARSET;
  device.log.lfPitchAndFamily = FIXED_PITCH;
  device.metrics.tmHeight = 50;
  dc_->fonts.push_back(device);

  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  Seen seen;
  EXPECT_EQ(EnumFontFamiliesExW(dc_, &all, proc, reinterpret_cast<LPARAM>(&seen), 0), 1);
  auto has = [&](const std::u16string& name, BYTE set, DWORD type) {
    for (std::size_t i = 0; i < seen.names.size(); ++i)
      if (seen.names[i] == name && seen.charSets[i] == set && seen.types[i] == type) return true;
    return false;
  };
  EXPECT_TRUE(has(u"DejaVu Sans", ANSI_CHARSET, TRUETYPE_FONTTYPE));
  EXPECT_TRUE(has(u"Arial", ANSI_CHARSET, TRUETYPE_FONTTYPE));
  EXPECT_TRUE(has(u"IPAGothic", SHIFTJIS_CHARSET, TRUETYPE_FONTTYPE));
  EXPECT_TRUE(has(u"@IPAGothic", SHIFTJIS_CHARSET, TRUETYPE_FONTTYPE));
  EXPECT_TRUE(has(u"ＭＳ ゴシック", SHIFTJIS_CHARSET, TRUETYPE_FONTTYPE));
  EXPECT_TRUE(has(u"Courier", ANSI_CHARSET, DEVICE_FONTTYPE));

  // A face and a character set narrow the list; the callback's 0 stops it.
  LOGFONTW one = logFont(0, u"ipagothic");
  one.lfCharSet = SHIFTJIS_CHARSET;
  Seen narrowed;
  EnumFontFamiliesExW(dc_, &one, proc, reinterpret_cast<LPARAM>(&narrowed), 0);
  EXPECT_EQ(narrowed.names, (std::vector<std::u16string>{u"IPAGothic"}));
  Seen stopped;
  stopped.stopAfter = 2;
  EXPECT_EQ(EnumFontFamiliesExW(dc_, &all, proc, reinterpret_cast<LPARAM>(&stopped), 0), 0);
  EXPECT_EQ(stopped.names.size(), 2u);
  // The ANSI form hands over ANSI names.
  LOGFONTA ansiAll{};
  ansiAll.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(ansiAll.lfFaceName, "DejaVu Sans");
  int count = 0;
  auto ansiProc = [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) -> int {
    EXPECT_STREQ(font->lfFaceName, "DejaVu Sans");
    ++*reinterpret_cast<int*>(param);
    return 1;
  };
  EnumFontFamiliesExA(dc_, &ansiAll, ansiProc, reinterpret_cast<LPARAM>(&count), 0);
  EXPECT_GE(count, 1);
}

TEST_F(TextDc, BackEndsWithoutTextDecline) {
  // The default of the back-end interface: text is not supported.
  class Plain final : public pallux::gdi::DcBackend {
   public:
    pallux::gdi::DeviceInfo deviceInfo() const override { return {}; }
    BOOL draw(const pallux::engine::DrawCall&) override { return TRUE; }
    BOOL paint(const RECTL&, const std::optional<QRegion>&, const pallux::engine::DeviceBrush&,
               POINTL, ULONG) override {
      return TRUE;
    }
  } plain;
  SetLastError(0);
  EXPECT_FALSE(plain.text(pallux::engine::TextCall{}));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(TextDc, EachCallCarriesOnlyItsOwnTextGlyphsAndSpacing) {
  use(logFont(-40, u"DejaVu Sans"));
  const auto glyphOf = [&](char16_t c) {
    EXPECT_TRUE(TextOutW(dc_, 0, 0, &c, 1));
    return dc_->texts.back().textGlyphs.at(0);
  };
  const HGLYPH a = glyphOf(u'a'), b = glyphOf(u'b'), smile = glyphOf(u'\u263A');
  const INT dx[] = {7, 9, 11, 13};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, 0, nullptr, u"abab", 4, dx));
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"ba", 2));
  const auto& plain = dc_->texts.back();
  EXPECT_EQ(plain.text, u"ba");
  EXPECT_EQ(plain.textGlyphs, (std::vector<HGLYPH>{b, a}));
  EXPECT_TRUE(plain.dx.empty());
  EXPECT_TRUE(plain.glyphs.empty());
  // A character outside the BMP is one glyph of two units; those around it keep theirs.
  ASSERT_TRUE(TextOutW(dc_, 0, 0, u"a\U0001F600\u263A", 4));
  const auto& paired = dc_->texts.back();
  EXPECT_EQ(paired.text, u"a\U0001F600\u263A");
  ASSERT_EQ(paired.textGlyphs.size(), 3u);
  EXPECT_EQ(paired.textGlyphs[0], a);
  EXPECT_EQ(paired.textGlyphs[2], smile);
  // Glyph indexes after text: no text, no glyphs of text.
  const WCHAR indexes[] = {36};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 0, ETO_GLYPH_INDEX, nullptr, indexes, 1, nullptr));
  EXPECT_TRUE(dc_->texts.back().text.empty());
  EXPECT_TRUE(dc_->texts.back().textGlyphs.empty());
}

TEST_F(TextDc, TextDrawnByABackEndWhileItDrawsTextIsAFreshCall) {
  // A back end that draws text of its own on another device context before keeping the call.
  class Nesting final : public pallux::gdi::DeviceContext, public pallux::gdi::DcBackend {
   public:
    Nesting() : DeviceContext(static_cast<DcBackend&>(*this)) {}
    pallux::gdi::DeviceInfo deviceInfo() const override { return {5100, 6600, 600, 600}; }
    BOOL draw(const pallux::engine::DrawCall&) override { return TRUE; }
    BOOL paint(const RECTL&, const std::optional<QRegion>&, const pallux::engine::DeviceBrush&,
               POINTL, ULONG) override {
      return TRUE;
    }
    BOOL text(const pallux::engine::TextCall& call) override {
      if (!TextOutW(inner, 5, 5, u"inner text", 10)) return FALSE;
      kept.push_back(call);
      return TRUE;
    }
    RecordingHandle inner;
    std::vector<pallux::engine::TextCall> kept;
  };
  auto nesting = std::make_shared<Nesting>();
  HDC outer = pallux::gdi::addDc(nesting);
  ASSERT_TRUE(TextOutW(outer, 40, 50, u"outer", 5));
  pallux::gdi::removeDc(outer);
  ASSERT_EQ(nesting->kept.size(), 1u);
  EXPECT_EQ(nesting->kept[0].text, u"outer");
  EXPECT_EQ(nesting->kept[0].textGlyphs.size(), 5u);
  ASSERT_EQ(nesting->inner->texts.size(), 1u);
  EXPECT_EQ(nesting->inner->texts[0].text, u"inner text");
}

TEST(FontMemoTest, TheLastRealizedFontIsTheContextsOwnAndGoesWithIt) {
  const auto stateWith = [](const pallux::gdi::DcState& from, LONG height) {
    pallux::gdi::DcState state = from;
    state.font = std::make_shared<const pallux::gdi::Font>(
        pallux::gdi::Font{logFont(height, u"DejaVu Sans")});
    return state;
  };
  auto first = std::make_unique<RecordingHandle>();
  std::weak_ptr<const pallux::gdi::RealizedFont> kept =
      pallux::gdi::realizeFont(*first->dc, stateWith((*first)->state, -37));
  ASSERT_FALSE(kept.expired());
  // Another context on this thread realizes more fonts than the shared cache keeps: the first
  // context still has its last one.
  RecordingHandle other;
  for (LONG height = -100; height > -200; --height)
    ASSERT_NE(pallux::gdi::realizeFont(*other.dc, stateWith(other->state, height)), nullptr);
  EXPECT_FALSE(kept.expired());
  first.reset();
  EXPECT_TRUE(kept.expired()) << "the font is let go with the context";
}

}  // namespace
