// Global memory blocks: fixed blocks whose handle is their address, and movable blocks named by
// a handle that must be locked to reach the memory (a movable block may move when it is resized
// while unlocked). Blocks are handed between components (a copy of device settings for a print
// dialog), so the handle and lock-count rules are the documented ones.
#pragma once

#include "platform/base/wintypes.h"

using HGLOBAL = HANDLE;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Failures set the last error (8 out of memory, 6 invalid handle, 87 bad flags) and return
// NULL / 0. GlobalFree returns NULL on success and the handle on failure. GlobalUnlock returns
// TRUE while the block stays locked; FALSE with last error 0 when it became unlocked, FALSE
// with 158 (not locked) when it was not locked.
PALLUX_EXPORT HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
PALLUX_EXPORT HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
PALLUX_EXPORT HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
PALLUX_EXPORT LPVOID WINAPI GlobalLock(HGLOBAL mem);
PALLUX_EXPORT BOOL WINAPI GlobalUnlock(HGLOBAL mem);
PALLUX_EXPORT SIZE_T WINAPI GlobalSize(HGLOBAL mem);
PALLUX_EXPORT UINT WINAPI GlobalFlags(HGLOBAL mem);
// The handle of the block that holds the address (its first byte).
PALLUX_EXPORT HGLOBAL WINAPI GlobalHandle(LPCVOID mem);

constexpr DWORD ERROR_NOT_LOCKED = 158;

// The pointer forms: allocate and lock in one step, unlock and free by the locked address.
inline LPVOID GlobalAllocPtr(UINT flags, SIZE_T bytes) {
  return GlobalLock(GlobalAlloc(flags, bytes));
}
inline BOOL GlobalFreePtr(LPCVOID p) {
  HGLOBAL h = GlobalHandle(p);
  if (h == nullptr) return FALSE;
  GlobalUnlock(h);
  return GlobalFree(h) == nullptr ? TRUE : FALSE;
}

// Local blocks are global blocks (one heap); LocalFree frees what CommandLineToArgvW returns.
using HLOCAL = HANDLE;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
PALLUX_EXPORT HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
PALLUX_EXPORT HLOCAL WINAPI LocalFree(HLOCAL mem);
