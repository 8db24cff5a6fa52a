// Job-stream bytes of page begin and end: overlays, per-page image shifts, the PostScript and
// PCL transforms, graphics states, page ends with blank backs, and extra sheets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/pdev.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/page/page_shift.h"
#include "graphics/pclxl/pclxl.h"

namespace pallux::render {
namespace {

// A device context on a bare model whose output stays in its buffer.
class PageTest : public ::testing::Test {
 protected:
  // Baseline for every test: page 1, first cell, simplex, 600 dpi. The printable size must agree
  // with the margins, 8500 - 250 - 250 = 8000 by 11000 - 250 - 250 = 10500, so a test that changes
  // a margin or the orientation adjusts it too.
  void SetUp() override {
    pdev_ = std::make_unique<PDEV>();
    SpoolAllocBuffer(pdev_->output);
    model_ = std::make_shared<ModelDesc>();
    pdev_->model = model_;
    auto& pub = pdev_->settings.pub;
    pub.dmOrientation = DMORIENT_PORTRAIT;
    pub.dmPrintQuality = 600;
    pub.dmDuplex = DMDUP_SIMPLEX;
    // Letter with quarter-inch margins, for the sheet and the application page alike.
    const PaperBlock letter{8500, 11000, 250, 250, 250, 250};
    pdev_->chosenBlock = letter;
    pdev_->paperBlock = letter;
    pdev_->printableWidth = 8000;
    pdev_->printableHeight = 10500;
    pdev_->logicalPages = 1;
    pdev_->nupPosition = 1;
    pdev_->sideState = 1;
    pdev_->sheetPages = 1;
    pdev_->physicalPages = 1;
  }
  void TearDown() override { SpoolFreeBuffer(pdev_->output); }

  void Language(WORD pdl) { pdev_->settings.priv.PdlWord = pdl; }
  // Returns the bytes written since the last call, then empties the buffer by zeroing fill. Text
  // starts after the reserved prefix, and the explicit length keeps any zero bytes.
  std::string Take() {
    const BYTE* p = pdev_->output.buffer + kOutputReserved;
    std::string out(reinterpret_cast<const char*>(p), pdev_->output.fill);
    pdev_->output.fill = 0;
    return out;
  }
  // The block holds the number at offset 0, the kind at 4 and the name from 8, so the parameters
  // are not in storage order. At most 31 name bytes are copied, with shorter names zero-padded.
  void Overlay(std::int32_t kind, std::int32_t number, const char* name) {
    std::uint8_t* block = pdev_->settings.priv.OverlayBlock;
    std::memcpy(block, &number, 4);
    std::memcpy(block + 4, &kind, 4);
    std::strncpy(reinterpret_cast<char*>(block + 8), name, 31);
  }
  // Pages first..last on paper ranges, two-sided when duplex.
  PaperRange& Range(std::uint16_t first, std::uint16_t last, bool duplex) {
    pdev_->settings.pub.dmDefaultSource = 500;
    PaperRange& r = pdev_->settings.priv.PaperRanges[0];
    r.firstPage = first;
    r.lastPage = last;
    r.duplex = duplex ? 1 : 0;
    return r;
  }

  std::unique_ptr<PDEV> pdev_;
  std::shared_ptr<ModelDesc> model_;
};

// ---- Form overlays.

TEST_F(PageTest, NumberedOverlaySelectedOnFirstPageOnly) {
  Language(kPdlWordPcl);
  Overlay(6, 12, "");
  EXPECT_EQ(EmitFormOverlay(pdev_.get()), 1);
  EXPECT_EQ(Take(), "\x1B&f12Y\x1B&f4X");
  // From the second logical page on, the macro number is not sent again, only the operation that
  // follows it.
  pdev_->logicalPages = 2;
  EmitFormOverlay(pdev_.get());
  EXPECT_EQ(Take(), "\x1B&f4X");
  EXPECT_EQ(pdev_->pcl5.drawn.brushInvalid, 1u);
}

TEST_F(PageTest, NamedOverlayAnnouncesNameLengthPlusOperation) {
  Language(kPdlWordPcl);
  Overlay(3, 0, "FORM");
  pdev_->settings.priv.OverlayCallMode = 1;
  EXPECT_EQ(PclEmitOverlayMacroId(pdev_.get()), 1);
  // Each count is the four letters of FORM plus one operation byte, giving 5. The literals are
  // split after \x04 and \x05 because the F of FORM is a hex digit and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(Take(),
            "\x1B&n5W\x04"
            "FORM\x1B&n5W\x05"
            "FORM\x1B&f3X");
}

TEST_F(PageTest, OverlayNoneAndOtherLanguagesWriteNothing) {
  Language(kPdlWordPcl);
  EXPECT_EQ(PclEmitOverlayMacroId(pdev_.get()), 0);
  Language(kPdlWordPclXl);
  Overlay(6, 12, "");
  // The return value is 1 although nothing is written, so it does not tell a caller whether bytes
  // went out.
  EXPECT_EQ(EmitFormOverlay(pdev_.get()), 1);
  EXPECT_EQ(Take(), "");
}

TEST_F(PageTest, OverlayOffOnlyForPclLanguages) {
  Language(kPdlWordPcl);
  PclEmitOverlayOff(pdev_.get());
  EXPECT_EQ(Take(), "\x1B&f5X");
  Language(kPdlWordPs);
  PclEmitOverlayOff(pdev_.get());
  EXPECT_EQ(Take(), "");
}

// ---- Per-page image shift.

TEST_F(PageTest, ZeroShiftsWriteNoTranslate) {
  Language(kPdlWordPs);
  // The range covers page 1, so it is the zero shift, not a missing range, that suppresses the
  // output.
  Range(1, 10, false);
  EmitPageShiftPs(pdev_.get());
  EXPECT_EQ(Take(), "");
}

// Entries 0 and 1 shift the front, 2 and 3 the back. A value of 1270 is one inch, so 72 points,
// and 635 gives 36. Y is negated because PostScript's y axis points up. Physical page 2 is a back
// side, where only x changes sign.
TEST_F(PageTest, PostScriptShiftInPointsAndBackSideMirrorsX) {
  Language(kPdlWordPs);
  PaperRange& r = Range(1, 10, true);
  pdev_->settings.priv.DuplexBinding = 1;
  r.shift[0] = 1270;  // front: 1 inch right, 1/2 inch down
  r.shift[1] = 635;
  r.shift[2] = 1270;  // back: the same
  r.shift[3] = 635;
  EmitPageShiftPs(pdev_.get());
  EXPECT_EQ(Take(), "72 -36 translate\n");
  pdev_->physicalPages = 2;
  EmitPageShiftPs(pdev_.get());
  EXPECT_EQ(Take(), "-72 -36 translate\n");
}

// At 720 decipoints per inch, 1270 becomes 720 and 635 becomes 360. In landscape the two swap
// commands: U takes the y shift unchanged and Z takes the x shift negated.
TEST_F(PageTest, PclShiftInDecipointsTurnsForLandscape) {
  Language(kPdlWordPcl);
  PaperRange& r = Range(1, 10, false);
  r.shift[0] = 1270;
  r.shift[1] = 635;
  EmitPageShiftPcl(pdev_.get());
  EXPECT_EQ(Take(), "\x1B&l720U\x1B&l360Z");
  pdev_->settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
  EmitPageShiftPcl(pdev_.get());
  EXPECT_EQ(Take(), "\x1B&l360U\x1B&l-720Z");
}

TEST_F(PageTest, ShiftUnitConversion) {
  // 254 * 3.937 is 999.998, which rounds to 1000 before the division by 100. Truncating straight
  // away would give 9.
  EXPECT_EQ(PageShiftConvertUnit(254), 10);
  EXPECT_EQ(PageShiftConvertUnit(0), 0);
  EXPECT_EQ(PageShiftConvertUnit(-254), -10);
  EXPECT_EQ(PageShiftConvertUnit(1), 0);  // 3.937 rounds to 4, / 100 truncates to 0
}

// At 600 dpi, 1270 is one inch or 600 dots and 2540 is 1200. Y stays positive here, unlike in the
// PostScript shift.
TEST_F(PageTest, XlShiftInDots) {
  Language(kPdlWordPclXl);
  PaperRange& r = Range(1, 10, false);
  r.shift[0] = 1270;
  r.shift[1] = 2540;
  const PageShift s = XlPageImageShift(*pdev_);
  EXPECT_EQ(s.x, 600);
  EXPECT_EQ(s.y, 1200);
}

// ---- Graphics states.

TEST_F(PageTest, PostScriptGraphicsStates) {
  Language(kPdlWordPs);
  // A non-zero cached style, so the later check for 0 shows that the cache was reset. A restore
  // drops the printer's current font, and a stale cache entry would then be taken as still
  // selected.
  pdev_->ps.drawn.fonts[1].style = 7;
  EmitGraphicsState(pdev_.get(), kGsPageSave);
  EXPECT_EQ(pdev_->docFlags & kDocScreenSent, kDocScreenSent);
  EmitGraphicsState(pdev_.get(), kGsNestedSave);
  EmitGraphicsState(pdev_.get(), kGsNestedRestore);
  EmitGraphicsState(pdev_.get(), kGsPageRestore);
  EXPECT_EQ(Take(), "\nSS\n\ngs\n\ngr\n\nRS\n");
  EXPECT_EQ(pdev_->docFlags & kDocScreenSent, 0);
  EXPECT_EQ(pdev_->ps.drawn.fonts[1].style, 0u);
  // With this flag set, SS is looked up by opening PalluxDict around the call.
  pdev_->fromPdfReader = 1;
  EmitGraphicsState(pdev_.get(), kGsPageSave);
  EXPECT_EQ(Take(), "\nPalluxDict begin SS end\n");
}

TEST_F(PageTest, PclHasNoGraphicsStates) {
  Language(kPdlWordPcl);
  EXPECT_EQ(EmitGraphicsState(pdev_.get(), kGsPageSave), 1);
  EXPECT_EQ(Take(), "");
}

// ---- Page transforms.

TEST_F(PageTest, PostScriptOneUpPortrait) {
  Language(kPdlWordPs);
  // Corner y 10700, a whole multiple of 100; the application page has the same margins.
  pdev_->chosenBlock.top = 300;
  pdev_->paperBlock.top = 300;
  pdev_->printableHeight = 10450;
  EmitPageTransform(pdev_.get(), 0);
  // X is 250 * 600 / 1000 = 150 dots. Y is (11000 - 300) * 600 / 1000 = 6420, converted directly
  // because 10700 is a multiple of 100; going through whole points, 770, would give 6416.667. The
  // closing 1 -1 scale makes y grow downwards.
  EXPECT_EQ(Take(), "\ninitmatrix\n72 600 div dup scale 150 6420 translate 0 rotate 1 -1 scale\n");
  EXPECT_EQ(pdev_->jobPageRotation, 0);
}

// The printable height of 10500 is split into two cells of 5250. The first runs from 250 to 5500
// and the second from 5500 to 10750, so the cells share an edge and the pages fill upwards from
// the bottom.
TEST_F(PageTest, PostScriptTwoUpTurnsAndFillsFromBottomLeft) {
  Language(kPdlWordPs);
  pdev_->settings.priv.NupCount = 2;
  EmitPageTransform(pdev_.get(), 0);
  const std::string first = Take();
  EXPECT_NE(first.find(" translate 90 rotate "), std::string::npos) << first;
  EXPECT_EQ(pdev_->jobPageRotation, 90);
  EXPECT_EQ(pdev_->cell.bottom, 250);
  EXPECT_EQ(pdev_->cell.top, 5500);
  pdev_->nupPosition = 2;
  pdev_->logicalPages = 2;
  EmitPsPageFit(pdev_.get(), 1);
  Take();
  EXPECT_EQ(pdev_->cell.bottom, 5500);
  EXPECT_EQ(pdev_->cell.top, 10750);
}

// A corner that is not a multiple of 100 is first cut to whole points: 10742 * 72 / 1000 is 773.4,
// so 773, and 773 * 600 / 72 is 6441.667 dots.
TEST_F(PageTest, PostScriptFractionalYHasThreeDecimals) {
  Language(kPdlWordPs);
  pdev_->chosenBlock.top = 258;  // corner y 10742
  EmitPageTransform(pdev_.get(), 0);
  // 10742 thousandths: 773 points, 6441.667 dots.
  EXPECT_NE(Take().find("150 6441.667 translate"), std::string::npos);
  pdev_->chosenBlock.top = 250;  // corner y 10750: 774 points, the fraction still written
  EmitPageTransform(pdev_.get(), 0);
  EXPECT_NE(Take().find("150 6450.000 translate"), std::string::npos);
}

TEST_F(PageTest, NegativePrintingSetsTransferOnFirstCell) {
  Language(kPdlWordPs);
  pdev_->settings.priv.NegativePrint = 1;
  EmitPageTransform(pdev_.get(), 0);
  const std::string out = Take();
  // The transfer function maps each gray g to 1 - g, so filling the clip area with gray 1 lays
  // down a black page. The cached brush must follow the setgray, hence the white value checked
  // below.
  EXPECT_NE(out.find("{ 1 exch sub}bind settransfer\n1 setgray clippath fill\n"),
            std::string::npos);
  EXPECT_EQ(pdev_->ps.drawn.brush, 0xFFFFFFu);
}

TEST_F(PageTest, PclLandscapeOrientationAndPictureFrame) {
  Language(kPdlWordPcl);
  pdev_->settings.pub.dmOrientation = DMORIENT_LANDSCAPE;
  // Landscape swaps the printable width and height, while the picture frame below still uses the
  // 8500 page width.
  pdev_->printableWidth = 10500;
  pdev_->printableHeight = 8000;
  EmitPageTransform(pdev_.get(), 0);
  const std::string out = Take();
  // Searching backwards from position 0 makes this a starts-with test: the orientation command
  // must come before everything else.
  EXPECT_EQ(out.rfind("\x1B&l1O", 0), 0u) << out;
  // Picture frame from the page width: 8500 thousandths = 6120 decipoints.
  EXPECT_NE(out.find("\x1B*c6120y0T\x1B%0BIR0,100,100,0;"), std::string::npos);
  EXPECT_NE(out.find("SP1TR0;\x1B%1A"), std::string::npos);
}

TEST_F(PageTest, XlTransformPlacesTopLeftOfCellInDots) {
  Language(kPdlWordPclXl);
  // Cleared first so that the final check cannot pass on a leftover value.
  pdev_->xl.drawn.penInvalid = 0;
  EXPECT_EQ(XlEmitPageTransform(pdev_.get()), 1);
  const std::string got = Take();
  // The same writers by hand: default CTM, origin at the printable area's top left
  // (a quarter inch = 150 dots each way), no turn, scale 1.
  XlSetPageDefaultCtm(pdev_.get());
  // The whole byte strings are compared, so these calls must keep the order the transform uses:
  // default CTM, origin, rotation, scale.
  XlSetPageOrigin(pdev_.get(), 150, 150);
  XlSetPageRotation(pdev_.get(), 0);
  XlSetPageScale(pdev_.get(), 1.0f);
  EXPECT_EQ(got, Take());
  EXPECT_EQ(pdev_->xl.drawn.penInvalid, 1u);
}

// ---- Page end.

TEST_F(PageTest, PostScriptUncountedPageEndWithSystemShowpage) {
  Language(kPdlWordPs);
  model_->graphicsPrefs = kPrefPKaz;
  pdev_->showpageNeutralised = 1;
  EXPECT_EQ(EmitPageEnd(pdev_.get(), 1, 1), 1);
  // The PostScript tries nocountshowpage from the ProcSet and falls back to the systemdict
  // operator both when the resource is absent and when it lacks that name. Each 2 copy keeps the
  // operands for the branch that follows, and the pops clear them when they are not needed.
  EXPECT_EQ(Take(),
            "\n/ovgProcs /ProcSet 2 copy resourcestatus{\n pop pop findresource /nocountshowpage "
            "2 copy known\n {get exec}{pop pop systemdict /showpage get exec}ifelse\n}{pop pop "
            "systemdict /showpage get exec}ifelse\n");
  EXPECT_EQ(pdev_->duplexSide, 1u);
  EXPECT_EQ(pdev_->nupPosition, 0u);
}

// The open clip gsave is closed, but no showpage is sent and the duplex side does not advance,
// since the sheet side is not finished.
TEST_F(PageTest, CellEndOnlyClosesPageState) {
  Language(kPdlWordPs);
  pdev_->ps.clipGsave = 1;
  EmitPageEnd(pdev_.get(), 0, 0);
  EXPECT_EQ(Take(), "\ngrestore\n");
  EXPECT_EQ(pdev_->duplexSide, 0u);
}

TEST_F(PageTest, TwoSidedRangeOfThreePagesGetsBlankBack) {
  struct Case {
    const char* name;
    WORD pdl;
    std::string expected;
  };
  const Case cases[] = {
      {"PostScript", kPdlWordPs, "\nshowpage\n\nshowpage\n"},
      {"Pcl", kPdlWordPcl, "\x0C\x0C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Language(c.pdl);
    pdev_->settings.pub.dmDuplex = DMDUP_VERTICAL;
    // The device is shared by both loop passes, so the side left by the previous language has to
    // be reset.
    pdev_->duplexSide = 0;
    Range(1, 3, true);
    pdev_->physicalPages = 3;
    // Page 3 is a front and the last page of its range, so a second page end follows for the empty
    // back, and the side counter moves from 0 to 2.
    EmitPageEnd(pdev_.get(), 1, 0);
    EXPECT_EQ(Take(), c.expected);
    EXPECT_EQ(pdev_->duplexSide, 2u);
    // Not the range's last page: no blank back.
    pdev_->physicalPages = 2;
    EmitPageEnd(pdev_.get(), 1, 0);
    EXPECT_EQ(Take().size(), c.expected.size() / 2);
  }
}

// Without a model the page end reports 0 instead of reading preferences through a null pointer.
TEST_F(PageTest, NoModelNoPageEnd) {
  pdev_->model.reset();
  EXPECT_EQ(EmitPageEnd(pdev_.get(), 1, 0), 0);
}

// ---- Extra sheets.

TEST_F(PageTest, KindNoneWritesNothing) {
  Language(kPdlWordPs);
  EXPECT_EQ(EmitExtraSheet(pdev_.get(), kSheetNone, -1), 0);
  EXPECT_EQ(EmitExtraSheetEnd(pdev_.get(), kSheetNone, -1), 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(PageTest, UnprintedSlipOnUncountingPclModelGetsBracketedFormFeed) {
  Language(kPdlWordPcl);
  model_->graphicsPrefs = kPrefPKaz;
  pdev_->settings.priv.ExtraSheets[1].printed = 0;
  EXPECT_EQ(EmitExtraSheetEnd(pdev_.get(), kSheetSlip, 0), 1);
  // The form feed sits between the x901J and x900J commands. The model and its preferences stay
  // the same for the banner call below, so the sheet kind alone removes the bracket.
  EXPECT_EQ(Take(), "\x1B|x901J\x0C\x1B|x900J");
  // The banner always counts.
  EmitExtraSheetEnd(pdev_.get(), kSheetBanner, 0);
  EXPECT_EQ(Take(), "\x0C");
}

TEST_F(PageTest, PostScriptSheetCommentKeepsDoublePercent) {
  Language(kPdlWordPs);
  EXPECT_EQ(EmitExtraSheet(pdev_.get(), kSheetFrontCover, -1), 1);
  // Document structuring comments begin with two percent signs. Passing the text through a
  // printf-style format would reduce them to one and leave an ordinary comment.
  EXPECT_EQ(Take().rfind("\n%%Front Cover sheet\n", 0), 0u);
  EXPECT_EQ(pdev_->extraSheetInSetup, 1u);
}

}  // namespace
}  // namespace pallux::render
