// The page geometry of a device context: paper, rotation, finishing positions on the sheet,
// edge-to-edge margins and the working resolution, for the settings of a job on a sample model.
#include <functional>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/core/tests/core_fixture.h"
#include "platform/base/codepage.h"

namespace pallux::render::testing {
namespace {

class PageGeometryTest : public CoreTest {
 protected:
  struct Job {
    std::shared_ptr<const ModelDesc> model;
    HANDLE printer = nullptr;
    std::unique_ptr<DevmodeFull> settings;
  };

  Job job(const std::string& name, const std::string& model) {
    Job j;
    j.printer = addModelPrinter(name, model);
    j.model = load(j.printer, name);
    j.settings = std::make_unique<DevmodeFull>();
    DevmodeContext ctx{j.printer, j.model, nullptr};
    std::u16string wide = pallux::base::ansiToWide(name);
    EXPECT_TRUE(DevmodeFillDefaults(ctx, wide.c_str(), j.settings.get()));
    return j;
  }
};

TEST_F(PageGeometryTest, RotationAndFinishingOnTheSheet) {
  struct Row {
    const char* name;
    std::function<void(DevmodeFull&)> set;
    std::int16_t rotation;
    std::uint16_t staple;
    std::uint16_t punchEdge;
    bool cellsLandscape;
  };
  auto landscape = [](DevmodeFull& s) { s.pub.dmOrientation = DMORIENT_LANDSCAPE; };
  const Row rows[] = {
      {"portrait", [](DevmodeFull&) {}, 0, 0, 0, false},
      {"landscape", landscape, 90, 0, 0, true},
      // Two wide cells side by side turn on a tall sheet; on a landscape sheet the page turns
      // half round as well.
      {"2-up portrait", [](DevmodeFull& s) { s.priv.NupCount = 2; }, 0, 0, 0, true},
      {"2-up landscape",
       [&](DevmodeFull& s) {
         landscape(s);
         s.priv.NupCount = 2;
       },
       270, 0, 0, false},
      {"4-up portrait keeps the cells", [](DevmodeFull& s) { s.priv.NupCount = 4; }, 0, 0, 0,
       false},
      // Letter allows the staple positions 2 to 32.
      {"staple 4 as asked", [](DevmodeFull& s) { s.priv.StaplePosition = 4; }, 0, 4, 0, false},
      // Turned for landscape cells: 2 becomes 0x80, not allowed; its mirror 8 is, with the page
      // turned half round.
      {"staple 2 on a landscape sheet",
       [&](DevmodeFull& s) {
         landscape(s);
         s.priv.StaplePosition = 2;
       },
       270, 8, 0, true},
      // A4 short edge first allows 16 and 32 only: 2 mirrors to 32; 4 mirrors to 64, refused.
      {"staple 2 mirrored on A4 short edge",
       [](DevmodeFull& s) {
         s.pub.dmPaperSize = 309;
         s.priv.StaplePosition = 2;
       },
       180, 32, 0, false},
      {"staple 4 refused on A4 short edge",
       [](DevmodeFull& s) {
         s.pub.dmPaperSize = 309;
         s.priv.StaplePosition = 4;
       },
       0, 0, 0, false},
      // Punching: the short edge (2) of a paper below 12 inches, the long one (8) above.
      {"punch on Letter", [](DevmodeFull& s) { s.priv.PunchCode = 1; }, 0, 0, 2, false},
      {"punch on Legal",
       [](DevmodeFull& s) {
         s.pub.dmPaperSize = 5;
         s.priv.PunchCode = 1;
       },
       0, 0, 8, false},
      {"punch on landscape cells",
       [&](DevmodeFull& s) {
         landscape(s);
         s.priv.PunchCode = 1;
       },
       90, 0, 2, true},
      {"stapled sheets are not punched",
       [](DevmodeFull& s) {
         s.priv.PunchCode = 1;
         s.priv.StaplePosition = 4;
       },
       0, 4, 0, false},
      {"fold 1 turns a landscape sheet",
       [&](DevmodeFull& s) {
         landscape(s);
         s.priv.FoldCode = 1;
       },
       270, 0, 0, true},
      // An envelope variant turns by the model's envelope rotation (270 on this model).
      {"envelope variant in landscape",
       [&](DevmodeFull& s) {
         landscape(s);
         s.pub.dmPaperSize = 20;
         s.priv.PaperVariant = 20;
         s.priv.PaperFeedEdge = 1;
       },
       270, 0, 0, true},
  };
  Job j = job("Office 5200", "PX-5200");
  ASSERT_TRUE(j.model);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DevmodeFull settings = *j.settings;
    row.set(settings);
    PageGeometry g;
    ASSERT_TRUE(ComputePageGeometry(*j.model, j.printer, settings, g));
    EXPECT_EQ(g.rotation, row.rotation);
    EXPECT_EQ(g.staple, row.staple);
    EXPECT_EQ(g.punchEdge, row.punchEdge);
    EXPECT_EQ(g.cellsLandscape, row.cellsLandscape);
  }
}

TEST_F(PageGeometryTest, EdgeToEdgeClearsTheMarginsTheLanguageAllows) {
  // PCL5 on a model without edge-to-edge printing keeps the left margin of a portrait page
  // (the top one of a landscape page); PostScript clears them all.
  Job pcl = job("Office 5200", "PX-5200");
  Job ps = job("Studio 7600", "PX-7600PS");
  ASSERT_TRUE(pcl.model);
  ASSERT_TRUE(ps.model);
  struct Row {
    const char* name;
    Job* job;
    SHORT orientation;
    PaperBlock block;
    LONG printableWidth, printableHeight;
  };
  const Row rows[] = {
      {"PCL5 portrait", &pcl, DMORIENT_PORTRAIT, {8500, 11000, 250, 0, 0, 0}, 8250, 11000},
      {"PCL5 landscape", &pcl, DMORIENT_LANDSCAPE, {8500, 11000, 0, 200, 0, 0}, 8500, 10800},
      {"PostScript", &ps, DMORIENT_PORTRAIT, {8500, 11000, 0, 0, 0, 0}, 8500, 11000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DevmodeFull settings = *row.job->settings;
    settings.pub.dmOrientation = row.orientation;
    settings.priv.nMarginType = 2;
    PageGeometry g;
    ASSERT_TRUE(ComputePageGeometry(*row.job->model, row.job->printer, settings, g));
    for (const PaperBlock* b : {&g.chosenBlock, &g.paperBlock}) {
      EXPECT_EQ(b->width, row.block.width);
      EXPECT_EQ(b->height, row.block.height);
      EXPECT_EQ(b->left, row.block.left);
      EXPECT_EQ(b->top, row.block.top);
      EXPECT_EQ(b->right, row.block.right);
      EXPECT_EQ(b->bottom, row.block.bottom);
    }
    EXPECT_EQ(g.printableWidth, row.printableWidth);
    EXPECT_EQ(g.printableHeight, row.printableHeight);
  }
}

TEST_F(PageGeometryTest, PaperTheModelLacksFollowsTheLocale) {
  Job j = job("Office 5200", "PX-5200");
  ASSERT_TRUE(j.model);
  struct Row {
    const char* name;
    DWORD country;  // 0: not set
    SHORT paper;
  };
  const Row rows[] = {
      {"no country: Letter", 0, 1}, {"country 1: Letter", 1, 1}, {"country 49: A4", 49, 9}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.country != 0)
      setDword(j.printer, "INTL", "iCountry", row.country);
    else
      deleteValue(j.printer, "INTL", "iCountry");
    DevmodeFull settings = *j.settings;
    settings.pub.dmPaperSize = 70;  // not a paper of this model
    PageGeometry g;
    ASSERT_TRUE(ComputePageGeometry(*j.model, j.printer, settings, g));
    EXPECT_EQ(settings.pub.dmPaperSize, row.paper);
    ASSERT_NE(g.chosen, nullptr);
    EXPECT_EQ(g.chosen->code, row.paper);
  }
}

TEST_F(PageGeometryTest, RotatedMarginsFollowThePage) {
  const PaperBlock b{8500, 11000, 1, 2, 3, 4};  // left 1, top 2, right 3, bottom 4
  struct Row {
    int rotation;
    LONG left, top, right, bottom;
  };
  const Row rows[] = {{0, 1, 2, 3, 4}, {90, 4, 1, 2, 3}, {180, 3, 4, 1, 2}, {270, 2, 3, 4, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rotation);
    PaperBlock r = GetRotatedMargins(b, row.rotation);
    EXPECT_EQ(r.left, row.left);
    EXPECT_EQ(r.top, row.top);
    EXPECT_EQ(r.right, row.right);
    EXPECT_EQ(r.bottom, row.bottom);
  }
}

TEST(NupGridTest, DivisorPairClosestToSquare) {
  const std::pair<unsigned, std::pair<unsigned, unsigned>> rows[] = {
      {1, {1, 1}}, {2, {1, 2}}, {4, {2, 2}},  {6, {2, 3}},
      {8, {2, 4}}, {9, {3, 3}}, {12, {3, 4}}, {16, {4, 4}}};
  for (const auto& [n, grid] : rows) {
    unsigned small = 0;
    unsigned large = 0;
    NupGrid(n, small, large);
    EXPECT_EQ(small, grid.first) << n;
    EXPECT_EQ(large, grid.second) << n;
  }
}

}  // namespace
}  // namespace pallux::render::testing
