// The end-of-document replay of the spooled pages: booklet order, or page order with the extra
// sheets in place.
#include <cstring>

#include "graphics/core/pdev.h"
#include "graphics/job/job_flow.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/page/page.h"
#include "graphics/postscript/ps_writer.h"

namespace pallux::render {

namespace {

constexpr SHORT kSourcePaperRanges = 500;

bool isPs(const PDEV* pdev) {
  return IsPostScriptJob(pdev->settings.priv.PdlWord);
}
bool isXl(const PDEV* pdev) {
  return (pdev->settings.priv.PdlWord & kPdlWordPclXl) != 0;
}

void pageComment(PDEV* pdev, int page) {
  if (!isPs(pdev)) return;
  PsPageComment(pdev, page);
}

bool paperRanges(const PDEV* pdev) {
  return pdev->settings.pub.dmDefaultSource == kSourcePaperRanges;
}

// The paper range holding the physical page, null when none does.
const PaperRange* rangeOf(const PDEV* pdev, int page) {
  for (const PaperRange& r : pdev->settings.priv.PaperRanges) {
    if (r.firstPage <= page && (page <= r.lastPage || r.lastPage == 0xFFFF)) return &r;
    if (r.lastPage == 0xFFFF) break;
  }
  return nullptr;
}

// The stored page end an extra sheet's own end replaces.
DWORD pageTail(const PDEV* pdev) {
  if (isPs(pdev)) return pdev->passThrough.active != 0 ? 31 : 10;
  return 1;
}

int bookletReplay(PDEV* pdev) {
  const int n = static_cast<int>(pdev->sheetPages);
  const int m = (n + 3) / 4 * 4;
  int front = 1;
  int back = m;
  for (int i = 1; i <= m; ++i) {
    const int place = i % 4;
    int e = 0;
    switch (place) {
      case 1:
        e = front;
        break;
      case 2:
        ++front;
        e = back--;
        break;
      case 3:
        e = back;
        break;
      default:
        e = front++;
        --back;
        break;
    }
    if (e <= n) pageComment(pdev, e);
    if (place == 1 || place == 3) {
      int setupPage = 1;
      if (paperRanges(pdev)) {
        const PaperRange* r = rangeOf(pdev, (i + 3) / 4);
        if (r != nullptr) setupPage = 2 * r->firstPage - 1;
      }
      if ((place == 1 && (i == 1 || paperRanges(pdev))) || isXl(pdev))
        SpoolReplayPageSetup(*pdev, setupPage, n);
      if (e <= n) SpoolReplayPageBody(*pdev, e, n, 0);
    } else {
      if (e > n)
        EmitPageEnd(pdev, 1, place == 0 ? 1 : 0);
      else
        SpoolReplayPageBody(*pdev, e, n, 0);
      pdev->duplexSide += 1;
    }
  }
  SpoolReplayTrailer(*pdev);
  return 1;
}

struct SheetReplay {
  PDEV* pdev;
  int last;
  DWORD tail;
  int lastTab = 0;

  // An inserted sheet for the page key (before or after flag as found); tab sheets go simplex
  // and carry their tab, image sheets the page they stand for.
  void inserted(int key, int bodyPage) {
    int index = -1;
    const int kind = ExtraSheetForPage(pdev, key, &index);
    if (kind == 0 || index < 0) return;
    const bool tab = kind == 64 || kind == 128;
    const bool image = kind == 32 || kind == 128;
    WORD& binding = pdev->settings.priv.DuplexBinding;
    const WORD savedBinding = binding;
    if (tab) binding = 0;
    EmitExtraSheet(pdev, kind == 512 ? 256 : kind, index);
    if (tab) SpoolReplayTab(*pdev, key == 0 ? 0 : -1, key == 0 ? 0 : bodyPage - 1, last, 0);
    if (image && bodyPage >= 1) SpoolReplayPageBody(*pdev, bodyPage, last, tail);
    EmitExtraSheetEnd(pdev, kind == 512 ? 256 : kind, index);
    binding = savedBinding;
    if (tab && savedBinding != 0 && pdev->duplexSide % 2 != 0) pdev->duplexSide += 1;
  }

  void transparency(int page, DWORD flags) {
    if ((flags & kPageTransparencyAfter) == 0) return;
    EmitExtraSheet(pdev, 16, -1);
    if ((flags & kPageOnTransparency) != 0) SpoolReplayPageBody(*pdev, page, last, tail);
    EmitExtraSheetEnd(pdev, 16, -1);
  }

  void blankBack(int setupPage) {
    if (isPs(pdev))
      PsDscComment(pdev, "Chapter break");
    else if (isXl(pdev))
      SpoolReplayPageSetup(*pdev, setupPage, last);
    EmitPageEnd(pdev, 1, 1);
  }
};

int sheetReplay(PDEV* pdev) {
  const int n = static_cast<int>(pdev->sheetPages);
  WORD& binding = pdev->settings.priv.DuplexBinding;
  const WORD savedBinding = binding;
  SheetReplay s{pdev, n, pageTail(pdev)};

  for (int page = 1; page <= n; ++page) {
    const DWORD flags = PageExtraSheetFlags(pdev, page, n);
    const PaperRange* range = paperRanges(pdev) ? rangeOf(pdev, page) : nullptr;
    if (range != nullptr) {
      if (range->firstPage == page) pdev->duplexSide = 0;
      binding = range->duplex != 0 ? savedBinding : 0;
    }
    const bool duplex = binding != 0;

    if ((flags & kPageOnFrontCover) != 0) {
      EmitExtraSheet(pdev, 4, -1);
      SpoolReplayPageBody(*pdev, page, n, s.tail);
      EmitExtraSheetEnd(pdev, 4, -1);
      pdev->duplexSide = 0;
    }
    if ((flags & kPageInsertKeyZero) != 0) {
      s.inserted(0, page);
      pdev->duplexSide = 0;
    }
    if ((flags & kPageInsertAfter) != 0 && duplex && page > 1 && PageIsFrontSide(pdev) == 0) {
      s.blankBack(page - 1);
      s.transparency(page - 1, PageExtraSheetFlags(pdev, page - 1, n));
      s.inserted(page, page - 1);
    }

    // A page printed on a cover is not printed again.
    const bool onCover = (flags & kPageOnFrontCover) != 0 || (flags & kPageOnBackCover) != 0;
    bool blankAdded = false;
    if (!onCover) {
      pageComment(pdev, page);
      const bool backSide = duplex && PageIsFrontSide(pdev) == 0;
      if (backSide && !isXl(pdev) && (flags & kPageInsertAfter) == 0)
        SpoolReplayPageBody(*pdev, page, n, 0);
      else
        SpoolReplayPage(*pdev, page, n, false);
      pdev->duplexSide += 1;

      // The last page printed on a back cover leaves the one before it the last of the job: the
      // cover starts a sheet of its own, as a blank back cover does.
      const bool lastOfRange =
          page == n || (range != nullptr && range->lastPage == page) ||
          (page + 1 == n && (PageExtraSheetFlags(pdev, n, n) & kPageOnBackCover) != 0);
      if (duplex && lastOfRange && pdev->duplexSide % 2 != 0) {
        if (isXl(pdev)) SpoolReplayPageSetup(*pdev, page, n);
        EmitPageEnd(pdev, 1, 1);
        blankAdded = true;
      }
      if (!duplex || PageIsFrontSide(pdev) != 0 || blankAdded) {
        s.transparency(page, flags);
        if ((flags & kPageInsertBefore) != 0) s.inserted(page, page);
      }
    }
    if ((flags & kPageOnBackCover) != 0) {
      EmitExtraSheet(pdev, 8, -1);
      SpoolReplayPageBody(*pdev, page, n, s.tail);
      EmitExtraSheetEnd(pdev, 8, -1);
    }
  }
  binding = savedBinding;
  SpoolReplayTrailer(*pdev);
  return 1;
}

// Driver-ordered pages with nothing around them: replayed as they came, so that the job keeps
// its pages.
int plainReplay(PDEV* pdev) {
  const int n = static_cast<int>(pdev->sheetPages);
  for (int page = 1; page <= n; ++page) {
    pageComment(pdev, page);
    SpoolReplayPage(*pdev, page, n, false);
    pdev->duplexSide += 1;
  }
  // As a direct job does, a two-sided job that ends on a front side gets its blank back side.
  if (pdev->settings.priv.DuplexBinding != 0 && PageIsFrontSide(pdev) == 0) {
    if (isXl(pdev)) SpoolReplayPageSetup(*pdev, n, n);
    EmitPageEnd(pdev, 1, 1);
  }
  SpoolReplayTrailer(*pdev);
  return 1;
}

}  // namespace

int JobReplayPages(PDEV* pdev) {
  if (pdev == nullptr || pdev->sheetPages == 0) return 0;
  // The replay counts the sides it writes itself.
  pdev->duplexSide = 0;
  if (JobIsBooklet(pdev)) return bookletReplay(pdev);
  if (JobHasExtraSheets(pdev)) return sheetReplay(pdev);
  if (pdev->settings.priv.PageOrder == 1) return plainReplay(pdev);
  return 0;
}

}  // namespace pallux::render
