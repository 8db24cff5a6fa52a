/*
 * Turns a resource blob into a directory that can be searched by type and name. Everything rests
 * on parse, the only way in from outside: it checks the header, each key and each data range, and
 * the lookups then read offsets without checking them again. The directory only views the blob, so
 * the owner must keep the bytes alive and unchanged. Lookup keys come from ResourceKey, which
 * upper-cases names to match the stored form.
 */
#include "platform/loader/resource_directory.h"

#include <cstring>

#include "platform/base/bytes.h"
#include "platform/loader/resource_format.h"

namespace pallux::loader {
namespace {

namespace f = format;

// Changes ASCII letters only, whatever the locale. Stored names are upper case, so a plain
// comparison then ignores the caller's case.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace

std::optional<ResourceKey> ResourceKey::fromArgument(const char* argument) {
  auto value = reinterpret_cast<std::uintptr_t>(argument);
  // A value below 0x10000 is an id and must not be read as text. Null therefore becomes id 0;
  // FindResourceA rejects null beforehand.
  if ((value >> 16) == 0) return fromId(static_cast<std::uint16_t>(value));
  std::string_view text(argument);
  if (!text.empty() && text[0] == '#') {
    std::uint32_t id = 0;
    // At most five digits are accepted, so id stays within 99999 and cannot overflow. "#70000"
    // passes here and fails the kMaxId test below.
    if (text.size() == 1 || text.size() > 6) return std::nullopt;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      id = id * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (id > f::kMaxId) return std::nullopt;
    return fromId(static_cast<std::uint16_t>(id));
  }
  if (text.empty()) return std::nullopt;
  return ResourceKey{false, 0, upperAscii(text)};
}

std::optional<ResourceDirectory> ResourceDirectory::parse(std::span<const std::uint8_t> blob,
                                                          std::string* error) {
  auto fail = [&](const char* why) -> std::optional<ResourceDirectory> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (blob.size() < f::kHeaderSize) return fail("resource blob shorter than its header");
  if (base::loadLe32(blob.data() + f::kHeaderMagic) != f::kMagic)
    return fail("resource blob has a bad magic");
  if (base::loadLe16(blob.data() + f::kHeaderVersion) != f::kVersion)
    return fail("resource blob has an unknown version");
  std::uint32_t total = base::loadLe32(blob.data() + f::kHeaderTotalSize);
  if (total < f::kHeaderSize || total > blob.size())
    return fail("resource blob size does not match its section");
  // Bytes of the section after the stated total are dropped, so the later checks and views are
  // bound to the blob itself.
  blob = blob.first(total);
  std::uint32_t count = base::loadLe32(blob.data() + f::kHeaderEntryCount);
  // Dividing avoids the overflow that count * kEntrySize could have. A total of 64 leaves 48 bytes
  // after the header, room for 2 entries.
  if (count > (total - f::kHeaderSize) / f::kEntrySize)
    return fail("resource entry table runs past the blob");

  // A key is either an id of at most 16 bits or the offset of a non-empty name whose terminator
  // lies inside the blob. keyMatches needs that terminator to read the name as a C string.
  auto nameOk = [&](std::uint32_t key) {
    if ((key & f::kNameFlag) == 0) return key <= f::kMaxId;
    std::uint32_t offset = key & ~f::kNameFlag;
    if (offset >= total) return false;
    const void* end = std::memchr(blob.data() + offset, 0, total - offset);
    return end != nullptr && end != blob.data() + offset;
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = f::kHeaderSize + static_cast<std::size_t>(i) * f::kEntrySize;
    if (!nameOk(base::loadLe32(blob.data() + at + f::kEntryType)) ||
        !nameOk(base::loadLe32(blob.data() + at + f::kEntryName)))
      return fail("resource entry has a bad type or name");
    // Held in 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass.
    std::uint64_t offset = base::loadLe32(blob.data() + at + f::kEntryDataOffset);
    std::uint64_t size = base::loadLe32(blob.data() + at + f::kEntryDataSize);
    if (offset + size > total) return fail("resource data runs past the blob");
  }
  return ResourceDirectory(blob, count);
}

// Ids and names never match each other: id 6 differs from a name "6".
bool ResourceDirectory::keyMatches(std::uint32_t stored, const ResourceKey& key) const {
  if ((stored & f::kNameFlag) == 0) return key.isId && stored == key.id;
  if (key.isId) return false;
  const char* name = reinterpret_cast<const char*>(blob_.data() + (stored & ~f::kNameFlag));
  return key.name == name;
}

// The index may come from a caller's HRSRC, so it is checked here; the offsets behind it were
// checked by parse. The bytes are a view, not a copy.
std::optional<ResourceData> ResourceDirectory::at(std::uint32_t index) const {
  if (index >= count_) return std::nullopt;
  std::size_t at = f::kHeaderSize + static_cast<std::size_t>(index) * f::kEntrySize;
  ResourceData data;
  data.bytes = blob_.subspan(base::loadLe32(blob_.data() + at + f::kEntryDataOffset),
                             base::loadLe32(blob_.data() + at + f::kEntryDataSize));
  data.codePage = base::loadLe16(blob_.data() + at + f::kEntryCodePage);
  data.language = base::loadLe16(blob_.data() + at + f::kEntryLanguage);
  data.index = index;
  return data;
}

// The first match wins. Language plays no part, so a second entry with the same type and name can
// only be reached through at().
std::optional<ResourceData> ResourceDirectory::find(const ResourceKey& type,
                                                    const ResourceKey& name) const {
  // Few entries per module: a linear scan keeps the reader free of ordering assumptions.
  for (std::uint32_t i = 0; i < count_; ++i) {
    std::size_t at = f::kHeaderSize + static_cast<std::size_t>(i) * f::kEntrySize;
    if (keyMatches(base::loadLe32(blob_.data() + at + f::kEntryType), type) &&
        keyMatches(base::loadLe32(blob_.data() + at + f::kEntryName), name))
      return this->at(i);
  }
  return std::nullopt;
}

bool ResourceDirectory::hasType(const ResourceKey& type) const {
  for (std::uint32_t i = 0; i < count_; ++i) {
    std::size_t at = f::kHeaderSize + static_cast<std::size_t>(i) * f::kEntrySize;
    if (keyMatches(base::loadLe32(blob_.data() + at + f::kEntryType), type)) return true;
  }
  return false;
}

}  // namespace pallux::loader
