// Byte searches of the pass-through filter: a pattern in a block, a line's length and the
// marker matcher that carries a partial match from one call's data into the next.
#include <array>
#include <cstring>

#include "graphics/passthrough/passthrough.h"

namespace pallux::render {

namespace {

// Below this size trying every position is cheaper than building the skip table.
constexpr DWORD kHorspoolFrom = 1024;

LONG searchEveryPosition(const BYTE* pattern, DWORD patternLength, const BYTE* data, DWORD length) {
  for (DWORD at = 0; at + patternLength <= length; ++at) {
    if (std::memcmp(data + at, pattern, patternLength) == 0) return static_cast<LONG>(at);
  }
  return -1;
}

LONG searchHorspool(const BYTE* pattern, DWORD patternLength, const BYTE* data, DWORD length) {
  std::array<DWORD, 256> skip;
  skip.fill(patternLength);
  for (DWORD i = 0; i + 1 < patternLength; ++i) skip[pattern[i]] = patternLength - 1 - i;
  const BYTE last = pattern[patternLength - 1];
  for (DWORD at = 0; at + patternLength <= length;) {
    const BYTE tail = data[at + patternLength - 1];
    if (tail == last && std::memcmp(data + at, pattern, patternLength - 1) == 0)
      return static_cast<LONG>(at);
    at += skip[tail];
  }
  return -1;
}

}  // namespace

LONG MemSearch(const void* pattern, DWORD patternLength, const void* data, DWORD length) {
  if (pattern == nullptr || data == nullptr || patternLength == 0 || patternLength > length)
    return -1;
  const auto* p = static_cast<const BYTE*>(pattern);
  const auto* d = static_cast<const BYTE*>(data);
  if (length >= kHorspoolFrom) return searchHorspool(p, patternLength, d, length);
  return searchEveryPosition(p, patternLength, d, length);
}

DWORD LineLength(const char* text, const char* end) {
  if (text == nullptr || end == nullptr) return 0;
  DWORD n = 0;
  for (const char* p = text; p < end && *p != '\r' && *p != '\n'; ++p) ++n;
  return n;
}

int PatternMatcherFeed(const BYTE* data, DWORD length, const char* marker, PatternMatcher& state) {
  const DWORD markerLength = marker == nullptr ? 0 : static_cast<DWORD>(std::strlen(marker));
  if (markerLength == 0 || (data == nullptr && length != 0)) {
    state = {};
    return 0;
  }

  if (state.state == kMatchPartial && state.matched < markerLength) {
    // The marker began at the end of the previous data: the rest must open this data.
    const DWORD needed = markerLength - state.matched;
    const DWORD compared = needed < length ? needed : length;
    if (compared != 0 && std::memcmp(data, marker + state.matched, compared) != 0) {
      // The held-back characters (matched) stay counted so that the caller can write them.
      state.state = kMatchBroken;
      state.position = 0;
      return kMatchBroken;
    }
    if (compared == needed) {
      state.state = kMatchCompleted;
      state.matched = markerLength;
      state.position = compared;
      return kMatchCompleted;
    }
    // Shorter data than the marker's rest: still running.
    state.matched += compared;
    return kMatchPartial;
  }

  const LONG whole = MemSearch(marker, markerLength, data, length);
  if (whole >= 0) {
    state.state = kMatchWhole;
    state.position = static_cast<DWORD>(whole);
    state.matched = markerLength;
    return kMatchWhole;
  }
  // No whole marker, so a partial one can only start within the last markerLength - 1 bytes.
  for (DWORD at = length >= markerLength ? length - markerLength + 1 : 0; at < length; ++at) {
    if (std::memcmp(data + at, marker, length - at) == 0) {
      state.state = kMatchPartial;
      state.position = at;
      state.matched = length - at;
      return kMatchPartial;
    }
  }
  state = {};
  return kMatchNone;
}

}  // namespace pallux::render
