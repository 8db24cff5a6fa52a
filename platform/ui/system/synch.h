// Mutexes, named across processes. A named mutex is a lock file in the root's run folder held
// with flock, so the system frees it when its owner process dies; within a process it belongs to
// one thread at a time and that thread may take it again (each take needs its release).
#pragma once

#include "platform/base/kernel_object.h"
#include "platform/base/wintypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;
constexpr DWORD ERROR_NOT_OWNER = 288;

// A null name makes a mutex of this process only. The last error is ERROR_ALREADY_EXISTS when
// this process already had the name open (initial ownership is then not taken).
PALLUX_EXPORT HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner,
                                         LPCSTR name);
PALLUX_EXPORT HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
PALLUX_EXPORT BOOL WINAPI ReleaseMutex(HANDLE mutex);
// WAIT_ABANDONED when the previous owner process ended while it held the mutex; the caller then
// owns it.
PALLUX_EXPORT DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
