// Finds a named section in an ELF file on disk, checking every offset and size against the
// file, so that a truncated or damaged file gives an error and never a bad read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace pallux::loader {

enum class ElfResult {
  kOk,
  kFileNotFound,  // missing or unreadable
  kBadFormat,     // not a 64-bit little-endian ELF file, or damaged headers
  kNoSection,     // a valid ELF file without that section
};

struct ElfSection {
  std::uint64_t fileOffset = 0;
  std::uint64_t size = 0;
  std::uint64_t address = 0;  // its address before relocation, when allocated
  bool allocated = false;     // mapped into memory with the module
};

ElfResult findElfSection(const std::filesystem::path& file, std::string_view name,
                         ElfSection* section);

// Checks a module file before it is mapped: a shared object or position-independent program
// whose segments and section table lie inside the file (kOk), else kBadFormat / kFileNotFound.
ElfResult checkElfModule(const std::filesystem::path& file);

// Reads the section's bytes (kOk), or says why it cannot.
ElfResult readElfSection(const std::filesystem::path& file, std::string_view name,
                         std::vector<std::uint8_t>* bytes);

}  // namespace pallux::loader
