// The tab-sheet document: one run of index-tab sheets, the tab positions on a sheet and the
// labels printed on them, one tab per sheet. Lengths are in 1/165 mm. Texts are ANSI text of
// the program's code page (Shift-JIS).
//
// The document file is lines of text (CR LF on disk): eight header lines, then seven lines per
// tab. Reading is tolerant of a record cut short at the end of the file, but a file that would
// leave the document unusable (no tab, no positions, a first tab off the sheet, an unknown paper
// or unit, a length the editor would not take) is refused and the document in memory is left as
// it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pallux::tabsheet {

// Writing directions of a label.
enum TabDirection : int {
  kDirectionQuarterTurn = 1,       // rotated a quarter turn
  kDirectionThreeQuarterTurn = 2,  // rotated three quarters of a turn
  kDirectionStacked = 3,           // vertical, characters stacked
};

inline constexpr std::size_t kMaxTabText = 24;  // bytes the editor accepts
inline constexpr std::size_t kMaxFaceName = 50;
inline constexpr std::size_t kMaxSizeText = 2;

class CTabItem {
 public:
  virtual ~CTabItem() = default;

  std::string text;
  std::string face;
  std::string size;  // point size as text
  int bold = 0;
  int italic = 0;
  int underline = 0;
  int direction = kDirectionQuarterTurn;
};

// A new tab number n: "<prefix><n>" in the gothic face, 12 points, bold, a quarter turn. The
// prefix is the program's string for "tab".
std::unique_ptr<CTabItem> NewTabItem(std::string_view prefix, int number);

// The Japanese gothic face new tabs take ("ＭＳ ゴシック" in Shift-JIS).
extern const char kDefaultTabFace[];

struct TabDocument {
  std::vector<std::unique_ptr<CTabItem>> tabs;
  int tabsPerSet = 5;
  int offset = 0;  // position of the first tab in the first set, 0 .. tabsPerSet - 1
  int currentTab = 0;
  int paper = 0;  // 0 the A4 tab sheet, 1 the other sheet printing knows
  int topMargin = 0;
  int bottomMargin = 0;
  int gap = 0;
  int horizontalShift = 0;  // may be negative
  int unit = 1;             // 0 inches, 1 millimetres
  std::string path;         // the file it was opened from or saved to; empty when never saved
};

// Why a file was not read or written.
enum class FileError {
  kNone,
  kCannotOpen,     // the file could not be opened (errno in `systemError`)
  kCannotWrite,    // writing or replacing the file failed (errno in `systemError`)
  kShortHeader,    // fewer than the eight header lines
  kNoTabs,         // no tab record after the header
  kBadTabsPerSet,  // tabs per set not positive, or more than a sheet can hold
  kBadOffset,      // first tab outside the positions of a set
  kBadPaper,       // paper neither 0 nor 1
  kBadUnit,        // unit neither 0 nor 1
  kBadLength,      // a margin, the gap or the shift outside the editor's range
};

struct FileResult {
  FileError error = FileError::kNone;
  int systemError = 0;
  explicit operator bool() const { return error == FileError::kNone; }
};

// The most tab positions a file may ask for on one sheet: the layout divides the sheet's edge
// among them, and beyond this each would be under a few millimetres wide.
inline constexpr int kMaxTabsPerSet = 100;

// The text of the file for `doc` (CR LF line ends).
std::string FormatTabSheetFile(const TabDocument& doc);

// Parses file text into `doc`; on failure `doc` is unchanged. Tab texts longer than the editor
// accepts are cut at the last whole character within the limit.
FileResult ParseTabSheetFile(std::string_view text, TabDocument& doc);

// Reads the file at `path` (a Windows path) into `doc` and records the path; on failure `doc`
// is unchanged.
FileResult ReadTabSheetFile(const std::string& path, TabDocument& doc);

// Writes `doc` to `path` through a temporary file beside it, renamed over the old file only when
// complete; on success the document's path becomes `path`. A failure leaves the old file whole.
FileResult WriteTabSheetFile(const std::string& path, TabDocument& doc);

}  // namespace pallux::tabsheet
