// The section parsers and the number and text readers under them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "graphics/core/constraints.h"
#include "graphics/core/phd_parse.h"
#include "graphics/core/phd_text.h"

namespace pallux::render {
namespace {

// The table fixes the reading rule: blanks before the number are passed over, one sign is taken,
// and digits count up to the first other character, so "12abc" gives 12. Text without digits gives
// 0, which a caller can't tell from a written 0. Values beyond 32 bits stop at INT_MAX or INT_MIN
// instead of wrapping.
TEST(PhdNumber, ReadsSignAndLeadingDigitsOnly) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  7", 7},
      {"-", 0},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(phd::parseNumber(c.text), c.value) << c.text;
}

TEST(PhdText, CopiesWithBoundAndZero) {
  // Five bytes leave room for four characters and the terminator, so "abcdefgh" must come back as
  // "abcd".
  char field[5];
  phd::copyText(field, "abcdefgh");
  EXPECT_STREQ(field, "abcd");
  phd::copyText(field, "ab");
  EXPECT_STREQ(field, "ab");
  // This byte held the terminator of "abcd" and must still be 0 after the shorter text.
  EXPECT_EQ(field[4], 0);
}

TEST(PhdParsePaper, FullEntry) {
  PaperRecord p;
  // Semicolons separate fifteen groups here and commas separate the numbers within a group. Nearly
  // every number differs from the others, so a value read from the wrong place shows up as a
  // failure.
  ASSERT_EQ(
      PhdParsePaper(
          p, "9",
          "A4  ;8268,11693;10,20,30,40;11,21,31,41;12,22,32,42;62,7,10,8;26;3;0;5,6;4;309;9;1;A4R"),
      1);
  // The code comes from the twelfth group, 309, and not from the key, which is 9.
  EXPECT_EQ(p.code, 309);
  EXPECT_EQ(p.secondaryCode, 9);
  EXPECT_STREQ(p.name, "A4");  // trailing blanks removed
  // margins are listed left, bottom, right, top
  EXPECT_EQ(p.ps.left, 10);
  EXPECT_EQ(p.ps.bottom, 20);
  EXPECT_EQ(p.ps.right, 30);
  EXPECT_EQ(p.ps.top, 40);
  // 11 stands only in the fourth group and 42 only in the fifth, which ties those groups to PCL5
  // and PCL XL. The size is written once, in group two, and has to reach all three blocks.
  EXPECT_EQ(p.pcl5.left, 11);
  EXPECT_EQ(p.pclxl.top, 42);
  EXPECT_EQ(p.pcl5.width, 8268);
  EXPECT_EQ(p.pclxl.height, 11693);
  EXPECT_EQ(p.finishing.stapleMask, 62);
  EXPECT_EQ(p.finishing.value2, 7);
  EXPECT_EQ(p.finishing.punchMask, 10);
  EXPECT_EQ(p.finishing.value4, 8);
  EXPECT_EQ(p.group7, 26);
  EXPECT_EQ(p.group8, 3);
  EXPECT_EQ(p.customSize, 0);
  EXPECT_EQ(p.group10a, 5);
  EXPECT_EQ(p.group10b, 6);
  EXPECT_EQ(p.group11, 4);
  EXPECT_EQ(p.feedEdge, 1);
  EXPECT_STREQ(p.text15, "A4R");
}

TEST(PhdParsePaper, NameAndSizeOnlyGiveZeroMarginsAndDefaults) {
  PaperRecord p;
  ASSERT_EQ(PhdParsePaper(p, "1", "Letter;8500,11000"), 1);
  for (const PaperBlock* b : {&p.ps, &p.pcl5, &p.pclxl}) {
    EXPECT_EQ(b->width, 8500);
    EXPECT_EQ(b->height, 11000);
    EXPECT_EQ(b->left + b->top + b->right + b->bottom, 0);
  }
  // Absent groups don't simply become 0: the defaults differ by field, and -2 and -1 are both in
  // use, so a reader of the record must not treat them alike.
  EXPECT_EQ(p.finishing.stapleMask, 0xFFFF);
  EXPECT_EQ(p.finishing.value2, 255);
  EXPECT_EQ(p.group10a, -2);
  EXPECT_EQ(p.group11, -1);
  // The secondary code has no group here and equals the key, 1.
  EXPECT_EQ(p.secondaryCode, 1);
}

TEST(PhdParsePaper, MissingLanguageMarginsTakeThePostScriptOnes) {
  PaperRecord p;
  // Groups four and five are present but empty, which counts as not given. The four PostScript
  // margins 1,2,3,4 are then copied as left, bottom, right, top.
  ASSERT_EQ(PhdParsePaper(p, "7", "Executive;7250,10500;1,2,3,4;;"), 1);
  EXPECT_EQ(p.pcl5.left, 1);
  EXPECT_EQ(p.pcl5.top, 4);
  EXPECT_EQ(p.pclxl.bottom, 2);
}

// Each call breaks one requirement: a key with a digit, a name, both size numbers, a code other
// than 0. Only the result is looked at, so one record serves all the calls.
TEST(PhdParsePaper, SkipsBadEntries) {
  PaperRecord p;
  EXPECT_EQ(PhdParsePaper(p, "Letter", "Letter;8500,11000"), 0);  // key without digit
  EXPECT_EQ(PhdParsePaper(p, "1", "Letter"), 0);                  // no size
  EXPECT_EQ(PhdParsePaper(p, "1", ";8500,11000"), 0);             // no name
  EXPECT_EQ(PhdParsePaper(p, "1", "Letter;8500"), 0);             // one number only
  EXPECT_EQ(PhdParsePaper(p, "0", "Nothing;1,1"), 0);             // code 0 ends a table
}

TEST(PhdParseVariableSize, CopiesLimitsAndSmallNumbers) {
  VariableSizeEntry v;
  ASSERT_EQ(
      PhdParseVariableSize(v, "256", "1,2,3,4,5,6,3937,8500,9,10,5827,14000,6;255,2,255,-1,255"),
      1);
  EXPECT_EQ(v.code, 256);
  // The limits are the 7th, 8th, 11th and 12th numbers of the first group.
  EXPECT_EQ(v.limits.minWidth, 3937);
  EXPECT_EQ(v.limits.maxWidth, 8500);
  EXPECT_EQ(v.limits.minHeight, 5827);
  EXPECT_EQ(v.limits.maxHeight, 14000);
  // The four wide finishing values run across the semicolon: the 13th number of group one is the
  // staple mask, and group two goes on with 255, 2, 255. The narrow values begin at the -1, which
  // must read back as 0xFFFF.
  EXPECT_EQ(v.limits.wide.stapleMask, 6);
  EXPECT_EQ(v.limits.wide.punchMask, 2);
  EXPECT_EQ(v.limits.narrow.stapleMask, 0xFFFF);
  EXPECT_EQ(v.limits.narrow.value4, 255);  // missing ones default
  EXPECT_EQ(PhdParseVariableSize(v, "256", "1,2,3,4,5,6,7,8,9,10,11,12"), 0);  // 13 required
  EXPECT_EQ(PhdParseVariableSize(v, "Dialogtype", "2"), 0);
}

TEST(PhdParsePaperSource, GroupsAndDefaults) {
  TrayRecord t;
  ASSERT_EQ(PhdParsePaperSource(t, "3", "High capacity,1;3,5;7;HCT;0;9;8"), 1);
  EXPECT_EQ(t.number, 3);
  EXPECT_STREQ(t.name, "High capacity");
  // The name and value1 share the first group. A third item there would be value2, which is -1
  // when left out.
  EXPECT_EQ(t.value1, 1);
  EXPECT_EQ(t.value2, -1);
  EXPECT_EQ(t.selection[0], 3);
  EXPECT_EQ(t.selection[1], 5);
  EXPECT_EQ(t.selection[2], 5);  // PCL XL follows PCL5 when not given
  EXPECT_EQ(t.value3, 7);
  EXPECT_STREQ(t.text, "HCT");
  EXPECT_EQ(t.enabled, 0);
  EXPECT_EQ(t.value6, 9);
  EXPECT_EQ(t.value7, 8);
  // The same record is used again, so the defaults have to overwrite what the first entry left:
  // enabled goes from 0 back to 1 and value6 from 9 to -2.
  ASSERT_EQ(PhdParsePaperSource(t, "1", "Tray;1,2"), 1);
  EXPECT_EQ(t.enabled, 1);
  EXPECT_EQ(t.value6, -2);
  EXPECT_EQ(t.fixed, -1);
  EXPECT_EQ(PhdParsePaperSource(t, "1", "Tray;1"), 0);  // two selection numbers required
}

TEST(PhdParsePaperDestination, CapabilityBits) {
  // The rows show how group three makes the bits: its first number gives 0x2, its second 0x4, its
  // fourth 0x2000 and its fifth 0x4000. The third number lands four bits up, so 1, 2 and 3 give
  // 0x10, 0x20 and 0x30.
  struct Case {
    const char* value;
    std::uint32_t caps;
  } cases[] = {
      {"Bin;0;0,0,0;1", 0},          {"Bin;0;1,0,0;1", 0x2},  {"Bin;0;0,1,0;1", 0x4},
      {"Bin;0;0,0,1;1", 0x10},       {"Bin;0;0,0,2;1", 0x20}, {"Bin;0;0,0,3,1;1", 0x30 | 0x2000},
      {"Bin;0;0,0,0,0,1;1", 0x4000},
  };
  for (const Case& c : cases) {
    BinRecord b;
    ASSERT_EQ(PhdParsePaperDestination(b, "2", c.value), 1) << c.value;
    EXPECT_EQ(b.caps, c.caps) << c.value;
  }
  BinRecord b;
  ASSERT_EQ(PhdParsePaperDestination(b, "2", "Finisher;4;1,1,1;2,1;FIN;7"), 1);
  EXPECT_EQ(b.value, 4);
  EXPECT_EQ(b.group4[0], 2);
  EXPECT_EQ(b.group4[1], 1);
  // Group four holds two numbers here, and the third place is filled with -1.
  EXPECT_EQ(b.group4[2], -1);
  EXPECT_STREQ(b.text, "FIN");
  EXPECT_EQ(b.value6, 7);
  EXPECT_EQ(PhdParsePaperDestination(b, "2", "Bin;0;1,1"), 0);     // group 3 short, group 4 missing
  EXPECT_EQ(PhdParsePaperDestination(b, "2", "Bin;0;1,1,0;"), 0);  // group 4 empty
}

TEST(PhdParseMedia, SecondNameDefaultsToTheFirst) {
  MediaTypeRecord t;
  // The fourth group is empty, and the second name is then taken from the first group.
  ASSERT_EQ(PhdParseMediaType(t, "4", "Labels;1,1;65535;;LABELS;3"), 1);
  EXPECT_STREQ(t.name, "Labels");
  EXPECT_STREQ(t.name2, "Labels");
  EXPECT_EQ(t.value1, 1);
  EXPECT_EQ(t.value6, 3);
  MediaColorRecord c;
  ASSERT_EQ(PhdParseMediaColor(c, "2", "White"), 1);
  EXPECT_EQ(c.value1, -2);
  EXPECT_EQ(c.value2, -2);
  EXPECT_EQ(c.value3, 0xFFFF);
  EXPECT_STREQ(c.name2, "White");
  ASSERT_EQ(
      PhdParseMediaColor(
          c, "3", "A very long colour name that is cut;0,0;1;Second;TEXT-LONGER-THAN-22-CHARS"),
      1);
  // Long texts are cut, not refused. The 35 characters of the name become 29 and the 25 of the
  // text become 21, each leaving one byte for the terminator.
  EXPECT_EQ(std::string(c.name).size(), 29u);
  EXPECT_EQ(std::string(c.text).size(), 21u);
}

TEST(PhdParseSmallSections, FinishingStaplerLocationsFontsCartridgesOptions) {
  FoldRecord f;
  ASSERT_EQ(PhdParseFold(f, "1", "1,0;Half fold"), 1);
  EXPECT_STREQ(f.name, "Half fold");
  PunchRecord p;
  ASSERT_EQ(PhdParsePunch(p, "2", "3;0,3 holes"), 1);
  EXPECT_EQ(p.value1, 3);
  EXPECT_STREQ(p.name, "3 holes");
  TrimRecord t;
  ASSERT_EQ(PhdParseTrim(t, "1", "1,0;Trimmer"), 1);
  EXPECT_STREQ(t.name, "Trim");  // five characters with the terminator
  StaplerRecord s;
  ASSERT_EQ(PhdParseStapler(s, "1", "2;50"), 1);
  EXPECT_EQ(s.value2, 50);
  EXPECT_EQ(PhdParseStapler(s, "1", "2"), 0);

  StapleLocationRecord l;
  // The key "3x" passes because its leading digit is enough. The five values fill one array across
  // the semicolons, yet the grouping counts: the same numbers with commas alone are refused below.
  ASSERT_EQ(PhdParseStapleLocation(l, "3x", "8,2,1;4;5"), 1);
  EXPECT_EQ(l.values[0], 8);
  EXPECT_EQ(l.values[2], 1);
  EXPECT_EQ(l.values[4], 5);
  EXPECT_EQ(PhdParseStapleLocation(l, "3", "8,2,1,4,5"), 0);

  PhdFontRecord font;
  ASSERT_EQ(PhdParseFont(font, "101", "Courier,Bold,x,COURB,2"), 1);
  EXPECT_EQ(font.id, 101);
  EXPECT_STREQ(font.file, "COURB");
  // The last number selects the languages. 2 gives the PCL5SI bits 0x008C with the PCL XL bit
  // 0x4000, 1 gives the PS3 bits 0x0103, and 7 gives none, while the font itself is still
  // accepted.
  EXPECT_EQ(font.languages, 0x408C);
  ASSERT_EQ(PhdParseFont(font, "102", "Times,Roman,x,TIMES,1"), 1);
  EXPECT_EQ(font.languages, 0x0103);
  ASSERT_EQ(PhdParseFont(font, "103", "Odd,Roman,x,ODD,7"), 1);
  EXPECT_EQ(font.languages, 0);

  CartridgeRecord cart;
  ASSERT_EQ(PhdParseFontCartridge(cart, "2", "OCR fonts;2"), 1);
  EXPECT_EQ(cart.value, 2);
  EXPECT_EQ(PhdParseFontCartridge(cart, "0", "Zero;1"), 0);
  // A key that isn't an entry number reads as 0, so it is refused like "0"; negative numbers are
  // refused too.
  EXPECT_EQ(PhdParseFontCartridge(cart, "ListFile", "PXCART.DLL"), 0);
  EXPECT_EQ(PhdParseFontCartridge(cart, "-3", "Neg;1"), 0);

  OptionRecord o;
  // Text after the first semicolon has no effect on the option.
  ASSERT_EQ(PhdParseInstallableOption(o, "2", "2,Finisher,1,7;anything,else"), 1);
  EXPECT_EQ(o.kind, 2);
  EXPECT_STREQ(o.name, "Finisher");
  EXPECT_EQ(o.current, 1);
  EXPECT_EQ(o.value4, 7);
  ASSERT_EQ(PhdParseInstallableOption(o, "3", "1,Disk,0"), 1);
  // The fourth number may be missing and must then replace the 7 left by the entry before.
  EXPECT_EQ(o.value4, 0);
  EXPECT_EQ(PhdParseInstallableOption(o, "3", "1,Disk"), 0);

  MemoryEntry m;
  ASSERT_EQ(PhdParseMemory(m, "2", "128,8389632,4194304"), 1);
  EXPECT_EQ(m.megabytes, 128);
  EXPECT_EQ(m.size1, 8389632u);
  EXPECT_EQ(m.size2, 4194304u);
  EXPECT_EQ(PhdParseMemory(m, "Installed", "128"), 0);
  // A negative size makes the entry fail; it must not turn into a huge unsigned one.
  EXPECT_EQ(PhdParseMemory(m, "3", "64,-1,5"), 0);
}

TEST(PhdParseConstraint, TwoOrThreePartsOnly) {
  ConstraintRule r;
  // The last part is the action list, whatever the count. With three parts, "4,0,0,0,0,0,9" is
  // therefore the actions and condition C stays at -1.
  ASSERT_EQ(PhdParseConstraint(r, "1", "1,4;2,3;4,0,0,0,0,0,9"), 1);
  EXPECT_EQ(r.kindA, 1);
  EXPECT_EQ(r.valueA, 4);
  EXPECT_EQ(r.kindB, 2);
  EXPECT_EQ(r.valueB, 3);
  EXPECT_EQ(r.kindC, -1);
  EXPECT_EQ(r.valueC, -1);
  EXPECT_EQ(r.actions[0], 4);
  EXPECT_EQ(r.actions[6], 9);
  // A fourth part makes the third one condition C, here kind 32 with value 4.
  ASSERT_EQ(PhdParseConstraint(r, "2", "512,5;16384,1;32,4;84"), 1);
  EXPECT_EQ(r.kindC, 32);
  EXPECT_EQ(r.valueC, 4);
  EXPECT_EQ(r.actions[0], 84);
  EXPECT_EQ(PhdParseConstraint(r, "3", "1,4;2,3"), 0);
  EXPECT_EQ(PhdParseConstraint(r, "3", "1,4;2,3;4;5;6"), 0);
  EXPECT_EQ(PhdParseConstraint(r, "3", "0,4;2,3;4"), 0);  // kind A 0 would end the table
  EXPECT_EQ(PhdParseConstraint(r, "x", "1,4;2,3;4"), 0);
}

TEST(PhdParsePaperConstraint, ListsKeepSixItemsAndRanges) {
  RangeRule r;
  // In this four-part form the two middle parts are lists and condition B stays at -1. Eight items
  // are given, the sixth is the last one kept, and the rest don't make the entry fail.
  ASSERT_EQ(PhdParsePaperConstraint(r, "1", "32,2;1,2,3,4,5,6,7,8;100-200;1"), 1);
  EXPECT_EQ(r.kindB, -1);
  EXPECT_EQ(r.valueB, -1);
  EXPECT_EQ(r.list1[5].single, 6);
  EXPECT_EQ(r.list2[0].from, 100);
  EXPECT_EQ(r.list2[0].to, 200);
  EXPECT_EQ(r.list2[0].single, 0);
  EXPECT_EQ(r.actions[0], 1);
  EXPECT_TRUE(RangeTableFind(6, r.list1) == 1);
  // With five parts the second one is condition B, and the lists move one place on.
  ASSERT_EQ(PhdParsePaperConstraint(r, "2", "32,2;1,9;5;6;4"), 1);
  EXPECT_EQ(r.kindB, 1);
  EXPECT_EQ(r.valueB, 9);
  EXPECT_EQ(PhdParsePaperConstraint(r, "3", "32,2;1;4"), 0);
  // A list text is read up to 127 characters.
  std::string longList(200, '1');
  // Even when cut to 127 digits the number is far beyond 32 bits, so it ends at INT_MAX as in the
  // number test.
  ASSERT_EQ(PhdParsePaperConstraint(r, "4", "32,2;" + longList + ";1;4"), 1);
  EXPECT_EQ(r.list1[0].single, INT_MAX);
}

TEST(PhdParseTabInfoAndHiddenControls, Grammar) {
  TabInfoRecord t;
  ASSERT_EQ(PhdParseTabInfo(t, "1", "Tab stock,5,500,11000;1;250,3"), 1);
  EXPECT_STREQ(t.name, "Tab stock");
  // The values are numbered on through the semicolons: 5, 500, 11000, then 1, then 250 and 3 fill
  // places 0 to 5.
  EXPECT_EQ(t.values[0], 5);
  EXPECT_EQ(t.values[2], 11000);
  EXPECT_EQ(t.values[3], 1);
  EXPECT_EQ(t.values[4], 250);
  EXPECT_EQ(t.values[5], 3);
  HiddenControlRecord h;
  // Both names must be known and the key must be above 0; one unknown name rejects the pair.
  ASSERT_EQ(PhdParseHiddenControl(h, "1", "IDR_INSERTFROMTRAYS;IDC_INSERTTRAY"), 1);
  EXPECT_EQ(h.control1, 1321);
  EXPECT_EQ(h.control2, 1618);
  EXPECT_EQ(PhdParseHiddenControl(h, "2", "IDR_INSERTFROMTRAYS;IDC_UNKNOWN"), 0);
  EXPECT_EQ(PhdParseHiddenControl(h, "0", "IDR_INSERTFROMTRAYS;IDC_INSERTTRAY"), 0);
  EXPECT_EQ(PhdParseHiddenControl(h, "-1", "IDR_INSERTFROMTRAYS;IDC_INSERTTRAY"), 0);
}

TEST(ControlNameToId, FirstNameTheTextBeginsWith) {
  // The text may be longer than the known name, so "IDC_INSERTTRAY_2" gives 1618. It may not be
  // shorter, and case counts. No match gives 0.
  struct Case {
    const char* text;
    std::int32_t id;
  } cases[] = {
      {"IDD_DIALOG_SEPARATORS", 206},  {"IDR_INSERTFROMTRAYS", 1321},
      {"IDB_INSERTTRAY_EDIT", 1322},   {"IDS_INSERTTRAY_INSTEAD", 1347},
      {"IDEB_INSERTTRAY_BRIEF", 1341}, {"IDC_INSERTTRAY", 1618},
      {"IDC_EP_TRANSINTER", 1465},     {"IDC_EP_TTRAY", 1470},
      {"IDC_EP_TIMAGE", 1473},         {"IDC_ITI_BORDER", 1721},
      {"IDC_INSERTTRAY_2", 1618},      {"IDC_INSERT", 0},
      {"idc_insertTray", 0},           {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlNameToId(c.text), c.id) << c.text;
}

TEST(PhdLanguageBits, NamesWithoutRegardToCase) {
  // Higher levels contain the bits of the lower ones: PS1, PS2 and PS3 give 0x0001, 0x0003 and
  // 0x0103. A name without a level, "PS" or "PCL", equals PS2 or PCL5E. The results can therefore
  // be joined with a bitwise or.
  EXPECT_EQ(PhdLanguageBits("PS3"), 0x0103);
  EXPECT_EQ(PhdLanguageBits("ps2"), 0x0003);
  EXPECT_EQ(PhdLanguageBits("PS"), 0x0003);
  EXPECT_EQ(PhdLanguageBits("PS1"), 0x0001);
  EXPECT_EQ(PhdLanguageBits("Pcl5si"), 0x008C);
  EXPECT_EQ(PhdLanguageBits("PCL5E"), 0x000C);
  EXPECT_EQ(PhdLanguageBits("PCL"), 0x000C);
  EXPECT_EQ(PhdLanguageBits("PCL5"), 0x0004);
  EXPECT_EQ(PhdLanguageBits("pclxl"), 0x4000);
  EXPECT_EQ(PhdLanguageBits("PDF"), 0);
  EXPECT_EQ(PhdLanguageBits("PCL5E") | PhdLanguageBits("PS3"), 0x010F);
}

}  // namespace
}  // namespace pallux::render
