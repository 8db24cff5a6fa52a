// The physical page range of the PJL job line: the application's page range moved by every
// sheet the driver adds before or inside it (banner, front cover, interleaved and inserted
// sheets, blank back sides of paper ranges).
#include <cstddef>

#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/job/job_header.h"
#include "graphics/output/format.h"

namespace pallux::render {
namespace {

constexpr std::size_t kBannerSheet = 0;
constexpr std::size_t kFrontCover = 2;
constexpr std::size_t kInterleaveSheet = 4;
constexpr SHORT kSourcePaperRanges = 500;
constexpr std::uint16_t kPageToEnd = 0xFFFF;

// Inserted sheets of the chapter table that fall into the range: each adds its pages before
// start (moving the whole range) or inside it (moving its end).
void addInsertedSheets(PDEV* pdev, long first, long last, bool rangeStartsJob, bool sided,
                       bool rangeMode, long& start, long& end) {
  const DevmodePrivate& priv = pdev->settings.priv;
  if (priv.ChapterMode == 0 || !pdev->extraSheets) return;
  for (std::size_t i = 0; i < pdev->extraSheetCount; ++i) {
    const long key = InsertedSheetWord(pdev, i, 0);
    if (key == -1 || key > end) break;
    bool counts;
    if (rangeMode)
      counts = ((first <= key && key <= last) || (key == 0 && rangeStartsJob)) &&
               (!sided || (key - first + 1) % 2 == 0 || key == last);
    else
      counts = !sided || key % 2 == 0;
    if (!counts) continue;
    const int tray = pdev->extraSheetMode == 2 ? InsertedSheetWord(pdev, i, 4) : kAutoTray;
    const int n = ExtraSheetPageCount(pdev, sided ? 1 : 0, tray);
    if (key < start) {
      start += n;
      end += n;
    } else if (key <= end) {
      end += n;
    }
  }
}

}  // namespace

void FormatPjlPageRange(PDEV* pdev, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  DevmodePrivate& priv = pdev->settings.priv;
  long start = priv.PjlFirstPage;
  long end = priv.PjlLastPage;
  const bool sided = priv.DuplexBinding != 0;
  const ExtraSheet& interleave = priv.ExtraSheets[kInterleaveSheet];

  if (start == 1) {
    for (std::size_t sheet : {kBannerSheet, kFrontCover}) {
      if (priv.ExtraSheets[sheet].enabled == 0) continue;
      const int n = ExtraSheetPageCount(pdev, sided ? 1 : 0, priv.ExtraSheets[sheet].tray);
      start += n;
      end += n;
    }
  }

  if (pdev->settings.pub.dmDefaultSource == kSourcePaperRanges) {
    for (std::size_t i = 0; i < kPaperRangeCount; ++i) {
      const PaperRange& range = priv.PaperRanges[i];
      const long first = range.firstPage;
      const long last = range.lastPage;
      if (first > end) break;
      const bool rangeSided = sided && range.duplex != 0;
      // An odd page count on two sides leaves one blank back side after the range.
      if (rangeSided && (last - first) % 2 == 0) {
        if (last < start) {
          ++start;
          ++end;
        } else if (last <= end) {
          ++end;
        }
      }
      if (interleave.enabled != 0) {
        const long extra = rangeSided ? 1 : 0;
        const long g =
            first > start ? 0 : (last < start ? extra + 1 + last - first : start - first);
        const long m = last < end ? extra + 1 + last - first : end - first + 1;
        if (!rangeSided) {
          start += g;
          end += m;
        } else {
          const int n = ExtraSheetPageCount(pdev, 1, interleave.tray);
          start += (g / 2) * n;
          end += (m / 2) * n;
        }
      }
      addInsertedSheets(pdev, first, last, first == 1, rangeSided, true, start, end);
      if (range.lastPage == kPageToEnd) break;
    }
  } else {
    if (interleave.enabled != 0) {
      if (sided) {
        const int n = ExtraSheetPageCount(pdev, 1, interleave.tray);
        start += ((start - 1) / 2) * n;
        end += (end / 2) * n;
      } else {
        start += start - 1;
        end += end;
      }
    }
    addInsertedSheets(pdev, 0, 0, false, sided, false, start, end);
  }

  FmtStringN(buffer, size, priv.PageOrder == 3 ? "RSTART=%d REND=%d" : "START=%d END=%d",
             static_cast<int>(start), static_cast<int>(end));
}

}  // namespace pallux::render
