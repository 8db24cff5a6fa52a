// The root folder under which the platform keeps the Windows drive, the registry and spooler
// store, the spool folder and the run folder. Taken from PALLUX_ROOT once, else
// ~/.local/share/pallux; programs and tests may set it explicitly.
#pragma once

#include <cstdint>
#include <filesystem>

namespace pallux::fs {

std::filesystem::path root();
void setRoot(const std::filesystem::path& path);
// Changes at each setRoot: a cheap test of whether what was derived from the root still holds.
std::uint64_t rootVersion();

}  // namespace pallux::fs
