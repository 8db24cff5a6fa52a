// The printer description file: the printer's driver data file as the spooler names it, read
// as an INI file. Looked up anew on every call; nothing is cached.
#pragma once

#include "platform/base/wintypes.h"

namespace pallux::settings {

// Its full path into path (260 bytes). 0, or the Windows error of the failed lookup.
DWORD lookupDescriptionFile(HANDLE printer, char (&path)[MAX_PATH]);

}  // namespace pallux::settings
