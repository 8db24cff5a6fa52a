// The pass-through filter: an application's own PostScript, cut at its page boundaries so that
// the driver's pages still begin and end there. Ordinary applications are cut at their document
// structure comments; a PDF reader's output at its two markers, its per-page prolog collected
// until the page's "save" shows where the page really begins.
#include "graphics/passthrough/passthrough.h"

#include <cstring>

#include "graphics/job/job_flow.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"

namespace pallux::render {

namespace {

constexpr int kFailed = -1;

// The channel of the prolog slot while a PDF reader's prolog is collected.
constexpr DWORD kChannelPsProlog = kSlotPsProlog + 1;

// Calls a PDF reader's prolog may take before its page's "save": a page marker found whole in
// its call, and one completed across calls or any later page marker.
constexpr DWORD kCountdownWhole = 15;
constexpr DWORD kCountdownLater = 13;

// Where "save" is looked for: after a marker, and at the start of a call while the prolog is
// collected. From version 6 the reader's prolog is much longer.
constexpr DWORD kSaveWindowOld = 206;
constexpr DWORD kSaveWindowStartOld = 32;
constexpr DWORD kSaveWindowNew = 9900;
constexpr DWORD kNewReaderVersion = 6;

constexpr char kSave[] = "save";
constexpr char kEof[] = "%%EOF";

enum class Keyword { BeginPageSetup, Trailer, Page, DeleteMe, BeginSetup };

struct KeywordEntry {
  Keyword keyword;
  const char* text;
};

// Tried in this order: the first one present in the data is handled, wherever it lies.
constexpr KeywordEntry kKeywords[] = {
    {Keyword::BeginPageSetup, "%%BeginPageSetup"},
    {Keyword::Trailer, "%%Trailer"},
    {Keyword::Page, "%%Page:"},
    {Keyword::DeleteMe, "DeleteMe"},
    {Keyword::BeginSetup, "%%BeginSetup"},
};

DWORD textLength(const char* text) {
  return static_cast<DWORD>(std::strlen(text));
}

// Writes as it is; nothing to write is no failure.
bool put(PDEV* pdev, const void* data, DWORD length) {
  return length == 0 || PassthroughWrite(pdev, data, length) == 1;
}

DWORD lineLength(const BYTE* at, const BYTE* end) {
  return LineLength(reinterpret_cast<const char*>(at), reinterpret_cast<const char*>(end));
}

bool pageOpen(const PDEV* pdev) {
  return (pdev->docFlags & kDocPageOpen) != 0;
}

// Ends the application's page when one is open.
bool endOpenPage(PDEV* pdev) {
  return !pageOpen(pdev) || PageEnd(pdev) > 0;
}

// ---- Embedded EPS parts ----

// Writes the EPS part's data up to and including the line holding "%%EOF"; the bytes taken.
// The EPS switch is cleared at that line; a "%%EOF" split over two calls is still found.
DWORD passEps(PDEV* pdev, const BYTE* data, DWORD length, bool& failed) {
  PassThroughState& pt = pdev->passThrough;
  PatternMatcher m;
  if (pt.epsEofMatched != 0) {
    m.state = kMatchPartial;
    m.matched = pt.epsEofMatched;
  }
  int state = PatternMatcherFeed(data, length, kEof, m);
  if (state == kMatchBroken) {
    m = {};
    state = PatternMatcherFeed(data, length, kEof, m);
  }
  if (state == kMatchNone || state == kMatchPartial) {
    pt.epsEofMatched = state == kMatchPartial ? m.matched : 0;
    failed = !put(pdev, data, length);
    return length;
  }
  const BYTE* end = data + length;
  const BYTE* at = data + (state == kMatchWhole ? m.position + textLength(kEof) : m.position);
  at += lineLength(at, end);
  if (at < end && *at == '\r') ++at;
  if (at < end && *at == '\n') ++at;
  const auto taken = static_cast<DWORD>(at - data);
  pt.eps = 0;
  pt.epsEofMatched = 0;
  failed = !put(pdev, data, taken);
  return taken;
}

// ---- Ordinary applications: document structure comments ----

bool layoutSetupApplies(const PDEV* pdev) {
  const DevmodePrivate& priv = pdev->settings.priv;
  return IsPostScriptJob(priv.PdlWord) && pdev->fromPageLayout != 0 && pdev->logicalPages == 0 &&
         priv.BookletMode == 0;
}

int filterStructured(PDEV* pdev, const BYTE* data, DWORD length) {
  const BYTE* p = data;
  const BYTE* const end = data + length;
  while (p < end) {
    const auto left = static_cast<DWORD>(end - p);
    const KeywordEntry* found = nullptr;
    LONG at = -1;
    for (const KeywordEntry& k : kKeywords) {
      at = MemSearch(k.text, textLength(k.text), p, left);
      if (at >= 0) {
        found = &k;
        break;
      }
    }
    if (found == nullptr) return put(pdev, p, left) ? 1 : kFailed;

    const BYTE* keyword = p + at;
    const DWORD keywordLength = textLength(found->text);
    const DWORD line = lineLength(keyword, end);
    if (!put(pdev, p, static_cast<DWORD>(at))) return kFailed;
    switch (found->keyword) {
      case Keyword::BeginPageSetup:
        // The comment line stays; the driver's page (set-up, cell) begins right after it.
        if (!put(pdev, keyword, line)) return kFailed;
        if (PageEnsureStarted(pdev, 1) <= 0) return kFailed;
        p = keyword + line;
        break;
      case Keyword::Trailer:
        if (!endOpenPage(pdev)) return kFailed;
        PageIndexMarkTrailer(*pdev);
        if (!put(pdev, keyword, line)) return kFailed;
        p = keyword + line;
        break;
      case Keyword::Page:
        if (!endOpenPage(pdev)) return kFailed;
        if (!put(pdev, keyword, line)) return kFailed;
        p = keyword + line;
        break;
      case Keyword::DeleteMe:
        p = keyword + keywordLength;
        break;
      case Keyword::BeginSetup:
        if (layoutSetupApplies(pdev)) {
          // The page-layout program's own set-up gives way to the driver's job set-up.
          if (PageEmitSetup(pdev, 1) <= 0) return kFailed;
          p = keyword + line;
        } else {
          p = keyword + keywordLength;
        }
        break;
    }
  }
  return 1;
}

// ---- PDF-reader output ----

bool newReader(const PDEV* pdev) {
  return pdev->settings.priv.AppVersion >= kNewReaderVersion;
}

bool saveWithin(const BYTE* data, DWORD length, DWORD window) {
  return MemSearch(kSave, textLength(kSave), data, length < window ? length : window) >= 0;
}

// Adds to the prolog slot, the current channel kept.
bool collectProlog(PDEV* pdev, const void* data, DWORD length) {
  if (length == 0) return true;
  const DWORD channel = pdev->output.channel;
  if (!SpoolSelectChannel(*pdev, kChannelPsProlog)) return false;
  const bool ok = PassthroughWrite(pdev, data, length) == 1;
  if (!SpoolSelectChannel(*pdev, channel)) return false;
  if (ok) pdev->pdfFilter.prologCount += length;
  return ok;
}

// The collected prolog into the job: the printer, or the pages slot when pages are spooled.
bool insertProlog(PDEV* pdev) {
  PdfFilterState& f = pdev->pdfFilter;
  if (f.prologCount == 0) return true;
  f.prologCount = 0;
  return SpoolInsertPsProlog(*pdev, JobIsReplayed(pdev) ? kChannelPages : kChannelPrinter) != 0;
}

// The reader's page begins here: the open page ends and the driver's page starts.
bool restartPage(PDEV* pdev, int noSave) {
  return endOpenPage(pdev) && PageEnsureStarted(pdev, noSave) > 0;
}

// A marker found in this call's data: whole from position, or completed with its first
// heldBack characters at the end of the previous call and its rest opening this data.
struct MarkerHit {
  const char* marker;
  DWORD position;  // in this data; 0 for a completed marker
  DWORD heldBack;  // 0 for a whole marker
};

// The marker's held-back characters, then the data from the marker on.
bool putMarkerAndRest(PDEV* pdev, const MarkerHit& hit, const BYTE* data, DWORD length) {
  return put(pdev, hit.marker, hit.heldBack) &&
         put(pdev, data + hit.position, length - hit.position);
}

bool handleRemovalMarker(PDEV* pdev, const MarkerHit& hit, const BYTE* data, DWORD length) {
  pdev->pdfFilter.markerState = 2;
  return put(pdev, data, hit.position) && restartPage(pdev, 0) &&
         putMarkerAndRest(pdev, hit, data, length);
}

bool handlePageMarker(PDEV* pdev, const MarkerHit& hit, const BYTE* data, DWORD length) {
  PdfFilterState& f = pdev->pdfFilter;
  const bool firstWhole = hit.heldBack == 0 && f.pageMarkers == 0;
  f.markerState = 1;
  f.pageMarkers += 1;
  if (!put(pdev, data, hit.position)) return false;

  const DWORD markerEnd = hit.position + textLength(hit.marker) - hit.heldBack;
  const DWORD window = newReader(pdev) ? kSaveWindowNew : kSaveWindowOld;
  if (saveWithin(data + markerEnd, length - markerEnd, window)) {
    return restartPage(pdev, 1) && putMarkerAndRest(pdev, hit, data, length);
  }
  // The page's own "save" comes later: what lies before it is the page's prolog, kept back
  // until the page can be started where the reader's page really begins.
  f.countdown = firstWhole ? kCountdownWhole : kCountdownLater;
  return collectProlog(pdev, hit.marker, hit.heldBack) &&
         collectProlog(pdev, data + hit.position, length - hit.position);
}

bool handleHit(PDEV* pdev, const MarkerHit& hit, const BYTE* data, DWORD length) {
  if (hit.marker == kPdfPageMarker) return handlePageMarker(pdev, hit, data, length);
  return handleRemovalMarker(pdev, hit, data, length);
}

const char* markerOfKind(DWORD kind) {
  return kind == 1 ? kPdfPageMarker : kPdfRemovalMarker;
}

// Looks for the markers afresh: page marker first, then removal marker.
bool scanMarkers(PDEV* pdev, const BYTE* data, DWORD length) {
  PdfFilterState& f = pdev->pdfFilter;
  for (DWORD kind : {1u, 2u}) {
    PatternMatcher m;
    const char* marker = markerOfKind(kind);
    const int state = PatternMatcherFeed(data, length, marker, m);
    if (state == kMatchWhole) return handleHit(pdev, {marker, m.position, 0}, data, length);
    if (state == kMatchPartial) {
      // Held back until the next call tells whether it is the marker.
      f.matcherKind = kind;
      f.matched = m.matched;
      return put(pdev, data, m.position);
    }
  }
  return put(pdev, data, length);
}

bool filterMarkers(PDEV* pdev, const BYTE* data, DWORD length) {
  PdfFilterState& f = pdev->pdfFilter;
  if (f.matcherKind == 0) return scanMarkers(pdev, data, length);

  const char* marker = markerOfKind(f.matcherKind);
  PatternMatcher m;
  m.state = kMatchPartial;
  m.matched = f.matched;
  const int state = PatternMatcherFeed(data, length, marker, m);
  if (state == kMatchPartial) {
    f.matched = m.matched;
    return true;
  }
  const DWORD heldBack = f.matched;
  f.matcherKind = 0;
  f.matched = 0;
  if (state == kMatchCompleted) return handleHit(pdev, {marker, 0, heldBack}, data, length);
  // Not the marker after all: the held-back characters are plain data.
  return put(pdev, marker, heldBack) && scanMarkers(pdev, data, length);
}

int filterPdfReader(PDEV* pdev, const BYTE* data, DWORD length) {
  PdfFilterState& f = pdev->pdfFilter;
  if (f.countdown != 0) {
    const DWORD window = newReader(pdev) ? kSaveWindowNew : kSaveWindowStartOld;
    if (!saveWithin(data, length, window)) {
      f.countdown -= 1;
      if (f.countdown != 0)
        return collectProlog(pdev, data, length) ? static_cast<int>(length) : kFailed;
      // No page "save" came: the prolog goes out as it is, ahead of this data.
      return insertProlog(pdev) && put(pdev, data, length) ? static_cast<int>(length) : kFailed;
    }
    if (!restartPage(pdev, 1)) return kFailed;
    f.countdown = 0;
    if (!insertProlog(pdev)) return kFailed;
  }
  return filterMarkers(pdev, data, length) ? static_cast<int>(length) : kFailed;
}

}  // namespace

int PassthroughFilter(PDEV* pdev, const BYTE* data, DWORD length) {
  if (pdev == nullptr || (data == nullptr && length != 0)) return kFailed;
  DWORD taken = 0;
  if (pdev->passThrough.eps != 0) {
    bool failed = false;
    taken = passEps(pdev, data, length, failed);
    if (failed) return kFailed;
    if (taken == length) return pdev->fromPdfReader != 0 ? static_cast<int>(length) : 1;
  }
  if (pdev->fromPdfReader != 0) {
    const int r = filterPdfReader(pdev, data + taken, length - taken);
    return r < 0 ? kFailed : static_cast<int>(length);
  }
  return filterStructured(pdev, data + taken, length - taken);
}

}  // namespace pallux::render
