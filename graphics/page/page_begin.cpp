// Page begin: the page-level save, the transform that places the application's page in its
// N-up cell of the sheet (scaled, turned, mirrored, shifted), the captured overlay and the
// PostScript transfer function; and the page-level and nested graphics states.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "graphics/core/devmode.h"
#include "graphics/core/devmode_private.h"
#include "graphics/core/download_list.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/page/page_shift.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_job_header.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/muldiv.h"

namespace pallux::render {
namespace {

bool isLandscape(const PDEV& pdev) {
  return pdev.settings.pub.dmOrientation == DMORIENT_LANDSCAPE;
}
bool isSide(int rotation) {
  return rotation == 90 || rotation == 270;
}
// Dots per inch. Windows also allows negative values here, which name quality levels and not a
// resolution; those and zero fall back to 300, so the result can be used as a divisor.
int quality(const PDEV& pdev) {
  return pdev.settings.pub.dmPrintQuality > 0 ? pdev.settings.pub.dmPrintQuality : 300;
}
// With OverlayFirstPageOnly set the overlay goes on logical page 1 alone, otherwise on each page.
bool overlayApplies(const PDEV& pdev) {
  const DevmodePrivate& priv = pdev.settings.priv;
  return priv.OverlayOn != 0 && (priv.OverlayFirstPageOnly == 0 || pdev.logicalPages == 1);
}
// Resets the record of what the printer last received, so that later drawing does not skip a
// setting the new page needs.
void invalidateDrawing(PDEV* pdev) {
  DrawnState& drawn = pdev->Drawn();
  drawn.ForgetColors();
  drawn.patternTransparency = 0;
  pdev->pcl5.pixelPlacement = 0;
}

// The cell placement shared by the PostScript and PCL XL transforms.
struct CellGeometry {
  unsigned columns = 1;
  unsigned rows = 1;
  LONG sheetShort = 0;  // S, after the booklet halving
  LONG sheetLong = 0;   // L
  // Kept bottom-up, so top is larger than bottom.
  PDEV::CellRect cell;
  int rotation = 0;
  bool pageMakerLandscape = false;
  float scale = 1.0f;       // rounded to thousandths
  float plainScale = 1.0f;  // the plain product (PCL XL)
  float ratio = 1.0f;       // s1 rounded to thousandths
  LONG printableWidth = 0;  // A
  LONG appWidth = 0;        // A'
};

// Works out where the current page lands: margins, then cell size, rotation, cell position and
// scale. It is not a pure calculation, because on the first logical page it also stores
// jobPageRotation, which later pages rely on.
CellGeometry computeCell(PDEV* pdev) {
  CellGeometry g;
  const DevmodePrivate& priv = pdev->settings.priv;
  const unsigned n = priv.NupCount > 0 ? priv.NupCount : 1;
  NupGrid(n, g.columns, g.rows);
  const bool booklet = priv.BookletMode != 0;
  const PaperBlock& sheet = pdev->chosenBlock;
  LONG width = sheet.width;
  LONG height = sheet.height;
  LONG mL = sheet.left, mT = sheet.top, mR = sheet.right, mB = sheet.bottom;
  if (booklet) {
    // A sheet of 8500 by 11000 becomes a half of 8500 by 5500, which the min and max below turn
    // into a short side of 5500 and a long side of 8500.
    height /= 2;
    // The halves lie across the sheet: every margin moves on by one side.
    mL = sheet.bottom;
    mB = sheet.right;
    mR = sheet.top;
    mT = sheet.left;
  }
  // Short side as width whatever the sheet's own orientation, so the cell arithmetic below deals
  // with upright sheets alone.
  g.sheetShort = std::min(width, height);
  g.sheetLong = std::max(width, height);
  const LONG areaWidth = g.sheetShort - mL - mR;
  const LONG areaHeight = g.sheetLong - mT - mB;
  // Whole division: a remainder smaller than the number of columns or rows is left unused at the
  // far edge.
  const LONG cw = areaWidth / static_cast<LONG>(g.columns);
  const LONG ch = areaHeight / static_cast<LONG>(g.rows);

  // Rotation.
  int rotation = pdev->rotation;
  // A cell wider than it is tall takes the page turned by a quarter. An area of 8000 by 10500 in
  // one column and two rows gives cells of 8000 by 5250, so 0 becomes 90.
  if (cw > ch) rotation = (rotation + 90) % 360;
  const bool eps = pdev->epsPrinting != 0;
  // The first matching case wins. Each keeps the axis found above and fixes which of its two
  // directions is used: a sideways 270 becomes 90 in the first case and in the booklet case, but
  // stays 270 in the second.
  if (pdev->fromPageLayout != 0 && eps && isLandscape(*pdev)) {
    rotation = isSide(rotation) ? 90 : 180;
    g.pageMakerLandscape = true;
  } else if (eps && pdev->showpageNeutralised == 0 && isLandscape(*pdev)) {
    rotation = isSide(rotation) ? 270 : 0;
  } else if (booklet) {
    rotation = isSide(rotation) ? 90 : 0;
  }
  // The first page fixes the rotation that decides the cell order, so a later page with another
  // rotation still goes to the next cell in the same sequence.
  if (pdev->logicalPages <= 1) pdev->jobPageRotation = static_cast<std::int16_t>(rotation);
  g.rotation = rotation;

  // The cell of the current position, counted from the lead corner.
  int lead = pdev->jobPageRotation;
  if (g.pageMakerLandscape) lead = (lead + 180) % 360;
  // Positions count from 1; 0 is treated as the first cell.
  const unsigned i = pdev->nupPosition > 0 ? pdev->nupPosition - 1 : 0;
  unsigned column = 0;
  unsigned row = 0;
  // Upright jobs fill the grid row by row, sideways ones column by column. In a 2 by 2 grid the
  // second page (i = 1) gets column 1, row 0 in the first case and column 0, row 1 in the second.
  const bool rowWise = lead == 0 || lead == 180;
  if (rowWise) {
    column = i % g.columns;
    row = (i % n) / g.columns;
  } else {
    column = (i % n) / g.rows;
    row = i % g.rows;
  }
  // The first cell is at the top left for a lead of 0, bottom left for 90, bottom right for 180
  // and top right for 270. As y grows upwards, counting from the top has to reverse the row.
  const bool fromRight = lead == 180 || lead == 270;
  const bool fromBottom = lead == 90 || lead == 180;
  const LONG areaLeft = mL;
  const LONG areaBottom = mB;
  const LONG left = fromRight ? areaLeft + static_cast<LONG>(g.columns - 1 - column) * cw
                              : areaLeft + static_cast<LONG>(column) * cw;
  const LONG bottom = fromBottom ? areaBottom + static_cast<LONG>(row) * ch
                                 : areaBottom + static_cast<LONG>(g.rows - 1 - row) * ch;
  g.cell = {left, bottom, left + cw, bottom + ch};

  // Scale: the application's printable page into the sheet's, times the cell's share.
  const PaperBlock& app = pdev->paperBlock;
  // An EPS page is measured by its full paper, other pages by the area inside the margins.
  LONG appW = eps ? app.width : app.width - app.left - app.right;
  LONG appH = eps ? app.height : app.height - app.top - app.bottom;
  // Margins as large as the paper would otherwise lead to a division by zero or a negative scale.
  if (appW <= 0) appW = 1;
  if (appH <= 0) appH = 1;
  // s1 fits the application's page to the whole sheet area; the smaller ratio is taken so that
  // both directions fit.
  const double s1 =
      std::min(static_cast<double>(areaWidth) / appW, static_cast<double>(areaHeight) / appH);
  double e1 = static_cast<double>(pdev->printableWidth) / g.columns;
  double e2 = static_cast<double>(pdev->printableHeight) / g.rows;
  // The cell's shorter side is compared with the page's width, since a wide cell holds the page
  // turned.
  if (e1 > e2) std::swap(e1, e2);
  // For a printable area and page of 8000 by 10500 with two rows, the sides are 5250 and 8000 and
  // s2 is min(0.65625, 0.762) = 0.65625.
  double s2 = std::min(e1 / appW, e2 / appH);
  // Without a known printable size the cell's share is left out and s1 alone counts.
  if (pdev->printableWidth <= 0 || pdev->printableHeight <= 0) s2 = 1.0;
  // Adding half a thousandth before cutting off rounds to the nearest: 0.65625 becomes 656.75,
  // then 656, then 0.656. plainScale keeps the full value.
  g.scale = static_cast<float>(static_cast<long long>((s1 * s2 + 0.0005) * 1000)) / 1000.0f;
  g.plainScale = static_cast<float>(s1 * s2);
  g.ratio = static_cast<float>(static_cast<long long>((s1 + 0.0005) * 1000)) / 1000.0f;
  g.printableWidth = areaWidth;
  g.appWidth = appW;
  return g;
}

// The booklet half of the current sheet: true for the half at half height.
bool bookletUpperHalf(const PDEV& pdev) {
  const DWORD word = pdev.settings.priv.BookletMode;
  const bool odd = pdev.sheetPages % 2 == 1;
  return (word == 1 && odd) || (word == 2 && !odd);
}

void writeBookletPrefix(PDEV* pdev) {
  PsBookletHalf(pdev, bookletUpperHalf(*pdev));
}

// The room left beside the scaled application page in a booklet half, on the half that needs it.
LONG bookletShift(const PDEV& pdev, const CellGeometry& g) {
  const DevmodePrivate& priv = pdev.settings.priv;
  if (priv.BookletMode == 0) return 0;
  const bool odd = pdev.sheetPages % 2 == 1;
  // This is the opposite test to bookletUpperHalf, so normally the other half is the one shifted;
  // a landscape EPS page swaps them.
  bool applies = (priv.BookletMode == 1 && !odd) || (priv.BookletMode == 2 && odd);
  if (pdev.epsPrinting != 0 && isLandscape(pdev)) applies = !applies;
  if (!applies) return 0;
  // Room is left over when the height limited the scale: an area 5000 wide with a page of 8000 at
  // ratio 0.5 gives 5000 - 4000 = 1000. ratio is used because scale also contains the cell's
  // share.
  return g.printableWidth - static_cast<LONG>(static_cast<float>(g.appWidth) * g.ratio);
}

struct Corner {
  LONG x = 0;
  LONG y = 0;
};

// Picks the cell corner where the page's origin goes once the page is turned. Mirroring reverses
// the x axis, so the origin moves to that axis's other end: at rotation 0 from the top left to the
// top right.
Corner psCorner(const PDEV::CellRect& c, int rotation, bool mirrored) {
  switch (rotation) {
    case 90:
      return {c.left, mirrored ? c.top : c.bottom};
    case 180:
      return {mirrored ? c.left : c.right, c.bottom};
    case 270:
      return {c.right, mirrored ? c.bottom : c.top};
    default:
      return {mirrored ? c.right : c.left, c.top};
  }
}

// The dots form: one unit per dot, the corner in dots (y with three decimals unless whole).
void writeDotsPlacement(PDEV* pdev, Corner corner, LONG shift, int rotation, float xs, float ys) {
  const int q = quality(*pdev);
  const LONG x = MulDiv(corner.x + shift, q, 1000);
  if (pdev->settings.priv.ImageMode == 20 || corner.y % 100 == 0) {
    PsPlaceInDots(pdev, q, x, MulDiv(corner.y, q, 1000), rotation, xs, ys);
    return;
  }
  // y is rounded to a whole point first and then given in thousandths of a dot. At 600 dots, 10770
  // is 775 points, value is 6458333, and the call gets 6458 and 333.
  const LONG value = MulDiv(MulDiv(corner.y, 72, 1000) * 1000, q, 72);
  PsPlaceInDotsFraction(pdev, q, x, value / 1000, static_cast<int>(value % 1000), rotation, xs, ys);
}

// An EPS page normally keeps the coordinates it finds; these are the cases where it has to be
// placed in a cell, turned or mirrored.
bool epsPlacementApplies(const PDEV& pdev, bool pageMakerLandscape) {
  return pdev.settings.priv.NupCount > 1 || pdev.showpageNeutralised != 0 || pageMakerLandscape ||
         pdev.settings.priv.MirrorImage != 0;
}

void writeEpsPlacement(PDEV* pdev, Corner corner, LONG shift, int rotation, float xs, float ys) {
  // The booklet shift counts here for landscape pages alone, and is subtracted where the dots form
  // adds it.
  const LONG x = MulDiv(corner.x - (isLandscape(*pdev) ? shift : 0), 72, 1000);
  PsPlaceInPoints(pdev, x, MulDiv(corner.y, 72, 1000), rotation, xs, ys);
}

void writeTransfer(PDEV* pdev) {
  // Written once per sheet side at most, before the first cell, and just when sideState is 1.
  if (pdev->sideState != 1 || pdev->nupPosition != 1) return;
  const DevmodePrivate& priv = pdev->settings.priv;
  if (priv.TransferFloor != 0 || priv.NegativePrint != 0)
    PsSetTransfer(pdev, priv.TransferFloor != 0, priv.NegativePrint != 0);
  if (priv.NegativePrint != 0) {
    PsPaintPageWhite(pdev);
    // The record follows the white just painted, so the brush is marked valid with that colour.
    pdev->ps.drawn.brush = 0xFFFFFF;
    pdev->ps.drawn.brushInvalid = 0;
  }
}

int psPageTransform(PDEV* pdev, int fit) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const CellGeometry g = computeCell(pdev);
  // Kept on the device for code that needs the cell and scale after the transform is written.
  pdev->cell = g.cell;
  pdev->pageScale = g.scale;
  const bool mirrored = priv.MirrorImage != 0;
  const Corner corner = psCorner(g.cell, g.rotation, mirrored);
  const LONG shift = bookletShift(*pdev, g);
  const float xs = mirrored ? -g.scale : g.scale;
  const bool eps = pdev->epsPrinting != 0;

  // An EPS page with fit 0 that needs no placement gets neither branch, so its matrix is left as
  // it is.
  if (fit != 0 || !eps) {
    PsInitMatrix(pdev);
    EmitPageShiftPs(pdev);
    if (priv.BookletMode != 0) writeBookletPrefix(pdev);
    // The y scale is negative because the application's dots count downwards from the top, while
    // PostScript's y grows upwards.
    writeDotsPlacement(pdev, corner, shift, g.rotation, xs, -g.scale);
  } else if (epsPlacementApplies(*pdev, g.pageMakerLandscape)) {
    writeEpsPlacement(pdev, corner, shift, g.rotation, xs, g.scale);
    if (pdev->fromPdfReader == 0) {
      LONG w = pdev->paperBlock.width;
      LONG h = pdev->paperBlock.height;
      // The paper block is stored upright, so a landscape page swaps the sides before clipping.
      // 8500 by 11000 gives a clip of 612 by 792 points.
      if (isLandscape(*pdev)) std::swap(w, h);
      PsClipToPage(pdev, MulDiv(w, 72, 1000), MulDiv(h, 72, 1000));
      pdev->ps.clipGsave = 1;
    }
  }
  writeTransfer(pdev);
  return 1;
}

int pclPageTransform(PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const int q = quality(*pdev);
  Pcl5UsePcl(pdev, pdev->pcl5);
  EmitPageShiftPcl(pdev);

  int rotation = pdev->rotation;
  // The same quarter turn as in computeCell, decided from the printable size, as no cell is
  // computed for PCL5.
  if (pdev->printableWidth > pdev->printableHeight) rotation = (rotation + 90) % 360;
  if (pdev->logicalPages <= 1) pdev->jobPageRotation = static_cast<std::int16_t>(rotation);
  // PCL numbers its orientations 0 to 3 in quarter turns, so 270 is sent as 3.
  Pcl5Orientation(pdev, rotation / 90);

  const PaperBlock& app = pdev->paperBlock;
  // The top margin is taken from the edge of the paper block that ends up on top after the turn.
  LONG top = app.top;
  if (rotation == 90) top = app.left;
  if (rotation == 180) top = app.bottom;
  if (rotation == 270) top = app.right;
  // PCL measures line spacing in 1/48 inch, so 48 / q makes one line one dot (0.08 at 600). The
  // margin and text length below can then be given as dots.
  const float motion = 48.0f / static_cast<float>(q);
  Pcl5LineSpacingAndTopMargin(pdev, motion, MulDiv(top, q, 1000));

  const bool landscape = isLandscape(*pdev);
  const LONG length = landscape ? app.width : app.height;
  int lines = 0;
  // Margin type 2 uses the full length less one line: 11000 at 600 dots gives 6599. Other types
  // take off the top margin and a further sixth of an inch, 100 lines at 600.
  if (priv.nMarginType == 2)
    lines = static_cast<int>(static_cast<double>(length) / 1000.0 * q - 1);
  else
    lines = static_cast<int>(((length - top) / 1000.0 - 1.0 / 6.0) * q);
  Pcl5TextLength(pdev, lines);

  // The frame length goes out in 1/720 inch. HP-GL/2 has 1016 plotter units to the inch, so 1016 /
  // q is the number of units in a dot.
  Pcl5PictureFrame(pdev, MulDiv(length, 720, 1000), 1016.0f / static_cast<float>(q));

  // Replayed pages must not lean on the state the previous page left.
  if (priv.PageOrder == 1 || pdev->insertedSheetTabs != 0) {
    Pcl5DrawingModesReset(pdev);
    invalidateDrawing(pdev);
    pdev->pcl5.drawn.ForgetFonts();
  }
  return 1;
}

}  // namespace

// Saves and restores have to be paired by the caller; no depth is counted here. Each restore also
// drops what the driver recorded as current, since the printer falls back to older settings.
int EmitGraphicsState(PDEV* pdev, int kind) {
  if (pdev == nullptr) return 0;
  const Lang lang = JobLanguage(pdev->settings.priv.PdlWord);
  if (lang == Lang::Pcl5) return 1;
  const bool pdf = pdev->fromPdfReader != 0;
  switch (kind) {
    case kGsPageSave:
      if (lang == Lang::PclXl)
        XlPushGs(pdev);
      else
        PsPageSave(pdev, pdf);
      // Holds from the page save until its restore, which clears the flag again.
      pdev->docFlags |= kDocScreenSent;
      break;
    case kGsPageRestore:
      if (lang == Lang::PclXl)
        XlPopGs(pdev);
      else
        PsPageRestore(pdev, pdf);
      // The page's downloaded fonts went with the restore (a PCL XL printer is told to remove
      // them).
      DropDownloadList(pdev, pdev->fonts.pageDownloads);
      // Counting starts again because the page's downloaded fonts have just been dropped.
      pdev->fonts.softFontCounter = 0;
      pdev->docFlags &= static_cast<BYTE>(~kDocScreenSent);
      pdev->Drawn().brushInvalid = 1;
      pdev->pageFontCount = 0;
      break;
    case kGsNestedSave:
      if (lang == Lang::PclXl)
        XlPushGs(pdev);
      else
        PsGsave(pdev, PsPlace::OwnLine);
      break;
    case kGsNestedRestore:
      if (lang == Lang::PclXl)
        XlPopGs(pdev);
      else
        PsGrestore(pdev, PsPlace::OwnLine);
      pdev->Drawn().brushInvalid = 1;
      break;
    default:
      break;
  }
  // The font selected inside the saved state is gone after either restore, so the next text must
  // select it again.
  if (kind == kGsPageRestore || kind == kGsNestedRestore) pdev->Drawn().ForgetFonts();
  return 1;
}

int EmitPageTransform(PDEV* pdev, int fit) {
  if (pdev == nullptr) return 0;
  switch (JobLanguage(pdev->settings.priv.PdlWord)) {
    case Lang::PclXl:
      return XlEmitPageTransform(pdev);
    case Lang::Pcl5:
      return pclPageTransform(pdev);
    case Lang::PostScript:
      return psPageTransform(pdev, fit);
  }
  return 1;
}

int XlEmitPageTransform(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const int q = quality(*pdev);
  // Comes first because PCL XL applies origin, rotation and scale on top of the current matrix;
  // without it they would add to the previous page's.
  XlSetPageDefaultCtm(pdev);
  const CellGeometry g = computeCell(pdev);
  if (priv.BookletMode != 0) {
    const LONG h = pdev->chosenBlock.height;
    // Moves the origin to the bottom of the half and turns by 90, so the cell is then placed
    // within that half. A height of 11000 at 600 dots gives 3300 or 6600.
    XlEmitPageOrigin(pdev, 0, MulDiv(bookletUpperHalf(*pdev) ? h / 2 : h, q, 1000));
    XlSetPageRotation(pdev, 90);
  }
  // The cell rectangle is kept bottom-up; the PCL XL origin counts from the top.
  Corner corner;
  switch (g.rotation) {
    case 90:
      corner = {g.cell.left, g.cell.bottom};
      break;
    case 180:
      corner = {g.cell.right, g.cell.bottom};
      break;
    case 270:
      corner = {g.cell.right, g.cell.top};
      break;
    default:
      corner = {g.cell.left, g.cell.top};
      break;
  }
  const float scale = g.plainScale;
  // Turns the bottom-up y around: on a long side of 11000, a corner at 10750 is 250 from the top,
  // which is 150 dots at 600.
  XlEmitPageOrigin(pdev, MulDiv(corner.x, q, 1000), MulDiv(g.sheetLong - corner.y, q, 1000));
  XlSetPageRotation(pdev, static_cast<WORD>(g.rotation));
  XlSetPageScale(pdev, scale);
  invalidateDrawing(pdev);
  pdev->cell = g.cell;
  pdev->pageScale = scale;
  return 1;
}

// Unlike psPageTransform this starts from the initial matrix for EPS pages too, and writes neither
// the clip nor the transfer function. With scaled 0 pageScale still holds the computed scale.
int EmitPsPageFit(PDEV* pdev, int scaled) {
  if (pdev == nullptr || !IsPostScriptJob(pdev->settings.priv.PdlWord)) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const CellGeometry g = computeCell(pdev);
  pdev->cell = g.cell;
  pdev->pageScale = g.scale;
  const bool mirrored = priv.MirrorImage != 0;
  const Corner corner = psCorner(g.cell, g.rotation, mirrored);
  const LONG shift = bookletShift(*pdev, g);
  const float scale = scaled != 0 ? g.scale : 1.0f;
  const float xs = mirrored ? -scale : scale;
  PsInitMatrix(pdev);
  EmitPageShiftPs(pdev);
  if (priv.BookletMode != 0) writeBookletPrefix(pdev);
  if (pdev->epsPrinting != 0 && epsPlacementApplies(*pdev, g.pageMakerLandscape))
    writeEpsPlacement(pdev, corner, shift, g.rotation, xs, scale);
  else
    writeDotsPlacement(pdev, corner, shift, g.rotation, xs, -scale);
  return 1;
}

int EmitPageBegin(PDEV* pdev) {
  if (pdev == nullptr) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const Lang lang = JobLanguage(priv.PdlWord);
  // Raster compression is stated afresh on every page; a PCL XL page starts with the printer's
  // own transparency modes.
  pdev->pcl5.lastRasterMethod = 255;
  if (lang == Lang::PclXl) {
    pdev->xl.drawn.sourceTransparency = 0;
    pdev->xl.drawn.patternTransparency = 0;
  }
  if (lang != Lang::PostScript) {
    // The save precedes the transform, so the page restore takes the transform back as well.
    if (priv.NoDownloadReplay != 0) EmitGraphicsState(pdev, kGsPageSave);
    EmitPageTransform(pdev, 0);
    if (overlayApplies(*pdev)) {
      // The captured overlay ends in HP-GL/2.
      if (lang == Lang::Pcl5) pdev->pcl5.hpgl2Mode = 1;
      SpoolInsertOverlay(*pdev);
      pdev->overlayPending = 0;
    }
    return 1;
  }

  if (priv.NoDownloadReplay != 0) EmitGraphicsState(pdev, kGsPageSave);
  if (overlayApplies(*pdev)) {
    const WORD eps = pdev->epsPrinting;
    // Switched off while the overlay is placed, so that it gets the dots form of an ordinary page;
    // the page's own value returns below.
    pdev->epsPrinting = 0;
    const bool inDict = (pdev->pageFlags & kPageAppData) != 0;
    if (inDict) {
      // Dictionary and graphics state open in this order and close in reverse around the overlay.
      EmitPsDictBegin(pdev, 1);
      PsSaveGraphics(pdev);
    }
    EmitPageTransform(pdev, 0);
    SpoolInsertOverlay(*pdev);
    pdev->overlayPending = 0;
    if (inDict) PsRestoreGraphics(pdev);
    // An EPS page may write no placement of its own, and would otherwise inherit the overlay's
    // matrix.
    if (eps != 0) PsInitMatrix(pdev);
    pdev->epsPrinting = eps;
    if (inDict) EmitPsDictBegin(pdev, 0);
  }
  const WORD eps = pdev->epsPrinting;
  // A page captured for a tab is placed as an ordinary page; the EPS state is put back after the
  // transform.
  if (pdev->pageFlags & kPageTabCapture) pdev->epsPrinting = 0;
  const bool keepRotation = pdev->fromPageLayout != 0 && priv.OverlayOn != 0;
  // On the first page the transform overwrites jobPageRotation. With an overlay on a page-layout
  // job the earlier value is put back, so later pages keep that cell order.
  const std::int16_t rotation = pdev->jobPageRotation;
  EmitPageTransform(pdev, 0);
  if (keepRotation) pdev->jobPageRotation = rotation;
  pdev->epsPrinting = eps;
  return 1;
}

}  // namespace pallux::render
