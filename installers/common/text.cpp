/*
 * Parses numbers, copies text into fixed fields, splits and joins paths and formats strings. The
 * functions keep no state between calls, and ParseIdText builds on ParseInt. FileNameOf and
 * FolderOf return views into the caller's text, which must outlive them.
 */
#include "installers/common/text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pallux::installers {

int ParseInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  int sign = 1;
  if (*p == '-' || *p == '+') {
    if (*p == '-') sign = -1;
    ++p;
  }
  std::uint16_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // The cast keeps the low 16 bits after each digit, and the return line reads them as signed:
    // "40000" gives -25536 and "65537" gives 1.
    value = static_cast<std::uint16_t>(value * 10 + (*p - '0'));
    ++p;
  }
  return static_cast<std::int16_t>(value) * sign;
}

void CopyField(char* field, std::size_t room, std::string_view text) {
  if (field == nullptr || room == 0) return;
  // One byte is kept for the terminator, so a 17-byte field takes at most 16 characters. A zero
  // byte inside the text ends the copy earlier.
  std::size_t n = text.size() < room - 1 ? text.size() : room - 1;
  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos && zero < n) n = zero;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.empty()) return {};
  if (folder.back() == '\\') return std::string(folder) + std::string(name);
  // "C:" with "a.pfm" gives "C:\a.pfm", while "fonts" with "a.pfm" gives just "a.pfm".
  if (folder.find('\\') != std::string_view::npos || folder.back() == ':')
    return std::string(folder) + "\\" + std::string(name);
  return std::string(name);
}

std::string JoinPathPs(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + std::string(name);
}

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  }
  return true;
}

int ParseIdText(const char* text) {
  if (text == nullptr) return -1;
  const int value = ParseInt(text);
  // ParseInt gives 0 for both "abc" and "0", and the first character tells them apart. " 0" is
  // therefore refused, while " 12" gives 12.
  if (value < 0 || (value == 0 && text[0] != '0')) return -1;
  return value;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so it works on a copy and args stays fresh for
  // the writing pass.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // vsnprintf writes a terminator as well, so the string is made one longer than n and trimmed
    // afterwards.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace pallux::installers
