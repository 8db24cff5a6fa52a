// Page end of each language (with the blank back side that closes a two-sided paper range on a
// front side) and the extra sheets the settings or the inserted-sheet table ask for.
#include <cstdarg>
#include <string>
#include <vector>

#include "graphics/core/devmode.h"
#include "graphics/core/devmode_private.h"
#include "graphics/core/job_output.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/page/page_setup.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/bytes.h"

namespace pallux::render {
namespace {

constexpr SHORT kSourcePaperRanges = 500;

bool hasPKaz(const PDEV& pdev) {
  return (pdev.model->graphicsPrefs & kPrefPKaz) != 0;
}
bool duplexOn(const PDEV& pdev) {
  return pdev.settings.pub.dmDuplex > DMDUP_SIMPLEX;
}

// A two-sided paper range that ends on this page with an odd number of pages leaves the back
// of its last sheet empty.
bool blankBackDue(const PDEV& pdev) {
  const DevmodePrivate& priv = pdev.settings.priv;
  if (pdev.settings.pub.dmDefaultSource != kSourcePaperRanges || !duplexOn(pdev)) return false;
  if (priv.BookletMode != 0 || JobHasExtraSheets(&pdev) != 0) return false;
  const DWORD page = pdev.physicalPages;
  for (const PaperRange& r : priv.PaperRanges) {
    if (r.firstPage <= page && page <= r.lastPage) {
      return r.duplex != 0 && r.lastPage == page && (r.lastPage - r.firstPage + 1) % 2 == 1;
    }
  }
  return false;
}

// The page end: the system's showpage when the application's is turned off.
int psShowPage(PDEV* pdev, bool uncounted) {
  return PsShowPage(pdev, pdev->showpageNeutralised != 0, uncounted);
}

// A byte of an escape-62 entry; 0 for an entry the table does not hold.
BYTE entryByte(const PDEV& pdev, int entry, std::size_t offset) {
  if (entry < 0 || static_cast<DWORD>(entry) >= pdev.extraSheetCount || !pdev.extraSheets) return 0;
  return pdev.extraSheets[static_cast<std::size_t>(entry) * kInsertEntryBytes + offset];
}

int settingsIndex(int kind) {
  switch (kind) {
    case kSheetBanner:
      return 0;
    case kSheetSlip:
      return 1;
    case kSheetFrontCover:
      return 2;
    case kSheetBackCover:
      return 3;
    case kSheetInterleave:
      return 4;
    default:
      return -1;
  }
}

int sheetTray(const PDEV& pdev, int kind, int entry) {
  const int index = settingsIndex(kind);
  if (index >= 0) return pdev.settings.priv.ExtraSheets[index].tray;
  if (pdev.extraSheetMode == 2 && entry >= 0 && static_cast<DWORD>(entry) < pdev.extraSheetCount)
    return InsertedSheetWord(&pdev, entry, 4);
  return kSourceAuto;
}

bool anyTrayManual(const ModelDesc& model) {
  for (std::size_t i = 0; i < model.trays.count; ++i)
    if (model.trays.items[i].enabled == 0) return true;
  return false;
}

// Duplex on, the tray can feed both sides and the constraints allow duplex from it.
bool twoSidedTray(PDEV& pdev, int tray) {
  return duplexOn(pdev) && ExtraSheetPageCount(&pdev, 1, tray) == 2;
}

const char* psSheetComment(int kind) {
  switch (kind) {
    case kSheetBanner:
      return "Banner page";
    case kSheetSlip:
      return "Slip sheet";
    case kSheetFrontCover:
      return "Front Cover sheet";
    case kSheetBackCover:
      return "Backcover sheet";
    case kSheetInterleave:
      return "OHP Slip sheet";
    case kSheetImage:
      return "Extrasheet with Image";
    case kSheetTab:
      return "Extrasheet with Tab";
    case kSheetImageTab:
      return "Extrasheet with Image & Tab";
    default:
      return "Extrasheet";
  }
}

const PaperBlock& languageBlock(const PaperRecord& paper, WORD pdl) {
  if (IsPcl5Family(pdl)) return paper.pcl5;
  if (IsPostScriptJob(pdl)) return paper.ps;
  return paper.pclxl;
}

// The job-level part a job's first sheet (banner or slip) carries: finishing present but off,
// one copy.
void firstSheetJobPart(const PDEV& pdev, PageSetupRecord& rec) {
  const DevmodeFull& s = pdev.settings;
  const ModelDesc& model = *pdev.model;
  if (s.pub.dmPrintQuality > 0) {
    rec.mask |= kSetupResolution;
    rec.resolution = s.pub.dmPrintQuality;
  }
  if (!IsPostScriptJob(s.priv.PdlWord)) {
    if (model.has(kFeatPjlReverseOrder)) {
      rec.mask |= kSetupPageOrder;
      rec.pageOrder = static_cast<std::int32_t>(s.priv.PageOrder);
    }
    if (model.has(kFeatPjlPageRotation)) {
      rec.mask |= kSetupRotation;
      rec.rotation = static_cast<std::int32_t>(s.priv.PjlRotation);
    }
  }
  rec.mask |= kSetupCopies;
  rec.copies = 1;
  if (model.has(kFeatMop)) {
    rec.mask |= kSetupCollate;
    if (s.priv.CollateFlag != 0) rec.flags |= kSetupFlagCollate;
  }
  const BinRecord* bin = s.priv.OutputBin != 0 ? SetupFindBin(model, s.priv.OutputBin) : nullptr;
  if (bin != nullptr) {
    rec.mask |= kSetupBin;
    rec.bin = s.priv.OutputBin;
  }
  auto binCan = [&](std::uint32_t cap) {
    if (bin != nullptr) return (bin->caps & cap) != 0;
    for (std::size_t i = 0; i < model.bins.count; ++i)
      if ((model.bins.items[i].caps & cap) != 0) return true;
    return false;
  };
  if (binCan(kBinCap2 | kBinCap4)) rec.mask |= kSetupStaple;
  if (binCan(kBinCapFold)) rec.mask |= kSetupFold;
  if (binCan(kBinCapPunch)) rec.mask |= kSetupPunch;
}

bool coverUnstapled(const PDEV& pdev, int kind) {
  const DevmodePrivate& priv = pdev.settings.priv;
  const ModelDesc& model = *pdev.model;
  if ((kind != kSheetFrontCover && kind != kSheetBackCover) || !IsPostScriptJob(priv.PdlWord))
    return false;
  if (model.staplers.count == 0 || pdev.settings.pub.dmDefaultSource != kSourcePaperRanges)
    return false;
  if (priv.NoRangeStaple != 0 || priv.StaplePosition == 0 || priv.StaplePosition == 256)
    return false;
  if (priv.OutputBin == 0) return true;
  const BinRecord* bin = SetupFindBin(model, priv.OutputBin);
  return bin != nullptr && (bin->caps & (kBinCap2 | kBinCap4)) != 0;
}

PageSetupRecord sheetSetup(PDEV* pdev, int kind, int entry, int tray, bool firstSheet) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const ModelDesc& model = *pdev->model;
  const bool ps = IsPostScriptJob(priv.PdlWord);
  const bool validEntry =
      kind > kSheetInterleave && entry >= 0 && static_cast<DWORD>(entry) < pdev->extraSheetCount;
  const bool tabPaper = kind == kSheetTab || kind == kSheetImageTab;
  const std::int32_t settingsPaper = priv.PaperVariant == kNoPaperVariant
                                         ? pdev->settings.pub.dmPaperSize
                                         : static_cast<std::int32_t>(priv.PaperVariant);
  PageSetupRecord rec;
  auto paperWithEdge = [&](std::int32_t paper) {
    rec.mask |= kSetupPaper | kSetupLeadingEdge;
    rec.paper = paper;
    rec.leadingEdge = PaperGetLeadingEdge(pdev, paper);
  };
  auto traySource = [&]() {
    rec.source = tray;
    rec.mask |= ps && tray != kSourceAuto ? kSetupSourceByAttributes : kSetupSource;
  };

  if (firstSheet) {
    firstSheetJobPart(*pdev, rec);
  } else if (validEntry) {
    const std::int32_t entryPaper = InsertedSheetWord(pdev, entry, 12);
    if (pdev->extraSheetMode == 2) {
      if (ps && tray != kSourceAuto) {
        traySource();
      } else {
        paperWithEdge(tabPaper ? entryPaper : settingsPaper);
        rec.source = tray;
        rec.mask |= kSetupSource;
      }
    } else {
      paperWithEdge(entryPaper);
      rec.source = tray;
      rec.mask |= kSetupSource;
      if (model.mediaTypes.count > 0) {
        rec.mask |= kSetupMediaType;
        rec.mediaType = InsertedSheetWord(pdev, entry, 8);
      }
      if (model.mediaColors.count > 0) {
        rec.mask |= kSetupMediaColor;
        rec.mediaColor = InsertedSheetWord(pdev, entry, 16);
      }
    }
    // The sheet is laid out on its own paper while it lasts.
    if (const PaperRecord* paper = model.findPaper(entryPaper); paper != nullptr) {
      if (pdev->extraSheetGeometry == 0) pdev->extraSheetSavedBlock = pdev->chosenBlock;
      pdev->chosenBlock = languageBlock(*paper, priv.PdlWord);
      pdev->extraSheetGeometry = 1;
    }
  } else {
    paperWithEdge(settingsPaper);
    traySource();
    if (kind == kSheetInterleave && !ps && tray != kSourceAuto && model.mediaTypes.count > 0) {
      rec.mask |= kSetupMediaType;
      rec.mediaType = 256;
    }
    if (kind == kSheetFrontCover && ps && DevmodeHasOwnScreen(priv)) rec.mask |= kSetupScreen;
    // Covers stay out of the stapled set.
    if (coverUnstapled(*pdev, kind)) {
      rec.mask |= kSetupStaple;
      rec.staple = 0;
    }
  }
  rec.mask |= kSetupDuplex;
  rec.duplex = twoSidedTray(*pdev, tray) ? pdev->settings.pub.dmDuplex : 1;
  return rec;
}

}  // namespace

int EmitPageEnd(PDEV* pdev, int sheetEnd, int uncounted) {
  if (pdev == nullptr || !pdev->model) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  bool blankBack = false;
  if (sheetEnd != 0) {
    pdev->nupPosition = 0;
    pdev->sideState = 0;
    blankBack = blankBackDue(*pdev);
  }
  const bool pkaz = hasPKaz(*pdev);
  const bool pageSaveOpen = (pdev->docFlags & kDocScreenSent) != 0;

  switch (JobLanguage(priv.PdlWord)) {
    case Lang::PostScript: {
      if (pdev->ps.clipGsave != 0) {
        PsRestoreGraphics(pdev);
        pdev->ps.drawn.ForgetFonts();
        pdev->ps.clipGsave = 0;
      }
      if (sheetEnd != 0 && priv.NegativePrint != 0) {
        PsEndLine(pdev);
        PsSetTransfer(pdev, false, false);
      }
      if (priv.NoDownloadReplay != 0 && pageSaveOpen) EmitGraphicsState(pdev, kGsPageRestore);
      if (sheetEnd != 0) {
        const bool ownEnd =
            pdev->showpageNeutralised != 0 || pdev->epsPrinting == 0 || pdev->epsPageEnd != 0;
        if (ownEnd) {
          psShowPage(pdev, pkaz && uncounted != 0);
          pdev->duplexSide += 1;
        }
        // In EPS printing without its own page end the blank side is left out.
        if (blankBack && ownEnd) {
          psShowPage(pdev, pkaz);
          pdev->duplexSide += 1;
        }
      }
      pdev->ps.drawn.ForgetFonts();
      break;
    }
    case Lang::PclXl:
      if (priv.NoDownloadReplay != 0 && pageSaveOpen) EmitGraphicsState(pdev, kGsPageRestore);
      if (sheetEnd != 0) {
        XlEndPage(pdev);
        pdev->duplexSide += 1;
        if (blankBack) {
          // The same setup again begins the empty back side.
          PageSetupRecord again = pdev->lastPageSetup;
          EmitPageSetup(pdev, &again, 0);
          XlEndPage(pdev);
          pdev->duplexSide += 1;
        }
      }
      break;
    case Lang::Pcl5: {
      if (priv.NoDownloadReplay != 0) {
        pdev->pageFontCount = 0;
        if (pdev->fonts.pageDownloads) {
          Pcl5UsePcl(pdev, pdev->pcl5);
          Pcl5DropSoftFonts(pdev);
          pdev->fonts.pageDownloads.reset();
          pdev->fonts.softFontCounter = 0;
          pdev->pcl5.drawn.ForgetFonts();
        }
      }
      if (sheetEnd != 0) {
        Pcl5UsePcl(pdev, pdev->pcl5);
        if (priv.OutputMode != 5) {
          Pcl5FormFeed(pdev, pkaz && uncounted != 0);
          pdev->duplexSide += 1;
          if (blankBack) {
            Pcl5FormFeed(pdev, pkaz);
            pdev->duplexSide += 1;
          }
        }
      }
      const std::uint32_t overlayKind = base::loadLe32(priv.OverlayBlock + 4);
      if (overlayKind != 0) {
        pdev->pcl5.drawn.ForgetFonts();
        pdev->pcl5.drawn.brushInvalid = 1;
        pdev->pcl5.drawn.fillInvalid = 1;
      }
      break;
    }
  }
  return 1;
}

int EmitExtraSheet(PDEV* pdev, int kind, int entry) {
  if (pdev == nullptr || !pdev->model || kind == kSheetNone) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const Lang lang = JobLanguage(priv.PdlWord);
  pdev->extraSheetInSetup = 1;
  const int tray = sheetTray(*pdev, kind, entry);
  const bool bannerOrSlip = kind == kSheetBanner || kind == kSheetSlip;
  const bool firstSheet = bannerOrSlip && entry != 0;

  if (lang == Lang::PostScript) {
    PsDscComment(pdev, psSheetComment(kind));
    if (anyTrayManual(*pdev->model)) PsClearTrayMask(pdev);
    if (priv.NoDownloadReplay != 0 && kind == kSheetBanner) EmitGraphicsState(pdev, kGsPageSave);
  }
  if (lang == Lang::PclXl && kind == kSheetSlip && entry != 0) XlEndSession(pdev);

  PageSetupRecord record = sheetSetup(pdev, kind, entry, tray, firstSheet);
  const DWORD cell = pdev->nupPosition;
  pdev->nupPosition = 1;
  if (firstSheet)
    EmitPageSetup(pdev, &record, 1);
  else
    EmitPageSetup(pdev, &record, lang == Lang::PclXl ? 0 : 1);

  if (bannerOrSlip) {
    const int q = pdev->settings.pub.dmPrintQuality > 0 ? pdev->settings.pub.dmPrintQuality : 300;
    switch (lang) {
      case Lang::PclXl:
        if (firstSheet) {
          PageSetupRecord page = record;
          EmitPageSetup(pdev, &page, 0);
        }
        if (priv.NoDownloadReplay != 0 && kind == kSheetBanner && firstSheet)
          EmitGraphicsState(pdev, kGsPageSave);
        break;
      case Lang::Pcl5: {
        Pcl5UsePcl(pdev, pdev->pcl5);
        const float motion = 48.0f / static_cast<float>(q);
        Pcl5LineSpacingAndTopMargin(
            pdev, motion,
            static_cast<int>(static_cast<long long>(pdev->paperBlock.top) * q / 1000));
        const bool landscape = pdev->settings.pub.dmOrientation == DMORIENT_LANDSCAPE;
        const long long length = landscape ? pdev->paperBlock.width : pdev->paperBlock.height;
        Pcl5PictureFrame(pdev, static_cast<int>(length * 720 / 1000),
                         1016.0f / static_cast<float>(q));
        break;
      }
      case Lang::PostScript:
        PsDotsFromImageableCorner(pdev, q);
        break;
    }
  }
  if (lang == Lang::Pcl5) EmitPageTransform(pdev, 0);
  pdev->nupPosition = cell;
  return 1;
}

int EmitExtraSheetEnd(PDEV* pdev, int kind, int entry) {
  if (pdev == nullptr || !pdev->model || kind == kSheetNone) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const int index = settingsIndex(kind);
  const bool printed =
      index >= 0 ? priv.ExtraSheets[index].printed != 0 : InsertedSheetWord(pdev, entry, 24) != 0;
  const int tray = sheetTray(*pdev, kind, entry);
  const bool counts =
      printed || kind == kSheetBanner ||
      (index < 0 && InsertedSheetWord(pdev, entry, 28) != 0 && entryByte(*pdev, entry, 32) != 0);
  const bool pkaz = hasPKaz(*pdev);
  const bool uncounted = pkaz && !counts;
  const bool twoSided = twoSidedTray(*pdev, tray);
  const bool pageSaveOpen = (pdev->docFlags & kDocScreenSent) != 0;

  switch (JobLanguage(priv.PdlWord)) {
    case Lang::Pcl5:
      Pcl5UsePcl(pdev, pdev->pcl5);
      Pcl5FormFeed(pdev, uncounted);
      pdev->duplexSide += 1;
      if (duplexOn(*pdev)) {
        if (twoSided) Pcl5FormFeed(pdev, pkaz);
        pdev->duplexSide += 1;
      }
      break;
    case Lang::PclXl:
      if (kind == kSheetBanner && priv.NoDownloadReplay != 0 && pageSaveOpen)
        EmitGraphicsState(pdev, kGsPageRestore);
      XlEndPage(pdev);
      pdev->duplexSide += 1;
      if (duplexOn(*pdev)) {
        if (twoSided) {
          EmitExtraSheet(pdev, kind, kind == kSheetBanner || kind == kSheetSlip ? 0 : entry);
          XlEndPage(pdev);
        }
        pdev->duplexSide += 1;
      }
      if (kind == kSheetBanner) XlEndSession(pdev);
      break;
    case Lang::PostScript: {
      psShowPage(pdev, uncounted);
      pdev->duplexSide += 1;
      if (duplexOn(*pdev)) {
        if (twoSided) psShowPage(pdev, pkaz);
        pdev->duplexSide += 1;
      }
      if (kind == kSheetBanner && priv.NoDownloadReplay != 0 && pageSaveOpen)
        EmitGraphicsState(pdev, kGsPageRestore);
      // Give the printer back the tray mask of the job header.
      std::vector<int> trays;
      const ModelDesc& model = *pdev->model;
      for (std::size_t i = 0; i < model.trays.count; ++i)
        if (model.trays.items[i].enabled == 0) trays.push_back(model.trays.items[i].number);
      if (!trays.empty()) PsSetTrayMask(pdev, trays, true);
      break;
    }
  }
  if (pdev->extraSheetGeometry != 0) {
    pdev->chosenBlock = pdev->extraSheetSavedBlock;
    pdev->extraSheetGeometry = 0;
  }
  DrawnState& drawn = pdev->Drawn();
  drawn.penInvalid = 1;
  drawn.fillInvalid = 1;
  drawn.patternTransparency = 0;
  drawn.ForgetFonts();
  pdev->pcl5.pixelPlacement = 0;
  return 1;
}

}  // namespace pallux::render
