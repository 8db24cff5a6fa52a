/*
 * Writes what stands before and after a print job's pages and works out the page numbers the PJL
 * job line announces. EmitJobHeader sends the job line and attributes, then the set-up of the
 * job's language, with EmitPsProlog supplying the PostScript procedures. EmitJobTrailer ends the
 * language first and the PJL job last; kDocProcSetSent tells it whether the prolog was left open.
 * FormatPjlPageRange turns requested pages into physical ones, asking ExtraSheetPageCount how many
 * pages an added sheet is worth.
 */
#include "graphics/postscript/job_header.h"

#include <cstring>
#include <string>

#include "graphics/core/constraints.h"
#include "graphics/core/devmode.h"
#include "graphics/core/pdev.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "graphics/pclxl/pclxl.h"
#include "graphics/pjl/pjl_text.h"
#include "graphics/postscript/ps_procset.h"
#include "graphics/postscript/ps_text.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {
namespace {

constexpr std::size_t kBannerSheet = 0;
constexpr std::size_t kFrontCover = 2;
constexpr std::size_t kInterleaveSheet = 4;
constexpr int kAutoTray = 15;
constexpr SHORT kSourcePaperRanges = 500;
// As a range's last page this means that the range is open-ended, so the walk over the ranges
// stops there.
constexpr std::uint16_t kPageToEnd = 0xFFFF;
// Inserted sheets of private escape 62: 68-byte entries, page key at 0 (-1 ends the table) and
// the tray at 4.
constexpr std::size_t kEscape65TextOffset = 732;
constexpr std::size_t kVersionRoom = 64;

void text(PDEV* pdev, const char* s) {
  OutWrite(*pdev, kOutText, 0, s);
}

void bytes(PDEV* pdev, const void* data, int length) {
  OutWrite(*pdev, kOutBytes, length, data);
}

void formatted(PDEV* pdev, const char* format, auto... args) {
  FmtString(pdev->formatBuffer, format, args...);
  text(pdev, pdev->formatBuffer);
}

WORD pdlWord(const PDEV* pdev) {
  return pdev->settings.priv.PdlWord;
}

bool isPclXl(WORD pdl) {
  return (pdl & kPdlWordPclXl) != 0;
}

std::string documentName(const PDEV* pdev, bool forPjl) {
  const char* name = pdev->settings.priv.DocumentName;
  const std::size_t room = sizeof(pdev->settings.priv.DocumentName);
  return forPjl ? PjlCleanValue(name, room) : PsCleanCommentText(name, room);
}

std::string versionText(PDEV* pdev) {
  char version[kVersionRoom] = {};
  GetOwnProductVersion(pdev->ownModule, version, sizeof version);
  return PsCleanCommentText(version, sizeof version, kVersionRoom - 1);
}

// The model's trays in table order, ending at the first without a name.
template <typename F>
void forEachTray(const ModelDesc& model, F&& visit) {
  for (std::size_t i = 0; i < model.trays.count && i < 8; ++i) {
    if (model.trays[i].name[0] == '\0') break;
    visit(model.trays[i]);
  }
}

// Inserted sheets of the chapter table that fall into the range: each adds its pages before
// start (moving the whole range) or inside it (moving its end).
void addInsertedSheets(PDEV* pdev, long first, long last, bool rangeStartsJob, bool sided,
                       bool rangeMode, long& start, long& end) {
  const DevmodePrivate& priv = pdev->settings.priv;
  if (priv.ChapterMode == 0 || !pdev->extraSheets) return;
  for (std::size_t i = 0; i < pdev->extraSheetCount; ++i) {
    const long key = InsertedSheetWord(pdev, i, 0);
    // Stops at the end mark or at the first key past `end`, which relies on keys in ascending
    // order.
    if (key == -1 || key > end) break;
    // On two sides a sheet can follow just a full leaf or the range's last page: in range 5-9 the
    // keys 6, 8 and 9 count, 5 and 7 don't. Key 0 belongs to the range that starts the job.
    // Outside range mode, a two-sided job counts even keys.
    bool counts;
    if (rangeMode)
      counts = ((first <= key && key <= last) || (key == 0 && rangeStartsJob)) &&
               (!sided || (key - first + 1) % 2 == 0 || key == last);
    else
      counts = !sided || key % 2 == 0;
    if (!counts) continue;
    const int tray = pdev->extraSheetMode == 2 ? InsertedSheetWord(pdev, i, 4) : kAutoTray;
    const int n = ExtraSheetPageCount(pdev, sided ? 1 : 0, tray);
    // With pages 3-6 and n 1, a sheet at key 2 gives 4-7, one at key 4 gives 3-7.
    if (key < start) {
      start += n;
      end += n;
    } else if (key <= end) {
      end += n;
    }
  }
}

void writeTrayExclusion(PDEV* pdev) {
  if (!pdev->model) return;
  std::string numbers;
  forEachTray(*pdev->model, [&](const TrayRecord& tray) {
    if (tray.enabled == 0) numbers += " " + std::to_string(tray.number);
  });
  if (numbers.empty()) return;
  // The 0 is a running count for the PostScript loop: a tray number the device knows stays on the
  // stack and adds one, another is popped. With trays 2 and 5 listed and just 5 known, the stack
  // ends as 5 1, which becomes the array [5] for inputTrayMask. A count of 0 skips the call.
  text(pdev, "0");
  text(pdev, (" [" + numbers + "]").c_str());
  text(pdev,
       "\n{currentpagedevice /InputAttributes get\n1 index known {exch 1 add} {pop} ifelse} "
       "forall\ndup 0 eq {pop} {array astore statusdict /inputTrayMask get exec} ifelse\n");
}

bool compatibilityBit(PDEV* pdev) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD needed = 0;
  char name[] = "Compatibility";
  if (GetPrinterDataA(pdev->printer, name, &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                      &needed) != ERROR_SUCCESS)
    return false;
  // Bit 0 lies in the first byte and `value` starts as zero, so one returned byte is enough.
  return needed >= 1 && (value & 1) != 0;
}

}  // namespace

// A sheet adds two pages when the job is two-sided and both the tray and the constraints allow
// duplex, otherwise one. Without a model there is nothing to check against and a two-sided job
// gets two.
int ExtraSheetPageCount(PDEV* pdev, int sided, int tray) {
  if (sided == 0) return 1;
  const ModelDesc* model = pdev->model.get();
  bool capable = true;
  if (tray != kAutoTray && model != nullptr) {
    forEachTray(*model, [&](const TrayRecord& record) {
      // Code 258 means tray 2; a code that matches no record leaves `capable` true.
      if (record.number == tray - 256) capable = (record.value6 & 1) != 0;
    });
  }
  if (!capable) return 1;
  if (model == nullptr) return 2;
  const SHORT source = pdev->settings.pub.dmDefaultSource;
  // The constraint check gets the paper source through the settings, so the tray is put there for
  // the call and the job's own source restored right after it.
  pdev->settings.pub.dmDefaultSource = static_cast<SHORT>(tray);
  const int forbidden = ConstraintCheck(*model, pdev->settings, kKindDuplex, 1);
  pdev->settings.pub.dmDefaultSource = source;
  return forbidden != 0 ? 1 : 2;
}

// Begins with the requested pages and adds the sheets and blank sides around them: what comes
// before the request moves both ends, what falls inside it moves just `end`.
void FormatPjlPageRange(PDEV* pdev, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  DevmodePrivate& priv = pdev->settings.priv;
  long start = priv.PjlFirstPage;
  long end = priv.PjlLastPage;
  const bool sided = priv.DuplexBinding != 0;
  const ExtraSheet& interleave = priv.ExtraSheets[kInterleaveSheet];

  if (start == 1) {
    // With page 1 requested, these sheets shift both ends: a one-page banner alone turns 1-4 into
    // 2-5.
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
      // Relies on the ranges being in ascending page order.
      if (first > end) break;
      const bool rangeSided = sided && range.duplex != 0;
      // An odd page count on two sides leaves one blank back side after the range.
      if (rangeSided && (last - first) % 2 == 0) {
        // After a two-sided range 1-3, a request for 5-8 becomes 6-9.
        if (last < start) {
          ++start;
          ++end;
        } else if (last <= end) {
          ++end;
        }
      }
      if (interleave.enabled != 0) {
        // g counts the range's pages before `start`, m those up to `end`. On one side each page
        // brings a sheet: range 1-4 with 3-4 requested has g 2 and m 4 and gives 5-8. On two sides
        // the extra 1 rounds the halving up for a finished range, so 3 pages count as 2 leaves.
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
      // Two-sided jobs get a sheet per leaf, others one per page: with n 2, 3-6 becomes 5-12;
      // one-sided, 3-5 becomes 5-10.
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

int EmitPsDictBegin(PDEV* pdev, int begin) {
  // Other languages have no dictionary to open, so this counts as success, whereas EmitPsProlog
  // returns 0 for them.
  if (!IsPostScriptJob(pdlWord(pdev))) return 1;
  text(pdev, begin != 0 ? "\nPalluxDict begin\n" : "\nend\n");
  return 1;
}

int EmitPsProlog(PDEV* pdev, int leaveOpen) {
  if (!IsPostScriptJob(pdlWord(pdev))) return 0;
  const DevmodeFull& s = pdev->settings;
  if (pdev->showpageNeutralised != 0) {
    const bool needed = s.priv.OverlayOn != 0 || s.priv.PageOrder == 1 || s.priv.BookletMode != 0 ||
                        s.priv.NupCount > 1 || s.priv.NupFrames != 0 ||
                        s.priv.StaplePosition != 0 ||
                        s.priv.ExtraSheets[kInterleaveSheet].enabled != 0 ||
                        s.pub.dmDefaultSource == kSourcePaperRanges || JobHasExtraSheets(pdev) != 0;
    // Cleared in the context itself, so later readers of the flag see the decision too.
    if (!needed) pdev->showpageNeutralised = 0;
  }
  if (pdev->showpageNeutralised != 0) text(pdev, "\n/showpage {} def\n");

  text(pdev, pdev->epsPrinting == 1 ? kPsDictShort : kPsDictFull);
  text(pdev, kPsPageSave);
  text(pdev, kPsFontProcs);
  if ((s.priv.JobFlags & kJobErrorHandler) != 0) text(pdev, kPsErrorHandler);

  // A dictionary left open still needs its `end`, which EmitJobTrailer writes when it finds this
  // flag set.
  if (leaveOpen == 1) {
    pdev->docFlags |= kDocProcSetSent;
    bytes(pdev, "\n", 1);
  } else {
    text(pdev, " end\n");
  }
  return 1;
}

int EmitJobHeader(PDEV* pdev) {
  if (!pdev->model) return 0;
  const DevmodePrivate& priv = pdev->settings.priv;
  const WORD pdl = pdlWord(pdev);
  const bool pjl = priv.OutputMode != kOutputModeNoPjl;
  const std::string name = documentName(pdev, true);

  if (pjl) {
    char range[kPjlPageRangeSize] = {};
    if (pdev->model->has(kFeatPjlPageRange) && priv.PjlPageRangeOn != 0)
      FormatPjlPageRange(pdev, range, sizeof range);
    // The text's limit is what remains of escape65 past the offset; sizeof gives that only while
    // escape65 is an array.
    const char* block = reinterpret_cast<const char*>(pdev->escape65) + kEscape65TextOffset;
    const std::string extra =
        priv.JobNameExtra != 0
            ? PjlCleanLineText(block, sizeof pdev->escape65 - kEscape65TextOffset)
            : std::string();
    if (!extra.empty())
      formatted(pdev, "\x1b%%-12345X@PJL JOB NAME = \"%s\" %s %s\r\n", name.c_str(), range,
                extra.c_str());
    else
      formatted(pdev, "\x1b%%-12345X@PJL JOB NAME = \"%s\" %s\r\n", name.c_str(), range);
    pdev->jobLine = 1;
    // The job line has to leave the buffer before the attributes that follow it.
    SpoolFlush(*pdev);
    SpoolWriteJobAttr(*pdev);
  }

  if (IsPostScriptJob(pdl)) {
    if (pjl) {
      // PJL settings have to precede ENTER LANGUAGE, after which the printer reads PostScript.
      if (pdev->model->has(kFeatPjlReverseOrder))
        formatted(pdev, "@PJL SET PAGEORDER = %s\n", priv.PageOrder == 3 ? "REVERSE" : "NORMAL");
      if (pdev->model->has(kFeatPjlPageRotation))
        formatted(pdev, "@PJL SET ROTATION = %d\n", priv.PjlRotation != 0 ? 180 : 0);
      text(pdev, "@PJL ENTER LANGUAGE=POSTSCRIPT\n");
    }
    if ((priv.JobFlags & kJobCtrlDBefore) != 0) bytes(pdev, "\x04", 1);
    formatted(pdev, "%%!\n%%Start of document: %s\n", documentName(pdev, false).c_str());
    formatted(pdev, "\n%%DrvVer: %s\n%%OS: WinNT UM\n", versionText(pdev).c_str());
    // The timeouts are printed as signed words, so 0xFFFF comes out as -1.
    if ((priv.JobFlags & kJobTimeouts) != 0)
      formatted(pdev, "<</JobTimeout %d /WaitTimeout %d>> setuserparams\n",
                static_cast<int>(static_cast<std::int16_t>(priv.JobTimeout)),
                static_cast<int>(static_cast<std::int16_t>(priv.WaitTimeout)));
    EmitPsProlog(pdev, 1);
    pdev->fonts.downloadBudget += kJobDownloadBudget;
    writeTrayExclusion(pdev);
    text(pdev, pdev->fromPdfReader != 0 ? "PalluxDict begin SS end\n" : "SS\n");
  } else if (IsPcl5Family(pdl)) {
    if (!pjl) {
      text(pdev, "\x1b*r0F");
      formatted(pdev, "\x1b&u%dD", static_cast<int>(pdev->settings.pub.dmPrintQuality));
    } else {
      formatted(pdev, "@PJL COMMENT DrvVer: %s\r\n", versionText(pdev).c_str());
      text(pdev, "@PJL COMMENT OS: WinNT UM\r\n");
      pdev->fonts.downloadBudget += kJobDownloadBudget;
    }
  }
  return 1;
}

int EmitJobTrailer(PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  const WORD pdl = pdlWord(pdev);
  const bool postScript = IsPostScriptJob(pdl);
  if (postScript) {
    if ((pdev->docFlags & kDocProcSetSent) != 0) text(pdev, "\nend\n");
    if ((priv.JobFlags & kJobCtrlDAfter) != 0) bytes(pdev, "\x04", 1);
  } else if (isPclXl(pdl)) {
    XlEndSession(pdev);  // closes the data source first
  } else if (IsPcl5Family(pdl)) {
    // The string is split because E is a hex digit and would otherwise be read as part of the \x
    // escape.
    if (priv.OutputMode != kOutputModeNoPjl)
      text(pdev,
           "\x1b"
           "E");
  }
  // The printer's data is queried just for a PostScript job with kJobNoPsEoj set; there the
  // Compatibility bit brings the end-of-job line back.
  if (priv.OutputMode != kOutputModeNoPjl &&
      (!postScript || (priv.JobFlags & kJobNoPsEoj) == 0 || compatibilityBit(pdev))) {
    formatted(pdev, "\x1b%%-12345X@PJL EOJ NAME = \"%s\"\r\n", documentName(pdev, true).c_str());
    text(pdev, "\x1b%-12345X");
  }
  return 1;
}

}  // namespace pallux::render
