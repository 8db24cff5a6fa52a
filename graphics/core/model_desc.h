// The description of one printer model and configuration, read from the printer description
// file and a few printer-data values, and the process-wide cache of these descriptions.
//
// A published description never changes: a reload builds a new record and swaps it into the
// cache, and whoever still holds the old one (a running job) keeps it alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/core/phd_records.h"
#include "platform/base/wintypes.h"

namespace pallux::render {

// Loaded-parts word (and the mask of parts to load).
constexpr DWORD kPartFold = 0x1;
constexpr DWORD kPartPunch = 0x2;
constexpr DWORD kPartTabInfo = 0x10;
constexpr DWORD kPartTrim = 0x20;
constexpr DWORD kPartHiddenControls = 0x30;
constexpr DWORD kPartMediaType = 0x100;
constexpr DWORD kPartMediaColor = 0x200;
constexpr DWORD kPartStapler = 0x1000;
constexpr DWORD kPartFontCartridges = 0x2000;
constexpr DWORD kPartPaper = 0x10000;
constexpr DWORD kPartPaperSource = 0x20000;
constexpr DWORD kPartPaperDestination = 0x40000;
constexpr DWORD kPartResolution = 0x80000;
constexpr DWORD kPartMemory = 0x100000;
constexpr DWORD kPartMemorySize2 = 0x200000;
constexpr DWORD kPartMemorySize1 = 0x400000;
constexpr DWORD kPartLogicalPrinter = 0x800000;
constexpr DWORD kPartPdl = 0x1000000;
constexpr DWORD kPartStapleLocation = 0x2000000;
constexpr DWORD kPartFonts = 0x20000000;
constexpr DWORD kPartInstallableOptions = 0x40000000;
constexpr DWORD kPartIdentity = 0x80000000;

// Feature word (present) and its "read" twin.
constexpr DWORD kFeatDuplex = 0x1;
constexpr DWORD kFeatBinCaps = 0x2 | 0x4 | 0x10 | 0x20 | 0x2000 | 0x4000;
constexpr DWORD kFeatMop = 0x8;
constexpr DWORD kFeatSnmp = 0x100;
constexpr DWORD kFeatCartridges = 0x200;
constexpr DWORD kFeatEdgeToEdge = 0x400;
constexpr DWORD kFeatTabText = 0x800;
constexpr DWORD kFeatFold = 0x2000;
constexpr DWORD kFeatPunch = 0x4000;
constexpr DWORD kFeatTrim = 0x8000;
constexpr DWORD kFeatUserNameChargeCode = 0x10000;
constexpr DWORD kFeatNote = 0x20000;
constexpr DWORD kFeatAccessCode = 0x40000;
constexpr DWORD kFeatSecurePrint = 0x80000;
constexpr DWORD kFeatStoreJobAfter = 0x100000;
constexpr DWORD kFeatProofPrint = 0x200000;
constexpr DWORD kFeatPageShifting = 0x400000;
constexpr DWORD kFeatPjlPageRange = 0x800000;
constexpr DWORD kFeatPjlPageRotation = 0x1000000;
constexpr DWORD kFeatPjlReverseOrder = 0x2000000;
constexpr DWORD kFeatPjlAccountingSlip = 0x4000000;
constexpr DWORD kFeatGamma = 0x10000000;

// Graphics-preference word.
constexpr DWORD kPrefPaperSource = 0x1;
constexpr DWORD kPrefGrayScaleImage = 0x2;
constexpr DWORD kPrefSoftFontDownload = 0x4;
constexpr DWORD kPrefTrueTypeClass0 = 0x8;
constexpr DWORD kPrefPKaz = 0x10;

// Page-description-language words.
constexpr WORD kPdlWordPs = 0x0103;
constexpr WORD kPdlWordPcl = 0x008C;
constexpr WORD kPdlWordPclXl = 0x4000;

struct ModelDesc {
  std::uint16_t layoutVersion = 0;
  DWORD loadedParts = 0;
  DWORD featuresRead = 0;
  DWORD configNumber = 0;
  char printerName[260] = {};
  std::int16_t modelNumber = 0;
  char modelSubNumber = 0;
  DWORD features = 0;
  DWORD reserved = 0;
  DWORD graphicsPrefs = 0;
  std::int16_t formatMajor = 0;
  std::int16_t formatMinor = 0;

  Table<PaperRecord, 28> papers;
  Table<TrayRecord, 8> trays;
  Table<BinRecord, 16> bins;
  Table<FoldRecord, 2> folds;
  Table<PunchRecord, 3> punches;
  Table<TrimRecord, 4> trims;
  Table<ResolutionEntry, 4> resolutions;

  std::uint32_t installedMemory = 0;
  std::uint32_t memorySize2 = 0;
  std::uint32_t memorySize1 = 0;
  WORD selectedPdl = 0;
  WORD supportedPdl = 0;

  Table<StapleLocationRecord, 8> stapleLocations;
  Table<PhdFontRecord, 250> fonts;
  Table<CartridgeRecord, 16> cartridges;
  char cartridgeListFile[13] = {};
  Table<OptionRecord, 8> options;
  Table<MemoryEntry, 24> memory;
  std::int16_t userSizeDialogType = 0;
  Table<MediaTypeRecord, 16> mediaTypes;
  Table<MediaColorRecord, 107> mediaColors;
  std::int16_t envelopeRotation = 90;
  Table<ConstraintRule, 120> constraints;
  Table<StaplerRecord, 3> staplers;
  Table<TabInfoRecord, 8> tabs;
  Table<HiddenControlRecord, 128> hiddenControls;
  Table<RangeRule, 30> ranges;

  bool has(DWORD feature) const { return (features & feature) == feature; }
  const PaperRecord* findPaper(int code) const;
  // 0-based position of the paper of that code, -1 when none.
  int paperIndex(int code) const;
  const OptionRecord* findOption(int id) const;
  bool hasResolution(int dpi) const;
  bool hasMediaType(int code) const;
  bool hasTray(int number) const;
  bool isPostScript() const { return (selectedPdl & kPdlWordPs) != 0; }
};

// The record of a printer, loaded when needed: reused while the printer's logical-printer
// configuration number ("LogicalPrinter"/"Cfg") is unchanged and the record was loaded; else
// read afresh. Null when the name is missing or cfgstore is not bound.
std::shared_ptr<const ModelDesc> ModelDescGet(HANDLE printer, const char* printerName, bool force);

// The cached record for the name (exact compare), null when there is none.
std::shared_ptr<const ModelDesc> ModelDescCacheFind(const char* printerName);

// Drops every cached record (driver disable). Records held by callers stay valid.
void ModelDescCacheClear();

// Fills the parts of the mask that the description did not give: papers Letter and A4, one
// 600 dpi resolution, 8 MB of memory.
void ModelDescFillDefaults(ModelDesc& model, DWORD missingParts);

}  // namespace pallux::render
