// The document and page flow of a job: start of document and job, page start and end with the
// N-up cells, spooling for replay, the extra sheets around the pages, and the end of the job
// with its replay in booklet or page order.
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::render {

struct PDEV;

// Positions of the five ExtraSheets entries of the device settings.
constexpr int kEntryBanner = 0;
constexpr int kEntrySlip = 1;
constexpr int kEntryFrontCover = 2;
constexpr int kEntryBackCover = 3;
constexpr int kEntryTransparency = 4;

// Bits of PageExtraSheetFlags.
constexpr DWORD kPageOnFrontCover = 1;
constexpr DWORD kPageOnBackCover = 2;
constexpr DWORD kPageTransparencyAfter = 4;
constexpr DWORD kPageOnTransparency = 8;
constexpr DWORD kPageInsertKeyZero = 256;
constexpr DWORD kPageInsertBefore = 512;
constexpr DWORD kPageInsertAfter = 1024;

// Start of the job: document name, spool slots, counters and the job header. 1 on success, the
// failing step's result otherwise, -1 without a context or name.
int JobStart(PDEV* pdev, const char16_t* documentName);
// One logical page: 1, or the emitters' failure result; -1 without a context.
int PageStart(PDEV* pdev);
int PageEnd(PDEV* pdev);
// Opens the page when none is open and, unless noSave, sends the page save on the first page.
int PageEnsureStarted(PDEV* pdev, int noSave);
// Ends the document's pages: open page, replay, extra sheets, trailer, per-job state. 1.
int JobEnd(PDEV* pdev);
// The spooled pages in their final order; 0 when there was nothing to replay.
int JobReplayPages(PDEV* pdev);
// Builds the page set-up of the current page (jobPart 1: the job-level part) and sends it.
int PageEmitSetup(PDEV* pdev, int jobPart);

// The pages go to the pages slot for a replay at the end of the job.
bool JobIsReplayed(const PDEV* pdev);
// Booklet printing applies (set, and the job is PostScript or PCL XL).
bool JobIsBooklet(const PDEV* pdev);

int ExtraSheetsHaveTabs(const PDEV* pdev);
int ExtraSheetFindForPage(const PDEV* pdev, int after);
DWORD ExtraSheetFlagsForKey(const PDEV* pdev, int key);
int ExtraSheetForPage(const PDEV* pdev, int page, int* index);
DWORD PageExtraSheetFlags(const PDEV* pdev, int page, int lastPage);
int PageIsFrontSide(const PDEV* pdev);

// The divisor pair of count whose smaller member is largest.
void NupGrid(int count, int* smaller, int* larger);
// The chosen paper's margins (left, top, right, bottom), thousandths of an inch.
void PageGetMarginRect(const PDEV* pdev, RECTL* out);
// Millimetres to inches, rounded half up to hundredths.
double MmToInchRounded(double millimetres);

}  // namespace pallux::render
