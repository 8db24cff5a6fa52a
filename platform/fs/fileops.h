// Whole-file operations: delete, move (rename) and copy.
#pragma once

#include "platform/base/wintypes.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

PALLUX_EXPORT BOOL WINAPI DeleteFileA(LPCSTR fileName);
PALLUX_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR fileName);
// Fails with 183 when the target exists.
PALLUX_EXPORT BOOL WINAPI MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
PALLUX_EXPORT BOOL WINAPI MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
PALLUX_EXPORT BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
// failIfExists: 80 when the target exists.
PALLUX_EXPORT BOOL WINAPI CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
PALLUX_EXPORT BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName,
                                    BOOL failIfExists);
