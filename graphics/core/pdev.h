// The driver's device context: one heap record per enabled device context, built at
// DrvEnablePDEV from the printer's driver information, model description and device settings,
// and checked by its signature on every entry point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"
#include "graphics/core/page_setup_record.h"
#include "graphics/output/drawn_state.h"
#include "graphics/output/output_state.h"
#include "graphics/pcl5/pcl5_state.h"
#include "platform/base/wintypes.h"
#include "platform/engine/winddi.h"

namespace pallux::render {

constexpr DWORD kPdevTag = 0xDD01;
// "PLX2", most significant byte first.
constexpr DWORD kPdevSignature = 0x504C5832;

// Band state.
constexpr DWORD kBandNone = 0;
constexpr DWORD kBandGraphics = 1;
constexpr DWORD kBandText = 2;

// Document flags.
constexpr BYTE kDocPageOpen = 0x01;
constexpr BYTE kDocScreenSent = 0x02;
constexpr BYTE kDocProcSetSent = 0x04;
constexpr BYTE kDocCarriedOver = 0x08;
constexpr BYTE kDocStarted = 0x10;

// Page-state flags.
constexpr DWORD kPageAppData = 0x02;
constexpr DWORD kPageStarted = 0x08;
constexpr DWORD kPageAppPostScript = 0x10;
constexpr DWORD kPagePassThroughBegun = 0x20;
constexpr DWORD kPageTabCapture = 0x40;
constexpr DWORD kPageBannerSheet = 0x80;
constexpr DWORD kPageOverlayCapture = 0x100;

constexpr std::size_t kEscape65BlockSize = 1200;
constexpr std::size_t kFormatBufferSize = 1024;

// Where a page's geometry comes from: the paper records chosen for the settings, their blocks in
// the job's language and what follows from them (see ComputePageGeometry).
struct PageGeometry {
  const PaperRecord* paperSize = nullptr;  // the record of the settings' paper size
  const PaperRecord* chosen = nullptr;     // that record, or its variant
  PaperBlock paperBlock;                   // block of the paper-size record
  PaperBlock chosenBlock;                  // block of the chosen record
  LONG printableWidth = 0;
  LONG printableHeight = 0;
  std::int16_t rotation = 0;  // degrees, 0 to 270
  std::uint16_t staple = 0;   // staple code for the sheet, 0 none
  std::uint16_t punchEdge = 0;
  bool cellsLandscape = false;  // the N-up cells (or the page) are landscape
  WORD workingResolution = 0;
};

// PostScript pass-through state and block (owned by the pass-through filter).
struct PassThroughState {
  DWORD on = 0;
  DWORD active = 0;
  DWORD pageDone = 0;
  DWORD AllowPostScriptPassThrough = 0;
  // Inside an embedded EPS part: the filter writes the data as it is up to and including the
  // line holding "%%EOF", then clears it.
  DWORD eps = 0;
  DWORD epsEofMatched = 0;  // characters of "%%EOF" that ended the previous call
};

// The PDF-reader filter state (countdown, marker state and matcher, collected prolog count).
struct PdfFilterState {
  DWORD countdown = 0;
  DWORD markerState = 0;  // 0 none yet, 1 page marker seen, 2 removal marker seen
  DWORD matched = 0;      // characters of a marker held back at the end of the last call
  DWORD prologCount = 0;
  DWORD matcherKind = 0;  // the marker those characters belong to: 1 page, 2 removal
  DWORD pageMarkers = 0;  // page markers seen in the job
};

// What the font and text code keep for a job, defined there.
struct FontSubstTable;
struct TextJobState;
struct FontMemo;
class DownloadList;

// Font state of a job: device font list, substitution table, download lists and budget. The
// download list is shared between a context and the one that replaces it at a reset.
struct FontState {
  DWORD deviceFontCount = 0;
  std::shared_ptr<FontSubstTable> substitutions;
  std::shared_ptr<DownloadList> jobDownloads;
  std::shared_ptr<DownloadList> pageDownloads;
  DWORD downloadBudget = 0;
  std::int16_t textState[2] = {-1, -1};
  BYTE fontState = 0;
  DWORD softFontCounter = 0;  // soft-font ids handed out since the last reset
};

// What the PCL XL stream was last sent, so that the drawing code sends only changes: its
// colours, patterns, transparency modes and font selections, the null pen and brush in force,
// the last ROP3 (ropResend forces it out again, after a graphics state was popped), the raster
// patterns defined and whether a font is selected on this page (a page begin clears both), and
// the character angle a text run last sent.
struct XlState {
  DrawnState drawn;
  DWORD nullPen = 0;
  DWORD nullBrush = 0;
  DWORD rop = 0;
  DWORD ropResend = 0;
  DWORD patternsDefined = 0;
  DWORD fontSelected = 0;
  float charAngle = 0;
};

// What the PostScript stream was last sent (its colour, pattern and font selections), a clip
// gsave of an EPS page that waits for the page end's grestore, and whether the application has
// used the PostScript-ignore escape (a rectangle with a pen then goes as a path).
struct PsState {
  DrawnState drawn;
  DWORD clipGsave = 0;
  DWORD ignoreUsed = 0;
};

// Buffers the text calls reuse from one string to the next, so that a string allocates nothing
// once they have grown to its length: a string's converted bytes and their round trip (lent to
// the string's run while it is drawn), and the codes and steps of a PCL XL run.
struct TextScratch {
  std::string converted;
  std::u16string back;
  std::vector<BYTE> codes;
  std::vector<SHORT> xs, ys;
};

struct PDEV final : OutputDevice {
  DWORD tag = 0;
  DevmodeFull settings{};

  DWORD bandState = 0;
  // Job counters.
  DWORD logicalPages = 0;
  DWORD sheetPages = 0;  // the page-index key
  DWORD physicalPages = 0;
  DWORD duplexSide = 0;
  DWORD nupPosition = 0;
  DWORD sheetOpen = 0;

  BYTE docFlags = 0;

  // Page geometry (thousandths of an inch).
  PaperBlock chosenBlock;
  PaperBlock paperBlock;
  LONG printableWidth = 0;
  LONG printableHeight = 0;
  std::int16_t rotation = 0;
  std::uint16_t staple = 0;
  std::uint16_t punchEdge = 0;
  PaperRecord customPaper;  // the job's custom-size paper, when the settings name one

  DWORD fromPdfReader = 0;
  DWORD fromPageLayout = 0;

  PassThroughState passThrough;
  FontState fonts;
  // Device fonts (graphics/font): the printer's list for the job's language, owned by the
  // process-wide font list cache (set when the context is made and by the font reload). The
  // job's substitution table is kept in fonts.substitutions.
  struct DeviceFontList* deviceFontList = nullptr;
  WORD workingResolution = 0;

  OutputState output{};
  // What each language's stream was last sent: the PCL5 job's modes (HP-GL/2, pixel placement,
  // raster compression) and each language's drawing state (colours, patterns, transparency
  // modes, fonts). A job speaks one language; Drawn() is its drawing state: pcl5.drawn, xl.drawn
  // or ps.drawn.
  Pcl5State pcl5;
  XlState xl;
  PsState ps;
  DrawnState& Drawn();

  // Job.
  DWORD jobNumber = 0;
  char ownerName[32] = {};
  std::unique_ptr<BYTE[]> extraSheets;  // the table of escape 62
  DWORD extraSheetCount = 0;
  DWORD extraSheetMode = 0;
  BYTE escape65[kEscape65BlockSize] = {};

  // Page setup: the last record sent (graphics/page), and the job state it reads that the job
  // header, pass-through, page sequencing and page end keep.
  PageSetupRecord lastPageSetup;
  DWORD jobLine = 0;              // 1 after a PJL job line, until a page setup's PJL block
  WORD epsPrinting = 0;           // the application switched EPS printing on
  DWORD showpageNeutralised = 0;  // the application's showpage is defined away
  DWORD sideState = 0;            // sheet pages of the open side
  DWORD extraSheetInSetup = 0;    // an extra sheet's setup is being written

  // Page begin and end (graphics/page): where the transform put the current cell, and the
  // page-level state the page end closes.
  struct CellRect {
    LONG left = 0, bottom = 0, right = 0, top = 0;  // sheet's PostScript orientation
  } cell;
  float pageScale = 1.0f;
  std::int16_t jobPageRotation = 0;  // degrees, fixed while the first logical page is laid out
  DWORD overlayPending = 0;          // the captured overlay is still to be placed
  DWORD pageFontCount = 0;           // fonts downloaded on this page
  DWORD epsPageEnd = 0;              // EPS printing still ends its pages with showpage
  DWORD insertedSheetTabs = 0;       // the job's inserted sheets carry tabs
  PaperBlock extraSheetSavedBlock;   // the page geometry an inserted sheet's paper replaced
  DWORD extraSheetGeometry = 0;      // 1 while that replacement lasts

  // Gray machinery: the job's tone curve (loaded at every start of document), the ordered
  // dither's row phase across bands and images, and the state of a blit the engine halftones.
  BYTE gammaTable[256] = {};
  WORD ditherPhase = 0;
  WORD blitState = 0;
  DWORD pendingRop = 0;

  // Image output: the ink rows a scaled PCL image gathered but did not dither, waiting in
  // pclRaster for an image that continues its destination (recorded here).
  struct ImageCarry {
    LONG x = 0, y = 0, width = 0, height = 0;  // the last scaled ink image's destination
    DWORD rows = 0;                            // ink rows waiting in pclRaster
  } imageCarry;

  // Escapes: the clip path an application builds through them, its PostScript-ignore switch,
  // and the page orientation a banner sheet set aside while it is printed.
  DWORD clipPathDepth = 0;
  WORD psIgnore = 0;
  std::int16_t bannerSavedRotation = 0;
  SHORT bannerSavedOrientation = 0;
  int bannerFirstSheet = 0;

  // The point type of the path chunk being drawn (graphics/draw; 1 lines, 2 Beziers).
  WORD pointType = 0;

  HMODULE ownModule = nullptr;
  HANDLE printer = nullptr;
  std::u16string documentName;
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  SIZEL surfaceSize{};

  std::unique_ptr<BYTE[]> pclRaster;
  BYTE overlayCapture = 0;
  DWORD pageMark54 = 0;

  DWORD pageFlags = 0;
  DWORD signature = 0;
  DWORD portCount = 0;
  PdfFilterState pdfFilter;
  DWORD settingsImported = 0;
  char printerName[MAX_PATH] = {};
  std::shared_ptr<const ModelDesc> model;
  char formatBuffer[kFormatBufferSize] = {};

  // Text (graphics/text): the state of the job's text (whole names of the selected fonts, the
  // PostScript composite fonts defined).
  std::shared_ptr<TextJobState> textJob;
  // What the text calls work out of the font realization they were last given (its device font
  // match, whether its TrueType tables allow PCL XL outlines), kept while nothing it came from
  // changes.
  std::shared_ptr<FontMemo> textFontMemo;
  TextScratch textScratch;

  // OutputDevice: what the output writer, slots and broadcast need of the context.
  OutputState& Output() override { return output; }
  std::intptr_t ContextAddress() override { return reinterpret_cast<std::intptr_t>(this); }
  BOOL WriteToPrinter(const void* data, DWORD size, DWORD* written) override;
  bool ReadTempDir(std::string& folder) override;
  LONG SheetPage() override { return static_cast<LONG>(sheetPages); }
  DWORD Copies() override;
  bool CopySplit() override { return settings.priv.CopySplit != 0; }
  HANDLE OpenPrinterAgain() override;
  bool StartRawDocument(HANDLE printer) override;
  BOOL WriteRaw(HANDLE printer, const void* data, DWORD size, DWORD* written) override;
  void EndRawDocument(HANDLE printer) override;
  void ClosePrinterAgain(HANDLE printer) override;
  JobAttrFields JobAttributes() override;
};

// Non-null, a live context of this process and the signature in place.
bool PdevIsValid(const void* pdev);

// The inserted-sheet table of the chapter escape: 68-byte entries of 32-bit words (page key at
// 0, image at 24, tab at 28), a page key of -1 ends them. A word of an entry the table does not
// hold reads 0.
constexpr int kInsertEntryBytes = 68;
std::int32_t InsertedSheetWord(const PDEV* pdev, std::size_t entry, std::size_t offset);
// 1 when the job prints extra sheets: a settings entry enabled and printed, or with chapter
// mode an inserted sheet with an image or a tab.
int JobHasExtraSheets(const PDEV* pdev);
// 1 or 2: the physical pages one inserted sheet from that tray code (256 + tray number,
// kAutoTray automatic) adds; two only on two sides from a tray that can print both and where
// the model's constraints allow it.
constexpr int kAutoTray = 15;
int ExtraSheetPageCount(PDEV* pdev, int sided, int tray);
inline PDEV* PdevFrom(DHPDEV handle) {
  return reinterpret_cast<PDEV*>(handle);
}
// The context of a surface the engine hands to an entry point, null when there is none.
PDEV* PdevOfSurface(const SURFOBJ* surface);

// A new zeroed context, registered as live; null when memory runs out.
PDEV* PdevAlloc();
// Releases the own-library reference, the document name and the palette, then the record.
void PdevFree(PDEV* pdev);

// Tag, settings, paper, rotation, finishing, margins, printable area, working resolution and the
// output buffer. 1 on success, 0 when the buffer cannot be made or the model has no paper.
int PdevInit(PDEV* pdev, const DevmodeFull& settings);

// The geometry of a page printed with these settings on this model. May change the settings'
// paper size (to Letter or A4 when the model lacks it) and PaperFeedEdge.
bool ComputePageGeometry(const ModelDesc& model, HANDLE printer, DevmodeFull& settings,
                         PageGeometry& out);

// Reset: the job of the old context carried over into the new one.
void PdevCopyJobState(PDEV* newPdev, PDEV* oldPdev);
// The per-job download lists and the PCL raster buffer; with withBuffer also the output buffer.
void PdevReleaseJobState(PDEV* pdev, bool withBuffer);

// Device capabilities for the engine.
bool BuildGdiInfo(PDEV* pdev, GDIINFO* gdi);
void CopyGdiInfo(const GDIINFO& gdi, ULONG* engineCaps, ULONG size);
bool BuildDevInfo(PDEV* pdev, DEVINFO* devInfo);
// The printable area's margins (left, top, right, bottom) as they lie after the rotation.
PaperBlock GetRotatedMargins(const PaperBlock& block, int rotation);

// Language families of a PDL word.
bool IsPcl5Family(WORD pdl);
bool IsPostScriptJob(WORD pdl);
// Envelope paper codes 19 to 23 and 27 to 38.
bool IsEnvelopePaper(DWORD code);

}  // namespace pallux::render
