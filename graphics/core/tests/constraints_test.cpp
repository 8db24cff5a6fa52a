// Constraint evaluation on small descriptions built in code and on the sample models.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/core/constraints.h"
#include "graphics/core/phd_parse.h"
#include "graphics/core/tests/core_fixture.h"

namespace pallux::render {
namespace {

// Builds a model with paper codes 1, 5 and 9 at table positions 1, 2 and 3. Rules name a paper by
// position, so "1,3" means A4, while the settings carry its code 9. A rule text that the parser
// rejects fails the expectation but is still pushed.
ModelDesc modelWith(std::initializer_list<const char*> rules,
                    std::initializer_list<const char*> ranges = {}) {
  ModelDesc m;
  const char* papers[] = {"Letter;8500,11000", "Legal;8500,14000", "A4;8268,11693"};
  const char* codes[] = {"1", "5", "9"};
  for (int i = 0; i < 3; ++i) {
    PaperRecord p;
    PhdParsePaper(p, codes[i], papers[i]);
    m.papers.push(p);
  }
  int n = 0;
  for (const char* r : rules) {
    ConstraintRule rule;
    EXPECT_EQ(PhdParseConstraint(rule, std::to_string(++n), r), 1) << r;
    m.constraints.push(rule);
  }
  for (const char* r : ranges) {
    RangeRule rule;
    EXPECT_EQ(PhdParsePaperConstraint(rule, "1", r), 1) << r;
    m.ranges.push(rule);
  }
  return m;
}

DevmodeFull settingsFor(int paper) {
  DevmodeFull s;
  // Clears the whole structure first, so a test sees only the fields it sets; the assignments must
  // follow, or they would be wiped.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.pub.dmPaperSize = static_cast<SHORT>(paper);
  s.pub.dmDefaultSource = 15;
  s.priv.PaperVariant = kNoPaperVariant;
  return s;
}

TEST(ConstraintCheck, TwoPartRuleWithAction4ForbidsOnlyWhileItsFeatureMatches) {
  // paper 3 of the table (A4) forbids tray 3
  ModelDesc m = modelWith({"1,3;2,3;4"});
  EXPECT_EQ(ConstraintCheck(m, settingsFor(9), kKindTray, 3), 1);
  EXPECT_EQ(ConstraintCheck(m, settingsFor(1), kKindTray, 3), 0);
  EXPECT_EQ(ConstraintCheck(m, settingsFor(9), kKindTray, 2), 0);
}

// Bit 1 lifts the ban on tray 3 when the paper is A4, bit 4 when it is not, so 5 (1 + 4) lifts it
// for both.
TEST(ConstraintCheck, ActionBits) {
  struct Case {
    const char* rule;
    int paper;
    int forbidden;
  } cases[] = {
      {"1,3;2,3;0", 9, 1},  {"1,3;2,3;0", 1, 1},   // action 0 forbids either way
      {"1,3;2,3;1", 9, 0},  {"1,3;2,3;1", 1, 1},   // bit 1 allows the matching case
      {"1,3;2,3;5", 9, 0},  {"1,3;2,3;5", 1, 0},   // both bits: never
      {"1,3;2,3;16", 9, 0}, {"1,3;2,3;16", 1, 0},  // 16 and above: no effect
      {"1,3;2,3;20", 1, 0},
  };
  for (const Case& c : cases) {
    ModelDesc m = modelWith({c.rule});
    EXPECT_EQ(ConstraintCheck(m, settingsFor(c.paper), kKindTray, 3), c.forbidden)
        << c.rule << " paper " << c.paper;
  }
}

// Each row pairs a mask with one combination of A and B matching. Mask 0x54 (64 + 16 + 4) leaves
// the ban only where both match. 0x01, 0x04, 0x02 and 0x20 lift it for the combination in their
// own row, while 0x10 and 0x08 do not.
TEST(ConstraintCheck, ThreePartRuleMasks) {
  // media type (A) 5 and collate (B) 1 decide about staple (C) 4
  struct Case {
    int action;
    int media;
    int collate;
    int forbidden;
  } cases[] = {
      {0x54, 5, 1, 1}, {0x54, 5, 0, 0}, {0x54, 4, 1, 0}, {0x54, 4, 0, 0},
      {0x01, 5, 1, 0}, {0x04, 5, 0, 0}, {0x02, 4, 1, 0}, {0x20, 4, 0, 0},
      {0x00, 4, 0, 1}, {0x10, 4, 0, 1}, {0x08, 4, 1, 1},
  };
  for (const Case& c : cases) {
    // The mask is written in decimal, so 0x54 becomes "84". The temporary string lives until the
    // end of this statement, long enough for modelWith to parse it.
    ModelDesc m = modelWith({("512,5;16384,1;32,4;" + std::to_string(c.action)).c_str()});
    DevmodeFull s = settingsFor(1);
    s.priv.MediaTypeCopy = static_cast<std::uint16_t>(c.media);
    s.pub.dmCollate = static_cast<SHORT>(c.collate);
    EXPECT_EQ(ConstraintCheck(m, s, kKindStaple, 4), c.forbidden)
        << "action " << c.action << " media " << c.media << " collate " << c.collate;
  }
}

// Action 0 would forbid tray 3 whether or not the feature matched, so a result of 0 shows that all
// three rules were passed over. Kind 70 would be option 6 (64 + 6), and this model has no options.
TEST(ConstraintCheck, RuleWhoseFeatureCannotBeReadHasNoEffect) {
  ModelDesc m = modelWith({"4,2;2,3;0", "70,1;2,3;0", "999,1;2,3;0"});
  DevmodeFull s = settingsFor(1);
  s.priv.OutputBin = 2;  // below 256: the printer's choice, not known
  EXPECT_EQ(ConstraintCheck(m, s, kKindTray, 3), 0);
}

// Values are expected in the form that rules use: paper code 9 becomes position 3, and tray 258
// becomes 2 (less 256), but media type 260 stays as it is. Booklet mode 2 and page order 3 both
// read as 1. Kind 67 is option 3 (64 + 3) and gives its current value 7.
TEST(FeatureGetValue, Kinds) {
  ModelDesc m = modelWith({});
  OptionRecord option;
  option.id = 3;
  option.current = 7;
  m.options.push(option);
  DevmodeFull s = settingsFor(9);
  s.pub.dmDefaultSource = 258;
  s.pub.dmCollate = 1;
  s.priv.OutputBin = 259;
  s.priv.PunchCode = 4;
  s.priv.StaplePosition = 8;
  s.priv.MediaTypeCopy = 260;
  s.priv.BookletMode = 2;
  s.priv.PageOrder = 3;
  struct Case {
    int kind;
    int known;
    std::int32_t value;
  } cases[] = {
      {kKindPaper, 1, 3},   {kKindTray, 1, 2},    {kKindBin, 1, 3},
      {kKindPunch, 1, 4},   {kKindStaple, 1, 8},  {kKindMediaType, 1, 260},
      {kKindBooklet, 1, 1}, {kKindCollate, 1, 1}, {kKindPageOrder, 1, 1},
      {67, 1, 7},           {68, 0, 0},           {1024, 0, 0},
  };
  for (const Case& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(FeatureGetValue(m, s, c.kind, &v), c.known) << c.kind;
    if (c.known) {
      EXPECT_EQ(v, c.value) << c.kind;
    }
  }
  // a paper size the model does not have counts as known, value 0
  std::int32_t v = -1;
  // The variable starts at -1, so the 0 checked next must have been written by the call.
  EXPECT_EQ(FeatureGetValue(m, settingsFor(70), kKindPaper, &v), 1);
  EXPECT_EQ(v, 0);
  // with a variant, the secondary code and the feed edge choose the record
  DevmodeFull variant = settingsFor(1);
  variant.priv.PaperVariant = 5;
  variant.priv.PaperFeedEdge = 0;
  EXPECT_EQ(FeatureGetValue(m, variant, kKindPaper, &v), 1);
  EXPECT_EQ(v, 2);
}

TEST(ConstraintFind, OptionRulesOnly) {
  // Option 1 is at 0, so the first rule matches and forbids duplex 1. The second rule hangs on a
  // paper and must not count, though its action 0 would forbid duplex either way.
  ModelDesc m = modelWith({"65,0;128,1;4", "1,3;128,1;0", "66,1;2,5;1"});
  OptionRecord o1;
  o1.id = 1;
  o1.current = 0;
  OptionRecord o2;
  o2.id = 2;
  o2.current = 0;
  m.options.push(o1);
  m.options.push(o2);
  EXPECT_EQ(ConstraintFind(m, -1, -1, kKindDuplex, 1), 1);
  EXPECT_EQ(ConstraintFind(m, kKindOption, -1, kKindDuplex, 1), 1);
  EXPECT_EQ(ConstraintFind(m, 65, -1, kKindDuplex, 1), 1);
  EXPECT_EQ(ConstraintFind(m, 66, -1, kKindDuplex, 1), 0);  // only rules of that option
  EXPECT_EQ(ConstraintFind(m, -1, -1, kKindTray, 5), 1);    // option 2 differs from 1, no bit 4
  // Option 1 no longer matches the first rule, whose bit 4 then lifts the ban; the 0 also shows
  // that the paper rule is ignored.
  m.options[0].current = 1;
  EXPECT_EQ(ConstraintFind(m, -1, -1, kKindDuplex, 1), 0);
}

TEST(ConstraintCheckRange, ListsAndOrder) {
  // The first rule allows staple value 2 for 5827 to 8500 by 8268 to 14000. A sheet of 11000 by
  // 8000 fits once ordered as 8000, 11000, but with the larger side first 11000 exceeds 8500.
  ModelDesc m = modelWith({}, {"32,2;5827-8500;8268-14000;1", "32,4;1,9;0;1"});
  DevmodeFull s = settingsFor(256);
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 2, -1, -1, 8000, 11000, kOrderSmallerFirst), 0);
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 2, -1, -1, 11000, 8000, kOrderSmallerFirst),
            0);  // exchanged
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 2, -1, -1, 11000, 8000, kOrderLargerFirst), 1);
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 2, -1, -1, 4000, 11000, kOrderSmallerFirst), 1);
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 8, -1, -1, 4000, 11000, kOrderSmallerFirst),
            0);  // no rule
  // a list whose first entry is 0, 0, 0 matches no number: "outside" for every pair
  EXPECT_EQ(ConstraintCheckRange(m, s, 32, 4, -1, -1, 1, 0, kOrderSmallerFirst), 1);
}

TEST(RangeTableFind, Entries) {
  RangeList list{};
  list[0] = {5, 5, 5};
  // With single at 0 the entry is a range that includes both ends, so 10 and 20 match and 21 does
  // not.
  list[1] = {0, 10, 20};
  EXPECT_EQ(RangeTableFind(5, list), 1);
  EXPECT_EQ(RangeTableFind(10, list), 1);
  EXPECT_EQ(RangeTableFind(20, list), 1);
  EXPECT_EQ(RangeTableFind(21, list), 0);
  EXPECT_EQ(RangeTableFind(0, list), 0);
  RangeList empty{};
  empty[1] = {7, 7, 7};  // behind the end of the list
  EXPECT_EQ(RangeTableFind(0, empty), 0);
  EXPECT_EQ(RangeTableFind(7, empty), 0);
}

TEST(PaperFixUserSize, PointsAtACustomPaperAndKeepsTheModelUnchanged) {
  ModelDesc m = modelWith({});
  PaperRecord custom;
  // The paper's own staple mask is 62, so 6 (wide) and 48 (narrow) show which set the job took.
  // The paper lands at index 3, as UserPaperIndex counts from 0, unlike the positions in rules.
  PhdParsePaper(custom, "256", "Custom;8500,11000;0,0,0,0;;;62,255,10,255;0;0;1");
  custom.userSize.wide.stapleMask = 6;
  custom.userSize.narrow.stapleMask = 48;
  m.papers.push(custom);
  DevmodeFull s = settingsFor(256);
  s.priv.UserPaperIndex = 0;  // Letter does not allow a custom size
  // Entered as 12000 by 7000, the size reaches the job as 7000 by 12000, yet the finishing set
  // follows the wide shape as entered.
  s.priv.UserPaperWidth = 12000;
  s.priv.UserPaperHeight = 7000;
  s.priv.UserPaperPortrait = 0;
  PaperRecord job;
  PaperFixUserSize(s, m, &job);
  EXPECT_EQ(s.priv.UserPaperIndex, 3);
  EXPECT_EQ(job.ps.width, 7000);
  EXPECT_EQ(job.ps.height, 12000);
  EXPECT_EQ(job.pclxl.width, 7000);
  EXPECT_EQ(job.feedEdge, 0);
  EXPECT_EQ(job.finishing.stapleMask, 6);  // wider than tall: the first four
  EXPECT_EQ(m.papers[3].ps.width, 8500);   // the shared record is not written

  for (std::int32_t bad : {-5, 28, 1000000}) {
    s.priv.UserPaperIndex = bad;
    PaperFixUserSize(s, m);
    EXPECT_EQ(s.priv.UserPaperIndex, 3) << bad;
  }
  // Without a custom paper the index becomes -1 and the stored size and unit are cleared, even
  // though index 1 names an existing paper.
  ModelDesc plain = modelWith({});
  s.priv.UserPaperIndex = 1;
  PaperFixUserSize(s, plain);
  EXPECT_EQ(s.priv.UserPaperIndex, -1);
  EXPECT_EQ(s.priv.UserPaperWidth, 0);
  EXPECT_EQ(s.priv.UserPaperHeight, 0);
  EXPECT_EQ(s.priv.UserPaperUnit, 0u);
}

class SampleConstraintTest : public testing::CoreTest {};

TEST_F(SampleConstraintTest, Px5200Rules) {
  HANDLE printer = addModelPrinter("Office", "PX-5200");
  auto m = load(printer, "Office");
  ASSERT_TRUE(m);
  DevmodeFull s = settingsFor(11);  // A5, position 6
  EXPECT_EQ(ConstraintCheck(*m, s, kKindTray, 3), 1);
  s.pub.dmPaperSize = 9;
  EXPECT_EQ(ConstraintCheck(*m, s, kKindTray, 3), 0);
  // Only the tray differs between the two label checks: 258 (256 + 2) forbids media type 4, and
  // 257 allows it.
  s.pub.dmDefaultSource = 258;  // tray 2: no labels
  EXPECT_EQ(ConstraintCheck(*m, s, kKindMediaType, 4), 1);
  s.pub.dmDefaultSource = 257;
  EXPECT_EQ(ConstraintCheck(*m, s, kKindMediaType, 4), 0);
  // punching needs the punching finisher, which is fitted
  EXPECT_EQ(ConstraintCheck(*m, s, kKindPunch, 2), 0);
}

}  // namespace
}  // namespace pallux::render
