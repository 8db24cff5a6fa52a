// The PostScript part of a job's header and trailer: the document's opening comments and user
// parameters, the procedure set PalluxDict and its brackets, the trays left out of automatic
// selection, and the end-of-file bytes around the job.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

// JobFlags bits of a PostScript job.
constexpr DWORD kJobNoPsEoj = 0x01;
constexpr DWORD kJobCtrlDBefore = 0x02;
constexpr DWORD kJobCtrlDAfter = 0x04;
constexpr DWORD kJobErrorHandler = 0x08;
constexpr DWORD kJobTimeouts = 0x10;

// The job's PostScript set-up after any PJL wrapper, ending with the procedure set left open.
void PsEmitJobHeader(PDEV* pdev);
// Closes the procedure set when it was left open; the end-of-file byte when the job asks.
void PsEmitJobTrailer(PDEV* pdev);
// PostScript only (else 0, nothing written): the procedure set, left open (document flag 0x04)
// with leaveOpen 1, closed again with 0.
int EmitPsProlog(PDEV* pdev, int leaveOpen);
// PostScript only: opens (begin non-zero) or closes the procedure set around page content.
int EmitPsDictBegin(PDEV* pdev, int begin);

}  // namespace pallux::render
