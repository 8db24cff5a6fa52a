// Folders the installers write into.
#pragma once

#include <string>

namespace pallux::installers {

// Creates the folder and any missing folder above it; true when it exists afterwards.
bool EnsureFolder(const std::string& path);

}  // namespace pallux::installers
