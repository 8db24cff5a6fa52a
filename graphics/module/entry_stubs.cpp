// Entry points whose work lives in no other library: the dither colour.
#include "graphics/core/entry_points.h"
#include "graphics/core/pdev.h"

namespace pallux::render {

ULONG DrvDitherColor(DHPDEV pdev, ULONG, ULONG, ULONG*) {
  if (!PdevIsValid(pdev)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return DCR_HALFTONE;
}

}  // namespace pallux::render
