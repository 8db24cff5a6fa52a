// The engine's document and page entry points: start and end of document, start and send page,
// and the two-pass band of raster mode.
#include <new>

#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"
#include "graphics/font/font_list.h"
#include "graphics/gray/gray.h"
#include "graphics/image/image.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"

namespace pallux::render {

namespace {

// With any of these flags set, page start and send report success without doing anything, and the
// graphics band is not sent as an image.
constexpr DWORD kPageSuppressed = kPageTabCapture | kPageBannerSheet | kPageOverlayCapture;

PDEV* checked(SURFOBJ* surface) {
  PDEV* pdev = PdevOfSurface(surface);
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev;
}

// Passing through needs both a reason, the setting or the page's own flag, and the active mark.
// PageStart and PageEnd are then skipped.
bool passingThrough(const PDEV* pdev) {
  return (pdev->passThrough.on != 0 || (pdev->pageFlags & kPageAppPostScript) != 0) &&
         pdev->passThrough.active != 0;
}

BOOL sendPage(PDEV* pdev) {
  // Set before the test below, so the page is marked done even when pass-through is on but not
  // active.
  if (pdev->passThrough.on != 0 && (pdev->pageFlags & kPageAppPostScript) == 0)
    pdev->passThrough.pageDone = 1;
  if (passingThrough(pdev)) return TRUE;
  return PageEnd(pdev) > 0 ? TRUE : FALSE;
}

}  // namespace

BOOL DrvStartDoc(SURFOBJ* surface, PWSTR docName, DWORD jobId) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  DevmodePrivate& priv = pdev->settings.priv;
  // Stands before the early return, so a repeated start sets broadcast again.
  if (priv.OutputMode == kOutputModeBroadcast) SpoolSetBroadcast(*pdev);
  if ((pdev->docFlags & (kDocStarted | kDocCarriedOver)) != 0) return TRUE;
  GammaTableLoad(pdev, priv.PdlWord);
  pdev->docFlags |= kDocStarted;
  FontSubstBuildTable(pdev);
  // The engine's job id is kept only for JobIdMode 2 with an OutputMode other than 5; otherwise
  // the number is 0.
  pdev->jobNumber = priv.JobIdMode == 2 && priv.OutputMode != 5 ? jobId : 0;
  // A document that did not start is not a started document: a later start must run in full.
  if (docName == nullptr) {
    pdev->docFlags &= static_cast<BYTE>(~kDocStarted);
    return FALSE;
  }
  // The copy of the name may run out of memory; the exception is turned into FALSE here instead of
  // reaching the engine.
  try {
    pdev->documentName = docName;
  } catch (const std::bad_alloc&) {
    pdev->docFlags &= static_cast<BYTE>(~kDocStarted);
    return FALSE;
  }
  const int r = JobStart(pdev, pdev->documentName.c_str());
  pdev->Drawn().clipPushed = 0;
  // JobStart hands back a failing step's own result, so anything but 1 counts as failure, not just
  // 0.
  if (r != 1) {
    pdev->docFlags &= static_cast<BYTE>(~kDocStarted);
    return FALSE;
  }
  return TRUE;
}

BOOL DrvStartPage(SURFOBJ* surface) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  if ((pdev->pageFlags & kPageSuppressed) != 0) return TRUE;
  if (pdev->settings.priv.RasterMode != 0 && surface != nullptr) {
    RECTL all{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
    EngEraseSurface(surface, &all, 0xFFFFFF);
  }
  // Set ahead of the pass-through test, so a passed-through page counts as started too.
  pdev->pageFlags |= kPageStarted;
  if (passingThrough(pdev)) return TRUE;
  return PageStart(pdev) > 0 ? TRUE : FALSE;
}

BOOL DrvSendPage(SURFOBJ* surface) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  if ((pdev->pageFlags & kPageSuppressed) != 0) return TRUE;
  return sendPage(pdev);
}

BOOL DrvEndDoc(SURFOBJ* surface, FLONG) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  // JobEnd comes first because it still produces output, such as replayed pages and the trailer,
  // which the flush and the end of the spool job must follow.
  JobEnd(pdev);
  pdev->settingsImported = 0;
  SpoolFlush(*pdev);
  SpoolEndJob(*pdev);
  // Either flag left set would make the next DrvStartDoc return early without starting its job.
  pdev->docFlags &= static_cast<BYTE>(~(kDocCarriedOver | kDocStarted));
  FontSubstFreeTable(pdev);
  return TRUE;
}

BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  pdev->bandState = kBandGraphics;
  if (origin != nullptr) *origin = POINTL{0, 0};
  return TRUE;
}

BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin) {
  PDEV* pdev = checked(surface);
  if (pdev == nullptr) return FALSE;
  switch (pdev->bandState) {
    case kBandGraphics: {
      // The graphics pass's bitmap is the whole page, sent as one image; the text pass follows.
      if (surface != nullptr && (pdev->pageFlags & kPageSuppressed) == 0) {
        RECTL page{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
        EmitBitmap(pdev, surface, nullptr, &page, nullptr, kRopSrcCopy, nullptr, 0);
      }
      // Origin (0, 0) makes the engine draw the same page again, this time for the text pass.
      pdev->bandState = kBandText;
      if (origin != nullptr) *origin = POINTL{0, 0};
      return TRUE;
    }
    case kBandText: {
      // Reset before the page is sent, so the next page begins with graphics even if sending
      // fails.
      pdev->bandState = kBandGraphics;
      // An origin of (-1, -1) tells the engine that no band is left.
      if (origin != nullptr) *origin = POINTL{-1, -1};
      if ((pdev->pageFlags & kPageSuppressed) != 0) return TRUE;
      return sendPage(pdev);
    }
    default:
      // Any other state restarts at the graphics pass and sends nothing.
      pdev->bandState = kBandGraphics;
      if (origin != nullptr) *origin = POINTL{0, 0};
      return TRUE;
  }
}

}  // namespace pallux::render
