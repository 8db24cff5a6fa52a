// The PostScript pass-through filter: the application's own PostScript, cut at its page
// boundaries so that the driver's pages (set-up, N-up, overlays, extra sheets) still happen, and
// the raw writes and clip-path ends the pass-through escapes use.
#pragma once

#include "graphics/core/pdev.h"

namespace pallux::render {

// Filters one call's data: the length (1 for the document-structure path) on success, -1 when
// a write failed. While the EPS switch is on the data goes out as it is up to and including the
// line holding "%%EOF" (also when that text is split over two calls); the switch is then
// cleared and the rest of the call is filtered.
int PassthroughFilter(PDEV* pdev, const BYTE* data, DWORD length);

// The first position of the pattern in the data, or -1.
LONG MemSearch(const void* pattern, DWORD patternLength, const void* data, DWORD length);

// The characters before the first CR or LF, not beyond end.
DWORD LineLength(const char* text, const char* end);

// Matcher states.
constexpr int kMatchNone = 0;
constexpr int kMatchWhole = 1;      // the whole marker at position
constexpr int kMatchPartial = 2;    // matched characters from position to the end of the data
constexpr int kMatchCompleted = 3;  // a partial match ended, using position characters
constexpr int kMatchBroken = 4;     // a partial match broke; matched characters were held back

// The PDF reader's page marker and removal marker.
inline constexpr char kPdfPageMarker[] = "PDFVars begin PDF begin PDFVars/InitAll get exec";
inline constexpr char kPdfRemovalMarker[] = "% Removing the following ten lines";

// The incremental marker matcher of the PDF-reader filter: from state 2 the data goes on with
// the marker's remaining characters (3 at its end, 4 on a difference, still 2 when the data ends
// first); from any other state the marker is looked for afresh.
struct PatternMatcher {
  DWORD state = 0;    // 0 nothing, 1 whole at position, 2 partial to the end, 3 completed, 4 broken
  DWORD matched = 0;  // marker characters matched so far
  DWORD position = 0;  // where the marker starts (state 1, 2), or the characters used (state 3)
};
int PatternMatcherFeed(const BYTE* data, DWORD length, const char* marker, PatternMatcher& state);

// The bytes written as they are; 0 when either is missing, else 1 when the write succeeded.
int PassthroughWrite(PDEV* pdev, const void* data, DWORD length);

// Flags of EmitClipPathEnd.
constexpr DWORD kClipPathClose = 0x02;
constexpr DWORD kClipPathWinding = 0x04;
constexpr DWORD kClipPathEvenOdd = 0x08;
constexpr DWORD kClipPathNew = 0x10;

// Ends a clip path built with the path escapes (flags: 0x02 close, 0x04 winding clip, 0x08
// even-odd clip, 0x10 new path), stroking it too with a pen (LINEATTRS) in the brush colour;
// 1, or 0 for the PCL5 family.
int EmitClipPathEnd(PDEV* pdev, const void* pen, DWORD brushColor, DWORD flags);

}  // namespace pallux::render
