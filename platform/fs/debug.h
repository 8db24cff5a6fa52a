// The debugger output: diagnostic texts go to one sink. As on the original platform they reach
// nobody unless someone listens: a test's sink, or where PALLUX_DEBUG_OUTPUT sends them
// ("stderr" for standard error, "log" for the file "debug.log" in the root folder). Unset or any
// other value keeps them silent.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/wintypes.h"

PALLUX_EXPORT void WINAPI OutputDebugStringA(LPCSTR text);
// The UTF-16 text is converted to the ANSI code page before it reaches the sink.
PALLUX_EXPORT void WINAPI OutputDebugStringW(LPCWSTR text);

namespace pallux::fs {

using DebugSink = std::function<void(std::string_view)>;

// Replaces the sink for the whole process; an empty function restores the default, which
// PALLUX_DEBUG_OUTPUT chooses (read at each text, so a program may set it late).
PALLUX_API void setDebugSink(DebugSink sink);

}  // namespace pallux::fs
