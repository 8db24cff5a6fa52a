// Device settings of a job: the defaults of a printer, the choice of the stored record that
// applies, and the checking of an application's record against the printer model.
#pragma once

#include <cstddef>
#include <memory>

#include "graphics/core/devmode_private.h"
#include "graphics/core/model_desc.h"

namespace pallux::render {

// What the settings functions need of a device context.
struct DevmodeContext {
  HANDLE printer = nullptr;
  std::shared_ptr<const ModelDesc> model;
  HMODULE ownModule = nullptr;  // the driver's own library, for its product version
};

// Size 220, driver-extra 17792, private version 3 and the language word given. `bytes` is how
// much of the record may be read.
int DevmodeIsValid(const void* settings, std::size_t bytes, WORD pdl);

// The defaults of the printer for the model.
int DevmodeFillDefaults(const DevmodeContext& ctx, const WCHAR* printerName, DevmodeFull* out);

// The user's default settings of the printer (level 9) when valid for the model's language,
// else the printer's (level 8), else the defaults; PrinterName is the given name in every case.
int DevmodeGetPrinterDefault(const DevmodeContext& ctx, const WCHAR* printerName, DevmodeFull* out);

// Checks an application's record (`appBytes` readable bytes of it) against the defaults and the
// model and writes the result over the defaults. 1 on success, 0 when an argument is missing.
// When customPaper is given it receives the job's custom-size paper record.
int DevmodeMerge(const DevmodeContext& ctx, DevmodeFull* defaults, const void* app,
                 std::size_t appBytes, PaperRecord* customPaper = nullptr);

// 1 when the staple code can be used on a paper that allows the positions `allowed` for the
// orientation type (1 portrait-like, 2 landscape-like), else 0 with the best replacement (0 for
// none) in *replacement.
int DevmodeFixFeature(const ModelDesc& model, const DevmodeFull& settings, int code, int allowed,
                      int orientType, int* replacement);

// The "ProductVersion" text of the module's version resource. 1 when found.
int GetOwnProductVersion(HMODULE module, char* buffer, DWORD size);

// The driver version of the module: major * 256 + minor of its product version, 0 when unknown.
WORD DriverVersionOf(HMODULE module);

// 1 when printer data "INTL"/"iCountry" is 1 or 2 or cannot be read (Letter is then the default
// paper), else 0 (A4).
int LocaleUsesLetter(HANDLE printer);

// The settings of a new device context: the application's record when it has the driver's
// layout, else the printer's defaults; then the port's output mode, the custom paper and the
// N-up count are put right.
int DevmodeTakeForContext(const DevmodeContext& ctx, const void* app, std::size_t appBytes,
                          bool broadcastPort, const WCHAR* printerName, DevmodeFull* out);

// An application's record made safe to use: its custom paper index fixed, an N-up count
// outside 1, 2, 4, 6, 8, 9, 12 and 16 made 1, and every text ended inside its field.
void DevmodeMakeSafe(DevmodeFull& settings, const ModelDesc& model);

// The divisor pair of n closest to square, smaller first: the N-up grid.
void NupGrid(unsigned n, unsigned& small, unsigned& large);

// The settings ask for the driver's own halftone screen (PostScript): PrinterScreen 0, a
// frequency above 0 and an angle that is not negative.
bool DevmodeHasOwnScreen(const DevmodePrivate& priv);

}  // namespace pallux::render
