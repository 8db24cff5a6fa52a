// One physical page's set-up as the page-sequencing flow gathers it: seventeen signed 32-bit
// words, the first a mask of the fields present. The device context keeps the last one sent so
// that the next page sends only what changed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pallux::render {

struct PageSetupRecord {
  std::int32_t mask = 0;
  std::int32_t flags = 0;       // kSetupFlag*
  std::int32_t source = 0;      // 256 + tray number, 15 automatic
  std::int32_t bin = 0;         // 256 + bin number, 0 none
  std::int32_t duplex = 0;      // 1 simplex, 2 long-edge, 3 short-edge binding
  std::int32_t mediaType = 0;   // media-type code of the model
  std::int32_t mediaColor = 0;  // 1 to 7 the model's colours, 8 to 107 the settings' own names
  std::int32_t paper = 0;       // paper code, 261 custom size
  std::int32_t copies = 0;
  std::int32_t staple = 0;  // staple-location code, 0 none
  std::int32_t fold = 0;
  std::int32_t punch = 0;
  std::int32_t leadingEdge = 0;  // 0, 1, or 2 for none
  std::int32_t trim = 0;
  std::int32_t resolution = 0;
  std::int32_t pageOrder = 0;  // 3 reverse
  std::int32_t rotation = 0;   // non-zero: 180 degrees
};
static_assert(sizeof(PageSetupRecord) == 17 * 4);
static_assert(offsetof(PageSetupRecord, source) == 2 * 4);
static_assert(offsetof(PageSetupRecord, paper) == 7 * 4);
static_assert(offsetof(PageSetupRecord, rotation) == 16 * 4);

// Flags word.
constexpr std::int32_t kSetupFlagCollate = 0x10;
constexpr std::int32_t kSetupFlagJobOffset = 0x40;
constexpr std::int32_t kSetupFlagEdgeToEdge = 0x100;
constexpr std::int32_t kSetupFlagFaceUp = 0x1000;

// Mask bits.
constexpr std::int32_t kSetupPaper = 0x1;
constexpr std::int32_t kSetupLeadingEdge = 0x2;  // PostScript only
constexpr std::int32_t kSetupMediaType = 0x4;
constexpr std::int32_t kSetupDuplex = 0x8;
constexpr std::int32_t kSetupCollate = 0x10;
constexpr std::int32_t kSetupCopies = 0x20;
constexpr std::int32_t kSetupJobOffset = 0x40;
constexpr std::int32_t kSetupStaple = 0x80;
constexpr std::int32_t kSetupEdgeToEdge = 0x100;
constexpr std::int32_t kSetupFold = 0x200;
constexpr std::int32_t kSetupPunch = 0x400;
constexpr std::int32_t kSetupBin = 0x800;
constexpr std::int32_t kSetupFaceUp = 0x1000;
constexpr std::int32_t kSetupSource = 0x2000;
constexpr std::int32_t kSetupSourceByAttributes = 0x4000;  // PostScript tray priority
constexpr std::int32_t kSetupScreen = 0x8000;              // PostScript halftone screen
constexpr std::int32_t kSetupTrim = 0x10000;
constexpr std::int32_t kSetupMediaColor = 0x20000;
constexpr std::int32_t kSetupResolution = 0x40000;
constexpr std::int32_t kSetupPageOrder = 0x80000;  // PJL only
constexpr std::int32_t kSetupRotation = 0x100000;  // PJL only
// The fields that travel in PJL SET lines.
constexpr std::int32_t kSetupPjlBits = 0x1D0FF0;
// Not a field: the page is the first on its sheet and may follow a sheet set up otherwise (a
// replay out of order), so its tray, paper and media are sent even when unchanged.
constexpr std::int32_t kSetupFirstOnSheet = 0x40000000;

constexpr std::int32_t kSourceAuto = 15;
constexpr std::int32_t kPaperCustom = 261;

}  // namespace pallux::render
