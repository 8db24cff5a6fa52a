/*
 * Converts a tab document to and from its line-based text file and supplies the defaults of a new
 * tab. Reading takes the whole file, splits it into lines, checks the header and then builds the
 * tabs; the caller's document is replaced only when all of that succeeded. Writing formats the
 * document in memory, puts it into a temporary file and renames that over the target. The
 * formatter and the parser agree only through the order and number of lines, so a change to one
 * needs the same change in the other.
 */
#include "tabsheet/src/tab_document.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "platform/fs/temp_names.h"
#include "tabsheet/src/tab_layout.h"

namespace pallux::tabsheet {

// Written as byte escapes, so the encoding of the source file cannot alter the name.
const char kDefaultTabFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";

// The number follows the prefix directly: "Tab" and 3 give "Tab3". The size is text, as it is in
// the file.
std::unique_ptr<CTabItem> NewTabItem(std::string_view prefix, int number) {
  auto item = std::make_unique<CTabItem>();
  item->text = std::string(prefix) + std::to_string(number);
  item->face = kDefaultTabFace;
  item->size = "12";
  item->bold = 1;
  item->italic = 0;
  item->underline = 0;
  item->direction = kDirectionQuarterTurn;
  return item;
}

namespace {

// The lines of a text file as text mode reads them: split at line feeds, a carriage return
// before the line feed dropped; a last line without a line feed still counts.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into the text, which must outlive them. "a\r\n\r\nb" gives "a", an empty line
  // and "b"; a line feed at the very end adds no further line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The leading decimal integer of a line (blanks and a sign before it allowed), 0 without
// digits; values beyond a 32-bit integer are held at its ends.
int leadingInteger(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    // Held at one above INT_MAX after each digit, so value cannot overflow however long the line
    // is, and INT_MIN stays reachable: 99999999999 ends as INT_MAX, -99999999999 as INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

// `text` cut to at most `limit` bytes without splitting a double-byte character.
std::string cutAtCharacter(std::string_view text, std::size_t limit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    // With a limit of 5 and three double-byte characters, i stops at 4, since the third would end
    // at 6.
    if (i + width > limit) break;
    i += width;
  }
  // A lead byte at the very end counts as two, which can take i one past the size.
  return std::string(text.substr(0, std::min(i, text.size())));
}

// The line ending is spelled out because the file is written in binary mode; splitLines removes
// both characters again.
void appendNumber(std::string& out, int value) {
  out += std::to_string(value);
  out += "\r\n";
}

// The text must hold no line feed: the parser finds fields by counting lines, so an extra one
// would shift all that follow.
void appendText(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// These count what FormatTabSheetFile writes: eight header numbers, then three texts and four
// numbers for each tab. The first tab starts at line index 8, the second at 15.
constexpr std::size_t kHeaderLines = 8;
constexpr std::size_t kTabLines = 7;

}  // namespace

std::string FormatTabSheetFile(const TabDocument& doc) {
  std::string out;
  for (int value : {doc.tabsPerSet, doc.offset, doc.paper, doc.topMargin, doc.bottomMargin, doc.gap,
                    doc.horizontalShift, doc.unit})
    appendNumber(out, value);
  for (const auto& tab : doc.tabs) {
    appendText(out, tab->text);
    appendText(out, tab->face);
    appendText(out, tab->size);
    // The direction comes before the style flags in the file.
    for (int value : {tab->direction, tab->bold, tab->italic, tab->underline})
      appendNumber(out, value);
  }
  return out;
}

FileResult ParseTabSheetFile(std::string_view text, TabDocument& doc) {
  const auto lines = splitLines(text);
  if (lines.size() < kHeaderLines) return {FileError::kShortHeader};
  // Filled apart from doc, so a rejected file leaves the caller's document as it was.
  TabDocument read;
  read.tabsPerSet = leadingInteger(lines[0]);
  read.offset = leadingInteger(lines[1]);
  read.paper = leadingInteger(lines[2]);
  read.topMargin = leadingInteger(lines[3]);
  read.bottomMargin = leadingInteger(lines[4]);
  read.gap = leadingInteger(lines[5]);
  read.horizontalShift = leadingInteger(lines[6]);
  read.unit = leadingInteger(lines[7]);

  // The layout divides by the positions and indexes the sheet's positions by the offset.
  if (read.tabsPerSet <= 0 || read.tabsPerSet > kMaxTabsPerSet) return {FileError::kBadTabsPerSet};
  // With five positions the offset may be 0 to 4.
  if (read.offset < 0 || read.offset >= read.tabsPerSet) return {FileError::kBadOffset};
  if (read.paper != 0 && read.paper != 1) return {FileError::kBadPaper};
  if (read.unit != 0 && read.unit != 1) return {FileError::kBadUnit};
  const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
  // Only the shift may be negative; the margins and the gap start at 0.
  if (!within(read.topMargin, 0, kMaxStoredMargin) ||
      !within(read.bottomMargin, 0, kMaxStoredMargin) || !within(read.gap, 0, kMaxStoredGap) ||
      !within(read.horizontalShift, -kMaxStoredShift, kMaxStoredShift))
    return {FileError::kBadLength};

  // A record cut short by the end of the file takes empty texts and zeros.
  const auto line = [&](std::size_t index) {
    return index < lines.size() ? lines[index] : std::string_view{};
  };
  // With 17 lines the tabs start at 8 and 15; the second has its text and face, then an empty size
  // and zeros.
  for (std::size_t at = kHeaderLines; at < lines.size(); at += kTabLines) {
    auto tab = std::make_unique<CTabItem>();
    // Only the text is shortened; the face and size are taken at full length and the numbers are
    // not range-checked.
    tab->text = cutAtCharacter(line(at), kMaxTabText);
    tab->face = std::string(line(at + 1));
    tab->size = std::string(line(at + 2));
    tab->direction = leadingInteger(line(at + 3));
    tab->bold = leadingInteger(line(at + 4));
    tab->italic = leadingInteger(line(at + 5));
    tab->underline = leadingInteger(line(at + 6));
    read.tabs.push_back(std::move(tab));
  }
  if (read.tabs.empty()) return {FileError::kNoTabs};

  // The move replaces the whole document, so the path is carried over first; ReadTabSheetFile sets
  // the new one afterwards.
  read.path = doc.path;
  doc = std::move(read);
  return {};
}

FileResult ReadTabSheetFile(const std::string& path, TabDocument& doc) {
  std::ifstream in(pallux::fs::toNative(path), std::ios::binary);
  if (!in) return {FileError::kCannotOpen, errno};
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Falls back to EIO, so that a read failure never carries error number 0.
  if (in.bad()) return {FileError::kCannotOpen, errno != 0 ? errno : EIO};
  FileResult result = ParseTabSheetFile(text, doc);
  if (result) doc.path = path;
  return result;
}

FileResult WriteTabSheetFile(const std::string& path, TabDocument& doc) {
  const std::filesystem::path target = pallux::fs::toNative(path);
  // A rename works only within one file system, hence a name beside the target; until it happens,
  // the existing file is untouched.
  const std::filesystem::path temporary = pallux::fs::temporaryBeside(target);
  const std::string text = FormatTabSheetFile(doc);

  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return {FileError::kCannotWrite, errno};
  // The order matters: fflush hands the stdio buffer to the system, and only then can fsync bring
  // it to the disk, before the rename makes the file current.
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                 std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  // Taken before fclose, which may overwrite errno.
  int failure = written ? 0 : (errno != 0 ? errno : EIO);
  // The file is closed in either case, but a close error counts only if no earlier step failed, so
  // the first cause is the one reported.
  if (std::fclose(file) != 0 && written) {
    written = false;
    failure = errno;
  }
  std::error_code ec;
  if (written) {
    std::filesystem::rename(temporary, target, ec);
    if (!ec) {
      // The document takes the new path only once the file is in place.
      doc.path = path;
      return {};
    }
    failure = ec.value();
  }
  // Reached on failure only; the cause is already in failure, so ec can be reused and the result
  // of the removal ignored.
  std::filesystem::remove(temporary, ec);
  return {FileError::kCannotWrite, failure};
}

}  // namespace pallux::tabsheet
