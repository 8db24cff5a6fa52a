// Windows paths on the root folder. "C:\Dir\File" lives at ROOT/drive/C/Dir/File; existing
// components are found without regard to case, a new last component keeps the case given.
// Both "\" and "/" separate; a path that starts with "/" is a native path used as is; relative
// paths resolve against the process's current folder. A-form paths are ANSI text, native names
// are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace pallux::fs {

std::filesystem::path toNative(std::string_view windowsPath);
std::filesystem::path toNativeW(std::u16string_view windowsPath);

// The Windows form of a native path: "C:\..." below ROOT/drive/C; any other absolute path is on
// drive Z:, the native file system ("/opt/x" is "Z:\opt\x").
std::string toWindows(const std::filesystem::path& nativePath);

}  // namespace pallux::fs

// Full path with "." and ".." resolved; the size rules of Windows (the length without the
// terminator when it fits, else the room needed with it). filePart, when given, points at the
// last component inside buffer (null when the path ends in a separator).
PALLUX_EXPORT DWORD WINAPI GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer,
                                            LPSTR* filePart);

PALLUX_EXPORT BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName);
PALLUX_EXPORT DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

namespace pallux::fs {

// The W forms behind the A ones: the Windows form of a native path, and the full form of a
// Windows path ("." and ".." applied, current folder and drive filled in).
std::u16string toWindowsW(const std::filesystem::path& nativePath);
std::u16string fullPathW(std::u16string_view path);

}  // namespace pallux::fs
