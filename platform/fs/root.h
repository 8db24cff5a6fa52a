// The root folder under which the platform keeps the Windows drive, the registry and spooler
// store, the spool folder and the run folder. Taken from PALLUX_ROOT once, else
// ~/.local/share/pallux; programs and tests may set it explicitly.
#pragma once

#include <filesystem>

namespace pallux::fs {

std::filesystem::path root();
void setRoot(const std::filesystem::path& path);

}  // namespace pallux::fs
