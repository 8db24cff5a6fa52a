// Files and folders the installers read and write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pallux::installers {

// Creates the folder and any missing folder above it; true when it exists afterwards.
bool EnsureFolder(const std::string& path);

// Reads a whole file (at most limit bytes); false when it cannot be read or is bigger.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out,
                   std::size_t limit = 64 * 1024 * 1024);
// Creates or truncates the file and writes the bytes; false when any of it fails.
bool WriteWholeFile(const char* path, const std::vector<std::uint8_t>& data);

}  // namespace pallux::installers
