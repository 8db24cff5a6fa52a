// errno to Windows error codes for the file calls. Internal to platform/fs.
#pragma once

#include <filesystem>

#include "platform/base/wintypes.h"

namespace pallux::fs {

// ENOENT gives 3 when the folder of `path` is missing as well, else 2.
DWORD errorFromErrno(int error, const std::filesystem::path& path);
// Sets the last error from errno and returns FALSE, for the BOOL calls.
BOOL failWithErrno(int error, const std::filesystem::path& path);
BOOL fail(DWORD code);

}  // namespace pallux::fs
