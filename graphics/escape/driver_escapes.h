// The escapes the driver answers through DrvEscape: the standard printer escapes applications
// use and the private ones its user-interface library steers a job with, with the layouts of
// their input blocks. Header-only, so that programs driving a job can use it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pallux::render {

// Standard printer escapes.
constexpr unsigned kEscQuerySupport = 8;
constexpr unsigned kEscSetCopyCount = 17;
constexpr unsigned kEscPassThrough = 19;
constexpr unsigned kEscGetTechnology = 20;
constexpr unsigned kEscEpsPrinting = 33;
constexpr unsigned kEscPostScriptData = 37;
constexpr unsigned kEscPostScriptIgnore = 38;
constexpr unsigned kEscBeginPath = 4096;
constexpr unsigned kEscClipToPath = 4097;
constexpr unsigned kEscEndPath = 4098;
constexpr unsigned kEscDownloadHeader = 4111;
constexpr unsigned kEscPostScriptPassThrough = 4115;

// Private escapes.
constexpr unsigned DRVESC_BEGIN_OVERLAY_CAPTURE = 52;
constexpr unsigned DRVESC_END_OVERLAY_CAPTURE = 53;
constexpr unsigned DRVESC_SET_PAGE_MARK = 54;
constexpr unsigned DRVESC_RELOAD_MODEL = 56;
constexpr unsigned DRVESC_OWNER_JOBID = 57;
constexpr unsigned DRVESC_TAB_CAPTURE = 58;
constexpr unsigned DRVESC_END_TAB_CAPTURE = 59;
constexpr unsigned DRVESC_TAB_START = 60;
constexpr unsigned DRVESC_TAB_END = 61;
constexpr unsigned DRVESC_SET_EXTRA_SHEETS = 62;
constexpr unsigned DRVESC_BEGIN_EXTRA_SHEET = 63;
constexpr unsigned DRVESC_END_EXTRA_SHEET = 64;
constexpr unsigned DRVESC_SET_BLOCK = 65;
constexpr unsigned DRVESC_RESET_COPY_SPLIT = 66;
constexpr unsigned DRVESC_SET_RECIPIENTS = 67;
constexpr unsigned DRVESC_SET_JOB_SETTINGS = 69;
constexpr unsigned DRVESC_SEND_RAW = 100;
constexpr unsigned DRVESC_RELOAD_CONFIG = 20000;

#pragma pack(push, 1)

// One inserted sheet of the extra-sheet table: the page it goes with (-1 ends the table), its
// tray, media and paper, whether it carries the page (image) or a tab, and whether it follows
// the page.
struct ExtraSheetEntry {
  std::int32_t pageKey;
  std::int32_t tray;
  std::int32_t mediaType;
  std::int32_t paper;
  std::int32_t mediaColor;
  std::int32_t values20;
  std::int32_t image;
  std::int32_t tab;
  std::uint8_t values32[32];
  std::int32_t after;
};
static_assert(sizeof(ExtraSheetEntry) == 68);
static_assert(offsetof(ExtraSheetEntry, image) == 24);
static_assert(offsetof(ExtraSheetEntry, tab) == 28);
static_assert(offsetof(ExtraSheetEntry, after) == 64);

// The extra-sheet table block: a header with the mode word (2: each entry's own tray applies),
// then the entries; the driver counts (size - 116) / 68 entries.
constexpr std::size_t kExtraSheetHeaderBytes = 112;
constexpr std::size_t kExtraSheetModeOffset = 96;
constexpr std::size_t kExtraSheetBlockSlack = 4;

// The block of the reload-model escape.
struct ReloadModelBlock {
  std::uint32_t rebuildFonts;
  char printerName[260];
  std::uint16_t language;
};
static_assert(offsetof(ReloadModelBlock, language) == 264);

// The block of the tab start and tab end escapes.
struct TabBlock {
  std::int32_t tab;
  std::int32_t reserved;
  std::int32_t flag;  // start: send a page begin; end: 3 when the tab ends with a page end
};

#pragma pack(pop)

}  // namespace pallux::render
