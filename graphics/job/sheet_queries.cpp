// Questions the page flow asks about the job: replay, extra sheets, duplex parity, N-up grid,
// margins.
#include <cmath>
#include <cstring>

#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"

namespace pallux::render {

namespace {

// Answers the page flow's questions from the job settings, the inserted-sheet table and the
// running counters, changing none of them. Every inserted-sheet lookup goes through one table
// search in which the first match wins. The parity answer and the direct-mode lookup depend on
// counters the page flow advances, so the same call gives different answers before and after a
// page is counted.
constexpr int kOffKey = 0;
constexpr int kOffImage = 24;
constexpr int kOffTab = 28;
constexpr int kOffAfter = 64;
constexpr SHORT kSourcePaperRanges = 500;

// Calls visit(index) for each entry before the end marker; stops when visit returns true.
template <typename F>
int findEntry(const PDEV* pdev, F&& match) {
  if (pdev->settings.priv.ChapterMode != 1 || !pdev->extraSheets) return -1;
  for (DWORD i = 0; i < pdev->extraSheetCount; ++i) {
    const int index = static_cast<int>(i);
    // The end marker is tested before the match, so a search for key -1 finds nothing.
    if (InsertedSheetWord(pdev, index, kOffKey) == -1) break;
    if (match(index)) return index;
  }
  return -1;
}

// The paper range holding the physical page, the last entry when none does.
const PaperRange* rangeOfPage(const PDEV* pdev, DWORD page) {
  const DevmodePrivate& priv = pdev->settings.priv;
  for (std::size_t i = 0; i < kPaperRangeCount; ++i) {
    const PaperRange& r = priv.PaperRanges[i];
    if (r.firstPage <= page && (page <= r.lastPage || r.lastPage == 0xFFFF)) return &r;
    if (r.lastPage == 0xFFFF) break;
  }
  // Never null, so PageIsFrontSide can read the result unchecked.
  return &priv.PaperRanges[kPaperRangeCount - 1];
}

}  // namespace

bool JobIsBooklet(const PDEV* pdev) {
  const WORD pdl = pdev->settings.priv.PdlWord;
  return pdev->settings.priv.BookletMode != 0 &&
         (IsPostScriptJob(pdl) || (pdl & kPdlWordPclXl) != 0);
}

// JobReplayPages branches on these same three conditions; a reason added only here would leave
// spooled pages without a replay.
bool JobIsReplayed(const PDEV* pdev) {
  return JobIsBooklet(pdev) || pdev->settings.priv.PageOrder == 1 || JobHasExtraSheets(pdev);
}

int ExtraSheetsHaveTabs(const PDEV* pdev) {
  return findEntry(pdev, [&](int i) { return InsertedSheetWord(pdev, i, kOffTab) != 0; }) >= 0 ? 1
                                                                                               : 0;
}

// Key and flag must both match, so an entry with the right key but the other flag is passed over.
// ExtraSheetForPage instead settles for the first entry with the key.
int ExtraSheetFindForPage(const PDEV* pdev, int after) {
  const auto page = static_cast<std::int32_t>(pdev->physicalPages);
  return findEntry(pdev, [&](int i) {
    return InsertedSheetWord(pdev, i, kOffKey) == page &&
           (InsertedSheetWord(pdev, i, kOffAfter) != 0) == (after != 0);
  });
}

DWORD ExtraSheetFlagsForKey(const PDEV* pdev, int key) {
  const int i = findEntry(pdev, [&](int e) { return InsertedSheetWord(pdev, e, kOffKey) == key; });
  if (i < 0) return 0;
  // The flag outranks the key: an entry keyed 0 with it set gives kPageInsertAfter, not
  // kPageInsertKeyZero.
  if (InsertedSheetWord(pdev, i, kOffAfter) != 0) return kPageInsertAfter;
  return key != 0 ? kPageInsertBefore : kPageInsertKeyZero;
}

int ExtraSheetForPage(const PDEV* pdev, int page, int* index) {
  const int i = findEntry(pdev, [&](int e) { return InsertedSheetWord(pdev, e, kOffKey) == page; });
  if (index != nullptr) *index = i;
  if (i < 0) return 0;
  // Tested first, so such an entry reports neither its image nor its tab.
  if (InsertedSheetWord(pdev, i, kOffAfter) != 0) return 512;
  const bool image = InsertedSheetWord(pdev, i, kOffImage) != 0;
  const bool tab = InsertedSheetWord(pdev, i, kOffTab) != 0;
  if (image && tab) return 128;
  if (image) return 32;
  if (tab) return 64;
  return 256;
}

DWORD PageExtraSheetFlags(const PDEV* pdev, int page, int lastPage) {
  if (page < 1 || page > lastPage) return 0;
  const ExtraSheet* sheets = pdev->settings.priv.ExtraSheets;
  DWORD flags = 0;
  if (page == 1 && sheets[kEntryFrontCover].enabled != 0 && sheets[kEntryFrontCover].printed != 0)
    flags |= kPageOnFrontCover;
  if (page == lastPage && sheets[kEntryBackCover].enabled != 0 &&
      sheets[kEntryBackCover].printed != 0)
    flags |= kPageOnBackCover;
  if (sheets[kEntryTransparency].enabled != 0) {
    flags |= kPageTransparencyAfter;
    if (sheets[kEntryTransparency].printed != 0) flags |= kPageOnTransparency;
  }
  if (page == 1) flags |= ExtraSheetFlagsForKey(pdev, 0);
  // Only a one-page job skips the sheet keyed to its own page; with three pages, page 3 still gets
  // its sheet.
  if (page != lastPage || lastPage > 1) flags |= ExtraSheetFlagsForKey(pdev, page);
  return flags;
}

// Tells whether the next side is a front, not the one just counted: after one side duplexSide is 1
// and the answer is 0.
int PageIsFrontSide(const PDEV* pdev) {
  const DevmodeFull& s = pdev->settings;
  if (s.priv.DuplexBinding == 0) return 1;
  if (s.pub.dmDefaultSource != kSourcePaperRanges) return pdev->duplexSide % 2 == 0 ? 1 : 0;
  const PaperRange* r = rangeOfPage(pdev, pdev->physicalPages);
  if (r->duplex == 0) return 1;
  const DWORD page = pdev->physicalPages;
  // For a range 3 to 6, page 3 gives 0 because its back is still due, and page 4 gives 1. The last
  // page gives 1 whatever its parity, since the next range starts a new sheet.
  if (page != r->lastPage && (page - r->firstPage) % 2 == 0) return 0;
  return 1;
}

// The smaller factor is the largest divisor not above the square root: 6 gives 2 by 3, 7 gives 1
// by 7.
void NupGrid(int count, int* smaller, int* larger) {
  int best = 1;
  for (int d = 1; d * d <= count; ++d)
    if (count % d == 0) best = d;
  if (count < 1) {
    best = 1;
    count = 1;
  }
  if (smaller != nullptr) *smaller = best;
  if (larger != nullptr) *larger = count / best;
}

void PageGetMarginRect(const PDEV* pdev, RECTL* out) {
  if (out == nullptr) return;
  out->left = pdev->chosenBlock.left;
  out->top = pdev->chosenBlock.top;
  out->right = pdev->chosenBlock.right;
  out->bottom = pdev->chosenBlock.bottom;
}

double MmToInchRounded(double millimetres) {
  // Whole hundredths, half up, computed on hundredths so that 8.265 does not slip to 8.26.
  const double hundredths = millimetres * 100.0 / 25.4;
  // 210 mm is about 826.77 hundredths, which becomes 827 and returns 8.27.
  return std::floor(hundredths + 0.5) / 100.0;
}

}  // namespace pallux::render
