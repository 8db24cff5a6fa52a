/*
 * Reads the version resource of a module straight from its file and answers path queries on it.
 * The size and fill functions each resolve and read the file anew through readVersionResource, so
 * a caller asks for the size, allocates, fills the buffer and only then queries it. VerQueryValueA
 * needs no file: it walks the buffer one path part at a time, with readNode checking bounds and
 * keyEquals matching keys. It is given no buffer size and works out both halves from the root's
 * length, so the block must be one that GetFileVersionInfoA filled.
 */
#include "platform/loader/version.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/loader/elf_section.h"
#include "platform/loader/module_table.h"
#include "platform/loader/resource.h"
#include "platform/loader/resource_format.h"

// The buffer GetFileVersionInfoA fills: the UTF-16 VS_VERSIONINFO tree as compiled, then an
// area of the same size where VerQueryValueA puts the ANSI form of the strings it is asked
// for (each at the same offset as its UTF-16 original, which always has the room).

namespace pallux::loader {
namespace {

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. The tree's padding is counted from the
// start of the block, so offsets are rounded, not addresses.
constexpr std::size_t align4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

// Reads the version resource of a module file (not loaded: straight from the file).
bool readVersionResource(const char* fileName, const void* caller, std::vector<std::uint8_t>* out) {
  if (fileName == nullptr || *fileName == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The caller's address is passed on because the search for a bare name can depend on which
  // module asks.
  auto path = resolveModuleFile(fileName, caller);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::vector<std::uint8_t> blob;
  switch (readElfSection(path, format::kSectionName, &blob)) {
    case ElfResult::kOk:
      break;
    case ElfResult::kFileNotFound:
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    case ElfResult::kBadFormat:
      SetLastError(ERROR_BAD_FORMAT);
      return false;
    case ElfResult::kNoSection:
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return false;
  }
  auto dir = ResourceDirectory::parse(blob, nullptr);
  if (!dir) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  auto found = dir->find(ResourceKey::fromId(format::kTypeVersion), ResourceKey::fromId(1));
  if (!found) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  // The root's own length must describe the resource, or VerQueryValueA would walk past it.
  if (found->bytes.size() < 6 || base::loadLe16(found->bytes.data()) != found->bytes.size()) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  // Copied out because the blob is local to this function. The size now equals a 16-bit length
  // field, so it is at most 65535 bytes.
  out->assign(found->bytes.begin(), found->bytes.end());
  return true;
}

// One node of the tree: length, value length, type, UTF-16 key, value, children.
struct Node {
  // Positions are offsets from the start of the block. The end is exclusive and leaves out the
  // padding before the next sibling.
  std::size_t begin = 0;
  std::size_t end = 0;
  // Points into the caller's block and owns nothing, so it is valid only as long as the block.
  std::u16string_view key;
  std::size_t valueBegin = 0;
  std::size_t valueSize = 0;  // bytes
  bool text = false;
  // Rounding can put this past the end; the child loop then simply does not run.
  std::size_t childrenBegin = 0;
};

// Decodes the node at an offset, where limit is the end of the enclosing node, so a child cannot
// reach outside its parent. On false the node may be partly filled and must not be used.
bool readNode(const std::uint8_t* block, std::size_t at, std::size_t limit, Node* node) {
  if (at + 6 > limit) return false;
  std::span<const std::uint8_t> bytes(block, limit);
  std::size_t length = base::loadLe16(bytes.data() + at);
  std::size_t valueLength = base::loadLe16(bytes.data() + at + 2);
  std::uint16_t type = base::loadLe16(bytes.data() + at + 4);
  // The minimum of 6 covers the three header fields and also makes a search through siblings move
  // forward, since a zero length would keep it in place.
  if (length < 6 || length > limit - at) return false;
  node->begin = at;
  node->end = at + length;
  std::size_t keyAt = at + 6;
  std::size_t keyEnd = keyAt;
  while (true) {
    // Checked before each unit is read, so a key without a terminator fails at the node's end.
    if (keyEnd + 2 > node->end) return false;
    if (base::loadLe16(bytes.data() + keyEnd) == 0) break;
    keyEnd += 2;
  }
  // The key is 2-byte aligned inside the caller's block, which holds it at an even offset.
  node->key =
      std::u16string_view(reinterpret_cast<const char16_t*>(block + keyAt), (keyEnd - keyAt) / 2);
  node->text = type == 1;
  // For a root with the 15-letter key VS_VERSION_INFO the key ends at 36, its terminator at 38,
  // and the value starts at 40. With a 52-byte value the children start at 92.
  node->valueBegin = align4(keyEnd + 2);
  // Text lengths count UTF-16 units and binary lengths count bytes: "3.2.1" with its terminator is
  // stored as 6 and takes 12 bytes.
  node->valueSize = node->text ? valueLength * 2 : valueLength;
  if (node->valueBegin > node->end || node->valueSize > node->end - node->valueBegin) return false;
  node->childrenBegin = align4(node->valueBegin + node->valueSize);
  return true;
}

// Only ASCII letters are folded; other characters must match exactly. The cast to unsigned char
// keeps a byte such as E9 at 0x00E9 instead of sign-extending it to 0xFFE9.
bool keyEquals(std::u16string_view key, std::string_view wanted) {
  if (key.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char16_t a = key[i];
    char16_t b = static_cast<unsigned char>(wanted[i]);
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace
}  // namespace pallux::loader

__attribute__((noinline)) DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  // Must be taken in the exported function itself, and noinline keeps it there: once inlined, the
  // address would belong to the caller's own caller.
  const void* caller = __builtin_return_address(0);
  // No exception may cross this C-style interface, so whatever is thrown ends as an error code and
  // a zero result.
  try {
    if (handle != nullptr) *handle = 0;
    std::vector<std::uint8_t> resource;
    if (!pallux::loader::readVersionResource(fileName, caller, &resource)) return 0;
    // Room for both halves: a 605-byte resource is rounded to 608 and reported as 1216.
    return static_cast<DWORD>(pallux::loader::align4(resource.size()) * 2);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

__attribute__((noinline)) BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length,
                                                          LPVOID data) {
  const void* caller = __builtin_return_address(0);
  try {
    if (data == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::vector<std::uint8_t> resource;
    if (!pallux::loader::readVersionResource(fileName, caller, &resource)) return FALSE;
    // The same rounding as in the size function and in VerQueryValueA; if one changed alone, the
    // second half would be looked for in the wrong place.
    std::size_t half = pallux::loader::align4(resource.size());
    if (length < half * 2) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    std::memset(out, 0, half * 2);
    std::memcpy(out, resource.data(), resource.size());
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
  using pallux::loader::Node;
  if (length != nullptr) *length = 0;
  if (block == nullptr || subBlock == nullptr || value == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  // The block's only size information. As the limit for the root it bounds every node below it as
  // well.
  std::size_t total = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
  Node node;
  if (!pallux::loader::readNode(bytes, 0, total, &node)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  std::string_view path(subBlock);
  while (!path.empty()) {
    // Leading and repeated backslashes are skipped, so "\" alone leaves the loop with the root
    // still selected. "\VarFileInfo\Translation" takes two rounds, one for each level.
    std::size_t start = path.find_first_not_of('\\');
    if (start == std::string_view::npos) break;
    path.remove_prefix(start);
    std::size_t stop = path.find('\\');
    std::string_view part = path.substr(0, stop);
    path.remove_prefix(stop == std::string_view::npos ? path.size() : stop);
    bool found = false;
    for (std::size_t at = node.childrenBegin; at < node.end;) {
      Node child;
      // A damaged child ends the search, because the position of the next sibling depends on its
      // length.
      if (!pallux::loader::readNode(bytes, at, node.end, &child)) break;
      if (pallux::loader::keyEquals(child.key, part)) {
        node = child;
        found = true;
        break;
      }
      at = pallux::loader::align4(child.end);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
  }
  if (!node.text) {
    *value = const_cast<std::uint8_t*>(bytes + node.valueBegin);
    if (length != nullptr) *length = static_cast<UINT>(node.valueSize);
    return TRUE;
  }
  // Text: its ANSI form goes to the same offset in the second half of the buffer.
  static const char kEmpty[] = "";
  // Trailing zeros are dropped first, so text compiled with an extra "\0" still reports just one
  // terminator.
  std::size_t units = node.valueSize / 2;
  const auto* wide = reinterpret_cast<const char16_t*>(bytes + node.valueBegin);
  while (units > 0 && wide[units - 1] == u'\0') --units;
  // Empty text may have no bytes of its own in the block, so it gets a static string and the
  // length 1 for its terminator.
  if (units == 0) {
    *value = const_cast<char*>(kEmpty);
    if (length != nullptr) *length = 1;
    return TRUE;
  }
  // With a tree of 605 bytes and a value at 100, the text goes to 608 + 100 = 708. Each string has
  // its own place, so a later query does not overwrite an earlier result. This writes to the block
  // although the parameter is const, so the buffer must be writable.
  auto* ansi = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes)) +
               pallux::loader::align4(total) + node.valueBegin;
  // units >= 1, so the original holds at least 2 bytes: room for the text and a terminator.
  int written = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), ansi,
                                    static_cast<int>(node.valueSize) - 1, nullptr, nullptr);
  // A conversion that fails gives an empty string and still TRUE. The limit of valueSize - 1 above
  // leaves the byte for the terminator written next.
  if (written < 0) written = 0;
  ansi[written] = '\0';
  *value = ansi;
  if (length != nullptr) *length = static_cast<UINT>(written + 1);
  return TRUE;
}
