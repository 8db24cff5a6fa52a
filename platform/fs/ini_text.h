// The text of an INI file as lines, with lookups and edits that keep every other line (and
// comments) as it was. Takes any bytes: CR LF or LF, no final newline, over-long lines, binary
// garbage. Sections and keys compare without regard to (ASCII) case and as the file stores them,
// without blanks at either end (a caller's "K " names the file's "K"); the first of duplicates
// wins. Internal to platform/fs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pallux::fs {

class IniText {
 public:
  explicit IniText(std::string_view bytes = {});

  // The value with blanks trimmed and one pair of matching quotes removed.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  std::vector<std::string> sectionNames() const;
  // Key names of the section; empty when the section is missing.
  std::vector<std::string> keyNames(std::string_view section) const;
  // The section's entries as "key=value" (value as written, blanks trimmed).
  std::vector<std::string> sectionLines(std::string_view section) const;
  bool hasSection(std::string_view section) const;

  void setValue(std::string_view section, std::string_view key, std::string_view value);
  void deleteKey(std::string_view section, std::string_view key);
  void deleteSection(std::string_view section);
  // Replaces the section's entries (keeps its position; appends it when missing).
  void replaceSection(std::string_view section, const std::vector<std::string>& entries);

  std::string serialise() const;

 private:
  enum class Kind { kOther, kComment, kSection, kEntry };
  struct Line {
    std::string text;
    Kind kind = Kind::kOther;
    std::string name;   // section name or key, trimmed
    std::string value;  // entry value, trimmed (quotes kept)
    bool hasEquals = false;
    std::string eol;  // "\r\n", "\n", or "" for a last line without one
  };

  static Line parseLine(std::string text);
  // A line made by an edit: it ends the way the file's lines do.
  Line made(std::string text) const;
  // [first, last) line range of the section's body; npos when missing.
  std::size_t findSection(std::string_view section) const;
  std::size_t sectionEnd(std::size_t header) const;
  // After the section's last entry, before trailing blank lines.
  std::size_t insertPoint(std::size_t header) const;
  void appendSection(std::string_view section);

  std::vector<Line> lines_;
  std::string newline_ = "\r\n";
};

}  // namespace pallux::fs
