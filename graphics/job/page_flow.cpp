// Job start, page start and end, and the end of the job: where each page goes (its N-up cell,
// straight to the job or to the pages slot) and which extra sheets surround it.
#include <cstring>

#include "graphics/core/download_list.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/draw/draw.h"
#include "graphics/job/job_flow.h"
#include "graphics/job/job_header.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/codepage.h"
#include "platform/base/muldiv.h"

namespace pallux::render {

namespace {

bool isPs(const PDEV* pdev) {
  return IsPostScriptJob(pdev->settings.priv.PdlWord);
}
bool isXl(const PDEV* pdev) {
  return (pdev->settings.priv.PdlWord & kPdlWordPclXl) != 0;
}

DWORD nupCount(const PDEV* pdev) {
  const DWORD n = pdev->settings.priv.NupCount;
  return n == 0 ? 1 : n;
}

const ExtraSheet& entry(const PDEV* pdev, int which) {
  return pdev->settings.priv.ExtraSheets[which];
}

bool enabledNotPrinted(const PDEV* pdev, int which) {
  return entry(pdev, which).enabled != 0 && entry(pdev, which).printed == 0;
}

// An extra sheet with nothing of the job's own on it.
int plainSheet(PDEV* pdev, int kind, int index) {
  const int r = EmitExtraSheet(pdev, kind, index);
  if (r <= 0) return r;
  return EmitExtraSheetEnd(pdev, kind, index);
}

// The first inserted sheet keyed 0, as a blank sheet.
int insertKeyZero(PDEV* pdev) {
  int index = -1;
  if (ExtraSheetForPage(pdev, 0, &index) == 0 || index < 0) return 1;
  return plainSheet(pdev, 256, index);
}

// After a front side closed in direct mode: the interleave sheet, then the sheet inserted at this
// page.
int sheetsAfterSide(PDEV* pdev) {
  int r = 1;
  if (enabledNotPrinted(pdev, kEntryTransparency)) r = plainSheet(pdev, 16, -1);
  if (r <= 0) return r;
  const int index = ExtraSheetFindForPage(pdev, 0);
  if (index >= 0) r = plainSheet(pdev, 256, index);
  return r;
}

// A blank back side so that the next sheet starts on a front side.
int blankBackSide(PDEV* pdev) {
  if (isPs(pdev)) {
    if (PsDscComment(pdev, "Chapter break") <= 0) return 0;
  } else if (isXl(pdev)) {
    const int r = PageEmitSetup(pdev, 0);
    if (r <= 0) return r;
  }
  // The blank side closes the previous sheet: the page just counted keeps its cell and side, or
  // its own page end would not end its side.
  const DWORD cell = pdev->nupPosition;
  const DWORD side = pdev->sideState;
  const int r = EmitPageEnd(pdev, 1, 1);
  pdev->nupPosition = cell;
  pdev->sideState = side;
  return r;
}

// The page counters and the band and side state, as a job starts with them: set at the job's
// start and again at its end, so that nothing of one job reaches the next.
void resetJobCounters(PDEV* pdev) {
  pdev->bandState = kBandNone;
  pdev->logicalPages = 0;
  pdev->sheetPages = 0;
  pdev->physicalPages = 0;
  pdev->duplexSide = 0;
  pdev->nupPosition = 0;
  pdev->sideState = 0;
  pdev->passThrough.pageDone = 0;
}

constexpr DWORD kRopPatternCopy = 0xF00021;

// A frame round the page's cell, outlined with a thin black pen in 28.4 fixed point. With one
// page per side PostScript draws the cell in dots from the sheet's corner; otherwise the frame is
// the application's page drawn through the cell's own transform, which puts it round the cell.
// The application's PostScript does not see it.
void drawCellFrame(PDEV* pdev) {
  const bool ps = isPs(pdev);
  RECTL frame{0, 0, pdev->surfaceSize.cx * 16, pdev->surfaceSize.cy * 16};
  if (ps && nupCount(pdev) == 1) {
    const LONG dots = pdev->workingResolution > 0 ? pdev->workingResolution : 300;
    auto fix = [&](LONG thousandths) { return MulDiv(thousandths, dots, 1000) * 16; };
    frame = {fix(pdev->cell.left), fix(pdev->cell.bottom), fix(pdev->cell.right),
             fix(pdev->cell.top)};
  }
  LINEATTRS pen{};
  pen.iJoin = JOIN_ROUND;
  pen.iEndCap = ENDCAP_ROUND;
  pen.elWidth.l = 1;
  const DWORD passThrough = pdev->passThrough.on;
  pdev->passThrough.on = 0;
  if (ps && nupCount(pdev) == 1) {
    const int quality =
        pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 300;
    PsSaveGraphics(pdev, true);
    PsDotUnits(pdev, quality);
  } else if (ps) {
    PsSaveGraphics(pdev);
  }
  EmitRectangle(pdev, frame, &pen, nullptr, 0x000000, kRopPatternCopy, nullptr);
  if (ps) PsRestoreGraphics(pdev);
  pdev->passThrough.on = passThrough;
}

}  // namespace

int JobStart(PDEV* pdev, const char16_t* documentName) {
  if (pdev == nullptr || documentName == nullptr) return -1;
  char* name = pdev->settings.priv.DocumentName;
  constexpr int kRoom = sizeof pdev->settings.priv.DocumentName;
  std::memset(name, 0, kRoom);
  // Room for the terminator is kept whatever the conversion makes of the name.
  if (WideCharToMultiByte(CP_ACP, 0, documentName, -1, name, kRoom, nullptr, nullptr) == 0)
    name[0] = '\0';
  name[kRoom - 1] = '\0';

  int r = SpoolStartJob(*pdev);
  if (r != 1) return r;
  if (pdev->fonts.jobDownloads) {
    pdev->fonts.jobDownloads.reset();
    pdev->fonts.softFontCounter = 0;
    pdev->fonts.textState[0] = -1;
    pdev->fonts.textState[1] = -1;
  }
  resetJobCounters(pdev);
  pdev->pageMark54 = 0;
  r = EmitJobHeader(pdev);
  return r;
}

int PageStart(PDEV* pdev) {
  if (pdev == nullptr) return -1;
  DevmodePrivate& priv = pdev->settings.priv;
  const bool replay = JobIsReplayed(pdev);

  // An overlay capture still open ends here, its output going back where it came from.
  if (pdev->overlayCapture == 1) {
    pdev->overlayCapture = 2;
    SpoolSelectChannel(*pdev, pdev->output.savedChannel);
  }
  pdev->pageMark54 = 0;
  pdev->extraSheetInSetup = 0;

  int r = 1;
  if (pdev->logicalPages == 0) {
    if (ExtraSheetsHaveTabs(pdev)) priv.nMarginType = 2;
    if ((r = PageEmitSetup(pdev, 1)) <= 0) return r;
    if (enabledNotPrinted(pdev, kEntryFrontCover) && (r = plainSheet(pdev, 4, -1)) <= 0) return r;
    if (!replay && priv.ChapterMode != 0 && (r = insertKeyZero(pdev)) <= 0) return r;
  }

  const bool newSide = pdev->nupPosition == 0;
  if (pdev->sideState == 0) pdev->physicalPages += 1;
  if (newSide) {
    pdev->sheetPages += 1;
    pdev->sideState += 1;
  }
  pdev->logicalPages += 1;
  pdev->nupPosition += 1;

  if (replay) {
    if (pdev->logicalPages == 1 || pdev->passThrough.active != 0) {
      if (!SpoolFlush(*pdev) || !SpoolSelectChannel(*pdev, kChannelPages)) return 0;
    }
    if (newSide) PageIndexMarkPage(*pdev);
    pdev->fonts.textState[0] = -1;
    pdev->fonts.textState[1] = -1;
    if ((r = PageEmitSetup(pdev, 0)) <= 0) return r;
    if (newSide) PageIndexMarkTicket(*pdev);
  } else {
    if (ExtraSheetFindForPage(pdev, 1) >= 0 && PageIsFrontSide(pdev) == 0 &&
        (r = blankBackSide(pdev)) <= 0)
      return r;
    if (isPs(pdev) && PsPageComment(pdev, static_cast<int>(pdev->logicalPages)) <= 0) return 0;
    if ((r = PageEmitSetup(pdev, 0)) <= 0) return r;
  }

  if ((r = EmitPageBegin(pdev)) <= 0) return r;
  if (IsPcl5Family(priv.PdlWord) && (r = EmitFormOverlay(pdev)) <= 0) return r;
  // A new PCL XL page has no font selected.
  if (isXl(pdev)) pdev->xl.fontSelected = 0;
  pdev->docFlags |= kDocPageOpen;
  return 1;
}

int PageEnd(PDEV* pdev) {
  if (pdev == nullptr) return -1;
  const DevmodePrivate& priv = pdev->settings.priv;
  const bool booklet = JobIsBooklet(pdev);
  const bool full = pdev->nupPosition >= nupCount(pdev);
  const bool sideEnds = full && (!booklet || pdev->sheetPages % 2 == 0);

  if (priv.NupFrames != 0) drawCellFrame(pdev);

  // The captured overlay goes on the page, once per page or on the first page only.
  if (priv.OverlayOn != 0 && priv.OverlayHidden == 0 && pdev->overlayCapture == 2 &&
      (priv.OverlayFirstPageOnly == 0 || pdev->logicalPages == 1)) {
    if (isPs(pdev)) {
      PsSaveGraphics(pdev);
      EmitPsPageFit(pdev, 1);
      SpoolInsertOverlay(*pdev);
      PsRestoreGraphics(pdev);
    } else {
      SpoolInsertOverlay(*pdev);
    }
    pdev->overlayCapture = 0;
  }

  if (isPs(pdev) && pdev->fromPdfReader != 0 && nupCount(pdev) == 1 && !booklet &&
      priv.PageOrder != 1)
    pdev->passThrough.pageDone = 1;

  const int r = EmitPageEnd(pdev, sideEnds ? 1 : 0, 0);
  if (full) pdev->nupPosition = 0;
  if (sideEnds) pdev->sideState = 0;
  pdev->docFlags &= static_cast<BYTE>(~kDocPageOpen);
  pdev->bandState = kBandNone;
  if (r <= 0) return r;

  if (sideEnds && !JobIsReplayed(pdev) && PageIsFrontSide(pdev) != 0) return sheetsAfterSide(pdev);
  return 1;
}

int PageEnsureStarted(PDEV* pdev, int noSave) {
  if (pdev == nullptr) return -1;
  if ((pdev->docFlags & kDocPageOpen) == 0) {
    const int r = PageStart(pdev);
    if (r <= 0) return r;
    pdev->docFlags |= kDocPageOpen;
  }
  if (noSave == 0 && pdev->logicalPages == 1 && (pdev->docFlags & kDocScreenSent) == 0)
    EmitGraphicsState(pdev, kGsPageSave);
  return 1;
}

int JobEnd(PDEV* pdev) {
  if (pdev == nullptr) return -1;
  const DevmodePrivate& priv = pdev->settings.priv;
  const bool ps = isPs(pdev);
  const bool passThroughIdle = ps && pdev->passThrough.on != 0 && pdev->passThrough.active == 0;

  if (ps && pdev->passThrough.on != 0 && entry(pdev, kEntryBackCover).enabled != 0)
    SpoolDropTrailingCtrlD(*pdev);
  if ((pdev->docFlags & kDocPageOpen) != 0) {
    if (passThroughIdle) pdev->passThrough.pageDone = 1;
    PageEnd(pdev);
  }

  if (JobIsReplayed(pdev)) {
    const bool endSide = JobIsBooklet(pdev) ? pdev->sideState == 2 : pdev->sideState != 0;
    if (endSide) {
      EmitPageEnd(pdev, 1, 0);
      pdev->sideState = 0;
      pdev->nupPosition = 0;
    }
    SpoolSelectChannel(*pdev, kChannelPrinter);
    if (priv.NoDownloadReplay == 0) SpoolInsertDownloads(*pdev);
    JobReplayPages(pdev);
  } else {
    bool extraSide = false;
    if (pdev->sideState != 0) {
      EmitPageEnd(pdev, 1, 0);
      pdev->sideState = 0;
      pdev->nupPosition = 0;
      extraSide = true;
    }
    if (PageIsFrontSide(pdev) == 0 && !passThroughIdle) {
      if (isXl(pdev)) PageEmitSetup(pdev, 0);
      EmitPageEnd(pdev, 1, 1);
      extraSide = true;
    }
    if (extraSide) sheetsAfterSide(pdev);
  }

  if (IsPcl5Family(priv.PdlWord) && priv.OutputMode != kOutputModeNoPjl) PclEmitOverlayOff(pdev);
  if (enabledNotPrinted(pdev, kEntryBackCover)) plainSheet(pdev, 8, -1);
  if (entry(pdev, kEntrySlip).enabled != 0) plainSheet(pdev, 2, -1);

  // The job's soft fonts end with it; a PCL XL printer is told to remove them before the
  // session ends.
  DropDownloadList(pdev, pdev->fonts.pageDownloads);
  DropDownloadList(pdev, pdev->fonts.jobDownloads);
  EmitJobTrailer(pdev);

  pdev->fonts.textState[0] = -1;
  pdev->fonts.textState[1] = -1;
  resetJobCounters(pdev);
  pdev->passThrough.active = 0;
  pdev->passThrough.eps = 0;
  pdev->passThrough.epsEofMatched = 0;
  pdev->pdfFilter = PdfFilterState{};
  PdevReleaseJobState(pdev, false);
  return 1;
}

}  // namespace pallux::render
