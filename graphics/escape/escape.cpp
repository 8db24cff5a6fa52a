// DrvEscape: the standard printer escapes (support query, technology, application PostScript,
// EPS printing, clip paths, procedure set) and the private escapes the driver's user interface
// steers a job with (overlay and tab capture, banner and inserted sheets, job blocks, broadcast
// recipients, job settings, raw output, model reload).
#include "graphics/escape/escape.h"
#include "graphics/core/job_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/entry_points.h"
#include "graphics/font/font_list.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/passthrough/passthrough.h"
#include "graphics/pcl5/pcl5.h"
#include "graphics/postscript/ps_job_header.h"
#include "graphics/postscript/ps_writer.h"
#include "platform/base/bytes.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

// Answers the printer escapes: DrvEscape finds the context from the surface, EscQuerySupport
// decides whether the job's language has the escape, and escape() hands it to a handler. The
// handlers talk to each other and to the page code through the context: pass-through state, page
// flags, clip path depth and output channel. Overlay, tab and banner output come as begin and end
// escapes that share the single output.savedChannel, so these must be paired and not nested.
// Inputs are raw blocks whose size is checked before they are read.
constexpr DWORD kChannelOverlay = kSlotOverlay + 1;
constexpr DWORD kChannelTabs = kSlotTabs + 1;
constexpr SHORT kSourcePaperRanges = 500;
constexpr std::size_t kOwnerNameRoom = sizeof(PDEV::ownerName);

bool isPs(const PDEV* pdev) {
  return IsPostScriptJob(pdev->settings.priv.PdlWord);
}
bool isXl(const PDEV* pdev) {
  return (pdev->settings.priv.PdlWord & kPdlWordPclXl) != 0;
}
bool isPcl5(const PDEV* pdev) {
  return IsPcl5Family(pdev->settings.priv.PdlWord);
}

// The output word, when the caller gave room for it.
void putOut(void* out, ULONG cjOut, DWORD value) {
  // A missing or shorter buffer is left untouched, and the caller's result does not tell whether
  // the word was written.
  if (out != nullptr && cjOut >= sizeof value) base::storeLe32(static_cast<BYTE*>(out), value);
}

// Forgets both remembered text states. Used where other output comes in between or the channel
// changes, since what was set before may no longer hold there.
void resetTextStates(PDEV* pdev) {
  pdev->fonts.textState[0] = -1;
  pdev->fonts.textState[1] = -1;
}

// The job needs the driver to watch the application's PostScript: its pages are placed,
// ordered or surrounded by the driver.
bool jobNeedsBlock(const PDEV* pdev) {
  const DevmodeFull& s = pdev->settings;
  const DevmodePrivate& p = s.priv;
  const bool landscape = s.pub.dmOrientation == DMORIENT_LANDSCAPE;
  // One match is enough. Landscape counts just together with a page-layout program or PDF reader
  // as the source, and an n-up count of 1 is an ordinary page.
  return p.OverlayOn != 0 || p.PageOrder == 1 || p.BookletMode != 0 || p.NupCount > 1 ||
         (landscape && (pdev->fromPageLayout != 0 || pdev->fromPdfReader != 0)) ||
         DevmodeHasOwnScreen(p) || p.StaplePosition != 0 ||
         p.ExtraSheets[kEntryTransparency].enabled != 0 || p.NupFrames != 0 ||
         s.pub.dmDefaultSource == kSourcePaperRanges || pdev->extraSheets != nullptr ||
         JobHasExtraSheets(pdev) != 0;
}

// Switches the block on and never off, so it stays active after the setting that asked for it has
// changed.
void activateBlock(PDEV* pdev) {
  if (pdev->passThrough.active == 0 && jobNeedsBlock(pdev)) pdev->passThrough.active = 1;
}

// The application's pages are kept whole for a spooled job, and with an active block its
// showpage, screen and transfer are taken over by the driver.
void openApplicationPostScript(PDEV* pdev) {
  DevmodePrivate& p = pdev->settings.priv;
  if (isPs(pdev) && (p.BookletMode != 0 || p.PageOrder == 1)) p.NoDownloadReplay = 1;
  // The replay switch above is set even without an active block; everything below rewrites the
  // application's environment and needs one.
  if (pdev->passThrough.active == 0) return;
  PsDisableShowpage(pdev);
  pdev->showpageNeutralised = 1;
  if (DevmodeHasOwnScreen(p)) PsDisableSetHalftone(pdev);
  PsEndLine(pdev);
  // The transfer is set before the page is painted, so the white fill of a negative page goes
  // through it as well.
  PsSetTransfer(pdev, p.TransferFloor != 0, p.NegativePrint != 0);
  if (p.NegativePrint != 0) {
    PsEndLine(pdev);
    PsPaintPageWhite(pdev);
    // The white fill changed the current colour, so the remembered one has to follow it.
    pdev->ps.drawn.brush = 0xFFFFFF;
  }
}

constexpr char kEpsMarker[] = "!PS-Adobe-";
// The length leaves out the string's closing zero, which does not occur in the data.
constexpr DWORD kEpsMarkerLength = sizeof kEpsMarker - 1;
constexpr DWORD kEpsVersionLength = 12;  // "3.0 EPSF-3.0"

bool digit(BYTE c) {
  return c >= '0' && c <= '9';
}

// "d.d EPSF-d.d" after the marker.
bool epsVersion(const BYTE* p) {
  // Reads twelve bytes without a check; the caller makes sure they are there.
  return digit(p[0]) && p[1] == '.' && digit(p[2]) && p[3] == ' ' && p[4] == 'E' && p[5] == 'P' &&
         p[6] == 'S' && p[7] == 'F' && p[8] == '-' && digit(p[9]) && p[10] == '.' && digit(p[11]);
}

// Where the line of the next embedded EPS file's header starts, or -1.
LONG findEpsStart(const BYTE* data, DWORD length) {
  DWORD from = 0;
  while (from < length) {
    // The result counts from the start of the piece searched, so from is added to get a position
    // in the data.
    const LONG at = MemSearch(kEpsMarker, kEpsMarkerLength, data + from, length - from);
    if (at < 0) return -1;
    const DWORD marker = from + static_cast<DWORD>(at);
    const DWORD after = marker + kEpsMarkerLength;
    // The comparison asks for at least one byte after the version, so a header cut off at the
    // block's end is not taken. The subtraction cannot wrap, because the marker was found inside
    // the data.
    if (length - after > kEpsVersionLength && epsVersion(data + after)) {
      // Goes back to the start of the line so that the percent sign before the marker belongs to
      // the EPS part. In "x\n%!PS-Adobe-3.0 EPSF-3.0\n" the marker is at 3 and the result is 2.
      DWORD line = marker;
      while (line > 0 && data[line - 1] != '\n' && data[line - 1] != '\r') --line;
      return static_cast<LONG>(line);
    }
    // An ordinary PostScript header has the marker without an EPSF version; the search goes on one
    // byte further.
    from = marker + 1;
  }
  return -1;
}

// The application's data with an active block: embedded EPS files go as they are, up to and
// including their "%%EOF" line; the rest through the filter. false when a write failed.
bool filterApplicationData(PDEV* pdev, const BYTE* data, DWORD length) {
  // Splits the data into plain and EPS parts in turn. The eps flag lives in the context, so an EPS
  // file begun in one block is continued in the next.
  DWORD pos = 0;
  while (pos < length) {
    const BYTE* rest = data + pos;
    const DWORD left = length - pos;
    if (pdev->passThrough.eps != 0) {
      // The filter writes an EPS part as it is and ends it at its "%%EOF" line, also when that
      // marker is split over two calls; after a whole one here, the rest is looked at again.
      const LONG eof = MemSearch("%%EOF", 5, rest, left);
      // No end marker in what is left, so all of it belongs to the EPS file and the flag stays for
      // the next call.
      if (eof < 0) return PassthroughFilter(pdev, rest, left) >= 0;
      // Takes the rest of the line and then a CR, an LF or both. With "%%EOF\r\n" the part ends
      // seven bytes after the marker's start.
      DWORD end = static_cast<DWORD>(eof) + 5;
      while (end < left && rest[end] != '\n' && rest[end] != '\r') ++end;
      if (end < left && rest[end] == '\r') ++end;
      if (end < left && rest[end] == '\n') ++end;
      if (PassthroughFilter(pdev, rest, end) < 0) return false;
      pos += end;
      continue;
    }
    const LONG eps = findEpsStart(rest, left);
    const DWORD plain = eps < 0 ? left : static_cast<DWORD>(eps);
    // The plain part must go out before the flag is set, or the filter would treat it as EPS data.
    if (plain > 0 && PassthroughFilter(pdev, rest, plain) < 0) return false;
    if (eps < 0) return true;
    // When the EPS file starts right here, plain is 0 and pos does not move; the flag alone makes
    // the next round take the other branch. With a header at 40 of 100 bytes, 40 are filtered and
    // the loop goes on from there.
    pdev->passThrough.eps = 1;
    pos += plain;
  }
  return true;
}

// Escapes 19, 37 and 4115: a 16-bit count, then the application's bytes.
ULONG applicationOutput(PDEV* pdev, const BYTE* in, ULONG cjIn) {
  // The block is decided before the opening below, which returns early when the block is not
  // active.
  activateBlock(pdev);
  resetTextStates(pdev);
  if ((pdev->pageFlags & kPageStarted) == 0) {
    pdev->pageFlags |= kPageAppPostScript;
    // The opening is done once: neither after an earlier pass-through on this page nor when the
    // EPS escape has already switched pass-through on.
    if ((pdev->pageFlags & kPagePassThroughBegun) == 0 && pdev->passThrough.on == 0) {
      pdev->passThrough.on = 1;
      openApplicationPostScript(pdev);
    }
  }
  pdev->pageFlags |= kPagePassThroughBegun;
  if (in == nullptr || cjIn <= 1) return 0;
  const DWORD count = base::loadLe16(static_cast<const BYTE*>(in));
  // The count comes from the caller and must fit the block: 10 bytes need a block of 12. It is
  // held in 32 bits, so adding 2 to 65535 does not wrap.
  if (count + 2 > cjIn) return 0;
  const BYTE* data = in + 2;
  DWORD length = count;
  // A leading 0x04 is the end-of-job character in PostScript streams and would end the job early.
  // It is dropped and not counted: a block of 10 that starts with it returns 9.
  if (length > 0 && data[0] == 0x04) {
    ++data;
    --length;
  }
  // Without an active block an empty piece succeeds with no write; otherwise the write must return
  // 1.
  const bool ok = pdev->passThrough.active != 0
                      ? filterApplicationData(pdev, data, length)
                      : length == 0 || PassthroughWrite(pdev, data, length) == 1;
  if (!ok) return 0;
  // Set only after the output succeeded, unlike the begun flag above, which stands even for a
  // rejected block.
  pdev->pageFlags |= kPageAppData;
  return length;
}

ULONG epsPrinting(PDEV* pdev, const void* in, ULONG cjIn) {
  if (in == nullptr || cjIn < 2) return 0;
  const BYTE* word = static_cast<const BYTE*>(in);
  // The switch may come as 16 or 32 bits, and any value other than 0 turns EPS printing on.
  const DWORD on = cjIn >= 4 ? base::loadLe32(word) : base::loadLe16(word);
  pdev->passThrough.on = on;
  pdev->epsPrinting = static_cast<WORD>(on != 0 ? 1 : 0);
  activateBlock(pdev);
  openApplicationPostScript(pdev);
  return 1;
}

ULONG technology(PDEV* pdev, void* out, ULONG cjOut) {
  const char* name = isPs(pdev) ? "PostScript" : "PCL5";
  const std::size_t length = std::strlen(name);
  // There must be room for two closing zeros: 12 bytes for "PostScript", 6 for "PCL5". Any job
  // that is not PostScript reports PCL5, PCL XL included.
  if (out == nullptr || cjOut < length + 2) return 0;
  std::memcpy(out, name, length);
  static_cast<char*>(out)[length] = 0;
  static_cast<char*>(out)[length + 1] = 0;
  return 1;
}

ULONG clipToPath(PDEV* pdev, const void* in, ULONG cjIn) {
  if (in == nullptr || cjIn < 2) return 0;
  const std::uint16_t mode = base::loadLe16(static_cast<const BYTE*>(in));
  // The second word is optional. A block of just the mode word 2 clips with 0x14, while the words
  // 2 and 1 give 0x18.
  const std::uint16_t fillMode = cjIn >= 4 ? base::loadLe16(static_cast<const BYTE*>(in) + 2) : 0;
  switch (mode) {
    case 0:
      EmitGraphicsState(pdev, kGsNestedSave);
      return 1;
    case 1:
      EmitGraphicsState(pdev, kGsNestedRestore);
      return 1;
    case 2:
      // Alternate filling clips with the even-odd rule; both start a new path after the clip.
      EmitClipPathEnd(pdev, nullptr, 0, fillMode == 1 ? 0x18 : 0x14);
      return 1;
    default:
      return 0;
  }
}

ULONG endPath(PDEV* pdev, const void* in, ULONG cjIn) {
  if (in != nullptr && cjIn >= 2) {
    const std::uint16_t mode = base::loadLe16(static_cast<const BYTE*>(in));
    const bool test = cjIn >= 3 && static_cast<const BYTE*>(in)[2] != 0;
    // The optional third byte adds 1 to the mode's code: mode 1 gives 0 or 1 and mode 2 gives 2 or
    // 3. Other modes write nothing but still close a level.
    if (mode == 1) EmitClipPathEnd(pdev, nullptr, 0, test ? 1 : 0);
    if (mode == 2) EmitClipPathEnd(pdev, nullptr, 0, test ? 3 : 2);
  }
  // The depth never falls below zero, so an end without a begin does not leave drawing stuck in
  // path recording. The caller gets the depth that remains.
  if (pdev->clipPathDepth > 0) --pdev->clipPathDepth;
  return pdev->clipPathDepth;
}

ULONG downloadHeader(PDEV* pdev, void* out, ULONG cjOut) {
  // The procedure set is skipped when the document already has it, so asking twice does not repeat
  // it.
  if ((pdev->docFlags & kDocProcSetSent) == 0) EmitPsProlog(pdev, 1);
  static constexpr char kName[] = "PalluxDict";
  if (out != nullptr && cjOut > 0) {
    // A short buffer gets a cut name that still ends in a zero: 6 bytes receive "Pallu".
    const std::size_t n = std::min<std::size_t>(cjOut, sizeof kName);
    std::memcpy(out, kName, n);
    static_cast<char*>(out)[n - 1] = 0;
  }
  return 1;
}

ULONG overlayCapture(PDEV* pdev, const void* in, ULONG cjIn, void* out, ULONG cjOut) {
  if (in == nullptr || cjIn < 4) return 0;
  // A zero word is a question, not a start: the answer tells whether the pages come from the
  // application itself, and no capture begins.
  if (base::loadLe32(static_cast<const BYTE*>(in)) == 0) {
    const bool ownPages =
        pdev->fromPdfReader != 0 || pdev->fromPageLayout != 0 || pdev->passThrough.active != 0;
    putOut(out, cjOut, ownPages ? 1 : 0);
    return 1;
  }
  // Pending bytes must be flushed before the switch so that they land in the channel they were
  // written for.
  SpoolFlush(*pdev);
  resetTextStates(pdev);
  pdev->output.savedChannel = pdev->output.channel;
  pdev->overlayCapture = 1;
  pdev->pageFlags |= kPageOverlayCapture;
  // The HP-GL/2 switch below comes after this, so it is written into the overlay and not into the
  // page.
  SpoolSelectChannel(*pdev, kChannelOverlay);
  if (isPcl5(pdev)) {
    Pcl5EnterHpgl2(pdev);
    pdev->pcl5.captureHpgl2Mode = pdev->pcl5.hpgl2Mode;
    pdev->pcl5.hpgl2Mode = 1;
  }
  return 1;
}

ULONG endOverlayCapture(PDEV* pdev) {
  if (isPcl5(pdev)) pdev->pcl5.hpgl2Mode = pdev->pcl5.captureHpgl2Mode;
  // The flush runs while the overlay channel is still selected, so the overlay's last bytes stay
  // in it. overlayCapture goes from 1, running, to 2, captured.
  SpoolFlush(*pdev);
  pdev->overlayCapture = 2;
  SpoolSelectChannel(*pdev, pdev->output.savedChannel);
  resetTextStates(pdev);
  pdev->pageFlags &= ~kPageOverlayCapture;
  return 1;
}

// A printer name from a block is looked up as a printer of the spooler; the context's own
// printer needs no second handle.
void reloadModel(PDEV* pdev, const void* in, ULONG cjIn) {
  if (in == nullptr || cjIn < sizeof(ReloadModelBlock)) return;
  // A local copy is used because the block may lie at any address and its name may lack a closing
  // zero, which is forced below.
  ReloadModelBlock block;
  std::memcpy(&block, in, sizeof block);
  block.printerName[sizeof block.printerName - 1] = 0;
  if (block.printerName[0] == 0) return;
  // With the switch, the printer's device font list for that language is built afresh (for
  // another printer, by the next context that needs it).
  if (block.rebuildFonts == 1) DeviceFontListFree(block.printerName, block.language);
  if (std::strcmp(block.printerName, pdev->printerName) == 0) {
    // If no description is found, the context keeps the model it has.
    if (auto model = ModelDescGet(pdev->printer, pdev->printerName, true)) pdev->model = model;
    // The fonts are loaded again only when the list just freed was for this job's own language.
    if (block.rebuildFonts == 1 && block.language == pdev->settings.priv.PdlWord)
      PdevLoadDeviceFonts(pdev);
    return;
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterA(block.printerName, &printer, nullptr)) return;
  // The description is loaded again for its effect on later lookups; the result is not kept, since
  // this context prints on another printer.
  ModelDescGet(printer, block.printerName, true);
  ClosePrinter(printer);
}

ULONG ownerJobId(PDEV* pdev, const void* in, ULONG cjIn, void* out, ULONG cjOut) {
  if (in != nullptr && cjIn > 0) {
    // The name's end is looked for only within the block the application gave.
    const char* name = static_cast<const char*>(in);
    // At most the room less one byte is taken, so the cleared field always keeps a closing zero.
    // The name is optional; the job number is answered either way.
    const std::size_t n = strnlen(name, std::min<std::size_t>(cjIn, kOwnerNameRoom - 1));
    std::memset(pdev->ownerName, 0, kOwnerNameRoom);
    std::memcpy(pdev->ownerName, name, n);
  }
  putOut(out, cjOut, pdev->jobNumber);
  return 0;
}

ULONG tabCapture(PDEV* pdev, const void* in, ULONG cjIn, void* out, ULONG cjOut) {
  if (in == nullptr || cjIn < 4) return 0;
  // As with the overlay, a zero word only asks: the answer is the number of logical pages so far.
  if (base::loadLe32(static_cast<const BYTE*>(in)) == 0) {
    putOut(out, cjOut, pdev->logicalPages);
    return 0;
  }
  pdev->output.savedChannel = pdev->output.channel;
  SpoolSelectChannel(*pdev, kChannelTabs);
  pdev->pageFlags |= kPageTabCapture;
  return 0;
}

ULONG endTabCapture(PDEV* pdev) {
  SpoolSelectChannel(*pdev, pdev->output.savedChannel);
  pdev->pageFlags &= ~kPageTabCapture;
  return 0;
}

// Checks the size once for both tab escapes and copies the block, so its fields can be read from
// any address. A longer block is accepted and its rest ignored.
bool readTabBlock(const void* in, ULONG cjIn, TabBlock& block) {
  if (in == nullptr || cjIn < sizeof block) return false;
  std::memcpy(&block, in, sizeof block);
  return true;
}

ULONG tabStart(PDEV* pdev, const void* in, ULONG cjIn) {
  TabBlock block;
  if (!readTabBlock(in, cjIn, block)) return 0;
  // The start is marked before the page begin is written, so the page begin falls inside the tab's
  // part of the output.
  PageIndexMarkTabStart(*pdev, block.tab);
  if (block.flag != 0) {
    // Pass-through is switched off just for the page begin, so that the tab gets the driver's own
    // page begin, and is then put back as it was.
    const DWORD passThrough = pdev->passThrough.on;
    pdev->passThrough.on = 0;
    EmitPageBegin(pdev);
    pdev->passThrough.on = passThrough;
  }
  return 0;
}

ULONG tabEnd(PDEV* pdev, const void* in, ULONG cjIn) {
  TabBlock block;
  if (!readTabBlock(in, cjIn, block)) return 0;
  const bool sideEnd = block.flag == 3;
  // The tab's page end is replaced by the inserted sheet's own at the replay.
  DWORD tail = 0;
  // The tail depends on how the page end is written: 31 for PostScript with an active block, 10
  // without one, 1 for the other languages, and 0 when the tab has no page end.
  if (sideEnd) tail = isPs(pdev) ? (pdev->passThrough.active != 0 ? 31 : 10) : 1;
  // The position on the sheet and the side are put back after the page end, so the job's next page
  // goes where it would have gone without the tab.
  const DWORD cell = pdev->nupPosition;
  const DWORD side = pdev->sideState;
  EmitPageEnd(pdev, sideEnd ? 1 : 0, 0);
  pdev->nupPosition = cell;
  pdev->sideState = side;
  PageIndexMarkTabEnd(*pdev, block.tab, tail);
  // The tab is not a side of the job; a counter that is already 0 stays there.
  if (pdev->duplexSide > 0) --pdev->duplexSide;
  return 0;
}

ULONG setExtraSheets(PDEV* pdev, const void* in, ULONG cjIn) {
  // The block must hold at least the header and the slack, 116 bytes, which also covers the mode
  // word read at offset 96.
  if (in == nullptr || cjIn < kExtraSheetHeaderBytes + kExtraSheetBlockSlack) return 0;
  // With 68-byte entries a block of 252 bytes has (252 - 116) / 68 = 2. A partial entry at the end
  // is dropped, and a count of 0 removes the table set before.
  const DWORD count = (cjIn - kExtraSheetHeaderBytes - kExtraSheetBlockSlack) / kInsertEntryBytes;
  std::unique_ptr<BYTE[]> table;
  if (count > 0) {
    table.reset(new (std::nothrow) BYTE[count * kInsertEntryBytes]);
    // Leaves before the context is touched, so the old table, count and mode stay together.
    if (!table) return 0;
    std::memcpy(table.get(), static_cast<const BYTE*>(in) + kExtraSheetHeaderBytes,
                count * kInsertEntryBytes);
  }
  pdev->extraSheets = std::move(table);
  pdev->extraSheetCount = count;
  pdev->extraSheetMode = base::loadLe32(static_cast<const BYTE*>(in) + kExtraSheetModeOffset);
  return 0;
}

ULONG beginBanner(PDEV* pdev) {
  pdev->output.savedChannel = pdev->output.channel;
  // Rotation and orientation are saved and set to upright portrait before the sheet is begun,
  // because the sheet's start is written from them.
  pdev->bannerSavedRotation = pdev->rotation;
  pdev->bannerSavedOrientation = pdev->settings.pub.dmOrientation;
  pdev->rotation = 0;
  pdev->settings.pub.dmOrientation = DMORIENT_PORTRAIT;
  // Before the first page the banner is the job's first sheet and carries its job settings.
  pdev->bannerFirstSheet = pdev->logicalPages == 0 && pdev->physicalPages == 0 ? 1 : 0;
  EmitExtraSheet(pdev, kSheetBanner, pdev->bannerFirstSheet);
  pdev->pageFlags |= kPageBannerSheet;
  return 0;
}

ULONG endBanner(PDEV* pdev) {
  // Without a matching begin the saved values mean nothing, so restoring them would spoil the
  // job's orientation and channel.
  if ((pdev->pageFlags & kPageBannerSheet) == 0) return 0;
  // The end gets the same first-sheet value as the begin; it was stored because the page counters
  // may have moved since.
  EmitExtraSheetEnd(pdev, kSheetBanner, pdev->bannerFirstSheet);
  SpoolFlush(*pdev);
  SpoolSelectChannel(*pdev, pdev->output.savedChannel);
  resetTextStates(pdev);
  // Fonts downloaded for the banner are forgotten and numbering starts again at 0, so the pages
  // after it download what they need in their own channel.
  pdev->fonts.jobDownloads.reset();
  pdev->fonts.softFontCounter = 0;
  pdev->pageFlags &= ~kPageBannerSheet;
  pdev->rotation = pdev->bannerSavedRotation;
  pdev->settings.pub.dmOrientation = pdev->bannerSavedOrientation;
  return 0;
}

ULONG setBlock(PDEV* pdev, const void* in, ULONG cjIn) {
  // A shorter block is refused whole, so escape65 never holds a mix of old and new bytes; of a
  // longer one just the fixed size is taken.
  if (in == nullptr || cjIn < kEscape65BlockSize) return 0;
  std::memcpy(pdev->escape65, in, kEscape65BlockSize);
  return 0;
}

ULONG jobSettings(PDEV* pdev, const void* in, ULONG cjIn) {
  if (in == nullptr || cjIn < sizeof(DevmodeFull)) return 0;
  // The record is copied to the heap first, so its switch and fields are read from aligned memory
  // and cannot change under the import.
  auto from = std::make_unique<DevmodeFull>();
  std::memcpy(static_cast<void*>(from.get()), in, sizeof(DevmodeFull));
  if (from->priv.ImportEnabled == 0) return 0;
  EscImportJobSettings(pdev, *from);
  return 0;
}

ULONG escape(PDEV* pdev, ULONG esc, ULONG cjIn, void* in, ULONG cjOut, void* out) {
  const BYTE* bytes = static_cast<const BYTE*>(in);
  switch (esc) {
    case kEscQuerySupport: {
      if (in == nullptr || cjIn < 2) return 0;
      const std::uint16_t asked = base::loadLe16(static_cast<const BYTE*>(in));
      // The copy count is answered with the largest count instead of yes or no, and here rather
      // than in EscQuerySupport.
      if (asked == kEscSetCopyCount) return 0x7FFF;
      return static_cast<ULONG>(EscQuerySupport(asked, pdev));
    }
    case kEscPassThrough:
    case kEscPostScriptData:
    case kEscPostScriptPassThrough:
      return applicationOutput(pdev, bytes, cjIn);
    case kEscGetTechnology:
      return technology(pdev, out, cjOut);
    case kEscEpsPrinting:
      return epsPrinting(pdev, in, cjIn);
    case kEscPostScriptIgnore: {
      // The previous value is returned, and a call without input reads it unchanged. The used flag
      // is set even then and moves later rectangles with a pen to the path form.
      const WORD previous = pdev->psIgnore;
      if (in != nullptr && cjIn >= 2) pdev->psIgnore = base::loadLe16(static_cast<const BYTE*>(in));
      pdev->ps.ignoreUsed = 1;
      return previous;
    }
    case kEscBeginPath:
      // Returns the new depth. While it is above zero, shapes join the clip path instead of being
      // painted, until the end escape brings it back down.
      return ++pdev->clipPathDepth;
    case kEscClipToPath:
      return clipToPath(pdev, in, cjIn);
    case kEscEndPath:
      return endPath(pdev, in, cjIn);
    case kEscDownloadHeader:
      return downloadHeader(pdev, out, cjOut);
    case DRVESC_BEGIN_OVERLAY_CAPTURE:
      return overlayCapture(pdev, in, cjIn, out, cjOut);
    case DRVESC_END_OVERLAY_CAPTURE:
      return endOverlayCapture(pdev);
    case DRVESC_SET_PAGE_MARK:
      pdev->pageMark54 = 1;
      return 1;
    case DRVESC_RELOAD_MODEL:
      reloadModel(pdev, in, cjIn);
      return 1;
    case DRVESC_OWNER_JOBID:
      return ownerJobId(pdev, in, cjIn, out, cjOut);
    case DRVESC_TAB_CAPTURE:
      return tabCapture(pdev, in, cjIn, out, cjOut);
    case DRVESC_END_TAB_CAPTURE:
      return endTabCapture(pdev);
    case DRVESC_TAB_START:
      return tabStart(pdev, in, cjIn);
    case DRVESC_TAB_END:
      return tabEnd(pdev, in, cjIn);
    case DRVESC_SET_EXTRA_SHEETS:
      return setExtraSheets(pdev, in, cjIn);
    case DRVESC_BEGIN_EXTRA_SHEET:
      return beginBanner(pdev);
    case DRVESC_END_EXTRA_SHEET:
      return endBanner(pdev);
    case DRVESC_SET_BLOCK:
      return setBlock(pdev, in, cjIn);
    case DRVESC_RESET_COPY_SPLIT:
      pdev->settings.priv.CopySplit = 0;
      pdev->settings.priv.OutputMode = kOutputModeNormal;
      return 1;
    case DRVESC_SET_RECIPIENTS:
      // The size is limited to the largest int, because a bigger unsigned value would turn
      // negative in the conversion.
      if (in != nullptr && cjIn > 0)
        SpoolSetRecipients(*pdev, in, static_cast<int>(std::min<ULONG>(cjIn, 0x7FFFFFFF)));
      return 0;
    case DRVESC_SET_JOB_SETTINGS:
      return jobSettings(pdev, in, cjIn);
    case DRVESC_SEND_RAW:
      if (in != nullptr && cjIn > 0)
        OutWrite(*pdev, kOutBytes, static_cast<int>(std::min<ULONG>(cjIn, 0x7FFFFFFF)), in);
      return 0;
    case DRVESC_RELOAD_CONFIG:
      if (auto model = ModelDescGet(pdev->printer, pdev->printerName, true)) pdev->model = model;
      return 0;
    default:
      return 0;
  }
}

// Copies [from, to) of the private part.
void copyPrivate(DevmodePrivate& target, const DevmodePrivate& source, std::size_t from,
                 std::size_t to) {
  // The range goes by position in the structure, end excluded, so moving or adding a field there
  // changes what is copied.
  std::memcpy(reinterpret_cast<BYTE*>(&target) + from,
              reinterpret_cast<const BYTE*>(&source) + from, to - from);
}

}  // namespace

int EscQuerySupport(ULONG esc, const PDEV* pdev) {
  // These do not depend on the language and are answered even without a context, which the null
  // check further down relies on.
  switch (esc) {
    case kEscQuerySupport:
    case kEscPassThrough:
    case kEscGetTechnology:
    case DRVESC_BEGIN_OVERLAY_CAPTURE:
    case DRVESC_END_OVERLAY_CAPTURE:
    case DRVESC_SET_PAGE_MARK:
    case DRVESC_SET_JOB_SETTINGS:
    case DRVESC_SEND_RAW:
    case DRVESC_RELOAD_CONFIG:
      return 1;
    default:
      break;
  }
  // Both ends count: 56 to 67, the private escapes in one unbroken run.
  if (esc >= DRVESC_RELOAD_MODEL && esc <= DRVESC_SET_RECIPIENTS) return 1;
  if (pdev == nullptr) return 0;
  if (isPs(pdev)) {
    switch (esc) {
      case kEscEpsPrinting:
      case kEscBeginPath:
      case kEscClipToPath:
      case kEscEndPath:
      case kEscDownloadHeader:
        return 1;
      case kEscPostScriptData:
      case kEscPostScriptIgnore:
      case kEscPostScriptPassThrough:
        // The PostScript data escapes also depend on the context's own switch, while the older
        // pass-through escape, 19, is accepted above in any case.
        return pdev->passThrough.AllowPostScriptPassThrough != 0 ? 1 : 0;
      default:
        return 0;
    }
  }
  // PCL XL can record a path but is not offered the clip escape.
  if (isXl(pdev)) return esc == kEscBeginPath || esc == kEscEndPath ? 1 : 0;
  return 0;
}

void EscImportJobSettings(PDEV* pdev, const DevmodeFull& from) {
  DEVMODEW& pub = pdev->settings.pub;
  const DEVMODEW& src = from.pub;
  // The record's own size words stay: the context's record keeps its layout.
  const WORD size = pub.dmSize;
  const WORD extra = pub.dmDriverExtra;
  auto copyPublic = [&](std::size_t begin, std::size_t end) {
    std::memcpy(reinterpret_cast<BYTE*>(&pub) + begin, reinterpret_cast<const BYTE*>(&src) + begin,
                end - begin);
  };
  // Adding the field's size makes dmCollate part of the range. The copy starts at dmSpecVersion,
  // so the device name before it stays the context's own.
  copyPublic(offsetof(DEVMODEW, dmSpecVersion), offsetof(DEVMODEW, dmCollate) + sizeof(SHORT));
  copyPublic(offsetof(DEVMODEW, dmFormName),
             offsetof(DEVMODEW, dmFormName) + sizeof pub.dmFormName);
  copyPublic(offsetof(DEVMODEW, dmLogPixels),
             offsetof(DEVMODEW, dmDisplayFrequency) + sizeof(DWORD));
  copyPublic(offsetof(DEVMODEW, dmMediaType), offsetof(DEVMODEW, dmMediaType) + sizeof(DWORD));
  pub.dmSize = size;
  pub.dmDriverExtra = extra;

  DevmodePrivate& p = pdev->settings.priv;
  const DevmodePrivate& s = from.priv;
  // The private part is copied in pieces, and fields between one piece's end and the next one's
  // start keep the context's values, such as those from PjlRotation up to UserPaperIndex. The
  // second and third pieces meet at PaperRangeMode and leave no gap.
  copyPrivate(p, s, offsetof(DevmodePrivate, PrivVersion), offsetof(DevmodePrivate, PjlRotation));
  copyPrivate(p, s, offsetof(DevmodePrivate, UserPaperIndex),
              offsetof(DevmodePrivate, PaperRangeMode));
  copyPrivate(p, s, offsetof(DevmodePrivate, PaperRangeMode),
              offsetof(DevmodePrivate, NoRangeStaple));
  copyPrivate(p, s, offsetof(DevmodePrivate, reserved14520),
              offsetof(DevmodePrivate, AttrAccount1));
  copyPrivate(p, s, offsetof(DevmodePrivate, OverlayBlock),
              offsetof(DevmodePrivate, reserved14716));
  copyPrivate(p, s, offsetof(DevmodePrivate, reserved14796),
              offsetof(DevmodePrivate, reserved14918));
  copyPrivate(p, s, offsetof(DevmodePrivate, OverlayOn), offsetof(DevmodePrivate, BindFlags));
  copyPrivate(p, s, offsetof(DevmodePrivate, CopiesCopy), offsetof(DevmodePrivate, reserved17790));
  // Indexes and texts from outside are made safe before the job uses them.
  if (pdev->model) DevmodeMakeSafe(pdev->settings, *pdev->model);
  pdev->settingsImported = 1;
}

ULONG DrvEscape(SURFOBJ* surface, ULONG esc, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  PDEV* pdev = PdevOfSurface(surface);
  // Handlers use the context without checking it, so it is tested here first. An invalid one sets
  // the last error; an escape the job does not support just returns 0.
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (EscQuerySupport(esc, pdev) == 0) return 0;
  return escape(pdev, esc, cjIn, in, cjOut, out);
}

}  // namespace pallux::render
