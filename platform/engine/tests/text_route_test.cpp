// How a text call reaches the page: the driver's DrvTextOut with the string and font objects when
// it hooks text, EngTextOut on a surface with bits (glyph images, clip, opaque and extra
// rectangles), the glyphs' outlines through the path calls on a surface without bits, the page
// record that bands replay, and the bold and italic the glyphs simulate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/engine_objects.h"
#include "platform/engine/tests/engine_test_support.h"

namespace {

using namespace pallux::engine;
using pallux::engine::testing::Bitmap;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TextCall textCall(std::u16string text, POINTL origin, LONG em = 40) {
  TextCall call;
  call.font.file = kDejaVuSans;
  call.font.emPixels = em;
  call.font.resolution = 300;
  call.text = std::move(text);
  call.origin = origin;
  call.foreground = 0x000000;
  call.background = 0xFFFFFF;
  return call;
}

// White 32-bit bitmap.
void whiten(Bitmap& b) {
  RECTL all{0, 0, b.so->sizlBitmap.cx, b.so->sizlBitmap.cy};
  EngEraseSurface(b.so, &all, 0xFFFFFF);
}

// Dark pixels (not white) of a 32-bit bitmap within a rectangle.
int ink(const Bitmap& b, QRect r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (b.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST(EngineText, GlyphImagesLandAtTheirOriginsWithinTheClip) {
  Bitmap b(120, 60, BMF_32BPP);
  whiten(b);
  const TextCall call = textCall(u"H", {10, 45});
  ASSERT_TRUE(textOnSurface(b.so, call));
  // The same glyph image as the font object hands out, pixel for pixel.
  FontRealization spec = call.font;
  FONTOBJ* font = createFontObject(spec);
  STROBJ* str = createStringObject(font, u"H", {10, 45});
  HGLYPH glyph = str->pgp[0].hg;
  PVOID data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, &data), 1u);
  const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
  const LONG left = 10 + bits->ptlOrigin.x, top = 45 + bits->ptlOrigin.y;
  const LONG stride = (bits->sizlBitmap.cx + 7) / 8;
  int expected = 0;
  for (LONG y = 0; y < 60; ++y)
    for (LONG x = 0; x < 120; ++x) {
      const LONG gx = x - left, gy = y - top;
      const bool set = gx >= 0 && gy >= 0 && gx < bits->sizlBitmap.cx && gy < bits->sizlBitmap.cy &&
                       ((bits->aj[gy * stride + gx / 8] >> (7 - gx % 8)) & 1) != 0;
      expected += set ? 1 : 0;
      ASSERT_EQ((b.pixel(x, y) & 0xFFFFFF) == 0, set) << x << "," << y;
    }
  EXPECT_GT(expected, 50);
  const int middle = left + bits->sizlBitmap.cx / 2;
  deleteStringObject(str);
  deleteFontObject(font);

  // A clip keeps the left half only.
  whiten(b);
  TextCall clipped = call;
  clipped.clip = QRegion(0, 0, middle, 60);
  ASSERT_TRUE(textOnSurface(b.so, clipped));
  const int half = ink(b, QRect(0, 0, 120, 60));
  EXPECT_GT(half, expected / 4);
  EXPECT_LT(half, expected * 3 / 4);
}

TEST(EngineText, OpaqueAndExtraRectanglesTakeTheirColours) {
  Bitmap b(100, 50, BMF_32BPP);
  whiten(b);
  TextCall call = textCall(u"", {0, 0});
  call.opaque = RECTL{10, 10, 30, 20};
  call.background = 0x0000FF;  // red, as COLORREF
  ASSERT_TRUE(textOnSurface(b.so, call));
  call = textCall(u"x", {50, 40});
  call.extra = {RECTL{40, 42, 90, 44}};
  call.foreground = 0x00FF00;
  call.clip = QRegion(0, 0, 80, 50);
  ASSERT_TRUE(textOnSurface(b.so, call));
  // 32-bit pixels are blue, green, red bytes.
  EXPECT_EQ(b.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(b.pixel(30, 15) & 0xFFFFFF, 0xFFFFFFu);  // right edge excluded
  EXPECT_EQ(b.pixel(45, 43) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.pixel(85, 43) & 0xFFFFFF, 0xFFFFFFu);  // clipped
}

TEST(EngineText, SimulatedBoldWidensAndItalicSlants) {
  auto draw = [](bool bold, bool italic, QRect top, QRect all) {
    Bitmap b(200, 80, BMF_32BPP);
    whiten(b);
    TextCall call = textCall(u"l", {20, 60}, 60);
    call.font.simulateBold = bold;
    call.font.simulateItalic = italic;
    EXPECT_TRUE(textOnSurface(b.so, call));
    return std::pair<int, int>{ink(b, top), ink(b, all)};
  };
  const QRect all(0, 0, 200, 80), topRight(34, 0, 160, 24);
  const auto regular = draw(false, false, topRight, all);
  const auto bold = draw(true, false, topRight, all);
  const auto italic = draw(false, true, topRight, all);
  EXPECT_GT(bold.second, regular.second * 5 / 4);
  // The stem of "l" leans right: its top moves past where the upright stem stands.
  EXPECT_EQ(regular.first, 0);
  EXPECT_GT(italic.first, 0);
}

// ---- Routing through a driver ----

struct TextDriver {
  std::string log;
  bool acceptText = true;
};
TextDriver* textDriver = nullptr;

BOOL fakeTextOut(SURFOBJ*, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* fore, BRUSHOBJ*, POINTL*, MIX mix) {
  ULONG count = 0;
  GLYPHPOS* pos = nullptr;
  STROBJ_vEnumStart(str);
  STROBJ_bEnum(str, &count, &pos);
  std::string text = "text " + std::to_string(count) + " at " + std::to_string(pos[0].ptl.x) + "," +
                     std::to_string(pos[0].ptl.y) + " face " + std::to_string(font->iFace) +
                     " clip " + std::to_string(clip->iDComplexity) + " mix " + std::to_string(mix) +
                     " color " + std::to_string(fore->iSolidColor);
  if (opaque != nullptr) text += " opaque";
  if (extra != nullptr) text += " extra";
  textDriver->log += text + "\n";
  return textDriver->acceptText;
}

void fakeDestroyFont(FONTOBJ* font) {
  textDriver->log += "destroy " + std::to_string(font->iUniq) + "\n";
}

BOOL fakeFill(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  textDriver->log += "fill\n";
  return TRUE;
}

BOOL fakePaint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  textDriver->log += "paint\n";
  return TRUE;
}

class TextRoute : public ::testing::Test {
 protected:
  void SetUp() override { textDriver = &driver_; }
  void TearDown() override {
    device_.reset();
    textDriver = nullptr;
  }

  void make(FLONG hooks, bool bits) {
    const DRVFN table[] = {{INDEX_DrvTextOut, reinterpret_cast<PFN>(&fakeTextOut)},
                           {INDEX_DrvFillPath, reinterpret_cast<PFN>(&fakeFill)},
                           {INDEX_DrvPaint, reinterpret_cast<PFN>(&fakePaint)},
                           {INDEX_DrvDestroyFont, reinterpret_cast<PFN>(&fakeDestroyFont)}};
    device_ = std::make_unique<pallux::engine::testing::DeviceSurface>(
        table, 4, hooks, bits ? BMF_32BPP : 0, SIZEL{200, 100});
    so_ = device_->so;
    ASSERT_NE(so_, nullptr);
  }

  TextDriver driver_;
  std::unique_ptr<pallux::engine::testing::DeviceSurface> device_;
  SURFOBJ* so_ = nullptr;
};

TEST_F(TextRoute, HookedTextGoesToTheDriverWithItsObjects) {
  make(HOOK_TEXTOUT | HOOK_FILLPATH, false);
  TextCall call = textCall(u"Hi", {20, 50});
  call.opaque = RECTL{0, 0, 10, 10};
  call.extra = {RECTL{20, 52, 40, 54}};
  call.foreground = 0x123456;
  ASSERT_TRUE(textOnSurface(so_, call));
  EXPECT_EQ(driver_.log, "text 2 at 20,50 face 1 clip 0 mix 3341 color " +
                             std::to_string(0x123456) + " opaque extra\n");
}

BOOL uniqTextOut(SURFOBJ*, STROBJ*, FONTOBJ* font, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                 POINTL*, MIX) {
  textDriver->log += "font " + std::to_string(font->iUniq) + "\n";
  return TRUE;
}

TEST_F(TextRoute, ADeviceKeepsOneFontObjectPerRealizationUntilItGoes) {
  const DRVFN table[] = {{INDEX_DrvTextOut, reinterpret_cast<PFN>(&uniqTextOut)},
                         {INDEX_DrvDestroyFont, reinterpret_cast<PFN>(&fakeDestroyFont)}};
  auto one = std::make_unique<pallux::engine::testing::DeviceSurface>(table, 2, HOOK_TEXTOUT, 0,
                                                                      SIZEL{100, 100});
  auto two = std::make_unique<pallux::engine::testing::DeviceSurface>(table, 2, HOOK_TEXTOUT, 0,
                                                                      SIZEL{100, 100});
  ASSERT_TRUE(textOnSurface(one->so, textCall(u"a", {10, 50})));
  ASSERT_TRUE(textOnSurface(one->so, textCall(u"b", {30, 50})));
  ASSERT_TRUE(textOnSurface(one->so, textCall(u"c", {30, 50}, 20)));
  ASSERT_TRUE(textOnSurface(two->so, textCall(u"a", {10, 50})));
  // Same realization, same object on one device; another size or another device, another one.
  std::vector<std::string> uniq;
  for (std::size_t at = 0; (at = driver_.log.find("font ", at)) != std::string::npos; at += 5)
    uniq.push_back(driver_.log.substr(at + 5, driver_.log.find('\n', at) - at - 5));
  ASSERT_EQ(uniq.size(), 4u);
  EXPECT_EQ(uniq[0], uniq[1]);
  EXPECT_NE(uniq[0], uniq[2]);
  EXPECT_NE(uniq[0], uniq[3]);
  // The driver frees what it kept of each of the device's fonts when the device goes.
  driver_.log.clear();
  one.reset();
  EXPECT_EQ(driver_.log.size(), ("destroy " + uniq[0] + "\ndestroy " + uniq[2] + "\n").size());
  EXPECT_NE(driver_.log.find("destroy " + uniq[0] + "\n"), std::string::npos);
  EXPECT_NE(driver_.log.find("destroy " + uniq[2] + "\n"), std::string::npos);
  driver_.log.clear();
  two.reset();
  EXPECT_EQ(driver_.log, "destroy " + uniq[3] + "\n");
}

TEST_F(TextRoute, DeclinedTextIsDrawnByTheEngineOrAsOutlines) {
  // On bits: EngTextOut draws it.
  make(HOOK_TEXTOUT, true);
  driver_.acceptText = false;
  ASSERT_TRUE(textOnSurface(so_, textCall(u"H", {20, 50})));
  EXPECT_EQ(driver_.log.rfind("text 1", 0), 0u);
  int dark = 0;
  const auto* px = static_cast<const ULONG*>(so_->pvScan0);
  for (LONG i = 0; i < 200 * 100; ++i) dark += (px[i] & 0xFFFFFF) == 0;
  EXPECT_GT(dark, 50);
}

TEST_F(TextRoute, TextOnASurfaceWithoutBitsBecomesFilledOutlines) {
  make(HOOK_TEXTOUT | HOOK_FILLPATH | HOOK_PAINT, false);
  driver_.acceptText = false;
  TextCall call = textCall(u"Hi", {20, 50});
  call.opaque = RECTL{0, 0, 50, 60};
  call.extra = {RECTL{20, 52, 40, 54}};
  ASSERT_TRUE(textOnSurface(so_, call));
  // The background, both glyphs in one filled path, then the bar.
  EXPECT_EQ(driver_.log,
            "text 2 at 20,50 face 1 clip 0 mix 3341 color 0 opaque extra\n"
            "paint\nfill\npaint\n");
}

TEST_F(TextRoute, ABandedPageReplaysTextAtEachBandsOrigin) {
  make(0, true);
  ASSERT_TRUE(EngMarkBandingSurface(device_->surface));
  beginPageRecord(so_);
  ASSERT_TRUE(textOnSurface(so_, textCall(u"H", {20, 90})));
  RECTL all{0, 0, 200, 100};
  EngEraseSurface(so_, &all, 0xFFFFFF);
  // Nothing is drawn while recording; the band 50 rows down gets the glyph 50 rows higher.
  ASSERT_TRUE(replayPageRecord(so_, {0, 50}));
  const auto* px = static_cast<const ULONG*>(so_->pvScan0);
  int below = 0, above = 0;
  for (LONG y = 0; y < 100; ++y)
    for (LONG x = 0; x < 200; ++x)
      if ((px[y * 200 + x] & 0xFFFFFF) == 0) ++(y <= 40 ? above : below);
  EXPECT_GT(above, 50);
  EXPECT_EQ(below, 0);
  endPageRecord(so_);
  // A font that cannot be had fails when the call is made, not band after band.
  TextCall broken = textCall(u"H", {0, 0});
  broken.font.file = "/nonexistent.ttf";
  beginPageRecord(so_);
  EXPECT_FALSE(textOnSurface(so_, broken));
  endPageRecord(so_);
}

}  // namespace
