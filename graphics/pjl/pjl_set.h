// The PJL SET lines a page set-up sends when a job setting changes: copies, finishing, output
// bin, resolution and the like, one line each. The writers return the output writer's result
// of their last write (non-zero on success); the caller decides which settings changed.
#pragma once

#include <string_view>

namespace pallux::render {

struct PDEV;

// "@PJL SET variable = value".
int PjlWriteSet(PDEV* pdev, std::string_view variable, std::string_view value);
int PjlWriteSet(PDEV* pdev, std::string_view variable, int value);
// "@PJL SET QTY = n" for collated copies, else "@PJL SET COPIES = n". Without a count (null)
// the place of the number is marked in the output, where each recipient of a broadcast job gets
// its own.
int PjlWriteCopies(PDEV* pdev, bool collate, const int* copies);

}  // namespace pallux::render
