// The page set-up record of the current page, built from the device settings and the model and
// handed to the page-setup emitter: the job part once per job, the sheet part on every page.
#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/pages/page_setup.h"
#include "graphics/postscript/job_header.h"

namespace pallux::render {

namespace {

constexpr SHORT kSourcePaperRanges = 500;
constexpr std::uint32_t kBinFold = 0x2000;
constexpr std::uint32_t kBinPunch = 0x4000;
constexpr std::uint32_t kBinStaple = 0x2 | 0x4;

const PaperRange* rangeOf(const PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const DWORD page = pdev->physicalPages;
  for (const PaperRange& r : priv.PaperRanges) {
    if (r.firstPage <= page && (page <= r.lastPage || r.lastPage == 0xFFFF)) return &r;
    if (r.lastPage == 0xFFFF) break;
  }
  return &priv.PaperRanges[kPaperRangeCount - 1];
}

void jobPart(const PDEV* pdev, const ModelDesc& model, PageSetupRecord& rec) {
  const DevmodeFull& s = pdev->settings;
  const WORD pdl = s.priv.PdlWord;

  DWORD copies = s.priv.CopiesCopy;
  if (copies <= 1 && s.pub.dmCopies > 1) copies = static_cast<DWORD>(s.pub.dmCopies);
  if (copies == 0) copies = 1;
  rec.copies = static_cast<std::int32_t>(copies);
  rec.mask |= kSetupCopies;
  if (s.pub.dmPrintQuality > 0) {
    rec.resolution = s.pub.dmPrintQuality;
    rec.mask |= kSetupResolution;
  }
  if (model.has(kFeatMop)) {
    if (s.priv.CollateFlag != 0) rec.flags |= kSetupFlagCollate;
    rec.mask |= kSetupCollate;
  }
  if (!IsPostScriptJob(pdl)) {
    if (model.has(kFeatPjlReverseOrder)) {
      rec.pageOrder = static_cast<std::int32_t>(s.priv.PageOrder);
      rec.mask |= kSetupPageOrder;
    }
    if (model.has(kFeatPjlPageRotation)) {
      rec.rotation = static_cast<std::int32_t>(s.priv.PjlRotation);
      rec.mask |= kSetupRotation;
    }
  }
  const BinRecord* bin = s.priv.OutputBin != 0 ? SetupFindBin(model, s.priv.OutputBin) : nullptr;
  if (bin != nullptr) {
    rec.bin = s.priv.OutputBin;
    rec.mask |= kSetupBin;
  }
  // Finishing goes where the bin (or, without one, the model) can do it.
  const bool anyBin = bin == nullptr && model.bins.count > 0;
  auto binCan = [&](std::uint32_t cap) {
    if (bin != nullptr) return (bin->caps & cap) != 0;
    if (!anyBin) return false;
    for (const BinRecord& b : model.bins)
      if ((b.caps & cap) != 0) return true;
    return false;
  };
  if (pdev->staple != 0 && binCan(kBinStaple)) {
    rec.staple = pdev->staple;
    rec.mask |= kSetupStaple;
  }
  if (s.priv.TrimOn != 0 && model.has(kFeatTrim)) {
    rec.trim = s.priv.TrimOn;
    rec.mask |= kSetupTrim;
  }
  if (s.priv.FoldCode != 0 && binCan(kBinFold)) {
    rec.fold = s.priv.FoldCode;
    rec.mask |= kSetupFold;
  }
  if (s.priv.PunchCode != 0 && binCan(kBinPunch)) {
    rec.punch = s.priv.PunchCode;
    rec.mask |= kSetupPunch;
  }
  if (s.priv.nMarginType == 2 && model.has(kFeatEdgeToEdge)) {
    rec.flags |= kSetupFlagEdgeToEdge;
    rec.mask |= kSetupEdgeToEdge;
  }
}

void sheetPart(const PDEV* pdev, const ModelDesc& model, PageSetupRecord& rec) {
  const DevmodeFull& s = pdev->settings;
  const bool ranges = s.pub.dmDefaultSource == kSourcePaperRanges;
  const PaperRange* range = ranges ? rangeOf(pdev) : nullptr;

  if (range != nullptr) {
    rec.source = range->tray;
    if (s.priv.PaperRangeMode == 2) {
      rec.source = kSourceAuto;
      if (range->value1 >= 256) {
        rec.mediaType = range->value1 - 256;
        rec.mask |= kSetupMediaType;
      }
      if (range->value2 >= 256) {
        rec.mediaColor = range->value2 - 256;
        rec.mask |= kSetupMediaColor;
      }
    }
  } else {
    rec.source = s.pub.dmDefaultSource;
    if (model.mediaTypes.count > 0 && s.pub.dmMediaType != 0) {
      rec.mediaType = static_cast<std::int32_t>(s.pub.dmMediaType);
      rec.mask |= kSetupMediaType;
    }
    if (model.mediaColors.count > 0 && s.priv.MediaColorCode != 0) {
      rec.mediaColor = s.priv.MediaColorCode;
      rec.mask |= kSetupMediaColor;
    }
  }
  rec.mask |= kSetupSource;

  if (model.has(kFeatDuplex) && (range == nullptr || range->duplex != 0 || JobIsBooklet(pdev))) {
    std::int32_t duplex = s.pub.dmDuplex > 0 ? s.pub.dmDuplex : DMDUP_SIMPLEX;
    if (s.priv.DuplexRanges != 0 && duplex == DMDUP_SIMPLEX) duplex = DMDUP_VERTICAL;
    rec.duplex = duplex;
    rec.mask |= kSetupDuplex;
  }

  rec.paper = s.priv.PaperVariant != kNoPaperVariant && s.priv.PaperVariant != 0
                  ? static_cast<std::int32_t>(s.priv.PaperVariant)
                  : s.pub.dmPaperSize;
  rec.leadingEdge = PaperGetLeadingEdge(pdev, rec.paper);
  rec.mask |= kSetupPaper | kSetupLeadingEdge;

  if (IsPostScriptJob(s.priv.PdlWord) && DevmodeHasOwnScreen(s.priv)) rec.mask |= kSetupScreen;
}

}  // namespace

int PageEmitSetup(PDEV* pdev, int jobPart_) {
  if (pdev == nullptr || !pdev->model) return 0;
  const DevmodeFull& s = pdev->settings;
  if (s.priv.OutputMode == kOutputModeNoPjl) return 1;
  const ModelDesc& model = *pdev->model;
  const WORD pdl = s.priv.PdlWord;

  if (jobPart_ != 0) {
    PageSetupRecord job;
    job.leadingEdge = 2;
    job.duplex = 1;
    // Pages in driver order on PCL5 and PostScript carry their own job settings.
    if (!(s.priv.PageOrder == 1 && !(pdl & kPdlWordPclXl))) jobPart(pdev, model, job);
    return EmitPageSetup(pdev, &job, 1);
  }

  // Duplex jobs in driver order start their first physical page from the job part alone.
  if (s.priv.PageOrder == 1 && !(pdl & kPdlWordPclXl) && pdev->physicalPages <= 1 &&
      s.pub.dmDuplex > DMDUP_SIMPLEX)
    return 1;

  PageSetupRecord rec;
  rec.leadingEdge = 2;
  rec.duplex = 1;
  sheetPart(pdev, model, rec);
  return EmitPageSetup(pdev, &rec, 0);
}

}  // namespace pallux::render
