// Folder listing with "*" and "?" patterns, matched without regard to case.
#pragma once

#include <string_view>

#include "platform/base/wintypes.h"

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// INVALID_HANDLE_VALUE and 2 when nothing matches (3 when the folder is missing); FindNextFileA
// fails with 18 at the end.
PALLUX_EXPORT HANDLE WINAPI FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findFileData);
PALLUX_EXPORT BOOL WINAPI FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findFileData);
PALLUX_EXPORT BOOL WINAPI FindClose(HANDLE findFile);

namespace pallux::fs {

// "*" any run, "?" one character; ASCII letters compared without regard to case.
bool matchesPattern(std::string_view pattern, std::string_view name);

}  // namespace pallux::fs
