/*
 * Breaks a text into lines and pages by measuring it on a device context, then draws such pages.
 * LayOutText cuts the text at line feeds, expands tabs, wraps each line to the text area and fills
 * pages; DrawTextPage puts one page's lines at the same left edge, one line step apart. Neither
 * keeps the measurements, so each selects the font and works out the area anew. Drawing therefore
 * needs the same job and a context with the same metrics as the layout had.
 */
#include "tools/pallux/text_job.h"

#include <algorithm>
#include <string_view>

#include "platform/base/muldiv.h"

namespace pallux::tool {

namespace {

// Columns between tab stops.
constexpr std::size_t kTabColumns = 8;

// The printable area less a half-inch margin, in device units.
RECT textArea(HDC dc) {
  const int width = GetDeviceCaps(dc, HORZRES);
  const int height = GetDeviceCaps(dc, VERTRES);
  // The quarter limit keeps at least half of a small area usable: at 600 dots per inch a width of
  // 4800 gets a margin of 300, but a width of 800 gets 200.
  const int mx = std::min(GetDeviceCaps(dc, LOGPIXELSX) / 2, width / 4);
  const int my = std::min(GetDeviceCaps(dc, LOGPIXELSY) / 2, height / 4);
  return RECT{mx, my, width - mx, height - my};
}

// The job's font for the device, selected for the life of the object.
class SelectedFont {
 public:
  SelectedFont(HDC dc, const TextJob& job) : dc_(dc) {
    LOGFONTW log{};
    // A negative height asks for the character height without internal leading, which is what a
    // point size means: 10 points at 600 dots per inch give -83.
    log.lfHeight = -MulDiv(job.points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    log.lfWeight = FW_NORMAL;
    log.lfCharSet = DEFAULT_CHARSET;
    // A longer face name is cut to leave the final zero from the initialiser in place.
    std::u16string_view(job.font).substr(0, LF_FACESIZE - 1).copy(log.lfFaceName, LF_FACESIZE - 1);
    font_ = CreateFontIndirectW(&log);
    if (font_ != nullptr) old_ = SelectObject(dc, font_);
  }
  ~SelectedFont() {
    // The old font goes back first, because a font must not be deleted while it is selected.
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (font_ != nullptr) DeleteObject(font_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  bool ok() const { return old_ != nullptr; }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

LONG lineStep(HDC dc) {
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(dc, &tm)) return 0;
  return tm.tmHeight + tm.tmExternalLeading;
}

// Tabs to spaces; other control characters (but none of the line ends) go.
std::u16string plain(std::u16string_view line) {
  std::u16string out;
  for (char16_t c : line) {
    if (c == u'\t') {
      // Fills up to the next stop: after 3 characters a tab adds 5 spaces, after 8 it adds 8.
      out.append(kTabColumns - out.size() % kTabColumns, u' ');
    } else if (c >= 0x20 && c != 0x7F) {
      out += c;
    }
  }
  return out;
}

// A line cut into pieces no wider than `width`: at the last space that fits, or, in a word
// longer than the line, at the last character that fits.
std::vector<std::u16string> wrap(HDC dc, std::u16string line, LONG width) {
  std::vector<std::u16string> out;
  while (true) {
    INT fit = 0;
    SIZE size{};
    if (!GetTextExtentExPointW(dc, line.c_str(), static_cast<int>(line.size()), width, &fit,
                               nullptr, &size) ||
        fit >= static_cast<INT>(line.size())) {
      // Also reached when measuring fails, which keeps the rest uncut, and for an empty line,
      // which keeps blank lines in the output.
      out.push_back(line);
      return out;
    }
    // At least one character is taken, or a width too small for any would loop forever.
    std::size_t cut = static_cast<std::size_t>(std::max(fit, 1));
    // The search includes the character just past the fit: in "hello world" with 5 fitting, the
    // space at 5 lets "hello" stay whole. A space at 0 is ignored, as it would give an empty
    // piece.
    const std::size_t space = line.rfind(u' ', cut);
    if (space != std::u16string::npos && space > 0) cut = space;
    out.push_back(line.substr(0, cut));
    std::size_t next = cut;
    while (next < line.size() && line[next] == u' ') ++next;
    line.erase(0, next);
    if (line.empty()) return out;
  }
}

}  // namespace

std::vector<TextPage> LayOutText(HDC dc, const TextJob& job) {
  SelectedFont font(dc, job);
  if (!font.ok()) return {};
  const RECT area = textArea(dc);
  // A failed measurement gives 0, which must not reach the division below.
  const LONG step = std::max<LONG>(1, lineStep(dc));
  const std::size_t perPage =
      std::max<std::size_t>(1, static_cast<std::size_t>((area.bottom - area.top) / step));
  std::vector<TextPage> pages(1);
  std::u16string_view rest = job.text;
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    // A final line feed leaves nothing behind it, so "a\nb\n" gives two lines, not three.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    for (std::u16string& piece : wrap(dc, plain(line), area.right - area.left)) {
      // A page is added only when a line needs it, so a full last page is not followed by an empty
      // one.
      if (pages.back().size() == perPage) pages.emplace_back();
      pages.back().push_back(std::move(piece));
    }
  }
  return pages;
}

bool DrawTextPage(HDC dc, const TextJob& job, const TextPage& page) {
  SelectedFont font(dc, job);
  if (!font.ok()) return false;
  const RECT area = textArea(dc);
  const LONG step = lineStep(dc);
  // Saved with the job's font already selected; RestoreDC brings that state back, and the font
  // object then reselects the old font on leaving.
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  bool ok = saved != 0;
  LONG y = area.top;
  for (const std::u16string& line : page) {
    // After a failure the remaining lines are skipped. Empty lines draw nothing but still move y
    // down.
    if (ok && !line.empty())
      ok = TextOutW(dc, area.left, y, line.c_str(), static_cast<int>(line.size())) != FALSE;
    y += step;
  }
  if (saved != 0) RestoreDC(dc, saved);
  return ok;
}

}  // namespace pallux::tool
