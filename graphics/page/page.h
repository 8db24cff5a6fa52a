// Page begin and end: the printer's coordinate system for each page and N-up cell, the page-level
// and nested graphics states, form overlays and per-page image shifts, the page end of each
// language with its blank back sides, and the extra sheets (banner, slip, covers, interleave,
// inserted sheets).
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace pallux::render {

struct PDEV;

// ---- Graphics states and page transforms ----

constexpr int kGsPageSave = 1;
constexpr int kGsPageRestore = 2;
constexpr int kGsNestedSave = 3;
constexpr int kGsNestedRestore = 4;

// Called after each page's setup: page save, transform, captured overlay. 1, 0 without a context.
int EmitPageBegin(PDEV* pdev);
// The transform of the current cell in the job's language (PCL XL hands over to
// XlEmitPageTransform). fit: a PostScript EPS page gets the dots form as well. 1.
int EmitPageTransform(PDEV* pdev, int fit);
int XlEmitPageTransform(PDEV* pdev);
// PostScript only (else 0): the transform of a later N-up cell; scaled 0 uses scale 1.
int EmitPsPageFit(PDEV* pdev, int scaled);
// kGs*: page save and restore, nested save and restore; nothing for the PCL5 family. 1.
int EmitGraphicsState(PDEV* pdev, int kind);

// ---- Form overlays and per-page image shift ----

// Selects (kind 1: defines) the overlay macro and enables or calls it. 1, 0 for no overlay.
int PclEmitOverlayMacroId(PDEV* pdev);
// Each page start of a PCL5 job. 1.
int EmitFormOverlay(PDEV* pdev);
// Switches the automatic overlay off at the job end. 1.
int PclEmitOverlayOff(PDEV* pdev);
// The current page's image shift inside the transform.
int EmitPageShiftPs(PDEV* pdev);
int EmitPageShiftPcl(PDEV* pdev);

// ---- Page end and extra sheets ----

// Extra-sheet kinds.
constexpr int kSheetBanner = 1;
constexpr int kSheetSlip = 2;
constexpr int kSheetFrontCover = 4;
constexpr int kSheetBackCover = 8;
constexpr int kSheetInterleave = 16;
constexpr int kSheetImage = 32;
constexpr int kSheetTab = 64;
constexpr int kSheetImageTab = 128;
constexpr int kSheetInserted = 256;
constexpr int kSheetNone = 512;

// sheetEnd 0 only closes the page-level state (between N-up cells); uncounted asks for the
// printer's uncounted page end where the model has it. 1, 0 without a model description.
int EmitPageEnd(PDEV* pdev, int sheetEnd, int uncounted);
// entry: the inserted-sheet index for kinds above 16 (or -1); for banner and slip non-zero
// means the job's first sheet (the job-level setup is written too). 1, 0 for kind 512 or
// without a model description.
int EmitExtraSheet(PDEV* pdev, int kind, int entry);
int EmitExtraSheetEnd(PDEV* pdev, int kind, int entry);

}  // namespace pallux::render
