// The language of a module's resources.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

namespace pallux::loader {

// The language a module's resources were written in (the LANGUAGE its script gave, a LANGID such
// as 0x040C French or 0x0411 Japanese): that of its string tables when they have one, else of its
// first resource that has one; 0 when none has (or there are no resources). A null module is the
// program.
PALLUX_API std::uint16_t resourceLanguage(HMODULE module);

}  // namespace pallux::loader
