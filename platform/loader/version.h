// Version resources read from a module FILE, loaded or not, as the Windows version API gives
// them: GetFileVersionInfoSizeA, GetFileVersionInfoA into a buffer of that size, then
// VerQueryValueA for "\" (the fixed record), "\VarFileInfo\Translation" (pairs of 16-bit
// language and code page) or "\StringFileInfo\040904b0\ProductVersion" (any string key; the
// language and code page part and the keys are compared without regard to case).
#pragma once

#include "platform/base/wintypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;

// The file is a Windows or native path, or a bare module name searched as LoadLibraryA does.
// Returns the buffer size GetFileVersionInfoA needs, or 0: ERROR_FILE_NOT_FOUND,
// ERROR_BAD_FORMAT (not a module file, or damaged resources) or
// ERROR_RESOURCE_TYPE_NOT_FOUND (no version resource). *handle, when given, is set to 0.
PALLUX_EXPORT DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// length must be at least the size above (else ERROR_INSUFFICIENT_BUFFER).
PALLUX_EXPORT BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length,
                                              LPVOID data);
// *value points into block; *length is the byte count for binary values and the character
// count with the terminator for strings. FALSE (and *length 0) when the entry does not exist.
PALLUX_EXPORT BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value,
                                         UINT* length);
