// The page index of a spooled job (slot 4): an INI file of byte offsets, "Page Offsets",
// "Page Tickets" and "Page Tabs". A long job marks tens of thousands of pages; rewriting the
// whole file at every mark would make the job's cost grow with the square of its pages. The
// index is therefore kept in memory, each mark costing the same whatever the page count, and
// written to its file whole (with the content the marks give it, one line per key in the order
// first marked) before anything reads it and when the trailer is marked. Reads come from memory
// while the file is the one last written; a file changed by anyone else is read back first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graphics/output/output_state.h"

namespace pallux::render {

class PageIndex;

// Frees the job's in-memory page index (at the end of the job and with the device context).
void PageIndexFree(OutputState& out);
// Moves the index with the job to another device context.
void PageIndexMove(OutputState& to, OutputState& from);

// Sets section/key to the value in memory; the file follows at the next PageIndexWrite.
void PageIndexSet(OutputState& out, const char* path, std::string_view section,
                  std::string_view key, DWORD value);
// Writes the file when marks are not in it yet; false when it could not be written.
bool PageIndexWrite(OutputState& out);
// Whether the index file was made by this job (and so is to be deleted with it).
bool PageIndexMade(const OutputState& out);
// The value of section/key; false when the key is missing.
bool PageIndexGet(OutputState& out, const char* path, std::string_view section,
                  std::string_view key, DWORD& value);

}  // namespace pallux::render
