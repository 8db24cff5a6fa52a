// Open files as Win32 handles: CreateFile, ReadFile, WriteFile, the file pointer and size.
// Share modes hold across threads and processes: an open with share mode 0 is exclusive, and
// any open that conflicts with an existing one fails with 32 (sharing violation).
#pragma once

#include "platform/base/kernel_object.h"
#include "platform/base/wintypes.h"

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Asynchronous I/O is not offered: a non-null OVERLAPPED fails with 87.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// ERROR_ALREADY_EXISTS (183) is the last error after a CREATE_ALWAYS or OPEN_ALWAYS that found
// the file. A descriptor that lets every user read and write gives mode 0666, else 0644.
PALLUX_EXPORT HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                        LPSECURITY_ATTRIBUTES securityAttributes,
                                        DWORD creationDisposition, DWORD flagsAndAttributes,
                                        HANDLE templateFile);
PALLUX_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                        LPSECURITY_ATTRIBUTES securityAttributes,
                                        DWORD creationDisposition, DWORD flagsAndAttributes,
                                        HANDLE templateFile);
PALLUX_EXPORT BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead,
                                   LPDWORD numberOfBytesRead, LPOVERLAPPED overlapped);
PALLUX_EXPORT BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
                                    LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);
PALLUX_EXPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distanceToMove,
                                          PLONG distanceToMoveHigh, DWORD moveMethod);
PALLUX_EXPORT DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
PALLUX_EXPORT BOOL WINAPI SetEndOfFile(HANDLE file);
PALLUX_EXPORT BOOL WINAPI FlushFileBuffers(HANDLE file);

namespace pallux::fs {

// The native file descriptor behind a file handle (for mapping), or -1.
int nativeDescriptor(HANDLE file);

}  // namespace pallux::fs
