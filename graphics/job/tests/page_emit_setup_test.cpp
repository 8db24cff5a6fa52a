// The page set-up each page asks for: tray priority, per-range staples, the staple of finisher
// options, trim under the model's rules and the first-on-sheet mark, checked on the bytes the
// set-up writes for the sample models.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/tests/job_context.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"

namespace pallux::render {
namespace {

constexpr WORD kPs = kPdlWordPs;
constexpr WORD kXl = kPdlWordPclXl;
constexpr WORD kPcl = kPdlWordPcl;
constexpr SHORT kRanges = 500;

// Shows control characters so that a mismatch can be read.
std::string visible(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class PageEmitSetupTest : public testing::JobContextTest {
 protected:
  // A started job on the sample model in that language.
  void open(const std::string& modelName, WORD pdl,
            const std::function<void(DevmodeFull&)>& edit = nullptr,
            const std::function<void(ModelDesc&)>& editModel = nullptr) {
    openContext(modelName, pdl, edit, editModel);
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(JobStart(pdev_, u"Report"), 1);
    written_ = jobBytes().size();
  }

  // What one set-up call writes: the job part (1) or the sheet part of the given physical page
  // on a new side.
  std::string setup(int jobPart, DWORD physicalPage = 1) {
    pdev_->physicalPages = physicalPage;
    pdev_->logicalPages = physicalPage;
    pdev_->nupPosition = 1;
    EXPECT_EQ(PageEmitSetup(pdev_, jobPart), 1);
    const std::string all = jobBytes();
    const std::string added = all.substr(written_);
    written_ = all.size();
    return added;
  }

  std::size_t written_ = 0;
};

void priorityTrays(ModelDesc& model) {
  model.graphicsPrefs |= kPrefPaperSource;
}

// Two paper ranges: page 1 from tray 1, stapled; the rest from tray 2, not stapled (with range
// mode 0 both take the settings' staple).
std::function<void(DevmodeFull&)> twoRanges(DWORD rangeMode, DWORD noRangeStaple) {
  return [=](DevmodeFull& s) {
    s.pub.dmDefaultSource = kRanges;
    s.priv.StaplePosition = 2;
    s.priv.NoRangeStaple = noRangeStaple;
    s.priv.PaperRangeMode = rangeMode;
    PaperRange first{};
    first.firstPage = 1;
    first.lastPage = 1;
    first.tray = 257;
    first.value1 = -1;
    first.value2 = -1;
    first.staple = 2;
    PaperRange rest = first;
    rest.firstPage = 2;
    rest.lastPage = 0xFFFF;
    rest.tray = 258;
    rest.staple = 0;
    s.priv.PaperRanges[0] = first;
    s.priv.PaperRanges[1] = rest;
  };
}

const char kJobNoStaple[] =
    "\n4 dict dup\n/HWResolution       [600 600] put dup\n/NumCopies          1 put dup\n"
    "/Collate            true put dup\n/Fold               0 put\nsetpagedevice\n";
const char kJobStapled[] =
    "\n6 dict dup\n/HWResolution       [600 600] put dup\n/Staple             1 put dup\n"
    "/StapleDetails      <</StapleLocation 0>> put dup\n/NumCopies          1 put dup\n"
    "/Collate            true put dup\n/Fold               0 put\nsetpagedevice\n";
const char kJobUnstapled[] =
    "\n5 dict dup\n/HWResolution       [600 600] put dup\n/Staple             0 put dup\n"
    "/NumCopies          1 put dup\n/Collate            true put dup\n"
    "/Fold               0 put\nsetpagedevice\n";
#define PX_TRAY(n)                                                                                \
  "/InputAttributes    <</Priority [" #n                                                          \
  "]>> put dup\n/TraySwitch         false put dup\n"                                              \
  "/MediaType          null put dup\n/MediaWeight        null put dup\n/MediaColor         null " \
  "put"
const char kLetter[] = "/LeadingEdge        3 put dup\n/PageSize           [612 792] put";
const char kSimplex[] = "/Duplex             false put dup\n/Tumble             false put";

TEST_F(PageEmitSetupTest, PostScriptTrayIsSentAsAPriorityOnModelsThatAskForIt) {
  struct Case {
    const char* name;
    SHORT source;
    bool priority;
    std::string sheet;
  };
  const std::string autoTrays =
      "/InputAttributes    <</Priority [1 2 0]>> put dup\n"
      "/TraySwitch         true put dup\n";
  const std::string colour = "/MediaColor         (No colour) put dup\n";
  const Case cases[] = {
      {"tray with priority", 258, true,
       "\n10 dict dup\ncurrentpagedevice /InputAttributes get dup 2 known\n"
       " {2 get {put dup}forall /InputAttributes <</Priority [2]>> put dup\n"
       "/TraySwitch         false put}{pop pop}ifelse dup\n" +
           std::string(kSimplex) + "\nsetpagedevice\n"},
      {"tray without priority", 258, false,
       "\n7 dict dup\n/InputAttributes    <</Priority [2]>> put dup\n"
       "/TraySwitch         false put dup\n" +
           std::string(kLetter) + " dup\n" + colour + kSimplex + "\nsetpagedevice\n"},
      {"automatic with priority", 15, true,
       "\n7 dict dup\n" + autoTrays + kLetter + " dup\n" + colour + kSimplex + "\nsetpagedevice\n"},
  };
  for (const Case& c : cases) {
    open(
        "PX-7600PS", kPs, [&](DevmodeFull& s) { s.pub.dmDefaultSource = c.source; },
        c.priority ? priorityTrays : nullptr);
    setup(1);
    EXPECT_EQ(visible(setup(0)), visible(c.sheet)) << c.name;
  }
}

TEST_F(PageEmitSetupTest, PostScriptPaperRangesCarryTheirOwnStaple) {
  struct Case {
    const char* name;
    DWORD rangeMode;
    DWORD noRangeStaple;
    std::string job, page1, page2;
  };
  const Case cases[] = {
      // Each range says whether it is stapled; the unstapled one turns stapling off.
      {"own staples", 1, 0, kJobNoStaple,
       "\n9 dict dup\n/Staple             1 put dup\n"
       "/StapleDetails      <</StapleLocation 0>> put dup\n" PX_TRAY(1) " dup\n" +
           std::string(kLetter) + "\nsetpagedevice\n",
       "\n6 dict dup\n/Staple             0 put dup\n" PX_TRAY(2) "\nsetpagedevice\n"},
      // Range mode 0: every range takes the settings' duplex and staple; two stapled ranges in a
      // row are split by a stacker break.
      {"settings' staple", 0, 0, kJobNoStaple,
       "\n11 dict dup\n/Staple             1 put dup\n"
       "/StapleDetails      <</StapleLocation 0>> put dup\n" PX_TRAY(1) " dup\n" +
           std::string(kLetter) + " dup\n" + kSimplex + "\nsetpagedevice\n",
       "\n5 dict dup\n" PX_TRAY(2) "\nsetpagedevice\n\nstbrk\n"},
      // NoRangeStaple: the job staples once.
      {"no range staple", 1, 1, kJobStapled,
       "\n7 dict dup\n" PX_TRAY(1) " dup\n" + std::string(kLetter) + "\nsetpagedevice\n",
       "\n5 dict dup\n" PX_TRAY(2) "\nsetpagedevice\n"},
  };
  for (const Case& c : cases) {
    open("PX-7600PS", kPs, twoRanges(c.rangeMode, c.noRangeStaple));
    EXPECT_EQ(visible(setup(1)), visible(c.job)) << c.name;
    EXPECT_EQ(visible(setup(0, 1)), visible(c.page1)) << c.name;
    EXPECT_EQ(visible(setup(0, 2)), visible(c.page2)) << c.name;
  }
}

TEST_F(PageEmitSetupTest, RangeModeZeroCopiesTheSettingsIntoTheRange) {
  open("PX-7600PS", kPs, [](DevmodeFull& s) {
    twoRanges(0, 0)(s);
    s.pub.dmDuplex = DMDUP_VERTICAL;
  });
  setup(1);
  setup(0, 2);
  EXPECT_EQ(pdev_->settings.priv.PaperRanges[1].duplex, static_cast<DWORD>(DMDUP_VERTICAL));
  EXPECT_EQ(pdev_->settings.priv.PaperRanges[1].staple, 2);
}

// A bin that cannot staple on a model whose finisher option staples in the bin: -1 when the bin
// says so (bit 2 of its last number), else 0; other finisher values leave the staple out.
TEST_F(PageEmitSetupTest, FinisherOptionsStapleInBinsThatCannot) {
  struct Case {
    const char* name;
    std::int32_t option;
    std::int32_t binBits;
    bool present;
    std::int32_t staple;
    const char* pjl;
  };
  const Case cases[] = {
      {"option 11, bit set", 11, 0x4, true, -1, "@PJL SET FINISH = STAPLE0\n"},
      {"option 13, bit clear", 13, 0x2, true, 0, "@PJL SET FINISH = NONE\n"},
      {"option 10", 10, 0x4, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    open(
        "PX-5200", kPcl, [](DevmodeFull& s) { s.priv.OutputBin = 256 + 4; },
        [&](ModelDesc& m) {
          for (BinRecord& b : m.bins)
            if (b.number == 4) b.value6 = c.binBits;
          OptionRecord finisher;
          finisher.id = 9;
          finisher.kind = 3;
          finisher.current = c.option;
          m.options.items[m.options.count++] = finisher;
        });
    const std::string job = setup(1);
    EXPECT_EQ((pdev_->lastPageSetup.mask & kSetupStaple) != 0, c.present) << c.name;
    EXPECT_EQ(pdev_->lastPageSetup.staple, c.staple) << c.name;
    if (c.pjl != nullptr) {
      EXPECT_NE(job.find(c.pjl), std::string::npos) << c.name << "\n" << visible(job);
    } else {
      EXPECT_EQ(job.find("FINISH = STAPLE"), std::string::npos) << c.name;
      EXPECT_EQ(job.find("FINISH = NONE"), std::string::npos) << c.name;
    }
  }
}

// The sample model trims only booklets, and only with the trimmer fitted.
TEST_F(PageEmitSetupTest, TrimFollowsTheModelsRules) {
  struct Case {
    const char* name;
    DWORD booklet;
    std::int32_t trimmer;
    std::string job;
  };
  const std::string trimmed =
      "\n6 dict dup\n/HWResolution       [600 600] put dup\n/Staple             0 put dup\n"
      "/NumCopies          1 put dup\n/Collate            true put dup\n"
      "/Trim               1 put dup\n/Fold               0 put\nsetpagedevice\n";
  const Case cases[] = {
      {"not a booklet", 0, 1, kJobUnstapled},
      {"booklet", 1, 1, trimmed},
      {"booklet without trimmer", 1, 0, kJobUnstapled},
  };
  for (const Case& c : cases) {
    open(
        "PX-7600PS", kPs,
        [&](DevmodeFull& s) {
          s.priv.TrimOn = 1;
          s.priv.BookletMode = c.booklet;
        },
        [&](ModelDesc& m) {
          for (OptionRecord& o : m.options)
            if (o.id == 3) o.current = c.trimmer;
        });
    EXPECT_EQ(visible(setup(1)), visible(c.job)) << c.name;
  }
}

// Pages replayed out of order restate tray, paper and media even when unchanged; pages written
// in order send nothing the second time.
TEST_F(PageEmitSetupTest, FirstPageOnASheetRestatesItsTrayAndPaper) {
  // The leading edge is compared as ever.
  const std::string full =
      "\n4 dict dup\n/InputAttributes    <</Priority [1 2 0]>> put dup\n"
      "/TraySwitch         true put dup\n"
      "/PageSize           [612 792] put dup\n"
      "/MediaColor         (No colour) put\nsetpagedevice\n";
  struct Case {
    const char* name;
    std::function<void(DevmodeFull&)> edit;
    std::string second;
  };
  const Case cases[] = {
      {"direct", nullptr, ""},
      {"driver order", [](DevmodeFull& s) { s.priv.PageOrder = 1; }, full},
      {"extra sheets",
       [](DevmodeFull& s) {
         s.priv.ExtraSheets[kEntrySlip] = {1, 15, {}, 1};
       },
       full},
  };
  for (const Case& c : cases) {
    open("PX-7600PS", kPs, c.edit);
    setup(1);
    setup(0, 1);
    EXPECT_EQ(visible(setup(0, 2)), visible(c.second)) << c.name;
  }
}

TEST_F(PageEmitSetupTest, FirstOnSheetMarkRules) {
  struct Case {
    const char* name;
    WORD pdl;
    std::function<void(DevmodeFull&)> edit;
    DWORD logicalPage, side;
    bool marked;
  };
  auto booklet = [](DevmodeFull& s) { s.priv.BookletMode = 1; };
  auto driverOrderDuplex = [](DevmodeFull& s) {
    s.priv.PageOrder = 1;
    s.priv.DuplexBinding = 1;
  };
  const Case cases[] = {
      {"booklet, first page", kPs, booklet, 1, 0, true},
      {"booklet, later page", kPs, booklet, 3, 0, false},
      // An even count of ended sides is the front of a sheet; a back side takes no sheet set-up.
      {"driver order duplex, odd side (back)", kPs, driverOrderDuplex, 2, 1, false},
      {"driver order duplex, even side (front)", kPs, driverOrderDuplex, 3, 2, true},
      {"driver order, PCL XL", kXl, [](DevmodeFull& s) { s.priv.PageOrder = 1; }, 1, 0, false},
  };
  for (const Case& c : cases) {
    open(c.pdl == kXl ? "PX-5200" : "PX-7600PS", c.pdl, c.edit);
    setup(1);
    pdev_->physicalPages = 2;
    pdev_->logicalPages = c.logicalPage;
    pdev_->duplexSide = c.side;
    pdev_->nupPosition = 1;
    ASSERT_EQ(PageEmitSetup(pdev_, 0), 1) << c.name;
    EXPECT_EQ((pdev_->lastPageSetup.mask & kSetupFirstOnSheet) != 0, c.marked) << c.name;
  }
}

}  // namespace
}  // namespace pallux::render
