// The per-thread last Windows error.
#pragma once

#include "platform/base/wintypes.h"

PALLUX_EXPORT DWORD WINAPI GetLastError();
PALLUX_EXPORT void WINAPI SetLastError(DWORD code);
