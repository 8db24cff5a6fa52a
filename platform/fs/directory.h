// Folders: create (183 when it exists, 3 when the parent is missing) and remove.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

PALLUX_EXPORT BOOL WINAPI CreateDirectoryA(LPCSTR pathName,
                                           LPSECURITY_ATTRIBUTES securityAttributes);
PALLUX_EXPORT BOOL WINAPI CreateDirectoryW(LPCWSTR pathName,
                                           LPSECURITY_ATTRIBUTES securityAttributes);
PALLUX_EXPORT BOOL WINAPI RemoveDirectoryA(LPCSTR pathName);
PALLUX_EXPORT BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName);

namespace pallux::fs {

// Creates the folder and every missing parent (a Windows or native path); true when it exists
// afterwards.
bool createDirectories(std::string_view windowsPath);

}  // namespace pallux::fs
