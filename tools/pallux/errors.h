// Windows error codes in words, for one-line messages.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::tool {

// "the printer already exists (error 1802)"; unknown codes give "error N".
std::string errorText(DWORD code);

}  // namespace pallux::tool
