// Colour translation objects: the source palette as a driver reads it, single colours, the index
// vector of an indexed source, and objects the engine did not make.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi_image.h"

namespace {

using pallux::engine::createXlate;
using pallux::engine::deleteXlate;
using pallux::engine::XlatePalette;

TEST(EngineXlate, SourcePaletteIsReadBySizeAndCount) {
  ULONG colors[3] = {0x000000, 0x0000FF, 0xFFFFFF};
  XLATEOBJ* xlate = createXlate({PAL_INDEXED, colors, 3}, {PAL_RGB, nullptr, 0});
  ASSERT_NE(xlate, nullptr);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 0, nullptr), 3u);
  ULONG out[4] = {7, 7, 7, 7};
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 2, out), 2u);
  EXPECT_EQ(out[0], 0x000000u);
  EXPECT_EQ(out[1], 0x0000FFu);
  EXPECT_EQ(out[2], 7u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 4, out), 3u);
  EXPECT_EQ(out[2], 0xFFFFFFu);
  // The destination is not indexed; an unknown palette is a bad request.
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlate, XO_DESTPALETTE, 4, out), 0u);
  SetLastError(0);
  EXPECT_EQ(XLATEOBJ_cGetPalette(xlate, 3, 4, out), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Indexed to RGB: a vector of the entries' colours.
  EXPECT_EQ(xlate->flXlate & XO_TABLE, XO_TABLE);
  ASSERT_EQ(xlate->cEntries, 3u);
  EXPECT_EQ(XLATEOBJ_piVector(xlate), xlate->pulXlate);
  EXPECT_EQ(XLATEOBJ_iXlate(xlate, 1), 0x0000FFu);
  EXPECT_EQ(XLATEOBJ_iXlate(xlate, 9), 0u);
  deleteXlate(xlate);
}

TEST(EngineXlate, SingleColoursBetweenPaletteTypes) {
  const ULONG fields[3] = {0xF800, 0x07E0, 0x001F};  // 5-6-5
  ULONG mono[2] = {0x000000, 0xFFFFFF};
  struct Case {
    const char* name;
    XlatePalette source;
    XlatePalette destination;
    ULONG in;
    ULONG out;
  };
  const Case cases[] = {
      {"same types: unchanged",
       {PAL_RGB, nullptr, 0},
       {PAL_RGB, nullptr, 0},
       0xFF000012,
       0xFF000012},
      {"blue-green-red to red-green-blue",
       {PAL_BGR, nullptr, 0},
       {PAL_RGB, nullptr, 0},
       0xFF,
       0xFF0000},
      {"5-6-5 red to RGB", {PAL_BITFIELDS, fields, 3}, {PAL_RGB, nullptr, 0}, 0xF800, 0x0000FF},
      {"RGB to 5-6-5 green", {PAL_RGB, nullptr, 0}, {PAL_BITFIELDS, fields, 3}, 0x00FF00, 0x07E0},
      {"RGB to the nearest entry", {PAL_RGB, nullptr, 0}, {PAL_INDEXED, mono, 2}, 0xC0C0C0, 1},
      {"RGB to the nearest entry, dark",
       {PAL_RGB, nullptr, 0},
       {PAL_INDEXED, mono, 2},
       0x303030,
       0},
  };
  for (const Case& c : cases) {
    XLATEOBJ* xlate = createXlate(c.source, c.destination);
    ASSERT_NE(xlate, nullptr) << c.name;
    EXPECT_EQ(XLATEOBJ_iXlate(xlate, c.in), c.out) << c.name;
    deleteXlate(xlate);
  }
}

// A solid colour's value on a device: the palette's value when it holds that very colour (the
// same answer as a translation there and back), none when only a near colour is there.
TEST(EngineXlate, ExactColourIsTheValueOnlyWhenThePaletteHasIt) {
  ULONG grays[3] = {0x000000, 0x808080, 0xFFFFFF};
  ULONG masks[3] = {0xF800, 0x07E0, 0x001F};
  struct Case {
    XlatePalette palette;
    ULONG rgb;
    std::optional<ULONG> value;
  };
  const Case cases[] = {
      {{PAL_RGB, nullptr, 0}, 0x123456, 0x123456u},
      {{PAL_RGB, nullptr, 0}, 0xFF123456, 0x123456u},  // the high byte is no part of the colour
      {{PAL_BGR, nullptr, 0}, 0x123456, 0x563412u},
      {{PAL_INDEXED, grays, 3}, 0x808080, 1u},
      {{PAL_INDEXED, grays, 3}, 0x7F7F7F, std::nullopt},
      {{PAL_BITFIELDS, masks, 3}, 0xFFFFFF, 0xFFFFu},
      {{PAL_BITFIELDS, masks, 3}, 0x010101, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(pallux::engine::exactColor(c.palette, c.rgb), c.value);
    // What a translation there and back says.
    XLATEOBJ* to = createXlate({PAL_RGB, nullptr, 0}, c.palette);
    XLATEOBJ* back = createXlate(c.palette, {PAL_RGB, nullptr, 0});
    const ULONG pixel = XLATEOBJ_iXlate(to, c.rgb & 0xFFFFFF);
    EXPECT_EQ(XLATEOBJ_iXlate(back, pixel) == (c.rgb & 0xFFFFFF), c.value.has_value());
    deleteXlate(to);
    deleteXlate(back);
  }
}

TEST(EngineXlate, ObjectsTheEngineDidNotMakeAreReadThroughTheirFields) {
  ULONG vector[2] = {1, 0};
  XLATEOBJ table{};
  table.flXlate = XO_TABLE;
  table.cEntries = 2;
  table.pulXlate = vector;
  EXPECT_EQ(XLATEOBJ_iXlate(&table, 0), 1u);
  EXPECT_EQ(XLATEOBJ_iXlate(&table, 5), 0u);
  EXPECT_EQ(XLATEOBJ_cGetPalette(&table, XO_SRCPALETTE, 2, vector), 0u);
  XLATEOBJ plain{};
  EXPECT_EQ(XLATEOBJ_iXlate(&plain, 0x123456), 0x123456u);
  EXPECT_EQ(XLATEOBJ_piVector(&plain), nullptr);
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 5), 5u);
  deleteXlate(&plain);  // not the engine's: left alone
  // An indexed side needs its entries.
  EXPECT_EQ(createXlate({PAL_INDEXED, nullptr, 2}, {PAL_RGB, nullptr, 0}), nullptr);
}

}  // namespace
