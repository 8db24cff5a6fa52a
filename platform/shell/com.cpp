// Interface ids, the file-drop medium and registered clipboard formats.
#include "platform/shell/com.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/strings.h"

// Reads names out of a file-drop block, turns GUIDs into registry text and back, releases storage
// media and hands out clipboard format numbers. Both DragQueryFile exports go through dragQuery,
// which locks the block, takes the stored character width from its header and has queryNames walk
// the list. Format numbers sit in a process-wide map behind a mutex; the other functions keep no
// state between calls.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellCopyHookA = {0x000214EF, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace pallux::shell {
namespace {

// The names of a file-drop block, bounded by the block's size.
template <typename Char>
UINT queryNames(const std::uint8_t* block, std::size_t size, std::size_t offset, UINT index,
                std::basic_string<Char>* found) {
  UINT count = 0;
  std::size_t at = offset;
  for (;;) {
    std::basic_string<Char> name;
    bool ended = false;
    // Checked before each read, so an offset beyond the block or a missing terminator ends the
    // walk instead of reading past the end.
    while (at + sizeof(Char) <= size) {
      Char c;
      // Copied bytewise because the offset comes from the block and may not be aligned for a
      // two-byte character.
      std::memcpy(&c, block + at, sizeof c);
      at += sizeof c;
      if (c == 0) {
        ended = true;
        break;
      }
      name.push_back(c);
    }
    if (!ended || name.empty()) break;  // cut off, or the empty name that ends the list
    if (count == index) {
      *found = name;
      return 1;
    }
    ++count;
  }
  // The index 0xFFFFFFFF walks the whole list and gets the count; for another index, coming here
  // means there is no such name.
  return index == 0xFFFFFFFFu ? count : 0;
}

template <typename Char>
UINT dragQuery(HDROP drop, UINT index, Char* buffer, UINT room) {
  const std::size_t size = GlobalSize(drop);
  auto* block = static_cast<const std::uint8_t*>(GlobalLock(drop));
  // The header is read only from a block that holds all of it; a lock already taken is given back
  // first.
  if (block == nullptr || size < sizeof(DROPFILES)) {
    if (block != nullptr) GlobalUnlock(drop);
    return 0;
  }
  DROPFILES header;
  std::memcpy(&header, block, sizeof header);
  UINT result = 0;
  // The argument's value is unused: its type alone selects the stored character width.
  auto answer = [&](auto tag) {
    using Stored = decltype(tag);
    std::basic_string<Stored> name;
    UINT n = queryNames<Stored>(block, size, header.pFiles, index, &name);
    // Here n is the total for a count query, or 0 for a name not found; neither has text to copy.
    if (index == 0xFFFFFFFFu || n == 0) return n;
    std::basic_string<Char> text;
    if constexpr (std::is_same_v<Stored, Char>) {
      text = name;
    } else if constexpr (std::is_same_v<Char, char>) {
      text = base::wideToAnsi(name);
    } else {
      text = base::ansiToWide(name);
    }
    if (buffer != nullptr && room > 0) {
      // Lengths count characters after conversion. For "a.txt" with room 5, four characters and
      // the terminator are written and 4 is returned; without a buffer the result is 5.
      std::size_t n2 = std::min<std::size_t>(text.size(), room - 1);
      std::memcpy(buffer, text.data(), n2 * sizeof(Char));
      buffer[n2] = 0;
      return static_cast<UINT>(n2);
    }
    return static_cast<UINT>(text.size());
  };
  result = header.fWide ? answer(char16_t{}) : answer(char{});
  GlobalUnlock(drop);
  return result;
}

}  // namespace

std::string guidText(const GUID& g) {
  // The text takes 38 characters and a terminator, so 40 bytes are enough.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// The whole text is checked before the first field is written, so a refused text leaves the GUID
// unchanged.
bool parseGuid(const std::string& text, GUID* guid) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    // Refuses both a missing dash and one in the wrong place.
    if (dash != (text[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // The digits are already checked and number at most eight, so stoul neither throws nor exceeds
  // 32 bits.
  auto hex = [&](std::size_t at, std::size_t digits) {
    return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
  };
  guid->Data1 = hex(1, 8);
  guid->Data2 = static_cast<std::uint16_t>(hex(10, 4));
  guid->Data3 = static_cast<std::uint16_t>(hex(15, 4));
  guid->Data4[0] = static_cast<std::uint8_t>(hex(20, 2));
  guid->Data4[1] = static_cast<std::uint8_t>(hex(22, 2));
  for (int i = 0; i < 6; ++i) guid->Data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
  return true;
}

}  // namespace pallux::shell

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  return pallux::shell::dragQuery<char>(drop, index, buffer, size);
}

UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  return pallux::shell::dragQuery<char16_t>(drop, index, buffer, size);
}

void WINAPI ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  // A medium with a release object is left to that object; its memory must not be freed here as
  // well.
  if (medium->pUnkForRelease != nullptr) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal != nullptr) {
    GlobalFree(medium->hGlobal);
  }
  // Clearing the fields makes a second release of the same medium do nothing.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex lock;
  static std::map<std::string, UINT> formats;
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard guard(lock);
  // The size is taken before insertion, so the first name gets 0xC000 and the second 0xC001. For a
  // known name emplace changes nothing and yields the existing entry. Entries are never removed,
  // which keeps numbers from being reused.
  auto [it, added] = formats.emplace(key, static_cast<UINT>(0xC000 + formats.size()));
  return it->second;
}
