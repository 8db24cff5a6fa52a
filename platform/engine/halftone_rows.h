// What the engine's halftoning knows of the picture it hands a driver: which rows it made as
// copies of the row above (an enlarged picture repeats its rows). The bitmap holds every row all
// the same; a driver that reads it may skip the rows the engine says repeat.
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::engine {

// For the rows of `bitmap` (the engine's halftoned picture, or a view of some of its rows, while
// the engine's DrvCopyBits call with it runs): entry y is nonzero where row y is the same as row
// y - 1. Null when the engine does not know the bitmap, or it changed since.
PALLUX_API const char* halftoneRowsLikeAbove(const SURFOBJ* bitmap);

}  // namespace pallux::engine
