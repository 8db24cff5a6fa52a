// The resources of one module as the compiler collects them, and their blob
// (platform/loader/resource_format.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/rc/lexer.h"

namespace pallux::rc {

// A type or name: a small id, or an upper-case ASCII name. Ids sort before names.
struct Key {
  bool isId = true;
  std::uint16_t id = 0;
  std::string name;

  static Key ofId(std::uint16_t id) { return Key{true, id, {}}; }
  static Key ofName(std::string name) { return Key{false, 0, std::move(name)}; }
  bool operator<(const Key& other) const {
    if (isId != other.isId) return isId;
    return isId ? id < other.id : name < other.name;
  }
  std::string describe() const { return isId ? std::to_string(id) : "\"" + name + "\""; }
};

class ResourceSet {
 public:
  // Adds a resource; a second one with the same type and name is an error.
  void add(const Key& type, const Key& name, std::vector<std::uint8_t> data, const Location& at,
           std::uint16_t language = 0, std::uint16_t codePage = 0);
  std::vector<std::uint8_t> blob() const;
  // The highest id of that type so far (0 when there is none).
  std::uint16_t lastId(const Key& type) const;

 private:
  struct Entry {
    std::vector<std::uint8_t> data;
    Location at;
    std::uint16_t language;
    std::uint16_t codePage;
  };
  std::map<std::pair<Key, Key>, Entry> entries_;
};

// Little-endian writers.
void putU16(std::vector<std::uint8_t>* out, std::uint32_t value);
void putU32(std::vector<std::uint8_t>* out, std::uint32_t value);
void padTo(std::vector<std::uint8_t>* out, std::size_t alignment);

}  // namespace pallux::rc
