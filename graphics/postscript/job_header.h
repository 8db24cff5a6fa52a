// The job header and trailer of every print job (PJL wrapper, the language's job-level set-up,
// the PostScript procedure set) and the physical page range the PJL job line announces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

// JobFlags bits read here.
constexpr DWORD kJobNoPsEoj = 0x01;
constexpr DWORD kJobCtrlDBefore = 0x02;
constexpr DWORD kJobCtrlDAfter = 0x04;
constexpr DWORD kJobErrorHandler = 0x08;
constexpr DWORD kJobTimeouts = 0x10;

constexpr std::uint16_t kOutputModeNoPjl = 5;
constexpr std::size_t kPjlPageRangeSize = 50;
// Raised by each job header, as soft fonts may now be sent.
constexpr DWORD kJobDownloadBudget = 80000;

// 1; 0 with nothing written when the context has no model description.
int EmitJobHeader(PDEV* pdev);
// 1.
int EmitJobTrailer(PDEV* pdev);
// PostScript only (else 0, nothing written): the procedure set, left open (document flag 0x04)
// with leaveOpen 1, closed again with 0.
int EmitPsProlog(PDEV* pdev, int leaveOpen);
// PostScript only: opens (begin non-zero) or closes the procedure set around page content.
int EmitPsDictBegin(PDEV* pdev, int begin);
// The "START=n END=m" text (or RSTART/REND for reverse order) into the caller's buffer.
void FormatPjlPageRange(PDEV* pdev, char* buffer, std::size_t size);
// 1 or 2: the physical pages one inserted sheet from that tray code (256 + tray number, 15
// automatic) adds.
int ExtraSheetPageCount(PDEV* pdev, int sided, int tray);

}  // namespace pallux::render
