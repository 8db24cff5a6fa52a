// Glyph sets of 8-bit code pages: each code maps to its UTF-16 character, grouped into runs of
// consecutive characters; the glyph handle of a character is its code.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/engine/winddi.h"

FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT codePage, INT firstChar, INT cChars) {
  if (codePage < 0 || firstChar < 0 || cChars <= 0 || firstChar + cChars > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // (character, code), one per character: the first code that gives a character keeps it.
  std::vector<std::pair<WCHAR, HGLYPH>> map;
  for (INT code = firstChar; code < firstChar + cChars; ++code) {
    char byte = static_cast<char>(code);
    WCHAR wide = 0;
    if (MultiByteToWideChar(static_cast<UINT>(codePage), 0, &byte, 1, &wide, 1) != 1) continue;
    map.emplace_back(wide, static_cast<HGLYPH>(code));
  }
  std::stable_sort(map.begin(), map.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  map.erase(std::unique(map.begin(), map.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; }),
            map.end());
  if (map.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  std::vector<std::pair<std::size_t, std::size_t>> runs;  // (first index, count)
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (!runs.empty() && map[i].first == map[i - 1].first + 1)
      ++runs.back().second;
    else
      runs.emplace_back(i, 1);
  }

  // One block: the header with its runs, then the glyph handles of all runs.
  std::size_t header = offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN);
  header = (header + alignof(HGLYPH) - 1) / alignof(HGLYPH) * alignof(HGLYPH);
  std::size_t total = header + map.size() * sizeof(HGLYPH);
  auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(total), 0));
  if (set == nullptr) return nullptr;
  set->cjThis = static_cast<ULONG>(total);
  set->flAccel = GS_8BIT_HANDLES;
  set->cGlyphsSupported = static_cast<ULONG>(map.size());
  set->cRuns = static_cast<ULONG>(runs.size());
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + header);
  for (std::size_t i = 0; i < map.size(); ++i) handles[i] = map[i].second;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    WCRUN* run = &set->awcrun[0] + r;
    run->wcLow = map[runs[r].first].first;
    run->cGlyphs = static_cast<USHORT>(runs[r].second);
    run->phg = handles + runs[r].first;
  }
  return set;
}
