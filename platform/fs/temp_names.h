// Names of the platform's own short-lived files beside the user's files (atomic replaces):
// hidden from folder listings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pallux::fs {

// A unique temporary name in the same folder as `target`.
std::filesystem::path temporaryBeside(const std::filesystem::path& target);
bool isTemporaryName(std::string_view fileName);

}  // namespace pallux::fs
