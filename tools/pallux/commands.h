// The command groups of the `pallux` program. Each group lives in its own file with one
// function per command; main.cpp puts the groups into the top-level table.
#pragma once

#include "tools/pallux/cli.h"

namespace pallux::tool {

const Command& printerCommands();  // pallux printer add|list|remove|rename
const Command& portCommands();     // pallux port add|list
const Command& dataCommands();     // pallux data get|set|list
const Command& printCommand();     // pallux print
const Command& folderCommands();   // pallux folder menu|invoke
const Command& fontsCommand();     // pallux fonts
const Command& macrosCommand();    // pallux macros

}  // namespace pallux::tool
