// The registry: three hives (classes root, current user, local machine) of nested keys with
// typed values, kept in the platform store (one SQLite database in the root). Win32 semantics:
// results are Windows error codes, sizes are in bytes (name lengths in characters), key names
// and value names compare without regard to case, subkeys enumerate in name order and values in
// the order they were first written. Text given to the A forms is stored as it comes; the W
// forms convert names and text data with the ANSI code page.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

using PHKEY = HKEY*;

// Predefined keys: fixed values that are never closed.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Access rights of an open key.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Creates the key (and every missing level of a nested "a\b\c" path) or opens it;
// *disposition tells which. Creating needs KEY_CREATE_SUB_KEY on the parent (5 otherwise).
PALLUX_EXPORT LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved,
                                             LPSTR keyClass, DWORD options, REGSAM desired,
                                             const SECURITY_ATTRIBUTES* security, PHKEY result,
                                             LPDWORD disposition);
PALLUX_EXPORT LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved,
                                             LPWSTR keyClass, DWORD options, REGSAM desired,
                                             const SECURITY_ATTRIBUTES* security, PHKEY result,
                                             LPDWORD disposition);
// 2 when the key does not exist. A null or empty subKey opens the key itself again.
PALLUX_EXPORT LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired,
                                           PHKEY result);
PALLUX_EXPORT LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired,
                                           PHKEY result);
PALLUX_EXPORT LSTATUS WINAPI RegCloseKey(HKEY key);
// Returns once the key's changes are on disk: every change is committed to the store's
// journal when its call returns, so this checks the key and has nothing left to write.
PALLUX_EXPORT LSTATUS WINAPI RegFlushKey(HKEY key);

// A null data pointer asks for the size only (0). A room too small gives 234 with the size
// needed in *size. Needs KEY_QUERY_VALUE.
PALLUX_EXPORT LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved,
                                              LPDWORD type, LPBYTE data, LPDWORD size);
PALLUX_EXPORT LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved,
                                              LPDWORD type, LPBYTE data, LPDWORD size);
// Needs KEY_SET_VALUE (5 otherwise).
PALLUX_EXPORT LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                            const BYTE* data, DWORD size);
PALLUX_EXPORT LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                            const BYTE* data, DWORD size);
PALLUX_EXPORT LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
PALLUX_EXPORT LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key without subkeys with its values; a key that has subkeys is refused with 5.
PALLUX_EXPORT LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
PALLUX_EXPORT LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subKey);

// Value at an index: *nameSize in characters (in: room with the terminator; out: length
// without it), *dataSize in bytes. 259 past the last value, 234 when a room is too small.
PALLUX_EXPORT LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                           LPDWORD reserved, LPDWORD type, LPBYTE data,
                                           LPDWORD dataSize);
PALLUX_EXPORT LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize,
                                           LPDWORD reserved, LPDWORD type, LPBYTE data,
                                           LPDWORD dataSize);
// Subkey at an index, in name order; 259 past the last one. Needs KEY_ENUMERATE_SUB_KEYS.
PALLUX_EXPORT LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                           LPDWORD reserved, LPSTR keyClass, LPDWORD classSize,
                                           FILETIME* lastWriteTime);
PALLUX_EXPORT LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize,
                                           LPDWORD reserved, LPWSTR keyClass, LPDWORD classSize,
                                           FILETIME* lastWriteTime);
// Counts and longest sizes: subkey names and value names in characters without the
// terminator, data in bytes. Every out pointer may be null.
PALLUX_EXPORT LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize,
                                              LPDWORD reserved, LPDWORD subKeys,
                                              LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                              LPDWORD values, LPDWORD maxValueNameLen,
                                              LPDWORD maxValueLen, LPDWORD securityDescriptor,
                                              FILETIME* lastWriteTime);
PALLUX_EXPORT LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize,
                                              LPDWORD reserved, LPDWORD subKeys,
                                              LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                              LPDWORD values, LPDWORD maxValueNameLen,
                                              LPDWORD maxValueLen, LPDWORD securityDescriptor,
                                              FILETIME* lastWriteTime);

namespace pallux::store {

// Whether this user may write the machine-wide classes (HKEY_CLASSES_ROOT): when not, creating
// a key below it is refused with ERROR_ACCESS_DENIED, as for a user without administrator
// rights. Process-wide; writable by default.
PALLUX_API void setClassesRootWritable(bool writable);

}  // namespace pallux::store
