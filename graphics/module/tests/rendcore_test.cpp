// rendcore.so as the engine sees it: the exports, the entry-point table, device contexts on the
// sample models and the capabilities they report.
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/engine_internal.h"
#include "platform/spooler/winspool.h"
#include "rendcore_fixture.h"
#include "tests/support/temp_root.h"

namespace pallux::render::testing {
namespace {

// The last error expected when an enable is refused for its engine version or its record size.
constexpr DWORD kBadDriverLevel = 119;

// Each failing row breaks one condition. A size of 3 is one byte short of a DWORD, a missing
// buffer counts as too small even with size 4, and query 2 is an invalid parameter, not a buffer
// problem.
TEST_F(RendcoreTest, QueryDriverInfoAnswersOnlyTheUserModeQuery) {
  struct Row {
    const char* name;
    DWORD query;
    DWORD size;
    bool withBuffer;
    BOOL result;
    DWORD error;
  };
  const Row rows[] = {
      {"user mode, room for a DWORD", DRVQUERY_USERMODE, 4, true, TRUE, 0},
      {"user mode, room too small", DRVQUERY_USERMODE, 3, true, FALSE, ERROR_INSUFFICIENT_BUFFER},
      {"user mode, no buffer", DRVQUERY_USERMODE, 4, false, FALSE, ERROR_INSUFFICIENT_BUFFER},
      {"another query", 2, 4, true, FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The marker shows whether the driver wrote the answer: a successful query must replace it
    // with 1.
    DWORD value = 0xDEAD;
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_EQ(query_(row.query, row.withBuffer ? &value : nullptr, row.size, &needed), row.result);
    if (row.result) {
      EXPECT_EQ(value, 1u);
    } else {
      EXPECT_EQ(GetLastError(), row.error);
    }
    // The needed size is expected on the failing rows too, so a caller can ask without a buffer
    // first and then provide 4 bytes. For the other query it is left unchecked.
    if (row.query == DRVQUERY_USERMODE) {
      EXPECT_EQ(needed, 4u);
    }
  }
}

// The fixture has already enabled the driver, so these calls use a record of their own and leave
// data_ alone. Eleven bytes cannot hold the record's two ULONGs and its pointer. The zero count
// and null pointer at the end show that a refused call hands over no table.
TEST_F(RendcoreTest, EnableDriverRefusesOldEnginesAndShortRecords) {
  DRVENABLEDATA data{};
  SetLastError(0);
  EXPECT_FALSE(enableDriver_(0x10000, sizeof(data), &data));
  EXPECT_EQ(GetLastError(), kBadDriverLevel);
  SetLastError(0);
  EXPECT_FALSE(enableDriver_(ENGINE_DDI_VERSION, 11, &data));
  EXPECT_EQ(GetLastError(), kBadDriverLevel);
  EXPECT_EQ(data.c, 0u);
  EXPECT_EQ(data.pdrvfn, nullptr);
}

TEST_F(RendcoreTest, EnableDriverHandsOverTheTwentyEightEntryPoints) {
  EXPECT_EQ(data_.iDriverVersion, 0x20000u);
  ASSERT_EQ(data_.c, 28u);
  const std::set<ULONG> expected = {0,  1,  7,  2,  3,  4,  19, 23, 14, 35, 34, 33, 18, 20,
                                    26, 27, 28, 32, 15, 16, 12, 24, 37, 53, 47, 57, 58, 13};
  // A set drops duplicates. With the count fixed at 28 and 28 different indexes expected, an index
  // listed twice would leave this set too small and fail the comparison.
  std::set<ULONG> got;
  for (ULONG i = 0; i < data_.c; ++i) {
    EXPECT_NE(data_.pdrvfn[i].pfn, nullptr) << "index " << data_.pdrvfn[i].iFunc;
    got.insert(data_.pdrvfn[i].iFunc);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(RendcoreTest, DeviceContextOnAPcl5ModelReportsItsLetterPage) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  Enabled e = enablePdev(printer);
  ASSERT_NE(e.handle, nullptr) << GetLastError();
  const PDEV* pdev = e.pdev();
  EXPECT_EQ(pdev->tag, kPdevTag);
  EXPECT_EQ(pdev->signature, kPdevSignature);
  EXPECT_STREQ(pdev->printerName, "Office 5200");
  EXPECT_EQ(pdev->hdev, e.hdev);
  EXPECT_EQ(pdev->settings.priv.PdlWord, kPdlWordPcl);
  EXPECT_EQ(pdev->settings.pub.dmPaperSize, 1);
  // Printable sizes are in thousandths of an inch, and the pixel sizes expected further down
  // follow from them at 600 dpi: 8000 * 600 / 1000 = 4800 and 10600 * 600 / 1000 = 6360.
  EXPECT_EQ(pdev->printableWidth, 8000);
  EXPECT_EQ(pdev->printableHeight, 10600);
  EXPECT_EQ(pdev->workingResolution, 600);
  EXPECT_EQ(pdev->portCount, 1u);
  EXPECT_NE(pdev->output.buffer, nullptr);
  EXPECT_EQ(pdev->output.channel, 1u);

  const GDIINFO& g = e.gdi;
  EXPECT_EQ(g.ulVersion, 0x400u);
  EXPECT_EQ(g.ulTechnology, 2u);
  EXPECT_EQ(g.cBitsPixel, 1u);
  EXPECT_EQ(g.ulNumColors, 256u);
  EXPECT_EQ(g.flTextCaps, 0x1807u);
  EXPECT_EQ(g.denStyleStep, 24);
  // The diagonal of a square of 600 by 600 pixels: 600 * 1.41421 = 848.5, expected as 848.
  EXPECT_EQ(g.ulAspectXY, 848u);
  EXPECT_EQ(g.ulLogPixelsX, 600u);
  EXPECT_EQ(g.ulLogPixelsY, 600u);
  EXPECT_EQ(g.ulHorzRes, 4800u);
  EXPECT_EQ(g.ulVertRes, 6360u);
  // The printable size in whole millimetres: 8.0 inches * 25.4 = 203.2 and 10.6 inches * 25.4 =
  // 269.2.
  EXPECT_EQ(g.ulHorzSize, 203u);
  EXPECT_EQ(g.ulVertSize, 269u);
  // The whole sheet, 8.5 by 11 inches at 600 dpi. It is 5100 - 4800 = 300 pixels wider than the
  // printable area and 6600 - 6360 = 240 taller. Half of each is the offset at the left and top,
  // 150 and 120.
  EXPECT_EQ(g.szlPhysSize.cx, 5100);
  EXPECT_EQ(g.szlPhysSize.cy, 6600);
  EXPECT_EQ(g.ptlPhysOffset.x, 150);
  EXPECT_EQ(g.ptlPhysOffset.y, 120);
  EXPECT_EQ(g.ulPanningHorzRes, 4800u);
  EXPECT_EQ(g.ulHTOutputFormat, HT_FORMAT_1BPP);
  EXPECT_EQ(g.flHTFlags, HT_FLAG_HAS_BLACK_DYE);
  EXPECT_EQ(g.ulHTPatternSize, 7u);
  EXPECT_EQ(g.ciDevice.Cyan.Y, 65535);
  EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 129);

  EXPECT_EQ(e.devInfo.flGraphicsCaps, 0x201Fu);
  EXPECT_EQ(e.devInfo.iDitherFormat, BMF_24BPP);
  EXPECT_EQ(e.devInfo.cxDither, 0);
  EXPECT_NE(e.devInfo.hpalDefault, nullptr);
  disablePdev(e);
}

TEST_F(RendcoreTest, CapabilitiesFollowOrientationScaleAndApplication) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  struct Row {
    const char* name;
    SHORT orientation;
    SHORT scale;
    const char* appPath;
    ULONG logPixels, horzRes, vertRes, horzSize;
    LONG physX, physY, offsetX, offsetY;
    SHORT rotation;
  };
  // At scale 50 the logical resolution is 600 * 50 / 100 = 300, so the same 4800 pixels span 16
  // inches, or 406 mm. Sheet size and offsets stay in device pixels and do not change with the
  // scale. The PDF reader row asks for the same scale but must give the numbers of the plain
  // portrait row.
  const Row rows[] = {
      {"portrait", 1, 100, "", 600, 4800, 6360, 203, 5100, 6600, 150, 120, 0},
      // Landscape: the page turns, the left offset is the bottom margin and the top the left.
      {"landscape", 2, 100, "", 600, 6360, 4800, 269, 6600, 5100, 120, 150, 90},
      // Half scale: half the logical resolution over twice the printable size.
      {"scale 50", 1, 50, "", 300, 4800, 6360, 406, 5100, 6600, 150, 120, 0},
      // A PDF reader's job is not scaled by the driver.
      {"PDF reader", 1, 50, "C:\\Program Files\\Reader\\ACROEX32.EXE", 600, 4800, 6360, 203, 5100,
       6600, 150, 120, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh defaults for each row, so that no orientation, scale or path is left over from the row
    // before.
    auto settings = defaults(printer, "Office 5200");
    settings->pub.dmOrientation = row.orientation;
    settings->pub.dmScale = row.scale;
    // Copying one byte less than the field leaves its last byte alone. strncpy fills the space
    // after a shorter path with zeros, so the empty path of the first rows clears the field.
    std::strncpy(settings->priv.AppPath, row.appPath, sizeof(settings->priv.AppPath) - 1);
    Enabled e = enablePdev(printer, settings.get());
    ASSERT_NE(e.handle, nullptr);
    EXPECT_EQ(e.gdi.ulLogPixelsX, row.logPixels);
    EXPECT_EQ(e.gdi.ulHorzRes, row.horzRes);
    EXPECT_EQ(e.gdi.ulVertRes, row.vertRes);
    EXPECT_EQ(e.gdi.ulHorzSize, row.horzSize);
    EXPECT_EQ(e.gdi.szlPhysSize.cx, row.physX);
    EXPECT_EQ(e.gdi.szlPhysSize.cy, row.physY);
    EXPECT_EQ(e.gdi.ptlPhysOffset.x, row.offsetX);
    EXPECT_EQ(e.gdi.ptlPhysOffset.y, row.offsetY);
    EXPECT_EQ(e.pdev()->rotation, row.rotation);
    disablePdev(e);
  }
}

TEST_F(RendcoreTest, PostScriptModelAnnouncesGrayHalftoneAndPassThrough) {
  HANDLE printer = addDriverPrinter("Studio 7600", "PX-7600PS");
  Enabled e = enablePdev(printer);
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(e.pdev()->settings.priv.PdlWord, kPdlWordPs);
  EXPECT_EQ(e.gdi.flTextCaps, 0x19F7u);
  EXPECT_EQ(e.gdi.ulHTOutputFormat, HT_FORMAT_32BPP);
  // Letter with margins of 160 on every side.
  EXPECT_EQ(e.gdi.ulHorzRes, 8180u * 600 / 1000);
  // Letter is 8500 by 11000 thousandths of an inch. Taking 160 off both sides leaves 8180 and
  // 10680, which at 600 dpi give 4908 and 6408 pixels.
  EXPECT_EQ(e.gdi.ulVertRes, 10680u * 600 / 1000);
  // Pass-through is allowed unless the printer data says otherwise.
  EXPECT_EQ(e.pdev()->passThrough.AllowPostScriptPassThrough, 1u);
  disablePdev(e);

  // The setting is checked in the context's own record, so a new context is enabled after the
  // change. The same printer gave 1 before and must now give 0.
  setDword(printer, "LogicalPrinter", "AllowPostScriptPassThrough", 0);
  e = enablePdev(printer);
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(e.pdev()->passThrough.AllowPostScriptPassThrough, 0u);
  disablePdev(e);

  // Gamma from the printer data makes the halftone output 1 bit per pixel.
  auto settings = defaults(printer, "Studio 7600");
  settings->priv.GammaFromPrinterData = 1;
  e = enablePdev(printer, settings.get());
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(e.gdi.ulHTOutputFormat, HT_FORMAT_1BPP);
  disablePdev(e);
}

TEST_F(RendcoreTest, PrintQualityOutsideTheModelBecomesItsFirstResolution) {
  HANDLE printer = addDriverPrinter("Desk 1000", "PX-1000");
  auto settings = defaults(printer, "Desk 1000");
  // Both directions ask for 1200. The context must hold 600 in its own settings and its working
  // resolution, and report 600 dpi to the engine, so that all three agree.
  settings->pub.dmPrintQuality = 1200;
  settings->pub.dmYResolution = 1200;
  Enabled e = enablePdev(printer, settings.get());
  ASSERT_NE(e.handle, nullptr);
  EXPECT_EQ(e.pdev()->settings.pub.dmPrintQuality, 600);
  EXPECT_EQ(e.pdev()->workingResolution, 600);
  EXPECT_EQ(e.gdi.ulLogPixelsX, 600u);
  disablePdev(e);
}

TEST_F(RendcoreTest, PrinterNamePortCountAndApplicationQuirks) {
  std::string target = driverFolder() + "pooled.prn";
  // One port is registered under the whole comma-separated name, and the printer is then added on
  // it. The context must count the three names in that text, where the plain "FILE:" port of the
  // other tests counts as one.
  ASSERT_EQ(pallux::spooler::addPort("LPT1:,LPT2:,FILE:", "Local Port", target), 0u);
  HANDLE printer = addDriverPrinter("Pooled", "PX-5200", "LPT1:,LPT2:,FILE:");
  struct Row {
    const char* appPath;
    DWORD pdfReader;
    DWORD pageLayout;
  };
  // These rows fix how an application is recognised from its path. Upper and lower case both
  // match, and so does a bare name with no folder or extension. A folder called Acrobat does not
  // make word.exe a PDF reader. PM65J.EXE sets the page layout flag, while pm7.exe sets neither.
  const Row rows[] = {
      {"C:\\Apps\\ACROEX32.EXE", 1, 0},
      {"C:\\Apps\\acrord32.exe", 1, 0},
      {"Acrobat", 1, 0},
      {"C:\\pm\\PM65J.EXE", 0, 1},
      {"C:\\pm\\pm7.exe", 0, 0},
      {"C:\\Acrobat\\word.exe", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.appPath);
    auto settings = defaults(printer, "Pooled");
    std::strncpy(settings->priv.AppPath, row.appPath, sizeof(settings->priv.AppPath) - 1);
    // The size includes the terminating zero, so the field reads as exactly "Another", whatever
    // the defaults had put there. The context must replace it with the name of the printer it was
    // enabled for.
    std::memcpy(settings->priv.PrinterName, u"Another", sizeof(u"Another"));
    Enabled e = enablePdev(printer, settings.get());
    ASSERT_NE(e.handle, nullptr);
    EXPECT_EQ(std::u16string(e.pdev()->settings.priv.PrinterName), u"Pooled");
    EXPECT_EQ(e.pdev()->portCount, 3u);
    EXPECT_EQ(e.pdev()->fromPdfReader, row.pdfReader);
    EXPECT_EQ(e.pdev()->fromPageLayout, row.pageLayout);
    disablePdev(e);
  }
}

TEST_F(RendcoreTest, SurfaceIsADeviceSurfaceOrABandedBitmap) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  // Live objects are counted before the first pass and again after the last. A surface or palette
  // that outlives its context in either mode would leave the second count higher.
  const std::size_t surfacesBefore = pallux::engine::liveSurfaces();
  const std::size_t palettesBefore = pallux::engine::livePalettes();
  auto enableSurface = entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  auto disableSurface = entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface);

  for (int raster : {0, 1}) {
    SCOPED_TRACE(raster ? "raster" : "vector");
    auto settings = defaults(printer, "Office 5200");
    // The one setting that differs between the two passes. The graphics capabilities, dither
    // format and cell size, surface type and banding checked below must all follow from it, while
    // the hooks and the surface size stay the same.
    settings->priv.RasterMode = static_cast<std::uint16_t>(raster);
    Enabled e = enablePdev(printer, settings.get());
    ASSERT_NE(e.handle, nullptr);
    EXPECT_EQ(e.devInfo.flGraphicsCaps, raster ? 0x242Fu : 0x201Fu);
    EXPECT_EQ(e.devInfo.iDitherFormat, raster ? BMF_1BPP : BMF_24BPP);
    EXPECT_EQ(e.devInfo.cxDither, raster ? 16 : 0);

    HSURF surface = enableSurface(e.handle);
    ASSERT_NE(surface, nullptr);
    pallux::engine::SurfaceState state = pallux::engine::surfaceState(surface);
    EXPECT_TRUE(state.valid);
    EXPECT_EQ(state.hdev, e.hdev);
    EXPECT_EQ(state.hooks, 0x4EBu);
    EXPECT_EQ(state.banding, raster == 1);
    SURFOBJ* so = EngLockSurface(surface);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->sizlBitmap.cx, 4800);
    EXPECT_EQ(so->sizlBitmap.cy, 6360);
    if (raster) {
      EXPECT_EQ(so->iType, STYPE_BITMAP);
      EXPECT_EQ(so->iBitmapFormat, BMF_1BPP);
      // 4800 one-bit pixels take 4800 / 8 = 600 bytes, already a multiple of four, so a row needs
      // no padding. The positive sign means that rows run downwards in memory.
      EXPECT_EQ(so->lDelta, 600);  // 4800 bits, top-down
    } else {
      EXPECT_EQ(so->iType, STYPE_DEVICE);
    }
    EngUnlockSurface(so);
    // Teardown runs in reverse: unlock, disable the surface, then disable the context. The check
    // that the context has dropped its surface must come before disablePdev, which clears e.
    disableSurface(e.handle);
    EXPECT_EQ(e.pdev()->surface, nullptr);
    disablePdev(e);
  }
  EXPECT_EQ(pallux::engine::liveSurfaces(), surfacesBefore);
  EXPECT_EQ(pallux::engine::livePalettes(), palettesBefore);
}

// Calls the entry points that take a context with ones that must be refused, passed either
// directly or in the dhpdev field of a surface. Each must fail in its own way and set
// ERROR_INVALID_PARAMETER, and the live context must come through intact.
TEST_F(RendcoreTest, EveryEntryPointRefusesAContextThatIsNotValid) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  Enabled live = enablePdev(printer);
  ASSERT_NE(live.handle, nullptr);

  // Each call gives true when the entry point failed as its type allows.
  using Call = std::function<bool(DHPDEV, SURFOBJ*)>;
  // Each call is offered the bad context in both forms and uses the one its entry point takes.
  // Most other arguments are null or zero, so the context has to be refused before any of them is
  // used.
  const std::pair<ULONG, Call> calls[] = {
      {INDEX_DrvCompletePDEV,
       [&](DHPDEV p, SURFOBJ*) {
         // This entry point returns nothing, so the lambda reports true and only the last error
         // shows the refusal. The null device matters when the handle is the live one: if it were
         // stored, the hdev check after the loop would fail.
         entry<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(p, nullptr);
         return true;
       }},
      {INDEX_DrvResetPDEV,
       [&](DHPDEV p, SURFOBJ*) {
         auto reset = entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
         // The bad context is tried as the old one and as the new one, since a reset takes two and
         // must check both. When the signature is overwritten, both arguments are the same handle.
         return !reset(p, live.handle) && !reset(live.handle, p);
       }},
      {INDEX_DrvDisablePDEV,
       [&](DHPDEV p, SURFOBJ*) {
         // In the overwritten case this is the live context itself. If the call were not refused,
         // the calls after it would run on a context already disabled.
         entry<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(p);
         return true;
       }},
      {INDEX_DrvEnableSurface,
       [&](DHPDEV p, SURFOBJ*) {
         return entry<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(p) == nullptr;
       }},
      {INDEX_DrvDisableSurface,
       [&](DHPDEV p, SURFOBJ*) {
         entry<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(p);
         return true;
       }},
      {INDEX_DrvCopyBits,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
         return !entry<F>(INDEX_DrvCopyBits)(s, nullptr, nullptr, nullptr, nullptr, nullptr);
       }},
      {INDEX_DrvTextOut,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                            BRUSHOBJ*, POINTL*, MIX);
         return !entry<F>(INDEX_DrvTextOut)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, 0);
       }},
      {INDEX_DrvStrokePath,
       [&](DHPDEV, SURFOBJ* s) {
         using F =
             BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
         return !entry<F>(INDEX_DrvStrokePath)(s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, 0);
       }},
      {INDEX_DrvStartDoc,
       [&](DHPDEV, SURFOBJ* s) {
         char16_t name[] = u"doc";
         return !entry<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(s, name, 1);
       }},
      {INDEX_DrvEndDoc,
       [&](DHPDEV, SURFOBJ* s) { return !entry<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(s, 0); }},
      {INDEX_DrvStartPage,
       [&](DHPDEV, SURFOBJ* s) { return !entry<PFN_DrvStartPage>(INDEX_DrvStartPage)(s); }},
      {INDEX_DrvBitBlt,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*,
                            POINTL*, BRUSHOBJ*, POINTL*, ROP4);
         return !entry<F>(INDEX_DrvBitBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0xCCCC);
       }},
      {INDEX_DrvStretchBlt,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                            POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
         return !entry<F>(INDEX_DrvStretchBlt)(s, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, 0);
       }},
      {INDEX_DrvQueryFont,
       [&](DHPDEV p, SURFOBJ*) {
         using F = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
         ULONG_PTR id = 0;
         return entry<F>(INDEX_DrvQueryFont)(p, 0, 1, &id) == nullptr;
       }},
      {INDEX_DrvQueryFontTree,
       [&](DHPDEV p, SURFOBJ*) {
         using F = PVOID (*)(DHPDEV, ULONG_PTR, ULONG, ULONG, ULONG_PTR*);
         ULONG_PTR id = 0;
         return entry<F>(INDEX_DrvQueryFontTree)(p, 0, 1, 1, &id) == nullptr;
       }},
      {INDEX_DrvQueryFontData,
       [&](DHPDEV p, SURFOBJ*) {
         using F = LONG (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG);
         // Failure is -1 here, not zero or null, so the result is compared with that value.
         return entry<F>(INDEX_DrvQueryFontData)(p, nullptr, 1, 0, nullptr, nullptr, 0) == -1;
       }},
      {INDEX_DrvSendPage,
       [&](DHPDEV, SURFOBJ* s) { return !entry<PFN_DrvSendPage>(INDEX_DrvSendPage)(s); }},
      {INDEX_DrvFillPath,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
         return !entry<F>(INDEX_DrvFillPath)(s, nullptr, nullptr, nullptr, nullptr, 0, 0);
       }},
      {INDEX_DrvStrokeAndFillPath,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                            BRUSHOBJ*, POINTL*, MIX, FLONG);
         return !entry<F>(INDEX_DrvStrokeAndFillPath)(s, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, 0, 0);
       }},
      {INDEX_DrvRealizeBrush,
       [&](DHPDEV, SURFOBJ* s) {
         using F = BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG);
         // The brush comes first in this signature, so the surface that carries the context goes
         // in second place.
         return !entry<F>(INDEX_DrvRealizeBrush)(nullptr, s, nullptr, nullptr, nullptr, 0);
       }},
      {INDEX_DrvEscape,
       [&](DHPDEV, SURFOBJ* s) {
         return entry<PFN_DrvEscape>(INDEX_DrvEscape)(s, 67, 0, nullptr, 0, nullptr) == 0;
       }},
      {INDEX_DrvGetGlyphMode,
       [&](DHPDEV p, SURFOBJ*) {
         using F = ULONG (*)(DHPDEV, FONTOBJ*);
         return entry<F>(INDEX_DrvGetGlyphMode)(p, nullptr) == 0;
       }},
      {INDEX_DrvQueryAdvanceWidths,
       [&](DHPDEV p, SURFOBJ*) {
         using F = BOOL (*)(DHPDEV, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG);
         return !entry<F>(INDEX_DrvQueryAdvanceWidths)(p, nullptr, 0, nullptr, nullptr, 0);
       }},
      {INDEX_DrvFontManagement,
       [&](DHPDEV, SURFOBJ* s) {
         using F = ULONG (*)(SURFOBJ*, FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
         return entry<F>(INDEX_DrvFontManagement)(s, nullptr, 1, 0, nullptr, 0, nullptr) == 0;
       }},
      {INDEX_DrvStartBanding,
       [&](DHPDEV, SURFOBJ* s) {
         POINTL origin{};
         return !entry<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(s, &origin);
       }},
      {INDEX_DrvNextBand,
       [&](DHPDEV, SURFOBJ* s) {
         POINTL origin{};
         return !entry<PFN_DrvNextBand>(INDEX_DrvNextBand)(s, &origin);
       }},
      {INDEX_DrvDitherColor,
       [&](DHPDEV p, SURFOBJ*) {
         using F = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);
         ULONG dither[8] = {};
         return entry<F>(INDEX_DrvDitherColor)(p, 0, 0x808080, dither) == 0;
       }},
  };
  EXPECT_EQ(std::size(calls), 27u);  // every entry point but the enable, which takes no context

  PDEV* pdev = live.pdev();
  // A block of the record's size that was never a context, a live context whose signature was
  // overwritten, and no context at all.
  auto stranger = std::make_unique<PDEV>();
  // The block carries the right signature on purpose: a matching signature alone must not be
  // enough for the driver to accept it.
  stranger->signature = kPdevSignature;
  struct Case {
    const char* name;
    DHPDEV handle;
    bool breakSignature;
  };
  const Case cases[] = {
      {"null", nullptr, false},
      {"not a context of this driver", reinterpret_cast<DHPDEV>(stranger.get()), false},
      {"signature overwritten", live.handle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handle is still the one the driver gave out, so the damaged signature is the only reason
    // left to refuse it.
    if (c.breakSignature) pdev->signature = 0x12345678;
    SURFOBJ surface{};
    surface.dhpdev = c.handle;
    for (const auto& [index, call] : calls) {
      SCOPED_TRACE(index);
      // Cleared before each call, so an error left by one entry point cannot pass for the refusal
      // of the next.
      SetLastError(0);
      // In the null case the surface pointer itself is null. In the others a surface record is
      // passed whose dhpdev holds the bad handle.
      EXPECT_TRUE(call(c.handle, c.handle == nullptr ? nullptr : &surface));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Put back before the code below uses the context again, since the driver refuses it without
    // its signature, even in disablePdev.
    pdev->signature = kPdevSignature;
  }
  // The live context survived every refused call.
  EXPECT_EQ(pdev->hdev, live.hdev);
  SetLastError(0);
  using Dither = ULONG (*)(DHPDEV, ULONG, ULONG, ULONG*);
  // The entry point that had to return 0 for each bad context returns 2 for the live one, even
  // with no output array, so the refusals came from the context and not from the call.
  EXPECT_EQ(entry<Dither>(INDEX_DrvDitherColor)(live.handle, 0, 0, nullptr), 2u);
  disablePdev(live);
}

TEST_F(RendcoreTest, TextAndFontEntryPointsAnswerThroughTheTable) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  Enabled e = enablePdev(printer);
  ASSERT_NE(e.handle, nullptr);
  SURFOBJ surface{};
  // The other fields stay zero, as the context is all this surface has to supply. With a valid
  // context in place, the refusal below has to come from the missing string and font.
  surface.dhpdev = e.handle;
  // A text call without its string or font is refused.
  SetLastError(0);
  using TextOut = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                           BRUSHOBJ*, POINTL*, MIX);
  EXPECT_FALSE(entry<TextOut>(INDEX_DrvTextOut)(&surface, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Glyphs come as bitmaps; the sample model's eleven resident fonts (from its resource library)
  // are faces 1 to 11, in the order of their names in the model description: "@Gothic" (the
  // vertical Japanese face) first, then "ArialMT".
  using GlyphMode = ULONG (*)(DHPDEV, FONTOBJ*);
  EXPECT_EQ(entry<GlyphMode>(INDEX_DrvGetGlyphMode)(e.handle, nullptr), FO_GLYPHBITS);
  using QueryFont = IFIMETRICS* (*)(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR*);
  // Starts at 1 so that the 0 expected after the first query proves the driver wrote it.
  ULONG_PTR id = 1;
  // The family name is stored as a distance in bytes from the start of the metrics, so the pointer
  // is moved as a byte pointer and only then read as UTF-16 text.
  const auto family = [](const IFIMETRICS* ifi) {
    return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) +
                                                            ifi->dpwszFamilyName));
  };
  const IFIMETRICS* first = entry<QueryFont>(INDEX_DrvQueryFont)(e.handle, 0, 1, &id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(family(first).substr(0, 1), u"@");
  const IFIMETRICS* second = entry<QueryFont>(INDEX_DrvQueryFont)(e.handle, 0, 2, &id);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(family(second), u"ArialMT");
  EXPECT_NE(entry<QueryFont>(INDEX_DrvQueryFont)(e.handle, 0, 11, &id), nullptr);
  // Faces are numbered from 1, so 11 is the last that answers and 12 is the first past the end.
  EXPECT_EQ(entry<QueryFont>(INDEX_DrvQueryFont)(e.handle, 0, 12, &id), nullptr);
  disablePdev(e);
}

TEST_F(RendcoreTest, EnableFailsCleanlyWithoutAModel) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  auto settings = defaults(printer, "Office 5200");
  HANDLE closed = nullptr;
  char name[] = "Office 5200";
  ASSERT_TRUE(OpenPrinterA(name, &closed, nullptr));
  // Closing the handle at once leaves a value that is not null but no longer stands for an open
  // printer, the second bad handle tried below.
  ASSERT_TRUE(ClosePrinter(closed));
  const std::size_t palettesBefore = pallux::engine::livePalettes();
  // No printer to ask for its name gives no model, with or without settings.
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), closed}) {
    for (DevmodeFull* dm : {static_cast<DevmodeFull*>(nullptr), settings.get()}) {
      SCOPED_TRACE(dm == nullptr ? "without settings" : "with settings");
      // On failure enablePdev has already deleted the device, so this loop has nothing to disable.
      Enabled e = enablePdev(handle, dm);
      EXPECT_EQ(e.handle, nullptr);
    }
  }
  // Two handles, each with and without settings, make four failed enables, and together they must
  // leave no palette behind.
  EXPECT_EQ(pallux::engine::livePalettes(), palettesBefore);
  // The driver still works for a good printer.
  Enabled e = enablePdev(printer, settings.get());
  EXPECT_NE(e.handle, nullptr);
  disablePdev(e);
}

TEST_F(RendcoreTest, DisableDriverUnbindsCfgstoreAndALaterEnableBindsItAgain) {
  HANDLE good = addDriverPrinter("Office 5200", "PX-5200");
  // A printer whose driver folder holds no cfgstore.so can only work once cfgstore is bound.
  HANDLE elsewhere = addDriverPrinter("Elsewhere", "PX-5200", "FILE:", driverFolder() + "lonely");

  // Restarts the driver so that no device context has been enabled since. The failure that follows
  // then shows that enabling the driver does not bind cfgstore by itself.
  disableDriver();
  enableDriver();
  Enabled e = enablePdev(elsewhere);
  EXPECT_EQ(e.handle, nullptr) << "cfgstore was bound before any device context";

  Enabled first = enablePdev(good);
  ASSERT_NE(first.handle, nullptr);
  // The same printer that failed a moment ago now works, because the context on the good printer
  // has bound cfgstore for the whole process.
  Enabled second = enablePdev(elsewhere);
  EXPECT_NE(second.handle, nullptr) << "the binding is made once per process";
  disablePdev(second);
  disablePdev(first);

  // Both contexts are gone before the driver is disabled. The printer without cfgstore must then
  // fail again, which shows the binding was dropped, and the good one must bind it anew.
  disableDriver();
  enableDriver();
  e = enablePdev(elsewhere);
  EXPECT_EQ(e.handle, nullptr) << "driver disable left cfgstore bound";
  e = enablePdev(good);
  ASSERT_NE(e.handle, nullptr) << "cfgstore was not bound again";
  disablePdev(e);
}

TEST_F(RendcoreTest, ResetCarriesTheJobOver) {
  HANDLE printer = addDriverPrinter("Office 5200", "PX-5200");
  Enabled before = enablePdev(printer);
  Enabled after = enablePdev(printer);
  ASSERT_NE(before.handle, nullptr);
  ASSERT_NE(after.handle, nullptr);
  PDEV* from = before.pdev();
  PDEV* to = after.pdev();
  // The job's state is written straight into the old context instead of printing a document, with
  // values easy to recognise in the new one after the reset.
  from->docFlags = kDocStarted | kDocProcSetSent;
  from->sheetPages = 3;
  from->logicalPages = 5;
  from->jobNumber = 42;
  from->pageFlags = kPageStarted;
  from->documentName = u"Quarterly report";
  from->extraSheets = std::make_unique<BYTE[]>(8);
  from->extraSheetCount = 2;
  from->output.channel = 2;
  std::memcpy(from->escape65, "block", 5);
  from->gammaTable[10] = 99;  // the job's tone curve, loaded at its start

  ASSERT_TRUE(entry<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(before.handle, after.handle));
  // The new context takes over both flags and gains a third that marks the job as carried over, so
  // the result is not a plain copy of the old flags.
  EXPECT_EQ(to->docFlags, kDocStarted | kDocProcSetSent | kDocCarriedOver);
  EXPECT_EQ(to->sheetPages, 3u);
  EXPECT_EQ(to->logicalPages, 5u);
  EXPECT_EQ(to->jobNumber, 42u);
  EXPECT_EQ(to->pageFlags, kPageStarted);
  EXPECT_EQ(to->documentName, u"Quarterly report");
  EXPECT_EQ(from->documentName, u"Quarterly report");  // a copy
  EXPECT_NE(to->extraSheets, nullptr);
  EXPECT_EQ(from->extraSheets, nullptr);  // moved
  EXPECT_EQ(to->extraSheetCount, 2u);
  EXPECT_EQ(to->output.channel, 2u);
  // The output channel comes from the old context, but the new one must still have a buffer to
  // write through after the reset.
  EXPECT_NE(to->output.buffer, nullptr);
  EXPECT_EQ(std::memcmp(to->escape65, "block", 5), 0);
  EXPECT_EQ(to->gammaTable[10], 99);
  EXPECT_EQ(to->signature, kPdevSignature);
  // Both contexts are disabled as usual. The extra sheets were moved, not copied, so only one of
  // the two still owns them.
  disablePdev(before);
  disablePdev(after);
}

TEST_F(RendcoreTest, WideLandscapeFedPaperLowersTheWorkingResolution) {
  // A paper wider than tall: the working resolution shrinks by height / width.
  const std::string phd =
      "[General]\nModelName=Wide\nModelID=9\n[PDL]\n1=PCL5E\n[Paper]\n"
      "1=Wide;9000,6000;0,0,0,0;0,0,0,0;0,0,0,0\n[Resolution]\n1=600\n";
  std::filesystem::path file = driverFolder() + "wide.phd";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(phd.data(), 1, phd.size(), f);
    std::fclose(f);
  }
  // The path contains a '/', so addDriverPrinter uses it as the description file itself and does
  // not look up a sample model.
  HANDLE printer = addDriverPrinter("Wide", file.string());
  Enabled e = enablePdev(printer);
  ASSERT_NE(e.handle, nullptr);
  // The model offers 600 dpi on a paper 9000 wide and 6000 tall: 600 * 6000 / 9000 = 400.
  EXPECT_EQ(e.pdev()->workingResolution, 400);
  EXPECT_EQ(e.gdi.ulLogPixelsX, 400u);
  // At the lowered resolution the width is 9000 * 400 / 1000 = 3600 pixels and the height 6000 *
  // 400 / 1000 = 2400. The physical width is expected to be 3600 as well, so no margin is taken
  // off.
  EXPECT_EQ(e.gdi.ulHorzRes, 3600u);
  EXPECT_EQ(e.gdi.ulVertRes, 2400u);
  EXPECT_EQ(e.gdi.szlPhysSize.cx, 3600);
  disablePdev(e);
}

}  // namespace
}  // namespace pallux::render::testing
