// File attributes. Hidden, read-only, system and archive are recorded beside the file and
// reported back; a read-only file really refuses writes, a read-only folder still takes new
// files (as on Windows).
#pragma once

#include "platform/base/wintypes.h"

PALLUX_EXPORT DWORD WINAPI GetFileAttributesA(LPCSTR fileName);
PALLUX_EXPORT DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);
PALLUX_EXPORT BOOL WINAPI SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes);
PALLUX_EXPORT BOOL WINAPI SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
