// The driver's escapes: what an application or the driver's user interface asks of a job
// besides drawing.
#pragma once

#include "graphics/core/pdev.h"
#include "graphics/escape/driver_escapes.h"

namespace pallux::render {

// 1 when the escape is answered for this context's language, else 0.
int EscQuerySupport(ULONG escape, const PDEV* pdev);

// Job settings sent by the user interface (a whole device-settings record) replace the parts
// of the context's settings that a job may change.
void EscImportJobSettings(PDEV* pdev, const DevmodeFull& from);

}  // namespace pallux::render
