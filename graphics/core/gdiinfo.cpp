// Device capabilities reported to the engine (GDIINFO and DEVINFO) and the drawing surface.
#include <algorithm>
#include <cstring>
#include <memory>

#include "graphics/core/devmode.h"
#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace pallux::render {

namespace {

constexpr ULONG kTextCapsPcl5 = 0x1807;
constexpr ULONG kTextCapsOther = 0x19F7;
constexpr FLONG kCapsBase = 0x200E;
constexpr FLONG kCapsBaseNoJournalOff = 0x000E;
constexpr FLONG kCapsRaster = 0x421;
constexpr FLONG kCapsVector = 0x11;
constexpr FLONG kSurfaceHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                                HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
// Adding or removing a hook above must be matched here, or the build stops.
static_assert(kSurfaceHooks == 0x4EB);

// The product is formed in 64 bits so it cannot overflow a LONG, and the quotient is cut toward
// zero: 600 * 1414 / 1000 gives 848. The denominator must not be zero.
LONG scaled(LONG value, LONG numerator, LONG denominator) {
  return static_cast<LONG>(static_cast<LONGLONG>(value) * numerator / denominator);
}

BYTE charsetOfCodePage(UINT codePage) {
  switch (codePage) {
    case 932:
      return SHIFTJIS_CHARSET;
    case 936:
      return GB2312_CHARSET;
    case 949:
      return HANGEUL_CHARSET;
    case 950:
      return CHINESEBIG5_CHARSET;
    default:
      return ANSI_CHARSET;
  }
}

// Cuts the name to LF_FACESIZE - 1 characters, so the terminator always fits.
void setFace(LOGFONTW& font, const char16_t* face) {
  std::size_t i = 0;
  for (; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
  font.lfFaceName[i] = 0;
}

// Both BuildDevInfo and DrvEnableSurface decide through this test, which keeps the reported dither
// format and the surface format the same: 1 bit per pixel for raster, 24 otherwise.
bool rasterMode(const PDEV* pdev) {
  return pdev->settings.priv.RasterMode == 1;
}

}  // namespace

// The angle is first brought into 0 to 359, so -90 is handled as 270 and 450 as 90. Quarter turns
// swap width and height and move each margin to its new edge; an angle that is not a multiple of
// 90 returns the block unchanged.
PaperBlock GetRotatedMargins(const PaperBlock& b, int rotation) {
  PaperBlock r = b;
  switch (((rotation % 360) + 360) % 360) {
    case 90:
      r = {b.height, b.width, b.bottom, b.left, b.top, b.right};
      break;
    case 180:
      r = {b.width, b.height, b.right, b.bottom, b.left, b.top};
      break;
    case 270:
      r = {b.height, b.width, b.top, b.right, b.bottom, b.left};
      break;
    default:
      break;
  }
  return r;
}

// Computes the page figures from a merged copy of the settings, leaving the context's own settings
// alone. The failure returns all come before gdi is written. On success it also stores the surface
// size that DrvEnableSurface later uses, so it has to run before the surface is created.
bool BuildGdiInfo(PDEV* pdev, GDIINFO* gdi) {
  if (pdev == nullptr || gdi == nullptr || !pdev->model) return false;
  // A checked copy: the printer's defaults merged with the context's settings.
  auto copy = std::make_unique<DevmodeFull>();
  DevmodeContext ctx{pdev->printer, pdev->model, pdev->ownModule};
  // If either the defaults or the merge fails, the context's settings are used as they stand,
  // overwriting whatever a partial merge left in the copy.
  if (!DevmodeGetPrinterDefault(ctx, pdev->settings.priv.PrinterName, copy.get()) ||
      !DevmodeMerge(ctx, copy.get(), &pdev->settings, sizeof(DevmodeFull)))
    std::memcpy(static_cast<void*>(copy.get()), &pdev->settings, sizeof(DevmodeFull));
  PageGeometry g;
  if (!ComputePageGeometry(*pdev->model, pdev->printer, *copy, g)) return false;

  const DEVMODEW& pub = copy->pub;
  const WORD pdl = copy->priv.PdlWord;
  const LONG quality = pub.dmPrintQuality;
  std::memset(gdi, 0, sizeof(GDIINFO));
  gdi->ulVersion = 0x400;
  gdi->ulTechnology = DT_RASPRINTER_TECH;
  gdi->cBitsPixel = 1;
  gdi->cPlanes = 1;
  gdi->ulNumColors = 256;
  gdi->flRaster = 0;
  gdi->flTextCaps = IsPcl5Family(pdl) ? kTextCapsPcl5 : kTextCapsOther;
  gdi->xStyleStep = 5;
  gdi->yStyleStep = 5;
  gdi->denStyleStep = quality / 25;
  gdi->ulAspectX = static_cast<ULONG>(quality);
  gdi->ulAspectY = static_cast<ULONG>(quality);
  gdi->ulAspectXY = static_cast<ULONG>(scaled(quality, 1414, 1000));
  gdi->ulDevicePelsDPI = static_cast<ULONG>(quality);

  LONG pageWidth = g.chosenBlock.width;
  LONG pageHeight = g.chosenBlock.height;
  LONG printWidth = g.printableWidth;
  LONG printHeight = g.printableHeight;

  // Logical resolution: the scale enlarges the logical page, except for a PDF reader's job that
  // the printer does not get as PostScript of its own.
  LONG logical = quality;
  const bool pdfAsIs = pdev->fromPdfReader != 0 &&
                       !(IsPostScriptJob(pdl) && pdev->passThrough.AllowPostScriptPassThrough != 0);
  // A missing or negative scale counts as 100 percent, which also keeps the divisions below away
  // from zero.
  const LONG scale = pub.dmScale > 0 ? pub.dmScale : 100;
  // Resolution and printable size change in opposite directions, so the pixel count stays the same
  // apart from rounding. At 200 percent, 600 dpi becomes 1200 and a width of 8000 becomes 4000;
  // both give 4800 pixels.
  if (!pdfAsIs) {
    logical = scaled(logical, scale, 100);
    printWidth = scaled(printWidth, 100, scale);
    printHeight = scaled(printHeight, 100, scale);
  }
  // Tested on the printable area before the orientation swap below. A width of 10000 and a height
  // of 8000 turn a logical resolution of 600 into 480, on both axes.
  if (g.printableWidth > g.printableHeight && g.printableWidth > 0)
    logical = scaled(logical, g.printableHeight, g.printableWidth);

  if (pub.dmOrientation == DMORIENT_LANDSCAPE) {
    std::swap(pageWidth, pageHeight);
    std::swap(printWidth, printHeight);
  }

  // The physical page and its offset use the working resolution, while the printable area further
  // down uses the logical one. A margin of 200 thousandths of an inch at 600 dpi becomes 120
  // pixels.
  const LONG working = g.workingResolution;
  const PaperBlock margins = GetRotatedMargins(g.chosenBlock, g.rotation);
  gdi->ptlPhysOffset.x = scaled(margins.left, working, 1000);
  gdi->ptlPhysOffset.y = scaled(margins.top, working, 1000);
  gdi->szlPhysSize.cx = scaled(pageWidth, working, 1000);
  gdi->szlPhysSize.cy = scaled(pageHeight, working, 1000);

  gdi->ulLogPixelsX = static_cast<ULONG>(logical);
  gdi->ulLogPixelsY = static_cast<ULONG>(logical);
  // Thousandths of an inch to whole millimetres: 8000 gives 203.
  gdi->ulHorzSize = static_cast<ULONG>(scaled(printWidth, 254, 10000));
  gdi->ulVertSize = static_cast<ULONG>(scaled(printHeight, 254, 10000));
  gdi->ulHorzRes = static_cast<ULONG>(scaled(printWidth, logical, 1000));
  gdi->ulVertRes = static_cast<ULONG>(scaled(printHeight, logical, 1000));
  gdi->ulPanningHorzRes = gdi->ulHorzRes;
  gdi->ulPanningVertRes = gdi->ulVertRes;

  COLORINFO& ci = gdi->ciDevice;
  ci.Red = {6700, 3300, 0};
  ci.Green = {2100, 7100, 0};
  ci.Blue = {1400, 800, 0};
  ci.Cyan = {1750, 3950, 65535};
  ci.Magenta = {4050, 2050, 0};
  ci.Yellow = {4400, 5200, 0};
  ci.AlignmentWhite = {3127, 3290, 10000};
  ci.RedGamma = ci.GreenGamma = ci.BlueGamma = 10000;
  ci.MagentaInCyanDye = 1648;
  ci.YellowInCyanDye = 267;
  ci.CyanInMagentaDye = 103;
  ci.YellowInMagentaDye = 154;
  ci.CyanInYellowDye = 86;
  ci.MagentaInYellowDye = 129;

  gdi->ulHTPatternSize = HT_PATSIZE_DEFAULT;
  gdi->flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  gdi->ulPrimaryOrder = PRIMARY_ORDER_ABC;
  // All three conditions must hold for 32-bit halftone output; otherwise the engine is told 1 bit
  // per pixel.
  const bool gray32 =
      IsPostScriptJob(pdl) && copy->priv.GammaFromPrinterData == 0 && copy->priv.ImageMode != 20;
  gdi->ulHTOutputFormat = gray32 ? HT_FORMAT_32BPP : HT_FORMAT_1BPP;

  pdev->surfaceSize = {static_cast<LONG>(gdi->ulHorzRes), static_cast<LONG>(gdi->ulVertRes)};
  return true;
}

// Copies no more than the engine's buffer holds, with size in bytes, so a caller with a shorter
// GDIINFO gets only the leading fields.
void CopyGdiInfo(const GDIINFO& gdi, ULONG* engineCaps, ULONG size) {
  if (engineCaps == nullptr) return;
  std::memcpy(engineCaps, &gdi, std::min<std::size_t>(size, sizeof(GDIINFO)));
}

// The context owns the palette and info only carries its handle. On a palette failure the result
// is false with info already partly filled.
bool BuildDevInfo(PDEV* pdev, DEVINFO* info) {
  if (pdev == nullptr || info == nullptr) return false;
  std::memset(info, 0, sizeof(DEVINFO));
  const DevmodePrivate& p = pdev->settings.priv;
  const bool raster = rasterMode(pdev);
  // The no-journal flag clears bit 0x2000 of the base set. Without that flag, raster mode reports
  // 0x200E | 0x421 = 0x242F and vector mode 0x200E | 0x11 = 0x201F.
  info->flGraphicsCaps = ((p.JobFlags & kJobFlagNoJournal) ? kCapsBaseNoJournalOff : kCapsBase) |
                         (raster ? kCapsRaster : kCapsVector);

  // A repeated call replaces the palette, so the old one is deleted first or it would leak. The
  // pointer is cleared at once so that no deleted handle remains if creation fails.
  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  pdev->palette = nullptr;
  if (raster) {
    // Index 0 is black and index 1 is white, so a set bit in the 1-bit page means white.
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    pdev->palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    info->iDitherFormat = BMF_1BPP;
    info->cxDither = 16;
    info->cyDither = 16;
  } else {
    pdev->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    info->iDitherFormat = BMF_24BPP;
  }
  if (pdev->palette == nullptr) return false;
  info->hpalDefault = pdev->palette;

  // Without device fonts the font fields and cFonts keep the zeros from the memset above.
  if (pdev->fonts.deviceFontCount > 0) {
    const LONG quality = pdev->settings.pub.dmPrintQuality;
    // Ten points in device pixels, where adding 36 rounds to the nearest: at 600 dpi, 6036 / 72
    // gives 83. The minus sign asks for character height instead of cell height.
    info->lfDefaultFont.lfHeight = -(quality * 10 + 36) / 72;
    info->lfDefaultFont.lfWeight = FW_NORMAL;
    info->lfDefaultFont.lfCharSet = charsetOfCodePage(GetACP());
    info->lfDefaultFont.lfPitchAndFamily = 0x11;
    info->lfAnsiVarFont.lfPitchAndFamily = 0x22;
    setFace(info->lfAnsiVarFont, u"Helvetica");
    info->lfAnsiFixFont.lfPitchAndFamily = 0x31;
    setFace(info->lfAnsiFixFont, u"Courier");
    info->cFonts = pdev->fonts.deviceFontCount;
  }
  return true;
}

// Needs hdev and surfaceSize already set in the context. The surface is stored there only once
// every step has succeeded; a later failure deletes it first, so DrvDisableSurface never meets a
// half-made one.
HSURF DrvEnableSurface(DHPDEV handle) {
  if (!PdevIsValid(handle)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PDEV* pdev = PdevFrom(handle);
  HSURF surface = nullptr;
  if (rasterMode(pdev)) {
    // One 1-bit page, top-down, rendered by the engine in bands.
    HBITMAP bitmap = EngCreateBitmap(pdev->surfaceSize, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
    surface = reinterpret_cast<HSURF>(bitmap);
    if (surface == nullptr) return nullptr;
    if (!EngAssociateSurface(surface, pdev->hdev, kSurfaceHooks) ||
        !EngMarkBandingSurface(surface)) {
      EngDeleteSurface(surface);
      return nullptr;
    }
    pdev->bandState = kBandNone;
  } else {
    // The context pointer itself serves as the surface's device handle, so it must outlive the
    // surface.
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), pdev->surfaceSize, BMF_24BPP);
    if (surface == nullptr) return nullptr;
    if (!EngAssociateSurface(surface, pdev->hdev, kSurfaceHooks)) {
      EngDeleteSurface(surface);
      return nullptr;
    }
  }
  pdev->surface = surface;
  return surface;
}

// Clearing the handle makes a second call do nothing; the context itself stays valid.
void DrvDisableSurface(DHPDEV handle) {
  if (!PdevIsValid(handle)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  PDEV* pdev = PdevFrom(handle);
  if (pdev->surface != nullptr) EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

}  // namespace pallux::render
