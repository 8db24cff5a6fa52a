// The system's text for an error code: the French wording the programs show for the codes this
// platform sets, each ending with "\r\n" as system texts do.
#pragma once

#include <cstdarg>

#include "platform/base/wintypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 15100;

// Language ids: 0 (the user's language) or any neutral or French id gives the French text;
// another language fails with ERROR_RESOURCE_LANG_NOT_FOUND.
constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD LANG_FRENCH = 0x0C;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) {
  return (sub << 10) | primary;
}

// Only texts of the system (FORMAT_MESSAGE_FROM_SYSTEM) are known; a source of another kind, or
// a line width other than 0, fails with ERROR_INVALID_PARAMETER. The texts hold no inserts, so
// args is never read. Returns the number of characters written without the terminator, or 0
// with the last error set: ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER
// when size (in characters) has no room for the text and its terminator. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is the address of a pointer that receives a block of at
// least size characters from LocalAlloc, which the caller frees with LocalFree.
PALLUX_EXPORT DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId,
                                          DWORD languageId, LPSTR buffer, DWORD size,
                                          va_list* args);
PALLUX_EXPORT DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId,
                                          DWORD languageId, LPWSTR buffer, DWORD size,
                                          va_list* args);
