// EmitPageSetup: change detection against the last record sent, then the changes as PJL SET
// lines, a setpagedevice dictionary, PCL page commands or the PCL XL media and BeginPage.
#include "graphics/page/page_setup.h"
#include "graphics/core/job_output.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/pdev.h"
#include "graphics/core/phd_load.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/pjl/pjl_job.h"
#include "graphics/pjl/pjl_set.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/muldiv.h"
#include "settings/cfgstore.h"

namespace pallux::render {

namespace {

constexpr int kPaperRangeSource = 500;
constexpr std::int32_t kPsBinAuto = 255;
constexpr int kTrayCommand = -10;  // the tray's command comes from the description file
constexpr std::size_t kXlMediaTypeMax = 30;
// What a PCL reset takes back of the page setup.
constexpr std::int32_t kSetupPclPageBits = kSetupPaper | kSetupSource | kSetupSourceByAttributes |
                                           kSetupMediaType | kSetupMediaColor | kSetupDuplex;

// The driver's formatter into a string.
std::string fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FmtToStringV(format, args);
  va_end(args);
  return text;
}

bool nonEmpty(const char* text) {
  return text != nullptr && text[0] != 0;
}

// Everything the language writers need, looked up once.
struct Lookups {
  int staplePs = 0;
  int staplePjl = 0;
  int foldValue = 0;
  const char* foldName = nullptr;
  int punchValue = 0;
  const char* punchName = nullptr;
  const BinRecord* bin = nullptr;
  const char* binPjlName = nullptr;  // PCL and PCL XL
  bool faceUp = false;
  const TrayRecord* tray = nullptr;
  int traySelection = 0;  // for the job's language
  const char* mediaTypeName = nullptr;
  char colorName[16] = {};
  bool hasColorName = false;
};

struct Setup {
  PDEV* pdev;
  const ModelDesc& model;
  Lang lang;
  WORD pdl;
  PageSetupRecord& rec;  // the caller's record
  std::int32_t mask;     // what is left to send
  bool broadcastCopies;  // copies are filled in per recipient
  Lookups look;
};

// Drops from the mask the fields the previous record already sent with the same value.
std::int32_t changedFields(const PageSetupRecord& rec, const PageSetupRecord& prev, Lang lang,
                           bool force, bool extraSheets) {
  std::int32_t mask = rec.mask & ~kSetupFirstOnSheet;
  auto both = [&](std::int32_t bit) { return (rec.mask & bit) && (prev.mask & bit); };
  auto dropWord = [&](std::int32_t bit, std::int32_t a, std::int32_t b) {
    if (both(bit) && a == b) mask &= ~bit;
  };
  auto dropFlag = [&](std::int32_t bit, std::int32_t flag) {
    if (both(bit) && (rec.flags & flag) == (prev.flags & flag)) mask &= ~bit;
  };
  dropWord(kSetupCopies, rec.copies, prev.copies);
  dropWord(kSetupStaple, rec.staple, prev.staple);
  dropWord(kSetupFold, rec.fold, prev.fold);
  dropWord(kSetupPunch, rec.punch, prev.punch);
  dropWord(kSetupTrim, rec.trim, prev.trim);
  dropWord(kSetupResolution, rec.resolution, prev.resolution);
  dropWord(kSetupPageOrder, rec.pageOrder, prev.pageOrder);
  dropWord(kSetupRotation, rec.rotation, prev.rotation);
  if (!(lang == Lang::PclXl && force)) dropWord(kSetupBin, rec.bin, prev.bin);
  // The job-level call restates collation.
  if (!force) dropFlag(kSetupCollate, kSetupFlagCollate);
  dropFlag(kSetupJobOffset, kSetupFlagJobOffset);
  dropFlag(kSetupEdgeToEdge, kSetupFlagEdgeToEdge);
  dropFlag(kSetupFaceUp, kSetupFlagFaceUp);
  // Extra sheets change tray, paper and media between pages behind this record's back, and a
  // page replayed out of order cannot count on the sheet before it.
  if (!extraSheets && !(rec.mask & kSetupFirstOnSheet)) {
    const std::int32_t sourceBit =
        (rec.mask & kSetupSource) ? kSetupSource : kSetupSourceByAttributes;
    dropWord(sourceBit, rec.source, prev.source);
    dropWord(kSetupPaper, rec.paper, prev.paper);
    dropWord(kSetupMediaType, rec.mediaType, prev.mediaType);
    dropWord(kSetupMediaColor, rec.mediaColor, prev.mediaColor);
  }
  dropWord(kSetupLeadingEdge, rec.leadingEdge, prev.leadingEdge);
  // PCL XL names the duplex mode in every BeginPage.
  if (lang != Lang::PclXl) dropWord(kSetupDuplex, rec.duplex, prev.duplex);
  // The screen is sent once.
  if (prev.mask & kSetupScreen) mask &= ~kSetupScreen;
  return mask;
}

// A stapled paper range that starts on this page needs a stacker break between the ranges.
bool stackerBreakDue(const PDEV& pdev, const PageSetupRecord& rec, std::int32_t mask) {
  const DevmodeFull& s = pdev.settings;
  const bool stapleUnchanged = (rec.mask & kSetupStaple) && !(mask & kSetupStaple);
  if (!stapleUnchanged || s.pub.dmDefaultSource != kPaperRangeSource) return false;
  if (s.priv.NoRangeStaple != 0 || s.priv.StaplePosition == 0 || s.priv.StaplePosition == 256)
    return false;
  if (rec.staple == 0) return false;
  for (const PaperRange& range : s.priv.PaperRanges) {
    if (range.firstPage == pdev.physicalPages) return true;
    if (range.lastPage == 0xFFFF) break;
  }
  return false;
}

void lookUp(Setup& st, const PageSetupRecord& prev) {
  const ModelDesc& model = st.model;
  const PageSetupRecord& rec = st.rec;
  Lookups& look = st.look;
  look.staplePs = SetupStapleValue(model, rec.staple, 0);
  look.staplePjl = SetupStapleValue(model, rec.staple, 1);
  look.foldValue = SetupFoldValue(model, rec.fold, &look.foldName);
  look.punchValue = SetupPunchValue(model, rec.punch, &look.punchName);
  look.bin = rec.bin != 0 ? SetupFindBin(model, rec.bin) : nullptr;
  if (rec.mask & kSetupFaceUp)
    look.faceUp = (rec.flags & kSetupFlagFaceUp) != 0;
  else
    look.faceUp = (prev.mask & kSetupFaceUp) && (prev.flags & kSetupFlagFaceUp);
  if (st.lang != Lang::PostScript) {
    if (look.bin != nullptr)
      look.binPjlName = look.bin->text;
    else if (rec.bin == 0 && look.faceUp)
      look.binPjlName = SetupFaceUpBinName(*st.pdev);
  }
  look.tray = SetupFindTray(model, rec.source);
  if (look.tray != nullptr) {
    const int which = st.lang == Lang::PostScript ? 0 : st.lang == Lang::Pcl5 ? 1 : 2;
    look.traySelection = look.tray->selection[which];
  }
  look.mediaTypeName = SetupMediaTypeName(model, rec.mediaType);
  look.hasColorName = SetupMediaColorName(*st.pdev, rec.mediaColor, look.colorName);
}

int emitPjlBlock(Setup& st) {
  PDEV* pdev = st.pdev;
  const PageSetupRecord& rec = st.rec;
  const Lookups& look = st.look;
  const std::int32_t mask = st.mask;
  int ok = 1;
  // Each line only while the ones before it went out.
  auto set = [&](std::string_view variable, auto value) {
    if (ok > 0) ok = PjlWriteSet(pdev, variable, value);
  };
  if (pdev->jobLine == 0) {
    ok = PjlWriteUel(pdev);
    pdev->jobLine = 1;
  }
  if ((mask & kSetupPageOrder) && ok > 0) ok = PjlWritePageOrder(pdev, rec.pageOrder == 3);
  if ((mask & kSetupRotation) && ok > 0) ok = PjlWriteRotation(pdev, rec.rotation != 0 ? 180 : 0);
  if ((mask & kSetupCopies) && ok > 0) {
    // A broadcast job leaves the count to each recipient.
    const int copies = rec.copies;
    ok = PjlWriteCopies(pdev, (rec.flags & kSetupFlagCollate) != 0,
                        st.broadcastCopies ? nullptr : &copies);
  }
  if (mask & kSetupJobOffset) set("JOBOFFSET", (rec.flags & kSetupFlagJobOffset) ? "ON" : "OFF");
  if (mask & kSetupStaple) {
    if (rec.staple == 0)
      set("FINISH", "NONE");
    else
      set("FINISH", "STAPLE" + std::to_string(look.staplePjl));
  }
  if (mask & kSetupEdgeToEdge) set("CLIP", (rec.flags & kSetupFlagEdgeToEdge) ? "OFF" : "ON");
  if (mask & kSetupTrim) set("TRIM", rec.trim != 0 ? "ON" : "OFF");
  if ((mask & kSetupFold) && rec.fold != 0 && nonEmpty(look.foldName)) set("FOLD", look.foldName);
  if ((mask & kSetupPunch) && rec.punch != 0 && nonEmpty(look.punchName))
    set("FINISH", look.punchName);
  if ((mask & kSetupBin) && (rec.bin != 0 || look.faceUp) && nonEmpty(look.binPjlName))
    set("OUTBIN", std::string(look.binPjlName) + (look.faceUp ? "FACEUP" : ""));
  if (mask & kSetupResolution) set("RESOLUTION", static_cast<int>(rec.resolution));
  if (st.lang == Lang::Pcl5) {
    if (ok > 0) ok = PjlWriteEnterLanguage(pdev, "PCL", true);
    if (ok > 0) ok = Pcl5ResetAndLogicalRaster(pdev);
    // The reset deleted the printer's temporary soft fonts: they are sent again when next used.
    pdev->fonts.jobDownloads.reset();
    pdev->fonts.pageDownloads.reset();
    pdev->fonts.softFontCounter = 0;
    pdev->pcl5.drawn.ForgetFonts();
    if ((st.pdl & 0x0008) && ok > 0)
      ok = Pcl5UnitOfMeasure(pdev, static_cast<int>(pdev->settings.pub.dmPrintQuality));
  }
  pdev->jobLine = 0;
  return ok;
}

int emitPostScript(Setup& st, bool stackerBreak) {
  PDEV* pdev = st.pdev;
  const ModelDesc& model = st.model;
  PageSetupRecord& rec = st.rec;
  const Lookups& look = st.look;
  const std::int32_t mask = st.mask;

  PsPageDevice dict;

  if (mask & kSetupResolution) {
    const int resolution[] = {rec.resolution, rec.resolution};
    dict.PutInts("HWResolution", resolution);
  }
  if ((mask & kSetupBin) && look.bin != nullptr) {
    const int value = look.bin->group4[0];
    dict.PutString("OutputType", value == kPsBinAuto ? "Auto" : fmt("Stacker %d", value).c_str());
  }
  if (mask & kSetupFaceUp) dict.PutBool("OutputFaceUp", (rec.flags & kSetupFlagFaceUp) != 0);
  if (mask & kSetupStaple) {
    if (rec.staple == 0) {
      dict.Put("Staple", 0);
    } else {
      dict.Put("Staple", 1);
      dict.PutDict("StapleDetails", "StapleLocation", look.staplePs);
    }
  }
  if (mask & kSetupJobOffset) dict.Put("Jog", (rec.flags & kSetupFlagJobOffset) ? 1 : 0);
  if (mask & kSetupEdgeToEdge) dict.PutEdgeToEdge((rec.flags & kSetupFlagEdgeToEdge) != 0);
  if (mask & kSetupCopies) {
    if (st.broadcastCopies)
      dict.PutLater("NumCopies");
    else
      dict.Put("NumCopies", rec.copies);
  }
  if (mask & kSetupCollate) dict.PutBool("Collate", (rec.flags & kSetupFlagCollate) != 0);
  if (mask & kSetupTrim) dict.Put("Trim", rec.trim);
  if (mask & kSetupFold) {
    if (rec.fold == 0) {
      dict.Put("Fold", look.foldValue);
    } else {
      dict.Put("Fold", 1);
      dict.PutDict("FoldDetails", "FoldType", look.foldValue);
    }
  }
  if (mask & kSetupPunch) dict.Put("Punch", look.punchValue);

  const bool byAttributes = (mask & kSetupSourceByAttributes) != 0;
  if (mask & (kSetupSource | kSetupSourceByAttributes)) {
    if (rec.source == kSourceAuto) {
      std::vector<int> priority;
      for (const TrayRecord& t : model.trays)
        if (t.enabled != 0) priority.push_back(t.selection[0]);
      dict.PutDict("InputAttributes", "Priority", priority);
      dict.PutBool("TraySwitch", true);
    } else if ((mask & kSetupSource) && look.tray != nullptr) {
      const int priority[] = {look.traySelection};
      dict.PutDict("InputAttributes", "Priority", priority);
      dict.PutBool("TraySwitch", false);
      if (model.mediaTypes.count > 0 && !(mask & kSetupMediaType)) {
        dict.PutNull("MediaType");
        dict.PutNull("MediaWeight");
      }
      if (model.mediaColors.count > 0 && !(mask & kSetupMediaColor)) dict.PutNull("MediaColor");
    } else if (byAttributes && look.tray != nullptr) {
      // The tray's own attributes are copied into the request.
      dict.PutTrayIfKnown(look.traySelection);
    }
  }
  if (!byAttributes) {
    if (mask & kSetupLeadingEdge) {
      if (rec.leadingEdge == 2)
        dict.PutNull("LeadingEdge");
      else
        dict.Put("LeadingEdge", rec.leadingEdge == 0 ? 3 : 2);
    }
    if (mask & kSetupPaper) {
      int w = MulDiv(pdev->chosenBlock.width, 72, 1000);
      int h = MulDiv(pdev->chosenBlock.height, 72, 1000);
      const bool landscape = pdev->settings.pub.dmOrientation == DMORIENT_LANDSCAPE;
      if (pdev->epsPrinting != 0 && pdev->showpageNeutralised == 0 && landscape &&
          pdev->fromPageLayout == 0)
        std::swap(w, h);
      const int size[] = {w, h};
      dict.PutInts("PageSize", size);
    }
    if ((mask & kSetupMediaType) && look.mediaTypeName != nullptr) {
      dict.PutString("MediaType", look.mediaTypeName);
      dict.PutNull("MediaWeight");
    }
    if ((mask & kSetupMediaColor) && look.hasColorName)
      dict.PutString("MediaColor", look.colorName);
  }
  if (mask & kSetupDuplex) {
    dict.PutBool("Duplex", rec.duplex != 1);
    dict.PutBool("Tumble", rec.duplex == 3);
  }

  int ok = 1;
  if (!dict.empty()) ok = dict.Write(pdev, [pdev] { SpoolMarkCopiesOffset(*pdev); });
  if (ok > 0 && stackerBreak) ok = PsStackerBreak(pdev);
  if (ok > 0 && (mask & kSetupScreen))
    ok = PsSetScreen(pdev, static_cast<int>(pdev->settings.priv.ScreenFrequency),
                     static_cast<int>(pdev->settings.priv.ScreenAngle));
  return ok;
}

// The tray's own selection command from the description file, sent as it stands.
int emitTrayCommand(Setup& st, WORD language) {
  char command[4] = {};
  const int n = PhdGetPaperSourceCommand(st.pdev->printer, kPhdCommandPaperSource,
                                         st.look.tray->number, language, command, sizeof command);
  return n > 0 ? WriteBytes(st.pdev, command, static_cast<std::size_t>(n)) : 1;
}

bool trayMapOmitted(const PDEV& pdev) {
  const CfgStoreApi* db = CfgStore();
  DWORD value = 0;
  if (db == nullptr || db->GetDword == nullptr) return false;
  if (db->GetDword(pdev.printer, DB_STORE_PRINTER, "Omit", "TrayMap", &value) != 0) return false;
  return value != 0;
}

int emitPcl5(Setup& st, bool force) {
  PDEV* pdev = st.pdev;
  const PageSetupRecord& rec = st.rec;
  const Lookups& look = st.look;
  const std::int32_t mask = st.mask;
  // Each command only while the ones before it went out.
  int ok = 1;
  if (force && !trayMapOmitted(*pdev)) ok = Pcl5TrayMapOn(pdev);
  if ((mask & kSetupPaper) && ok > 0) {
    const int i = PaperFindRecord(st.model, rec.paper, rec.leadingEdge);
    ok = Pcl5PaperSize(pdev, static_cast<int>(st.model.papers[static_cast<std::size_t>(i)].group7));
  }
  if ((mask & (kSetupSource | kSetupSourceByAttributes)) && ok > 0) {
    if (rec.source == kSourceAuto) {
      if (st.pdl & 0x0080) ok = Pcl5PaperSource(pdev, 0);
    } else if (look.tray != nullptr) {
      if (look.traySelection == kTrayCommand)
        ok = emitTrayCommand(st, kPdlWordPcl);
      else
        ok = Pcl5PaperSource(pdev, look.traySelection);
    }
  }
  // The media type and colour by name: alphanumeric ids of operations 100 and 101.
  if ((mask & kSetupMediaType) && look.mediaTypeName != nullptr && (st.pdl & 0x0080) && ok > 0)
    ok = Pcl5AlphanumericId(pdev, 'd', look.mediaTypeName);
  if ((mask & kSetupMediaColor) && look.hasColorName && ok > 0)
    ok = Pcl5AlphanumericId(pdev, 'e', look.colorName);
  if ((mask & kSetupDuplex) && ok > 0)
    ok = Pcl5Duplex(pdev, rec.duplex == 2 ? 1 : rec.duplex == 3 ? 2 : 0);
  return ok;
}

int emitPclXl(Setup& st, bool force) {
  PDEV* pdev = st.pdev;
  const PageSetupRecord& rec = st.rec;
  const Lookups& look = st.look;
  const std::int32_t mask = st.mask;
  const DevmodePrivate& priv = pdev->settings.priv;
  int ok = 1;

  const int paperIndex = PaperFindRecord(st.model, rec.paper, rec.leadingEdge);
  const BYTE mediaSize =
      static_cast<BYTE>(st.model.papers[static_cast<std::size_t>(paperIndex)].group8);
  const bool sourceLeft = (mask & (kSetupSource | kSetupSourceByAttributes)) != 0;
  if (sourceLeft && rec.source != kSourceAuto && look.tray != nullptr &&
      look.traySelection == kTrayCommand)
    ok = emitTrayCommand(st, kPdlWordPclXl);
  char mediaType[kXlMediaTypeMax + 1] = {};
  if (look.mediaTypeName != nullptr) std::strncpy(mediaType, look.mediaTypeName, kXlMediaTypeMax);

  if (force) {
    if (ok > 0) ok = PjlWriteEnterLanguage(pdev, "PCLXL");
    if (ok > 0) ok = XlWriteStreamHeader(pdev);
    const WORD quality = static_cast<WORD>(pdev->settings.pub.dmPrintQuality);
    if (ok > 0) ok = XlBeginSession(pdev, 0, quality, quality, 3);
    return ok;
  }

  const bool booklet = priv.BookletMode != 0;
  DWORD duplex = 0;
  if (mask & kSetupDuplex)
    duplex = rec.duplex == 3 ? 1 : rec.duplex == 2 ? 2 : 0;
  else
    duplex = priv.DuplexBinding == 1 ? 2 : priv.DuplexBinding == 2 ? 1 : 0;
  if (booklet) duplex = 1;

  auto beginPage = [&] {
    if (ok <= 0) return;
    // A tray chosen by its own command has no MediaSource value to name.
    const bool trayKnown = look.tray != nullptr && look.traySelection != kTrayCommand;
    ok = XlBeginPage(pdev, sourceLeft && trayKnown, static_cast<BYTE>(look.traySelection), duplex,
                     (mask & kSetupMediaType) != 0, mediaType, (mask & kSetupMediaColor) != 0,
                     look.hasColorName ? look.colorName : nullptr);
  };
  if (rec.paper == kPaperCustom) {
    if (!(booklet && pdev->sideState >= 2)) {
      const WORD w = static_cast<WORD>(MulDiv(pdev->chosenBlock.width, 254, 1000));
      const WORD h = static_cast<WORD>(MulDiv(pdev->chosenBlock.height, 254, 1000));
      if (ok > 0) ok = XlSetCustomMedia(pdev, 0, w, h, 2, static_cast<DWORD>(rec.leadingEdge));
      beginPage();
    }
  } else if (priv.NupCount > 1) {
    const bool replay = priv.PageOrder == 1 || JobHasExtraSheets(pdev) != 0;
    if (pdev->nupPosition <= 1 || (replay && pdev->logicalPages == 0)) {
      if (ok > 0) ok = XlSetMediaSize(pdev, 0, mediaSize);
      beginPage();
    }
  } else if (!(booklet && pdev->sideState > 1)) {
    if (ok > 0) ok = XlSetMediaSize(pdev, 0, mediaSize);
    beginPage();
  }
  return ok;
}

}  // namespace

int EmitPageSetup(PDEV* pdev, PageSetupRecord* record, int force) {
  if (pdev == nullptr || record == nullptr || !pdev->model) return 0;
  const ModelDesc& model = *pdev->model;
  const DevmodePrivate& priv = pdev->settings.priv;
  // Later cells of an N-up side share the side's setup.
  if (priv.NupCount > 1 && pdev->nupPosition > 1) return 1;

  const WORD pdl = priv.PdlWord;
  const Lang lang = JobLanguage(pdl);
  const PageSetupRecord prev = pdev->lastPageSetup;
  const bool extraSheets = JobHasExtraSheets(pdev) != 0;
  std::int32_t mask = changedFields(*record, prev, lang, force != 0, extraSheets);
  const bool stackerBreak = lang == Lang::PostScript && stackerBreakDue(*pdev, *record, mask);

  // A changed setup cannot go onto a side already begun (booklet pairs).
  if (mask != 0 && pdev->nupPosition > 1) PageSetupEndSide(pdev);

  if (lang != Lang::PclXl) {
    if (force) mask = record->mask & ~kSetupFirstOnSheet;
    if (mask == 0) {
      if (stackerBreak) PsStackerBreak(pdev);
      return 1;
    }
  }

  // With the tray's attributes the printer picks paper and media from the tray itself.
  if (lang == Lang::PostScript && (record->mask & kSetupSourceByAttributes)) {
    record->leadingEdge = 2;
    record->paper = 0;
    record->mediaType = 0;
    record->mediaColor = 0;
  }

  Setup st{pdev,
           model,
           lang,
           pdl,
           *record,
           mask,
           priv.OutputMode == kOutputModeBroadcast && pdev->extraSheetInSetup == 0,
           {}};
  lookUp(st, prev);

  switch (lang) {
    case Lang::PostScript:
      emitPostScript(st, stackerBreak);
      break;
    case Lang::Pcl5:
      if (mask & kSetupPjlBits) {
        emitPjlBlock(st);
        // The block ends with a printer reset, which also drops the page's paper, tray, media
        // and duplex: state them again even where they did not change.
        st.mask |= record->mask & kSetupPclPageBits;
      }
      emitPcl5(st, force != 0);
      break;
    case Lang::PclXl:
      if (force) emitPjlBlock(st);
      emitPclXl(st, force != 0);
      break;
  }

  pdev->lastPageSetup = *record;
  // The session's first page must name its tray.
  if (lang == Lang::PclXl && force) pdev->lastPageSetup.source = 0;
  if (mask != 0) pdev->Drawn().brushInvalid = 1;
  return 1;
}

int PageSetupEndSide(PDEV* pdev) {
  if (pdev == nullptr || !pdev->model) return 0;
  return EmitPageEnd(pdev, 1, 0);
}

}  // namespace pallux::render
