/*
 * Answers version queries with one fixed release, whatever system it runs on. Both record variants
 * share fill, and GetVersion packs the same constants into one number.
 */
#include "platform/base/sysinfo.h"

#include <cstring>

#include "platform/base/lasterror.h"

namespace {

// The release reported: Windows XP (NT 5.1), service pack 3.
constexpr DWORD kMajor = 5;
constexpr DWORD kMinor = 1;
constexpr DWORD kBuild = 2600;
constexpr char kServicePack[] = "Service Pack 3";

template <typename Plain, typename Extended, typename Char>
BOOL fill(Plain* info) {
  // The caller must set the size beforehand, as it alone tells which record was passed: 148 or 156
  // bytes for the ANSI form, 276 or 284 for the wide one.
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(Plain) &&
                          info->dwOSVersionInfoSize != sizeof(Extended))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // The zeros also terminate the 14 characters copied next.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  for (std::size_t i = 0; kServicePack[i] != '\0'; ++i)
    info->szCSDVersion[i] = static_cast<Char>(kServicePack[i]);
  if (info->dwOSVersionInfoSize == sizeof(Extended)) {
    // Allowed only after the size check, since a plain record ends before these fields.
    auto* ex = reinterpret_cast<Extended*>(info);
    ex->wServicePackMajor = 3;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

}  // namespace

BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info) {
  return fill<OSVERSIONINFOA, OSVERSIONINFOEXA, char>(info);
}

BOOL WINAPI GetVersionExW(OSVERSIONINFOW* info) {
  return fill<OSVERSIONINFOW, OSVERSIONINFOEXW, char16_t>(info);
}

DWORD WINAPI GetVersion() {
  // Gives 0x0A280105: build 0x0A28, minor 1, major 5.
  return kMajor | (kMinor << 8) | (kBuild << 16);
}
