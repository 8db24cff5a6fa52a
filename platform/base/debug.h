// The debugger output: diagnostic texts go to one sink, stderr unless a test captures them.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/wintypes.h"

PALLUX_EXPORT void WINAPI OutputDebugStringA(LPCSTR text);
// The UTF-16 text is converted to the ANSI code page before it reaches the sink.
PALLUX_EXPORT void WINAPI OutputDebugStringW(LPCWSTR text);

namespace pallux::base {

using DebugSink = std::function<void(std::string_view)>;

// Replaces the sink for the whole process; an empty function restores stderr.
PALLUX_API void setDebugSink(DebugSink sink);

}  // namespace pallux::base
