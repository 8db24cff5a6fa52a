// What the engine's halftoning knows of the picture it hands a driver: which rows it made as
// copies of the row above, and which pixels of a row as copies of their left neighbour (an
// enlarged picture repeats its rows, and its pixels across). A driver that reads only the rows
// that are new, and of those only the first pixel of each run, may ask the engine to leave the
// repeated pixels unwritten.
#pragma once

#include <vector>

#include "platform/engine/winddi.h"

namespace pallux::engine {

// For the rows of `bitmap` (the engine's halftoned picture, or a view of some of its rows, while
// the engine's DrvCopyBits call with it runs): entry y is nonzero where row y is the same as row
// y - 1. Null when the engine does not know the bitmap, or it changed since.
PALLUX_API const char* halftoneRowsLikeAbove(const SURFOBJ* bitmap);

// For the columns of `bitmap` (as halftoneRowsLikeAbove; a view may also start some pixels
// across) from `left` to `left + width`: where a run of pixels begins whose every pixel has the
// colour of the run's first one, on every row, counted from `left`; the first is 0, the rest in
// increasing order, and a run ends where the next begins or at `width`. False, with `starts`
// empty, when the engine does not know the bitmap, or `left` is inside a run.
PALLUX_API bool halftoneColumnRuns(const SURFOBJ* bitmap, LONG left, LONG width,
                                   std::vector<LONG>& starts);

// Whether the 24-bit pictures this thread's halftoning hands its driver leave the rows that
// repeat the row above, and in the other rows every pixel but the first of each run, unwritten
// (false unless asked). Returns what was set before.
PALLUX_API bool leaveRepeatsUnwritten(bool leave);

// Writes the pixels of the picture `bitmap` shows (or is a view of) that were left unwritten:
// each run as its first pixel, each repeated row as a copy of the row above; nothing for any
// other bitmap, or when none were left. A reader that does not go by halftoneRowsLikeAbove and
// halftoneColumnRuns calls it before reading; EngBitBlt, EngCopyBits and EngStretchBlt call it
// on their sources.
PALLUX_API void fillRepeats(const SURFOBJ* bitmap);

// Leaves the repeated pixels unwritten while it lives, then as before.
class RepeatsLeftUnwritten {
 public:
  explicit RepeatsLeftUnwritten(bool leave = true) : before_(leaveRepeatsUnwritten(leave)) {}
  ~RepeatsLeftUnwritten() { leaveRepeatsUnwritten(before_); }
  RepeatsLeftUnwritten(const RepeatsLeftUnwritten&) = delete;
  RepeatsLeftUnwritten& operator=(const RepeatsLeftUnwritten&) = delete;

 private:
  bool before_;
};

}  // namespace pallux::engine
