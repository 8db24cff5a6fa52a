// The job attributes line that follows the PJL job line: the user, the document, the owner
// where the printer's monitor looks for it, the spooler's job number and, for an accounting
// slip, the computer and the accounts, escaped so that none of them can end the value.
#pragma once

#include <string>

#include "graphics/output/output_state.h"

namespace pallux::render {

// The "@PJL SET JOBATTR=" line of the device's job into the current channel's slot, after what
// is buffered: the slot write's result, 0 when the flush fails.
int PjlWriteJobAttr(OutputDevice& dev);
// The same line as text.
std::string PjlJobAttrLine(const JobAttrFields& fields);

}  // namespace pallux::render
