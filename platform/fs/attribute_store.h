// Where Windows file attributes are recorded: one small file under the root, keyed by native
// path and checked against the inode, so a file deleted or replaced behind our back does not
// pass its attributes on. Internal to platform/fs.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/base/wintypes.h"

namespace pallux::fs::attributes {

std::optional<DWORD> recorded(const std::filesystem::path& native);
void record(const std::filesystem::path& native, DWORD attributes);
// Drops the record of the path and of everything below it.
void forget(const std::filesystem::path& native);
// Carries the record (and those below it) to a new name.
void move(const std::filesystem::path& from, const std::filesystem::path& to);
// Re-binds the record to the file now at the path (after an atomic replace).
void rebind(const std::filesystem::path& native);

// The attributes a file or folder reports: the recorded ones, else ARCHIVE for files and
// DIRECTORY for folders. INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD effective(const std::filesystem::path& native);
bool isReadOnlyFile(const std::filesystem::path& native);

}  // namespace pallux::fs::attributes
