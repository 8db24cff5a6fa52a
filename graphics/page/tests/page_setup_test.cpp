/*
 * Checks, byte for byte, what EmitPageSetup writes for the PCL5 family, PostScript and PCL XL, and
 * what it keeps for the next page. A test opens a context on a sample model, passes a record
 * through emit and compares the bytes that take draws from the output buffer. Most tests call it
 * with force 1 first, which fills the previous record, and then with force 0 to see what a change
 * alone sends. The table tests open a new context for each row, so no row sees the setup of the
 * one before.
 */
#include "graphics/page/page_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "graphics/core/pdev.h"
#include "graphics/core/tests/core_fixture.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"

namespace pallux::render {
namespace {

using testing::CoreTest;

// The cell holds two digits and the terminator. The cast to unsigned char matters for bytes from
// 0x80 up: a negative char would widen to FFFFFFxx and be cut to FFF.
std::string hexDump(const std::string& bytes) {
  std::string out;
  char cell[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned char>(bytes[i]));
    out += cell;
    out += (i % 16 == 15) ? '\n' : ' ';
  }
  return out;
}

// Byte-exact compare; on mismatch the first differing offset and both dumps.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // When one string is the start of the other, the loop stops at the shorter length, so the
  // reported offset is where the missing or extra bytes begin.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure()
         << "first difference at offset " << at << "\nexpected (" << expected.size() << " bytes):\n"
         << hexDump(expected) << "\nactual (" << actual.size() << " bytes):\n"
         << hexDump(actual) << "\nactual text: " << actual;
}

// Builds the string byte by byte because the PCL XL sequences hold zero bytes, at which a plain
// literal would end when turned into a std::string.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// This word contains the bits of 0x000C and 0x0004, the two smaller PCL words that the variants
// table opens with to see commands drop out.
constexpr WORD kPcl5si = 0x008C;
constexpr WORD kPs = 0x0103;
constexpr WORD kXl = 0x4000;

// The order is open, then emit or a direct call, then take. Since open replaces pdev_ without
// freeing the old output buffer, a test that opens several contexts has to free the buffer and
// reset pdev_ before the next open.
class PageSetupTest : public CoreTest {
 protected:
  // A context for the sample model in that language; edit lets a test change its model copy.
  void open(const std::string& modelName, WORD pdl,
            const std::function<void(ModelDesc&)>& edit = nullptr) {
    // One printer per model and test; a table of cases opens it again for each row.
    auto known = printers_.find(modelName);
    if (known == printers_.end()) {
      HANDLE printer = addModelPrinter("P " + modelName, modelName);
      known = printers_.emplace(modelName, std::make_pair(printer, load(printer, "P " + modelName)))
                  .first;
    }
    printer_ = known->second.first;
    const auto& loaded = known->second.second;
    // The ASSERT macros need a function that returns void, so open hands over its results in
    // printer_ and pdev_ rather than returning them.
    ASSERT_NE(loaded, nullptr);
    // The edit works on this copy. The loaded model stays in printers_ for later rows, so changing
    // it directly would carry one row's edit into the next.
    auto model = std::make_shared<ModelDesc>(*loaded);
    if (edit) edit(*model);
    // A new context has no previous setup, which is what makes the first emit of each row
    // independent of the rows before.
    pdev_ = std::make_unique<PDEV>();
    pdev_->model = model;
    pdev_->printer = printer_;
    DevmodeFull& s = pdev_->settings;
    s.priv.PdlWord = pdl;
    s.priv.NupCount = 1;
    s.pub.dmPrintQuality = 600;
    s.pub.dmOrientation = DMORIENT_PORTRAIT;
    pdev_->chosenBlock.width = 8268;
    pdev_->chosenBlock.height = 11693;
    ASSERT_EQ(SpoolAllocBuffer(pdev_->output), 1);
  }
  // Table tests have already freed the buffer and reset pdev_ when they get here, hence the null
  // check. The buffer goes before the context that holds it, and both before the base class takes
  // down its part.
  void TearDown() override {
    if (pdev_) SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
    CoreTest::TearDown();
  }
  std::string take() {
    OutputState& out = pdev_->output;
    // The text starts behind the reserved bytes, and its length comes from fill, as the stream may
    // hold zero bytes. Setting fill back to 0 makes the next take return new output alone.
    std::string s(reinterpret_cast<const char*>(out.buffer + kOutputReserved), out.fill);
    out.fill = 0;
    return s;
  }
  // The record is taken by value, so what EmitPageSetup changes in it stays in the copy. A test
  // that looks at those changes calls EmitPageSetup itself.
  std::string emit(PageSetupRecord record, int force) {
    EXPECT_EQ(EmitPageSetup(pdev_.get(), &record, force), 1);
    return take();
  }

  HANDLE printer_ = nullptr;
  std::unique_ptr<PDEV> pdev_;
  // Keyed by model name; each entry pairs the printer's handle with the model description loaded
  // for it.
  std::map<std::string, std::pair<HANDLE, std::shared_ptr<const ModelDesc>>> printers_;
};

// The mask says which fields count. The two defaults are the neutral values: duplex 1 is simplex
// and leading edge 2 is no edge, which PostScript states as null.
PageSetupRecord record(std::int32_t mask) {
  PageSetupRecord r;
  r.mask = mask;
  r.duplex = 1;
  r.leadingEdge = 2;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Lookups on the sample models.

TEST_F(PageSetupTest, PaperLookupsFollowCodeThenSecondCodeThenAnyEdge) {
  open("PX-5200", kPcl5si);
  const ModelDesc& m = *pdev_->model;
  // Papers: 0 Letter, 1 Legal, 2 Executive (no edge), 3 A4 (edge 2), 4 A4 short edge (309,
  // second code 9, edge 1).
  struct Case {
    const char* name;
    // Index 0 is both Letter's own place and the answer for a miss, so the rows for 999 and for
    // code 7 with edge 1 expect 0 as the fallback. Code 9 with edge 1 passes over A4, whose edge
    // is 2, and lands on record 4 through its second code.
    int paper, edge, index;
  } cases[] = {
      {"first code and edge", 9, 2, 3},
      {"second code and edge", 9, 1, 4},
      {"second code, edge 2", 9, 0, 3},
      {"own code", 309, 1, 4},
      {"edge byte zero", 7, 0, 2},
      {"unknown falls back to the first", 999, 0, 0},
      {"code with other edge only", 7, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PaperFindRecord(m, c.paper, c.edge), c.index) << c.name;

  EXPECT_EQ(PaperGetLeadingEdge(pdev_.get(), 9), 0);  // 2 reads as 0
  EXPECT_EQ(PaperGetLeadingEdge(pdev_.get(), 309), 1);
  EXPECT_EQ(PaperGetLeadingEdge(pdev_.get(), 999), 2);
  // A missing context gives the same answer as a code the model does not list.
  EXPECT_EQ(PaperGetLeadingEdge(nullptr, 9), 2);
}

TEST_F(PageSetupTest, ModelTableLookups) {
  open("PX-5200", kPcl5si);
  const ModelDesc& m = *pdev_->model;
  // Source 258 is 256 + 2, Tray 2. Its selection[1] of 4 is the number in the PCL5 command
  // \x1B&l4H below, and selection[2] of 5 the one in the PCL XL bytes C0 05 F8 26.
  const TrayRecord* tray = SetupFindTray(m, 258);
  ASSERT_NE(tray, nullptr);
  EXPECT_STREQ(tray->name, "Tray 2");
  EXPECT_EQ(tray->selection[1], 4);
  EXPECT_EQ(tray->selection[2], 5);
  // Source 15 asks for automatic tray choice, so it has no tray record; the null is what tells it
  // apart from a real tray.
  EXPECT_EQ(SetupFindTray(m, 15), nullptr);
  EXPECT_EQ(SetupFindTray(m, 256 + 9), nullptr);

  const BinRecord* bin = SetupFindBin(m, 258);
  ASSERT_NE(bin, nullptr);
  EXPECT_STREQ(bin->text, "FIN1");
  EXPECT_EQ(SetupFindBin(m, 0), nullptr);

  EXPECT_EQ(SetupStapleValue(m, 32, 1), 2);
  EXPECT_EQ(SetupStapleValue(m, 77, 1), 0);
  const char* name = nullptr;
  EXPECT_EQ(SetupPunchValue(m, 2, &name), 3);
  EXPECT_STREQ(name, "3 holes");
  // The name still points at "3 holes" from the punch lookup, so finding null afterwards shows
  // that a miss clears the caller's pointer.
  EXPECT_EQ(SetupFoldValue(m, 1, &name), 0);  // this model has no folder
  EXPECT_EQ(name, nullptr);
  EXPECT_STREQ(SetupMediaTypeName(m, 3), "Heavy");
  EXPECT_EQ(SetupMediaTypeName(m, 99), nullptr);
}

TEST_F(PageSetupTest, MediaColourNames) {
  open("PX-5200", kPcl5si);
  // Indexes from 8 up read these names: 8 is names[0], 9 is names[1] and 10 is names[2]. Lower
  // indexes read the model's own list.
  auto& names = pdev_->settings.priv.MediaColorNames;
  std::strcpy(names[0], "Salmon");
  // With no terminator in the field, the lookup has to stop by count: index 10 gives the 14
  // letters A to N and drops the last two.
  std::memcpy(names[2], "ABCDEFGHIJKLMNOP", 16);  // 16 bytes, no terminator
  char buffer[16];
  struct Case {
    int index;
    const char* name;                                                   // null: none
  } cases[] = {{2, "White"},           {5, "Pink"},      {6, nullptr},  // the model lists five
               {8, "Salmon"},          {9, "No colour"},                // empty: the model's first
               {10, "ABCDEFGHIJKLMN"}, {0, nullptr},     {108, nullptr}};
  for (const Case& c : cases) {
    const bool found = SetupMediaColorName(*pdev_, c.index, buffer);
    EXPECT_EQ(found, c.name != nullptr) << c.index;
    // On a miss the buffer is not looked at, since it may still hold the name from an earlier row.
    if (c.name != nullptr) {
      EXPECT_STREQ(buffer, c.name) << c.index;
    }
  }
}

// In this table a missing option or value 0 gives FD, the values 4, 11 and 12 give AUTO, and the
// other values give LOWER.
TEST_F(PageSetupTest, FaceUpBinNameFromTheFinisherOption) {
  struct Case {
    int optionValue;  // -1: no option of kind 3
    const char* name;
  } cases[] = {{-1, "FD"},   {0, "FD"},    {1, "LOWER"},  {4, "AUTO"},
               {11, "AUTO"}, {12, "AUTO"}, {13, "LOWER"}, {7, "LOWER"}};
  for (const Case& c : cases) {
    open("PX-5200", kPcl5si, [&](ModelDesc& m) {
      // Leaves the model's options as loaded, which is the case without an option of kind 3.
      if (c.optionValue < 0) return;
      m.options[0].kind = 3;
      m.options[0].current = c.optionValue;
    });
    EXPECT_STREQ(SetupFaceUpBinName(*pdev_), c.name) << c.optionValue;
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

TEST_F(PageSetupTest, MissingArgumentsFail) {
  open("PX-5200", kPcl5si);
  PageSetupRecord r = record(kSetupCopies);
  EXPECT_EQ(EmitPageSetup(nullptr, &r, 1), 0);
  EXPECT_EQ(EmitPageSetup(pdev_.get(), nullptr, 1), 0);
  // The model goes last, when context and record are both valid, so this call fails for the
  // missing model alone. The empty take below shows that none of the three calls wrote a byte.
  pdev_->model.reset();
  EXPECT_EQ(EmitPageSetup(pdev_.get(), &r, 1), 0);
  EXPECT_EQ(take(), "");
}

// ---------------------------------------------------------------------------------------------
// PCL5 family: PJL block and page commands.

const std::string kPjlEnter =
    "@PJL ENTER LANGUAGE = PCL\n\x1B"
    "E\x1B*r0F";
// The escape can stand in one literal here because the percent sign is no hex digit. In kPjlEnter
// the letter E would be read as part of \x1B, so that literal is split before it.
const std::string kUel = "\x1B%-12345X";

// A record that touches the PJL block and the page commands alike. With the collate flag set, the
// count goes out as QTY rather than COPIES.
PageSetupRecord pclJob() {
  PageSetupRecord r = record(kSetupPaper | kSetupCopies | kSetupCollate | kSetupDuplex |
                             kSetupSource | kSetupStaple | kSetupBin | kSetupResolution);
  r.flags = kSetupFlagCollate;
  r.source = 258;
  r.bin = 258;
  r.duplex = 2;
  r.paper = 9;
  r.copies = 2;
  r.staple = 8;
  r.resolution = 600;
  return r;
}

TEST_F(PageSetupTest, Pcl5JobLevelSetup) {
  open("PX-5200", kPcl5si);
  // The PJL lines come first, then the switch into PCL, and the page commands after it, as the
  // reset in the switch would undo them. Staple 8 reads STAPLE1, bin 258 is FIN1, paper 9 becomes
  // 26A, source 258 becomes 4H and duplex 2 becomes 1S.
  const std::string expected = kUel +
                               "@PJL SET QTY = 2\n"
                               "@PJL SET FINISH = STAPLE1\n"
                               "@PJL SET OUTBIN = FIN1\n"
                               "@PJL SET RESOLUTION = 600\n" +
                               kPjlEnter + "\x1B&u600D\x1B|x200J\x1B&l26A\x1B&l4H\x1B&l1S";
  EXPECT_TRUE(SameBytes(expected, emit(pclJob(), 1)));
  EXPECT_EQ(pdev_->jobLine, 0u);
  // The switch into PCL resets the printer, so the brush remembered as selected must count as lost
  // and be sent again.
  EXPECT_EQ(pdev_->pcl5.drawn.brushInvalid, 1u);
}

TEST_F(PageSetupTest, Pcl5SendsOnlyTheChangedField) {
  // A PJL change re-enters PCL with a reset, so the page's paper, tray and duplex follow again.
  const std::string pjlTail = kPjlEnter + "\x1B&u600D\x1B&l26A\x1B&l4H\x1B&l1S";
  // The tail above lacks \x1B|x200J, which these tests expect with force 1 and not with force 0.
  struct Case {
    const char* name;
    std::function<void(PageSetupRecord&)> change;
    std::string expected;
  } cases[] = {
      {"identical", [](PageSetupRecord&) {}, ""},
      {"copies", [](PageSetupRecord& r) { r.copies = 3; }, kUel + "@PJL SET QTY = 3\n" + pjlTail},
      {"no staple", [](PageSetupRecord& r) { r.staple = 0; },
       kUel + "@PJL SET FINISH = NONE\n" + pjlTail},
      {"collate off", [](PageSetupRecord& r) { r.flags = 0; }, kUel + pjlTail},
      {"paper", [](PageSetupRecord& r) { r.paper = 5; }, "\x1B&l3A"},
      {"tray", [](PageSetupRecord& r) { r.source = 261; }, "\x1B&l2H"},
      {"automatic tray", [](PageSetupRecord& r) { r.source = 15; }, "\x1B&l0H"},
      {"short edge", [](PageSetupRecord& r) { r.duplex = 3; }, "\x1B&l2S"},
      {"simplex", [](PageSetupRecord& r) { r.duplex = 1; }, "\x1B&l0S"},
      {"field dropped", [](PageSetupRecord& r) { r.mask &= ~kSetupStaple; }, ""},
  };
  for (const Case& c : cases) {
    open("PX-5200", kPcl5si);
    // Fills the previous record that the next call compares with. Its bytes are dropped, since
    // emit has already emptied the buffer.
    emit(pclJob(), 1);
    PageSetupRecord next = pclJob();
    c.change(next);
    EXPECT_TRUE(SameBytes(c.expected, emit(next, 0))) << c.name;
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

TEST_F(PageSetupTest, Pcl5SetupVariants) {
  struct Case {
    const char* name;
    WORD pdl;
    std::function<void(ModelDesc&)> edit;
    PageSetupRecord rec;
    std::string expected;
  };
  // Starts from the defaults of record(), so a row names just the fields it is about. A field in
  // the mask that set leaves alone is still stated, which the row with the switches off relies on.
  auto with = [](std::int32_t mask, const std::function<void(PageSetupRecord&)>& set) {
    PageSetupRecord r = record(mask);
    set(r);
    return r;
  };
  const std::string tail = kPjlEnter + "\x1B&u600D\x1B|x200J";
  Case cases[] = {
      {"finishing and PJL switches", kPcl5si, nullptr,
       with(kSetupJobOffset | kSetupEdgeToEdge | kSetupTrim | kSetupPunch | kSetupPageOrder |
                kSetupRotation | kSetupFold,
            [](PageSetupRecord& r) {
              // Edge-to-edge means no clipping, so the flag gives CLIP = OFF here and its absence
              // gives CLIP = ON in the next row.
              r.flags = kSetupFlagJobOffset | kSetupFlagEdgeToEdge;
              r.trim = 1;
              r.punch = 1;
              r.fold = 1;  // not listed by the model: no line
              r.pageOrder = 3;
              r.rotation = 1;
            }),
       kUel +
           "@PJL SET PAGEORDER = REVERSE\n"
           "@PJL SET ROTATION = 180\n"
           "@PJL SET JOBOFFSET = ON\n"
           "@PJL SET CLIP = OFF\n"
           "@PJL SET TRIM = ON\n"
           "@PJL SET FINISH = 2 holes\n" +
           tail},
      {"switches off", kPcl5si, nullptr,
       with(kSetupJobOffset | kSetupEdgeToEdge | kSetupTrim | kSetupPageOrder | kSetupRotation,
            [](PageSetupRecord& r) { r.pageOrder = 0; }),
       kUel +
           "@PJL SET PAGEORDER = NORMAL\n"
           "@PJL SET ROTATION = 0\n"
           "@PJL SET JOBOFFSET = OFF\n"
           "@PJL SET CLIP = ON\n"
           "@PJL SET TRIM = OFF\n" +
           tail},
      {"copies without collation", kPcl5si, nullptr,
       with(kSetupCopies, [](PageSetupRecord& r) { r.copies = 4; }),
       kUel + "@PJL SET COPIES = 4\n" + tail},
      {"face-up without a bin, finisher value 4", kPcl5si,
       [](ModelDesc& m) {
         m.options[0].kind = 3;
         // Value 4 selects the name AUTO, to which the setup adds FACEUP, giving AUTOFACEUP.
         m.options[0].current = 4;
       },
       with(kSetupBin | kSetupFaceUp, [](PageSetupRecord& r) { r.flags = kSetupFlagFaceUp; }),
       kUel + "@PJL SET OUTBIN = AUTOFACEUP\n" + tail},
      {"bin and face-up", kPcl5si, nullptr,
       with(kSetupBin | kSetupFaceUp,
            [](PageSetupRecord& r) {
              // Bin 259 has its own name, FIN2; face-up then adds its suffix to that name and the
              // finisher option plays no part in the expected line.
              r.bin = 259;
              r.flags = kSetupFlagFaceUp;
            }),
       kUel + "@PJL SET OUTBIN = FIN2FACEUP\n" + tail},
      {"media type and colour", kPcl5si, nullptr,
       with(kSetupMediaType | kSetupMediaColor,
            [](PageSetupRecord& r) {
              // The 6 in the expected sequences counts the letter after W as well as the name: d
              // plus the five letters of Heavy, and e plus the five of White.
              r.mediaType = 3;
              r.mediaColor = 2;
            }),
       "\x1B|x200J\x1B&n6WdHeavy\x1B&n6WeWhite"},
      {"PCL5E: no media type, no automatic tray command", 0x000C, nullptr,
       with(kSetupMediaType | kSetupSource | kSetupCopies,
            [](PageSetupRecord& r) {
              // Media type and automatic tray are both in the mask, yet neither leaves a command
              // for the word 0x000C. The copies field is what opens the PJL block in this row.
              r.mediaType = 3;
              r.source = 15;
              r.copies = 1;
            }),
       kUel + "@PJL SET COPIES = 1\n" + tail},
      {"PCL5: no print quality", 0x0004, nullptr,
       with(kSetupCopies, [](PageSetupRecord& r) { r.copies = 1; }),
       kUel + "@PJL SET COPIES = 1\n" + kPjlEnter + "\x1B|x200J"},
      {"tray with its own command", kPcl5si, [](ModelDesc& m) { m.trays[5].selection[1] = -10; },
       with(kSetupSource, [](PageSetupRecord& r) { r.source = 262; }),
       "\x1B|x200J"
       "21"},
      {"paper with short leading edge", kPcl5si, nullptr,
       with(kSetupPaper,
            [](PageSetupRecord& r) {
              // The short-edge A4 has its own code and edge but asks for the same size number, 26,
              // as paper 9 does.
              r.paper = 309;
              r.leadingEdge = 1;
            }),
       "\x1B|x200J\x1B&l26A"},
  };
  // Each row runs with force 1 on a new context, so the fields of its mask are written without any
  // comparison. In the row for source 262, which is tray index 5, the edited selection of -10
  // brings the tray's own command in place of a numbered one.
  for (const Case& c : cases) {
    open("PX-5200", c.pdl, c.edit);
    EXPECT_TRUE(SameBytes(c.expected, emit(c.rec, 1))) << c.name;
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

TEST_F(PageSetupTest, Pcl5TrayMapOmittedByPrinterData) {
  open("PX-5200", kPcl5si);
  // With this value set, the job-level call leaves out \x1B|x200J and goes straight to the paper
  // command.
  setDword(printer_, "Omit", "TrayMap", 1);
  PageSetupRecord r = record(kSetupPaper);
  r.paper = 9;
  EXPECT_TRUE(SameBytes("\x1B&l26A", emit(r, 1)));
  // The same context and the same record now give the sequence again, so the value is looked up at
  // each such call and not remembered from the first.
  setDword(printer_, "Omit", "TrayMap", 0);
  EXPECT_TRUE(SameBytes("\x1B|x200J\x1B&l26A", emit(r, 1)));
}

TEST_F(PageSetupTest, Pcl5JobLineKeepsTheUniversalExitOut) {
  open("PX-5200", kPcl5si);
  pdev_->jobLine = 1;  // the job header has just written its PJL job line
  PageSetupRecord r = record(kSetupCopies);
  r.copies = 1;
  EXPECT_TRUE(SameBytes("@PJL SET COPIES = 1\n" + kPjlEnter + "\x1B&u600D\x1B|x200J", emit(r, 1)));
  // The mark is spent by this one setup; back at 0, the next PJL block begins with the universal
  // exit again.
  EXPECT_EQ(pdev_->jobLine, 0u);
}

// ---------------------------------------------------------------------------------------------
// PostScript page-device dictionary.

std::string psDict(int count, const std::string& entries) {
  // The count is the operand of PostScript's dict, the room for entries. It is passed apart from
  // the entries, so a row that gains an entry usually needs a higher count too.
  return "\n" + std::to_string(count) + " dict" + entries + "\nsetpagedevice\n";
}

PageSetupRecord psJob() {
  PageSetupRecord r = record(kSetupResolution | kSetupBin | kSetupFaceUp | kSetupStaple |
                             kSetupJobOffset | kSetupCopies | kSetupCollate | kSetupSource |
                             kSetupPaper | kSetupLeadingEdge | kSetupDuplex);
  r.resolution = 600;
  r.bin = 258;
  r.flags = kSetupFlagJobOffset | kSetupFlagCollate;
  r.staple = 8;
  r.copies = 2;
  r.source = 258;
  r.paper = 9;
  // Edge 0 goes out as /LeadingEdge 3; in the variants below, edge 1 gives 2 and edge 2 gives
  // null.
  r.leadingEdge = 0;
  // Duplex 3 is the short-edge form, with both Duplex and Tumble true; duplex 2 keeps Tumble
  // false.
  r.duplex = 3;
  return r;
}

// Eleven mask bits make seventeen entries. Staple, tray and duplex write two each, which makes
// fourteen, and the three media entries are stated as null although no media bit is set.
const std::string kPsJob = psDict(17,
                                  " dup\n/HWResolution       [600 600] put"
                                  " dup\n/OutputType         (Stacker 2) put"
                                  " dup\n/OutputFaceUp       false put"
                                  " dup\n/Staple             1 put"
                                  " dup\n/StapleDetails      <</StapleLocation 0>> put"
                                  " dup\n/Jog                1 put"
                                  " dup\n/NumCopies          2 put"
                                  " dup\n/Collate            true put"
                                  " dup\n/InputAttributes    <</Priority [2]>> put"
                                  " dup\n/TraySwitch         false put"
                                  " dup\n/MediaType          null put"
                                  " dup\n/MediaWeight        null put"
                                  " dup\n/MediaColor         null put"
                                  " dup\n/LeadingEdge        3 put"
                                  " dup\n/PageSize           [595 842] put"
                                  " dup\n/Duplex             true put"
                                  " dup\n/Tumble             true put");

TEST_F(PageSetupTest, PostScriptJobLevelSetupAndChanges) {
  open("PX-7600PS", kPs);
  EXPECT_TRUE(SameBytes(kPsJob, emit(psJob(), 1)));
  // The next page with the same setup sends nothing, one change sends only that entry.
  EXPECT_TRUE(SameBytes("", emit(psJob(), 0)));
  PageSetupRecord r = psJob();
  r.copies = 3;
  EXPECT_TRUE(SameBytes(psDict(1, " dup\n/NumCopies          3 put"), emit(r, 0)));
  // The record still holds 3 copies, as last sent, so staple is the one difference and NumCopies
  // does not come again. Staple 0 also drops the StapleDetails entry.
  r.staple = 0;
  EXPECT_TRUE(SameBytes(psDict(1, " dup\n/Staple             0 put"), emit(r, 0)));
  // A job-level call states every present field again.
  EXPECT_EQ(take(), "");
  // The last record sent had 3 copies and no staple, but with force set nothing is compared and
  // the full dictionary goes out, unchanged fields included.
  const std::string again = emit(psJob(), 1);
  EXPECT_TRUE(SameBytes(kPsJob, again));
}

TEST_F(PageSetupTest, PostScriptSetupVariants) {
  struct Case {
    const char* name;
    // The edit changes the model copy while open builds the context; the context function below
    // changes the finished PDEV afterwards. Either may be null.
    std::function<void(ModelDesc&)> edit;
    std::function<void(PDEV&)> context;
    PageSetupRecord rec;
    std::string expected;
  };
  auto with = [](std::int32_t mask, const std::function<void(PageSetupRecord&)>& set) {
    PageSetupRecord r = record(mask);
    set(r);
    return r;
  };
  // Leaves the defaults of record() in place, so the duplex row expects both entries false and the
  // leading-edge row expects null.
  auto none = [](PageSetupRecord&) {};
  Case cases[] = {
      {"automatic bin", [](ModelDesc& m) { m.bins[1].group4[0] = 255; }, nullptr,
       with(kSetupBin, [](PageSetupRecord& r) { r.bin = 258; }),
       psDict(1, " dup\n/OutputType         (Auto) put")},
      {"edge to edge", nullptr, nullptr,
       with(kSetupEdgeToEdge, [](PageSetupRecord& r) { r.flags = kSetupFlagEdgeToEdge; }),
       psDict(2,
              " dup\ncurrentpagedevice /PostRenderingEnhance known\n"
              " {/PostRenderingEnhance true put dup /PostRenderingEnhanceDetails "
              "<</EdgeToEdge true>> put}\n {/EdgeToEdge true put}ifelse")},
      {"trim, fold and punch", nullptr, nullptr,
       with(kSetupTrim | kSetupFold | kSetupPunch,
            [](PageSetupRecord& r) {
              r.trim = 1;
              // Fold 2 gives two entries, Fold 1 and FoldType 2 in its details; with one each for
              // trim and punch the dictionary counts 4.
              r.fold = 2;
              r.punch = 1;  // no punch unit: value 0
            }),
       psDict(4,
              " dup\n/Trim               1 put"
              " dup\n/Fold               1 put"
              " dup\n/FoldDetails        <</FoldType 2>> put"
              " dup\n/Punch              0 put")},
      {"no fold", nullptr, nullptr, with(kSetupFold, none),
       psDict(1, " dup\n/Fold               0 put")},
      // The high capacity tray (3) is left out: its option is not fitted.
      {"automatic tray", nullptr, nullptr,
       with(kSetupSource, [](PageSetupRecord& r) { r.source = 15; }),
       psDict(2,
              " dup\n/InputAttributes    <</Priority [1 2 0]>> put"
              " dup\n/TraySwitch         true put")},
      {"automatic tray, none marked for it",
       [](ModelDesc& m) {
         // With no tray marked, the priority list is empty but still sent, and TraySwitch stays
         // true.
         for (TrayRecord& t : m.trays) t.enabled = 0;
       },
       nullptr, with(kSetupSource, [](PageSetupRecord& r) { r.source = 15; }),
       psDict(2,
              " dup\n/InputAttributes    <</Priority []>> put"
              " dup\n/TraySwitch         true put")},
      {"tray by its attributes", nullptr, nullptr,
       with(kSetupSourceByAttributes | kSetupMediaType,
            [](PageSetupRecord& r) {
              // The media type is in the mask, yet no MediaType entry is expected. The PostScript
              // copies the attributes of slot 2 into the dictionary with forall when the printer
              // runs it, so the 8 is room for them rather than a count of the entries written
              // here.
              r.source = 258;
              r.mediaType = 2;
            }),
       psDict(8,
              " dup\ncurrentpagedevice /InputAttributes get dup 2 known\n"
              " {2 get {put dup}forall /InputAttributes <</Priority [2]>> put dup\n"
              "/TraySwitch         false put}{pop pop}ifelse")},
      {"tray with media set", nullptr, nullptr,
       with(kSetupSource | kSetupMediaType | kSetupMediaColor,
            [](PageSetupRecord& r) {
              // Three mask bits make five entries: the tray writes its priority and TraySwitch,
              // and the media type brings MediaWeight along, null here.
              r.source = 257;
              r.mediaType = 2;
              r.mediaColor = 3;
            }),
       psDict(5,
              " dup\n/InputAttributes    <</Priority [1]>> put"
              " dup\n/TraySwitch         false put"
              " dup\n/MediaType          (Heavy 1) put"
              " dup\n/MediaWeight        null put"
              " dup\n/MediaColor         (Ivory) put")},
      {"leading edge none and short", nullptr, nullptr, with(kSetupLeadingEdge, none),
       psDict(1, " dup\n/LeadingEdge        null put")},
      {"leading edge 1", nullptr, nullptr,
       with(kSetupLeadingEdge, [](PageSetupRecord& r) { r.leadingEdge = 1; }),
       psDict(1, " dup\n/LeadingEdge        2 put")},
      {"colour name from an application", nullptr,
       [](PDEV& p) { std::strcpy(p.settings.priv.MediaColorNames[0], "Red (dark\\"); },
       with(kSetupMediaColor, [](PageSetupRecord& r) { r.mediaColor = 8; }),
       psDict(1, " dup\n/MediaColor         (Red \\(dark\\\\) put")},
      {"long-edge duplex", nullptr, nullptr,
       with(kSetupDuplex, [](PageSetupRecord& r) { r.duplex = 2; }),
       psDict(2,
              " dup\n/Duplex             true put"
              " dup\n/Tumble             false put")},
      {"simplex", nullptr, nullptr, with(kSetupDuplex, none),
       psDict(2,
              " dup\n/Duplex             false put"
              " dup\n/Tumble             false put")},
      {"EPS landscape page", nullptr,
       [](PDEV& p) {
         // An EPS job on a landscape page swaps the two sides of the paper: A4's 595 by 842 points
         // is stated as 842 by 595.
         p.epsPrinting = 1;
         p.settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
       },
       with(kSetupPaper, [](PageSetupRecord& r) { r.paper = 9; }),
       psDict(1, " dup\n/PageSize           [842 595] put")},
      {"EPS landscape page, showpage neutralised", nullptr,
       [](PDEV& p) {
         p.epsPrinting = 1;
         // The same page as in the row above, but with showpage neutralised the size keeps its
         // upright order, 595 by 842.
         p.showpageNeutralised = 1;
         p.settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
       },
       with(kSetupPaper, [](PageSetupRecord& r) { r.paper = 9; }),
       psDict(1, " dup\n/PageSize           [595 842] put")},
      {"halftone screen", nullptr,
       [](PDEV& p) {
         // The screen goes out through setscreen with frequency and angle ahead of the spot
         // procedure. As no page-device field is in the mask, no dictionary is opened around it.
         p.settings.priv.ScreenFrequency = 60;
         p.settings.priv.ScreenAngle = 45;
       },
       with(kSetupScreen, none),
       "60 45 {dup 5 mul 8 div mul exch dup mul exch add sqrt 1 exch sub} setscreen\n"},
  };
  for (const Case& c : cases) {
    open("PX-7600PS", kPs, c.edit);
    // Has to run after open, which creates the PDEV these settings are written to.
    if (c.context) c.context(*pdev_);
    EXPECT_TRUE(SameBytes(c.expected, emit(c.rec, 1))) << c.name;
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

TEST_F(PageSetupTest, PostScriptTrayAttributesClearTheCallersPaperAndMedia) {
  open("PX-7600PS", kPs);
  PageSetupRecord r = record(kSetupSourceByAttributes);
  r.source = 258;
  r.paper = 9;
  r.leadingEdge = 0;
  r.mediaType = 2;
  r.mediaColor = 3;
  // Called directly because emit works on a copy, and the changes to the caller's own record are
  // what this test is about.
  ASSERT_EQ(EmitPageSetup(pdev_.get(), &r, 1), 1);
  EXPECT_EQ(r.paper, 0);
  // The neutral value of the leading edge is 2, not 0, since 0 is a real edge.
  EXPECT_EQ(r.leadingEdge, 2);
  EXPECT_EQ(r.mediaType, 0);
  EXPECT_EQ(r.mediaColor, 0);
  // The previous record holds the cleared values too, so the next page is compared with what the
  // printer was told. The source survives the clearing.
  EXPECT_EQ(pdev_->lastPageSetup.paper, 0);
  EXPECT_EQ(pdev_->lastPageSetup.source, 258);
}

TEST_F(PageSetupTest, PostScriptScreenIsSentOnce) {
  open("PX-7600PS", kPs);
  pdev_->settings.priv.ScreenFrequency = 85;
  PageSetupRecord r = record(kSetupScreen | kSetupCopies);
  r.copies = 1;
  // The first call states the screen even though force is 0. The second has it in the mask as
  // well, but just the changed copy count goes out.
  EXPECT_NE(emit(r, 0).find("setscreen"), std::string::npos);
  r.copies = 2;
  EXPECT_TRUE(SameBytes(psDict(1, " dup\n/NumCopies          2 put"), emit(r, 0)));
}

TEST_F(PageSetupTest, PostScriptStackerBreakBetweenStapledRanges) {
  open("PX-7600PS", kPs);
  DevmodeFull& s = pdev_->settings;
  s.pub.dmDefaultSource = 500;
  s.priv.StaplePosition = 8;
  // The first range ends at page 2 and the second starts at page 3, so page 3 is where one stapled
  // set has to end.
  s.priv.PaperRanges[0] = {1, 2, 257, -1, -1, 0, 0, 8, {}, {}};
  s.priv.PaperRanges[1] = {3, 0xFFFF, 258, -1, -1, 0, 0, 8, {}, {}};
  PageSetupRecord r = record(kSetupStaple);
  r.staple = 8;
  pdev_->physicalPages = 1;
  emit(r, 1);
  pdev_->physicalPages = 2;
  // Still inside the first range: an unchanged record gives no output, so the break does not come
  // with each page.
  EXPECT_EQ(emit(r, 0), "");
  pdev_->physicalPages = 3;
  // The record is the same as before; the step from one range to the next alone causes the break,
  // and no dictionary goes with it.
  EXPECT_EQ(emit(r, 0), "\nstbrk\n");
  // The switch suppresses the break, although the job is otherwise as it was.
  s.priv.NoRangeStaple = 1;
  EXPECT_EQ(emit(r, 0), "");
}

TEST_F(PageSetupTest, NupCellsShareTheSideSetup) {
  open("PX-7600PS", kPs);
  PageSetupRecord r = record(kSetupCopies);
  r.copies = 1;
  emit(r, 1);
  // A later cell of a 2-up side: nothing at all, and the previous record is kept.
  pdev_->settings.priv.NupCount = 2;
  pdev_->nupPosition = 2;
  r.copies = 5;
  EXPECT_EQ(emit(r, 0), "");
  // Keeping the old count of 1 matters: had the skipped call stored 5, the change would look as if
  // it had been sent and would be lost.
  EXPECT_EQ(pdev_->lastPageSetup.copies, 1);
  // One page per side with the cell position past 1 (booklet): a change ends the side first.
  pdev_->settings.priv.NupCount = 1;
  // The record still asks for 5 copies against the stored 1. The side is closed with showpage
  // before the dictionary, because setpagedevice would otherwise discard what is already drawn on
  // it.
  EXPECT_TRUE(SameBytes("\nshowpage\n" + psDict(1, " dup\n/NumCopies          5 put"), emit(r, 0)));
  // Ending the side also clears the cell position and moves the side counter on by one.
  EXPECT_EQ(pdev_->nupPosition, 0u);
  EXPECT_EQ(pdev_->duplexSide, 1u);
}

// Broadcast output: each recipient's copy count is spliced in where the count would stand.
TEST_F(PageSetupTest, BroadcastLeavesTheCopyCountToEachRecipient) {
  struct Case {
    const char* name;
    WORD pdl;
    std::string before, after, own;
  } cases[] = {
      {"PJL", kPcl5si, kUel + "@PJL SET QTY = ", "\n" + kPjlEnter + "\x1B&u600D\x1B|x200J",
       "@PJL SET QTY = 1\n"},
      {"PostScript", kPs, "\n2 dict dup\n/NumCopies          ",
       " put dup\n/Collate            true put\nsetpagedevice\n", "/NumCopies          1 put"},
  };
  for (const Case& c : cases) {
    open(c.pdl == kPs ? "PX-7600PS" : "PX-5200", c.pdl);
    pdev_->settings.priv.OutputMode = kOutputModeBroadcast;
    SpoolOpenJob(*pdev_);
    pdev_->output.broadcast = TRUE;
    PageSetupRecord r = record(kSetupCopies | kSetupCollate);
    r.flags = kSetupFlagCollate;
    // The 7 must not appear in the output: the text before it ends right where the number would
    // stand, and the text after it begins just behind that place.
    r.copies = 7;
    ASSERT_EQ(EmitPageSetup(pdev_.get(), &r, 1), 1);
    // What came before the mark went to the job file; the rest waits in the buffer.
    EXPECT_TRUE(pdev_->output.copiesMarked) << c.name;
    // The offset counts the bytes ahead of the gap. For PJL that is the 9 bytes of the universal
    // exit and the 15 of "@PJL SET QTY = ", 24 in all.
    EXPECT_EQ(pdev_->output.copiesOffset, c.before.size()) << c.name;
    EXPECT_TRUE(SameBytes(c.after, take())) << c.name;
    // An extra sheet's own setup keeps its count.
    pdev_->extraSheetInSetup = 1;
    // Cleared by hand, so that a false value after the next call shows that the extra sheet's
    // setup left no mark.
    pdev_->output.copiesMarked = FALSE;
    r.copies = 1;
    EXPECT_NE(emit(r, 1).find(c.own), std::string::npos) << c.name;
    EXPECT_FALSE(pdev_->output.copiesMarked) << c.name;
    // The job is closed while its buffer and context still exist, then the buffer is freed and the
    // context goes last.
    SpoolCloseJob(*pdev_);
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// PCL XL: the PJL block and session at job level, media and BeginPage per page.

const std::string kXlSession =
    "@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;1;1;Comment\n" +
    bytes({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x03,
           0xF8, 0x8F, 0x41, 0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48});
// The size bytes for the paper of xlJob. They stand ahead of the tray and duplex bytes and come
// again with each page that is begun, changed or not.
const std::string kXlLetterMedia = bytes({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x00, 0xF8, 0x25});
const std::string kXlSimplex = bytes({0xC0, 0x00, 0xF8, 0x34});

// Copies and bin become PJL lines in the job-level call. Duplex, source and paper are in the
// record as well but have no bytes there and wait for the page calls.
PageSetupRecord xlJob() {
  PageSetupRecord r = record(kSetupCopies | kSetupBin | kSetupDuplex | kSetupSource | kSetupPaper);
  r.copies = 1;
  r.bin = 257;
  r.source = 258;
  r.paper = 9;
  return r;
}

TEST_F(PageSetupTest, PclXlJobThenPages) {
  open("PX-5200", kXl);
  EXPECT_TRUE(SameBytes(kUel +
                            "@PJL SET COPIES = 1\n"
                            "@PJL SET OUTBIN = FD\n" +
                            kXlSession,
                        emit(xlJob(), 1)));
  // The source of the job-level record is not kept as sent, since no tray has been named yet. With
  // 0 stored, the first page counts as a tray change and names its tray.
  EXPECT_EQ(pdev_->lastPageSetup.source, 0);
  // The first page names its tray; the next identical one only size, duplex and BeginPage.
  EXPECT_TRUE(SameBytes(kXlLetterMedia + bytes({0xC0, 0x05, 0xF8, 0x26}) + kXlSimplex + "\x43",
                        emit(xlJob(), 0)));
  EXPECT_TRUE(SameBytes(kXlLetterMedia + kXlSimplex + "\x43", emit(xlJob(), 0)));
  // Media type and colour travel only when they change.
  PageSetupRecord r = xlJob();
  r.mask |= kSetupMediaType | kSetupMediaColor;
  // The colour goes out ahead of the type. The 05 00 before each name is its length, low byte
  // first, as White and Plain both have five letters.
  r.mediaType = 1;
  r.mediaColor = 2;
  EXPECT_TRUE(SameBytes(kXlLetterMedia + kXlSimplex + bytes({0xC8, 0xC1, 0x05, 0x00}) + "White" +
                            bytes({0xF8, 0x37, 0xC8, 0xC1, 0x05, 0x00}) + "Plain" +
                            bytes({0xF8, 0x27, 0x43}),
                        emit(r, 0)));
  // Size, duplex and the page start are repeated for an unchanged record, while tray and media are
  // left out.
  EXPECT_TRUE(SameBytes(kXlLetterMedia + kXlSimplex + "\x43", emit(r, 0)));
}

TEST_F(PageSetupTest, PclXlPageVariants) {
  const std::string beginPage = "\x43";
  struct Case {
    const char* name;
    std::function<void(ModelDesc&)> edit;
    std::function<void(PDEV&)> context;
    std::function<void(PageSetupRecord&)> change;
    std::string expected;
  } cases[] = {
      {"duplex from the binding", nullptr, [](PDEV& p) { p.settings.priv.DuplexBinding = 1; },
       [](PageSetupRecord& r) { r.mask &= ~kSetupDuplex; },
       kXlLetterMedia + bytes({0xC0, 0x01, 0xF8, 0x35}) + beginPage},
      {"short-edge record", nullptr, nullptr, [](PageSetupRecord& r) { r.duplex = 3; },
       kXlLetterMedia + bytes({0xC0, 0x00, 0xF8, 0x35}) + beginPage},
      {"booklet", nullptr, [](PDEV& p) { p.settings.priv.BookletMode = 1; }, nullptr,
       kXlLetterMedia + bytes({0xC0, 0x00, 0xF8, 0x35}) + beginPage},
      {"booklet, second page of the side", nullptr,
       [](PDEV& p) {
         p.settings.priv.BookletMode = 1;
         // The second page of a booklet side shares the page already begun for the first, so not
         // even the size or another page start may be sent.
         p.sideState = 2;
       },
       nullptr, ""},
      {"custom size", nullptr, nullptr,
       [](PageSetupRecord& r) {
         // The size comes from the chosen block in tenths of a millimetre: 8500 thousandths of an
         // inch are 2159 and 11000 are 2794. Low byte first these are 6F 08 and EA 0A, and the
         // expected bytes hold the longer side first.
         r.paper = kPaperCustom;
         r.leadingEdge = 2;
       },
       bytes({0xC0, 0x00, 0xF8, 0x28, 0xD1, 0xEA, 0x0A, 0x6F, 0x08, 0xF8, 0x2F, 0xC0, 0x02, 0xF8,
              0x30}) +
           kXlSimplex + beginPage},
      {"2-up, first cell", nullptr,
       [](PDEV& p) {
         p.settings.priv.NupCount = 2;
         // The first cell of a 2-up side does begin the page, just as a page with one cell does.
         p.nupPosition = 1;
       },
       nullptr, kXlLetterMedia + kXlSimplex + beginPage},
      {"tray with its own command", [](ModelDesc& m) { m.trays[5].selection[2] = -10; }, nullptr,
       [](PageSetupRecord& r) { r.source = 262; }, "20" + kXlLetterMedia + kXlSimplex + beginPage},
      {"tray change", nullptr, nullptr, [](PageSetupRecord& r) { r.source = 261; },
       kXlLetterMedia + bytes({0xC0, 0x03, 0xF8, 0x26}) + kXlSimplex + beginPage},
  };
  for (const Case& c : cases) {
    open("PX-5200", kXl, c.edit);
    // Gives the custom-size row round inch values, 8.5 by 11, in place of the block that open
    // sets.
    pdev_->chosenBlock.width = 8500;
    pdev_->chosenBlock.height = 11000;
    emit(xlJob(), 1);
    emit(xlJob(), 0);  // the first page, naming the tray
    // Applied after the two calls above, so binding, booklet and N-up settings bear on the
    // measured page alone. In the row that drops the duplex bit, DuplexBinding then supplies the
    // duplex bytes.
    if (c.context) c.context(*pdev_);
    PageSetupRecord r = xlJob();
    if (c.change) c.change(r);
    EXPECT_TRUE(SameBytes(c.expected, emit(r, 0))) << c.name;
    SpoolFreeBuffer(pdev_->output);
    pdev_.reset();
  }
}

}  // namespace
}  // namespace pallux::render
