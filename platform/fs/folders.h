// The Windows folder ("C:\WINDOWS"), the system folder, the temp folder and the user's
// app-data folder, all below the root and created on demand.
#pragma once

#include "platform/base/wintypes.h"

// Size rules as on Windows: the length without the terminator when it fits, else the room
// needed with it (0 and the last error on failure).
PALLUX_EXPORT UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
PALLUX_EXPORT UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size);
PALLUX_EXPORT UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);
PALLUX_EXPORT UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size);
// With a trailing backslash.
PALLUX_EXPORT DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
PALLUX_EXPORT DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// unique 0: a fresh name "<prefix up to 3><hex>.TMP" in pathName is created (empty) and its
// number returned; otherwise the name is formed from unique and nothing is created. The result
// buffer needs MAX_PATH characters.
PALLUX_EXPORT UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique,
                                           LPSTR tempFileName);

constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// path needs MAX_PATH characters. CSIDL_APPDATA: "C:\Users\<user>\AppData\Roaming".
PALLUX_EXPORT HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags,
                                              LPSTR path);
