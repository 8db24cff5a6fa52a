// What the engine's halftoning knows of a picture it made and hands a driver: which rows it made
// as copies of the row above, and which pixels of a row as copies of their left neighbour (an
// enlarged picture repeats its rows, and its pixels across). Every pixel of the picture is
// written; a driver may go by what the engine knows to skip work (encode a repeated row once,
// take one pixel of each run), reading the picture all the same when the engine knows nothing.
#pragma once

#include <vector>

#include "platform/engine/winddi.h"

namespace pallux::engine {

struct HalftoneRepeats {
  // One entry per row of the bitmap asked about: nonzero where the row is the same as the row
  // above. Empty when the engine does not know the bitmap, or it changed since it was made.
  std::vector<char> rowsLikeAbove;
  // Over the columns asked about: where each run of pixels begins whose every pixel has the
  // colour of the run's first one, on every row, counted from the first column asked about; the
  // first is 0, the rest in increasing order, then the width asked about. Empty when the rows
  // are not known, for a dithered picture, or when the columns begin inside a run.
  std::vector<LONG> runs;
};

// What the engine knows of the repeats of `bitmap`: a halftoned picture it made, or a view of
// some of its rows and columns (a copy of its record whose pvScan0 points into its pixels), over
// the columns from `left` to `left + width` of `bitmap`.
PALLUX_API HalftoneRepeats halftoneRepeats(const SURFOBJ* bitmap, LONG left, LONG width);

}  // namespace pallux::engine
