// Reads a compiled resource blob (resource_format.h), checked once on construction so that
// lookups never read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace pallux::loader {

// A resource type or name: a small id or an upper-case name.
struct ResourceKey {
  bool isId = true;
  std::uint16_t id = 0;
  std::string name;

  static ResourceKey fromId(std::uint16_t value) { return ResourceKey{true, value, {}}; }
  // MAKEINTRESOURCE values and "#123" become ids, other texts names (upper-cased).
  static std::optional<ResourceKey> fromArgument(const char* argument);
};

struct ResourceData {
  std::span<const std::uint8_t> bytes;
  std::uint16_t codePage = 0;
  std::uint16_t language = 0;  // the LANGID the script gave it; 0 neutral
  std::uint32_t index = 0;     // position in the directory
};

class ResourceDirectory {
 public:
  // Checks the whole blob; on failure returns nothing and says why in *error.
  static std::optional<ResourceDirectory> parse(std::span<const std::uint8_t> blob,
                                                std::string* error);

  std::optional<ResourceData> find(const ResourceKey& type, const ResourceKey& name) const;
  std::optional<ResourceData> at(std::uint32_t index) const;
  bool hasType(const ResourceKey& type) const;
  std::uint32_t size() const { return count_; }

 private:
  ResourceDirectory(std::span<const std::uint8_t> blob, std::uint32_t count)
      : blob_(blob), count_(count) {}
  bool keyMatches(std::uint32_t stored, const ResourceKey& key) const;

  std::span<const std::uint8_t> blob_;
  std::uint32_t count_;
};

}  // namespace pallux::loader
