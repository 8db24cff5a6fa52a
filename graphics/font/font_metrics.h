// The IFIMETRICS block of a device font, built from its FontMetricRecord: the engine's record,
// then the driver's private area, the family names and the font simulations. The block is what
// the engine receives for the font and what the text and font emitters read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/font/font_metric_record.h"
#include "platform/base/wintypes.h"
#include "platform/engine/ddi_font.h"

namespace pallux::render {

// The driver's area right after the IFIMETRICS record. Lengths of bitmap fonts (record flags
// bit 0 clear) are doubled, as in the IFIMETRICS record itself.
struct DeviceFontPrivate {
  std::int16_t widths[256];  // advance of each single-byte code
  BYTE charSetClass;
  BYTE reserved;
  BYTE condensed;
  BYTE unused;
  std::int16_t emSize;
  std::int16_t pointSize;
  char name[64];  // the record's name (the name the printer knows the font by)
  char face[32];  // the record's face, kept for East Asian character sets only
  DWORD sent;     // a host Type 1 font has been put into the job
  DWORD zero;
};
static_assert(sizeof(DeviceFontPrivate) == 624);
static_assert(offsetof(DeviceFontPrivate, emSize) == 516);
static_assert(offsetof(DeviceFontPrivate, name) == 520);
static_assert(offsetof(DeviceFontPrivate, sent) == 616);

constexpr std::size_t kIfiPrivateOffset = sizeof(IFIMETRICS);
constexpr std::size_t kIfiNamesOffset = sizeof(IFIMETRICS) + sizeof(DeviceFontPrivate);
// The record's flags byte lives in the padding byte right after the PANOSE classification.
constexpr std::size_t kIfiRecordFlagsOffset = offsetof(IFIMETRICS, panose) + sizeof(PANOSE);
static_assert(kIfiRecordFlagsOffset < sizeof(IFIMETRICS));

inline DeviceFontPrivate* IfiPrivate(IFIMETRICS* block) {
  return reinterpret_cast<DeviceFontPrivate*>(reinterpret_cast<BYTE*>(block) + kIfiPrivateOffset);
}
inline const DeviceFontPrivate* IfiPrivate(const IFIMETRICS* block) {
  return reinterpret_cast<const DeviceFontPrivate*>(reinterpret_cast<const BYTE*>(block) +
                                                    kIfiPrivateOffset);
}
inline BYTE IfiRecordFlags(const IFIMETRICS* block) {
  return reinterpret_cast<const BYTE*>(block)[kIfiRecordFlagsOffset];
}
// The UTF-16 text at an offset of the block (family, face, style or unique name).
inline const char16_t* IfiText(const IFIMETRICS* block, PTRDIFF offset) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(block) + offset);
}

// Owned IFIMETRICS block (zeroed memory of the block's own size).
struct IfiBlockDeleter {
  void operator()(IFIMETRICS* block) const;
};
using IfiBlock = std::unique_ptr<IFIMETRICS, IfiBlockDeleter>;

// A checked record: exactly kFontMetricRecordSize bytes, the tag and version 1; else none.
IFIMETRICS* DeviceFontMetricsLoad(const BYTE* record, DWORD length, int resolution);
// The same without checks: the record must hold kFontMetricRecordSize bytes. None when memory
// runs out.
IFIMETRICS* IfiMetricsNew(const BYTE* record, int resolution);
// Frees a block of the two above.
void IfiMetricsFree(IFIMETRICS* block);

// With a null block: the size the block needs. Otherwise fills the zeroed block (of that size)
// and returns its size.
DWORD BuildIfiMetrics(IFIMETRICS* block, const BYTE* record, int resolution);

// The family multi-string of a face: one of the PostScript families with its aliases, or the
// face alone. Returns its size in bytes (every string and the closing zero); with a block, writes
// it at the block's family-name offset and marks an aliased family FM_INFO_FAMILY_EQUIV.
DWORD FontFamilyAliases(IFIMETRICS* block, const char* faceName);

// FM_SEL_BOLD for a weight above 400, FM_SEL_ITALIC for a slant.
FSHORT FontSelectionFlags(const FontMetricFields& record);

// The smallest and largest UTF-16 character of the single bytes of the ANSI code page.
void CodePageCharRange(IFIMETRICS* block);

// The windows character set of a character-set class.
BYTE CharSetOfClass(BYTE charSetClass);
bool IsEastAsianCharSet(BYTE charSet);

}  // namespace pallux::render
