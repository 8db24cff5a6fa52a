/*
 * Parses INI text into a list of classified lines and makes edits on that list, so that untouched
 * lines can be written back unchanged. Lookups and edits begin with findSection, which gives the
 * first header of that name, and then walk the lines up to sectionEnd. New and changed lines pass
 * through parseLine, which keeps the raw text and the parsed fields in step. Positions are plain
 * indexes into the list, so they must be worked out again after lines are inserted or erased.
 */
#include "platform/fs/ini_text.h"

#include "platform/base/strings.h"

namespace pallux::fs {
namespace {

// Marks a missing section. Test for it before calling sectionEnd or insertPoint: adding 1 to it
// wraps to 0, the first line of the text.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Returns a view into the argument, so the underlying text must outlive the result.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string unquote(std::string_view text) {
  // Both ends must carry the same quote character, and the length test stops a lone quote from
  // counting as both ends.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

}  // namespace

IniText::IniText(std::string_view bytes) {
  if (bytes.empty()) return;
  // The first line feed decides the ending for lines added later; text without one keeps the CR LF
  // default.
  const std::size_t firstLf = bytes.find('\n');
  if (firstLf != std::string_view::npos && (firstLf == 0 || bytes[firstLf - 1] != '\r'))
    newline_ = "\n";
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    std::string eol = end < bytes.size() ? "\n" : "";
    // A CR is part of the ending only right before an LF; elsewhere it stays in the line's text.
    if (!eol.empty() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      eol = "\r\n";
    }
    lines_.push_back(parseLine(std::string(line)));
    // Each line keeps its own ending, so untouched lines are written back byte for byte.
    lines_.back().eol = std::move(eol);
    // After a last line without LF this lands past the end and stops the loop. Text that ends in
    // LF yields no extra empty line.
    start = end + 1;
  }
}

// Sorts one line into a kind and extracts trimmed copies. Text after a value is not split off as a
// comment: "k = 1 ; x" gives the value "1 ; x". The eol is left empty for the caller to set.
IniText::Line IniText::parseLine(std::string text) {
  Line line;
  std::string_view body = trim(text);
  if (!body.empty() && body.front() == '[') {
    line.kind = Kind::kSection;
    body.remove_prefix(1);
    const std::size_t close = body.find(']');
    // Without "]" the rest of the line is the name; with it, whatever follows is ignored here but
    // kept in text.
    line.name = std::string(trim(close == std::string_view::npos ? body : body.substr(0, close)));
  } else if (!body.empty() && body.front() == ';') {
    line.kind = Kind::kComment;
  } else if (!body.empty()) {
    line.kind = Kind::kEntry;
    const std::size_t eq = body.find('=');
    line.hasEquals = eq != std::string_view::npos;
    // The first "=" splits, so "a=b=c" has the value "b=c". With no "=", substr takes the whole
    // line as the name.
    line.name = std::string(trim(body.substr(0, eq)));
    if (line.hasEquals) line.value = std::string(trim(body.substr(eq + 1)));
  }
  // This move must come last, because body is a view into text.
  line.text = std::move(text);
  return line;
}

IniText::Line IniText::made(std::string text) const {
  Line line = parseLine(std::move(text));
  line.eol = newline_;
  return line;
}

std::size_t IniText::findSection(std::string_view section) const {
  section = trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::kSection && base::equalsNoCase(lines_[i].name, section)) return i;
  return kNone;
}

std::size_t IniText::sectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::kSection) ++i;
  return i;
}

// With the header at 0, an entry at 1, a comment at 2, blank lines at 3 and 4 and the next header
// at 5, this returns 3. Comments stop the walk back; blank lines do not.
std::size_t IniText::insertPoint(std::size_t header) const {
  std::size_t end = sectionEnd(header);
  while (end > header + 1 && lines_[end - 1].kind == Kind::kOther) --end;
  return end;
}

bool IniText::hasSection(std::string_view section) const {
  return findSection(section) != kNone;
}

// Reads just the first section of that name, even if a later copy holds the key. An entry without
// "=" yields an empty string, which differs from nullopt for a missing key.
std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const {
  const std::size_t header = findSection(section);
  if (header == kNone) return std::nullopt;
  key = trim(key);
  for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i)
    if (lines_[i].kind == Kind::kEntry && base::equalsNoCase(lines_[i].name, key))
      return unquote(lines_[i].value);
  return std::nullopt;
}

std::vector<std::string> IniText::sectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    if (line.kind != Kind::kSection) continue;
    bool seen = false;
    // Repeated headers are reported once, in the spelling of the first.
    for (const auto& name : names) seen = seen || base::equalsNoCase(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::string> IniText::keyNames(std::string_view section) const {
  std::vector<std::string> keys;
  const std::size_t header = findSection(section);
  if (header == kNone) return keys;
  for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i)
    if (lines_[i].kind == Kind::kEntry) keys.push_back(lines_[i].name);
  return keys;
}

std::vector<std::string> IniText::sectionLines(std::string_view section) const {
  std::vector<std::string> entries;
  const std::size_t header = findSection(section);
  if (header == kNone) return entries;
  for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
    const Line& line = lines_[i];
    if (line.kind != Kind::kEntry) continue;
    // Unlike value(), this keeps the quotes around a value.
    entries.push_back(line.hasEquals ? line.name + "=" + line.value : line.name);
  }
  return entries;
}

void IniText::appendSection(std::string_view section) {
  // Puts a blank line before the new header, unless the text is empty or already ends with a blank
  // one.
  if (!lines_.empty() && lines_.back().kind != Kind::kOther) lines_.push_back(made(""));
  lines_.push_back(made("[" + std::string(trim(section)) + "]"));
}

void IniText::setValue(std::string_view section, std::string_view key, std::string_view value) {
  key = trim(key);
  std::size_t header = findSection(section);
  if (header == kNone) {
    appendSection(section);
    lines_.push_back(made(std::string(key) + "=" + std::string(value)));
    return;
  }
  for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::kEntry && base::equalsNoCase(line.name, key)) {
      // The key keeps the spelling it has in the file.
      std::string eol = std::move(line.eol);
      // Parsing again updates text and value together. Blanks around "=" are lost: "Key = 1" set
      // to 2 becomes "Key=2". The old ending is carried across because parseLine does not set one.
      line = parseLine(line.name + "=" + std::string(value));
      line.eol = std::move(eol);
      return;
    }
  }
  // Going in before the trailing blank lines keeps them as the gap to the next section.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertPoint(header)),
                made(std::string(key) + "=" + std::string(value)));
}

void IniText::deleteKey(std::string_view section, std::string_view key) {
  const std::size_t header = findSection(section);
  if (header == kNone) return;
  key = trim(key);
  for (std::size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
    if (lines_[i].kind == Kind::kEntry && base::equalsNoCase(lines_[i].name, key)) {
      // Stops after one line, so a later duplicate of the key becomes the one value() finds.
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// The header is searched for again in each round because erasing shifts the indexes. A section
// spans at least its header, so each round removes a line and the loop ends.
void IniText::deleteSection(std::string_view section) {
  // Every copy of the section goes, with its lines.
  for (std::size_t header = findSection(section); header != kNone; header = findSection(section))
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
}

void IniText::replaceSection(std::string_view section, const std::vector<std::string>& entries) {
  std::size_t header = findSection(section);
  if (header == kNone) {
    appendSection(section);
    for (const auto& entry : entries) lines_.push_back(made(entry));
    return;
  }
  // Drop the old entries (comments and blank lines stay), then insert the new ones.
  std::size_t end = sectionEnd(header);
  // Runs backwards so that an erasure does not move the lines still to be visited.
  for (std::size_t i = end; i-- > header + 1;)
    if (lines_[i].kind == Kind::kEntry)
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  // Found only now, since the erasures have moved the section's end. at++ then keeps the entries
  // in the order given.
  std::size_t at = insertPoint(header);
  for (const auto& entry : entries)
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at++), made(entry));
}

std::string IniText::serialise() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Adding b=2 to "[s]\na=1" gives "[s]\na=1\nb=2\n": the old last line had no ending and would
    // otherwise run into the new one.
    out += lines_[i].text;
    // A line without an ending that is no longer the last one gets the file's usual ending.
    out += lines_[i].eol.empty() && i + 1 < lines_.size() ? newline_ : lines_[i].eol;
  }
  return out;
}

}  // namespace pallux::fs
