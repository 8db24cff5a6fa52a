// Page setup: before the job's first page and before every page the driver describes the
// physical page to the printer (paper, tray, bin, copies, collation, duplex, finishing, media,
// resolution, edge-to-edge, screen), sending only what changed since the last page.
#pragma once

#include <cstdint>

#include "graphics/core/page_setup_record.h"

namespace pallux::render {

struct PDEV;
struct ModelDesc;
struct TrayRecord;
struct BinRecord;
struct PaperRecord;

// Compares the record with the previous one sent, writes the changes in the job's language and
// keeps the record as the previous one. force: the job-level call and extra sheets. Returns 1; 0
// when the context, the record or the model description is missing. For a source given by tray
// attributes (PostScript) the caller's record loses its paper, leading edge, media type and
// colour, as the printer takes them from the tray.
int EmitPageSetup(PDEV* pdev, PageSetupRecord* record, int force);

// Index of the paper record for the code and leading edge (see page_lookup.cpp); 0 when none.
int PaperFindRecord(const ModelDesc& model, int paper, int leadingEdge);
// The leading edge of the first paper of that code (2 reads as 0); 2 when the model lacks it.
int PaperGetLeadingEdge(const PDEV* pdev, int paper);

// Model lookups by the codes the record holds; null when the model does not list it.
const TrayRecord* SetupFindTray(const ModelDesc& model, std::int32_t source);
const BinRecord* SetupFindBin(const ModelDesc& model, std::int32_t bin);
// The staple location's PostScript (which 0) or PJL (which 1) value, 0 when not listed.
int SetupStapleValue(const ModelDesc& model, std::int32_t staple, int which);
// Fold and punch: the value (0 when not listed) and the name (null when not listed).
int SetupFoldValue(const ModelDesc& model, std::int32_t fold, const char** name);
int SetupPunchValue(const ModelDesc& model, std::int32_t punch, const char** name);
// The media type's name, null when the model does not list the code or the name is empty.
const char* SetupMediaTypeName(const ModelDesc& model, std::int32_t code);
// The media colour's name (at most 14 characters) into buffer (15 bytes); false when there is
// none.
bool SetupMediaColorName(const PDEV& pdev, std::int32_t index, char* buffer);
// The PJL bin name for face-up output without a bin: decided by the first finisher option.
const char* SetupFaceUpBinName(const PDEV& pdev);

// Ends the open side before a changed setup starts a new one: the plain page end of the job's
// language, the side counter and the cell position. Stands in for the full page end until the
// page-end emitter does this itself.
int PageSetupEndSide(PDEV* pdev);

}  // namespace pallux::render
