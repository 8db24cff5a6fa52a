// INI files (private profiles and WIN.INI) with Windows semantics. A file name without a folder
// names the file in the Windows folder. Files are ANSI bytes kept as they are; writes are
// atomic and serialised across threads and processes, and keep the file's other lines.
#pragma once

#include "platform/base/wintypes.h"

// A null section lists the section names, a null key the keys of the section: each
// zero-terminated, then one more zero. Returns the characters copied without the final zero;
// room - 2 when a list was cut, room - 1 when a value was cut.
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName,
                                                    LPCSTR defaultString, LPSTR returnedString,
                                                    DWORD size, LPCSTR fileName);
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                                    LPCWSTR defaultString, LPWSTR returnedString,
                                                    DWORD size, LPCWSTR fileName);
PALLUX_EXPORT UINT WINAPI GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue,
                                                LPCSTR fileName);
PALLUX_EXPORT UINT WINAPI GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue,
                                                LPCWSTR fileName);
// The section's "key=value" lines (and other non-comment lines), each zero-terminated, then
// one more zero.
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString,
                                                     DWORD size, LPCSTR fileName);
PALLUX_EXPORT DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR returnBuffer, DWORD size,
                                                          LPCSTR fileName);
// A null key deletes the section, a null value deletes the key.
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string,
                                                     LPCSTR fileName);
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                                     LPCWSTR string, LPCWSTR fileName);
// Replaces the section's lines with the zero-separated, double-zero-terminated list given (a
// null list deletes the section).
PALLUX_EXPORT BOOL WINAPI WritePrivateProfileSectionA(LPCSTR appName, LPCSTR string,
                                                      LPCSTR fileName);

// WIN.INI in the Windows folder.
PALLUX_EXPORT DWORD WINAPI GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultString,
                                             LPSTR returnedString, DWORD size);
PALLUX_EXPORT DWORD WINAPI GetProfileStringW(LPCWSTR appName, LPCWSTR keyName,
                                             LPCWSTR defaultString, LPWSTR returnedString,
                                             DWORD size);
PALLUX_EXPORT UINT WINAPI GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue);
PALLUX_EXPORT BOOL WINAPI WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR string);
PALLUX_EXPORT BOOL WINAPI WriteProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string);

namespace pallux::fs {

// While one lives on a thread, each profile file that thread reads is read once: later lookups
// in the scope take the text read first instead of looking at the file again. For a load of
// many lookups that wants one consistent state; the thread's own writes still show. Scopes nest.
class PALLUX_API ProfileSnapshot {
 public:
  ProfileSnapshot();
  ~ProfileSnapshot();
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;
};

}  // namespace pallux::fs
