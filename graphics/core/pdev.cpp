/*
 * Builds, validates, carries over and releases the device context, and works out how a page lies
 * on its sheet. A context is made by PdevAlloc, needs its model and printer set, and is then
 * filled by PdevInit, which takes the page layout from ComputePageGeometry. At a reset
 * PdevCopyJobState moves the running job into an already initialised new context, and
 * PdevReleaseJobState and PdevFree give back what a context still holds. The PDEV methods serve
 * the output code with spooler, settings and job data. The functions at the end tell how inserted
 * sheets add to the job's pages.
 */
#include "graphics/core/pdev.h"

#include <cstring>
#include <new>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/driver_state.h"
#include "graphics/output/broadcast.h"
#include "graphics/output/page_index.h"
#include "graphics/output/writer.h"
#include "platform/base/bytes.h"
#include "platform/loader/module.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

constexpr std::uint16_t kStapleNone = 0;
// The low byte is zero, so turning or mirroring this code leaves it as it is, and it does not keep
// the sheet from being punched.
constexpr std::uint16_t kStapleNoPosition = 256;
// The two edge bits lie two places apart, which is what rotateLowByte shifts for a quarter turn.
constexpr std::uint16_t kPunchEdgeShort = 2;
constexpr std::uint16_t kPunchEdgeLong = 8;
// Thousandths of an inch, so 12 inches: an 11000 high Letter sheet stays below it, a 17000 high
// one does not.
constexpr LONG kTallPaperHeight = 12000;

// Rotates the low byte of a finishing code right by `bits`; the high byte stays.
std::uint16_t rotateLowByte(std::uint16_t code, unsigned bits) {
  unsigned low = code & 0xFFu;
  bits %= 8;
  low = ((low >> bits) | (low << (8 - bits))) & 0xFFu;
  return static_cast<std::uint16_t>((code & 0xFF00u) | low);
}

// The code as seen from the other side of the sheet: the two halves of the low byte exchanged.
std::uint16_t mirrorLowByte(std::uint16_t code) {
  unsigned low = code & 0xFFu;
  low = ((low >> 4) | (low << 4)) & 0xFFu;
  return static_cast<std::uint16_t>((code & 0xFF00u) | low);
}

const PaperBlock& languageBlock(const PaperRecord& paper, WORD pdl) {
  if (IsPcl5Family(pdl)) return paper.pcl5;
  if (IsPostScriptJob(pdl)) return paper.ps;
  return paper.pclxl;
}

bool isLandscape(const DevmodeFull& settings) {
  return settings.pub.dmOrientation == DMORIENT_LANDSCAPE;
}

}  // namespace

// The PCL XL bit overrides the PCL bit, so a word with both is not PCL5.
bool IsPcl5Family(WORD pdl) {
  return (pdl & kPdlWordPcl) != 0 && (pdl & kPdlWordPclXl) == 0;
}

// PCL5 wins over PostScript when both bits are set, but PostScript wins over PCL XL. Drawn and
// languageBlock rely on this order to settle on one language for a word with several bits.
bool IsPostScriptJob(WORD pdl) {
  return !IsPcl5Family(pdl) && (pdl & kPdlWordPs) != 0;
}

DrawnState& PDEV::Drawn() {
  const WORD pdl = settings.priv.PdlWord;
  if (IsPostScriptJob(pdl)) return ps.drawn;
  if ((pdl & kPdlWordPclXl) != 0) return xl.drawn;
  return pcl5.drawn;
}

bool IsEnvelopePaper(DWORD code) {
  return (code >= 19 && code <= 23) || (code >= 27 && code <= 38);
}

// The order of the tests matters: the signature is read only once the address is known to be
// registered, so a stale pointer is refused without being dereferenced.
bool PdevIsValid(const void* pdev) {
  return pdev != nullptr && LivePdevContains(pdev) &&
         static_cast<const PDEV*>(pdev)->signature == kPdevSignature;
}

PDEV* PdevOfSurface(const SURFOBJ* surface) {
  return surface == nullptr ? nullptr : PdevFrom(surface->dhpdev);
}

PDEV* PdevAlloc() {
  PDEV* pdev = new (std::nothrow) PDEV();
  if (pdev == nullptr) return nullptr;
  pdev->signature = kPdevSignature;
  LivePdevAdd(pdev);
  return pdev;
}

// Leaves the live list before anything is released, so that PdevIsValid refuses the context from
// then on. Null is accepted.
void PdevFree(PDEV* pdev) {
  if (pdev == nullptr) return;
  LivePdevRemove(pdev);
  pdev->signature = 0;
  if (pdev->ownModule != nullptr) FreeLibrary(pdev->ownModule);
  pdev->documentName.clear();
  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  // A context that failed half-way through its enable may still hold its buffer.
  SpoolFreeBuffer(pdev->output);
  delete pdev;
}

// The rotation is gathered step by step: orientation, N-up cells, staple or punch, then fold. Each
// step may add a half turn and the later ones read the sum so far, so their order must stay. Fails
// only for a model without papers, with the result already reset.
bool ComputePageGeometry(const ModelDesc& model, HANDLE printer, DevmodeFull& settings,
                         PageGeometry& out) {
  out = PageGeometry{};
  if (model.papers.count == 0) return false;
  DEVMODEW& pub = settings.pub;
  DevmodePrivate& priv = settings.priv;
  const WORD pdl = priv.PdlWord;

  // Paper: the model's paper of the settings' code, else the locale's default, else the first.
  const PaperRecord* paper = model.findPaper(pub.dmPaperSize);
  if (paper == nullptr) {
    pub.dmPaperSize = static_cast<SHORT>(LocaleUsesLetter(printer) ? 1 : 9);
    paper = model.findPaper(pub.dmPaperSize);
    if (paper == nullptr) paper = &model.papers[0];
  }
  const PaperRecord* chosen = paper;
  // A variant must match both the secondary code and the feed edge, and the first match wins.
  // Without one the paper-size record itself is used, and the feed edge written back below is that
  // record's.
  if (priv.PaperVariant != kNoPaperVariant) {
    for (const PaperRecord& p : model.papers) {
      if (static_cast<std::uint16_t>(p.secondaryCode) == priv.PaperVariant &&
          p.feedEdge == priv.PaperFeedEdge) {
        chosen = &p;
        break;
      }
    }
  }
  priv.PaperFeedEdge = chosen->feedEdge;
  out.paperSize = paper;
  out.chosen = chosen;

  // Rotation.
  const bool landscape = isLandscape(settings);
  int rotation = 0;
  if (landscape) rotation = IsEnvelopePaper(priv.PaperVariant) ? model.envelopeRotation : 90;

  out.paperBlock = languageBlock(*paper, pdl);
  out.chosenBlock = languageBlock(*chosen, pdl);
  const PaperBlock& c = out.chosenBlock;

  // N-up cells: wide cells on a tall sheet (or the other way round) turn the cells.
  unsigned small = 1;
  unsigned large = 1;
  NupGrid(priv.NupCount < 1 ? 1u : priv.NupCount, small, large);
  bool cellsLandscape = landscape;
  // With a grid of 1 by 2 on an 8500 by 11000 sheet, a cell is 8500 wide and 5500 high, so the
  // cells turn against the page. In landscape this also takes a rotation of 90 to 270.
  if (static_cast<LONG>(c.width / static_cast<LONG>(small)) >=
      static_cast<LONG>(c.height / static_cast<LONG>(large))) {
    cellsLandscape = !landscape;
    if (landscape) rotation += 180;
  }
  out.cellsLandscape = cellsLandscape;

  // Staple position for the sheet.
  std::uint16_t staple = priv.StaplePosition;
  // The code is turned with the page and then held against what the paper allows. In plain
  // landscape (rotation 90) code 0x01 becomes 0x40; if the mask allows only 0x04, the mirrored
  // code fits, so the staple becomes 0x04 and the page turns on to 270. If neither side fits, the
  // sheet is not stapled.
  if (staple != kStapleNone) {
    if (cellsLandscape)
      staple = rotateLowByte(staple, static_cast<unsigned>(2 * ((rotation / 90) % 4)));
    const std::uint16_t allowed = chosen->finishing.stapleMask;
    if ((allowed & staple) == 0) {
      const std::uint16_t mirrored = mirrorLowByte(staple);
      if ((allowed & mirrored) != 0) {
        staple = mirrored;
        rotation += 180;
      } else {
        staple = kStapleNone;
      }
    }
  }
  out.staple = staple;

  // Punch edge, when nothing is stapled.
  if (priv.PunchCode != 0 && (staple == kStapleNone || staple == kStapleNoPosition)) {
    const bool tall =
        chosen->ps.height >= kTallPaperHeight || (chosen->code >= 278 && chosen->code <= 282);
    std::uint16_t edge = tall ? kPunchEdgeLong : kPunchEdgeShort;
    if (cellsLandscape) {
      edge = edge == kPunchEdgeShort ? kPunchEdgeLong : kPunchEdgeShort;
      edge = rotateLowByte(edge, static_cast<unsigned>(2 * ((rotation / 90) % 4)));
    }
    const std::uint16_t allowed = chosen->finishing.punchMask;
    if ((allowed & edge) == 0 && (allowed & mirrorLowByte(edge)) != 0) {
      edge = mirrorLowByte(edge);
      rotation += 180;
    }
    out.punchEdge = edge;
  }
  if (priv.FoldCode == 1 && landscape) rotation += 180;
  // Several half turns can add up, for example 90 + 3 * 180 = 630, which becomes 270. Adding 360
  // before the second remainder brings a negative sum into 0 to 359 as well.
  out.rotation = static_cast<std::int16_t>(((rotation % 360) + 360) % 360);

  // Edge-to-edge printing.
  if (priv.nMarginType == 2) {
    PaperBlock* blocks[2] = {&out.paperBlock, &out.chosenBlock};
    for (PaperBlock* b : blocks) {
      // A PCL5 model without the edge-to-edge feature keeps one margin: the top in landscape, the
      // left in portrait.
      if (!IsPcl5Family(pdl) || model.has(kFeatEdgeToEdge)) {
        b->left = b->top = b->right = b->bottom = 0;
      } else {
        if (landscape)
          b->left = 0;
        else
          b->top = 0;
        b->right = 0;
        b->bottom = 0;
      }
    }
  }

  // c refers to out.chosenBlock, so margins cleared just above already count here. Moving this
  // before the edge-to-edge step would give too small an area.
  out.printableWidth = c.width - c.left - c.right;
  out.printableHeight = c.height - c.top - c.bottom;
  const LONG quality = pub.dmPrintQuality;
  LONG working = quality;
  // A wide area lowers the resolution by its height over its width: 600 on 11000 by 8500 gives
  // 463, the fraction being cut off. The product is formed in 64 bits so that it cannot overflow.
  if (out.printableWidth > out.printableHeight && out.printableWidth > 0)
    working = static_cast<LONG>(static_cast<LONGLONG>(quality) * out.printableHeight /
                                out.printableWidth);
  out.workingResolution = static_cast<WORD>(working);
  return true;
}

// Must run before PdevCopyJobState, because it resets the page count and font state that the copy
// then fills in. The model and printer must already be set.
int PdevInit(PDEV* pdev, const DevmodeFull& settings) {
  if (pdev == nullptr || !pdev->model) return 0;
  pdev->tag = kPdevTag;
  // Copied before the geometry is computed, since that may replace the paper size and feed edge:
  // the change stays in the context and the caller's settings are untouched.
  std::memcpy(static_cast<void*>(&pdev->settings), &settings, sizeof(DevmodeFull));
  pdev->bandState = kBandNone;
  pdev->logicalPages = 0;

  PageGeometry g;
  if (!ComputePageGeometry(*pdev->model, pdev->printer, pdev->settings, g)) return 0;
  pdev->paperBlock = g.paperBlock;
  pdev->chosenBlock = g.chosenBlock;
  pdev->rotation = g.rotation;
  pdev->staple = g.staple;
  pdev->punchEdge = g.punchEdge;
  pdev->printableWidth = g.printableWidth;
  pdev->printableHeight = g.printableHeight;
  pdev->workingResolution = g.workingResolution;
  if (g.chosen->customSize != 0) {
    // The job keeps its own copy of the custom paper with the user's size.
    PaperFixUserSize(pdev->settings, *pdev->model, &pdev->customPaper);
  }

  pdev->fonts.deviceFontCount = 0;  // until the enable code loads the device font list
  pdev->fonts.fontState = 255;
  if (!pdev->model->has(kFeatSnmp)) pdev->settings.priv.JobIdMode = 0;

  return SpoolAllocBuffer(pdev->output);
}

// Counters and stream state are copied and the font lists become shared, but the slot files, the
// recipient table and the inserted-sheet table change owner. The old context is left without them,
// so releasing it afterwards does not take them from the running job.
void PdevCopyJobState(PDEV* to, PDEV* from) {
  to->logicalPages = from->logicalPages;
  to->sheetPages = from->sheetPages;
  to->physicalPages = from->physicalPages;
  to->duplexSide = from->duplexSide;
  to->nupPosition = from->nupPosition;
  to->sheetOpen = from->sheetOpen;
  to->docFlags = from->docFlags;
  if (to->docFlags & kDocStarted) to->docFlags |= kDocCarriedOver;
  to->fromPdfReader = from->fromPdfReader;
  to->fromPageLayout = from->fromPageLayout;
  to->fonts.substitutions = from->fonts.substitutions;
  to->deviceFontList = from->deviceFontList;
  to->fonts.deviceFontCount = from->fonts.deviceFontCount;
  to->fonts.jobDownloads = from->fonts.jobDownloads;
  to->fonts.pageDownloads = from->fonts.pageDownloads;
  to->fonts.downloadBudget = from->fonts.downloadBudget;
  to->fonts.textState[0] = from->fonts.textState[0];
  to->fonts.textState[1] = from->fonts.textState[1];
  to->fonts.fontState = from->fonts.fontState;
  to->passThrough = from->passThrough;
  // The new context skips the start of document, which loads the tone curve: it keeps the job's.
  std::memcpy(to->gammaTable, from->gammaTable, sizeof(to->gammaTable));
  to->ditherPhase = from->ditherPhase;

  // Output position, channels and the eight slots: the new context goes on writing where the old
  // one stopped. The old context's flushed buffer is empty; the new one keeps or makes its own.
  OutputState& o = to->output;
  const OutputState& f = from->output;
  o.fill = 0;
  o.channel = f.channel;
  o.savedChannel = f.savedChannel;
  std::memcpy(o.slots, f.slots, sizeof(o.slots));
  std::memcpy(o.a85Carry, f.a85Carry, sizeof(o.a85Carry));
  o.a85CarryCount = f.a85CarryCount;
  // Broadcast: the recipient table moves with the job (the old context must not free it).
  o.copiesOffset = f.copiesOffset;
  o.copiesMarked = f.copiesMarked;
  o.broadcast = f.broadcast;
  // When both contexts already point to the same table, freeing the new one's would destroy the
  // table the job is using, so nothing is moved then.
  if (o.recipients != f.recipients) {
    SpoolFreeRecipients(o);
    o.recipients = f.recipients;
    o.recipientCount = f.recipientCount;
    from->output.recipients = nullptr;
    from->output.recipientCount = 0;
  }
  PageIndexMove(o, from->output);
  // The slot files now belong to the new context.
  for (SpoolSlot& slot : from->output.slots) {
    slot.file = nullptr;
    slot.open = 0;
    slot.mode = 0;
  }

  to->jobNumber = from->jobNumber;
  std::memcpy(to->ownerName, from->ownerName, sizeof(to->ownerName));
  to->extraSheets = std::move(from->extraSheets);
  to->extraSheetCount = from->extraSheetCount;
  to->extraSheetMode = from->extraSheetMode;
  from->extraSheetCount = 0;
  std::memcpy(to->escape65, from->escape65, sizeof(to->escape65));
  to->documentName = from->documentName;
  to->pageFlags = from->pageFlags;
  to->signature = from->signature;
  std::memcpy(to->printerName, from->printerName, sizeof(to->printerName));
  if (to->output.buffer == nullptr) SpoolAllocBuffer(to->output);
  to->output.capacity = kOutputCapacity;

  // Settings imported by escape 69, or a job that changed language, keep the old settings where
  // the new ones allow them.
  const WORD oldPdl = from->settings.priv.PdlWord;
  if (from->settingsImported != 0 || to->settings.priv.PdlWord != oldPdl) {
    // The old language is put back before the merge, so the merge works on target settings that
    // already name the language the job is being written in.
    to->settings.priv.PdlWord = oldPdl;
    DevmodeContext ctx{to->printer, to->model, to->ownModule};
    DevmodeMerge(ctx, &to->settings, &from->settings, sizeof(DevmodeFull));
  }
}

// The SpoolFreeRecipients of the output code frees the table with the job.
void PdevReleaseJobState(PDEV* pdev, bool withBuffer) {
  if (pdev == nullptr) return;
  pdev->fonts.jobDownloads.reset();
  pdev->fonts.pageDownloads.reset();
  pdev->pclRaster.reset();
  // The count refers to rows in pclRaster, which has just been freed, so the two must be cleared
  // together.
  pdev->imageCarry.rows = 0;
  PageIndexFree(pdev->output);
  if (withBuffer) SpoolFreeBuffer(pdev->output);
}

// OutputDevice.

BOOL PDEV::WriteToPrinter(const void* data, DWORD size, DWORD* written) {
  return EngWritePrinter(printer, const_cast<void*>(data), size, written);
}

bool PDEV::ReadTempDir(std::string& folder) {
  const CfgStoreApi* db = CfgStore();
  if (db == nullptr) return false;
  char buffer[MAX_PATH] = {};
  DWORD size = sizeof(buffer);
  if (db->GetString(printer, DB_STORE_USER, "GeneralInformation", "TempDir", buffer, &size) != 0)
    return false;
  // Ends the text even if the store filled the whole buffer. The caller's folder is changed only
  // on success.
  buffer[sizeof(buffer) - 1] = '\0';
  folder = buffer;
  return true;
}

DWORD PDEV::Copies() {
  // The field is signed: without the lower limit, -1 would turn into 4294967295 copies.
  return settings.pub.dmCopies < 1 ? 1u : static_cast<DWORD>(settings.pub.dmCopies);
}

// Opens a second spooler handle beside the engine's. The caller goes on with StartRawDocument,
// WriteRaw and EndRawDocument on that handle and must close it with ClosePrinterAgain.
HANDLE PDEV::OpenPrinterAgain() {
  HANDLE again = nullptr;
  if (!OpenPrinterA(printerName, &again, nullptr)) return nullptr;
  return again;
}

bool PDEV::StartRawDocument(HANDLE target) {
  // One byte longer than the settings' field and zeroed, so the name ends properly even when it
  // fills the field without a terminator.
  char name[sizeof(settings.priv.DocumentName) + 1] = {};
  std::memcpy(name, settings.priv.DocumentName, sizeof(settings.priv.DocumentName));
  char datatype[] = "RAW";
  DOC_INFO_1A info{name, nullptr, datatype};
  return StartDocPrinterA(target, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
}

BOOL PDEV::WriteRaw(HANDLE target, const void* data, DWORD size, DWORD* written) {
  return WritePrinter(target, const_cast<void*>(data), size, written);
}

void PDEV::EndRawDocument(HANDLE target) {
  EndDocPrinter(target);
}

void PDEV::ClosePrinterAgain(HANDLE target) {
  ClosePrinter(target);
}

JobAttrFields PDEV::JobAttributes() {
  // The fields may be full without a terminator, so the length is limited to the field's size.
  auto text = [](const char* field, std::size_t room) {
    return std::string(field, strnlen(field, room));
  };
  JobAttrFields f;
  const DevmodePrivate& p = settings.priv;
  f.userName = text(p.AttrUserName, sizeof(p.AttrUserName));
  f.ownerName = text(ownerName, sizeof(ownerName));
  f.documentName = text(p.DocumentName, sizeof(p.DocumentName));
  f.jobIdMode = p.JobIdMode;
  f.snmpWatched = model && model->has(kFeatSnmp);
  f.jobNumber = jobNumber;
  f.accountingSlip = model && model->has(kFeatPjlAccountingSlip);
  char computer[64] = {};
  DWORD size = sizeof(computer);
  if (GetComputerNameA(computer, &size)) f.computerName = computer;
  f.account1 = text(p.AttrAccount1, sizeof(p.AttrAccount1));
  f.account2 = text(p.AttrAccount2, sizeof(p.AttrAccount2));
  return f;
}

// Entry 2 at offset 24 is read from byte 2 * 68 + 24 = 160. The offset is not checked against the
// entry, so it must be 64 or less.
std::int32_t InsertedSheetWord(const PDEV* pdev, std::size_t entry, std::size_t offset) {
  if (!pdev->extraSheets || entry >= pdev->extraSheetCount) return 0;
  return static_cast<std::int32_t>(
      base::loadLe32(pdev->extraSheets.get() + entry * kInsertEntryBytes + offset));
}

int JobHasExtraSheets(const PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  for (const ExtraSheet& sheet : priv.ExtraSheets)
    if (sheet.enabled != 0 && sheet.printed != 0) return 1;
  if (priv.ChapterMode != 1 || !pdev->extraSheets) return 0;
  for (std::size_t i = 0; i < pdev->extraSheetCount; ++i) {
    // The end mark can come before the table's count is reached, and entries after it do not
    // belong to the job.
    if (InsertedSheetWord(pdev, i, 0) == -1) break;
    if (InsertedSheetWord(pdev, i, 24) != 0 || InsertedSheetWord(pdev, i, 28) != 0) return 1;
  }
  return 0;
}

int ExtraSheetPageCount(PDEV* pdev, int sided, int tray) {
  if (sided == 0) return 1;
  const ModelDesc* model = pdev->model.get();
  // A tray the table does not list counts as able to print both sides, as does the automatic tray;
  // the constraint check below then decides.
  bool capable = true;
  if (tray != kAutoTray && model != nullptr) {
    // The model's trays in table order, ending at the first without a name.
    for (std::size_t i = 0; i < model->trays.count && i < 8; ++i) {
      const TrayRecord& record = model->trays[i];
      if (record.name[0] == '\0') break;
      // Tray code 258, for example, is looked up as number 2.
      if (record.number == tray - 256) capable = (record.value6 & 1) != 0;
    }
  }
  if (!capable) return 1;
  if (model == nullptr) return 2;
  const SHORT source = pdev->settings.pub.dmDefaultSource;
  // The constraints are checked against the settings, so the inserted sheet's tray stands in as
  // the source for the length of the call. It must be put back, or the job's own pages would take
  // their paper from that tray.
  pdev->settings.pub.dmDefaultSource = static_cast<SHORT>(tray);
  const int forbidden = ConstraintCheck(*model, pdev->settings, kKindDuplex, 1);
  pdev->settings.pub.dmDefaultSource = source;
  return forbidden != 0 ? 1 : 2;
}

}  // namespace pallux::render
