// Small text helpers every installer routine shares: numbers inside texts, bounded copies,
// file names and folder-plus-name paths.
#pragma once

#include <string>
#include <string_view>

namespace pallux::installers {

// Numbers inside texts: blanks and tabs skipped, one optional sign, then decimal digits up to
// the first other character, accumulated in a signed 16-bit value that wraps on overflow. A
// missing text, or one without digits, gives 0.
int ParseInt(const char* text);

// Copies at most max characters of text and a terminator into a field of room bytes
// (max < room).
void CopyField(char* field, std::size_t room, std::string_view text);
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  CopyField(field, N, text);
}
// The field's text (up to its terminator or its end).
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

// The part after the last "\" (or "/"); the whole text without one.
std::string_view FileNameOf(std::string_view path);
// The folder part up to and including the last "\" (or "/"); empty without one.
std::string_view FolderOf(std::string_view path);

// fontvault's join: a missing folder or name gives an empty text; a folder ending in "\" is used
// as it is; a folder holding a "\" elsewhere gets one; a folder without any "\" is kept (with a
// "\") only when it ends in ":", otherwise dropped.
std::string JoinPath(std::string_view folder, std::string_view name);
// t1fontd's join: the folder, a "\" unless it is empty or ends in one, and the name.
std::string JoinPathPs(std::string_view folder, std::string_view name);

// A bare file name as a value read from a shared file may give: not empty, no folder, drive or
// ".." part, no control characters.
bool IsBareFileName(std::string_view name);

// The id text rule of stored values: a decimal number of 0 or more; text that reads as 0 but
// does not start with "0" is refused. Returns -1 when refused.
int ParseIdText(const char* text);

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pallux::installers
