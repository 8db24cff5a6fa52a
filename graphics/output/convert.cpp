/*
 * Converts text between UTF-16 and code pages, copies strings within fixed rooms and maps files
 * for reading. The UTF-16 to code page functions share one path: wideInput settles the length,
 * toCodePage converts the whole string, and copyTerminated cuts the result to the caller's room.
 * MapFileReadOnly and UnmapFileReadOnly form a pair, and the view stays valid only until the
 * second is called.
 */
#include "graphics/output/convert.h"

#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/file.h"
#include "platform/fs/mapping.h"

namespace pallux::render {

namespace {

// A positive length is taken as it is, zeros included; copyTerminated later stops at the first
// zero. Null becomes an empty text.
std::u16string_view wideInput(const char16_t* text, int length) {
  if (text == nullptr) return {};
  if (length <= 0) return {text, base::wideLength(text)};
  return {text, static_cast<std::size_t>(length)};
}

// Converts to a code page as a whole string (characters it lacks become its default).
std::string toCodePage(UINT codePage, std::u16string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Called without a buffer, this only measures. Since the input length is explicit, no terminator
  // is counted and the string gets its exact size.
  const int needed =
      WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

// Copies as much as fits before the terminator without splitting a double-byte character.
int copyTerminated(UINT codePage, const std::string& text, char* out, int room) {
  if (out == nullptr || room <= 0) return 0;
  std::size_t n = 0;
  const std::size_t limit = static_cast<std::size_t>(room - 1);
  while (n < text.size() && text[n] != '\0') {
    const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[n]));
    // A lead byte at the very end of the text counts as one byte, which keeps n within the text.
    const std::size_t width = lead && n + 1 < text.size() ? 2 : 1;
    // With room 4 the limit is 3, so of two double-byte characters only the first fits and 2 is
    // returned.
    if (n + width > limit) break;
    n += width;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

int WideToAnsi(char* out, int room, const char16_t* text, int length) {
  return copyTerminated(CP_ACP, toCodePage(CP_ACP, wideInput(text, length)), out, room);
}

int AnsiToWide(char16_t* out, const char* text, int length) {
  if (out == nullptr || text == nullptr) return 0;
  const std::size_t textLength = std::strlen(text);
  // Without a length, the caller's room must hold the text's bytes plus one: "abc" needs 4
  // characters.
  const int room = length > 0 ? length : static_cast<int>(textLength) + 1;
  const std::u16string wide = base::ansiToWide({text, textLength});
  const int n = static_cast<int>(std::min(wide.size(), static_cast<std::size_t>(room - 1)));
  std::memcpy(out, wide.data(), static_cast<std::size_t>(n) * sizeof(char16_t));
  out[n] = u'\0';
  out[room - 1] = u'\0';
  return n;
}

int WideToCodePage(UINT codePage, const char16_t* text, int length, char* out, int room) {
  if (out == nullptr || room <= 0) return 0;
  std::memset(out, 0, static_cast<std::size_t>(room));
  return copyTerminated(codePage, toCodePage(codePage, wideInput(text, length)), out, room);
}

int StrCopyN(char* out, const char* text, int room) {
  if (out == nullptr || room <= 0) return 0;
  int n = 0;
  if (text != nullptr)
    while (n < room - 1 && text[n] != '\0') {
      out[n] = text[n];
      ++n;
    }
  // At least one byte is left here, as n stops at room - 1, so this also writes the terminator. A
  // null text zeroes the whole room.
  std::memset(out + n, 0, static_cast<std::size_t>(room - n));
  return n;
}

int PathDirName(char* out, int room, const char16_t* path) {
  std::string ansi = toCodePage(CP_ACP, wideInput(path, 0));
  const std::size_t slash = ansi.rfind('\\');
  ansi.resize(slash == std::string::npos ? 0 : slash + 1);
  return copyTerminated(CP_ACP, ansi, out, room);
}

int MapFileReadOnly(const char16_t* path, HANDLE* file, HANDLE* mapping, const void** view,
                    DWORD* size) {
  if (path == nullptr || file == nullptr || mapping == nullptr || view == nullptr ||
      size == nullptr)
    return 0;
  *file = INVALID_HANDLE_VALUE;
  *mapping = nullptr;
  *view = nullptr;
  *size = 0;
  HANDLE f =
      CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  const DWORD fileSize = GetFileSize(f, nullptr);
  // An empty file cannot be mapped, so it is turned away before the mapping is tried.
  if (fileSize == 0 || fileSize == INVALID_FILE_SIZE) {
    CloseHandle(f);
    return 0;
  }
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (m == nullptr) {
    CloseHandle(f);
    return 0;
  }
  const void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
  if (v == nullptr) {
    CloseHandle(m);
    CloseHandle(f);
    return 0;
  }
  *file = f;
  *mapping = m;
  *view = v;
  *size = fileSize;
  // The outputs are filled only once every step has succeeded; after an earlier failure they hold
  // values that UnmapFileReadOnly skips.
  return 1;
}

// Releases in the reverse order of opening, view first and file last.
void UnmapFileReadOnly(HANDLE file, HANDLE mapping, const void* view) {
  if (view != nullptr) UnmapViewOfFile(view);
  if (mapping != nullptr) CloseHandle(mapping);
  if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace pallux::render
