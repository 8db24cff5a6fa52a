// A printer driver for the device-context tests. Each entry point appends a line to a call log
// the test reads back (TestDriverLog), checks that the engine hands it its own PDEV, and the
// document calls write a small text job through EngWritePrinter. TestDriverConfigure switches
// behaviours before a device context is made.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/engine/ddi_blit.h"
#include "platform/engine/ddi_draw.h"
#include "platform/engine/ddi_font.h"
#include "platform/engine/ddi_text.h"
#include "platform/engine/winddi.h"

namespace {

// A set of driver callbacks that the engine finds through the table DrvEnableDriver returns.
// TestEnablePDEV allocates a TestPdev, whose pointer comes back as the DHPDEV. The PDEV and
// surface calls cast it directly, while the document and drawing calls reach it through the
// surface and pdevOf, which checks the signature. The surface is either an engine-managed 1-bit
// banding bitmap, whose pixels the driver can inspect, or a device surface that is only described
// in the log. The call log, config, and glyphSet are shared by all PDEVs, so a test should reset
// and configure before it makes a device context.
constexpr ULONG kSignature = 0x54445256;  // "TDRV"

// One block per enabled device, allocated in TestEnablePDEV and freed in TestDisablePDEV. It owns
// the palette and, between TestEnableSurface and TestDisableSurface, the surface; printer and hdev
// are handles given by the engine and are not released here.
struct TestPdev {
  ULONG signature;
  HANDLE printer;
  HDEV hdev;
  HSURF surface;
  HPALETTE palette;
  ULONG pages;
  // Two values drive the banding: 1 means the next TestNextBand starts the second pass, 2 means it
  // ends the page. TestStartBanding sets 1.
  ULONG bandState;
  SIZEL size;
};

struct Config {
  bool banding = false;
  bool failEnablePdev = false;
  bool failStartDoc = false;
  bool failEndDoc = false;
  bool noEscape = false;
  bool declineBlits = false;
};

std::mutex logMutex;
std::string callLog;
Config config;

// Takes logMutex itself. The mutex is not recursive, so a caller that already holds it must not
// call this.
void record(const std::string& line) {
  std::lock_guard lock(logMutex);
  callLog += line;
  callLog += '\n';
}

// Gives nullptr for a missing surface, a surface without a PDEV, or a block whose signature
// differs. Callers turn that into a failure, and several also log it as "bad-pdev".
TestPdev* pdevOf(SURFOBJ* so) {
  if (so == nullptr || so->dhpdev == nullptr) return nullptr;
  auto* pdev = reinterpret_cast<TestPdev*>(so->dhpdev);
  return pdev->signature == kSignature ? pdev : nullptr;
}

// A short write counts as failure: both the engine's result and the byte count must agree. The
// const_cast is there because EngWritePrinter takes a non-const pointer.
bool emit(TestPdev* pdev, const std::string& text) {
  DWORD written = 0;
  return EngWritePrinter(pdev->printer, const_cast<char*>(text.data()),
                         static_cast<DWORD>(text.size()), &written) &&
         written == text.size();
}

DHPDEV WINAPI TestEnablePDEV(DEVMODEW* devmode, PWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* caps,
                             ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, PWSTR deviceName,
                             HANDLE printer) {
  std::string paper = devmode == nullptr ? "none" : std::to_string(devmode->dmPaperSize);
  // Logged before the checks below, so a refused call still shows up in the log. The other entry
  // points keep the same order.
  record("EnablePDEV " + pallux::base::utf16ToUtf8(deviceName) + " paper=" + paper);
  // Both buffers are cleared and filled as whole structures further down, so smaller ones are
  // turned away before anything is allocated or written.
  if (config.failEnablePdev || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zeroed memory gives pages, bandState and surface their starting values; the fields set below
  // are the ones that need something else.
  auto* pdev = static_cast<TestPdev*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(TestPdev), kSignature));
  pdev->signature = kSignature;
  pdev->printer = printer;
  pdev->hdev = hdev;
  // dmPrintQuality can hold a negative quality code instead of a resolution, so just positive
  // values are taken as dots per inch. Otherwise the device runs at 300.
  LONG dpi = devmode != nullptr && devmode->dmPrintQuality > 0 ? devmode->dmPrintQuality : 300;
  auto* gdi = reinterpret_cast<GDIINFO*>(caps);
  std::memset(gdi, 0, sizeof *gdi);
  gdi->ulVersion = 0x400;
  gdi->ulTechnology = DT_RASPRINTER_TECH;
  gdi->ulHorzRes = static_cast<ULONG>(8 * dpi);  // 8 x 10.5 inches printable
  gdi->ulVertRes = static_cast<ULONG>(dpi * 21 / 2);
  gdi->ulLogPixelsX = gdi->ulLogPixelsY = static_cast<ULONG>(dpi);
  // The paper is 8.5 x 11 inches with a quarter-inch margin on each side. At 300 dpi that is 2550
  // x 3300 dots with an offset of 75, and the printable 2400 x 3150 fits exactly: 75 + 2400 + 75 =
  // 2550 and 75 + 3150 + 75 = 3300.
  gdi->szlPhysSize = {dpi * 17 / 2, dpi * 11};
  gdi->ptlPhysOffset = {dpi / 4, dpi / 4};
  gdi->cBitsPixel = 1;
  gdi->cPlanes = 1;
  pdev->size = {static_cast<LONG>(gdi->ulHorzRes), static_cast<LONG>(gdi->ulVertRes)};
  std::memset(devInfo, 0, sizeof *devInfo);
  // Index 0 is black and index 1 is white. TestStartPage and the pixel count in TestNextBand
  // depend on this order.
  ULONG colors[2] = {0x000000, 0xFFFFFF};
  pdev->palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  // The engine is shown the palette, but the PDEV keeps it and TestDisablePDEV deletes it.
  devInfo->hpalDefault = pdev->palette;
  devInfo->iDitherFormat = BMF_1BPP;
  devInfo->cFonts = 2;  // one good font and one whose name runs off its record
  return reinterpret_cast<DHPDEV>(pdev);
}

void WINAPI TestCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  // Compares the handle given now with the one stored by TestEnablePDEV; a mismatch changes the
  // log line rather than failing, as this call returns nothing.
  record(std::string("CompletePDEV") + (pdev->hdev == hdev ? "" : " wrong-hdev"));
}

BOOL WINAPI TestResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  auto* from = reinterpret_cast<TestPdev*>(oldPdev);
  auto* to = reinterpret_cast<TestPdev*>(newPdev);
  // Carries the page count over to the new PDEV, so pages sent after a reset go on counting: after
  // PAGE 2 comes PAGE 3, not PAGE 1.
  to->pages = from->pages;
  record("ResetPDEV");
  return TRUE;
}

void WINAPI TestDisablePDEV(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("DisablePDEV");
  EngDeletePalette(pdev->palette);
  // Cleared before the block is freed, so that its contents no longer pass for a live PDEV.
  pdev->signature = 0;
  EngFreeMem(pdev);
}

HSURF WINAPI TestEnableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  HSURF surface;
  // A banding surface is an engine bitmap with memory the engine allocates, because bits is null.
  // A device surface has no pixels the engine can reach; its DHSURF is the PDEV itself.
  if (config.banding)
    surface =
        reinterpret_cast<HSURF>(EngCreateBitmap(pdev->size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr));
  else
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), pdev->size, BMF_24BPP);
  // Lists the drawing calls the engine should route to this driver for the surface. A hook set
  // here needs its function in the table below.
  constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                           HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
  if (surface == nullptr || !EngAssociateSurface(surface, pdev->hdev, kHooks) ||
      (config.banding && !EngMarkBandingSurface(surface))) {
    // Association or marking can fail after the surface exists, so it is deleted here;
    // pdev->surface is still null at that point and nothing else would release it.
    if (surface != nullptr) EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  record(config.banding ? "EnableSurface banding" : "EnableSurface device");
  return surface;
}

void WINAPI TestDisableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("DisableSurface");
  // Has to run before TestDisablePDEV, which frees the block that holds this handle.
  EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL WINAPI TestStartDoc(SURFOBJ* so, PWSTR docName, DWORD jobId) {
  TestPdev* pdev = pdevOf(so);
  std::string name = docName == nullptr ? "(null)" : pallux::base::utf16ToUtf8(docName);
  record("StartDoc " + name + (jobId != 0 ? " job" : " nojob") + (pdev ? "" : " bad-pdev"));
  if (pdev == nullptr || config.failStartDoc) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Page numbers restart with each document that gets past the checks above.
  pdev->pages = 0;
  return emit(pdev, "BEGIN " + name + "\n");
}

BOOL WINAPI TestStartPage(SURFOBJ* so) {
  TestPdev* pdev = pdevOf(so);
  record(std::string("StartPage") + (pdev ? "" : " bad-pdev"));
  if (pdev == nullptr) return FALSE;
  // Banding draws into real memory, so the page is first filled with ones, which is white in the
  // device palette. TestNextBand checks for this. A device surface has no bits to erase.
  if (so->iType == STYPE_BITMAP) {
    RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    return EngEraseSurface(so, &all, 0xFFFFFFFF);
  }
  return TRUE;
}

// The common end of a page for both routes: TestSendPage uses it for a device surface and
// TestNextBand after the second band. The count goes up even when the write then fails.
BOOL sendPage(TestPdev* pdev) {
  ++pdev->pages;
  return emit(pdev, "PAGE " + std::to_string(pdev->pages) + "\n");
}

BOOL WINAPI TestSendPage(SURFOBJ* so) {
  TestPdev* pdev = pdevOf(so);
  record(std::string("SendPage") + (pdev ? "" : " bad-pdev"));
  return pdev != nullptr && sendPage(pdev);
}

// Two bands per page, like a graphics pass followed by a text pass.
BOOL WINAPI TestStartBanding(SURFOBJ* so, POINTL* origin) {
  TestPdev* pdev = pdevOf(so);
  record("StartBanding");
  if (pdev == nullptr) return FALSE;
  // The call order for one page is StartBanding, then NextBand twice. The first NextBand moves
  // from 1 to 2 and returns origin 0,0 for another pass over the whole page; the second moves back
  // to 1, returns -1,-1 to end the page, and sends it.
  pdev->bandState = 1;
  *origin = {0, 0};
  return TRUE;
}

BOOL WINAPI TestNextBand(SURFOBJ* so, POINTL* origin) {
  TestPdev* pdev = pdevOf(so);
  record("NextBand");
  if (pdev == nullptr) return FALSE;
  if (pdev->bandState == 1) {
    // The erased page is white: every bit of the first row set.
    const auto* row = static_cast<const BYTE*>(so->pvScan0);
    // Looks at the first eight pixels of the top row. A picture that darkens any of them in the
    // first pass makes this fail, so test drawings on a banded page must stay clear of that
    // corner.
    if (row == nullptr || row[0] != 0xFF) return FALSE;
    pdev->bandState = 2;
    *origin = {0, 0};
    return TRUE;
  }
  pdev->bandState = 1;
  *origin = {-1, -1};
  // What the page's pictures left on the band: its black pixels, when there are any.
  ULONG black = 0;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + y * so->lDelta;
    // Pixels are packed with the leftmost in the high bit. For x = 10 the byte is 10 / 8 = 1 and
    // the shift is 7 - 2 = 5. A clear bit is palette index 0, black, and adds one.
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x) black += ((row[x / 8] >> (7 - x % 8)) & 1) == 0;
  }
  if (black > 0) record("Band black=" + std::to_string(black));
  return sendPage(pdev);
}

BOOL WINAPI TestEndDoc(SURFOBJ* so, FLONG flags) {
  TestPdev* pdev = pdevOf(so);
  record(std::string("EndDoc") + ((flags & ED_ABORTDOC) ? " abort" : ""));
  if (pdev == nullptr) return FALSE;
  // Tested before the abort flag, so with failEndDoc set an aborted document fails too. A normal
  // abort succeeds without writing END.
  if (config.failEndDoc) {
    EngSetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return (flags & ED_ABORTDOC) ? TRUE : emit(pdev, "END\n");
}

// Escape 4096 echoes its input into the output; the query answers for 4096 only.
ULONG WINAPI TestEscape(SURFOBJ* so, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  record("Escape " + std::to_string(escape));
  if (pdevOf(so) == nullptr) return 0;
  if (escape == 8 /* QUERYESCSUPPORT */) {
    ULONG asked = 0;
    // A query too short to hold a number leaves asked at 0, which is answered as unsupported.
    if (cjIn >= sizeof asked) std::memcpy(&asked, in, sizeof asked);
    return asked == 4096 ? 1 : 0;
  }
  if (escape != 4096) return 0;
  ULONG n = cjIn < cjOut ? cjIn : cjOut;
  if (n > 0) std::memcpy(out, in, n);
  // Adding one keeps an empty echo apart from the 0 that means failure. With 5 bytes in and room
  // for 3, three are copied and the result is 4; with no input the result is 1.
  return n + 1;
}

// The drawing calls: the kind, the points and curves of the path in whole dots, the clip's
// complexity and the mix. Drawn on a page or a band, never outside one.
std::string describe(PATHOBJ* path) {
  std::string text;
  PATHOBJ_vEnumStart(path);
  PATHDATA data{};
  BOOL more = TRUE;
  while (more) {
    // PATHOBJ_bEnum returns FALSE along with the last record, not after it, so the record is
    // handled before the loop condition is tested again.
    more = PATHOBJ_bEnum(path, &data);
    text += (data.flags & PD_BEGINSUBPATH) ? " M" : "";
    text += (data.flags & PD_BEZIERS) ? " C" : " L";
    // Path coordinates are 28.4 fixed point, sixteen units to a dot. Integer division drops the
    // fraction toward zero: 40 prints as 2 and -8 as 0.
    for (ULONG i = 0; i < data.count; ++i)
      text +=
          " " + std::to_string(data.pptfx[i].x / 16) + "," + std::to_string(data.pptfx[i].y / 16);
    text += (data.flags & PD_CLOSEFIGURE) ? " Z" : "";
  }
  return text;
}

std::string clipText(CLIPOBJ* clip) {
  return clip == nullptr ? " clip=none" : " clip=" + std::to_string(clip->iDComplexity);
}

BOOL WINAPI TestStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ*, POINTL*,
                           LINEATTRS* line, MIX mix) {
  record("StrokePath" + describe(path) + clipText(clip) + " mix=" + std::to_string(mix) +
         ((line->fl & LA_GEOMETRIC) ? " geometric" : ""));
  return pdevOf(so) != nullptr;
}

BOOL WINAPI TestFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ*, POINTL*, MIX mix,
                         FLONG options) {
  record("FillPath" + describe(path) + clipText(clip) + " mix=" + std::to_string(mix) +
         ((options & FP_WINDINGMODE) ? " winding" : ""));
  return pdevOf(so) != nullptr;
}

BOOL WINAPI TestStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ*,
                                  LINEATTRS*, BRUSHOBJ*, POINTL*, MIX mix, FLONG) {
  record("StrokeAndFillPath" + describe(path) + clipText(clip) + " mix=" + std::to_string(mix));
  return pdevOf(so) != nullptr;
}

// The blits: the source's depth and size, the rectangles, the ROP, and the device colour (0 or
// 1) of the first source pixel. A banded page goes on to the engine, as raster drivers do.
std::string rectText(const RECTL* r) {
  return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) +
         "," + std::to_string(r->bottom);
}

std::string sourceText(SURFOBJ* source, XLATEOBJ* xlate, LONG x, LONG y) {
  if (source == nullptr) return " src=none";
  const ULONG bpp = BitsPerPixelOfFormat(source->iBitmapFormat);
  // lDelta is the signed distance from one row to the next, so this also works for a bottom-up
  // source, where it is negative.
  const BYTE* row = static_cast<const BYTE*>(source->pvScan0) + y * source->lDelta;
  ULONG v = 0;
  // Up to 8 bits, a pixel is part of a byte, with the leftmost in the high bits. At 4 bits and x =
  // 3 the byte is 12 / 8 = 1, the shift is 8 - 4 - 4 = 0 and the mask is 15, giving the low
  // nibble. Deeper pixels are copied whole; a 24-bit one leaves the top byte of v zero.
  if (bpp <= 8)
    v = (row[x * bpp / 8] >> (8 - bpp - x * bpp % 8)) & ((1u << bpp) - 1);
  else
    std::memcpy(&v, row + x * bpp / 8, bpp / 8);
  return " src=" + std::to_string(bpp) + ":" + std::to_string(source->sizlBitmap.cx) + "x" +
         std::to_string(source->sizlBitmap.cy) +
         " first=" + std::to_string(xlate != nullptr ? XLATEOBJ_iXlate(xlate, v) : v);
}

char hex(ULONG v) {
  return "0123456789ABCDEF"[v & 0xF];
}

BOOL WINAPI TestBitBlt(SURFOBJ* so, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* dest, POINTL* at, POINTL* maskAt, BRUSHOBJ* brush, POINTL* origin,
                       ROP4 rop4) {
  // The ROP4 is written as four hex digits, high one first, so 0xCCCC reads "CCCC". hex masks its
  // argument to the low four bits, which makes the plain shifts enough.
  std::string rop = {hex(rop4 >> 12), hex(rop4 >> 8), hex(rop4 >> 4), hex(rop4)};
  record("BitBlt" + sourceText(source, xlate, at ? at->x : 0, at ? at->y : 0) + " dest=" +
         rectText(dest) + (at ? " at=" + std::to_string(at->x) + "," + std::to_string(at->y) : "") +
         " rop=" + rop + clipText(clip) + (mask ? " mask=" + std::to_string(maskAt->x) : "") +
         (brush ? " brush" : ""));
  // On a banded page the engine does the drawing into the bitmap, which is how black pixels get
  // there for TestNextBand to count. On a device surface nothing is drawn, and declineBlits
  // chooses which result the engine sees.
  if (so->iType == STYPE_BITMAP)
    return EngBitBlt(so, source, mask, clip, xlate, dest, at, maskAt, brush, origin, rop4);
  return config.declineBlits ? FALSE : TRUE;
}

BOOL WINAPI TestStretchBlt(SURFOBJ* so, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                           XLATEOBJ* xlate, COLORADJUSTMENT* ca, POINTL* htOrigin, RECTL* dest,
                           RECTL* from, POINTL* maskAt, ULONG mode) {
  record("StretchBlt" + sourceText(source, xlate, from->left, from->top) +
         " dest=" + rectText(dest) + " from=" + rectText(from) + " mode=" + std::to_string(mode) +
         clipText(clip) + (ca ? " gamma=" + std::to_string(ca->caRedGamma) : ""));
  if (so->iType == STYPE_BITMAP)
    return EngStretchBlt(so, source, mask, clip, xlate, ca, htOrigin, dest, from, maskAt, mode);
  return config.declineBlits ? FALSE : TRUE;
}

BOOL WINAPI TestCopyBits(SURFOBJ* so, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* dest,
                         POINTL* at) {
  record("CopyBits" + sourceText(source, xlate, at->x, at->y) + " dest=" + rectText(dest) +
         clipText(clip));
  return pdevOf(so) != nullptr;
}

// Lets functions of differing signatures share one table by casting them to PFN. The compiler no
// longer checks the match, so the index and the function must be paired by hand.
template <typename F>
DRVFN entry(ULONG index, F function) {
  return DRVFN{index, reinterpret_cast<PFN>(function)};
}

// The device's fonts: "TestMono", a fixed-pitch Latin face, then a record too short for its name.
struct FontRecord {
  IFIMETRICS ifi;
  char16_t name[16];
};

IFIMETRICS* WINAPI TestQueryFont(DHPDEV, ULONG_PTR file, ULONG face, ULONG_PTR* id) {
  // Static because the returned pointer is into this array and stays in use after the call. A
  // later query for the same face rewrites the record with the same values.
  static FontRecord fonts[2] = {};
  if (file != 0 || face < 1 || face > 2) return nullptr;
  FontRecord& f = fonts[face - 1];
  f.ifi = IFIMETRICS{};
  // Both records put the family name at sizeof(IFIMETRICS). Face 1 declares the full FontRecord,
  // so the name lies inside it; face 2 declares a size that ends exactly where the name starts.
  f.ifi.cjThis = face == 1 ? sizeof(FontRecord) : sizeof(IFIMETRICS);
  f.ifi.dpwszFamilyName = sizeof(IFIMETRICS);
  f.ifi.jWinCharSet = 0;
  f.ifi.jWinPitchAndFamily = 0x31;  // fixed pitch, modern
  f.ifi.usWinWeight = 400;
  f.ifi.fwdUnitsPerEm = 1000;
  f.ifi.fwdWinAscender = 800;
  f.ifi.fwdWinDescender = 200;
  f.ifi.fwdAveCharWidth = 600;
  f.ifi.fwdMaxCharInc = 600;
  std::memcpy(f.name, u"TestMono", sizeof(u"TestMono"));
  if (id != nullptr) *id = face;
  return &f.ifi;
}

// TestMono's glyphs are the codes of the ANSI code page; each advances 600 of its 1000 units,
// "i" 300, scaled by the font's transform and rounded to a whole pixel.
FD_GLYPHSET* glyphSet = nullptr;

PVOID WINAPI TestQueryFontTree(DHPDEV, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id) {
  if (file != 0 || face != 1 || mode != QFT_GLYPHSET) return nullptr;
  if (id != nullptr) *id = 0;
  // Computed once, on first use, and handed out again on later queries. DrvDisableDriver frees it.
  if (glyphSet == nullptr) glyphSet = EngComputeGlyphSet(0, 0, 256);
  return glyphSet;
}

BOOL WINAPI TestQueryAdvanceWidths(DHPDEV, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                                   ULONG count) {
  XFORMOBJ* xo = font != nullptr ? FONTOBJ_pxoGetXform(font) : nullptr;
  XFORML m{};
  // XFORMOBJ_iGetXform reports an error with a value above the valid complexity codes, so the
  // comparison with GX_GENERAL catches failure.
  if (mode != QAW_GETWIDTHS || xo == nullptr || XFORMOBJ_iGetXform(xo, &m) > GX_GENERAL)
    return FALSE;
  auto* out = static_cast<USHORT*>(widths);
  for (ULONG i = 0; i < count; ++i) {
    const double pixels = (glyphs[i] == 'i' ? 300 : 600) * double(m.eM11);
    // Widths are 28.4 fixed point; adding 8 and clearing the low four bits rounds to a whole
    // pixel. With eM11 at 0.0125, "i" is 3.75 pixels: 60, then 68, then 64, which is 4 pixels.
    // Other glyphs are 7.5 pixels: 120, then 128, which is 8.
    out[i] = static_cast<USHORT>((std::lround(pixels * 16) + 8) & ~15L);
  }
  return TRUE;
}

// Text in the device's own font is recorded with its glyphs and their positions; other fonts
// are declined (the engine draws them).
BOOL WINAPI TestTextOut(SURFOBJ* so, STROBJ* str, FONTOBJ* font, CLIPOBJ*, RECTL*, RECTL*,
                        BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  if (pdevOf(so) == nullptr || font == nullptr || (font->flFontType & FO_TYPE_DEVICE) == 0)
    return FALSE;
  std::string line = "TextOut face=" + std::to_string(font->iFace) +
                     ((str->flAccel & SO_FLAG_DEFAULT_PLACEMENT) != 0 ? " default" : " placed");
  if (str->pwszOrg != nullptr)
    line += " " + pallux::base::utf16ToUtf8(std::u16string_view(str->pwszOrg, str->cGlyphs));
  STROBJ_vEnumStart(str);
  ULONG count = 0;
  GLYPHPOS* positions = nullptr;
  bool more = true;
  while (more) {
    // As with paths, the final batch arrives together with FALSE and must still be recorded.
    more = STROBJ_bEnum(str, &count, &positions) != FALSE;
    for (ULONG i = 0; i < count; ++i)
      line += " " + std::to_string(positions[i].hg) + "@" + std::to_string(positions[i].ptl.x) +
              "," + std::to_string(positions[i].ptl.y);
  }
  record(line);
  return TRUE;
}

DRVFN table[] = {
    entry(INDEX_DrvEnablePDEV, &TestEnablePDEV),
    entry(INDEX_DrvCompletePDEV, &TestCompletePDEV),
    entry(INDEX_DrvResetPDEV, &TestResetPDEV),
    entry(INDEX_DrvDisablePDEV, &TestDisablePDEV),
    entry(INDEX_DrvEnableSurface, &TestEnableSurface),
    entry(INDEX_DrvDisableSurface, &TestDisableSurface),
    entry(INDEX_DrvStartDoc, &TestStartDoc),
    entry(INDEX_DrvStartPage, &TestStartPage),
    entry(INDEX_DrvSendPage, &TestSendPage),
    entry(INDEX_DrvStartBanding, &TestStartBanding),
    entry(INDEX_DrvNextBand, &TestNextBand),
    entry(INDEX_DrvEndDoc, &TestEndDoc),
    entry(INDEX_DrvStrokePath, &TestStrokePath),
    entry(INDEX_DrvFillPath, &TestFillPath),
    entry(INDEX_DrvStrokeAndFillPath, &TestStrokeAndFillPath),
    entry(INDEX_DrvBitBlt, &TestBitBlt),
    entry(INDEX_DrvStretchBlt, &TestStretchBlt),
    entry(INDEX_DrvCopyBits, &TestCopyBits),
    entry(INDEX_DrvQueryFont, &TestQueryFont),
    entry(INDEX_DrvQueryFontTree, &TestQueryFontTree),
    entry(INDEX_DrvQueryAdvanceWidths, &TestQueryAdvanceWidths),
    entry(INDEX_DrvTextOut, &TestTextOut),
    entry(INDEX_DrvEscape, &TestEscape),  // last: "noEscape" leaves it out
};

}  // namespace

PALLUX_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD cbBuf,
                                             PDWORD needed) {
  if (query != DRVQUERY_USERMODE) return FALSE;
  *needed = sizeof(DWORD);
  // The needed size has already been stored, so a caller can ask with a null buffer first and call
  // again with enough room.
  if (buffer == nullptr || cbBuf < sizeof(DWORD)) return FALSE;
  *static_cast<DWORD*>(buffer) = 1;
  return TRUE;
}

PALLUX_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engineVersion, ULONG cj, DRVENABLEDATA* data) {
  record("EnableDriver");
  if (engineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12) return FALSE;
  data->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  // Dropping the count by one hides the final entry without altering the table. The value is read
  // here, so noEscape must be set before the driver is enabled.
  data->c = sizeof table / sizeof table[0] - (config.noEscape ? 1 : 0);
  data->pdrvfn = table;
  return TRUE;
}

PALLUX_EXPORT void WINAPI DrvDisableDriver() {
  record("DisableDriver");
  EngFreeMem(glyphSet);
  // Set back to null so that a driver enabled again computes a new glyph set instead of returning
  // freed memory.
  glyphSet = nullptr;
}

// Test controls.
PALLUX_EXPORT void TestDriverReset() {
  std::lock_guard lock(logMutex);
  callLog.clear();
  config = Config{};
}

// Any nonzero value switches a behaviour on. An unknown key changes nothing and gives no error, so
// a misspelt one goes unnoticed.
PALLUX_EXPORT void TestDriverConfigure(const char* key, int value) {
  std::string k(key);
  if (k == "banding") config.banding = value != 0;
  if (k == "failEnablePdev") config.failEnablePdev = value != 0;
  if (k == "failStartDoc") config.failStartDoc = value != 0;
  if (k == "failEndDoc") config.failEndDoc = value != 0;
  if (k == "noEscape") config.noEscape = value != 0;
  if (k == "declineBlits") config.declineBlits = value != 0;
}

// The call log so far, one call a line; the caller frees nothing (a copy is kept per call).
PALLUX_EXPORT const char* TestDriverLog() {
  static std::string copy;
  std::lock_guard lock(logMutex);
  // The returned pointer is into this static string, so it lasts until the next call replaces the
  // contents. Copy the text to compare two states of the log.
  copy = callLog;
  return copy.c_str();
}
