// The page set-up record of the current page, built from the device settings and the model and
// handed to the page-setup emitter: the job part once per job, the sheet part on every page.
#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/page/page_setup.h"

namespace pallux::render {

namespace {

constexpr SHORT kSourcePaperRanges = 500;
constexpr std::uint32_t kBinFold = 0x2000;
constexpr std::uint32_t kBinPunch = 0x4000;
constexpr std::uint32_t kBinStaple = 0x2 | 0x4;
constexpr std::uint16_t kStapleNoPosition = 256;
// Finisher options whose bins staple by themselves; bit 2 of a bin's last number says so.
constexpr std::int32_t kOptionKindFinisher = 3;
constexpr std::int32_t kBinSelfStaple = 0x4;

PaperRange* rangeOf(PDEV* pdev) {
  DevmodePrivate& priv = pdev->settings.priv;
  const DWORD page = pdev->physicalPages;
  for (PaperRange& r : priv.PaperRanges) {
    if (r.firstPage <= page && (page <= r.lastPage || r.lastPage == 0xFFFF)) return &r;
    if (r.lastPage == 0xFFFF) break;
  }
  return &priv.PaperRanges[kPaperRangeCount - 1];
}

const BinRecord* chosenBin(const PDEV* pdev, const ModelDesc& model) {
  const WORD bin = pdev->settings.priv.OutputBin;
  return bin != 0 ? SetupFindBin(model, bin) : nullptr;
}

// Can the chosen bin do it, or, without a bin, any of the model's bins?
bool binCan(const ModelDesc& model, const BinRecord* bin, std::uint32_t cap) {
  if (bin != nullptr) return (bin->caps & cap) != 0;
  for (const BinRecord& b : model.bins)
    if ((b.caps & cap) != 0) return true;
  return false;
}

// With paper ranges a PostScript job staples each range on its own (the ranges are separate
// stacks), so the staple travels with the ranges' set-ups instead of the job's.
bool stapleByRange(const PDEV* pdev, const ModelDesc& model) {
  const DevmodeFull& s = pdev->settings;
  if (s.pub.dmDefaultSource != kSourcePaperRanges || !IsPostScriptJob(s.priv.PdlWord)) return false;
  if (s.priv.NoRangeStaple != 0 || s.priv.StaplePosition == 0 ||
      s.priv.StaplePosition == kStapleNoPosition)
    return false;
  if (!binCan(model, nullptr, kBinStaple)) return false;
  const BinRecord* bin = chosenBin(pdev, model);
  return bin == nullptr || (bin->caps & kBinStaple) != 0;
}

bool finisherStaplesInBin(const ModelDesc& model) {
  for (const OptionRecord& option : model.options)
    if (option.kind == kOptionKindFinisher && option.current >= 11 && option.current <= 13)
      return true;
  return false;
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
  const BinRecord* bin = chosenBin(pdev, model);
  if (bin != nullptr) {
    rec.bin = s.priv.OutputBin;
    rec.mask |= kSetupBin;
  }
  // Finishing goes where the bin (or, without one, the model) can do it, stated even when off so
  // that the printer does not keep an earlier job's finishing.
  if (binCan(model, bin, kBinStaple)) {
    if (!stapleByRange(pdev, model)) {
      rec.staple = pdev->staple;
      rec.mask |= kSetupStaple;
    }
  } else if (bin != nullptr && finisherStaplesInBin(model)) {
    rec.staple = (bin->value6 & kBinSelfStaple) != 0 ? -1 : 0;
    rec.mask |= kSetupStaple;
  }
  if (model.has(kFeatTrim) && ConstraintCheck(model, s, kKindTrim, 1) == 0) {
    rec.trim = s.priv.TrimOn;
    rec.mask |= kSetupTrim;
  }
  if (binCan(model, bin, kBinFold)) {
    rec.fold = static_cast<std::int32_t>(s.priv.FoldCode);
    rec.mask |= kSetupFold;
  }
  if (binCan(model, bin, kBinPunch)) {
    rec.punch = static_cast<std::int32_t>(s.priv.PunchCode);
    rec.mask |= kSetupPunch;
  }
  if (s.priv.nMarginType == 2 && model.has(kFeatEdgeToEdge)) {
    rec.flags |= kSetupFlagEdgeToEdge;
    rec.mask |= kSetupEdgeToEdge;
  }
}

// Pages that are replayed out of the order they were set up in (booklets, driver order, extra
// sheets between them) cannot rely on the previous page's tray, paper and media.
bool firstOnSheet(const PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  if (priv.PdlWord & kPdlWordPclXl) return false;
  if (JobHasExtraSheets(pdev) != 0) return true;
  if (pdev->nupPosition > 1) return false;
  if (JobIsBooklet(pdev)) return pdev->logicalPages == 1;
  // The side counter counts the sides already ended: an even count is the front of a sheet. A
  // back side takes no sheet set-up (a PCL5 paper command there would start a new sheet).
  if (priv.PageOrder == 1) return priv.DuplexBinding == 0 || (pdev->duplexSide & 1) == 0;
  return false;
}

void sheetPart(PDEV* pdev, const ModelDesc& model, PageSetupRecord& rec) {
  DevmodeFull& s = pdev->settings;
  const bool ps = IsPostScriptJob(s.priv.PdlWord);
  const bool ranges = s.pub.dmDefaultSource == kSourcePaperRanges;
  PaperRange* range = ranges ? rangeOf(pdev) : nullptr;

  if (range != nullptr) {
    if (s.priv.PaperRangeMode == 0) {
      range->duplex = static_cast<std::uint32_t>(s.pub.dmDuplex);
      range->staple = static_cast<std::int16_t>(s.priv.StaplePosition);
    }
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
    if (stapleByRange(pdev, model)) {
      rec.staple = range->staple != 0 ? pdev->staple : 0;
      rec.mask |= kSetupStaple;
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
  // Such a model takes a tray's paper and media from the tray itself.
  const bool trayPriority =
      ps && rec.source != kSourceAuto && (model.graphicsPrefs & kPrefPaperSource) != 0;
  rec.mask |= trayPriority ? kSetupSourceByAttributes : kSetupSource;

  if (model.has(kFeatDuplex) && (range == nullptr || range->duplex != 0 || JobIsBooklet(pdev))) {
    std::int32_t duplex = s.pub.dmDuplex > 0 ? s.pub.dmDuplex : DMDUP_SIMPLEX;
    if (s.priv.DuplexRanges != 0 && duplex == DMDUP_SIMPLEX) duplex = DMDUP_VERTICAL;
    rec.duplex = duplex;
    rec.mask |= kSetupDuplex;
  }

  if (!trayPriority) {
    rec.paper = s.priv.PaperVariant != kNoPaperVariant && s.priv.PaperVariant != 0
                    ? static_cast<std::int32_t>(s.priv.PaperVariant)
                    : s.pub.dmPaperSize;
    rec.leadingEdge = PaperGetLeadingEdge(pdev, rec.paper);
    rec.mask |= kSetupPaper | kSetupLeadingEdge;
  }

  if (firstOnSheet(pdev)) rec.mask |= kSetupFirstOnSheet;

  if (ps && DevmodeHasOwnScreen(s.priv)) rec.mask |= kSetupScreen;
}

}  // namespace

int PageEmitSetup(PDEV* pdev, int jobPart_) {
  if (pdev == nullptr || !pdev->model) return 0;
  const DevmodeFull& s = pdev->settings;
  if (s.priv.OutputMode == kOutputModeNoPjl) return 1;
  const ModelDesc& model = *pdev->model;

  if (jobPart_ != 0) {
    PageSetupRecord job;
    job.leadingEdge = 2;
    job.duplex = 1;
    // Jobs in driver order get the same job part as any other: their replayed pages follow the
    // job header (the language entered, the printer reset) like the pages of a direct job.
    jobPart(pdev, model, job);
    return EmitPageSetup(pdev, &job, 1);
  }

  PageSetupRecord rec;
  rec.leadingEdge = 2;
  rec.duplex = 1;
  sheetPart(pdev, model, rec);
  return EmitPageSetup(pdev, &rec, 0);
}

}  // namespace pallux::render
