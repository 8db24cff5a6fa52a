// What the engine's halftoning knows of the picture it hands a driver: which rows it made as
// copies of the row above (an enlarged picture repeats its rows). A driver that reads only the
// rows that are new may ask the engine to leave the repeated rows unwritten.
#pragma once

#include "platform/engine/winddi.h"

namespace pallux::engine {

// For the rows of `bitmap` (the engine's halftoned picture, or a view of some of its rows, while
// the engine's DrvCopyBits call with it runs): entry y is nonzero where row y is the same as row
// y - 1. Null when the engine does not know the bitmap, or it changed since.
PALLUX_API const char* halftoneRowsLikeAbove(const SURFOBJ* bitmap);

// Whether the 24-bit pictures this thread's halftoning hands its driver leave the rows that
// repeat the row above unwritten (false unless asked). Returns what was set before.
PALLUX_API bool leaveRowsLikeAbove(bool leave);

// Writes the rows of the picture `bitmap` shows (or is a view of) that were left unwritten, each
// as a copy of the row above; nothing for any other bitmap, or when none were left. A reader
// that does not go by halftoneRowsLikeAbove calls it before reading; EngBitBlt, EngCopyBits and
// EngStretchBlt call it on their sources.
PALLUX_API void fillRowsLikeAbove(const SURFOBJ* bitmap);

// Leaves the repeated rows unwritten while it lives, then as before.
class RowsLikeAboveLeft {
 public:
  explicit RowsLikeAboveLeft(bool leave = true) : before_(leaveRowsLikeAbove(leave)) {}
  ~RowsLikeAboveLeft() { leaveRowsLikeAbove(before_); }
  RowsLikeAboveLeft(const RowsLikeAboveLeft&) = delete;
  RowsLikeAboveLeft& operator=(const RowsLikeAboveLeft&) = delete;

 private:
  bool before_;
};

}  // namespace pallux::engine
