// The IFIMETRICS block built from a metric record: the record checks, the doubling of bitmap
// records, the derived values, the family aliases and the simulations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/font/font_metrics.h"
#include "graphics/font/tests/font_record_builder.h"

namespace pallux::render {
namespace {

using testing::BuildRecord;
using testing::RecordSpec;

// Builds metric blocks from synthetic records and checks them field by field. A RecordSpec is
// turned into record bytes, the loader checks them and makes one block, and the returned IfiBlock
// owns it; a refused record gives null. The tests then follow the block's offsets to the names,
// the private data and the simulations. Pointers taken from a block are good only as long as its
// IfiBlock lives.
IfiBlock build(const RecordSpec& spec, int resolution = 600) {
  const std::vector<std::uint8_t> record = BuildRecord(spec);
  return IfiBlock(
      DeviceFontMetricsLoad(record.data(), static_cast<DWORD>(record.size()), resolution));
}

// The strings of the family multi-string.
std::vector<std::u16string> familyNames(const IFIMETRICS* m) {
  // The names stand back to back, each with its own zero, and an empty string closes the list.
  std::vector<std::u16string> names;
  const char16_t* text = IfiText(m, m->dpwszFamilyName);
  while (*text != 0) {
    names.emplace_back(text);
    // Steps over the name and its zero to the next name.
    text += names.back().size() + 1;
  }
  return names;
}

// Offsets to the differences count from the FONTSIM header, not from the start of the block, and
// zero means that the simulation is not offered.
const FONTDIFF* diff(const IFIMETRICS* m, PTRDIFF offset) {
  if (m->dpFontSim == 0 || offset == 0) return nullptr;
  return reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(m) + m->dpFontSim +
                                           offset);
}
// Valid only when dpFontSim is not zero; otherwise the result would point at the start of the
// block itself.
const FONTSIM* sims(const IFIMETRICS* m) {
  return reinterpret_cast<const FONTSIM*>(reinterpret_cast<const BYTE*>(m) + m->dpFontSim);
}

TEST(FontMetricsLoad, RejectsRecordsOfAnotherLengthTagOrVersion) {
  const std::vector<std::uint8_t> good = BuildRecord(RecordSpec{});
  IfiBlock ok(DeviceFontMetricsLoad(good.data(), 689, 600));
  ASSERT_NE(ok, nullptr);
  // With no destination, BuildIfiMetrics only returns the size needed, which must match the size
  // the filled block records.
  EXPECT_EQ(ok->cjThis, BuildIfiMetrics(nullptr, good.data(), 600));

  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  // The length must match exactly: a byte too many is refused just like a byte too few.
  EXPECT_EQ(DeviceFontMetricsLoad(longer.data(), 690, 600), nullptr);
  EXPECT_EQ(DeviceFontMetricsLoad(good.data(), 688, 600), nullptr);
  EXPECT_EQ(DeviceFontMetricsLoad(nullptr, 689, 600), nullptr);

  std::vector<std::uint8_t> tag = good;
  tag[7] = 'X';  // the tag's terminating zero belongs to the tag
  EXPECT_EQ(DeviceFontMetricsLoad(tag.data(), 689, 600), nullptr);
  tag = good;
  tag[0] = 'p';
  EXPECT_EQ(DeviceFontMetricsLoad(tag.data(), 689, 600), nullptr);

  RecordSpec v2;
  v2.version = 2;
  EXPECT_EQ(build(v2), nullptr);
  RecordSpec v0;
  v0.version = 0;
  EXPECT_EQ(build(v0), nullptr);
}

TEST(FontMetricsBuild, BitmapRecordLengthsAreDoubled) {
  RecordSpec s;
  // An alias would set FM_INFO_FAMILY_EQUIV, and flInfo is compared as a whole below.
  s.face = "Line Printer";  // no aliases
  s.flags = 0x40;           // bitmap, proportional
  s.em = 100;
  s.ascent = 80;
  s.descent = 30;
  s.lineGapBase = 120;
  s.capHeight = 70;
  s.xHeight = 45;
  s.lowerAscent = 75;
  s.lowerDescent = 21;
  s.averageWidth = 40;
  s.maximumWidth = 90;
  s.underlinePosition = -7;
  s.underlineThickness = 5;
  s.pointSize = 12;
  s.width = 33;
  IfiBlock m = build(s, 300);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fwdUnitsPerEm, 200);
  EXPECT_EQ(m->fwdWinAscender, 160);
  EXPECT_EQ(m->fwdWinDescender, 60);
  EXPECT_EQ(m->fwdMacAscender, 160);
  EXPECT_EQ(m->fwdTypoAscender, 160);
  EXPECT_EQ(m->fwdMacDescender, -60);
  EXPECT_EQ(m->fwdTypoDescender, -60);
  EXPECT_EQ(m->fwdMacLineGap, 220);  // (120 - (80 + 30 - 100)) x 2
  EXPECT_EQ(m->fwdTypoLineGap, 220);
  EXPECT_EQ(m->fwdAveCharWidth, 80);
  EXPECT_EQ(m->fwdMaxCharInc, 180);
  EXPECT_EQ(m->fwdCapHeight, 140);
  EXPECT_EQ(m->fwdXHeight, 90);
  EXPECT_EQ(m->fwdSubscriptYSize, 100);  // the em, undoubled
  EXPECT_EQ(m->fwdSuperscriptYSize, 100);
  EXPECT_EQ(m->fwdSubscriptXSize, 0);
  // The lower-case descent 21, doubled; the superscript offset is the lower-case ascent 75,
  // doubled to 150.
  EXPECT_EQ(m->fwdSubscriptYOffset, 42);
  EXPECT_EQ(m->fwdSuperscriptYOffset, 150);
  EXPECT_EQ(m->fwdUnderscoreSize, 5);  // never doubled
  EXPECT_EQ(m->fwdUnderscorePosition, 10);
  // The underline thickness of 5, doubled here although the underscore size above keeps it as it
  // is.
  EXPECT_EQ(m->fwdStrikeoutSize, 10);
  // Minus half the x-height after doubling: 45 becomes 90, and half of that is 45.
  EXPECT_EQ(m->fwdStrikeoutPosition, -45);
  EXPECT_EQ(m->flInfo, 0x80022u);
  EXPECT_EQ(m->fwdLowestPPEm, 4);  // MulDiv(1, 300, 72)
  EXPECT_EQ(m->ptlAspect.x, 300);
  EXPECT_EQ(m->ptlAspect.y, 300);
  const DeviceFontPrivate* p = IfiPrivate(m.get());
  // The widths in the private data are doubled too, 33 to 66, so they stay in the same units as
  // the em of 200.
  EXPECT_EQ(p->widths[65], 66);
  EXPECT_EQ(p->emSize, 200);
  EXPECT_EQ(p->pointSize, 24);
  EXPECT_EQ(IfiRecordFlags(m.get()), 0x40);
}

TEST(FontMetricsBuild, ScalableRecordIsTakenAsItIs) {
  RecordSpec s;
  s.face = "Letter Gothic";  // no aliases
  s.flags = 0x43;            // scalable, fixed pitch
  // The low bits say variable pitch, but the record flags say fixed. The flags win: the family
  // 0x20 is kept and the pitch becomes 1, giving 0x21.
  s.pitchAndFamily = 0x22;   // swiss
  s.weight = 500;
  s.slant = -12;
  s.averageWidth = 600;
  s.maximumWidth = 600;
  s.xHeight = 451;
  s.name = "Courier-Oblique";
  IfiBlock m = build(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->flInfo, 0x82038u | FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH);
  EXPECT_EQ(m->fwdUnitsPerEm, 1000);
  EXPECT_EQ(m->fwdUnderscorePosition, -100);
  EXPECT_EQ(m->fwdUnderscoreSize, 50);
  EXPECT_EQ(m->fwdStrikeoutSize, 50);
  EXPECT_EQ(m->fwdStrikeoutPosition, -225);  // -(451 / 2)
  EXPECT_EQ(m->fwdSubscriptYSize, 500);
  // Ascent 800 and descent 200 just fill the em of 1000, so nothing is taken off the line gap
  // base.
  EXPECT_EQ(m->fwdMacLineGap, 1100);
  EXPECT_EQ(m->jWinPitchAndFamily, 0x21);
  EXPECT_EQ(m->jWinCharSet, ANSI_CHARSET);
  EXPECT_EQ(m->usWinWeight, 500);
  // A weight of 500 already counts as bold here, and a slant of either sign as italic.
  EXPECT_EQ(m->fsSelection, FM_SEL_BOLD | FM_SEL_ITALIC);
  EXPECT_EQ(m->fsType, 2);
  EXPECT_EQ(m->lItalicAngle, -12);
  // A fixed slope, not one worked out from the angle: the tangent of 12 degrees is about 0.21, not
  // 0.5.
  EXPECT_EQ(m->ptlCaret.x, 1);
  EXPECT_EQ(m->ptlCaret.y, 2);
  EXPECT_EQ(m->ptlBaseline.x, 1);
  EXPECT_EQ(m->ptlBaseline.y, 0);
  // 600 / 72 is 8.33, rounded to 8.
  EXPECT_EQ(m->fwdLowestPPEm, 8);
  EXPECT_EQ(m->rclFontBox.left, 0);
  EXPECT_EQ(m->rclFontBox.top, 800);
  EXPECT_EQ(m->rclFontBox.right, 600);
  EXPECT_EQ(m->rclFontBox.bottom, -200);
  EXPECT_EQ(std::memcmp(m->achVendId, "PxC", 4), 0);
  EXPECT_EQ(m->panose.bFamilyType, 0);
  EXPECT_EQ(m->panose.bSerifStyle, 11);
  EXPECT_EQ(m->panose.bWeight, 6);
  EXPECT_EQ(m->panose.bProportion, 9);
  EXPECT_EQ(m->wcBreakChar, u' ');
  EXPECT_EQ(m->dpCharSets, 0);
  EXPECT_EQ(m->dpwszFamilyName, static_cast<PTRDIFF>(kIfiNamesOffset));
  const DeviceFontPrivate* p = IfiPrivate(m.get());
  EXPECT_STREQ(p->name, "Courier-Oblique");
  EXPECT_EQ(p->face[0], '\0');  // kept for East Asian sets only
  EXPECT_EQ(p->emSize, 1000);
  EXPECT_EQ(p->sent, 0u);
}

TEST(FontMetricsBuild, DerivedWidthsWeightAndLineGap) {
  // No average width: the mean of the widths from the first to the last character, rounded.
  RecordSpec s;
  s.averageWidth = 0;
  s.maximumWidth = 2;
  s.firstChar = 65;
  s.lastChar = 66;
  s.width = 5;  // (5 + 5 + 1) / 2 = 5
  s.ascent = 900;
  s.descent = 300;
  // The em is 1000, so 10 - (900 + 300 - 1000) would be -190; the gap is held at zero.
  s.lineGapBase = 10;  // less than the ascent and descent beyond the em: no negative gap
  // A weight out of range is replaced by the regular 400, as is the weight of 0 further down.
  s.weight = 1200;
  IfiBlock m = build(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fwdAveCharWidth, 5);
  EXPECT_EQ(m->fwdMaxCharInc, 5);  // raised to the average
  EXPECT_EQ(m->fwdMacLineGap, 0);
  EXPECT_EQ(m->usWinWeight, 400);
  EXPECT_EQ(m->panose.bWeight, 5);

  s.weight = 0;
  s.firstChar = 200;
  s.lastChar = 100;  // an empty range gives no average instead of dividing by zero
  m = build(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fwdAveCharWidth, 0);
  EXPECT_EQ(m->usWinWeight, 400);
  EXPECT_EQ(m->fsSelection, 0);
}

TEST(FontMetricsBuild, CharacterSetClassesAndEastAsianFaces) {
  struct Row {
    const char* name;
    BYTE charSetClass;
    BYTE charSet;
    bool eastAsian;
  };
  // Classes 5 and 7 share one character set, and a class without a set of its own, such as 9,
  // falls back to ANSI.
  const Row rows[] = {
      {"symbol", 2, SYMBOL_CHARSET, false},     {"roman", 1, ANSI_CHARSET, false},
      {"japanese5", 5, SHIFTJIS_CHARSET, true}, {"japanese7", 7, SHIFTJIS_CHARSET, true},
      {"chinese", 8, GB2312_CHARSET, true},     {"other", 9, ANSI_CHARSET, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordSpec s;
    // Fixed pitch is needed for the flag checks: East Asian sets report it as
    // FM_INFO_DBCS_FIXED_PITCH in place of FM_INFO_CONSTANT_WIDTH, never both.
    s.flags = 0x43;  // fixed pitch
    s.charSetClass = row.charSetClass;
    s.face = "Mincho";
    IfiBlock m = build(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->jWinCharSet, row.charSet);
    EXPECT_EQ((m->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0, row.eastAsian);
    EXPECT_EQ((m->flInfo & FM_INFO_CONSTANT_WIDTH) != 0, !row.eastAsian);
    EXPECT_NE(m->flInfo & FM_INFO_OPTICALLY_FIXED_PITCH, 0u);
    EXPECT_STREQ(IfiPrivate(m.get())->face, row.eastAsian ? "Mincho" : "");
    EXPECT_EQ(IfiPrivate(m.get())->charSetClass, row.charSetClass);
  }
}

TEST(FontMetricsBuild, SimulationsFollowWeightAndSlant) {
  struct Row {
    const char* name;
    int weight;
    int slant;
    BYTE charSetClass;
    bool bold, italic, boldItalic;
  };
  // A simulation is offered only for what the font lacks: bold for a light one, italic for an
  // upright one, and bold italic only when both are missing. The Japanese class gets all three
  // whatever its weight and slant.
  const Row rows[] = {
      {"regular", 400, 0, 1, true, true, true},
      {"bold", 700, 0, 1, false, true, false},
      {"italic", 400, 10, 1, true, false, false},
      {"bold italic", 700, 10, 1, false, false, false},
      {"japanese bold italic", 700, 10, 5, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordSpec s;
    s.weight = row.weight;
    s.slant = row.slant;
    s.charSetClass = row.charSetClass;
    IfiBlock m = build(s);
    ASSERT_NE(m, nullptr);
    const DWORD count = (row.bold ? 1 : 0) + (row.italic ? 1 : 0) + (row.boldItalic ? 1 : 0);
    const DWORD names = FontFamilyAliases(nullptr, "Times");
    // The names are padded to a multiple of 4 so that the FONTSIM after them is aligned. With no
    // simulation the header is left out as well, and the block ends after the padded names.
    EXPECT_EQ(m->cjThis, kIfiNamesOffset + ((names + 3) & ~3u) +
                             (count != 0 ? sizeof(FONTSIM) + count * sizeof(FONTDIFF) : 0));
    if (count == 0) {
      EXPECT_EQ(m->dpFontSim, 0);
      continue;
    }
    EXPECT_EQ(m->dpFontSim % 4, 0);
    const FONTSIM* sim = sims(m.get());
    EXPECT_EQ(sim->dpBold != 0, row.bold);
    EXPECT_EQ(sim->dpItalic != 0, row.italic);
    EXPECT_EQ(sim->dpBoldItalic != 0, row.boldItalic);
    // Only the differences offered are stored, so the italic one moves up to the first place when
    // there is no bold one.
    EXPECT_EQ(sim->dpBold != 0 ? sim->dpBold : sim->dpItalic, 12);  // right after the header
    if (const FONTDIFF* d = diff(m.get(), sim->dpBold)) {
      EXPECT_EQ(d->bWeight, 8);
      EXPECT_EQ(d->usWinWeight, 700);
      EXPECT_EQ(d->fsSelection, m->fsSelection | FM_SEL_BOLD);
      // Emboldening makes each character one unit wider; the italic simulation below leaves the
      // widths alone.
      EXPECT_EQ(d->fwdAveCharWidth, m->fwdAveCharWidth + 1);
      EXPECT_EQ(d->fwdMaxCharInc, m->fwdMaxCharInc + 1);
      EXPECT_EQ(d->ptlCaret.y, m->ptlCaret.y);
    }
    if (const FONTDIFF* d = diff(m.get(), sim->dpItalic)) {
      EXPECT_EQ(d->bWeight, m->panose.bWeight);
      EXPECT_EQ(d->usWinWeight, m->usWinWeight);
      EXPECT_EQ(d->fsSelection, m->fsSelection | FM_SEL_ITALIC);
      EXPECT_EQ(d->fwdAveCharWidth, m->fwdAveCharWidth);
      EXPECT_EQ(d->ptlCaret.x, 1);
      EXPECT_EQ(d->ptlCaret.y, 3);
    }
    if (const FONTDIFF* d = diff(m.get(), sim->dpBoldItalic)) {
      EXPECT_EQ(d->bWeight, 8);
      EXPECT_EQ(d->usWinWeight, 700);
      EXPECT_EQ(d->fsSelection, m->fsSelection | FM_SEL_BOLD | FM_SEL_ITALIC);
      EXPECT_EQ(d->fwdMaxCharInc, m->fwdMaxCharInc + 1);
      EXPECT_EQ(d->ptlCaret.y, 3);
    }
  }
}

TEST(FontMetricsBuild, FamilyAliases) {
  struct Row {
    const char* face;
    std::vector<std::u16string> family;
    bool equivalent;
  };
  // The first name of a group leads even when the record has another one: a record with the face
  // Bookman gets ITC Bookman as its main family.
  const Row rows[] = {
      {"Bookman", {u"ITC Bookman", u"Bookman Old Style", u"Bookman"}, true},
      {"Helvetica", {u"Helvetica", u"Helv", u"Arial", u"Swiss"}, true},
      {"Courier", {u"Courier", u"Courier New"}, true},
      {"ZapfDingbats",
       {u"ZapfDingbats", u"ITC Zapf Dingbats", u"Monotype Sorts", u"Zapf Dingbats"},
       true},
      {"times", {u"times"}, false},  // the family names compare with case
      {"Arial", {u"Arial"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.face);
    RecordSpec s;
    s.face = row.face;
    IfiBlock m = build(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(familyNames(m.get()), row.family);
    EXPECT_EQ((m->flInfo & FM_INFO_FAMILY_EQUIV) != 0, row.equivalent);
    EXPECT_EQ(m->dpwszFaceName, m->dpwszFamilyName);
    // Style and unique names: the empty string that closes the list.
    EXPECT_EQ(*IfiText(m.get(), m->dpwszStyleName), u'\0');
    EXPECT_EQ(m->dpwszUniqueName, m->dpwszStyleName);
    // Courier, for example, takes 8 + 12 = 20 units with the zeros. The closing empty string makes
    // it 21, or 42 bytes, and the style name points at that string, 40 bytes after the family
    // name.
    std::size_t units = 0;
    for (const auto& name : row.family) units += name.size() + 1;
    EXPECT_EQ(FontFamilyAliases(nullptr, row.face), (units + 1) * 2);
    EXPECT_EQ(m->dpwszStyleName, m->dpwszFamilyName + static_cast<PTRDIFF>(units * 2));
  }
}

TEST(FontMetricsBuild, CharactersInTheAnsiCodePage) {
  RecordSpec s;
  s.defaultChar = 0x80;  // the euro sign in code page 1252
  s.breakChar = 0x20;
  s.firstChar = 0x20;
  s.lastChar = 0xFF;
  IfiBlock m = build(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->chDefaultChar, 0x80);
  EXPECT_EQ(m->wcDefaultChar, u'\u20AC');
  EXPECT_EQ(m->wcBreakChar, u' ');
  EXPECT_EQ(m->chFirstChar, 0x20);
  EXPECT_EQ(m->chLastChar, 0xFF);
  // The first Unicode character does not follow the record's first byte, 0x20.
  EXPECT_EQ(m->wcFirstChar, 0);
  // Code page 1252 maps some bytes below 0xFF to much higher code points, so the last Unicode
  // character is the highest one reached, not the one for the last byte.
  EXPECT_GE(m->wcLastChar, u'\u20AC');
}

}  // namespace
}  // namespace pallux::render
