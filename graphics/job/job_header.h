// The header and trailer of every print job: the PJL wrapper around it and the job-level set-up
// of its page language, each written by that language's writer; and the physical page range
// the PJL job line announces.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

constexpr std::size_t kPjlPageRangeSize = 50;
// Raised by each job header, as soft fonts may now be sent.
constexpr DWORD kJobDownloadBudget = 80000;

// 1; 0 with nothing written when the context has no model description.
int EmitJobHeader(PDEV* pdev);
// 1.
int EmitJobTrailer(PDEV* pdev);
// The "START=n END=m" text (or RSTART/REND for reverse order) into the caller's buffer.
void FormatPjlPageRange(PDEV* pdev, char* buffer, std::size_t size);

}  // namespace pallux::render
