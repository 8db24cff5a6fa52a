// MulDiv: a * b / c with a 64-bit intermediate, rounded half away from zero.
#pragma once

#include "platform/base/wintypes.h"

// Returns -1 when c is 0 or when the result does not fit in 32 bits.
PALLUX_EXPORT int WINAPI MulDiv(int a, int b, int c);
