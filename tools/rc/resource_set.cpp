/*
 * Collects compiled resources under a type and name pair and lays them out as one blob: header,
 * entry table, names, then data blocks. Readers build each resource's bytes with the little-endian
 * put helpers and hand them to the set, which refuses duplicates. The blob is built last,
 * computing every offset before the bytes it points to are written.
 */
#include "tools/rc/resource_set.h"

#include <algorithm>
#include <limits>

#include "platform/base/bytes.h"
#include "platform/loader/resource_format.h"

namespace pallux::rc {

namespace f = pallux::loader::format;

// Keeps only the low 16 bits: 0x12345 is written as 45 23.
void putU16(std::vector<std::uint8_t>* out, std::uint32_t value) {
  base::appendLe16(*out, static_cast<std::uint16_t>(value));
}

void putU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  base::appendLe32(*out, value);
}

// Alignment counts from the start of the vector and must not be zero.
void padTo(std::vector<std::uint8_t>* out, std::size_t alignment) {
  while (out->size() % alignment != 0) out->push_back(0);
}

void ResourceSet::add(const Key& type, const Key& name, std::vector<std::uint8_t> data,
                      const Location& at, std::uint16_t language, std::uint16_t codePage) {
  auto [it, inserted] =
      entries_.try_emplace({type, name}, Entry{std::move(data), at, language, codePage});
  if (!inserted)
    throw CompileError(at, "resource " + name.describe() + " of type " + type.describe() +
                               " is already defined at " + it->second.at.file + ":" +
                               std::to_string(it->second.at.line));
}

std::uint16_t ResourceSet::lastId(const Key& type) const {
  std::uint16_t last = 0;
  // Equality is tested with `<` in both directions; named resources are skipped, so 0 means no
  // numeric id exists.
  for (const auto& [key, entry] : entries_)
    if (!(key.first < type) && !(type < key.first) && key.second.isId)
      last = std::max(last, key.second.id);
  return last;
}

std::vector<std::uint8_t> ResourceSet::blob() const {
  // Names first (after the entry table), then the data blocks.
  std::vector<std::uint8_t> names;
  std::map<std::string, std::uint32_t> nameOffsets;
  // Offsets hold only while the header written below takes kHeaderSize bytes and each entry
  // kEntrySize.
  std::size_t namesStart = f::kHeaderSize + entries_.size() * f::kEntrySize;
  auto keyValue = [&](const Key& key) -> std::uint32_t {
    if (key.isId) return key.id;
    // A string used by several keys is stored once, zero-terminated, and shares one offset.
    auto [it, inserted] = nameOffsets.try_emplace(key.name, 0);
    if (inserted) {
      it->second = static_cast<std::uint32_t>(namesStart + names.size());
      names.insert(names.end(), key.name.begin(), key.name.end());
      names.push_back(0);
    }
    return f::kNameFlag | it->second;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
  for (const auto& [key, entry] : entries_)
    keys.emplace_back(keyValue(key.first), keyValue(key.second));

  std::vector<std::uint8_t> out;
  putU32(&out, f::kMagic);
  putU16(&out, f::kVersion);
  putU16(&out, 0);
  putU32(&out, static_cast<std::uint32_t>(entries_.size()));
  putU32(&out, 0);  // total size, set at the end
  std::size_t dataAt = namesStart + names.size();
  // Rounds up exactly as padTo does later; with an alignment of 8, 61 becomes 64. The two must
  // agree or entries point at wrong data.
  dataAt = (dataAt + f::kDataAlignment - 1) / f::kDataAlignment * f::kDataAlignment;
  std::size_t i = 0;
  for (const auto& [key, entry] : entries_) {
    // keys[i] matches this entry because both loops walk the unchanged entries_ in the same order.
    putU32(&out, keys[i].first);
    putU32(&out, keys[i].second);
    putU16(&out, entry.language);
    putU16(&out, entry.codePage);
    putU32(&out, static_cast<std::uint32_t>(dataAt));
    putU32(&out, static_cast<std::uint32_t>(entry.data.size()));
    putU32(&out, 0);
    dataAt += entry.data.size();
    dataAt = (dataAt + f::kDataAlignment - 1) / f::kDataAlignment * f::kDataAlignment;
    ++i;
  }
  out.insert(out.end(), names.begin(), names.end());
  padTo(&out, f::kDataAlignment);
  for (const auto& [key, entry] : entries_) {
    out.insert(out.end(), entry.data.begin(), entry.data.end());
    padTo(&out, f::kDataAlignment);
  }
  // Also catches offsets and sizes cut to 32 bits above, since each lies within the total.
  if (out.size() > std::numeric_limits<std::uint32_t>::max())
    throw CompileError(Location{}, "resources larger than 4 GB");
  std::uint32_t total = static_cast<std::uint32_t>(out.size());
  for (int b = 0; b < 4; ++b)
    out[f::kHeaderTotalSize + b] = static_cast<std::uint8_t>(total >> (8 * b));
  return out;
}

}  // namespace pallux::rc
