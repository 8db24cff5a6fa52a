// statwatch's French texts: the string table of the program's resources, by id (the IDS_ names
// of monitor/res/resource.h).
#pragma once

#include "monitor/res/resource.h"
#include "platform/framework/cstring.h"

namespace pallux::monitor {

// The text of a string id, in the ANSI code page; empty for an id the program does not have.
CString SWG_LoadString(unsigned id);

}  // namespace pallux::monitor
